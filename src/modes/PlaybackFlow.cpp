/*
 * Turns button presses, sentence clicks, timer ticks and the end of a played range into changes of
 * the shared run and text state, plus a list of effects for the caller to carry out in order.
 * Nothing here touches the player or the timers directly. PlaybackBase is the lesson position
 * where the current range began, so adding the voice's play position gives the place being heard.
 */
#include "modes/PlaybackFlow.h"

#include "modes/ModeEngine.h"
#include "textdisplay/TextHitTest.h"

namespace zelk {

namespace {
constexpr auto kPlaying = static_cast<std::uint8_t>(PlaybackState::Playing);
constexpr auto kStopped = static_cast<std::uint8_t>(PlaybackState::Stopped);
constexpr WindowTimer kProgress = WindowTimer::PlaybackProgress;
}  // namespace

// Asks only for a repaint, since the shell has already stopped timers and playback and refreshes
// the buttons itself.
PlaybackFlow::Effects PlaybackFlow::stoppedByShell(LessonSpan lesson) {
    run_.PlaybackBase = lesson.start;
    run_.SentenceCursor = 1;
    run_.PlaybackHalted = true;
    text_.runActive = false;
    stopEnabled_ = false;
    return {flow::RepaintPanes{}};
}

PlaybackFlow::Effects PlaybackFlow::playPressed(bool runActive, LessonSpan lesson, std::int32_t playPosition) {
    const bool on = !runActive;
    text_.runActive = on;
    Effects out{flow::SetRunActive{on}};
    if (on) {
        out.push_back(flow::SetState{kPlaying});
        text_.currentSentenceStart = -1;
        text_.nextChangePos = 0;  // the first tick locates the sentence
        text_.playFrom = lesson.start;
        text_.playTo = lesson.end;
        out.push_back(flow::PlayRange{run_.PlaybackBase, text_.playTo});
        stopEnabled_ = true;
        run_.PlaybackHalted = false;
    } else {
        // With a base of 8000 and a position of 4410 the remainder 2 is dropped, so playback
        // resumes at 12408.
        run_.PlaybackBase += playPosition - playPosition % 4;  // resume on a whole sample pair
        run_.PlaybackHalted = true;
        // A stray end message of the stopped range must not move the resume point.
        out.push_back(flow::SetState{kStopped});
        out.push_back(flow::StopVoice{});
    }
    out.push_back(flow::RefreshLights{});
    out.push_back(on ? Effect{flow::StartTimer{kProgress}} : Effect{flow::StopTimer{kProgress}});
    // Paused, the sentence heard stays red; resumed, nothing is current
    // until the first tick finds it again.
    out.push_back(flow::RepaintPanes{});
    return out;
}

PlaybackFlow::Effects PlaybackFlow::stopPressed(LessonSpan lesson) {
    run_.PlaybackBase = lesson.start;
    text_.runActive = false;
    stopEnabled_ = false;
    run_.PlaybackHalted = true;
    // The sentence heard last stays red.
    return {flow::StopTimer{kProgress}, flow::SetRunActive{false}, flow::SetState{kStopped}, flow::StopVoice{},
            flow::RefreshLights{}, flow::RepaintPanes{}};
}

PlaybackFlow::Effects PlaybackFlow::loopPressed() {
    options_.LoopPlayback = !options_.LoopPlayback;
    return {flow::RefreshLights{}};
}

// The old range is stopped under the stopped state, as in a pause, so that its end message is not
// taken for the end of the new one. The arguments are not written to text_, whose own range
// playDone repeats when looping.
PlaybackFlow::Effects PlaybackFlow::sentenceClicked(std::int32_t playFrom, std::int32_t playTo) {
    run_.PlaybackBase = playFrom;
    run_.PlaybackHalted = false;
    stopEnabled_ = true;
    return {flow::StopTimer{kProgress},    flow::SetState{kStopped},   StopKeepingText{},
            flow::SetState{kPlaying},      flow::SetRunActive{true},   flow::HighlightCurrent{},
            flow::PlayRange{playFrom, playTo}, flow::StartTimer{kProgress}, flow::RefreshLights{}};
}

PlaybackFlow::Effects PlaybackFlow::tick(std::int32_t playPosition) {
    const std::int32_t t = run_.PlaybackBase + playPosition;
    if (t < text_.nextChangePos) {
        if (text_.currentSentenceStart >= 1) return {flow::ProgressFill{t}};
        return {};
    }
    // The old sentence start must go into the effect before locatePosition updates text_, or the
    // wrong sentence would be blackened.
    Effects out{flow::BlackenSentence{text_.currentSentenceStart}};
    locatePosition(layout_, t, text_);
    if (text_.currentSentenceStart >= 0) sentenceMetrics(layout_, text_);
    out.push_back(flow::HighlightCurrent{});
    return out;
}

PlaybackFlow::Effects PlaybackFlow::playDone(LessonSpan lesson) {
    const bool loop = options_.LoopPlayback;
    // Only a range ending with the lesson rewinds to the lesson start. After a sentence clicked in
    // the middle the base stays at that sentence, so the next play press starts there, and stop
    // remains enabled.
    if (text_.nextChangePos == lesson.end) {
        run_.PlaybackBase = lesson.start;
        text_.nextChangePos = lesson.start;
        if (!loop) stopEnabled_ = false;
    }
    Effects out{flow::BlackenSentence{text_.currentSentenceStart}};
    text_.currentSentenceStart = -1;
    if (!loop || run_.PlaybackHalted) {
        text_.runActive = false;
        out.insert(out.end(), {flow::CountStudyTime{}, flow::StopTimer{kProgress}, flow::SetRunActive{false},
                               flow::RefreshLights{}, flow::RefreshPanes{}});
        return out;
    }
    run_.PlaybackBase = text_.playFrom;
    // Puts the change position at the range start, so the first tick of the new round locates the
    // sentence again.
    text_.nextChangePos = text_.playFrom;
    out.push_back(flow::PlayRange{text_.playFrom, text_.playTo});
    return out;
}

PlaybackFlow::Lights PlaybackFlow::lights(bool runActive) const {
    // The play light is on while nothing runs. Stop remains enabled during a pause, because
    // playPressed does not clear stopEnabled_.
    return {!runActive, stopEnabled_, options_.LoopPlayback};
}

}  // namespace zelk
