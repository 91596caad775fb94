#include "modes/FollowTextScreen.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "audio/VoiceHost.h"
#include "common/WindowMessage.h"
#include "controls/SkinButton.h"
#include "modes/FollowTextRules.h"
#include "modes/ScreenSupport.h"
#include "platform/WaveDevice.h"
#include "textdisplay/SubtitlePanes.h"
#include "waveform/Chart.h"

namespace zelk {

namespace {

constexpr int kScreen = 7;
constexpr WindowTimer kTimer = WindowTimer::FollowTextProgress;

}  // namespace

FollowTextScreen::FollowTextScreen(ModeEngine& engine) : ModeScreen(engine, kScreen) {
    QWidget* panel = engine.host().panel(kScreen);
    if (!panel) return;
    // PBDisplay_7, StiScrollbar_7 and the exclusive switches Sti_English_7 / Sti_Chinese_7.
    panes_ = new SubtitlePanes(panel, kScreen, engine.layout(), engine.text());
    reportShownLanguages(*this, *panes_, [this](const DisplayFlags& f) {
        if (!f.english) {
            panes_->show(PaneEnglish).fill.clear();
            repaint();
        }
    });
    makeChart(panel);

    onClick("Sti_Start_7", &FollowTextScreen::StiStart7Click);
    onClick("Sti_Compare_7", &FollowTextScreen::StiCompare7Click);
    onClick("Sti_Play_7", &FollowTextScreen::StiPlay7Click);
    onClick("Sti_Stop_7", &FollowTextScreen::StiStop7Click);
    onClick("Sti_RecLead_7", &FollowTextScreen::toggleLeadVoice);
    onClick("Sti_SongLead_7", &FollowTextScreen::toggleLeadVoice);
    onClick("Sti_SongMusic_7", &FollowTextScreen::toggleLeadMusic);
    arrange();
}

QWidget* FollowTextScreen::PBDisplay_7() const { return panes_ ? panes_->displayBox() : nullptr; }
SkinScrollBar* FollowTextScreen::StiScrollbar_7() const { return panes_ ? panes_->scrollBar() : nullptr; }
SkinButton* FollowTextScreen::Sti_English_7() const { return panes_ ? panes_->englishSwitch() : nullptr; }
SkinButton* FollowTextScreen::Sti_Chinese_7() const { return panes_ ? panes_->chineseSwitch() : nullptr; }
bool FollowTextScreen::displaysChinese() const { return panes_ && panes_->displayBox()->pane() == PaneChinese; }
bool FollowTextScreen::filling() const { return panes_ && !panes_->show(PaneEnglish).fill.empty(); }

void FollowTextScreen::makeChart(QWidget* panel) {
    chartPanel_ = new QWidget(panel);
    chartPanel_->setObjectName(QStringLiteral("PnlWavChart_7"));
    chart_.create(chartPanel_, kScreen, learnerView());
}

void FollowTextScreen::arrange() {
    const bool tall = engine().host().tallScreen();
    panes_->setTallScreen(tall);
    // PnlWavChart_7: below the text box, left of the scroll bar, above the toggle rows.
    chartPanel_->setGeometry(6, 263 + (tall ? kTallShift : 0), 548, 88);
    chart_.chart()->setGeometry(0, 0, chartPanel_->width(), chartPanel_->height());
    chart_.placeZoomImages(chartPanel_->width() - 4 - 3 * 22, 4);
}

int FollowTextScreen::nextSentence(int after) const {
    const OpenLesson* lesson = engine().host().lesson();
    auto* study = engine().host().sentenceStudy();
    return lesson && study ? nextFollowTextSentence(after, lesson->sentences, *study) : 0;
}

// ---- Entering and lights -----------------------------------------------------------------

void FollowTextScreen::enter() {
    if (!panes_) return;
    arrange();
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(19);
    panes_->displayBox()->setFont(font);
    // One language at a time on this screen; the box's own layout (550 wide) numbers the runs.
    enterPanes(*this, *panes_, true);
    idleAtLessonStart(engine());
    engine().run().ChartState = 0;
    engine().text().runActive = false;
    chart_.bind();
    repaint();
    refreshLights();
}

void FollowTextScreen::leave() {
    setTimer7(false);
    engine().run().ChartState = 0;
}

// Stopped by the shell: no sentence is current any more.
void FollowTextScreen::stopRun() {
    if (!panes_) return;
    engine().run().ChartState = 0;
    engine().text().runActive = false;
    engine().text().currentSentenceStart = -1;
    panes_->repaintFromState();
}

void FollowTextScreen::refreshLights() {
    if (!panes_) return;
    const ModeHost& h = engine().host();
    const ModeOptions& o = engine().options();
    const bool run = h.runActive();
    setButton("Sti_RecLead_7", !run, o.TextLeadVoice);
    setButton("Sti_SongLead_7", !run, o.TextLeadVoice);
    setButton("Sti_SongMusic_7", !run, o.TextLeadMusic);
    for (const char* name : {"Sti_Start_7", "Sti_Compare_7", "Sti_Play_7"}) enableButton(name, !run);
    enableButton("Sti_Stop_7", run);
    showSwitchesUnlessSong(*panes_, h.lessonRecord());
}

// ---- Drawing helpers ---------------------------------------------------------------------

void FollowTextScreen::markCurrent(const QColor& colour) { recolourCurrent(*panes_, engine().text(), colour); }

void FollowTextScreen::highlight() { panes_->highlightCurrent(); }

void FollowTextScreen::repaint() { panes_->refresh(); }

void FollowTextScreen::scaleViewToSentence() {
    chart_.reset(viewLengthOf(std::int64_t(engine().sentenceEndPos()) - engine().sentenceStartPos()));
}

void FollowTextScreen::scaleViewToTake() {
    SegmentFile::Span span;
    if (voice().recorder() && voice().recorder()->GetSegment(engine().run().CurrentSegment, span))
        chart_.reset(viewLengthOf(std::int64_t(span.end - span.start) * voice().rateRatio()));
}

void FollowTextScreen::setTimer7(bool on) {
    if (QTimer* t = engine().host().timer(kTimer)) on ? t->start() : t->stop();
}

// ---- Runs --------------------------------------------------------------------------------

// The sentence-start common steps: segment, range, PlaybackBase and
// BytesPerChar, the sentence red and the view scaled to it.
bool FollowTextScreen::beginAt(int sentence) {
    if (!engine().beginSentence(sentence, kFollowTextSlot)) return false;
    panes_->recolourSentence(engine().text().currentSentenceStart, kCurrentSentenceColour);
    scaleViewToSentence();
    return true;
}

// The lesson voice (Start, Compare) or the take (Play) of the current sentence.
void FollowTextScreen::playCurrent() {
    if (engine().host().modeState() == kFollowTextPlayTakes) voice().playSegment(engine().run().CurrentSegment);
    else voice().playRange(engine().sentenceStartPos(), engine().sentenceEndPos());
}

void FollowTextScreen::startRun(int state) {
    ModeHost& h = engine().host();
    const int first = nextSentence(0);
    if (first < 1 || !panes_) return;
    if (state == kFollowTextLesson) h.clearUploadedMark(kFollowTextUploadRow);
    setTimer7(false);
    h.setModeState(kStoppedState);  // what is still under way reports into no state
    voice().stopAll();
    for (Pane p : {PaneEnglish, PaneChinese}) panes_->show(p).colours.clear();
    panes_->clearFill();
    h.setRunActive(true);
    engine().text().runActive = true;
    engine().run().PlaybackHalted = false;
    engine().run().ChartState = 0;
    h.setModeState(state);
    if (!beginAt(first)) {
        finish();
        return;
    }
    playCurrent();
    highlight();
    setTimer7(true);
    h.refreshScreenButtons(kScreen);
    repaint();
}

void FollowTextScreen::moveToNext() {
    markCurrent(kTextColour);
    const int s = nextSentence(engine().run().SentenceCursor);
    if (s < 1 || !beginAt(s)) {
        finish();
        return;
    }
    playCurrent();
    highlight();
    setTimer7(true);
}

void FollowTextScreen::finish() {
    panes_->clearFill();
    engine().FinishRun(kScreen);  // idle, audio stopped, Timer7 off, buttons refreshed
    engine().run().ChartState = 0;
    engine().text().runActive = false;
    repaint();
}

void FollowTextScreen::startTake() {
    engine().run().ChartState = 1;
    lastWaiting_.clear();
    // Reference: the lesson voice as the view drew it, at the speed it was played.
    voice().startRecording(engine().run().CurrentSegment, chart_.total());
}

// ---- Buttons -----------------------------------------------------------------------------

void FollowTextScreen::StiStart7Click() { startRun(kFollowTextLesson); }
void FollowTextScreen::StiCompare7Click() { startRun(kFollowTextCompareVoice); }
void FollowTextScreen::StiPlay7Click() { startRun(kFollowTextPlayTakes); }

void FollowTextScreen::StiStop7Click() {
    if (!panes_) return;
    haltRun(engine());
    setTimer7(false);
    panes_->clearFill();
    engine().text().currentSentenceStart = -1;
    engine().host().refreshScreenButtons(kScreen);
    repaint();
}

void FollowTextScreen::toggleLeadVoice() {
    engine().options().toggleTextLeadVoice();
    refreshLights();
}

void FollowTextScreen::toggleLeadMusic() {
    engine().options().toggleTextLeadMusic();
    refreshLights();
}

// ---- Messages and timers -----------------------------------------------------------------

void FollowTextScreen::onMessage(const WindowMessageEvent& m) {
    if (!panes_) return;
    switch (m.number()) {
        case MM_WOM_DONE: appendOutput(m); break;
        case MM_WIM_DATA: appendInput(m); break;
        case VoiceStartMessage: voiceStart(); break;
        case RecordDoneMessage: recordDone(); break;
        case PlayDoneMessage: playDone(); break;
        default: break;
    }
}

void FollowTextScreen::appendOutput(const WindowMessageEvent& m) {
    const WaveBuffer* b = bufferOf(m);
    if (!b || !b->data) return;
    const int ratio = followTextDrawRatio(engine().host().modeState(), voice().rateRatio());
    if (ratio > 0) chart_.append(b->data, std::min(b->length, b->capacity), ratio);
}

void FollowTextScreen::appendInput(const WindowMessageEvent& m) {
    const WaveBuffer* b = bufferOf(m);
    const int chart = engine().run().ChartState;
    const int state = engine().host().modeState();
    if (!b || !b->data || chart == 0 || (state != kFollowTextWaiting && state != kFollowTextSpeaking)) return;
    const std::size_t bytes = std::min(b->length, b->capacity);
    const int ratio = voice().rateRatio();
    if (chart == 1) {
        // Until voice comes the view shows the pre-roll and the latest buffer.
        chart_.clear();
        if (WaveRecorder* rec = voice().recorder()) chart_.append(rec->PreRoll.data(), rec->PreRoll.size(), ratio);
        lastWaiting_.assign(b->data, b->data + bytes);
    }
    chart_.append(b->data, bytes, ratio);
}

void FollowTextScreen::voiceStart() {
    if (engine().host().modeState() != kFollowTextWaiting) return;
    engine().host().setModeState(kFollowTextSpeaking);
    // The take's drawing starts with the pre-roll and the buffer that carried
    // the voice (it was drawn before the recorder noticed it).
    const int ratio = voice().rateRatio();
    chart_.clear();
    if (WaveRecorder* rec = voice().recorder()) chart_.append(rec->PreRoll.data(), rec->PreRoll.size(), ratio);
    if (!lastWaiting_.empty()) chart_.append(lastWaiting_.data(), lastWaiting_.size(), ratio);
    lastWaiting_.clear();
    setTimer7(true);
    engine().PlayAlong(engine().options().TextLeadVoice, engine().options().TextLeadMusic);
}

void FollowTextScreen::recordDone() {
    const int state = engine().host().modeState();
    if (state != kFollowTextSpeaking && state != kFollowTextWaiting) return;
    setTimer7(false);
    voice().stopAll();  // the lead voice or music ends with the take
    markCurrent(kTextColour);
    engine().ScoreTake(kScreen);  // also the lesson's study time
    engine().host().setModeState(kFollowTextLesson);
    moveToNext();
    redrawWaveViews(engine().studyVoice());
}

void FollowTextScreen::playDone() {
    ModeHost& h = engine().host();
    switch (h.modeState()) {
        case kFollowTextLesson:
            setTimer7(false);
            markCurrent(kCurrentSentenceColour);
            h.setModeState(kFollowTextWaiting);
            startTake();
            break;
        case kFollowTextCompareVoice:
            setTimer7(false);
            markCurrent(kCurrentSentenceColour);
            h.setModeState(kFollowTextCompareTake);
            scaleViewToTake();
            voice().playSegment(engine().run().CurrentSegment);
            setTimer7(true);
            break;
        case kFollowTextCompareTake:
            setTimer7(false);
            h.setModeState(kFollowTextCompareVoice);
            moveToNext();
            break;
        case kFollowTextPlayTakes:
            setTimer7(false);
            moveToNext();
            break;
        default: break;  // 2 and 3: the lead voice or music under the take ended
    }
    redrawWaveViews(engine().studyVoice());
}

void FollowTextScreen::onTimer(WindowTimer t) {
    if (t == kTimer) Timer7();
}

void FollowTextScreen::Timer7() {
    const int state = engine().host().modeState();
    if (state == kFollowTextSpeaking) voice().updateRecordLength();
    else voice().updatePlayPosition();
    const auto offset =
        followTextFillOffset(state, panes_->flags().english, voice().values().PlayPosition, voice().values().RecordLength);
    if (!offset || engine().text().currentSentenceStart < 0) return;
    panes_->progressFill(engine().run().PlaybackBase + *offset);
}

bool FollowTextScreen::onWheel(int steps) { return panes_ && panes_->scrollBySteps(steps); }

}  // namespace zelk
