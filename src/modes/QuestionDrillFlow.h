#pragma once
// The rules of screen 10 (the question drill) without its widgets: the test
// paper of screen 9 worked at the learner's pace, with no clock. Start plays
// the lesson's range with the answers kept; each section's button plays the
// section (its answers emptied), marks and scores its questions alone, or
// brings up the section's first sentence on screen 1. Submit, Stop and Show
// key work on the whole paper as on screen 9 (TestPaperFlow).
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "modes/TestPaperFlow.h"

namespace zelk {

struct Sentence;
struct TextState;

// The three parts of a section's button, left to right.
enum class DrillPart : std::uint8_t { Play = 0, Submit = 1, SourceText = 2 };

class QuestionDrillFlow {
public:
    // The answer box shows the current question's kept answer.
    struct ShowCurrentAnswer {
        bool operator==(const ShowCurrentAnswer&) const = default;
    };
    // Screen 1 comes up stopped with the sentence current and highlighted;
    // from..to is the sentence's own span, for a layout that has no range for it.
    struct ShowSourceText {
        int sentence;
        std::int32_t from, to;
        bool operator==(const ShowSourceText&) const = default;
    };
    using Effect = std::variant<flow::SetState, flow::SetRunActive, flow::PlayRange, flow::StopVoice, flow::StartTimer,
                                flow::StopTimer, flow::RefreshLights, TestPaperFlow::ClearBox,
                                TestPaperFlow::RefreshPaper, TestPaperFlow::ScrollToBox, TestPaperFlow::ShowSection,
                                TestPaperFlow::ShowLabel, TestPaperFlow::AwardPoints, TestPaperFlow::SubmitPaper,
                                ShowCurrentAnswer, ShowSourceText>;
    using Effects = std::vector<Effect>;

    // What a section's part reads of the open lesson.
    struct Lesson {
        const std::vector<Sentence>* sentences = nullptr;  // null without an open lesson
        bool recorded = false;                             // the lesson's record, with its sound's span
        std::int32_t start = 0, end = 0;
    };

    QuestionDrillFlow(TextState& text, TestPaperFlow& paper) : text_(text), paper_(paper) {}

    Effects entered();
    // Start: the answers stay and the box shows question 1's (an empty box
    // over a kept answer would erase it at the next Enter or Submit).
    Effects startPressed(std::int32_t playFrom, std::int32_t playTo);
    // Stop: back to Open with the paper erased and no section drilled.
    Effects stopPressed();
    // Submit, once the box's text is stored. The drilled section stays, so
    // the marked look stays on it.
    Effects submitPressed();
    // Show key: playback goes on.
    Effects keyPressed(int stateNow);

    // The part of section k's button the view reports (0 or below plays);
    // none for a section the paper does not have.
    std::optional<DrillPart> partOf(int section, int part) const;
    // Playing and submitting a section begin where Enter ends: the box's
    // text stored for its question.
    static bool storesBox(DrillPart p) { return p != DrillPart::SourceText; }
    // A part of section k's button, once the box's text is stored where storesBox says so.
    Effects sectionPressed(int section, DrillPart part, const Lesson& in);

    // In Marked, whether question q shows ticks and key: the questions of
    // the drilled section, or every question when none is drilled.
    bool markedLook(int question) const;

private:
    Effects playSection(int section, const Lesson& in);
    Effects submitSection(int section);
    Effects showSourceText(int section, const Lesson& in);

    TextState& text_;
    TestPaperFlow& paper_;
};

}  // namespace zelk
