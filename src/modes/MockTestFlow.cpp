/*
 * Decides what happens in the mock test and returns it as lists of effects for the screen to carry
 * out in order. Start resets the session's section clock and begins playback. After that each tick
 * feeds the voice position to stepSectionClock and translates its answer into effects. The
 * playback base and the halted flag live both in the clock and in the shared ModeRun, so tick
 * reads the flag from the run and writes both back after a change. Methods that end or interrupt
 * the run clear replayWait_, so that a waiting replay does not start afterwards.
 */
#include "modes/MockTestFlow.h"

#include <algorithm>

#include "modes/ModeEngine.h"
#include "modes/TestSession.h"

namespace zelk {

namespace {
using Paper = TestPaperFlow;
constexpr auto kAnswering = stateByte(PaperState::Answering);
constexpr auto kStopped = stateByte(PaperState::Stopped);
// 2000 / 500 gives 4 ticks.
constexpr int kReplayTicks = MockTestFlow::kReplayPauseMs / MockTestFlow::kTickMs;
}  // namespace

MockTestFlow::Effects MockTestFlow::entered() {
    // Locks the key again until Start, unless submitted answers or a key already showing open it.
    started_ = false;
    replayWait_ = 0;
    run_.PlaybackHalted = false;
    return paper_.entered();
}

MockTestFlow::Effects MockTestFlow::startPressed(std::int32_t playFrom, std::int32_t playTo) {
    TestSession& s = paper_.session();
    started_ = true;
    replayWait_ = 0;
    s.currentQuestion = 1;
    // The fresh clock must come before playbackBase is set, or it would wipe the base out.
    s.clock = SectionClock{};
    run_.PlaybackHalted = false;
    s.clearAnswers();
    s.clock.playbackBase = playFrom;
    run_.PlaybackBase = playFrom;
    // The order counts: the old voice stops before the new range plays, and the box is cleared
    // before the paper is redrawn.
    return {flow::StopVoice{},      flow::SetRunActive{true}, flow::SetState{kAnswering}, Paper::ClearBox{},
            Paper::RefreshPaper{},  Paper::ScrollToBox{},     flow::RefreshLights{},      Paper::ShowLabel{},
            flow::PlayRange{playFrom, playTo}, flow::StartTimer{kClock}};
}

MockTestFlow::Effects MockTestFlow::tick(const Tick& in) {
    // The clock switches itself off once the paper is no longer in front, and a pending replay is
    // dropped with it.
    if (!in.onPaper || !in.sentences) {
        replayWait_ = 0;
        return {flow::StopTimer{kClock}, Paper::ShowLabel{}};
    }
    if (replayWait_ > 0) {
        // With 4 ticks set, three return nothing and the fourth plays. The section clock is not
        // stepped meanwhile, so the silence costs no answering time.
        if (--replayWait_ > 0) return {};
        return {flow::PlayRange{replayFrom_, in.playTo}};
    }
    TestSession& s = paper_.session();
    SectionClock& c = s.clock;
    c.halted = run_.PlaybackHalted;
    // Where the recording stands: while it plays, the reported position; once
    // it has run out, its end (the player then reports 0, which would hold
    // the last section open for ever).
    std::int32_t played = 0;
    // Positions count from playbackBase: with base 100000 and playTo 400000, a recording that has
    // run out stands at 300000. While halted, silence is intended and played stays 0.
    if (in.playing) played = in.playPosition;
    else if (!c.halted) played = std::max(0, in.playTo - c.playbackBase);
    const ClockStep step = stepSectionClock(c, s.paper, *in.sentences, in.lessonStart, in.lessonEnd, played);
    // Needed wherever the step moves or halts playback. A halted flag left uncommitted would be
    // overwritten from run_ on the next tick.
    auto commit = [&] {
        run_.PlaybackBase = c.playbackBase;
        run_.PlaybackHalted = c.halted;
    };
    switch (step.action) {
    case ClockAction::CountingDown:
        return {Paper::ShowLabel{countdownText(c.countdown)}};
    case ClockAction::Finished: {
        Effects out{Paper::ShowLabel{}, flow::StopTimer{kClock}};
        // A paper without sections has nothing to mark, so the clock just stops.
        if (!s.paper.sections.empty()) out.push_back(Paper::SubmitPaper{});
        return out;
    }
    case ClockAction::Resume: {
        Effects out{Paper::ShowLabel{}};
        // The section now heard and answered comes up on the paper.
        if (step.playFromBase) out.insert(out.end(), {flow::PlayRange{c.playbackBase, in.playTo}, Paper::ShowSection{c.currentSection}});
        commit();
        return out;
    }
    case ClockAction::CloseSection:
        commit();
        return {Paper::ShowLabel{}, flow::StopVoice{}};
    case ClockAction::ReplaySection:
        commit();
        // Kept because the replay starts on a later tick; only its end is read afresh then.
        replayFrom_ = c.playbackBase;
        replayWait_ = kReplayTicks;
        return {Paper::ShowLabel{}, flow::StopVoice{}};
    }
    return {};
}

MockTestFlow::Effects MockTestFlow::submitPressed() {
    replayWait_ = 0;
    return paper_.submit();
}

MockTestFlow::Effects MockTestFlow::stopPressed() {
    replayWait_ = 0;
    Effects out{flow::SetState{kStopped}, flow::StopVoice{}, flow::StopTimer{kClock}, flow::SetRunActive{false}};
    const Effects erased = paper_.erase();
    out.insert(out.end(), erased.begin(), erased.end());
    return out;
}

MockTestFlow::Effects MockTestFlow::keyPressed(int stateNow) {
    replayWait_ = 0;
    Effects out{flow::StopVoice{}};
    const Effects toggled = paper_.toggleKey(stateNow);
    out.insert(out.end(), toggled.begin(), toggled.end());
    return out;
}

// started_ is left alone here; entered() resets it when the screen comes up again.
MockTestFlow::Effects MockTestFlow::left() {
    replayWait_ = 0;
    return {flow::StopTimer{kClock}};
}

bool MockTestFlow::keyAvailable(int stateNow) const {
    if (started_ || isPaperState(stateNow, PaperState::ShowingKey)) return true;
    // A single non-empty submitted answer is enough.
    for (const std::string& a : paper_.session().submitted)
        if (!a.empty()) return true;
    return false;
}

}  // namespace zelk
