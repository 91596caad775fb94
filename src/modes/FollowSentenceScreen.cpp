/*
 * Builds the controls and two wave charts of screen 2 and turns clicks, window messages and timer
 * ticks into calls of FollowSentenceFlow, which decides what happens. Most handlers take a fresh
 * snapshot with shell(), hand it to the flow and give the returned effects to carryOut, the one
 * place where they become work on widgets, voice and engine. SentenceDisplay paints the sentence's
 * text or pictures, with a blue share that follows the sound. The contour lines over the charts
 * depend on shared state: takeShown_, the stretch measured at each speed and the toggle held by
 * the flow. refreshIntonation rebuilds them and has to run after any of these changes.
 */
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
#include "controls/SkinButton.h"
#include "controls/SkinScrollBar.h"
#include "modes/LearnerChart.h"
#include "modes/ScreenSupport.h"
#include "modes/SubScoreView.h"
#include "modes/TakeProsody.h"
#include "platform/WaveDevice.h"
#include "textdisplay/TextPainter.h"
#include "waveform/Chart.h"
#include "waveform/ChartModel.h"
#include "waveform/PlaySelection.h"
#include "waveform/ViewImage.h"
#include "waveform/WaveView.h"

namespace zelk {

namespace {

// A share k / n times n is k again, not k less a rounding error.
constexpr double kShareSlack = 1e-9;

// Converts the GBK bytes of the lesson texts by way of UTF-8, so that the character counts used
// for the fill are those of a QString and not of bytes.
QString fromGbk(const std::string& s) { return QString::fromStdString(gbkToUtf8(s)); }

// The lesson chart draws 88 lesson samples per 0.008 x units, the learner
// chart 88 / ratio recorded ones: x units per second of each sound.
constexpr double kSamplesPerX = 11000;

// The waves' colours; paler under the contours, so the lines stand out.
QColor waveColour(int chart, bool underContours) {
    // Chart 1 is the lesson's and blue; any other number gets the learner's green.
    if (chart == 1) return underContours ? QColor(0x9C, 0xB4, 0xD2) : QColor(0x1F, 0x5F, 0xA8);
    return underContours ? QColor(0x9D, 0xC9, 0xA9) : QColor(0x1E, 0x8A, 0x3C);
}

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

// Languages that are not shown keep their texts and pictures, so switching one back on needs no
// new call of setTexts or setPictures.
void SentenceDisplay::setShown(bool english, bool chinese) {
    showEnglish_ = english;
    showChinese_ = chinese;
    update();
}

// Either picture may be null; paintEvent leaves a null one out. With asPictures set the texts are
// not drawn, but the English text's length still places the first line on a tall screen.
void SentenceDisplay::setPictures(bool asPictures, const QImage& english, const QImage& chinese) {
    asPictures_ = asPictures;
    englishPicture_ = english;
    chinesePicture_ = chinese;
    update();
}

// The early return matters because the progress timer calls this on its ticks: an unchanged share
// costs no repaint.
void SentenceDisplay::setFill(double share) {
    share = std::clamp(share, 0.0, 1.0);
    if (share == fill_) return;
    fill_ = share;
    update();
}

void SentenceDisplay::setFillAt(double position, double sentenceLength) {
    // A negative position is the flow's way to clear the fill; a length of zero or less has no
    // share to show and clears it too.
    if (position < 0 || sentenceLength <= 0) {
        setFill(0);
        return;
    }
    // n x (1 + position div 100) div (length div 100 + 1) characters of n.
    const double steps = std::floor(sentenceLength / 100) + 1;
    // Position and length are counted in whole steps of 100, both plus one, so the fill starts
    // above zero and is exactly full at the end. For a length of 1000 there are 11 steps: position
    // 0 gives 1/11, 950 gives 10/11 and 1000 gives 11/11. The added step also keeps the divisor at
    // 1 for a sound shorter than 100.
    setFill((std::floor(position / 100) + 1) / steps);
}

// Lines broken at spaces (English) or between any two characters (Chinese);
// the first fill share of the characters blue. Returns the y below the text.
int SentenceDisplay::drawWrapped(QPainter& p, const QString& text, int y, bool atSpaces) {
    const QFontMetrics fm(p.font());
    // The blue part is counted over the whole text and later shared out among the lines. The slack
    // is needed because floor would turn a product such as 2.9999999999 into 2 where 3 characters
    // are meant.
    const int blue = static_cast<int>(std::floor(fill_ * text.size() + kShareSlack));
    int lineStart = 0;
    while (lineStart < text.size()) {
        int end = lineStart, lastBreak = -1;
        // Takes characters while the line including the next one still fits, and remembers the
        // last space that fitted.
        while (end < text.size() && fm.horizontalAdvance(text.mid(lineStart, end - lineStart + 1)) <= width()) {
            if (text[end] == ' ') lastBreak = end;
            ++end;
        }
        // The space stays at the end of its line, so the next line begins with a word. If "good
        // morning" fits as far as "good mor", the last space is at 4, the line ends before 5 and
        // "morning" starts the next one. A word with no usable space before it is cut at the edge
        // instead.
        if (end < text.size() && atSpaces && lastBreak > lineStart) end = lastBreak + 1;
        // Each line must take at least one character, or the loop would not end in a box too
        // narrow for it.
        if (end == lineStart) end = lineStart + 1;  // a character wider than the box
        const QString line = text.mid(lineStart, end - lineStart);
        // This line's part of the blue characters. With 12 blue in all and lines of 10, the first
        // line gets 10, the second 2 and the third, where 12 - 20 is negative, 0.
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
    // A line takes three quarters of the picture's height, so a picture 40 high advances by 30
    // plus the gap of 8. The marks are read from the bottom row, not from within that line height.
    const int pictureWidth = picture.width(), lineHeight = picture.height() * 3 / 4;
    // A box of width 0 would give lines of width 0 and an endless loop below, so nothing is drawn
    // and y comes back unchanged.
    if (pictureWidth <= 0 || lineHeight <= 0 || width() <= 0) return y;
    const int bottom = picture.height() - 1;
    const int blue = static_cast<int>(std::floor(fill_ * pictureWidth + kShareSlack));
    int at = 0, end = y;
    while (at < pictureWidth) {
        int w = pictureWidth - at;
        // What remains is wider than the box: search leftwards from the last column that fits. The
        // marked column itself starts the next line; in a box of 560, a mark at column 530 gives a
        // line of 530 and the next begins at 530. The search stops before column `at`, so w is at
        // least 1 and the loop moves on.
        if (w > width()) {
            w = width();
            for (int x = at + width() - 1; x > at; --x)
                if (qGray(picture.pixel(x, bottom)) < 128) {
                    w = x - at;
                    break;
                }
        }
        drawColouredTextPicture(p, 0, y, w, at, QColor(255, 48, 48), picture);
        // The line was just drawn whole in red; its blue part is drawn over it from the same left
        // edge. On lines past the fill, blue - at is zero or negative and nothing is added.
        if (const int b = std::min(blue - at, w); b > 0)
            drawColouredTextPicture(p, 0, y, b, at, QColor(0, 0, 255), picture);
        // `end` leaves out the 8 pixels between lines, so the caller's own distance to the Chinese
        // text starts from the last line itself.
        end = y + lineHeight;
        y = end + 8;
        at += w;
    }
    return end;
}

void SentenceDisplay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (asPictures_) {
        // On a tall screen a short text starts lower: 200 English characters give 110 - 50 = 60,
        // and from 440 characters on it starts at the top. The length is a rough measure of how
        // many lines will follow.
        int y = tall_ ? std::max(0, 110 - static_cast<int>(english_.size()) / 4) : 0;
        const bool english = showEnglish_ && !englishPicture_.isNull();
        if (english) y = drawPictureLines(p, englishPicture_, y);
        // The Chinese goes 30 below the last English line, or takes the English one's place when
        // no English is drawn.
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

FollowSentenceScreen::FollowSentenceScreen(ModeEngine& engine)
    : ModeScreen(engine, 2), flow_(engine.run(), engine.text(), engine.options(), engine.layout()) {
    // Without a panel no widget is made. enter, stopRun and refreshLights test memo_ to find out
    // whether the screen was built, so it stands for all the widgets here.
    QWidget* panel = engine.host().panel(2);
    if (!panel) return;
    memo_ = new QPlainTextEdit(panel);
    memo_->setObjectName(QStringLiteral("MemoHint_2"));
    memo_->setReadOnly(true);
    memo_->setFrameShape(QFrame::NoFrame);
    memo_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: transparent; color: #1F3F6F; font-size: 13px; }"));
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    score_ = new QLabel(panel);
    score_->setObjectName(QStringLiteral("LblScore_2"));
    score_->setStyleSheet(QStringLiteral("QLabel { color: #0A3A8A; font-size: 14px; font-weight: bold; }"));
    display_ = new SentenceDisplay(panel);
    bar_ = new SkinScrollBar(panel);
    bar_->setObjectName(QStringLiteral("StiScrollbar_CurFollowSent"));
    bar_->setKind(sbHorizontal);
    skin::applyScrollSkin(*bar_, skin::ScrollStyle::Slider, 340 - 14);
    // A placeholder range until the flow sends SetBarRange. It is set before `changed` is
    // connected, so it cannot reach onBarChanged and pass for a move by the learner.
    bar_->setParams(1, 1, 1);
    connect(bar_, &SkinScrollBar::changed, this, &FollowSentenceScreen::onBarChanged);
    next_ = new SkinButton(panel);
    next_->setObjectName(QStringLiteral("Sti_Next_2"));
    skin::applyButtonSkin(*next_, "Sti_Next_2");
    set1_ = makeChart(panel, 1);
    set2_ = makeChart(panel, 2);
    chart1_ = set1_.chart;
    chart2_ = set2_.chart;
    subScores_ = new SubScoreView(panel, QStringLiteral("LblSubScores_2"));
    using C = FollowSentenceFlow::Chart;
    // The overlays read lessonLine_ and takeLine_ at the moment of painting, so refreshIntonation
    // only has to replace the lines. An empty chart gets no contour even if a line is ready.
    chart1_->OnOverlay = [this](QPainter& p) {
        if (!lessonLine_.empty() && chart1_->model().Count() > 0) paintContour(p, chart1_->model(), lessonLine_, kLessonContour);
    };
    chart2_->OnOverlay = [this](QPainter& p) {
        if (!takeLine_.empty() && chart2_->model().Count() > 0) paintContour(p, chart2_->model(), takeLine_, kTakeContour);
    };
    chart1_->OnPressFirst = [this](Qt::MouseButton b, QPoint at) { return contourPressed(C::Lesson, b, at); };
    chart2_->OnPressFirst = [this](Qt::MouseButton b, QPoint at) { return contourPressed(C::Learner, b, at); };

    onClick(StudyControl::Start, [this] { StartOrNext(false); });
    connect(next_, &SkinButton::clicked, this, [this] { StartOrNext(true); });
    onClick(StudyControl::Stop, &FollowSentenceScreen::StiStop2Click);
    onClick(StudyControl::Compare, &FollowSentenceScreen::StiCompare2Click);
    onClick(StudyControl::AutoFollow, &FollowSentenceScreen::toggleAutoFollow);
    onClick(StudyControl::AutoSpeed, &FollowSentenceScreen::toggleAutoSpeed);
    // RecLead and SongLead are two buttons for the same option; both call the same handler here,
    // and refreshLights gives both the same light.
    onClick(StudyControl::RecLead, &FollowSentenceScreen::toggleLeadVoice);
    onClick(StudyControl::SongLead, &FollowSentenceScreen::toggleLeadVoice);
    onClick(StudyControl::SongMusic, &FollowSentenceScreen::toggleLeadMusic);
    onClick(StudyControl::English, &FollowSentenceScreen::toggleEnglish);
    onClick(StudyControl::Chinese, &FollowSentenceScreen::toggleChinese);
    onClick(StudyControl::Intonation, &FollowSentenceScreen::toggleIntonation);
    showControl(StudyControl::Replay, false);  // not a control of this screen
    arrange();
}

FollowSentenceScreen::ChartSet FollowSentenceScreen::makeChart(QWidget* panel, int n) {
    ChartSet s;
    s.chart = new Chart(panel);
    s.chart->setObjectName(QStringLiteral("WavChart%1_2").arg(n));
    s.chart->setSeriesColor(waveColour(n, false));
    // One x unit is 22000 view bytes, while a second of sound has 22050, so the axis value is
    // slightly more than the seconds: x = 50 is labelled 49.9s.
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
    // Both images of a pair were given the same name above. A U or D goes in before the final "_2"
    // to tell them apart: ImgZoomIn1_2 becomes ImgZoomIn1U_2 or ImgZoomIn1D_2.
    for (ViewImage* i : {s.inDn, s.inUp, s.outDn, s.outUp, s.resetDn, s.resetUp, s.playDn, s.playUp}) {
        const QString name = i->objectName();
        i->setObjectName(name.left(name.size() - 2) +
                         (i == s.inDn || i == s.outDn || i == s.resetDn || i == s.playDn ? "D" : "U") + name.right(2));
    }
    return s;
}

// Places everything by fixed pixel positions in the panel. It runs at construction and again at
// each enter, so a change between the normal and the tall screen takes effect when the screen next
// comes to the front.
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
        // Room for four images 22 apart, ending 4 pixels before the chart's right edge: with
        // right() at 584 they start at 492, 514, 536 and 558.
        int x = g.right() - 4 - 4 * 22;
        for (auto pair :
             {std::pair{s->playUp, s->playDn}, {s->inUp, s->inDn}, {s->outUp, s->outDn}, {s->resetUp, s->resetDn}}) {
            // The up and down images of a pair share one position, and the down one must stay
            // underneath, or it would cover the up image at rest.
            pair.first->move(x, g.top() + 4);
            pair.second->move(x, g.top() + 4);
            pair.second->stackUnder(pair.first);
            x += 22;
        }
    }
    // The display ends where the score row begins, at 313 plus the shift, so its extra height and
    // the shift of the controls below must stay equal.
    display_->setGeometry(10, 203, 560, tall ? 110 + kTallShift : 110);
    display_->setTallScreen(tall);
    score_->setGeometry(8, 313 + shift, 565, 20);
    bar_->move(5, 337 + shift);
    using C = StudyControl;
    // SongLead and Chinese have the same position, as do SongMusic and English. Moving one of such
    // a pair without the other would break the shared slot.
    const struct {
        StudyControl control;
        int x, y;
    } places[] = {{C::Start, 11, 363},      {C::Stop, 177, 363},      {C::Compare, 260, 363}, {C::RecLead, 364, 365},
                  {C::SongLead, 516, 375},  {C::SongMusic, 516, 355}, {C::AutoFollow, 440, 355},
                  {C::AutoSpeed, 440, 375}, {C::English, 516, 355},   {C::Chinese, 516, 375},
                  {C::Intonation, 364, 334}};  // right of the sentence bar, above the option switches
    // control() may give no button for an entry; that entry is then skipped.
    for (const auto& p : places)
        if (SkinButton* b = control(p.control)) b->move(p.x, p.y + shift);
    next_->move(94, 363 + shift);
    // The sub-scores in the free row under the buttons, left of the return button.
    subScores_->setGeometry(11, 398 + shift, 455, 60);
}

void FollowSentenceScreen::bindViews() {
    // BindView takes the images as reset, out, in, each with down before up, whereas SetPlayImages
    // takes up before down. Swapping two of them still compiles, so check the order when editing.
    lessonView().BindView(set1_.chart, set1_.resetDn, set1_.resetUp, set1_.outDn, set1_.outUp, set1_.inDn, set1_.inUp);
    learnerView().BindView(set2_.chart, set2_.resetDn, set2_.resetUp, set2_.outDn, set2_.outUp, set2_.inDn, set2_.inUp);
    lessonView().SetPlayImages(set1_.playUp, set1_.playDn);
    learnerView().SetPlayImages(set2_.playUp, set2_.playDn);
    // Reads the selection at the time it is played, in view bytes, together with the chart's
    // total; the flow needs the total to recognise a selection of the whole chart.
    auto selection = [](const WaveView& v) { return FollowSentenceFlow::Selection{v.SelStart, v.SelEnd, v.Total()}; };
    lessonView().OnPlaySelection = [this, selection] { carryOut(flow_.lessonSelectionPlayed(selection(lessonView()))); };
    learnerView().OnPlaySelection = [this, selection] {
        carryOut(flow_.learnerSelectionPlayed(selection(learnerView())));
    };
    for (WaveView* v : {&lessonView(), &learnerView()}) {
        // These are asked again at each use rather than set once, so the charts follow the flow's
        // present state without being told of its changes.
        v->HidePlayImages = [this] { return !flow_.selectionAllowed(); };
        v->AcceptMouse = [this](Qt::MouseButton b) { return b == Qt::LeftButton && flow_.selectionAllowed(); };
        v->OnSelectStarted = [this] { carryOut(flow_.selectionStarted()); };
    }
}

FollowSentenceFlow::Shell FollowSentenceScreen::shell() const {
    ModeHost& h = engine().host();
    FollowSentenceFlow::Shell s;
    // The shell's state number is cast straight to the enum, so the values of FollowSentenceState
    // must stay equal to the numbers SetState stores there.
    s.state = static_cast<FollowSentenceState>(static_cast<std::uint8_t>(h.modeState()));
    s.runActive = h.runActive();
    s.resume = h.resumeSentence();
    s.showEnglish = h.showEnglish();
    s.showChinese = h.showChinese();
    s.lesson = h.lesson();
    s.study = h.sentenceStudy();
    if (const SkinScrollBar* speed = h.speedBar()) s.speed = {true, speed->position(), speed->min(), speed->max()};
    return s;
}

WaveView& FollowSentenceScreen::view(FollowSentenceFlow::Chart chart) const {
    return chart == FollowSentenceFlow::Chart::Lesson ? lessonView() : learnerView();
}

// Carries out the flow's effects. `buffer` is passed just for the played and recorded buffer
// messages; effects that draw it do nothing without one. The order of the effects counts:
// ShowTakeScore, for instance, reads results that ScoreTake has to have left in the run before.
void FollowSentenceScreen::carryOut(const FollowSentenceFlow::Effects& effects, const WaveBuffer* buffer) {
    using F = FollowSentenceFlow;
    ModeHost& h = engine().host();
    // The reported length is limited to the buffer's capacity, so a wrong length cannot make the
    // drawing or the copy read past its end.
    const std::size_t bytes = buffer ? std::min(buffer->length, buffer->capacity) : 0;
    // The recorder's pre-roll at the start of the learner chart.
    auto preRoll = [this] {
        // Emptying the chart first, at its present length, keeps the pre-rolls of successive
        // waiting buffers from piling up one after another.
        learnerView().ResetView(learnerView().AxisLength);
        if (WaveRecorder* rec = voice().recorder())
            learnerView().AppendBuffer(rec->PreRoll.data(), rec->PreRoll.size(), voice().rateRatio());
    };
    flow::carryOut(
        effects, flow::Visit{SharedEffects{*this},
                     [&](const flow::StopRecorder&) { voice().stopRecorder(); },
                     [&](const flow::RefreshLights&) { refreshLights(); },
                     [&](const flow::StartTake& e) {
                         // A buffer kept from an earlier wait must not appear at the start of this
                         // take's drawing. The old take's contour is also taken away before
                         // recording starts.
                         lastWaiting_.clear();
                         takeShown_ = false;  // the learner chart now shows the new take coming in
                         refreshIntonation();
                         voice().startRecording(e.segment, e.reference);
                     },
                     [&](const flow::PlaySegment& e) { voice().playSegment(e.segment); },
                     [&](const flow::ScoreTake& e) { engine().ScoreTake(e.screen); },
                     [&](const flow::PlayAlong& e) { engine().PlayAlong(e.leadVoice, e.leadMusic); },
                     [&](const flow::SetResumeSentence& e) { h.setResumeSentence(e.sentence); },
                     [&](const F::ShowHint& e) { memo_->setPlainText(QString::fromUtf8(F::hintText(e.hint))); },
                     [&](const F::ClearHint&) { memo_->clear(); },
                     [&](const F::ExtendHint&) { memo_->setPlainText(memo_->toPlainText() + QStringLiteral("... ")); },
                     [&](const F::ShowScore& e) {
                         showScore(e.score);
                         forgetTake();  // a sentence starts
                     },
                     [&](const F::ShowTakeScore&) {
                         // The score and prosody are those ScoreTake left in the run. A take can
                         // have a score but no prosody report; then takeShown_ stays false and
                         // neither sub-scores nor a take contour appear.
                         showScore(engine().run().LastScore);
                         takeShown_ = engine().run().LastProsody != nullptr;
                         refreshIntonation();
                     },
                     [&](const F::ClearScore&) {
                         score_->clear();
                         forgetTake();
                     },
                     [&](const F::PrepareSentence& e) { showSentence(e.sentence); },
                     [&](const F::ShowDisplay&) { display_->show(); },
                     [&](const F::RefreshDisplay&) { display_->update(); },
                     [&](const F::ClearFill&) { display_->setFill(0); },
                     [&](const F::FillAt& e) { display_->setFillAt(e.position, e.length); },
                     [&](const F::ShowLanguages& e) {
                         // The display takes the languages back from the host instead of from the
                         // effect, so it shows what the host really settled on.
                         h.setShown(e.english, e.chinese);
                         display_->setShown(h.showEnglish(), h.showChinese());
                     },
                     [&](const F::SetBarPosition& e) {
                         // The flag is up for the length of the call, so a change signalled from
                         // inside setPosition is ignored by onBarChanged. Otherwise the flow's own
                         // move would come back to it as the learner's.
                         barByProgram_ = true;
                         bar_->setPosition(e.sentence);
                         barByProgram_ = false;
                     },
                     [&](const F::SetBarRange& e) {
                         barByProgram_ = true;
                         bar_->setParams(e.sentence, e.count, 1);
                         barByProgram_ = false;
                     },
                     [&](const F::SetSpeed& e) {
                         if (SkinScrollBar* speed = h.speedBar()) speed->setPosition(e.position);
                     },
                     [&](const F::DisableCompare&) { enableButton(StudyControl::Compare, false); },
                     [&](const F::ResetView& e) { view(e.chart).ResetView(viewLengthOf(e.bytes)); },
                     [&](const F::ClearViews&) {
                         lessonView().ResetView(lessonView().AxisLength);
                         learnerView().ResetView(learnerView().AxisLength);
                     },
                     [&](const F::FitLearnerToTake& e) {
                         // The span is in recorded bytes; the rate ratio turns it into lesson
                         // bytes, the measure both charts share. Without a recorder or such a
                         // segment the chart keeps its length.
                         SegmentFile::Span span;
                         if (voice().recorder() && voice().recorder()->GetSegment(e.segment, span))
                             learnerView().ResetView(viewLengthOf((span.end - span.start) * voice().rateRatio()));
                     },
                     [&](const F::RedrawViews&) { redrawWaveViews(engine().studyVoice()); },
                     [&](const F::DrawBuffer& e) {
                         if (!buffer) return;
                         const bool lesson = e.chart == F::Chart::Lesson;
                         view(e.chart).AppendBuffer(buffer->data, bytes, lesson ? 1 : voice().rateRatio());
                     },
                     [&](const F::HoldAlignment&) { holdLearnerAlignment(); },
                     [&](const F::DrawWaiting&) {
                         preRoll();
                         // Copied, not pointed to, since the message's buffer is at hand just for
                         // this call. Each waiting buffer replaces the one before, so
                         // DrawVoiceStart finds the latest.
                         if (buffer) lastWaiting_.assign(buffer->data, buffer->data + bytes);
                     },
                     [&](const F::DrawVoiceStart&) {
                         // The buffer that carried the voice was seen before the recorder
                         // detected it: the take's drawing starts with the pre-roll and then that buffer.
                         preRoll();
                         if (!lastWaiting_.empty())
                             learnerView().AppendBuffer(lastWaiting_.data(), lastWaiting_.size(), voice().rateRatio());
                         lastWaiting_.clear();
                     },
                     [&](const F::AlignLearnerChart&) { alignLearnerChart(); },
                     [&](const F::ReleaseAlignment&) { alignHeld_ = false; },
                     [&](const F::StartCursor& e) { startSelectionCursor(view(e.chart)); },
                     [&](const F::PlayTakePart& e) { playTakeSelection(voice(), learnerView(), e.segment); },
                     [&](const F::ShowIntonation&) { refreshIntonation(); },
                 });
}

void FollowSentenceScreen::enter() {
    if (!memo_) return;
    arrange();
    // Hidden until the flow asks for it with ShowDisplay, so a sentence from an earlier visit does
    // not stay on view.
    display_->hide();
    carryOut(flow_.entered(shell()));
    bindViews();
    refreshLights();
}

void FollowSentenceScreen::leave() { carryOut(flow_.left()); }

// Stopped by the shell: the charts, the hint and the score are cleared, as Stop does.
void FollowSentenceScreen::stopRun() {
    if (memo_) carryOut(flow_.stoppedByShell());
}

// The display's texts and pictures of sentence s.
void FollowSentenceScreen::showSentence(int s) {
    display_->setTexts(fromGbk(engine().displayText(s, true)), fromGbk(engine().displayText(s, false)));
    display_->setShown(engine().host().showEnglish(), engine().host().showChinese());
    const OpenLesson* lesson = engine().host().lesson();
    QImage english, chinese;
    // Sentences count from 1 and the pictures from 0; entry 0 of a pair is English and entry 1
    // Chinese. A sentence outside the list leaves both images null.
    if (lesson && s >= 1 && static_cast<std::size_t>(s) <= lesson->textPictures.size()) {
        english = lesson->textPictures[static_cast<std::size_t>(s - 1)][0].image;
        chinese = lesson->textPictures[static_cast<std::size_t>(s - 1)][1].image;
    }
    display_->setPictures(lesson && lesson->textAsPicture > 0, english, chinese);
}

bool FollowSentenceScreen::takeHeld() const {
    // A segment number below 1 means there is no current segment. A segment that exists but has
    // zero length does not count as a take either.
    const int seg = engine().run().CurrentSegment;
    WaveRecorder* rec = voice().recorder();
    if (!rec || seg < 1) return false;
    SegmentFile::Span span;
    return rec->GetSegment(seg, span) && span.end > span.start;
}

void FollowSentenceScreen::refreshLights() {
    if (!memo_) return;
    // The flow decides every light from the snapshot and two facts it cannot see itself: whether
    // the lesson chart holds sound and whether a take is held.
    const FollowSentenceFlow::Lights l = flow_.lights(shell(), lessonView().Total() > 0, takeHeld());
    setButton(StudyControl::English, true, l.englishLit);
    setButton(StudyControl::Chinese, l.chineseEnabled, l.chineseLit);
    setButton(StudyControl::RecLead, l.leadEnabled, l.leadVoiceLit);
    setButton(StudyControl::SongLead, l.leadEnabled, l.leadVoiceLit);
    setButton(StudyControl::SongMusic, l.leadEnabled, l.leadMusicLit);
    setButton(StudyControl::AutoSpeed, true, l.autoSpeedLit);
    setButton(StudyControl::AutoFollow, true, l.autoFollowLit);
    setButton(StudyControl::Start, true, l.startLit);
    setButton(StudyControl::Stop, l.stopEnabled, false);
    setButton(StudyControl::Compare, l.compareEnabled, false);
    next_->setVisible(l.nextShown);
    next_->setEnabled(l.nextShown);
    setButton(StudyControl::Intonation, true, l.intonationLit);
    showControl(StudyControl::Replay, false);
}

int FollowSentenceScreen::bestScore() const {
    auto* study = engine().host().sentenceStudy();
    const int s = engine().host().resumeSentence();
    // Sentences count from 1. Without study data, or with a sentence outside it, the best score is
    // 0. The sentence is the shell's resume sentence, so that has to be set before a score is
    // shown beside its best.
    if (!study || s < 1 || static_cast<std::size_t>(s) > study->size()) return 0;
    return (*study)[static_cast<std::size_t>(s - 1)].bestScore;
}

void FollowSentenceScreen::showScore(int score) {
    score_->setText(QString::fromStdString(followScoreText(score, bestScore())));
}

// ---- Buttons ---------------------------------------------------------------------------

void FollowSentenceScreen::StartOrNext(bool next) { carryOut(flow_.startPressed(shell(), next)); }
void FollowSentenceScreen::StiStop2Click() { carryOut(flow_.stopPressed()); }
void FollowSentenceScreen::StiCompare2Click() { carryOut(flow_.comparePressed()); }
void FollowSentenceScreen::toggleAutoFollow() { carryOut(flow_.autoFollowPressed()); }
void FollowSentenceScreen::toggleAutoSpeed() { carryOut(flow_.autoSpeedPressed()); }
void FollowSentenceScreen::toggleLeadVoice() { carryOut(flow_.leadVoicePressed()); }
void FollowSentenceScreen::toggleLeadMusic() { carryOut(flow_.leadMusicPressed()); }
void FollowSentenceScreen::toggleEnglish() { carryOut(flow_.englishPressed(shell())); }
void FollowSentenceScreen::toggleChinese() { carryOut(flow_.chinesePressed(shell())); }
void FollowSentenceScreen::toggleIntonation() { carryOut(flow_.intonationPressed()); }

void FollowSentenceScreen::onBarChanged() {
    if (!barByProgram_) carryOut(flow_.barMoved(shell(), bar_->position()));
}

// ---- Messages and timers ---------------------------------------------------------------

void FollowSentenceScreen::onMessage(const WindowMessageEvent& m) {
    switch (m.number()) {
        case MM_WOM_DONE:
            if (const WaveBuffer* b = bufferOf(m); b && b->data) carryOut(flow_.playedBuffer(shell()), b);
            break;
        case MM_WIM_DATA:
            if (const WaveBuffer* b = bufferOf(m); b && b->data) carryOut(flow_.recordedBuffer(shell()), b);
            break;
        case VoiceStartMessage:
            carryOut(flow_.voiceStarted(shell()));
            break;
        case RecordDoneMessage:
            carryOut(flow_.recordDone(shell()));
            break;
        case VoiceTimeoutMessage:
            carryOut(flow_.voiceTimedOut());
            break;
        case PlayDoneMessage: {
            // The sentence drawn whole: how much the speed stretched it.
            const FollowSentenceState st = shell().state;
            const double length = viewLengthOf(engine().sentenceEndPos() - engine().sentenceStartPos());
            ChartModel* model = lessonView().model();
            WavePlayer* player = voice().player();
            // Only the two states that play the whole sentence count; a chosen part would give a
            // false ratio. A chart drawn to x = 6 for a sentence of length 4 stores a stretch of
            // 1.5 under the player's speed.
            if ((st == FollowSentenceState::LessonVoice || st == FollowSentenceState::Comparison) && model && player &&
                length > 0 && model->Count() > 1)
                stretchAtSpeed_[player->PlaySpeed()] = model->MaxX() / length;
            carryOut(flow_.playDone(shell(), lessonView().Total()));
            // The stretch just stored may be what the lesson contour was waiting for, so the lines
            // are built again now.
            refreshIntonation();
            break;
        }
        default:
            break;
    }
}

// A view byte is a lesson byte in time (two per lesson sample) and 22000 of
// them make one x unit.
double FollowSentenceScreen::alignedStart(std::int32_t alignOffset) { return alignOffset * 2.0 / 22000.0; }

// The learner chart starts where the sentence lines up in the take, so that
// the take lies under the lesson voice of the chart above; its width stays.
void FollowSentenceScreen::alignLearnerChart() {
    // Cleared first, so that a take that could not be lined up does not inherit the hold of the
    // one before.
    alignHeld_ = false;
    const std::int32_t offset = engine().run().AlignOffset;
    ChartModel* model = learnerView().model();
    if (offset == -1 || !model) return;  // nothing lined up
    // An offset of 5500 samples is 11000 view bytes, so the chart starts at x = 0.5.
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
    // Acts when the axis has fallen back before the aligned start. An axis that has moved forward
    // with the sound is left alone.
    if (!alignHeld_ || !model || model->Bottom.Minimum >= alignStart_) return;
    learnerView().SetXRange(alignStart_, alignStart_ + alignWidth_);
}

void FollowSentenceScreen::onTimer(WindowTimer t) {
    if (t == WindowTimer::SentenceProgress) progressTick();
    if (t == WindowTimer::StepPause) carryOut(flow_.stepPauseEnded(shell()));
}

// The fill follows what plays or records: the screen reads what the flow asks for.
void FollowSentenceScreen::progressTick() {
    // One snapshot serves both reading() and tick(), so the value fetched belongs to the state in
    // which tick judges it.
    const FollowSentenceFlow::Shell s = shell();
    const std::int32_t reference = voice().values().ReferenceLength;
    std::int32_t value = 0;
    // The voice's value has to be brought up to date before it is read, or tick would get the one
    // from the last update. With nothing to read, tick gets 0.
    switch (flow_.reading(s)) {
        case FollowSentenceFlow::Reading::RecordLength:
            voice().updateRecordLength();
            value = voice().values().RecordLength;
            break;
        case FollowSentenceFlow::Reading::PlayPosition:
            voice().updatePlayPosition();
            value = voice().values().PlayPosition;
            break;
        case FollowSentenceFlow::Reading::None:
            break;
    }
    carryOut(flow_.tick(s, reference, value));
}

// ---- The melody ------------------------------------------------------------------------

void FollowSentenceScreen::forgetTake() {
    // Must be cleared before refreshIntonation, which looks at it to decide whether the take's
    // line is drawn. The report itself stays in the run.
    takeShown_ = false;
    subScores_->clearTake();
    refreshIntonation();
}

void FollowSentenceScreen::refreshIntonation() {
    const ModeRun& run = engine().run();
    // With no take shown the report counts as absent even if the run still holds one, so an old
    // take's contour cannot return with a new sentence.
    const prosody::ProsodyReport* report = takeShown_ ? run.LastProsody.get() : nullptr;
    // The sub-scores stand under the score whenever a take is scored; the
    // toggle shows the contours.
    if (report) subScores_->showTake(engine());
    // Emptied first, so each case below that cannot supply a line leaves the chart without one
    // instead of with the previous line.
    lessonLine_ = {};
    takeLine_ = {};
    WavePlayer* player = voice().player();
    if (flow_.intonationShown() && player && player->Opened()) {
        const std::int32_t from = engine().sentenceStartPos(), to = engine().sentenceEndPos();
        const std::vector<double>* lesson = report ? &report->lessonSemitones : nullptr;
        if (!lesson && to > from) {
            // The lesson's contour is kept for the range it was made from, because this method
            // runs on many events while the sentence stays the same. A scored take brings its own
            // lesson contour and skips this.
            if (from != lessonLineFrom_ || to != lessonLineTo_) {
                lessonOnly_ = lessonSemitones(voice(), from, to);
                lessonLineFrom_ = from;
                lessonLineTo_ = to;
            }
            lesson = &lessonOnly_;
        }
        // At a speed not yet drawn whole the stretch is unknown: no line rather than a wrong one.
        const auto stretch = stretchAtSpeed_.find(player->PlaySpeed());
        // The factor turns contour seconds into x units of the chart as drawn: 11025 samples per
        // second over 11000 per x unit, times a stretch of 1.5, is about 1.503 x per second.
        if (lesson && stretch != stretchAtSpeed_.end())
            lessonLine_ = {*lesson, prosody::kFrameSeconds, player->Format().sampleRate / kSamplesPerX * stretch->second};
        // Uses the recording rate and the rate ratio but no stretch, since the playing speed of
        // the lesson does not change the take's own length.
        if (report) takeLine_ = {report->takeSemitones, prosody::kFrameSeconds, 11025.0 * voice().rateRatio() / kSamplesPerX};
    }
    // The colour follows the line, not the toggle: with the contours switched on but no line to
    // draw, the wave keeps its full colour.
    chart1_->setSeriesColor(waveColour(1, !lessonLine_.empty()));
    chart2_->setSeriesColor(waveColour(2, !takeLine_.empty()));
}

// A press on a contour plays the part under it as a selection of that chart.
bool FollowSentenceScreen::contourPressed(FollowSentenceFlow::Chart chart, Qt::MouseButton button, QPoint at) {
    const bool lesson = chart == FollowSentenceFlow::Chart::Lesson;
    const ContourLine& line = lesson ? lessonLine_ : takeLine_;
    Chart* c = lesson ? chart1_ : chart2_;
    // Every return of false comes before the selection is touched, so a press that does not hit a
    // playable part leaves the chart as it was.
    if (button != Qt::LeftButton || line.empty() || c->model().Count() == 0) return false;
    const std::optional<ContourPart> part = contourPartAt(c->model(), line, at);
    if (!part) return false;
    WaveView& v = view(chart);
    const ViewBytes total = v.Total();
    auto viewBytes = [&](double seconds) {
        const double x = seconds * line.xPerSecond;
        // Halving, rounding and doubling lands on an even count, as a lesson sample has two view
        // bytes. At 22000 view bytes per x unit, x = 0.3333 is 7332.6, which becomes 3666 x 2 =
        // 7332. The clamp keeps a contour that runs past the drawn sound within the chart.
        return std::clamp<ViewBytes>(static_cast<ViewBytes>(std::lround(x * kViewBytesPerX / 2)) * 2, 0, total);
    };
    const ViewBytes a = viewBytes(part->from), b = viewBytes(part->to);
    // A part too short to cover a sample, or lying wholly beyond the drawn sound, shrinks to
    // nothing and is not played.
    if (b <= a) return false;
    // Set before the flow is called, because its effects read the selection from the view: the
    // cursor starts at it, and the part of a take to play is taken from it.
    v.SelStart = a;
    v.SelEnd = b;
    v.Cursor = a;
    carryOut(flow_.contourClicked(chart, {a, b, total}));
    v.Redraw();
    return true;
}

}  // namespace zelk
