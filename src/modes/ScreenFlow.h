#pragma once
// A study screen's flow: the rules of one screen without its widgets. The
// screen hands the flow each event (a button pressed, a range played to its
// end, a take recorded, the voice starting, a timer tick, a click on the
// text) and gets back the effects to carry out, in order: state changes,
// sound to play or stop, timers, what to draw. The screen owns the controls
// and does nothing but carry the effects out, so a flow is tested with tables
// of events and the effects they give, with no widgets and no sound device.
//
// The effects below are the vocabulary the screens share; a flow's Effect is
// a std::variant of the ones it uses (a screen may add its own next to it).
#include <cstdint>
#include <variant>
#include <vector>

#include "modes/WindowTimer.h"

namespace zelk::flow {

// ModeState becomes the screen's state (its enum's stored byte).
struct SetState {
    std::uint8_t state;
    bool operator==(const SetState&) const = default;
};
// The shell's RunActive and the text display's copy of it.
struct SetRunActive {
    bool on;
    bool operator==(const SetRunActive&) const = default;
};
// The lesson sound from..to (lesson bytes), whatever played before stopped.
struct PlayRange {
    std::int32_t from, to;
    bool operator==(const PlayRange&) const = default;
};
// Recorder and player stopped.
struct StopVoice {
    bool operator==(const StopVoice&) const = default;
};
struct StartTimer {
    WindowTimer timer;
    bool operator==(const StartTimer&) const = default;
};
struct StopTimer {
    WindowTimer timer;
    bool operator==(const StopTimer&) const = default;
};
// The screen's buttons enabled and lit from the flow's state.
struct RefreshLights {
    bool operator==(const RefreshLights&) const = default;
};
// Study time accounted to the lesson's record at the screen's clock.
struct CountStudyTime {
    bool operator==(const CountStudyTime&) const = default;
};

// Subtitle panes: the sentence starting at `start` back in the text colour
// (the fill cleared first); the current sentence red; the current sentence
// filled up to the lesson position t; everything drawn again from the text
// state; the panes refreshed as they stand.
struct BlackenSentence {
    std::int32_t start;
    bool operator==(const BlackenSentence&) const = default;
};
struct HighlightCurrent {
    bool operator==(const HighlightCurrent&) const = default;
};
struct ProgressFill {
    std::int32_t t;
    bool operator==(const ProgressFill&) const = default;
};
struct RepaintPanes {
    bool operator==(const RepaintPanes&) const = default;
};
struct RefreshPanes {
    bool operator==(const RefreshPanes&) const = default;
};

// Carries out each effect with the screen's visitor (one overload per alternative).
template <typename... Handlers>
struct Visit : Handlers... {
    using Handlers::operator()...;
};
template <typename... Handlers>
Visit(Handlers...) -> Visit<Handlers...>;

template <typename Effect, typename Visitor>
void carryOut(const std::vector<Effect>& effects, Visitor&& visitor) {
    for (const Effect& e : effects) std::visit(visitor, e);
}

}  // namespace zelk::flow

namespace zelk::flow {

// The learner's takes: the recorder starts a take in `segment`, expected to
// be about `reference` lesson bytes long; the take in `segment` plays back;
// the recorder alone stopped.
struct StartTake {
    int segment;
    std::int32_t reference;
    bool operator==(const StartTake&) const = default;
};
struct PlaySegment {
    int segment;
    bool operator==(const PlaySegment&) const = default;
};
struct StopRecorder {
    bool operator==(const StopRecorder&) const = default;
};
// The take just recorded scored for this screen (points, best score, study time).
struct ScoreTake {
    int screen;
    bool operator==(const ScoreTake&) const = default;
};
// The lesson voice or its accompaniment under the take, as the options say.
struct PlayAlong {
    bool leadVoice, leadMusic;
    bool operator==(const PlayAlong&) const = default;
};
// The shell's resume sentence.
struct SetResumeSentence {
    int sentence;
    bool operator==(const SetResumeSentence&) const = default;
};

}  // namespace zelk::flow

namespace zelk::flow {

// The whole-text screens (7 and 8): the upload panel's mark of a row of
// takes cleared; the shell's button rule for the screen, then its lights;
// both wave views brought up to date.
struct ClearUploadedMark {
    int row;
    bool operator==(const ClearUploadedMark&) const = default;
};
struct RefreshScreenButtons {
    bool operator==(const RefreshScreenButtons&) const = default;
};
struct RedrawWaveViews {
    bool operator==(const RedrawWaveViews&) const = default;
};
// The learner chart: emptied for a sound of `bytes` lesson bytes; emptied
// for the take in `segment` (as long as the recorder holds it); emptied
// keeping its length; emptied and started with the recorder's pre-roll; the
// buffer of the message at hand appended (a take's at the recorder's rate,
// the lesson voice's as it is).
struct ResetLearnerChart {
    std::int32_t bytes;
    bool operator==(const ResetLearnerChart&) const = default;
};
struct FitLearnerChart {
    int segment;
    bool operator==(const FitLearnerChart&) const = default;
};
struct ClearLearnerChart {
    bool operator==(const ClearLearnerChart&) const = default;
};
struct DrawPreRoll {
    bool operator==(const DrawPreRoll&) const = default;
};
struct DrawLearnerBuffer {
    bool take;
    bool operator==(const DrawLearnerBuffer&) const = default;
};
// The progress fill of the current sentence cleared and its place redrawn;
// forgotten, to go at the next repaint.
struct ClearFill {
    bool operator==(const ClearFill&) const = default;
};
struct ForgetFill {
    bool operator==(const ForgetFill&) const = default;
};

}  // namespace zelk::flow
