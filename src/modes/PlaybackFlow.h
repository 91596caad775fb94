#pragma once
// The rules of screen 1 (continuous playback) without its widgets: play and
// pause with a resume point on a four-byte boundary, stop, loop, a clicked
// sentence played alone, and the panes following the position as it plays.
#include <cstdint>
#include <variant>
#include <vector>

#include "modes/ModeStates.h"
#include "modes/ScreenFlow.h"

namespace zelk {

struct ModeOptions;
struct ModeRun;
struct TextState;
class TextLayout;

enum class PlaybackState : std::uint8_t {
    Playing = 0,
    Stopped = kStoppedState,
};

// The lesson's sound within the lesson data (lesson bytes).
struct LessonSpan {
    std::int32_t start = 0, end = 0;
};

class PlaybackFlow {
public:
    // The voice stopped while the text state stays as the click left it.
    struct StopKeepingText {
        bool operator==(const StopKeepingText&) const = default;
    };
    using Effect = std::variant<flow::SetState, flow::SetRunActive, flow::PlayRange, flow::StopVoice, StopKeepingText,
                                flow::StartTimer, flow::StopTimer, flow::RefreshLights, flow::CountStudyTime,
                                flow::BlackenSentence, flow::HighlightCurrent, flow::ProgressFill, flow::RepaintPanes,
                                flow::RefreshPanes>;
    using Effects = std::vector<Effect>;

    struct Lights {
        bool playLit = false;
        bool stopEnabled = false;
        bool loopLit = false;
        bool operator==(const Lights&) const = default;
    };

    PlaybackFlow(ModeRun& run, TextState& text, ModeOptions& options, const TextLayout& layout)
        : run_(run), text_(text), options_(options), layout_(layout) {}

    void entered() { stopEnabled_ = false; }
    // The shell stopped the run: back at the lesson start.
    Effects stoppedByShell(LessonSpan lesson);
    // Sti_Play_1: play from the resume point, or pause at the position the voice reports.
    Effects playPressed(bool runActive, LessonSpan lesson, std::int32_t playPosition);
    Effects stopPressed(LessonSpan lesson);
    Effects loopPressed();
    // A sentence click in a pane; the hit already made it current.
    Effects sentenceClicked(std::int32_t playFrom, std::int32_t playTo);
    // Timer1 with the voice's play position.
    Effects tick(std::int32_t playPosition);
    // The played range reached its end.
    Effects playDone(LessonSpan lesson);

    Lights lights(bool runActive) const;

private:
    ModeRun& run_;
    TextState& text_;
    ModeOptions& options_;
    const TextLayout& layout_;
    bool stopEnabled_ = false;
};

}  // namespace zelk
