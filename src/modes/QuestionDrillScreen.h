#pragma once
// Screen 10, the question drill: the test paper of screen 9 worked section
// by section at the learner's pace. Each section's button has three parts:
// play (the section's sentences, its answers emptied), submit (the
// section's answers marked and scored) and source text (screen 1 with the
// section's first sentence highlighted). No countdown. The rules are
// QuestionDrillFlow's; the screen reads the lesson and carries the flow's
// effects out.
#include "modes/QuestionDrillFlow.h"
#include "modes/TestPaperScreen.h"

class QLabel;

namespace zelk {

class QuestionDrillScreen : public TestPaperScreen {
    Q_OBJECT
public:
    explicit QuestionDrillScreen(ModeEngine& engine);

    void enter() override;

    // The buttons as the learner clicks them.
    void StiStart10Click();
    void StiStop10Click();
    void StiHandle10Click();
    void StiAns10Click();
    // A section button's part as the paper reports it: 0 play, 1 submit, 2 source text.
    void sectionPart(int section, int part);

    TestPaperView* PbDisplay_10() const { return view_; }
    QLabel* scoreLabel() const { return label_; }
    const QuestionDrillFlow& flow() const { return flow_; }

private:
    void carryOut(const QuestionDrillFlow::Effects& effects);
    void showSourceText(const QuestionDrillFlow::ShowSourceText& e);

    QuestionDrillFlow flow_;
};

}  // namespace zelk
