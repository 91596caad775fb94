/*
 * Connects the recitation panel with its rules: clicks, window messages and timer ticks are turned
 * into calls on flow_, and the effects it returns are carried out on the panes, the chart, the
 * recorder and the host. Each such event takes a fresh snapshot with shell(), asks the flow, and
 * passes the answer to carryOut, so decisions stay in the flow and device or widget calls stay
 * here. Played and recorded buffers travel along with the effects they cause. A finished take
 * makes two rounds, because scoring happens while the first round is carried out.
 */
#include "modes/ReciteScreen.h"

#include <QWidget>

#include <algorithm>
#include <optional>

#include "audio/VoiceHost.h"
#include "common/WindowMessage.h"
#include "controls/SkinButton.h"
#include "modes/LearnerChart.h"
#include "modes/ScreenSupport.h"
#include "modes/SubScoreView.h"
#include "platform/WaveDevice.h"
#include "textdisplay/SubtitlePanes.h"
#include "waveform/Chart.h"

namespace zelk {

// The flow keeps a reference to the voice's RecSpanTable, so the sentence positions it notes
// during a song land directly in the voice's own table and need no copying back.
ReciteScreen::ReciteScreen(ModeEngine& engine)
    : ModeScreen(engine, 8), flow_(engine.run(), engine.text(), engine.layout(), voice().values().RecSpanTable) {
    QWidget* panel = engine.host().panel(8);
    // Without a panel panes_ stays null. The button, message and timer handlers test for that
    // before they touch the flow.
    if (!panel) return;
    // The shell's placeholder switches give way to the panes' own.
    for (StudyControl c : {StudyControl::English, StudyControl::Chinese})
        if (SkinButton* b = control(c)) shellSwitches_.push_back(b);
    panes_ = new SubtitlePanes(panel, 8, engine.layout(), engine.text());
    reportShownLanguages(*this, *panes_, [this](const DisplayFlags&) { carryOut(flow_.languagesChanged(shell())); });

    chart_.create(panel, 8, learnerView());
    subScores_ = new SubScoreView(panel, QStringLiteral("LblSubScores_8"));

    onClick(StudyControl::Start, &ReciteScreen::StiStart8Click);
    onClick(StudyControl::Compare, &ReciteScreen::StiCompare8Click);
    onClick(StudyControl::Play, &ReciteScreen::StiPlay8Click);
    onClick(StudyControl::Stop, &ReciteScreen::StiStop8Click);
    arrange();
}

QWidget* ReciteScreen::PbDisplay_8() const { return panes_ ? panes_->displayBox() : nullptr; }
SkinButton* ReciteScreen::Sti_English_8() const { return panes_ ? panes_->englishSwitch() : nullptr; }
SkinButton* ReciteScreen::Sti_Chinese_8() const { return panes_ ? panes_->chineseSwitch() : nullptr; }
bool ReciteScreen::displaysChinese() const { return panes_ && panes_->displayBox()->pane() == PaneChinese; }
int ReciteScreen::displayOffset() const { return panes_ ? panes_->displayBox()->offset() : 0; }
bool ReciteScreen::firstWordHint() const { return panes_ && panes_->show(PaneEnglish).reciteFirstWord; }
bool ReciteScreen::underlined(std::int32_t start) const {
    return panes_ && panes_->show(PaneEnglish).isUnderlined(start);
}

// Needs panes_ to exist. It runs again at every enter(), because the layout depends on
// tallScreen() as it stands at that moment.
void ReciteScreen::arrange() {
    const bool tall = engine().host().tallScreen();
    panes_->setTallScreen(tall);
    // PnlWavChart_8: below the text box, above the toggle rows.
    const QRect g(6, 263 + (tall ? kTallShift : 0), 500, 88);
    chart_.chart()->setGeometry(g);
    // QRect::right() is the last column inside the rectangle: 6 + 500 - 1 = 505. The zoom images
    // therefore start at x = 505 - 4 - 66 = 435, and on a screen that is not tall at y = 263 + 4 =
    // 267.
    chart_.placeZoomImages(g.right() - 4 - 3 * 22, g.top() + 4);
    // The last take's sub-scores in the free row under the buttons.
    subScores_->setGeometry(11, 398 + (tall ? kTallShift : 0), 455, 60);
}

// The pointers are borrowed from the host, so a snapshot is meant for one event only. After
// effects have been carried out the state and runActive may differ, and a new snapshot is needed.
ReciteFlow::Shell ReciteScreen::shell() const {
    ModeHost& h = engine().host();
    ReciteFlow::Shell s;
    s.state = static_cast<ReciteState>(static_cast<std::uint8_t>(h.modeState()));
    s.runActive = h.runActive();
    s.record = h.lessonRecord();
    s.lesson = h.lesson();
    s.study = h.sentenceStudy();
    return s;
}

// buffer is given only for played and recorded buffers; DrawLearnerBuffer is the one effect that
// reads it. The recorder may be null, and the effects that use rec directly then leave it alone.
void ReciteScreen::carryOut(const ReciteFlow::Effects& effects, const WaveBuffer* buffer) {
    using F = ReciteFlow;
    ModeHost& h = engine().host();
    WaveRecorder* rec = voice().recorder();
    flow::carryOut(
        effects, flow::Visit{SharedEffects{*this},
                     [&](const flow::StartTake& e) { voice().startRecording(e.segment, e.reference); },
                     [&](const flow::PlaySegment& e) { voice().playSegment(e.segment); },
                     [&](const flow::ScoreTake& e) {
                         // Scoring comes before showTake, which is handed the engine to show the
                         // result from. The title uses SentenceCursor, which still stands on the
                         // scored sentence because takeScored comes in a later round: cursor 3
                         // gives 第3句.
                         engine().ScoreTake(e.screen);
                         subScores_->showTake(engine(), QStringLiteral("第%1句").arg(engine().run().SentenceCursor));
                     },
                     [&](const flow::HighlightCurrent&) { panes_->highlightCurrent(); },
                     [&](const flow::ProgressFill& e) {
                         if (panes_->displayBox()->isVisible()) panes_->progressFill(e.t);
                     },
                     [&](const flow::RepaintPanes&) { panes_->repaintFromState(); },
                     [&](const flow::RefreshPanes&) { panes_->refresh(); },
                     [&](const flow::ClearUploadedMark& e) { h.clearUploadedMark(e.row); },
                     [&](const flow::RefreshScreenButtons&) { h.refreshScreenButtons(mode()); },
                     [&](const flow::RedrawWaveViews&) { redrawWaveViews(engine().studyVoice()); },
                     [&](const flow::ResetLearnerChart& e) { chart_.reset(viewLengthOf(e.bytes)); },
                     [&](const flow::FitLearnerChart& e) {
                         SegmentFile::Span span;
                         // Recorder bytes are scaled by the rate ratio to the chart's measure:
                         // with a ratio of 2, a span of 100000 bytes asks for the view of 200000.
                         // The product is formed in 64 bits so that a long take cannot overflow
                         // it. Without a held segment the chart keeps its present length.
                         if (rec && rec->GetSegment(e.segment, span))
                             chart_.reset(viewLengthOf(std::int64_t(span.end - span.start) * voice().rateRatio()));
                     },
                     [&](const flow::ClearLearnerChart&) { chart_.clear(); },
                     [&](const flow::DrawPreRoll&) {
                         // Cleared first, since append adds to what the chart already shows and
                         // the pre-roll is to be the beginning of a new curve.
                         chart_.clear();
                         if (rec) chart_.append(rec->PreRoll.data(), rec->PreRoll.size(), voice().rateRatio());
                     },
                     [&](const flow::DrawLearnerBuffer& e) {
                         // The smaller of length and capacity limits the read to the buffer's
                         // memory. A take's samples are stretched by the rate ratio, while other
                         // buffers go in at ratio 1.
                         if (buffer)
                             chart_.append(buffer->data, std::min(buffer->length, buffer->capacity),
                                           e.take ? voice().rateRatio() : 1);
                     },
                     [&](const flow::ClearFill&) { panes_->clearFill(); },
                     [&](const flow::ForgetFill&) { panes_->show(PaneEnglish).fill.clear(); },
                     [&](const F::SetHint& e) {
                         // Every run of the sentence underlined, only its first word drawn.
                         PaneShow& english = panes_->show(PaneEnglish);
                         // 0 is a valid sentence start, so the test is >= 0 and only a negative
                         // start switches the hint off. Clearing the list before adding keeps at
                         // most one sentence underlined.
                         english.reciteFirstWord = e.start >= 0;
                         english.underlined.clear();
                         if (e.start >= 0) english.underlined.push_back(e.start);
                     },
                     [&](const F::ClearTake& e) {
                         if (rec) rec->ClearSegment(e.segment);
                     },
                     [&](const F::SetTake& e) {
                         if (rec) rec->SetSegment(e.segment, e.start, e.end);
                     },
                     [&](const F::ForceStartOnce&) { voice().values().ForceStartOnce = true; },
                     [&](const F::SetMusicSpan& e) {
                         // Sentences count from 1 and the table from 0, so sentence 1 fills entry
                         // 0. The sentence number must be at least 1 and lie within the table.
                         voice().values().OrigSpanTable[static_cast<std::size_t>(e.sentence - 1)] = SpanPair{e.from, e.to};
                     },
                     [&](const F::MixTakes& e) { voice().mixRecordings(e.count); },
                 });
}

// ---- Entering and lights -----------------------------------------------------------------

void ReciteScreen::enter() {
    if (!panes_) return;
    arrange();
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(19);
    panes_->displayBox()->setFont(font);
    enterPanes(*this, *panes_, true);  // one language at a time here
    // The run is made idle before shell() is read for entered(), which expects to find the screen
    // idle at the lesson start. The lights come last because they depend on runActive after the
    // effects.
    idleAtLessonStart(engine());
    chart_.bind();
    carryOut(flow_.entered(shell()));
    refreshLights();
}

void ReciteScreen::leave() { carryOut(flow_.left()); }

// Stopped by the shell: no sentence is current any more.
void ReciteScreen::stopRun() {
    if (panes_) carryOut(flow_.stoppedByShell(shell()));
}

void ReciteScreen::refreshLights() {
    if (!panes_) return;
    const ModeHost& h = engine().host();
    const ReciteFlow::Lights l = flow_.lights(h.runActive());
    // Hidden again at each refresh, so that placeholders shown in the meantime do not appear
    // beside the panes' own switches.
    for (SkinButton* b : shellSwitches_) b->hide();
    enableButton(StudyControl::Start, l.startEnabled);
    enableButton(StudyControl::Play, l.playEnabled);
    enableButton(StudyControl::Compare, l.compareEnabled);
    enableButton(StudyControl::Stop, l.stopEnabled);
    showSwitchesUnlessSong(*panes_, h.lessonRecord());
}

// ---- Reading the voice -------------------------------------------------------------------

// Per sentence the span of its take the recorder holds (empty where none).
std::vector<SpanPair> ReciteScreen::heldTakes() const {
    std::vector<SpanPair> takes;
    WaveRecorder* rec = voice().recorder();
    if (!rec) return takes;
    const ReciteFlow::Shell s = shell();
    const int count = flow_.sentenceCount(s);
    // Entry k - 1 belongs to sentence k, and sentences without a take keep an empty entry so the
    // positions stay right. With three sentences and only the second recorded, the result is
    // empty, span, empty. Without a recorder the whole list is empty.
    takes.resize(static_cast<std::size_t>(std::max(count, 0)));
    for (int k = 1; k <= count; ++k) {
        SegmentFile::Span span;
        const int seg = flow_.takeSegment(s, k);
        if (seg >= 1 && rec->GetSegment(seg, span))
            takes[static_cast<std::size_t>(k - 1)] = SpanPair{span.start, span.end};
    }
    return takes;
}

// The take's position now, in recorder bytes: its start and the recorded
// length so far. Before the first buffer the recorder still holds the last
// take's ends, which say nothing about this one. The recorded length leaves
// out a pre-roll, which a take started at once does not have: without it
// back, every cut would fall one buffer early, into the sentence before.
ReciteFlow::TakeAt ReciteScreen::takeAt() {
    WaveRecorder* rec = voice().recorder();
    if (!rec) return {};
    // RecordLength is only as fresh as the last update, so it has to be brought up to date before
    // it is read below.
    voice().updateRecordLength();
    if (rec->DetectState() != 1) return {rec->TakeBase, rec->TakeBase};
    // A negative length counts as 0, and a ratio below 1 as 1, which also avoids dividing by zero.
    // Example: a RecordLength of 88200 at ratio 2 is 44100 recorder bytes, so with TakeBase 1000
    // the position is 45100, plus one device buffer when ForceStart is set.
    const std::int32_t r = std::max(voice().values().RecordLength, 0) / std::max(voice().rateRatio(), 1);
    return {rec->TakeBase,
            rec->TakeBase + r + (rec->ForceStart ? static_cast<std::int32_t>(kDeviceBufferBytes) : 0)};
}

// ---- Buttons -----------------------------------------------------------------------------

void ReciteScreen::StiStart8Click() {
    if (!panes_) return;
    // The old sub-scores go before the flow starts, so they do not stand beside a new recitation.
    subScores_->clearTake();
    carryOut(flow_.startPressed(shell()));
}

void ReciteScreen::StiCompare8Click() {
    if (panes_) carryOut(flow_.comparePressed(shell()));
}

void ReciteScreen::StiPlay8Click() {
    if (panes_) carryOut(flow_.playPressed(shell(), heldTakes()));
}

void ReciteScreen::StiStop8Click() {
    if (panes_) carryOut(flow_.stopPressed(shell()));
}

// ---- Messages and timers -----------------------------------------------------------------

void ReciteScreen::onMessage(const WindowMessageEvent& m) {
    if (!panes_) return;
    switch (m.number()) {
        case MM_WOM_DONE:
        case MM_WIM_DATA: {
            const WaveBuffer* b = bufferOf(m);
            if (!b || !b->data) return;
            carryOut(m.number() == MM_WOM_DONE ? flow_.playedBuffer(shell()) : flow_.recordedBuffer(shell()), b);
            break;
        }
        case RecordDoneMessage: {
            // The whole take's span is read before recordDone's effects are carried out, because
            // those may clear or set recorder segments.
            WaveRecorder* rec = voice().recorder();
            std::optional<SpanPair> whole;
            SegmentFile::Span span;
            if (rec && rec->GetSegment(kWholeTakeSegment, span))
                whole = SpanPair{span.start, span.end};
            carryOut(flow_.recordDone(shell(), rec != nullptr, whole));
            // The second snapshot must come after the first round: it shows takeScored the state
            // that round left, with the score already made.
            carryOut(flow_.takeScored(shell()));
            break;
        }
        case PlayDoneMessage: carryOut(flow_.playDone(shell())); break;
        default: break;
    }
}

void ReciteScreen::onTimer(WindowTimer t) {
    if (t != WindowTimer::PlaybackProgress || !panes_) return;
    const ReciteFlow::Shell s = shell();
    // Asked first, so that ticks outside a followed playback do not query the voice. PlayPosition
    // is then updated before it is read.
    if (!flow_.ticking(s)) return;
    voice().updatePlayPosition();
    carryOut(flow_.tick(s, voice().values().PlayPosition, [this] { return takeAt(); }));
}

bool ReciteScreen::onWheel(int steps) { return panes_ && panes_->scrollBySteps(steps); }

}  // namespace zelk
