#pragma once
// The rules of screen 9 (the mock test) without its widgets: Start plays
// the recording from the lesson start; each tick of the answer clock closes
// a section where its sentences (or its prompt, after a second hearing)
// end, counts the answering time down and goes on; after the last section
// the paper is submitted. The two seconds of silence before a section is
// heard again are counted in ticks of the same clock, so the window stays
// responsive while the learner waits.
#include <cstdint>
#include <vector>

#include "modes/TestPaperFlow.h"

namespace zelk {

struct ModeRun;
struct Sentence;

class MockTestFlow {
public:
    using Effect = TestPaperFlow::Effect;
    using Effects = TestPaperFlow::Effects;

    static constexpr WindowTimer kClock = WindowTimer::AnswerClock;
    static constexpr int kTickMs = 500;
    static constexpr int kReplayPauseMs = 2000;

    // What a tick reads of the window and the voice.
    struct Tick {
        bool onPaper = false;  // a test paper open with screen 9 in front
        bool playing = false;
        std::int32_t playPosition = 0;  // while playing, from the range's start
        std::int32_t lessonStart = 0, lessonEnd = 0, playTo = 0;
        const std::vector<Sentence>* sentences = nullptr;
    };

    MockTestFlow(ModeRun& run, TestPaperFlow& paper) : run_(run), paper_(paper) {}

    Effects entered();
    // Start, the session synced to the open lesson: every answer emptied,
    // question 1 current, the recording from playFrom.
    Effects startPressed(std::int32_t playFrom, std::int32_t playTo);
    // One tick of the answer clock.
    Effects tick(const Tick& in);
    // Submit, once the box's text is stored.
    Effects submitPressed();
    Effects stopPressed();
    Effects keyPressed(int stateNow);
    Effects left();

    // The key is not shown before the learner has sat the test: it opens
    // with Start, or with answers submitted on an earlier sitting.
    bool keyAvailable(int stateNow) const;
    // Ticks still to wait before the section is heard again (0: none).
    int replayWait() const { return replayWait_; }

private:
    ModeRun& run_;
    TestPaperFlow& paper_;
    bool started_ = false;  // Start pressed since the screen was entered
    int replayWait_ = 0;
    std::int32_t replayFrom_ = 0;
};

}  // namespace zelk
