// Screen 9's rules as tables: Start, each tick of the answer clock through a
// whole paper (a section closed, counted down, heard again after a silence
// counted in ticks, the last one submitting the paper), Submit's marking,
// Stop's erased answers, the key toggle and when the key may be opened.
#include <functional>

#include "PaperFlowFixture.h"
#include "modes/MockTestFlow.h"
#include "modes/TestSession.h"

namespace zelk {

namespace flowtest {
namespace {

using namespace zelk::flow;
using Effects = MockTestFlow::Effects;
using Paper = TestPaperFlow;
constexpr auto kOpen = stateByte(PaperState::Open);
constexpr auto kAnswering = stateByte(PaperState::Answering);
constexpr auto kMarked = stateByte(PaperState::Marked);
constexpr auto kKey = stateByte(PaperState::ShowingKey);
constexpr auto kStopped = stateByte(PaperState::Stopped);
constexpr WindowTimer kClock = WindowTimer::AnswerClock;
constexpr std::int32_t kLessonEnd = 6000;

// session, paper and flow work on shared state, and the tests read the outcome from session and
// st.run. Members are built in declaration order, so session has to stand before paper, and paper
// before flow.
struct MockTest : ::testing::Test {
    PaperLesson paperLesson;
    FlowState st;
    TestSession session{nullptr};
    TestPaperFlow paper{session, kClock};
    MockTestFlow flow{st.run, paper};

    MockTest() { session.sync(&paperLesson.lesson, true); }

    // position counts from where the current play began, not from the lesson's start: with the
    // base at 2801, a position of 2000 means 4801.
    MockTestFlow::Tick tickIn(bool playing, std::int32_t position) const {
        MockTestFlow::Tick in;
        in.onPaper = true;
        in.playing = playing;
        in.playPosition = position;
        in.lessonStart = 0;
        in.lessonEnd = kLessonEnd;
        in.playTo = kLessonEnd;
        in.sentences = &paperLesson.lesson.sentences;
        return in;
    }
    // Writes by index and doesn't grow the list, so it takes no more answers than session.current
    // has slots, three with this paper.
    void answer(std::vector<std::string> answers) {
        for (std::size_t i = 0; i < answers.size(); ++i) session.current[i] = answers[i];
    }
};

TEST_F(MockTest, StartEmptiesTheAnswersAndPlaysTheRecordingWithTheClockRunning) {
    // Leftovers of an earlier sitting that Start has to clear; on a fresh session the checks below
    // would prove little.
    session.current = {"x", "y", ""};
    session.clock.currentSection = 3;
    session.clock.countdown = 7;
    st.run.PlaybackHalted = true;
    EXPECT_EQ(flow.startPressed(0, kLessonEnd),
              (Effects{StopVoice{}, SetRunActive{true}, SetState{kAnswering}, Paper::ClearBox{}, Paper::RefreshPaper{},
                       Paper::ScrollToBox{}, RefreshLights{}, Paper::ShowLabel{}, PlayRange{0, kLessonEnd},
                       StartTimer{kClock}}));
    // The answers are emptied, not removed: one slot per question stays for answer() to index.
    EXPECT_EQ(session.current, (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(session.currentQuestion, 1);
    EXPECT_EQ(session.clock.currentSection, 1);
    EXPECT_EQ(session.clock.countdown, 0);
    EXPECT_EQ(session.clock.playbackBase, 0);
    EXPECT_EQ(st.run.PlaybackBase, 0);
    EXPECT_FALSE(st.run.PlaybackHalted);
}

// The whole paper, tick by tick: what the screen is asked to do and where
// the section clock and the resume point stand after each tick.
TEST_F(MockTest, TheClockTakesThePaperSectionBySectionAndSubmitsAfterTheLast) {
    flow.startPressed(0, kLessonEnd);
    // Rows build on each other, since flow and session are kept from row to row: adding or moving
    // one changes what later rows must expect. The last four fields are the values after the tick.
    struct Row {
        const char* what;
        bool playing;
        std::int32_t position;
        Effects effects;
        int section;
        std::int32_t base;
        bool halted;
        int replayWait;
    };
    const std::string one = countdownText(2), zero = countdownText(0);
    // Pins the wording once, as the rows compare against countdownText itself. The count is in
    // half seconds and the label in whole ones, rounded down: 3 and 2 left read 1 second, 1 and 0
    // read 0.
    ASSERT_EQ(one, "等待答题 1 秒");
    // Section 1 ends at 2000 + 800 = 2800, so 2801 closes it and becomes the base. Its 2 seconds
    // are 4 ticks. Section 2 resumes there: 2801 + 2000 = 4801 passes the prompt's end at 4800, so
    // the base goes back to sentence 3 at 3000 for the second hearing. There 3000 + 900 = 3900 is
    // past that sentence's end, 3800, so the section closes and the base skips the prompt to 4801.
    // Section 3 runs to 5800; playing false then counts as the lesson's end, 6000, and closes it.
    const Row rows[] = {
        {"section 1 playing", true, 2000, {Paper::ShowLabel{}}, 1, 0, false, 0},
        {"past its sentences: closed", true, 2801, {Paper::ShowLabel{}, StopVoice{}}, 2, 2801, true, 0},
        {"countdown 3 half seconds", false, 0, {Paper::ShowLabel{one}}, 2, 2801, true, 0},
        {"countdown 2", false, 0, {Paper::ShowLabel{one}}, 2, 2801, true, 0},
        {"countdown 1", false, 0, {Paper::ShowLabel{zero}}, 2, 2801, true, 0},
        {"countdown 0", false, 0, {Paper::ShowLabel{zero}}, 2, 2801, true, 0},
        {"section 2 plays on from the close, brought up on the paper",
         false, 0, {Paper::ShowLabel{}, PlayRange{2801, kLessonEnd}, Paper::ShowSection{2}}, 2, 2801, false, 0},
        {"in its sentence", true, 1000, {Paper::ShowLabel{}}, 2, 2801, false, 0},
        {"past its prompt: stopped, to be heard again", true, 2000, {Paper::ShowLabel{}, StopVoice{}}, 2, 3000, false, 4},
        {"silence 1", false, 0, {}, 2, 3000, false, 3},
        {"silence 2", false, 0, {}, 2, 3000, false, 2},
        {"silence 3", false, 0, {}, 2, 3000, false, 1},
        {"two seconds on: heard again from its sentence", false, 0, {PlayRange{3000, kLessonEnd}}, 2, 3000, false, 0},
        {"heard again, the prompt not replayed", true, 500, {Paper::ShowLabel{}}, 2, 3000, false, 0},
        {"closed at its prompt's end, no answer time", true, 900, {Paper::ShowLabel{}, StopVoice{}}, 3, 4801, true, 0},
        {"section 3 plays", false, 0, {Paper::ShowLabel{}, PlayRange{4801, kLessonEnd}, Paper::ShowSection{3}}, 3, 4801, false, 0},
        // The player reports nothing once the recording ran out: its end counts.
        {"recording ran out", false, 0, {Paper::ShowLabel{}, StopVoice{}}, 4, 5801, true, 0},
        {"past the last section", false, 0, {Paper::ShowLabel{}, StopTimer{kClock}, Paper::SubmitPaper{}}, 4, 5801, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(flow.tick(tickIn(r.playing, r.position)), r.effects);
        EXPECT_EQ(session.clock.currentSection, r.section);
        EXPECT_EQ(st.run.PlaybackBase, r.base);
        EXPECT_EQ(st.run.PlaybackHalted, r.halted);
        EXPECT_EQ(flow.replayWait(), r.replayWait);
    }
}

// Anything that ends the run during the silence before a section is heard
// again has the last word: the section is not played after it.
TEST_F(MockTest, TheSilenceBeforeAReplayEndsWithTheRun) {
    struct Case {
        const char* what;
        std::function<Effects()> event;
    };
    const Case cases[] = {
        {"stop", [&] { return flow.stopPressed(); }},
        {"submit", [&] { return flow.submitPressed(); }},
        {"key", [&] { return flow.keyPressed(kAnswering); }},
        {"screen left", [&] { return flow.left(); }},
        {"screen entered again", [&] { return flow.entered(); }},
        {"off its screen", [&] { return flow.tick(MockTestFlow::Tick{}); }},
        {"started again", [&] { return flow.startPressed(0, kLessonEnd); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        flow.startPressed(0, kLessonEnd);
        session.clock.currentSection = 2;
        // Jumps straight to section 2 instead of ticking through section 1: position 2000 from
        // 2801 is 4801, past the prompt's end at 4800, which starts the 4-tick silence.
        session.clock.playbackBase = session.clock.sectionMark = 2801;
        ASSERT_EQ(flow.tick(tickIn(true, 2000)), (Effects{Paper::ShowLabel{}, StopVoice{}}));
        ASSERT_EQ(flow.replayWait(), 4);
        // One tick of silence passes, so the event falls in the middle of the wait, with 3 ticks
        // left.
        flow.tick(tickIn(false, 0));
        c.event();
        EXPECT_EQ(flow.replayWait(), 0);
        // Started afresh, the first ticks only follow section 1.
        flow.startPressed(0, kLessonEnd);
        // Four ticks cover the full length of a wait, so a leftover one would show up here as a
        // PlayRange.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(flow.tick(tickIn(true, 100)), (Effects{Paper::ShowLabel{}}));
    }
}

TEST_F(MockTest, OffItsScreenOrWithoutAPaperTheClockStopsItself) {
    flow.startPressed(0, kLessonEnd);
    MockTestFlow::Tick off = tickIn(true, 2000);
    off.onPaper = false;
    EXPECT_EQ(flow.tick(off), (Effects{StopTimer{kClock}, Paper::ShowLabel{}}));
    EXPECT_EQ(session.clock.currentSection, 1);  // nothing stepped

    // A paper without sections is done at the first tick and has nothing to submit.
    PaperLesson bare;
    // The lesson holds its paper as tables, so it is parsed, stripped of its sections and turned
    // back into tables.
    TestPaper none = parseTestPaper(bare.lesson.tests);
    none.sections.clear();
    bare.lesson.tests = paperTables(none);
    bare.lesson.lessonIndex = 2;
    session.sync(&bare.lesson, true);
    flow.startPressed(0, kLessonEnd);
    // Section 1 is already past the last one here. The timer stops, but no SubmitPaper follows as
    // it does at the end of a full paper.
    EXPECT_EQ(flow.tick(tickIn(true, 100)), (Effects{Paper::ShowLabel{}, StopTimer{kClock}}));
}

TEST_F(MockTest, SubmitMarksEveryQuestionAndShowsTheScore) {
    flow.startPressed(0, kLessonEnd);
    session.currentQuestion = 2;
    answer({"Three", "c", ""});  // right ignoring case, wrong, not answered
    // Submit begins with the same four steps as Stop, through kStopped, and then sets kMarked. The
    // score is 2 out of 2 + 3 + 5 = 10, from the first answer alone.
    EXPECT_EQ(flow.submitPressed(),
              (Effects{SetState{kStopped}, StopVoice{}, StopTimer{kClock}, SetRunActive{false}, SetState{kMarked},
                       Paper::ClearBox{}, Paper::ShowLabel{}, Paper::AwardPoints{4}, Paper::AwardPoints{1},
                       Paper::RefreshPaper{}, RefreshLights{}, Paper::ShowLabel{scoreText(10, 2)}}));
    EXPECT_EQ(scoreText(10, 2), "总分：10   得分：2");
    EXPECT_EQ(session.currentQuestion, 0);
    EXPECT_EQ(session.submitted, (std::vector<std::string>{"Three", "c", ""}));
    // A later sitting's empty answer leaves the one submitted before.
    answer({"", "B", ""});
    // The first slot keeps Three because the new answer is empty; the second changes from c to B.
    paper.submit();
    EXPECT_EQ(session.submitted, (std::vector<std::string>{"Three", "B", ""}));
}

TEST_F(MockTest, StopErasesTheAnswersTheKeyTogglesAndKeepsThem) {
    flow.startPressed(0, kLessonEnd);
    answer({"three", "B", "nine"});
    session.currentQuestion = 3;
    // Unlike Stop, opening the key leaves the answers alone; it ends the run and deselects the
    // question.
    EXPECT_EQ(flow.keyPressed(kAnswering),
              (Effects{StopVoice{}, SetRunActive{false}, StopTimer{kClock}, SetState{kKey}, Paper::ClearBox{},
                       Paper::RefreshPaper{}, RefreshLights{}}));
    EXPECT_EQ(session.current, (std::vector<std::string>{"three", "B", "nine"}));
    EXPECT_EQ(session.currentQuestion, 0);
    struct Case {
        std::uint8_t now, next;
    };
    // Index 3 is the SetState in the list checked above; if that order changes, std::get throws.
    // The state is passed in, so the presses don't depend on each other.
    for (const Case c : {Case{kKey, kOpen}, Case{kOpen, kKey}, Case{kMarked, kKey}})
        EXPECT_EQ(std::get<SetState>(flow.keyPressed(c.now)[3]).state, c.next) << int(c.now);

    flow.startPressed(0, kLessonEnd);
    answer({"three", "", ""});
    session.currentQuestion = 2;
    // The state passes through kStopped and settles on kOpen, where Submit settles on kMarked.
    EXPECT_EQ(flow.stopPressed(),
              (Effects{SetState{kStopped}, StopVoice{}, StopTimer{kClock}, SetRunActive{false}, SetState{kOpen},
                       Paper::ClearBox{}, Paper::RefreshPaper{}, RefreshLights{}, Paper::ShowLabel{}}));
    EXPECT_EQ(session.current, (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(session.currentQuestion, 0);
}

TEST_F(MockTest, EnteringOpensThePaperWithTheKeyClosedUntilTheTestIsSat) {
    // Leftovers that entering has to reset: a halted playback, a selected question and a drill
    // section.
    st.run.PlaybackHalted = true;
    session.currentQuestion = 2;
    session.drillSection = 1;
    EXPECT_EQ(flow.entered(),
              (Effects{SetState{kOpen}, Paper::ClearBox{}, Paper::RefreshPaper{}, Paper::ShowLabel{}, RefreshLights{}}));
    EXPECT_FALSE(st.run.PlaybackHalted);
    EXPECT_EQ(session.currentQuestion, 0);
    EXPECT_EQ(session.drillSection, 0);

    struct Case {
        const char* what;
        bool started;
        std::vector<std::string> submitted;
        std::uint8_t state;
        bool available;
    };
    // One reason is enough to open the key: a started test, the key already on show, or a single
    // non-empty answer among those submitted before.
    const Case cases[] = {
        {"not sat", false, {"", "", ""}, kOpen, false},
        {"started", true, {"", "", ""}, kAnswering, true},
        {"the key already shown", false, {"", "", ""}, kKey, true},
        {"answers submitted at an earlier sitting", false, {"", "B", ""}, kOpen, true},
    };
    for (const Case& c : cases) {
        flow.entered();
        session.submitted = c.submitted;
        if (c.started) flow.startPressed(0, kLessonEnd);
        EXPECT_EQ(flow.keyAvailable(c.state), c.available) << c.what;
    }
}

}  // namespace
}  // namespace flowtest
}  // namespace zelk
