/*
 * Runs the full-text follow-reading as a state machine: button presses, voice messages and timer
 * ticks come in, and lists of effects for the caller to carry out in order go back. A practice run
 * goes through LessonVoice, Waiting and Speaking for one sentence, and once the take is scored
 * moveToNext starts the next. Comparing alternates CompareVoice with CompareTake, and PlayTakes
 * plays take after take. The handlers share the run, text and option fields, which they change at
 * once, while sounds, timers and drawing wait for the effects.
 */
#include "modes/FollowTextFlow.h"

#include "modes/ModeEngine.h"
#include "textdisplay/TextHitTest.h"

namespace zelk {

namespace {
using State = FollowTextState;
constexpr WindowTimer kProgress = WindowTimer::FollowTextProgress;
constexpr int kScreen = 7;
}  // namespace

// ---- Helpers -----------------------------------------------------------------------------

void FollowTextFlow::set(State s, Effects& out) {
    // now_ changes immediately, so playCurrent later in the same event already sees the new state,
    // while shell.state still holds the one the event arrived in.
    now_ = s;
    out.push_back(flow::SetState{static_cast<std::uint8_t>(s)});
}

int FollowTextFlow::nextSentence(const Shell& shell, int after) const {
    // Without a lesson or study data this gives 0, which callers treat as no sentence left because
    // they test for less than 1.
    return shell.lesson && shell.study ? nextFollowTextSentence(after, shell.lesson->sentences, *shell.study) : 0;
}

// The sentence-start common steps: segment, range, PlaybackBase and the
// fill's pace, the sentence red and the chart scaled to it.
bool FollowTextFlow::beginAt(const Shell& shell, int sentence, Effects& out) {
    // On failure no effect has been added, and both callers then end the run through finish.
    if (!beginSentenceIn(layout_, text_, run_, shell.study, sentence, kFollowTextSlot)) return false;
    out.push_back(RedSentence{text_.currentSentenceStart});
    // The chart length is the sentence's own span: a sentence from 1000 to 5000 gives 4000.
    out.push_back(flow::ResetLearnerChart{text_.nextChangePos - text_.currentSentenceStart});
    return true;
}

// The lesson voice (Start, Compare) or the take (Play) of the current sentence.
void FollowTextFlow::playCurrent(Effects& out) const {
    // Decided by now_, so the state must be set before this is called.
    if (now_ == State::PlayTakes) out.push_back(flow::PlaySegment{run_.CurrentSegment});
    else out.push_back(flow::PlayRange{text_.currentSentenceStart, text_.nextChangePos});
}

void FollowTextFlow::moveToNext(const Shell& shell, Effects& out) {
    // Must come before beginAt, which moves currentSentenceStart on to the next sentence.
    out.push_back(flow::BlackenSentence{text_.currentSentenceStart});
    const int s = nextSentence(shell, run_.SentenceCursor);
    // A sentence that cannot be begun ends the run just as running out of sentences does; it is
    // not skipped.
    if (s < 1 || !beginAt(shell, s, out)) {
        finish(out);
        return;
    }
    playCurrent(out);
    out.insert(out.end(), {flow::HighlightCurrent{}, flow::StartTimer{kProgress}});
}

// The run is over: idle, halted, nothing current, the voice and Timer7 stopped, the buttons as when idle.
void FollowTextFlow::finish(Effects& out) {
    out.insert(out.end(), {flow::ClearFill{}, flow::SetRunActive{false}});
    run_.PlaybackHalted = true;
    set(State::Stopped, out);
    // With -1 here a late timer tick yields no fill.
    text_.currentSentenceStart = -1;
    out.insert(out.end(), {flow::StopVoice{}, flow::StopTimer{kProgress}, flow::RefreshScreenButtons{}});
    run_.ChartState = 0;
    text_.runActive = false;
    out.push_back(flow::RefreshPanes{});
}

// ---- Entering and lights -----------------------------------------------------------------

FollowTextFlow::Effects FollowTextFlow::entered() {
    // ChartState 0 makes recordedBuffer ignore incoming buffers.
    run_.ChartState = 0;
    text_.runActive = false;
    return {flow::RefreshPanes{}};
}

FollowTextFlow::Effects FollowTextFlow::left() {
    run_.ChartState = 0;
    return {flow::StopTimer{kProgress}};
}

// Resets only the flow's own fields. No effect here stops the voice or the timer, so a caller that
// needs that must do it itself.
FollowTextFlow::Effects FollowTextFlow::stoppedByShell() {
    run_.ChartState = 0;
    text_.runActive = false;
    text_.currentSentenceStart = -1;
    return {flow::RepaintPanes{}};
}

FollowTextFlow::Effects FollowTextFlow::languagesChanged(bool english) const {
    if (english) return {};
    return {flow::ForgetFill{}, flow::RefreshPanes{}};
}

FollowTextFlow::Lights FollowTextFlow::lights(bool runActive) const {
    // The values are matched by position: the second and third follow the lead options, the last
    // is set only during a run, and the other four only when idle.
    return {!runActive, options_.TextLeadVoice, options_.TextLeadMusic, !runActive, !runActive, !runActive, runActive};
}

// ---- Buttons -----------------------------------------------------------------------------

FollowTextFlow::Effects FollowTextFlow::startPressed(const Shell& shell) { return startRun(shell, State::LessonVoice); }
FollowTextFlow::Effects FollowTextFlow::comparePressed(const Shell& shell) {
    return startRun(shell, State::CompareVoice);
}
FollowTextFlow::Effects FollowTextFlow::playPressed(const Shell& shell) { return startRun(shell, State::PlayTakes); }

FollowTextFlow::Effects FollowTextFlow::startRun(const Shell& shell, State run) {
    now_ = shell.state;
    const int first = nextSentence(shell, 0);
    // Returns before any effect is issued, so a press that finds no sentence leaves the sound and
    // panes as they are.
    if (first < 1) return {};
    Effects out;
    // Only a practice run clears the mark; Compare and Play leave it.
    if (run == State::LessonVoice) out.push_back(flow::ClearUploadedMark{kFollowTextUploadRow});
    out.push_back(flow::StopTimer{kProgress});
    set(State::Stopped, out);  // what is still under way reports into no state
    out.insert(out.end(), {flow::StopVoice{}, ClearColours{}, flow::ClearFill{}, flow::SetRunActive{true}});
    text_.runActive = true;
    run_.PlaybackHalted = false;
    run_.ChartState = 0;
    set(run, out);
    if (!beginAt(shell, first, out)) {
        finish(out);
        return out;
    }
    playCurrent(out);
    out.insert(out.end(),
               {flow::HighlightCurrent{}, flow::StartTimer{kProgress}, flow::RefreshScreenButtons{}, flow::RefreshPanes{}});
    return out;
}

FollowTextFlow::Effects FollowTextFlow::stopPressed() {
    Effects out{flow::SetRunActive{false}};
    text_.runActive = false;
    run_.PlaybackHalted = true;
    set(State::Stopped, out);
    out.push_back(flow::StopVoice{});
    run_.ChartState = 0;
    out.insert(out.end(), {flow::StopTimer{kProgress}, flow::ClearFill{}});
    text_.currentSentenceStart = -1;
    out.insert(out.end(), {flow::RefreshScreenButtons{}, flow::RefreshPanes{}});
    return out;
}

FollowTextFlow::Effects FollowTextFlow::leadVoicePressed() {
    // The option is read when the learner starts to speak, so a change during a take first counts
    // at the next one.
    options_.toggleTextLeadVoice();
    return {flow::RefreshLights{}};
}

FollowTextFlow::Effects FollowTextFlow::leadMusicPressed() {
    options_.toggleTextLeadMusic();
    return {flow::RefreshLights{}};
}

// ---- The voice's messages ----------------------------------------------------------------

FollowTextFlow::Effects FollowTextFlow::playedBuffer(const Shell& shell, int rateRatio) const {
    const int ratio = followTextDrawRatio(shell.state, rateRatio);
    if (ratio > 0) return {DrawPlayed{ratio}};
    return {};
}

FollowTextFlow::Effects FollowTextFlow::recordedBuffer(const Shell& shell) const {
    const int chart = run_.ChartState;
    if (chart == 0 || (shell.state != State::Waiting && shell.state != State::Speaking)) return {};
    // Until voice comes the chart shows the pre-roll and the latest buffer.
    if (chart == 1) return {flow::DrawPreRoll{}, KeepLatestBuffer{}, flow::DrawLearnerBuffer{true}};
    return {flow::DrawLearnerBuffer{true}};
}

FollowTextFlow::Effects FollowTextFlow::voiceStarted(const Shell& shell) {
    now_ = shell.state;
    if (shell.state != State::Waiting) return {};
    Effects out;
    set(State::Speaking, out);
    // The pre-roll is drawn before the kept buffer to keep the sound in time order. The timer
    // starts again here because playDone stopped it for the wait.
    out.insert(out.end(), {flow::DrawPreRoll{}, DrawLatestBuffer{}, flow::StartTimer{kProgress},
                           flow::PlayAlong{options_.TextLeadVoice, options_.TextLeadMusic}});
    return out;
}

FollowTextFlow::Effects FollowTextFlow::recordDone(const Shell& shell) {
    now_ = shell.state;
    scored_ = false;
    // Waiting is accepted too, so a take that ends before voice was noticed is still scored and
    // the run goes on.
    if (shell.state != State::Speaking && shell.state != State::Waiting) return {};
    // The lead voice or music ends with the take; the score also counts the lesson's study time.
    Effects out{flow::StopTimer{kProgress}, flow::StopVoice{}, flow::BlackenSentence{text_.currentSentenceStart},
                flow::ScoreTake{kScreen}};
    set(State::LessonVoice, out);
    scored_ = true;
    return out;
}

FollowTextFlow::Effects FollowTextFlow::takeScored(const Shell& shell) {
    now_ = shell.state;
    // The flag lets one finished take advance the run once; a repeated or stray score message does
    // nothing.
    if (!scored_) return {};
    scored_ = false;
    Effects out;
    moveToNext(shell, out);
    out.push_back(flow::RedrawWaveViews{});
    return out;
}

FollowTextFlow::Effects FollowTextFlow::playDone(const Shell& shell, std::int32_t drawn) {
    now_ = shell.state;
    Effects out;
    switch (shell.state) {
        case State::LessonVoice:
            out.insert(out.end(), {flow::StopTimer{kProgress}, RedSentence{text_.currentSentenceStart}});
            set(State::Waiting, out);
            // Reference: the lesson voice as the chart drew it, at the speed it was played.
            run_.ChartState = 1;
            // ChartState is already 1 when the take starts, so its first buffers are drawn.
            out.push_back(flow::StartTake{run_.CurrentSegment, drawn});
            break;
        case State::CompareVoice:
            out.insert(out.end(), {flow::StopTimer{kProgress}, RedSentence{text_.currentSentenceStart}});
            set(State::CompareTake, out);
            out.insert(out.end(), {flow::FitLearnerChart{run_.CurrentSegment}, flow::PlaySegment{run_.CurrentSegment},
                                   flow::StartTimer{kProgress}});
            break;
        case State::CompareTake:
            out.push_back(flow::StopTimer{kProgress});
            set(State::CompareVoice, out);
            // The state was put back to CompareVoice first, so the next sentence begins with the
            // lesson voice and not with a take.
            moveToNext(shell, out);
            break;
        case State::PlayTakes:
            out.push_back(flow::StopTimer{kProgress});
            moveToNext(shell, out);
            break;
        default: break;  // waiting or speaking: the lead voice or music under the take ended
    }
    out.push_back(flow::RedrawWaveViews{});
    return out;
}

// ---- Timer7 ------------------------------------------------------------------------------

FollowTextFlow::Reading FollowTextFlow::reading(const Shell& shell) const {
    // While the learner speaks, progress follows the length recorded, even if a lead voice or
    // music is playing.
    return shell.state == State::Speaking ? Reading::RecordLength : Reading::PlayPosition;
}

FollowTextFlow::Effects FollowTextFlow::tick(const Shell& shell, std::int32_t playPosition,
                                             std::int32_t recordLength) const {
    const auto offset = followTextFillOffset(shell.state, shell.englishShown, playPosition, recordLength);
    if (!offset || text_.currentSentenceStart < 0) return {};
    // The offset counts from the sentence's base: base 8000 and offset 1200 fill up to 9200.
    return {flow::ProgressFill{run_.PlaybackBase + *offset}};
}

}  // namespace zelk
