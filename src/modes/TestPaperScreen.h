#pragma once
// What screens 9 (mock test) and 10 (question drill) do alike with the test
// paper: the paper view and the label under it, entering the screen, the
// button lights, marking the answers, Submit, Stop's erased paper and the
// Show key toggle (their rules in TestPaperFlow; this side carries the
// effects out on the widgets). Starting a run and what plays stay with
// each screen.
#include <optional>

#include "modes/ModeEngine.h"
#include "modes/TestPaperFlow.h"
#include "modes/TestRules.h"

class QLabel;

namespace zelk {

class TestPaperView;
class TestSession;

class TestPaperScreen : public ModeScreen {
    Q_OBJECT
public:
    void enter() override;
    void refreshLights() override;
    bool onWheel(int steps) override;

    TestPaperView* paperView() const { return view_; }
    TestSession& session() const;

protected:
    // The paper with its tab catchers and the label named labelName go on
    // the screen's panel (neither without the panel). clock: the screen's
    // own timer, stopped where Submit and Show key end a run.
    TestPaperScreen(ModeEngine& engine, int mode, int tabCatchers, const char* labelName,
                    std::optional<WindowTimer> clock = std::nullopt);

    // The label left of the button row, lower on a tall screen.
    void placeLabel();
    // Entering, before the flow's part: the label placed, the paper's extent
    // and the lesson's play range taken.
    void prepareEntry();
    // Questions first..first + count - 1 (all with -1) marked against the
    // key, their answers submitted and the points awarded.
    PaperScore markAnswers(int first = 1, int count = -1);
    // Submit: the box's text stored, playback stopped, every question
    // marked, the score in the label.
    void submitPaper();
    // Stop's end: back to Open with every answer and the box emptied.
    void erasePaper();
    // Show key: ShowingKey, or back to Open from it; the answers stay.
    void toggleKey();
    // Whether Show key may be pressed now.
    virtual bool keyAvailable() const { return true; }
    // What Submit does once the box's text is stored.
    virtual TestPaperFlow::Effects submitEffects() { return paper_.submit(); }

    void carryOut(const TestPaperFlow::Effects& effects);

    TestPaperFlow paper_;
    TestPaperView* view_ = nullptr;
    QLabel* label_ = nullptr;
};

}  // namespace zelk
