// What the three question screens share, as tables: a question chosen and
// played from the lesson or from the learner's own take, nothing to ask,
// replay, stop, delete, the end of a replay and the step pause, the lights.
#include "QuestionFlowFixture.h"

namespace zelk::flowtest {
namespace {

using namespace zelk::flow;
using F = QuestionFlow;
using Effects = F::Effects;
using Effect = F::Effect;
// It tells the learner that the chosen voice was not found, and serves for a missing lesson and a
// lesson of headings as well.
constexpr std::string_view kNoVoice = "没有找到指定的声音";

struct QuestionFlowShared : QuestionCase {};

TEST_F(QuestionFlowShared, TheQuestionIsPlayedFromTheLessonOrFromTheOwnTakeOfItsSentence) {
    struct Case {
        const char* name;
        bool own;
        std::map<int, bool> takes;  // segment -> recorded
        std::map<int, int> segments;  // sentence -> its screen-2 segment
        // A 1-based place among the candidates, not a sentence number. In the row with takes for
        // sentences 1 and 3, place 2 is sentence 3; in the row where sentence 1's take is empty,
        // sentence 3 is the one candidate and place 1 finds it.
        int draw;                     // among the candidates
        int asked;
        // What follows the shared StopVoice and SetState. The lesson voice resets the chart to the
        // sentence's length, 2800 - 2000 = 800 bytes, and plays that range; an own take is played
        // by its segment, with no chart reset.
        Effects play;
    };
    const Case cases[] = {
        {"lesson voice", false, {}, {}, 2, 2, {F::ResetChart{800}, PlayRange{2000, 2800}}},
        {"lesson voice ignores takes", false, {{7, true}}, {{1, 7}}, 3, 3, {F::ResetChart{800}, PlayRange{3000, 3800}}},
        // Only sentences with a recorded take are candidates: the one draw falls on sentence 3.
        {"own take", true, {{7, true}, {9, true}}, {{1, 7}, {3, 9}}, 2, 3, {F::PlayOwnTake{9}}},
        {"own take skips an empty one", true, {{7, false}, {9, true}}, {{1, 7}, {3, 9}}, 1, 3, {F::PlayOwnTake{9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        st = {};
        // Keeps the first run from the layout and puts the rest back to defaults. A segment or
        // last choice left from the row before would change which sentences can be drawn.
        for (SentenceStudy& r : study) r = SentenceStudy{r.firstRunEnglish};
        for (auto [s, seg] : c.segments) study[std::size_t(s - 1)].segments[kQuestionSlot] = seg;
        takes = c.takes;
        ownVoice = c.own;
        ask(c.draw);
        F flow = flowOf(ModeListenPick);
        const Effects got = flow.ask(in());
        Effects want{StopVoice{}, SetState{kAsked}};
        want.insert(want.end(), c.play.begin(), c.play.end());
        EXPECT_EQ(got, want);
        EXPECT_EQ(flow.question().sentence, c.asked);
        EXPECT_EQ(flow.question().english, "sentence " + std::to_string(c.asked));
        EXPECT_EQ(st.run.SentenceCursor, c.asked);
        // The text state gets the sentence's range in the lesson even when the learner's own take
        // is heard: sentence 3 gives 3000 to 3800 in both cases.
        EXPECT_EQ(st.text.playFrom, c.asked * 1000);
        EXPECT_EQ(st.text.playTo, c.asked * 1000 + 800);
        EXPECT_EQ(st.text.currentSentenceStart, -1);
        EXPECT_FALSE(st.run.PlaybackHalted);
        EXPECT_EQ(flow.playingOwnTake(), c.own);
        if (c.own) {
            EXPECT_EQ(st.run.CurrentSegment, study[std::size_t(c.asked - 1)].segments[kQuestionSlot]);
        }
        // The chosen sentence's last choice is now: it is due later than the others.
        EXPECT_NE(study[std::size_t(c.asked - 1)].lastChoice.date, 0);
    }
}

TEST_F(QuestionFlowShared, NothingToAskEndsTheRunWithAMessage) {
    struct Case {
        const char* name;
        bool own, lesson;
        std::map<int, bool> takes;
    };
    const Case cases[] = {
        {"own voice without takes", true, true, {}},
        {"own voice with empty takes only", true, true, {{5, false}}},
        {"no lesson", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ownVoice = c.own;
        takes = c.takes;
        // Every sentence points to segment 5, so in the own voice rows it is the missing or empty
        // take, not a missing segment, that leaves nothing to ask.
        for (SentenceStudy& r : study) r.segments[kQuestionSlot] = 5;
        // Switched on beforehand, so that the false checked below must come from ask.
        st.text.runActive = true;
        F flow = flowOf(ModeListenPick);
        QuestionInputs i = in();
        if (!c.lesson) i.lesson = nullptr;
        // The voice is stopped and the state set to asked even though no question is found; ending
        // the run and showing the message come after that.
        EXPECT_EQ(flow.ask(i), (Effects{StopVoice{}, SetState{kAsked}, SetRunActive{false}, F::ShowMessage{kNoVoice}}));
        // Sentences count from 1, so 0 stands for no question.
        EXPECT_EQ(flow.question().sentence, 0);
        EXPECT_FALSE(st.text.runActive);
        EXPECT_TRUE(st.run.PlaybackHalted);
    }
}

TEST_F(QuestionFlowShared, HeadingsOnlyLeaveNothingToAsk) {
    // The sentences keep their text and sound, and the lesson voice is in use, so their kind alone
    // rules them out.
    for (Sentence& s : lesson.lesson.sentences) s.kind = 16;
    F flow = flowOf(ModeListenPick);
    EXPECT_EQ(flow.ask(in()).back(), Effect{F::ShowMessage{kNoVoice}});
}

TEST_F(QuestionFlowShared, ReplayStopAndDelete) {
    ownVoice = true;
    // Index 1 is sentence 2. It is the one sentence with a take, hence the one candidate, and
    // draws the same however often the rows have asked before.
    study[1].segments[kQuestionSlot] = 12;
    takes = {{12, true}};
    ask(1);
    struct Case {
        const char* name;
        PracticeMode screen;
        bool asked;  // a question stands
        // A plain function pointer is enough because the lambdas capture nothing.
        Effects (*press)(F&, const QuestionInputs&);
        Effects effects;
        bool runActiveAfter;
    };
    const Case cases[] = {
        {"replay", ModeListenPick, true, [](F& f, const QuestionInputs& i) { return f.replayPressed(i); },
         {StopTimer{kPause}, StopVoice{}, F::PlayOwnTake{12}}, true},
        {"replay on dictation takes the keys back to the box", ModeDictation, true,
         [](F& f, const QuestionInputs& i) { return f.replayPressed(i); },
         {StopTimer{kPause}, StopVoice{}, F::FocusAnswerBox{}, F::PlayOwnTake{12}}, true},
        {"replay without a question only stops", ModeListenPick, false,
         [](F& f, const QuestionInputs& i) { return f.replayPressed(i); }, {StopTimer{kPause}, StopVoice{}}, true},
        {"stop", ModeListenPick, true, [](F& f, const QuestionInputs&) { return f.stopPressed(); },
         {StopTimer{kPause}, SetRunActive{false}, StopVoice{}, F::ShowHint{""}, F::Redraw{}, F::RefreshButtons{}},
         false},
        {"delete throws the question's take away", ModeListenPick, true,
         [](F& f, const QuestionInputs& i) { return f.deletePressed(i); },
         {StopTimer{kPause}, StopVoice{}, SetRunActive{false}, F::ShowHint{""}, F::DeleteTake{12},
          F::CountDiscarded{}, F::Redraw{}, F::RefreshButtons{}},
         false},
        {"delete without a question deletes nothing", ModeListenPick, false,
         [](F& f, const QuestionInputs& i) { return f.deletePressed(i); },
         {StopTimer{kPause}, StopVoice{}, SetRunActive{false}, F::ShowHint{""}, F::CountDiscarded{}, F::Redraw{},
          F::RefreshButtons{}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new flow has no question, which is what the rows with asked set to false rely on.
        F flow = flowOf(c.screen);
        if (c.asked) {
            // Stops the test if the question is not segment 12's take, since the effects in the
            // rows name that segment.
            ASSERT_EQ(flow.ask(in()).back(), Effect{F::PlayOwnTake{12}});
        }
        st.text.runActive = true;
        EXPECT_EQ(c.press(flow, in()), c.effects);
        EXPECT_EQ(st.text.runActive, c.runActiveAfter);
        // Playback is left going in one situation, a replay with a question standing. A replay
        // without one has nothing to start, and stop and delete halt it.
        EXPECT_EQ(st.run.PlaybackHalted, !(c.asked && c.runActiveAfter));
    }
}

TEST_F(QuestionFlowShared, TheEndOfAnAnsweredQuestionsReplayStartsThePauseAndThePauseAsksTheNext) {
    F flow = flowOf(ModeListenPick);
    struct Case {
        QuestionState state;
        Effects effects;
    };
    // Until the question is answered, the end of a replay starts no pause, so the screen waits for
    // the learner instead of moving on.
    const Case ends[] = {
        {QuestionState::Asked, {F::RedrawWaveViews{}}},
        {QuestionState::Answered, {StartTimer{kPause}, F::RedrawWaveViews{}}},
    };
    for (const Case& c : ends) {
        // Cleared for each row, so that the flag found set afterwards is playDone's doing.
        st.run.PlaybackHalted = false;
        EXPECT_EQ(flow.playDone(in(true, c.state)), c.effects) << int(c.state);
        EXPECT_TRUE(st.run.PlaybackHalted);
    }
    // Stopped meanwhile: the pause only ends.
    EXPECT_EQ(flow.pauseOver(in(false, QuestionState::Answered)), (Effects{StopTimer{kPause}}));
    EXPECT_EQ(flow.question().sentence, 0);
    // Draws the second sentence, which explains the range 2000 to 2800 looked for below.
    ask(2);
    const Effects next = flow.pauseOver(in(true, QuestionState::Answered));
    ASSERT_FALSE(next.empty());
    // The timer has to be stopped before the next question is asked, or the pause could end a
    // second time during it.
    EXPECT_EQ(next.front(), Effect{StopTimer{kPause}});
    // Looks for the range alone, as the full order of an asked question's effects is checked in
    // the first test.
    EXPECT_NE(std::find(next.begin(), next.end(), Effect{PlayRange{2000, 2800}}), next.end());
    EXPECT_EQ(flow.question().sentence, 2);
}

TEST_F(QuestionFlowShared, LightsFollowTheRunAndTheVoiceSwitchOfAllThreeScreens) {
    struct Case {
        PracticeMode screen;
        bool run, own;
        F::Lights lights;
    };
    // The Start light differs by screen: ModeListenPick lights it while stopped, the other two
    // while running. The voice switches can be used only while stopped, stop and replay only
    // during a run, and delete needs both a run and the own voice.
    const Case cases[] = {
        // start lit, voice switches enabled, own lit, stop, replay, delete
        {ModeListenPick, false, false, {true, true, false, false, false, false}},
        {ModeListenPick, true, false, {false, false, false, true, true, false}},
        {ModeListenPick, true, true, {false, false, true, true, true, true}},
        {ModeDictation, false, true, {false, true, true, false, false, false}},
        {ModeDictation, true, false, {true, false, false, true, true, false}},
        {ModeAssemble, true, true, {true, false, true, true, true, true}},
    };
    for (const Case& c : cases) {
        ownVoice = c.own;
        EXPECT_EQ(flowOf(c.screen).lights(c.run), c.lights) << c.screen << c.run << c.own;
    }
    // One switch for the three screens.
    ownVoice = false;
    // Both flows are alive at once, so a switch made through one must be seen by the other without
    // building it again. The voice goes on through listen and off through dictation.
    F listen = flowOf(ModeListenPick), dictation = flowOf(ModeDictation);
    EXPECT_EQ(listen.voiceSwitched(), (Effects{RefreshLights{}}));
    EXPECT_TRUE(dictation.lights(true).deleteEnabled);
    dictation.voiceSwitched();
    EXPECT_FALSE(listen.lights(true).ownVoiceLit);
}

TEST_F(QuestionFlowShared, EnteringForgetsTheQuestionAndTheShellsStopAndResetClearTheHintAndTheMark) {
    F flow = flowOf(ModeListenPick);
    ask(1);
    flow.ask(in());
    // A question, a chart state other than 0 and an active run are put in place first, so that
    // entered has something to clear.
    st.run.ChartState = 2;
    st.text.runActive = true;
    EXPECT_EQ(flow.entered(), (Effects{F::ShowRightMark{false}, F::ShowHint{"请点击“开始”按钮开始听辨句子。"}, F::Redraw{}}));
    EXPECT_EQ(flow.question().sentence, 0);
    EXPECT_EQ(st.run.ChartState, 0);
    EXPECT_FALSE(st.text.runActive);
    // The shell's stop clears the hint and leaves the mark alone; the reset below does the
    // opposite.
    EXPECT_EQ(flow.stoppedByShell(), (Effects{F::ShowHint{""}}));
    EXPECT_EQ(flow.screensReset(), (Effects{F::ShowRightMark{false}}));
}

}  // namespace
}  // namespace zelk::flowtest
