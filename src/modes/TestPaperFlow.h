#pragma once
// What screens 9 (mock test) and 10 (question drill) do alike with the test
// paper, without widgets: entering the screen, marking the answers, Submit,
// Stop's erased paper and the Show key toggle. Starting a run and what plays
// stay with each screen's own flow.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "modes/ModeStates.h"
#include "modes/ScreenFlow.h"
#include "modes/TestRules.h"

namespace zelk {

class TestSession;

enum class PaperState : std::uint8_t {
    Open = 0,        // the paper shown, nothing running
    Answering = 1,   // a run: the answer box follows the current question
    Marked = 2,      // submitted: ticks and the key over wrong answers
    ShowingKey = 3,  // the key in every blank
    Stopped = kStoppedState,
};

constexpr std::uint8_t stateByte(PaperState s) { return static_cast<std::uint8_t>(s); }
constexpr bool isPaperState(int byte, PaperState s) { return byte == stateByte(s); }

class TestPaperFlow {
public:
    // The paper view: the answer box emptied; the blanks measured, the box
    // placed and the paper drawn again; the paper scrolled to a hidden box;
    // section k brought up with its first question.
    struct ClearBox {
        bool operator==(const ClearBox&) const = default;
    };
    struct RefreshPaper {
        bool operator==(const RefreshPaper&) const = default;
    };
    struct ScrollToBox {
        bool operator==(const ScrollToBox&) const = default;
    };
    struct ShowSection {
        int section;
        bool operator==(const ShowSection&) const = default;
    };
    // The label under the paper (UTF-8; empty clears it).
    struct ShowLabel {
        std::string text;
        bool operator==(const ShowLabel&) const = default;
    };
    struct AwardPoints {
        int points;
        bool operator==(const AwardPoints&) const = default;
    };
    // The whole paper submitted as the Submit button does it (the answer
    // box's text stored first); the mock test asks it when its last section ends.
    struct SubmitPaper {
        bool operator==(const SubmitPaper&) const = default;
    };
    using Effect = std::variant<flow::SetState, flow::SetRunActive, flow::PlayRange, flow::StopVoice, flow::StartTimer,
                                flow::StopTimer, flow::RefreshLights, ClearBox, RefreshPaper, ScrollToBox, ShowSection,
                                ShowLabel, AwardPoints, SubmitPaper>;
    using Effects = std::vector<Effect>;

    // clock: the screen's own timer, stopped where Submit and Show key end a run.
    TestPaperFlow(TestSession& session, std::optional<WindowTimer> clock = std::nullopt)
        : session_(session), clock_(clock) {}

    TestSession& session() const { return session_; }

    // The screen comes up: state Open, the answers kept with the study records.
    Effects entered();
    // Questions first..first + count - 1 (all with -1) marked against the
    // key, their answers submitted and the points awarded (appended to out).
    PaperScore mark(Effects& out, int first = 1, int count = -1);
    // Submit, once the box's text is stored: playback stopped, every
    // question marked, the score in the label.
    Effects submit();
    // Stop's end: back to Open with every answer and the box emptied.
    Effects erase();
    // Show key: ShowingKey, or back to Open from it; the answers stay.
    Effects toggleKey(int stateNow);

private:
    void stopClock(Effects& out) const;

    TestSession& session_;
    std::optional<WindowTimer> clock_;
};

}  // namespace zelk
