// Screen 3 as tables: Start asks a question with the text cleared and
// scrolled; a click in the text is a hit (right, counted, rewarded) or a
// miss (told), and either way the question plays again.
#include "QuestionFlowFixture.h"

namespace zelk::flowtest {
namespace {

using namespace zelk::flow;
using F = QuestionFlow;
using Effects = F::Effects;
constexpr std::string_view kAsk = "请在下面字幕上点选您所听到的句子";
constexpr std::string_view kMiss = "不对，请再听一遍，然后点选您听到的句子。";

struct ListenPickFlow : QuestionCase {
    F flow = flowOf(ModeListenPick);
    // A point inside the first run of sentence s in the English pane.
    std::pair<int, int> pointOf(int s) const {
        const TextRun& r = lesson.layout.pane(PaneEnglish).run(lesson.layout.firstRun(s, PaneEnglish));
        return {r.x + 2, r.y + 2};
    }
};

TEST_F(ListenPickFlow, StartAsksWithTheTextClearedAndScrolledOrEndsWhenNothingCanBeAsked) {
    ask(2);
    // Sentence 2 runs from 2000 to 2800, so the chart is reset to 800. The list is compared whole
    // and in order: timer, colours and voice are cleared before the new state is set and the sound
    // starts.
    EXPECT_EQ(flow.startPressed(in(false, QuestionState::Stopped)),
              (Effects{SetRunActive{true}, StopTimer{kPause}, F::ClearAnswerColours{}, StopVoice{}, SetState{kAsked},
                       F::ResetChart{800}, PlayRange{2000, 2800}, F::ScrollAtRandom{}, F::ShowRightMark{false},
                       F::ShowHint{kAsk}, F::Redraw{}, F::RefreshButtons{}}));
    EXPECT_TRUE(st.text.runActive);
    EXPECT_EQ(flow.questionPoint(false), pointOf(2));

    ownVoice = true;  // and no take recorded
    // The opening steps match a good Start, then the missing take ends the run: the flag set true
    // goes back to false, a message replaces chart and sound, and the hint is emptied. The
    // question is dropped, so questionPoint has nothing to return.
    EXPECT_EQ(flow.startPressed(in(false, QuestionState::Stopped)),
              (Effects{SetRunActive{true}, StopTimer{kPause}, F::ClearAnswerColours{}, StopVoice{}, SetState{kAsked},
                       SetRunActive{false}, F::ShowMessage{"没有找到指定的声音"}, F::ShowRightMark{false},
                       F::ShowHint{""}, F::Redraw{}, F::RefreshButtons{}, F::RefreshButtons{}}));
    EXPECT_FALSE(st.text.runActive);
    EXPECT_EQ(flow.questionPoint(false), std::nullopt);
}

TEST_F(ListenPickFlow, AHitIsRightCountedAndRewardedAMissIsToldAndBothPlayTheQuestionAgain) {
    struct Case {
        const char* name;
        int clicked;  // sentence under the click, 0: outside the text
        bool showEnglish, own;
        Effects effects;
    };
    // Tail shared by hits and misses, appended to each row's effects below; the rows list just
    // what comes before it.
    const Effects replay{StopTimer{kPause}, StopVoice{}, F::ResetChart{800}, PlayRange{2000, 2800}};
    const Case cases[] = {
        {"miss on another sentence", 1, true, false, {F::FirstTry{2, false}, F::ShowHint{kMiss}}},
        {"miss outside the text", 0, true, false, {F::FirstTry{2, false}, F::ShowHint{kMiss}}},
        {"hit", 2, true, false,
         {F::FirstTry{2, true}, F::ShowHint{"正确"}, F::ShowRightMark{true}, SetState{kAnswered}, F::AwardPoints{2},
          HighlightCurrent{}, F::RedSentence{2000}}},
        {"hit with the English hidden", 2, false, false,
         {F::FirstTry{2, true}, F::ShowHint{"正确"}, F::ShowRightMark{true}, SetState{kAnswered}, F::AwardPoints{4},
          HighlightCurrent{},
          F::RedSentence{2000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two rows are hits and a hit adds 1 to both counters, so without this reset the second
        // would read 2 instead of 1.
        st = {};
        study[1].screenTakes = {};
        study[1].takeCount = 0;
        ask(2);
        ASSERT_FALSE(flow.startPressed(in()).empty());
        // 0 names no sentence, so it can't go through pointOf; y = 4000 puts the click outside the
        // text.
        const auto [x, y] = c.clicked ? pointOf(c.clicked) : std::pair{2, 4000};
        QuestionInputs i = in();
        i.showEnglish = c.showEnglish;
        Effects want = c.effects;
        want.insert(want.end(), replay.begin(), replay.end());
        EXPECT_EQ(flow.textPressed(i, true, false, x, y), want);
        const bool hit = c.clicked == 2;
        EXPECT_EQ(study[1].screenTakes[2], hit ? 1 : 0);
        EXPECT_EQ(study[1].takeCount, hit ? 1 : 0);
        // A hit marks sentence 2 by its start and sets the next change at its end, 2000 + 800 =
        // 2800. After a miss the start reads -1: no sentence is marked.
        EXPECT_EQ(st.text.currentSentenceStart, hit ? 2000 : -1);
        if (hit) {
            EXPECT_EQ(st.text.nextChangePos, 2800);
        }
        EXPECT_FALSE(st.run.PlaybackHalted);
    }
}

// The review schedule hears of the first click only: a miss, then a hit, is a miss.
TEST_F(ListenPickFlow, OnlyTheFirstClickOfAQuestionIsItsFirstTry) {
    ask(2);
    flow.startPressed(in());
    // Picks out the FirstTry effects, so the checks below don't depend on the hints, points and
    // replay around them.
    auto firstTries = [](const Effects& got) {
        std::vector<F::FirstTry> out;
        for (const F::Effect& e : got)
            if (const auto* t = std::get_if<F::FirstTry>(&e)) out.push_back(*t);
        return out;
    };
    const auto [missX, missY] = pointOf(1);
    // FirstTry carries the sentence asked, 2, not the one clicked, 1.
    EXPECT_EQ(firstTries(flow.textPressed(in(), true, false, missX, missY)), (std::vector<F::FirstTry>{{2, false}}));
    const auto [x, y] = pointOf(2);
    EXPECT_TRUE(firstTries(flow.textPressed(in(), true, false, x, y)).empty());
    // The next question has a first try of its own.
    ask(2);
    // Ending the pause in the answered state moves on to a new question. It is sentence 2 again,
    // so x and y still hit.
    flow.pauseOver(in(true, QuestionState::Answered));
    EXPECT_EQ(firstTries(flow.textPressed(in(), true, false, x, y)), (std::vector<F::FirstTry>{{2, true}}));
}

TEST_F(ListenPickFlow, ClicksThatAreNoAnswerChangeNothing) {
    ask(2);
    flow.startPressed(in());
    const auto [x, y] = pointOf(2);
    struct Case {
        const char* name;
        bool left, running;
        QuestionState state;
    };
    // Each row breaks one condition of a valid answer (left button, running, asked) and keeps the
    // other two. The point lies on the asked sentence, so nothing else can hold the click back.
    const Case cases[] = {
        {"right button", false, true, QuestionState::Asked},
        {"already answered", true, true, QuestionState::Answered},
        {"not running", true, false, QuestionState::Asked},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(flow.textPressed(in(c.running, c.state), c.left, false, x, y), Effects{}) << c.name;
        EXPECT_EQ(study[1].takeCount, 0) << c.name;
    }
    // entered() drops the question, so a click that would otherwise be a hit yields no effects.
    flow.entered();  // no question
    EXPECT_EQ(flow.textPressed(in(), true, false, x, y), Effects{});
}

TEST_F(ListenPickFlow, TheOwnVoiceEarnsTwoMore) {
    ownVoice = true;
    study[1].segments[kQuestionSlot] = 4;
    takes = {{4, true}};
    ask(1);
    flow.startPressed(in());
    ASSERT_EQ(flow.question().sentence, 2);
    const auto [x, y] = pointOf(2);
    const Effects got = flow.textPressed(in(), true, false, x, y);
    // The two 4s are unrelated: here it is the 2 points of a plain hit plus 2 for the own voice,
    // below it is the take number set up above.
    EXPECT_NE(std::find(got.begin(), got.end(), F::Effect{F::AwardPoints{4}}), got.end());
    EXPECT_EQ(got.back(), F::Effect{F::PlayOwnTake{4}});
}

}  // namespace
}  // namespace zelk::flowtest
