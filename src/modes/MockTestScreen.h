#pragma once
// Screen 9, the mock test: the learner sits the whole test paper. Start
// plays the recording; Timer5 closes each section where its sentences (or
// its prompt, after a second hearing) end, counts the answering time down in
// Label_Timer5 and goes on; after the last section, or on Submit, the
// answers are marked against the key, points are awarded and the score is
// shown. Answer shows the key on the paper. The rules are MockTestFlow's;
// the screen reads the voice and carries the flow's effects out.
#include "modes/MockTestFlow.h"
#include "modes/TestPaperScreen.h"

class QLabel;

namespace zelk {

class MockTestScreen : public TestPaperScreen {
    Q_OBJECT
public:
    explicit MockTestScreen(ModeEngine& engine);

    void enter() override;
    void leave() override;
    void onTimer(WindowTimer t) override;

    // The buttons as the learner clicks them.
    void StiStart9Click();
    void StiStop9Click();
    void StiHandle9Click();
    void StiAns9Click();

    TestPaperView* PbDisplay_9() const { return view_; }
    QLabel* Label_Timer5() const { return label_; }
    const MockTestFlow& flow() const { return flow_; }

protected:
    bool keyAvailable() const override;
    TestPaperFlow::Effects submitEffects() override { return flow_.submitPressed(); }

private:
    MockTestFlow flow_;
};

}  // namespace zelk
