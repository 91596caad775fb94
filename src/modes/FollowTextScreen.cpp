/*
 * Joins the screen's widgets, the voice and the host to the flow object. Clicks, voice messages
 * and timer ticks go to flow_, mostly with a fresh snapshot from shell(), and carryOut performs
 * the effects it returns on panes, chart, voice and host. enter() binds the chart to the learner
 * view before any effects of the visit draw in it. The widget pointers stay null when the host has
 * no panel, which is why many handlers test panes_ first.
 */
#include "modes/FollowTextScreen.h"

#include <QWidget>

#include <algorithm>

#include "audio/VoiceHost.h"
#include "common/WindowMessage.h"
#include "controls/SkinButton.h"
#include "modes/ScreenSupport.h"
#include "modes/SubScoreView.h"
#include "platform/WaveDevice.h"
#include "textdisplay/SubtitlePanes.h"
#include "waveform/Chart.h"

namespace zelk {

namespace {

constexpr int kScreen = 7;

}  // namespace

// The flow stores references to the four objects handed over here, so they must outlive the
// screen.
FollowTextScreen::FollowTextScreen(ModeEngine& engine)
    : ModeScreen(engine, kScreen), flow_(engine.run(), engine.text(), engine.options(), engine.layout()) {
    QWidget* panel = engine.host().panel(kScreen);
    // Without a panel nothing is built and no click is connected.
    if (!panel) return;
    // PBDisplay_7, StiScrollbar_7 and the exclusive switches Sti_English_7 / Sti_Chinese_7.
    panes_ = new SubtitlePanes(panel, kScreen, engine.layout(), engine.text());
    // A change of language goes through the flow as well, which answers with effects like any
    // other event.
    reportShownLanguages(*this, *panes_,
                         [this](const DisplayFlags& f) { carryOut(flow_.languagesChanged(f.english)); });
    makeChart(panel);
    subScores_ = new SubScoreView(panel, QStringLiteral("LblSubScores_7"));

    onClick(StudyControl::Start, &FollowTextScreen::StiStart7Click);
    onClick(StudyControl::Compare, &FollowTextScreen::StiCompare7Click);
    onClick(StudyControl::Play, &FollowTextScreen::StiPlay7Click);
    onClick(StudyControl::Stop, &FollowTextScreen::StiStop7Click);
    onClick(StudyControl::RecLead, &FollowTextScreen::toggleLeadVoice);
    // Both lead buttons switch the same option, so they share a handler, and refreshLights gives
    // them the same look.
    onClick(StudyControl::SongLead, &FollowTextScreen::toggleLeadVoice);
    onClick(StudyControl::SongMusic, &FollowTextScreen::toggleLeadMusic);
    // Comes last because arrange() uses the panes, the chart and the sub-score view without
    // testing them.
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

// Runs at construction and again at each enter(), so a changed screen height is picked up then. On
// a tall screen the chart and the sub-scores move down by kTallShift.
void FollowTextScreen::arrange() {
    const bool tall = engine().host().tallScreen();
    panes_->setTallScreen(tall);
    // PnlWavChart_7: below the text box, left of the scroll bar, above the toggle rows.
    chartPanel_->setGeometry(6, 263 + (tall ? kTallShift : 0), 548, 88);
    chart_.chart()->setGeometry(0, 0, chartPanel_->width(), chartPanel_->height());
    // Leaves room for three images 22 pixels apart and a margin of 4: 548 - 4 - 66 = 478, so the
    // row ends at 544.
    chart_.placeZoomImages(chartPanel_->width() - 4 - 3 * 22, 4);
    // The last take's sub-scores in the free row under the buttons.
    subScores_->setGeometry(11, 398 + (tall ? kTallShift : 0), 455, 60);
}

// Taken anew for each event that needs it, because carrying out effects can change the state and
// the run flag.
FollowTextFlow::Shell FollowTextScreen::shell() const {
    ModeHost& h = engine().host();
    FollowTextFlow::Shell s;
    // Narrowed to the enum's underlying type first; a number with no enumerator still converts and
    // lands in the default branches of the rules.
    s.state = static_cast<FollowTextState>(static_cast<std::uint8_t>(h.modeState()));
    s.runActive = h.runActive();
    // Without panes English counts as hidden, so followTextFillOffset yields no position.
    s.englishShown = panes_ && panes_->flags().english;
    s.lesson = h.lesson();
    s.study = h.sentenceStudy();
    return s;
}

// The lambdas handle what needs this screen's panes, chart or voice; state, run flag, range
// playback, voice stop and timers are left to SharedEffects. `buffer` is given only for a played
// or recorded buffer message, and the effects that use it do nothing when it is null.
void FollowTextScreen::carryOut(const FollowTextFlow::Effects& effects, const WaveBuffer* buffer) {
    using F = FollowTextFlow;
    ModeHost& h = engine().host();
    // May be null, so the effects that read the recorder test it.
    WaveRecorder* rec = voice().recorder();
    // Capped at the capacity, so a length of 5000 in a buffer of 4096 reads 4096 bytes.
    const std::size_t bytes = buffer ? std::min(buffer->length, buffer->capacity) : 0;
    flow::carryOut(
        effects, flow::Visit{SharedEffects{*this},
                     [&](const flow::RefreshLights&) { refreshLights(); },
                     [&](const flow::StartTake& e) {
                         // Drops a buffer kept from an earlier wait, which DrawLatestBuffer would
                         // otherwise draw into the new take.
                         lastWaiting_.clear();
                         voice().startRecording(e.segment, e.reference);
                     },
                     [&](const flow::PlaySegment& e) { voice().playSegment(e.segment); },
                     [&](const flow::ScoreTake& e) {
                         // Scoring comes before the view is filled, so that it can show the new
                         // result. The caption takes the current sentence number: cursor 3 gives
                         // 第3句.
                         engine().ScoreTake(e.screen);
                         subScores_->showTake(engine(), QStringLiteral("第%1句").arg(engine().run().SentenceCursor));
                     },
                     [&](const flow::PlayAlong& e) { engine().PlayAlong(e.leadVoice, e.leadMusic); },
                     [&](const flow::BlackenSentence& e) {
                         // Fill and sentence colour are stored apart, so both have to be undone.
                         panes_->clearFill();
                         panes_->recolourSentence(e.start, kTextColour);
                     },
                     [&](const flow::HighlightCurrent&) { panes_->highlightCurrent(); },
                     [&](const flow::ProgressFill& e) { panes_->progressFill(e.t); },
                     [&](const flow::RepaintPanes&) { panes_->repaintFromState(); },
                     [&](const flow::RefreshPanes&) { panes_->refresh(); },
                     [&](const flow::ClearUploadedMark& e) { h.clearUploadedMark(e.row); },
                     [&](const flow::RefreshScreenButtons&) { h.refreshScreenButtons(kScreen); },
                     [&](const flow::RedrawWaveViews&) { redrawWaveViews(engine().studyVoice()); },
                     [&](const flow::ResetLearnerChart& e) { chart_.reset(viewLengthOf(e.bytes)); },
                     [&](const flow::FitLearnerChart& e) {
                         // Fits the axis to the whole take. A recorded byte counts as rateRatio
                         // view bytes: 44000 bytes at ratio 2 give viewLengthOf(88000) = 4.0. If
                         // the segment cannot be read, the axis stays as it was.
                         SegmentFile::Span span;
                         if (rec && rec->GetSegment(e.segment, span))
                             chart_.reset(viewLengthOf(std::int64_t(span.end - span.start) * voice().rateRatio()));
                     },
                     [&](const flow::DrawPreRoll&) {
                         // Empties the chart but keeps its axis length, so the pre-roll becomes
                         // the start of the curve and later buffers are appended behind it.
                         chart_.clear();
                         if (rec) chart_.append(rec->PreRoll.data(), rec->PreRoll.size(), voice().rateRatio());
                     },
                     [&](const flow::DrawLearnerBuffer& e) {
                         // A take is drawn at the recorder's ratio, the lesson voice at 1.
                         if (buffer) chart_.append(buffer->data, bytes, e.take ? voice().rateRatio() : 1);
                     },
                     [&](const flow::ClearFill&) { panes_->clearFill(); },
                     [&](const flow::ForgetFill&) { panes_->show(PaneEnglish).fill.clear(); },
                     [&](const F::ClearColours&) {
                         for (Pane p : {PaneEnglish, PaneChinese}) panes_->show(p).colours.clear();
                     },
                     [&](const F::RedSentence& e) {
                         panes_->clearFill();
                         panes_->recolourSentence(e.start, kCurrentSentenceColour);
                     },
                     [&](const F::DrawPlayed& e) {
                         if (buffer) chart_.append(buffer->data, bytes, e.ratio);
                     },
                     [&](const F::KeepLatestBuffer&) {
                         // Copied, because the buffer belongs to the message at hand while the
                         // drawing happens at a later one. Each copy replaces the one before.
                         if (buffer) lastWaiting_.assign(buffer->data, buffer->data + bytes);
                     },
                     [&](const F::DrawLatestBuffer&) {
                         if (!lastWaiting_.empty()) chart_.append(lastWaiting_.data(), lastWaiting_.size(), voice().rateRatio());
                         // Emptied after drawing, so the same sound cannot be drawn twice.
                         lastWaiting_.clear();
                     },
                 });
}

// ---- Entering and lights -----------------------------------------------------------------

void FollowTextScreen::enter() {
    if (!panes_) return;
    arrange();
    QFont font(QStringLiteral("Times New Roman"));
    // A size in pixels keeps the text in step with the fixed pixel layout, whatever the screen's
    // resolution.
    font.setPixelSize(19);
    panes_->displayBox()->setFont(font);
    // One language at a time on this screen; the box's own layout (550 wide) numbers the runs.
    enterPanes(*this, *panes_, true);
    idleAtLessonStart(engine());
    // Must precede carryOut, so that effects drawing in the chart find it attached to the view.
    chart_.bind();
    carryOut(flow_.entered());
    // Last, because the lights depend on the run flag, which the effects may have changed.
    refreshLights();
}

void FollowTextScreen::leave() { carryOut(flow_.left()); }

// Stopped by the shell: no sentence is current any more.
void FollowTextScreen::stopRun() {
    if (panes_) carryOut(flow_.stoppedByShell());
}

void FollowTextScreen::refreshLights() {
    if (!panes_) return;
    const ModeHost& h = engine().host();
    const FollowTextFlow::Lights l = flow_.lights(h.runActive());
    setButton(StudyControl::RecLead, l.leadEnabled, l.leadVoiceLit);
    setButton(StudyControl::SongLead, l.leadEnabled, l.leadVoiceLit);
    setButton(StudyControl::SongMusic, l.leadEnabled, l.leadMusicLit);
    enableButton(StudyControl::Start, l.startEnabled);
    enableButton(StudyControl::Compare, l.compareEnabled);
    enableButton(StudyControl::Play, l.playEnabled);
    enableButton(StudyControl::Stop, l.stopEnabled);
    showSwitchesUnlessSong(*panes_, h.lessonRecord());
}

// ---- Buttons -----------------------------------------------------------------------------

void FollowTextScreen::StiStart7Click() {
    if (!panes_) return;
    // Only a new Start removes the old sub-scores; Compare and Play leave them standing.
    subScores_->clearTake();
    carryOut(flow_.startPressed(shell()));
}
void FollowTextScreen::StiCompare7Click() {
    if (panes_) carryOut(flow_.comparePressed(shell()));
}
void FollowTextScreen::StiPlay7Click() {
    if (panes_) carryOut(flow_.playPressed(shell()));
}
void FollowTextScreen::StiStop7Click() {
    if (panes_) carryOut(flow_.stopPressed());
}
void FollowTextScreen::toggleLeadVoice() { carryOut(flow_.leadVoicePressed()); }
void FollowTextScreen::toggleLeadMusic() { carryOut(flow_.leadMusicPressed()); }

// ---- Messages and timers -----------------------------------------------------------------

void FollowTextScreen::onMessage(const WindowMessageEvent& m) {
    if (!panes_) return;
    switch (m.number()) {
        case MM_WOM_DONE:
        case MM_WIM_DATA: {
            const WaveBuffer* b = bufferOf(m);
            // Nothing to draw or keep without data, so the flow is not asked at all.
            if (!b || !b->data) return;
            carryOut(m.number() == MM_WOM_DONE ? flow_.playedBuffer(shell(), voice().rateRatio())
                                               : flow_.recordedBuffer(shell()),
                     b);
            break;
        }
        case VoiceStartMessage: carryOut(flow_.voiceStarted(shell())); break;
        case RecordDoneMessage:
            // The order matters: recordDone stops and scores the take, and takeScored goes on only
            // after that. The first effects are carried out before shell() is called again, so the
            // second call sees the state they left.
            carryOut(flow_.recordDone(shell()));
            carryOut(flow_.takeScored(shell()));
            break;
        // The drawn length is read before the effects run, since some of them reset the chart.
        case PlayDoneMessage: carryOut(flow_.playDone(shell(), chart_.total())); break;
        default: break;
    }
}

void FollowTextScreen::onTimer(WindowTimer t) {
    if (t != WindowTimer::FollowTextProgress || !panes_) return;
    const FollowTextFlow::Shell s = shell();
    // Only the value the flow asks for is brought up to date; the other one passed to tick() is
    // left from an earlier update. One snapshot serves both calls, so they judge the same state.
    if (flow_.reading(s) == FollowTextFlow::Reading::RecordLength) voice().updateRecordLength();
    else voice().updatePlayPosition();
    carryOut(flow_.tick(s, voice().values().PlayPosition, voice().values().RecordLength));
}

bool FollowTextScreen::onWheel(int steps) { return panes_ && panes_->scrollBySteps(steps); }

}  // namespace zelk
