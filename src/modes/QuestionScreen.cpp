#include "modes/QuestionScreen.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "audio/VoiceHost.h"
#include "common/Gbk.h"
#include "common/WindowMessage.h"
#include "controls/SkinPainter.h"
#include "controls/StiButton.h"
#include "modes/ScreenSupport.h"
#include "platform/WaveDevice.h"
#include "textdisplay/TextHitTest.h"
#include "textdisplay/TextLayout.h"
#include "waveform/Chart.h"

namespace zelk {

namespace {

constexpr WindowTimer kTimer = WindowTimer::StepPause;
constexpr const char* kNoVoice = "没有找到指定的声音";

bool g_useOwnVoice = false;  // kept for the whole run of the program

// The right mark: the picture with the colour of its top-left pixel transparent.
QPixmap rightMark(qreal dpr) {
    QImage img = skin::paintPicture(skin::Picture::AnswerRight, dpr).convertToFormat(QImage::Format_ARGB32);
    if (img.isNull()) return {};
    const QRgb key = img.pixel(0, 0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == key) img.setPixel(x, y, qRgba(0, 0, 0, 0));
    return QPixmap::fromImage(img);
}

}  // namespace

std::function<void(const QString&)>& questionMessageBox() {
    static std::function<void(const QString&)> box = [](const QString& text) {
        QMessageBox::information(nullptr, QStringLiteral("zelk英语听说训练平台"), text);
    };
    return box;
}

bool QuestionScreen::UseOwnVoice() { return g_useOwnVoice; }
void QuestionScreen::setUseOwnVoice(bool on) { g_useOwnVoice = on; }

QuestionScreen::QuestionScreen(ModeEngine& engine, int mode) : ModeScreen(engine, mode) {
    QWidget* p = panel();
    if (!p) return;
    const QString n = QString::number(mode);
    hint_ = new QLabel(p);
    hint_->setObjectName("LblHint_" + n);
    hintFont_ = hint_->font();
    right_ = new QLabel(p);
    right_->setObjectName("PaintBox_Right_" + n);
    right_->setGeometry(513, 19, 43, 42);
    right_->setPixmap(rightMark(right_->devicePixelRatioF()));
    right_->hide();
    chartPanel_ = new QWidget(p);
    chartPanel_->setObjectName("PnlWavChart_" + n);
    chart_.create(chartPanel_, mode, learnerView());
    placeChart(chartTop_);

    auto on = [this](const QString& name, void (QuestionScreen::*handler)()) {
        if (TStiButton* b = button(name)) connect(b, &TStiButton::clicked, this, handler);
    };
    on("Sti_Start_" + n, &QuestionScreen::StiStartClick);
    on("Sti_Replay_" + n, &QuestionScreen::StiReplayClick);
    on("Sti_Stop_" + n, &QuestionScreen::StiStopClick);
    on("Sti_Delete_" + n, &QuestionScreen::StiDeleteClick);
    on(QString::fromLatin1(userVoiceName()), &QuestionScreen::toggleVoice);
    on("Sti_FilmVoice_" + n, &QuestionScreen::toggleVoice);
}

// Screen 5's designed name differs in case: Sti_Uservoice_5.
const char* QuestionScreen::userVoiceName() const {
    switch (mode()) {
        case 3: return "Sti_UserVoice_3";
        case 4: return "Sti_UserVoice_4";
        default: return "Sti_Uservoice_5";
    }
}

TStiButton* QuestionScreen::button(const QString& name) const {
    QWidget* p = panel();
    return p ? p->findChild<TStiButton*>(name) : nullptr;
}

TStiButton* QuestionScreen::button(const char* name) const { return button(QString::fromLatin1(name)); }

void QuestionScreen::placeChart(int top) {
    chartTop_ = top;
    if (!chartPanel_) return;
    const bool tall = host().tallScreen();
    chartPanel_->setGeometry(6, top + (tall ? kTallShift : 0), 548, 88);
    chart_.chart()->setGeometry(0, 0, chartPanel_->width(), chartPanel_->height());
    chart_.placeZoomImages(chartPanel_->width() - 4 - 3 * 22, 4);
}

// ---- Entering and lights -----------------------------------------------------------------

void QuestionScreen::enter() {
    if (!hint_) return;
    placeChart(chartTop_);
    idleAtLessonStart(engine());
    engine().run().ChartState = 0;
    engine().text().runActive = false;
    question_ = {};
    right_->hide();
    chart_.bind();
}

void QuestionScreen::leave() { setTimer4(false); }

void QuestionScreen::stopRun() {
    if (hint_) hint_->clear();
}

void QuestionScreen::resetScreen() {
    if (right_) right_->hide();
}

void QuestionScreen::refreshLights() {
    if (!hint_) return;
    const bool run = host().runActive();
    const QString n = QString::number(mode());
    if (TStiButton* b = button("Sti_Start_" + n)) {
        b->setEnabled(true);
        b->setActiveLight(startLitWhileRunning() ? run : !run);
    }
    for (const QString& name : {QString::fromLatin1(userVoiceName()), "Sti_FilmVoice_" + n})
        if (TStiButton* b = button(name)) {
            b->setEnabled(!run);
            b->setActiveLight(name.startsWith(QStringLiteral("Sti_FilmVoice")) ? !g_useOwnVoice : g_useOwnVoice);
        }
    if (TStiButton* b = button("Sti_Stop_" + n)) b->setEnabled(run);
    if (TStiButton* b = button("Sti_Replay_" + n)) b->setEnabled(run);
    if (TStiButton* b = button("Sti_Delete_" + n)) b->setEnabled(run && g_useOwnVoice);
    screenLights();
}

// ---- The question ------------------------------------------------------------------------

int QuestionScreen::takeSegment(int sentence) const {
    auto* study = const_cast<QuestionScreen*>(this)->host().sentenceStudy();
    if (!study || sentence < 1 || static_cast<std::size_t>(sentence) > study->size()) return 0;
    return (*study)[static_cast<std::size_t>(sentence - 1)].segments[kQuestionSlot];
}

bool QuestionScreen::ownTakeOf(int sentence) const {
    const int seg = takeSegment(sentence);
    TSegFile::Span span;
    return seg > 0 && voice().recorder() && voice().recorder()->GetSegment(seg, span) && span.end > span.start;
}

bool QuestionScreen::pickQuestion() {
    stopAudio();
    engine().text().currentSentenceStart = -1;
    host().setModeState(kQuestionOpen);
    question_ = {};
    const OpenLesson* lesson = host().lesson();
    auto* study = host().sentenceStudy();
    std::optional<QuestionChoice> choice;
    if (lesson && study) {
        std::vector<int> candidates;
        const int n = static_cast<int>(std::min(lesson->sentences.size(), study->size()));
        for (int s = 1; s <= n; ++s)
            if (!g_useOwnVoice || ownTakeOf(s)) candidates.push_back(s);
        choice = pickQuestionSentence(
            mode(), candidates, lesson->sentences, *study, [this](int s) { return engine().displayText(s, true); },
            now(), questionRandom());
    }
    std::int32_t from = 0, to = 0;
    if (!choice || !engine().sentenceRange(choice->sentence, from, to)) {
        host().setRunActive(false);
        engine().text().runActive = false;
        questionMessageBox()(QString::fromUtf8(kNoVoice));
        return false;
    }
    question_ = std::move(*choice);
    engine().run().SentenceCursor = question_.sentence;
    engine().setPlayRange(from, to);
    playQuestion();
    return true;
}

void QuestionScreen::playQuestion() {
    if (question_.sentence < 1) return;
    engine().run().PlaybackHalted = false;
    if (!g_useOwnVoice) {
        playingOwn_ = false;
        chart_.reset(viewLengthOf(std::int64_t(engine().playToPos()) - engine().playFromPos()));
        voice().playRange(engine().playFromPos(), engine().playToPos());
        return;
    }
    playingOwn_ = true;
    const int seg = takeSegment(question_.sentence);
    engine().run().CurrentSegment = seg;
    TSegFile::Span span;
    if (voice().recorder() && voice().recorder()->GetSegment(seg, span))
        chart_.reset(viewLengthOf(std::int64_t(span.end - span.start) * voice().rateRatio()));
    voice().playSegment(seg);
}

void QuestionScreen::stopAudio() {
    voice().stopAll();
    engine().run().PlaybackHalted = true;
}

void QuestionScreen::setTimer4(bool on) {
    if (QTimer* t = host().timer(kTimer)) on ? t->start() : t->stop();
}

void QuestionScreen::setHint(const char* utf8) {
    if (!hint_) return;
    const QString text = QString::fromUtf8(utf8);
    hint_->setText(text);
    // The verdict stands out from the instructions: larger, green or red.
    QFont f = hintFont_;
    if (text == QStringLiteral("正确") || text.startsWith(QStringLiteral("错误")) || text.startsWith(QStringLiteral("不对"))) {
        f.setPixelSize(kVerdictPixels);
        f.setBold(true);
        QPalette pal = hint_->palette();
        pal.setColor(QPalette::WindowText, text == QStringLiteral("正确") ? QColor(0, 140, 60) : QColor(223, 47, 47));
        hint_->setPalette(pal);
    } else {
        hint_->setPalette(hint_->parentWidget() ? hint_->parentWidget()->palette() : QPalette());
    }
    hint_->setFont(f);
}

void QuestionScreen::setHintFont(const QFont& font) {
    hintFont_ = font;
    if (hint_) hint_->setFont(font);
}

void QuestionScreen::countAnswer() {
    auto* study = host().sentenceStudy();
    const int s = question_.sentence;
    if (study && s >= 1 && static_cast<std::size_t>(s) <= study->size())
        countTake((*study)[static_cast<std::size_t>(s - 1)], mode());
}

std::string QuestionScreen::chineseText() const {
    return question_.sentence >= 1 ? engine().displayText(question_.sentence, false) : std::string();
}

void QuestionScreen::drawChineseText(QPainter& painter, int top, int boxWidth) const {
    const QFontMetrics fm(painter.font());
    const std::string text = chineseText();
    auto widthOf = [&fm](std::string_view gbk) { return fm.horizontalAdvance(QString::fromStdString(gbkToUtf8(gbk))); };
    int y = top;
    for (std::string_view line : breakLines(text, boxWidth - 20, widthOf)) {
        painter.drawText(10, y + fm.ascent(), QString::fromStdString(gbkToUtf8(line)));
        y += fm.height();
    }
}

// ---- Buttons -----------------------------------------------------------------------------

void QuestionScreen::StiReplayClick() {
    setTimer4(false);
    stopAudio();
    afterReplay();
    playQuestion();
}

void QuestionScreen::StiStopClick() {
    setTimer4(false);
    host().setRunActive(false);
    engine().text().runActive = false;
    stopAudio();
    setHint("");
    afterStop();
    host().refreshScreenButtons(mode());
}

void QuestionScreen::StiDeleteClick() {
    setTimer4(false);
    stopAudio();
    host().setRunActive(false);
    engine().text().runActive = false;
    setHint("");
    if (question_.sentence >= 1 && voice().recorder())
        if (const int seg = takeSegment(question_.sentence); seg > 0) voice().recorder()->ClearSegment(seg);
    // The take's bytes stay in the recording store until it is compacted.
    host().countDiscardedRecordings(1);
    afterStop();
    host().refreshScreenButtons(mode());
}

void QuestionScreen::toggleVoice() {
    g_useOwnVoice = !g_useOwnVoice;
    refreshLights();
}

// ---- Messages and Timer4 -----------------------------------------------------------------

void QuestionScreen::onMessage(const WindowMessageEvent& m) {
    if (!hint_) return;
    switch (m.number()) {
        case MM_WOM_DONE: appendPlayed(m); break;
        case PlayDoneMessage:
            engine().run().PlaybackHalted = true;
            // An answered question moves on two seconds after its replay.
            if (host().modeState() != kQuestionOpen) setTimer4(true);
            redrawWaveViews(engine().studyVoice());
            break;
        default: break;
    }
}

void QuestionScreen::appendPlayed(const WindowMessageEvent& m) {
    const WaveBuffer* b = bufferOf(m);
    if (!b || !b->data) return;
    const int ratio = playingOwn_ ? std::max(1, voice().rateRatio()) : 1;
    chart_.append(b->data, std::min(b->length, b->capacity), ratio);
}

void QuestionScreen::onTimer(WindowTimer t) {
    if (t != kTimer || !hint_) return;
    setTimer4(false);
    if (host().runActive()) nextQuestion();
}

}  // namespace zelk
