#include "modes/FollowSentenceScreen.h"

#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "audio/VoiceHost.h"
#include "common/Gbk.h"
#include "common/WindowMessage.h"
#include "controls/SkinPainter.h"
#include "controls/StiButton.h"
#include "controls/StiScrollbar.h"
#include "modes/LearnerChart.h"
#include "modes/ScreenSupport.h"
#include "platform/WaveDevice.h"
#include "textdisplay/TextPainter.h"
#include "waveform/Chart.h"
#include "waveform/ChartModel.h"
#include "waveform/ViewImage.h"
#include "waveform/WaveView.h"

namespace zelk {

namespace {

constexpr const char* kHintStart = "请点击“开始”按钮。";
constexpr const char* kHintLesson = "正在播放原声";
constexpr const char* kHintWaiting = "等待您的录音";
constexpr const char* kHintRecording = "开始录音";
constexpr const char* kHintTake = "正在播用户录音";
constexpr const char* kHintAgain = "您可以重录本句声音";
constexpr const char* kHintCompare = "正在播放用户录音";
constexpr int kStretchSegment = 1;
// A share k / n times n is k again, not k less a rounding error.
constexpr double kShareSlack = 1e-9;

QString fromGbk(const std::string& s) { return QString::fromStdString(gbkToUtf8(s)); }

}  // namespace

// ---- SentenceDisplay -------------------------------------------------------------------

SentenceDisplay::SentenceDisplay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PbSentenDisp_2"));
    setAttribute(Qt::WA_TranslucentBackground);
}

void SentenceDisplay::setTexts(const QString& english, const QString& chinese) {
    english_ = english;
    chinese_ = chinese;
    update();
}

void SentenceDisplay::setShown(bool english, bool chinese) {
    showEnglish_ = english;
    showChinese_ = chinese;
    update();
}

void SentenceDisplay::setPictures(bool asPictures, const QImage& english, const QImage& chinese) {
    asPictures_ = asPictures;
    englishPicture_ = english;
    chinesePicture_ = chinese;
    update();
}

void SentenceDisplay::setFill(double share) {
    share = std::clamp(share, 0.0, 1.0);
    if (share == fill_) return;
    fill_ = share;
    update();
}

void SentenceDisplay::setFillAt(double position, double sentenceLength) {
    if (position < 0 || sentenceLength <= 0) {
        setFill(0);
        return;
    }
    // n x (1 + position div 100) div (length div 100 + 1) characters of n.
    const double steps = std::floor(sentenceLength / 100) + 1;
    setFill((std::floor(position / 100) + 1) / steps);
}

// Lines broken at spaces (English) or between any two characters (Chinese);
// the first fill share of the characters blue. Returns the y below the text.
int SentenceDisplay::drawWrapped(QPainter& p, const QString& text, int y, bool atSpaces) {
    const QFontMetrics fm(p.font());
    const int blue = static_cast<int>(std::floor(fill_ * text.size() + kShareSlack));
    int lineStart = 0;
    while (lineStart < text.size()) {
        int end = lineStart, lastBreak = -1;
        while (end < text.size() && fm.horizontalAdvance(text.mid(lineStart, end - lineStart + 1)) <= width()) {
            if (text[end] == ' ') lastBreak = end;
            ++end;
        }
        if (end < text.size() && atSpaces && lastBreak > lineStart) end = lastBreak + 1;
        if (end == lineStart) end = lineStart + 1;  // a character wider than the box
        const QString line = text.mid(lineStart, end - lineStart);
        const int blueHere = std::clamp(blue - lineStart, 0, static_cast<int>(line.size()));
        p.setPen(QColor(0, 0, 255));
        p.drawText(0, y + fm.ascent(), line.left(blueHere));
        p.setPen(QColor(255, 48, 48));
        p.drawText(fm.horizontalAdvance(line.left(blueHere)), y + fm.ascent(), line.mid(blueHere));
        y += fm.height();
        lineStart = end;
    }
    return y;
}

// A text picture in lines of the box width, 8 pixels apart. The picture
// marks where a line may break with black pixels in its bottom row: a line
// ends at the last such column before the box edge (or at the edge when
// there is none). The first fill share of its columns is blue. Returns the
// y below the last line.
int SentenceDisplay::drawPictureLines(QPainter& p, const QImage& picture, int y) {
    const int pictureWidth = picture.width(), lineHeight = picture.height() * 3 / 4;
    if (pictureWidth <= 0 || lineHeight <= 0 || width() <= 0) return y;
    const int bottom = picture.height() - 1;
    const int blue = static_cast<int>(std::floor(fill_ * pictureWidth + kShareSlack));
    int at = 0, end = y;
    while (at < pictureWidth) {
        int w = pictureWidth - at;
        if (w > width()) {
            w = width();
            for (int x = at + width() - 1; x > at; --x)
                if (qGray(picture.pixel(x, bottom)) < 128) {
                    w = x - at;
                    break;
                }
        }
        drawColouredTextPicture(p, 0, y, w, at, QColor(255, 48, 48), picture);
        if (const int b = std::min(blue - at, w); b > 0) drawColouredTextPicture(p, 0, y, b, at, QColor(0, 0, 255), picture);
        end = y + lineHeight;
        y = end + 8;
        at += w;
    }
    return end;
}

void SentenceDisplay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (asPictures_) {
        int y = tall_ ? std::max(0, 110 - static_cast<int>(english_.size()) / 4) : 0;
        const bool english = showEnglish_ && !englishPicture_.isNull();
        if (english) y = drawPictureLines(p, englishPicture_, y);
        if (showChinese_ && !chinesePicture_.isNull()) drawPictureLines(p, chinesePicture_, english ? y + 30 : y);
        return;
    }
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(22);
    f.setBold(true);
    p.setFont(f);
    int y = tall_ ? std::max(0, 110 - static_cast<int>(english_.size()) / 4) : 0;
    if (showEnglish_) y = drawWrapped(p, english_, y, true);
    if (showChinese_) drawWrapped(p, chinese_, showEnglish_ ? y + 30 : y, false);
}

// ---- The screen ------------------------------------------------------------------------

FollowSentenceScreen::FollowSentenceScreen(ModeEngine& engine) : ModeScreen(engine, 2) {
    QWidget* panel = engine.host().panel(2);
    if (!panel) return;
    memo_ = new QPlainTextEdit(panel);
    memo_->setObjectName(QStringLiteral("MemoHint_2"));
    memo_->setReadOnly(true);
    memo_->setFrameShape(QFrame::NoFrame);
    memo_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: #1F3F6F; font-size: 13px; }"));
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    score_ = new QLabel(panel);
    score_->setObjectName(QStringLiteral("LblScore_2"));
    score_->setStyleSheet(QStringLiteral("QLabel { color: #0A3A8A; font-size: 14px; font-weight: bold; }"));
    display_ = new SentenceDisplay(panel);
    bar_ = new TStiScrollbar(panel);
    bar_->setObjectName(QStringLiteral("StiScrollbar_CurFollowSent"));
    bar_->setKind(sbHorizontal);
    skin::applyScrollSkin(*bar_, skin::ScrollStyle::Slider, 340 - 14);
    bar_->setParams(1, 1, 1);
    connect(bar_, &TStiScrollbar::changed, this, &FollowSentenceScreen::onBarChanged);
    next_ = new TStiButton(panel);
    next_->setObjectName(QStringLiteral("Sti_Next_2"));
    skin::applyButtonSkin(*next_, "Sti_Next_2");
    set1_ = makeChart(panel, 1);
    set2_ = makeChart(panel, 2);
    chart1_ = set1_.chart;
    chart2_ = set2_.chart;

    onClick("Sti_Start_2", [this] { StartOrNext(false); });
    connect(next_, &TStiButton::clicked, this, [this] { StartOrNext(true); });
    onClick("Sti_Stop_2", &FollowSentenceScreen::StiStop2Click);
    onClick("Sti_Compare_2", &FollowSentenceScreen::StiCompare2Click);
    onClick("Sti_AutoFollow_2", &FollowSentenceScreen::toggleAutoFollow);
    onClick("StiAutoSpeed_2", &FollowSentenceScreen::toggleAutoSpeed);
    onClick("Sti_RecLead_2", &FollowSentenceScreen::toggleLeadVoice);
    onClick("Sti_SongLead_2", &FollowSentenceScreen::toggleLeadVoice);
    onClick("Sti_SongMusic_2", &FollowSentenceScreen::toggleLeadMusic);
    onClick("Sti_English_2", &FollowSentenceScreen::toggleEnglish);
    onClick("Sti_Chinese_2", &FollowSentenceScreen::toggleChinese);
    if (TStiButton* replay = button("Sti_Replay_2")) replay->hide();  // not a control of this screen
    arrange();
}

FollowSentenceScreen::ChartSet FollowSentenceScreen::makeChart(QWidget* panel, int n) {
    ChartSet s;
    s.chart = new Chart(panel);
    s.chart->setObjectName(QStringLiteral("WavChart%1_2").arg(n));
    s.chart->setSeriesColor(n == 1 ? QColor(0x1F, 0x5F, 0xA8) : QColor(0x1E, 0x8A, 0x3C));
    s.chart->BottomLabel = [](double x) { return QString::number(x * 22000.0 / 22050.0, 'f', 1) + QStringLiteral("s"); };
    auto image = [&](skin::Picture pic, const char* kind) {
        auto* i = new ViewImage(panel, skin::paintPicture(pic, panel->devicePixelRatioF()));
        i->setObjectName(QStringLiteral("ImgZoom%1%2_2").arg(QString::fromLatin1(kind)).arg(n));
        return i;
    };
    // The down image first, so the up image lies over it.
    s.inDn = image(skin::Picture::ZoomInDn, "In");
    s.inUp = image(skin::Picture::ZoomInUp, "In");
    s.outDn = image(skin::Picture::ZoomOutDn, "Out");
    s.outUp = image(skin::Picture::ZoomOutUp, "Out");
    s.resetDn = image(skin::Picture::ZoomResetDn, "Reset");
    s.resetUp = image(skin::Picture::ZoomResetUp, "Reset");
    s.playDn = image(skin::Picture::ZoomPlayDn, "Play");
    s.playUp = image(skin::Picture::ZoomPlayUp, "Play");
    for (ViewImage* i : {s.inDn, s.inUp, s.outDn, s.outUp, s.resetDn, s.resetUp, s.playDn, s.playUp}) {
        const QString name = i->objectName();
        i->setObjectName(name.left(name.size() - 2) + (i == s.inDn || i == s.outDn || i == s.resetDn || i == s.playDn ? "D" : "U") +
                         name.right(2));
    }
    return s;
}

void FollowSentenceScreen::arrange() {
    const bool tall = engine().host().tallScreen();
    const int shift = tall ? kTallShift : 0;
    // On a tall screen the charts keep their size and the sentence display
    // takes the extra height (its text is then placed lower, see paint).
    const int chartHeight = 85;
    memo_->setGeometry(10, 20, 89, 165);
    set1_.chart->setGeometry(105, 20, 480, chartHeight);
    set2_.chart->setGeometry(105, 23 + chartHeight, 480, chartHeight);
    for (const ChartSet* s : {&set1_, &set2_}) {
        const QRect g = s->chart->geometry();
        int x = g.right() - 4 - 4 * 22;
        for (auto pair : {std::pair{s->playUp, s->playDn}, {s->inUp, s->inDn}, {s->outUp, s->outDn}, {s->resetUp, s->resetDn}}) {
            pair.first->move(x, g.top() + 4);
            pair.second->move(x, g.top() + 4);
            pair.second->stackUnder(pair.first);
            x += 22;
        }
    }
    display_->setGeometry(10, 203, 560, tall ? 110 + kTallShift : 110);
    display_->setTallScreen(tall);
    score_->setGeometry(8, 313 + shift, 565, 20);
    bar_->move(5, 337 + shift);
    const struct {
        const char* name;
        int x, y;
    } places[] = {{"Sti_Start_2", 11, 363},     {"Sti_Stop_2", 177, 363},     {"Sti_Compare_2", 260, 363},
                  {"Sti_RecLead_2", 364, 365},  {"Sti_SongLead_2", 516, 375}, {"Sti_SongMusic_2", 516, 355},
                  {"Sti_AutoFollow_2", 440, 355}, {"StiAutoSpeed_2", 440, 375}, {"Sti_English_2", 516, 355},
                  {"Sti_Chinese_2", 516, 375}};
    for (const auto& p : places)
        if (TStiButton* b = button(p.name)) b->move(p.x, p.y + shift);
    next_->move(94, 363 + shift);
}

void FollowSentenceScreen::bindViews() {
    lessonView().BindView(set1_.chart, set1_.resetDn, set1_.resetUp, set1_.outDn, set1_.outUp, set1_.inDn, set1_.inUp);
    learnerView().BindView(set2_.chart, set2_.resetDn, set2_.resetUp, set2_.outDn, set2_.outUp, set2_.inDn, set2_.inUp);
    lessonView().SetPlayImages(set1_.playUp, set1_.playDn);
    learnerView().SetPlayImages(set2_.playUp, set2_.playDn);
    ConnectPlaySelection(engine().studyVoice(), *this);
    for (WaveView* v : {&lessonView(), &learnerView()}) {
        v->HidePlayImages = [this] { return engine().options().AutoFollow; };
        v->AcceptMouse = [this](Qt::MouseButton b) { return b == Qt::LeftButton && !engine().options().AutoFollow; };
        v->OnSelectStarted = [this] {
            alignHeld_ = false;
            engine().host().setModeState(kStoppedState);
            voice().stopAll();
            for (WindowTimer role : {WindowTimer::StepPause, WindowTimer::SentenceProgress})
                if (QTimer* t = engine().host().timer(role)) t->stop();
        };
    }
}

void FollowSentenceScreen::enter() {
    if (!memo_) return;
    ModeHost& h = engine().host();
    arrange();
    const int count = engine().sentenceCount();
    display_->hide();
    int resume = std::clamp(h.resumeSentence(), 1, std::max(1, count));
    const OpenLesson* lesson = h.lesson();
    if (lesson && h.sentenceStudy()) {
        // The first sentence with text and a kind below 16, wrapping to 1 once.
        int k = resume;
        auto ok = [&](int s) {
            const auto i = static_cast<std::size_t>(s - 1);
            return i < lesson->sentences.size() && i < h.sentenceStudy()->size() &&
                   (*h.sentenceStudy())[i].firstRunEnglish != 0 && lesson->sentences[i].kind < 16;
        };
        for (int tries = 0; tries < count && !ok(k); ++tries) k = k >= count ? 1 : k + 1;
        resume = k;
    }
    h.setResumeSentence(resume);
    barByProgram_ = true;
    bar_->setParams(resume, std::max(1, count), 1);
    barByProgram_ = false;
    prepareSentence(resume);
    display_->setFill(0);
    display_->show();
    setMemo(kHintStart);
    score_->clear();
    bindViews();
    refreshLights();
}

void FollowSentenceScreen::leave() {
    for (WindowTimer role : {WindowTimer::SentenceProgress, WindowTimer::StepPause})
        if (QTimer* t = engine().host().timer(role)) t->stop();
}

// Stopped by the shell: the charts, the hint and the score are cleared, as Stop does.
void FollowSentenceScreen::stopRun() {
    if (!memo_) return;
    alignHeld_ = false;
    engine().run().ChartState = 0;
    lessonView().ResetView(lessonView().AxisLength);
    learnerView().ResetView(learnerView().AxisLength);
    display_->setFill(0);
    memo_->clear();
    score_->clear();
}

void FollowSentenceScreen::prepareSentence(int s) {
    display_->setTexts(fromGbk(engine().displayText(s, true)), fromGbk(engine().displayText(s, false)));
    display_->setShown(engine().host().showEnglish(), engine().host().showChinese());
    const OpenLesson* lesson = engine().host().lesson();
    QImage english, chinese;
    if (lesson && s >= 1 && static_cast<std::size_t>(s) <= lesson->textPictures.size()) {
        english = lesson->textPictures[static_cast<std::size_t>(s - 1)][0].image;
        chinese = lesson->textPictures[static_cast<std::size_t>(s - 1)][1].image;
    }
    display_->setPictures(lesson && lesson->textAsPicture > 0, english, chinese);
    if (auto* study = engine().host().sentenceStudy(); study && s >= 1 && static_cast<std::size_t>(s) <= study->size())
        engine().run().CurrentSegment = (*study)[static_cast<std::size_t>(s - 1)].segments[0];
}

bool FollowSentenceScreen::takeHeld() const {
    const int seg = engine().run().CurrentSegment;
    TAdvancedwavRec* rec = voice().recorder();
    if (!rec || seg < 1) return false;
    TSegFile::Span span;
    return rec->GetSegment(seg, span) && span.end > span.start;
}

void FollowSentenceScreen::refreshLights() {
    if (!memo_) return;
    const ModeHost& h = engine().host();
    const ModeOptions& o = engine().options();
    const bool run = h.runActive();
    const OpenLesson* lesson = h.lesson();
    const bool chinese = lesson && !lesson->sentences.empty() && lesson->sentences.front().chineseText >= 1;
    setButton("Sti_English_2", true, h.showEnglish());
    setButton("Sti_Chinese_2", chinese, h.showChinese());
    setButton("Sti_RecLead_2", !run, o.FollowLeadVoice);
    setButton("Sti_SongLead_2", !run, o.FollowLeadVoice);
    setButton("Sti_SongMusic_2", !run, o.FollowLeadMusic);
    setButton("StiAutoSpeed_2", true, o.AutoSpeed);
    setButton("Sti_AutoFollow_2", true, o.AutoFollow);
    setButton("Sti_Start_2", true, !run);
    setButton("Sti_Stop_2", run, false);
    setButton("Sti_Compare_2", run && lessonView().Total() > 0 && takeHeld(), false);
    next_->setVisible(run);
    next_->setEnabled(run);
    if (TStiButton* replay = button("Sti_Replay_2")) replay->hide();
}

void FollowSentenceScreen::setMemo(const char* utf8) { memo_->setPlainText(QString::fromUtf8(utf8)); }

int FollowSentenceScreen::bestScore() const {
    auto* study = engine().host().sentenceStudy();
    const int s = engine().host().resumeSentence();
    if (!study || s < 1 || static_cast<std::size_t>(s) > study->size()) return 0;
    return (*study)[static_cast<std::size_t>(s - 1)].bestScore;
}

void FollowSentenceScreen::showScore(int score) {
    score_->setText(QString::fromStdString(followScoreText(score, bestScore())));
}

void FollowSentenceScreen::speedToMinimum() {
    if (TStiScrollbar* speed = engine().host().speedBar()) speed->setPosition(speed->min());
}

double FollowSentenceScreen::sentenceUnits() const {
    return viewLengthOf(engine().sentenceEndPos() - engine().sentenceStartPos());
}

void FollowSentenceScreen::resetViewsToSentence() {
    lessonView().ResetView(sentenceUnits());
    learnerView().ResetView(sentenceUnits());
}

void FollowSentenceScreen::redrawViews() { redrawWaveViews(engine().studyVoice()); }

void FollowSentenceScreen::startTake(int segment, std::int32_t reference) {
    engine().run().ChartState = 1;
    lastWaiting_.clear();
    voice().startRecording(segment, reference);
}

// ---- Buttons ---------------------------------------------------------------------------

void FollowSentenceScreen::StartOrNext(bool next) {
    ModeHost& h = engine().host();
    if (QTimer* t = h.timer(WindowTimer::StepPause)) t->stop();
    h.setModeState(5);
    voice().stopAll();
    if (engine().options().AutoSpeed) speedToMinimum();
    int s = h.resumeSentence();
    if (next) s = engine().NextPractisableSentence(s, 1);
    else if (h.runActive()) s = engine().NextPractisableSentence(s, -1);
    // The bar may have chosen a sentence without text or audio: nothing
    // would play and the screen would wait for it for ever.
    else s = engine().FirstPractisableSentence(s);
    h.setResumeSentence(s);
    if (s < 1 || s > engine().sentenceCount()) return;
    h.setRunActive(true);
    startSentence();
    barByProgram_ = true;
    bar_->setPosition(h.resumeSentence());
    barByProgram_ = false;
    refreshLights();
    if (QTimer* t = h.timer(WindowTimer::SentenceProgress)) t->start();
    display_->show();
    display_->update();
    setMemo(kHintLesson);
    showScore(0);
}

void FollowSentenceScreen::startSentence() {
    ModeHost& h = engine().host();
    alignHeld_ = false;
    const int count = engine().sentenceCount();
    int s = h.resumeSentence();
    if (s > count) s = 1;
    if (s < 1) s = count;
    h.setResumeSentence(s);
    prepareSentence(s);
    h.setModeState(0);
    if (!engine().beginSentence(s, 0)) return;
    resetViewsToSentence();
    display_->setFill(0);
    voice().playRange(engine().sentenceStartPos(), engine().sentenceEndPos());
}

void FollowSentenceScreen::StiStop2Click() {
    ModeHost& h = engine().host();
    alignHeld_ = false;
    if (QTimer* t = h.timer(WindowTimer::StepPause)) t->stop();
    h.setRunActive(false);
    refreshLights();
    if (QTimer* t = h.timer(WindowTimer::SentenceProgress)) t->stop();
    h.setModeState(kStoppedState);
    voice().stopAll();
    engine().run().ChartState = 0;
    lessonView().ResetView(lessonView().AxisLength);
    learnerView().ResetView(learnerView().AxisLength);
    display_->setFill(0);
    memo_->clear();
    score_->clear();
    refreshLights();
}

void FollowSentenceScreen::StiCompare2Click() {
    ModeHost& h = engine().host();
    alignHeld_ = false;
    for (WindowTimer role : {WindowTimer::StepPause, WindowTimer::SentenceProgress})
        if (QTimer* t = h.timer(role)) t->stop();
    enableButton("Sti_Compare_2", false);
    h.setModeState(kStoppedState);
    voice().stopAll();
    setMemo(kHintCompare);
    display_->setFill(0);
    h.setModeState(2);
    refreshLights();
    if (QTimer* t = h.timer(WindowTimer::SentenceProgress)) t->start();
    TSegFile::Span span;
    if (voice().recorder() && voice().recorder()->GetSegment(engine().run().CurrentSegment, span))
        learnerView().ResetView(viewLengthOf((span.end - span.start) * voice().rateRatio()));
    voice().playSegment(engine().run().CurrentSegment);
}

void FollowSentenceScreen::toggleAutoFollow() {
    engine().options().toggleAutoFollow();
    refreshLights();
    redrawViews();
}

void FollowSentenceScreen::toggleAutoSpeed() {
    engine().options().toggleAutoSpeed();
    refreshLights();
    redrawViews();
}

void FollowSentenceScreen::toggleLeadVoice() {
    engine().options().toggleFollowLeadVoice();
    refreshLights();
}

void FollowSentenceScreen::toggleLeadMusic() {
    engine().options().toggleFollowLeadMusic();
    refreshLights();
}

void FollowSentenceScreen::toggleEnglish() {
    ModeHost& h = engine().host();
    h.setShown(!h.showEnglish(), h.showChinese());
    display_->setShown(h.showEnglish(), h.showChinese());
    refreshLights();
}

void FollowSentenceScreen::toggleChinese() {
    ModeHost& h = engine().host();
    h.setShown(h.showEnglish(), !h.showChinese());
    display_->setShown(h.showEnglish(), h.showChinese());
    refreshLights();
}

void FollowSentenceScreen::onBarChanged() {
    if (barByProgram_) return;
    ModeHost& h = engine().host();
    if (!h.runActive()) {
        h.setResumeSentence(bar_->position());
        prepareSentence(bar_->position());
        return;
    }
    // As after Next: its forward step lands on the chosen sentence when it is practisable.
    h.setResumeSentence(bar_->position() - 1);
    StartOrNext(true);
}

// ---- Messages and timers ---------------------------------------------------------------

void FollowSentenceScreen::onMessage(const WindowMessageEvent& m) {
    switch (m.number()) {
        case MM_WOM_DONE: appendOutput(m); break;
        case MM_WIM_DATA: appendInput(m); break;
        case VoiceStartMessage: voiceStart(); break;
        case RecordDoneMessage: recordDone(); break;
        case VoiceTimeoutMessage: memo_->setPlainText(memo_->toPlainText() + QStringLiteral("... ")); break;
        case PlayDoneMessage: playDone(); break;
        default: break;
    }
}

void FollowSentenceScreen::appendOutput(const WindowMessageEvent& m) {
    const WaveBuffer* b = bufferOf(m);
    if (!b || !b->data) return;
    const std::size_t bytes = std::min(b->length, b->capacity);
    const int state = engine().host().modeState();
    if (state == 0 || state == 3 || state == 5) lessonView().AppendBuffer(b->data, bytes, 1);
    else if (state == 2 || state == 6) {
        learnerView().AppendBuffer(b->data, bytes, voice().rateRatio());
        if (state == 2) holdLearnerAlignment();
    }
}

void FollowSentenceScreen::appendInput(const WindowMessageEvent& m) {
    const WaveBuffer* b = bufferOf(m);
    const int chart = engine().run().ChartState;
    if (!b || !b->data || chart == 0 || engine().host().modeState() != 1) return;
    const std::size_t bytes = std::min(b->length, b->capacity);
    const int ratio = voice().rateRatio();
    if (chart == 1) {
        // Until voice comes the view shows the pre-roll and the latest buffer.
        learnerView().ResetView(learnerView().AxisLength);
        if (TAdvancedwavRec* rec = voice().recorder()) learnerView().AppendBuffer(rec->PreRoll.data(), rec->PreRoll.size(), ratio);
        lastWaiting_.assign(b->data, b->data + bytes);
    }
    learnerView().AppendBuffer(b->data, bytes, ratio);
}

void FollowSentenceScreen::voiceStart() {
    const int state = engine().host().modeState();
    if (state != 1 && state != 7) return;
    setMemo(kHintRecording);
    if (QTimer* t = engine().host().timer(WindowTimer::StepPause)) t->stop();
    // The buffer that carried the voice was seen before the recorder detected
    // it: the take's drawing starts with the pre-roll and then that buffer.
    const int ratio = voice().rateRatio();
    learnerView().ResetView(learnerView().AxisLength);
    if (TAdvancedwavRec* rec = voice().recorder()) learnerView().AppendBuffer(rec->PreRoll.data(), rec->PreRoll.size(), ratio);
    if (!lastWaiting_.empty()) learnerView().AppendBuffer(lastWaiting_.data(), lastWaiting_.size(), ratio);
    lastWaiting_.clear();
    engine().PlayAlong(engine().options().FollowLeadVoice, engine().options().FollowLeadMusic);
    if (QTimer* t = engine().host().timer(WindowTimer::SentenceProgress)) t->start();
}

void FollowSentenceScreen::recordDone() {
    ModeHost& h = engine().host();
    const int state = h.modeState();
    if (state == 7) {
        h.setModeState(8);
        voice().playSegment(kStretchSegment);
        return;
    }
    if (state != 1) return;
    voice().stopAll();
    setMemo(kHintTake);
    if (QTimer* t = h.timer(WindowTimer::SentenceProgress)) t->stop();
    display_->setFill(0);
    h.setModeState(2);
    if (QTimer* t = h.timer(WindowTimer::SentenceProgress)) t->start();
    engine().ScoreTake(2);
    TSegFile::Span span;
    if (voice().recorder() && voice().recorder()->GetSegment(engine().run().CurrentSegment, span))
        learnerView().ResetView(viewLengthOf((span.end - span.start) * voice().rateRatio()));
    voice().playSegment(engine().run().CurrentSegment);
    alignLearnerChart();
    showScore(engine().run().LastScore);
}

// A view byte is a lesson byte in time (two per lesson sample) and 22000 of
// them make one x unit.
double FollowSentenceScreen::alignedStart(std::int32_t alignOffset) { return alignOffset * 2.0 / 22000.0; }

// The learner chart starts where the sentence lines up in the take, so that
// the take lies under the lesson voice of the chart above; its width stays.
void FollowSentenceScreen::alignLearnerChart() {
    alignHeld_ = false;
    const std::int32_t offset = engine().run().AlignOffset;
    ChartModel* model = learnerView().model();
    if (offset == -1 || !model) return;  // nothing lined up
    alignStart_ = alignedStart(offset);
    alignWidth_ = model->Bottom.Range();
    alignHeld_ = true;
    learnerView().SetXRange(alignStart_, alignStart_ + alignWidth_);
}

// The drawing of the take follows the sound back to its start in one jump
// when the axis begins after it; while the scored take plays that would undo
// the alignment at its first buffer, so the range is put back.
void FollowSentenceScreen::holdLearnerAlignment() {
    ChartModel* model = learnerView().model();
    if (!alignHeld_ || !model || model->Bottom.Minimum >= alignStart_) return;
    learnerView().SetXRange(alignStart_, alignStart_ + alignWidth_);
}

void FollowSentenceScreen::playDone() {
    ModeHost& h = engine().host();
    alignHeld_ = false;  // the take has been drawn
    switch (h.modeState()) {
        case 0:
            if (QTimer* t = h.timer(WindowTimer::SentenceProgress)) t->stop();
            display_->setFill(0);
            setMemo(kHintWaiting);
            h.setModeState(1);
            learnerView().ResetView(sentenceUnits());
            refreshLights();
            startTake(engine().run().CurrentSegment, static_cast<std::int32_t>(lessonView().Total()));
            break;
        case 2:
        case 6: {
            setMemo(kHintLesson);
            display_->setFill(0);
            TStiScrollbar* speed = h.speedBar();
            h.setModeState(engine().options().AutoSpeed && speed && speed->position() < speed->max() ? 0 : 3);
            if (h.modeState() == 0) {
                speed->setPosition(speed->position() + 1);
                resetViewsToSentence();
                engine().recomputeBytesPerChar();
            } else {
                lessonView().ResetView(sentenceUnits());
            }
            voice().playRange(engine().sentenceStartPos(), engine().sentenceEndPos());
            if (QTimer* t = h.timer(WindowTimer::SentenceProgress)) t->start();
            break;
        }
        case 3:
            if (QTimer* t = h.timer(WindowTimer::SentenceProgress)) t->stop();
            display_->setFill(0);
            refreshLights();
            if (engine().options().AutoFollow) {
                if (QTimer* t = h.timer(WindowTimer::StepPause)) t->start();
                setMemo(kHintAgain);
                redrawViews();
                h.setModeState(1);
                startTake(engine().run().CurrentSegment,
                          static_cast<std::int32_t>(lessonView().Total()));
            } else {
                memo_->clear();
            }
            break;
        case 5:
            setMemo(kHintWaiting);
            h.setModeState(7);
            startTake(kStretchSegment, engine().playToPos() - engine().playFromPos());
            break;
        case 8:
            setMemo(kHintLesson);
            h.setModeState(kStoppedState);
            engine().run().ChartState = 0;
            voice().playRange(engine().playFromPos(), engine().playToPos());
            break;
        default: break;
    }
    redrawViews();
}

void FollowSentenceScreen::onTimer(WindowTimer t) {
    if (t == WindowTimer::SentenceProgress) Timer2();
    if (t == WindowTimer::StepPause) Timer4();
}

void FollowSentenceScreen::Timer2() {
    ModeHost& h = engine().host();
    const double length = engine().sentenceEndPos() - engine().sentenceStartPos();
    const double reference = voice().values().ReferenceLength;
    if (length <= 0) return;
    double pos = -1;
    switch (h.modeState()) {
        case 1:
            voice().updateRecordLength();
            if (reference > 0 && voice().values().RecordLength > reference) {
                if (QTimer* t = h.timer(WindowTimer::SentenceProgress)) t->stop();
                return;
            }
            if (reference > 0) pos = length / reference * voice().values().RecordLength;
            break;
        case 2:
            voice().updatePlayPosition();
            if (reference > 0) pos = length / reference * voice().values().PlayPosition;
            break;
        case 0:
        case 3:
            voice().updatePlayPosition();
            pos = voice().values().PlayPosition;
            break;
        default: break;
    }
    display_->setFillAt(pos, length);
}

void FollowSentenceScreen::Timer4() {
    ModeHost& h = engine().host();
    if (QTimer* t = h.timer(WindowTimer::StepPause)) t->stop();
    voice().stopAll();
    if (engine().options().AutoSpeed) speedToMinimum();
    h.setResumeSentence(engine().NextPractisableSentence(h.resumeSentence(), 1));
    startSentence();
    barByProgram_ = true;
    bar_->setPosition(h.resumeSentence());
    barByProgram_ = false;
    display_->update();
    setMemo(kHintLesson);
    showScore(0);
    if (QTimer* t = h.timer(WindowTimer::SentenceProgress)) t->start();
}

// ---- PlaySelectionHost -----------------------------------------------------------------

bool FollowSentenceScreen::sentenceCurrent() const { return engine().sentenceStartPos() >= 0; }
void FollowSentenceScreen::setModeState(int state) { engine().host().setModeState(state); }
void FollowSentenceScreen::showHint(const QString& text) { memo_->setPlainText(text); }
void FollowSentenceScreen::startTimer2() {
    if (QTimer* t = engine().host().timer(WindowTimer::SentenceProgress)) t->start();
}
void FollowSentenceScreen::refreshSentenceDisplay() { display_->update(); }
void FollowSentenceScreen::clearChartDrawing() { engine().run().ChartState = 0; }
std::int32_t FollowSentenceScreen::sentenceStart() const { return engine().sentenceStartPos(); }
std::int32_t FollowSentenceScreen::sentenceEnd() const { return engine().sentenceEndPos(); }
void FollowSentenceScreen::keepPlayRange(std::int32_t from, std::int32_t to) {
    engine().setPlayRange(from, to);
}
int FollowSentenceScreen::currentSegment() const { return engine().run().CurrentSegment; }

}  // namespace zelk
