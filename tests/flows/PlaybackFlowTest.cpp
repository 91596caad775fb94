// Screen 1's rules as tables: what each press, tick and end of a range asks
// the screen to do, and where the resume point and the current sentence end up.
#include "FlowFixture.h"
#include "modes/PlaybackFlow.h"

namespace zelk::flowtest {
namespace {

using namespace zelk::flow;
using Effects = PlaybackFlow::Effects;
constexpr auto kPlaying = static_cast<std::uint8_t>(PlaybackState::Playing);
constexpr auto kStopped = static_cast<std::uint8_t>(PlaybackState::Stopped);
constexpr WindowTimer kProgress = WindowTimer::PlaybackProgress;

// The flow keeps hold of the parts of st rather than copies, so a test can set a field before a
// press and read the result there afterwards. lesson and st must be declared before flow, and
// lesson before span, because members are initialised in declaration order.
struct Playback : ::testing::Test {
    FlowLesson lesson;
    FlowState st;
    PlaybackFlow flow{st.run, st.text, st.options, lesson.layout};
    LessonSpan span{0, lesson.end()};
};

TEST_F(Playback, PlayStartsTheWholeLessonFromTheResumePointAndNothingIsCurrentUntilTheFirstTick) {
    // A resume point other than the lesson's start tells the two ranges apart: the voice plays
    // from 2000, while playFrom below stays at the start of the span.
    st.run.PlaybackBase = 2000;
    st.text.currentSentenceStart = 1000;
    EXPECT_EQ(flow.playPressed(false, span, 0),
              (Effects{SetRunActive{true}, SetState{kPlaying}, PlayRange{2000, span.end}, RefreshLights{},
                       StartTimer{kProgress}, RepaintPanes{}}));
    EXPECT_EQ(st.text.currentSentenceStart, -1);
    // Zero puts the next change at or before any position, so the first tick always locates the
    // sentence instead of just filling.
    EXPECT_EQ(st.text.nextChangePos, 0);
    EXPECT_EQ(st.text.playFrom, span.start);
    EXPECT_EQ(st.text.playTo, span.end);
    EXPECT_TRUE(st.text.runActive);
    EXPECT_FALSE(st.run.PlaybackHalted);
    // During play the Play light is out and Stop is enabled; Play lights up again once stopped, as
    // the stop test shows.
    EXPECT_EQ(flow.lights(true), (PlaybackFlow::Lights{false, true, false}));
}

TEST_F(Playback, PauseKeepsTheResumePointOnAWholeSamplePairAndIgnoresTheStoppedRangesEnd) {
    struct Case {
        std::int32_t base, position, resume;
    };
    // The position is rounded down to a multiple of 4 and then added to the base: 12345 becomes
    // 12344, and 1000 more gives 13344. The last row shows that the sum itself is not rounded: 6
    // becomes 4 and 2002 + 4 is 2006, although 2002 + 6 = 2008 would already divide by 4.
    const Case cases[] = {{0, 0, 0}, {0, 3, 0}, {0, 4, 4}, {0, 7, 4}, {1000, 12345, 13344}, {2002, 6, 2006}};
    for (const Case& c : cases) {
        // Each pause moves the resume point, so the base has to be set again for every row.
        st.run.PlaybackBase = c.base;
        // The state goes to stopped before the voice stops, so its end message is ignored.
        EXPECT_EQ(flow.playPressed(true, span, c.position),
                  (Effects{SetRunActive{false}, SetState{kStopped}, StopVoice{}, RefreshLights{}, StopTimer{kProgress},
                           RepaintPanes{}}))
            << c.position;
        EXPECT_EQ(st.run.PlaybackBase, c.resume) << c.base << "+" << c.position;
        EXPECT_TRUE(st.run.PlaybackHalted);
        EXPECT_FALSE(st.text.runActive);
    }
}

TEST_F(Playback, TicksFillTheCurrentSentenceAndMoveTheRedOnAtEachChange) {
    flow.playPressed(false, span, 0);
    struct Case {
        std::int32_t position;
        Effects effects;
        // Expected state after the tick: the start of the current sentence, -1 when there is none,
        // and the position where the next change is due.
        std::int32_t current, next;
    };
    // Title at 0, sentences at 1000, 2000, 3000 of 800 bytes each.
    const Case cases[] = {
        {0, {BlackenSentence{-1}, HighlightCurrent{}}, -1, 1000},  // the first tick locates: between sentences
        {500, {}, -1, 1000},                                       // in a gap nothing is filled
        {1000, {BlackenSentence{-1}, HighlightCurrent{}}, 1000, 1800},
        {1400, {ProgressFill{1400}}, 1000, 1800},
        {1800, {BlackenSentence{1000}, HighlightCurrent{}}, -1, 2000},  // the heard sentence back in black
        {2100, {BlackenSentence{-1}, HighlightCurrent{}}, 2000, 2800},
    };
    // The rows depend on their order, since one flow runs through them all and each tick compares
    // its position with the change point the row before left. At 1400 the next change is still
    // 1800, so the sentence is only filled further; at 1800 it is reached and the sentence ends.
    for (const Case& c : cases) {
        EXPECT_EQ(flow.tick(c.position), c.effects) << c.position;
        EXPECT_EQ(st.text.currentSentenceStart, c.current) << c.position;
        EXPECT_EQ(st.text.nextChangePos, c.next) << c.position;
    }
}

TEST_F(Playback, TheEndOfTheLessonStopsOrLoops) {
    struct Case {
        const char* name;
        bool loop, halted;
        Effects effects;
        // Whether Stop can be pressed afterwards. A pause that came before the end message leaves
        // it enabled although the run is over; a plain end does not.
        bool stopEnabled;
    };
    const Case cases[] = {
        {"no loop",
         false,
         false,
         {BlackenSentence{-1}, CountStudyTime{}, StopTimer{kProgress}, SetRunActive{false}, RefreshLights{},
          RefreshPanes{}},
         false},
        {"loop", true, false, {BlackenSentence{-1}, PlayRange{span.start, span.end}}, true},
        {"loop but paused meanwhile",
         true,
         true,
         {BlackenSentence{-1}, CountStudyTime{}, StopTimer{kProgress}, SetRunActive{false}, RefreshLights{},
          RefreshPanes{}},
         true},
    };
    for (const Case& c : cases) {
        // A fresh state for each row, because playDone moves the resume point and ends the run.
        FlowState s;
        PlaybackFlow f{s.run, s.text, s.options, lesson.layout};
        s.options.LoopPlayback = c.loop;
        f.playPressed(false, span, 0);
        // Play left the next change at 0, so this one tick locates the gap behind the last
        // sentence, 3000 to 3800. The asserts guard the BlackenSentence{-1} that the rows expect.
        f.tick(3900);  // after the last sentence: the next change lies at the lesson's end
        ASSERT_EQ(s.text.currentSentenceStart, -1);
        ASSERT_EQ(s.text.nextChangePos, span.end);
        // Set after playPressed, which clears the flag; earlier, the paused row would turn into a
        // plain loop.
        s.run.PlaybackHalted = c.halted;
        EXPECT_EQ(f.playDone(span), c.effects) << c.name;
        EXPECT_EQ(s.text.currentSentenceStart, -1) << c.name;
        EXPECT_EQ(s.run.PlaybackBase, span.start) << c.name;  // the next play starts over
        EXPECT_EQ(f.lights(s.text.runActive).stopEnabled, c.stopEnabled) << c.name;
    }
}

TEST_F(Playback, AClickedSentencePlaysAloneAndKeepsTheTextTheClickMade) {
    flow.playPressed(false, span, 0);
    // The click comes while the lesson is playing, so the old run is shut down first, timer and
    // state before the voice, and then a new one is started over the sentence's own range.
    EXPECT_EQ(flow.sentenceClicked(2000, 2800),
              (Effects{StopTimer{kProgress}, SetState{kStopped}, PlaybackFlow::StopKeepingText{}, SetState{kPlaying},
                       SetRunActive{true}, HighlightCurrent{}, PlayRange{2000, 2800}, StartTimer{kProgress},
                       RefreshLights{}}));
    EXPECT_EQ(st.run.PlaybackBase, 2000);  // ticks count from the clicked sentence
    EXPECT_FALSE(st.run.PlaybackHalted);
    EXPECT_TRUE(flow.lights(true).stopEnabled);
}

TEST_F(Playback, StopGoesBackToTheLessonStartAndTheShellsStopDoesTheSame) {
    flow.playPressed(false, span, 0);
    // Pausing at 2404 moves the resume point away from the start, so the check below proves that
    // Stop brings it back.
    flow.playPressed(true, span, 2404);
    EXPECT_EQ(flow.stopPressed(span), (Effects{StopTimer{kProgress}, SetRunActive{false}, SetState{kStopped},
                                               StopVoice{}, RefreshLights{}, RepaintPanes{}}));
    EXPECT_EQ(st.run.PlaybackBase, span.start);
    EXPECT_FALSE(flow.lights(false).stopEnabled);
    EXPECT_TRUE(flow.lights(false).playLit);

    flow.playPressed(false, span, 0);
    st.run.SentenceCursor = 3;
    // Here the flow asks for a repaint alone; the resume point, the cursor and the halted flag are
    // changed directly in the state.
    EXPECT_EQ(flow.stoppedByShell(span), (Effects{RepaintPanes{}}));
    EXPECT_EQ(st.run.PlaybackBase, span.start);
    EXPECT_EQ(st.run.SentenceCursor, 1);
    EXPECT_TRUE(st.run.PlaybackHalted);
    EXPECT_FALSE(flow.lights(false).stopEnabled);
}

TEST_F(Playback, LoopSwitchesTheOptionAndItsLight) {
    EXPECT_EQ(flow.loopPressed(), (Effects{RefreshLights{}}));
    EXPECT_TRUE(st.options.LoopPlayback);
    EXPECT_TRUE(flow.lights(false).loopLit);
    // A second press turns the option off again, so the light follows the option and not the
    // number of presses.
    flow.loopPressed();
    EXPECT_FALSE(flow.lights(false).loopLit);
}

}  // namespace
}  // namespace zelk::flowtest
