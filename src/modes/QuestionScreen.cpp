/*
 * Turns clicks, window messages and the step timer into calls on flow_, and applies the effects it
 * returns to the labels, the chart, the voice and the engine. Input handlers end in carryOut, so
 * the decisions stay in the flow and the widget work stays here. A derived screen supplies the
 * Start click and, where needed, its own effects and lights. If the host has no panel for the
 * mode, no widgets are built and the entry points test for that before doing work.
 */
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
#include "controls/SkinButton.h"
#include "modes/ScreenSupport.h"
#include "platform/WaveDevice.h"
#include "review/ReviewService.h"
#include "textdisplay/TextHitTest.h"
#include "textdisplay/TextLayout.h"
#include "waveform/Chart.h"

namespace zelk {

namespace {

bool g_useOwnVoice = false;  // kept for the whole run of the program

// The right mark: the picture with the colour of its top-left pixel transparent.
QPixmap rightMark(qreal dpr) {
    QImage img = skin::paintPicture(skin::Picture::AnswerRight, dpr).convertToFormat(QImage::Format_ARGB32);
    if (img.isNull()) return {};
    // The key is read before the loop because the first step already clears pixel (0, 0). The
    // match is exact, so a pixel that differs slightly from the key keeps its colour.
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

QuestionScreen::QuestionScreen(ModeEngine& engine, PracticeMode mode)
    : ModeScreen(engine, mode), flow_(mode, engine.run(), engine.text(), engine.layout(), g_useOwnVoice) {
    QWidget* p = panel();
    // Without a panel the widget pointers stay null and no click is connected; hint_, right_ and
    // chartPanel_ are what later methods test.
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
    // Must follow create, because placeChart positions the chart itself as well as its panel.
    placeChart(chartTop_);

    onClick(StudyControl::Start, &QuestionScreen::StiStartClick);
    onClick(StudyControl::Replay, &QuestionScreen::StiReplayClick);
    onClick(StudyControl::Stop, &QuestionScreen::StiStopClick);
    onClick(StudyControl::Delete, &QuestionScreen::StiDeleteClick);
    // Both voice buttons send the same event, so the flow is not told which of them was pressed.
    onClick(StudyControl::UserVoice, &QuestionScreen::toggleVoice);
    onClick(StudyControl::FilmVoice, &QuestionScreen::toggleVoice);
}

void QuestionScreen::placeChart(int top) {
    // The top is kept without the tall-screen shift, so enter can place the panel again and apply
    // the shift once, whatever the layout is by then.
    chartTop_ = top;
    if (!chartPanel_) return;
    const bool tall = host().tallScreen();
    chartPanel_->setGeometry(6, top + (tall ? kTallShift : 0), 548, 88);
    chart_.chart()->setGeometry(0, 0, chartPanel_->width(), chartPanel_->height());
    // Measured from the right edge: with the panel 548 wide, x is 548 - 4 - 66 = 478.
    chart_.placeZoomImages(chartPanel_->width() - 4 - 3 * 22, 4);
}

// ---- Entering and lights -----------------------------------------------------------------

void QuestionScreen::enter() {
    if (!hint_) return;
    placeChart(chartTop_);
    idleAtLessonStart(engine());
    chart_.bind();
}

void QuestionScreen::leave() {
    // A pause still running would otherwise bring the next question to a screen the learner has
    // left.
    if (QTimer* t = host().timer(WindowTimer::StepPause)) t->stop();
}

void QuestionScreen::stopRun() {
    if (hint_) carryOut(flow_.stoppedByShell());
}

void QuestionScreen::resetScreen() {
    if (right_) carryOut(flow_.screensReset());
}

void QuestionScreen::refreshLights() {
    if (!hint_) return;
    const QuestionFlow::Lights l = flow_.lights(host().runActive());
    setButton(StudyControl::Start, true, l.startLit);
    setButton(StudyControl::UserVoice, l.voiceSwitchesEnabled, l.ownVoiceLit);
    setButton(StudyControl::FilmVoice, l.voiceSwitchesEnabled, !l.ownVoiceLit);
    enableButton(StudyControl::Stop, l.stopEnabled);
    enableButton(StudyControl::Replay, l.replayEnabled);
    enableButton(StudyControl::Delete, l.deleteEnabled);
    // Comes last so that a derived screen can override the shared lights.
    screenLights();
}

// ---- Inputs and effects ------------------------------------------------------------------

bool QuestionScreen::takeRecorded(int segment) const {
    SegmentFile::Span span;
    // A segment that exists but is empty (end equal to start) counts as not recorded.
    return voice().recorder() && voice().recorder()->GetSegment(segment, span) && span.end > span.start;
}

QuestionInputs QuestionScreen::inputs() const {
    ModeHost& h = host();
    QuestionInputs in;
    in.runActive = h.runActive();
    in.state = static_cast<QuestionState>(h.modeState());
    in.showEnglish = h.showEnglish();
    in.showChinese = h.showChinese();
    in.lesson = h.lesson();
    in.study = h.sentenceStudy();
    // Unlike the other fields this is no snapshot: it asks the recorder when called, and it
    // captures this, so it must not outlive the screen.
    in.takeRecorded = [this](int segment) { return takeRecorded(segment); };
    in.now = now();
    return in;
}

void QuestionScreen::carryOut(const QuestionFlow::Effects& effects) {
    ModeHost& h = host();
    using F = QuestionFlow;
    // Shared effects go to SharedEffects and the listed ones to their own lambdas. The generic
    // lambda at the end gets only types with no exact overload and wraps them for carryOutOwn, so
    // a new effect without a lambda here ends up in the derived screen.
    flow::carryOut(effects, flow::Visit{SharedEffects{*this},
        [&](const flow::RefreshLights&) { refreshLights(); },
        [&](const F::ShowHint& e) { setHint(e.text); },
        [&](const F::ShowRightMark& e) { right_->setVisible(e.on); },
        [&](const F::ShowMessage& e) { questionMessageBox()(QString::fromUtf8(e.text.data(), qsizetype(e.text.size()))); },
        [&](const F::RefreshButtons&) { h.refreshScreenButtons(mode()); },
        [&](const F::ResetChart& e) { chart_.reset(viewLengthOf(e.bytes)); },
        [&](const F::PlayOwnTake& e) {
            SegmentFile::Span span;
            // The axis is set before the sound starts. The take's bytes are multiplied by the same
            // rate ratio appendPlayed uses: 1000 recorded bytes at ratio 2 count as 2000. The cast
            // to 64 bits comes before the multiplication, so a long take does not overflow.
            if (voice().recorder() && voice().recorder()->GetSegment(e.segment, span))
                chart_.reset(viewLengthOf(std::int64_t(span.end - span.start) * voice().rateRatio()));
            voice().playSegment(e.segment);
        },
        [&](const F::AwardPoints& e) { engine().AwardPoints(e.n); },
        [&](const F::DeleteTake& e) {
            if (voice().recorder()) voice().recorder()->ClearSegment(e.segment);
        },
        [&](const F::CountDiscarded&) { h.countDiscardedRecordings(1); },
        [&](const F::RedrawWaveViews&) { redrawWaveViews(engine().studyVoice()); },
        [&](const F::FirstTry& e) {
            const LessonRecord* lesson = h.lessonRecord();
            if (ReviewService* review = h.review(); review && lesson)
                review->recordFirstTry(lesson->lessonId, static_cast<std::uint16_t>(e.sentence), e.right);
        },
        [&](const auto& e) { carryOutOwn(QuestionFlow::Effect{e}); },
    });
}

// ---- The question ------------------------------------------------------------------------

void QuestionScreen::setHint(std::string_view utf8) {
    if (!hint_) return;
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    hint_->setText(text);
    // The verdict stands out from the instructions: larger, green or red.
    QFont f = hintFont_;
    // The right verdict must match whole, while the wrong ones match by prefix, so they may be
    // followed by more text.
    if (text == QStringLiteral("正确") || text.startsWith(QStringLiteral("错误")) || text.startsWith(QStringLiteral("不对"))) {
        f.setPixelSize(kVerdictPixels);
        f.setBold(true);
        QPalette pal = hint_->palette();
        pal.setColor(QPalette::WindowText, text == QStringLiteral("正确") ? QColor(0, 140, 60) : QColor(223, 47, 47));
        hint_->setPalette(pal);
    } else {
        // Takes the colour of an earlier verdict off again.
        hint_->setPalette(hint_->parentWidget() ? hint_->parentWidget()->palette() : QPalette());
    }
    hint_->setFont(f);
}

void QuestionScreen::setHintFont(const QFont& font) {
    hintFont_ = font;
    if (hint_) hint_->setFont(font);
}


std::string QuestionScreen::chineseText() const {
    // Sentence numbers start at 1; a lower value means there is no question, and the text is
    // empty.
    const int s = flow_.question().sentence;
    return s >= 1 ? engine().displayText(s, false) : std::string();
}

void QuestionScreen::drawChineseText(QPainter& painter, int top, int boxWidth) const {
    const QFontMetrics fm(painter.font());
    // The lines come back as views, so the string is held in a local that outlives the loop.
    const std::string text = chineseText();
    // Lines are broken in GBK but measured as converted text, the same form in which they are
    // drawn.
    auto widthOf = [&fm](std::string_view gbk) { return fm.horizontalAdvance(QString::fromStdString(gbkToUtf8(gbk))); };
    int y = top;
    for (std::string_view line : breakLines(text, boxWidth - 20, widthOf)) {
        // drawText takes the baseline, so the ascent is added to the line's top. Text starts at x
        // = 10, and the 20 taken off the width leaves 10 free on each side.
        painter.drawText(10, y + fm.ascent(), QString::fromStdString(gbkToUtf8(line)));
        y += fm.height();
    }
}

// ---- Buttons, messages and the step pause ------------------------------------------------

void QuestionScreen::StiReplayClick() { carryOut(flow_.replayPressed(inputs())); }

void QuestionScreen::StiStopClick() { carryOut(flow_.stopPressed()); }

void QuestionScreen::StiDeleteClick() { carryOut(flow_.deletePressed(inputs())); }

void QuestionScreen::toggleVoice() { carryOut(flow_.voiceSwitched()); }

void QuestionScreen::onMessage(const WindowMessageEvent& m) {
    if (!hint_) return;
    switch (m.number()) {
        // Arrives for each finished output buffer and only feeds the chart; the flow moves on with
        // PlayDoneMessage.
        case MM_WOM_DONE: appendPlayed(m); break;
        case PlayDoneMessage: carryOut(flow_.playDone(inputs())); break;
        default: break;
    }
}

void QuestionScreen::appendPlayed(const WindowMessageEvent& m) {
    const WaveBuffer* b = bufferOf(m);
    if (!b || !b->data) return;
    // Only the learner's own take is scaled, by at least 1; the lesson voice is drawn as it is.
    const int ratio = flow_.playingOwnTake() ? std::max(1, voice().rateRatio()) : 1;
    // Never reads past the buffer: a length of 5000 with a capacity of 4096 draws 4096 bytes.
    chart_.append(b->data, std::min(b->length, b->capacity), ratio);
}

void QuestionScreen::onTimer(WindowTimer t) {
    if (t != WindowTimer::StepPause || !hint_) return;
    carryOut(flow_.pauseOver(inputs()));
}

}  // namespace zelk
