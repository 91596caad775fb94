#pragma once
// Screen 9, the mock test: the learner sits the whole test paper. Start
// plays the recording; Timer5 closes each section where its sentences (or
// its prompt, after a second hearing) end, counts the answering time down in
// Label_Timer5 and goes on; after the last section, or on Submit, the
// answers are marked against the key, points are awarded and the score is
// shown. Answer shows the key on the paper.
#include <functional>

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

    // The two seconds of silence before a section is heard again (tests
    // step the device here in place of waiting).
    std::function<void(int ms)> pause;

protected:
    void stopClock() override { disableTimer(); }
    // The key is not shown before the learner has sat the test: it opens
    // with Start, or with answers submitted on an earlier sitting.
    bool keyAvailable() const override;

private:
    void Timer5();
    void disableTimer();

    bool started_ = false;  // Start pressed since the screen was entered
};

}  // namespace zelk
