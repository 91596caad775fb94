// Screen 4 as tables: Start asks with an empty box in the gap; an ASCII
// answer is judged by the key that completes it or by Enter, a Chinese or
// pinyin one once the box holds as many bytes; the verdict is shown, a right
// answer counted and rewarded, and the sentence plays again.
#include "QuestionFlowFixture.h"

namespace zelk::flowtest {
namespace {

using namespace zelk::flow;
using F = QuestionFlow;
using Effects = F::Effects;
constexpr std::string_view kAsk = "请在空白处填写所缺的单词";

struct DictationFlow : QuestionCase {
    F flow = flowOf(ModeDictation);
    // Sentence 1 reads `utf8`; asked first, its gap is its first word.
    void askSentenceOne(std::string_view utf8) {
        setEnglish(1, utf8);
        ask(1);
        ASSERT_FALSE(flow.startPressed(in(false, QuestionState::Stopped)).empty());
        ASSERT_EQ(flow.question().sentence, 1);
    }
    static F::AnswerKey key(const char* text, const char* box, int cursor = -1, bool enter = false) {
        F::AnswerKey k;
        k.enter = enter;
        k.text = QString::fromUtf8(text);
        k.box = QString::fromUtf8(box);
        k.cursor = cursor < 0 ? int(k.box.size()) : cursor;
        return k;
    }
    Effects judged(bool right, int points = 4) const {
        Effects e{F::FirstTry{1, right}};
        if (right) {
            e.insert(e.end(), {F::ShowHint{"正确"}, F::ShowRightMark{true}, F::AwardPoints{points}});
        } else {
            e.push_back(F::ShowHint{"错误"});
        }
        e.insert(e.end(), {F::ShowJudgedAnswer{right}, StopTimer{kPause}, SetState{kAnswered}, StopVoice{},
                           F::ResetChart{800}, PlayRange{1000, 1800}});
        return e;
    }
};

TEST_F(DictationFlow, StartAsksWithAnEmptyBoxInTheGapOrEndsWhenNothingCanBeAsked) {
    ask(1);
    EXPECT_EQ(flow.startPressed(in(false, QuestionState::Stopped)),
              (Effects{StopTimer{kPause}, SetRunActive{true}, StopVoice{}, SetState{kAsked}, F::ResetChart{800},
                       PlayRange{1000, 1800}, F::ResetAnswerBox{true}, F::ShowRightMark{false}, F::ShowHint{kAsk},
                       F::Redraw{}, F::RefreshButtons{}}));
    EXPECT_EQ(flow.question().words.answer, "sentence");
    EXPECT_EQ(flow.question().words.gapOffset, 0);
    // The screen's own text state is left as it was (the shell holds RunActive).
    EXPECT_FALSE(st.text.runActive);

    ownVoice = true;
    EXPECT_EQ(flow.startPressed(in(false, QuestionState::Stopped)),
              (Effects{StopTimer{kPause}, SetRunActive{true}, StopVoice{}, SetState{kAsked}, SetRunActive{false},
                       F::ShowMessage{"没有找到指定的声音"}, F::ResetAnswerBox{false}, F::ShowRightMark{false},
                       F::ShowHint{""}, F::RefreshButtons{}, F::Redraw{}, F::RefreshButtons{}}));
}

TEST_F(DictationFlow, AnAsciiAnswerIsJudgedByTheKeyThatCompletesItOrByEnter) {
    askSentenceOne("Word is here");
    ASSERT_EQ(flow.question().words.answer, "Word");
    struct Case {
        const char* name;
        F::AnswerKey key;
        std::optional<bool> right;  // nothing: the key is the box's own
    };
    auto k = [](const char* text, const char* box, int cursor = -1) { return key(text, box, cursor); };
    const Case cases[] = {
        {"a first key", k("w", ""), std::nullopt},
        {"one short of the answer", k("o", "w"), std::nullopt},
        {"the last key, any case", k("D", "wor"), true},
        {"the last key inserted at the cursor", k("o", "wrd", 1), true},
        {"a wrong last key", k("x", "wor"), false},
        {"a control character", k("\b", "wor"), std::nullopt},
        {"a key that types nothing", k("", "wor"), std::nullopt},
        {"Enter on a short answer", key("\r", "wo", -1, true), false},
        {"a box already holding the answer", k("s", "word"), std::nullopt},
    };
    bool tried = false;  // the review hears of the question's first try only
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        F::AnswerKey key = c.key;
        key.maxLength = 4;  // the box takes the answer's bytes
        const int takes = study[0].takeCount;
        Effects want;
        if (c.right) {
            want = judged(*c.right);
            if (tried) want.erase(want.begin());
            tried = true;
        }
        EXPECT_EQ(flow.keyPressed(in(), key), want);
        EXPECT_EQ(study[0].takeCount, takes + (c.right.value_or(false) ? 1 : 0));
    }
    // Once judged, keys are the box's own until the next question.
    EXPECT_EQ(flow.keyPressed(in(true, QuestionState::Answered), key("d", "wor")), Effects{});
    EXPECT_EQ(flow.answerEdited(in(), QStringLiteral("Word")), Effects{});  // not a Chinese answer
}

TEST_F(DictationFlow, AChineseOrPinyinAnswerIsJudgedWhenTheBoxHoldsAsManyBytes) {
    struct Case {
        const char* text;  // sentence 1, the gap its first word
        const char* box;
        std::optional<bool> right;
    };
    const Case cases[] = {
        {"你 好", "你", true},
        {"你 好", "我", false},
        {"你 好", "", std::nullopt},
        {"你 好", "你好", std::nullopt},
        // Tone-marked vowels are typed as the vowel and the tone digit.
        {"ǎ b", "a3", true},
        {"ǎ b", "a1", false},
        {"ǎ b", "a", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.box);
        st = {};
        askSentenceOne(c.text);
        QuestionInputs i = in();
        i.showChinese = true;
        EXPECT_EQ(flow.answerEdited(i, QString::fromUtf8(c.box)), c.right ? judged(*c.right, 2) : Effects{});
        EXPECT_EQ(flow.keyPressed(i, key("x", c.box)), Effects{});  // keys never judge a Chinese answer
    }
    // Stopped, the hint no longer asks: the box's text is not judged.
    askSentenceOne("你 好");
    flow.stopPressed();
    EXPECT_EQ(flow.answerEdited(in(), QStringLiteral("你")), Effects{});
}

TEST_F(DictationFlow, ThePauseAsksTheNextWithTheLightsAndTheChineseSwitchRedrawsTheLine) {
    ask(2);
    const Effects next = flow.pauseOver(in(true, QuestionState::Answered));
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.back(), F::Effect{RefreshLights{}});
    EXPECT_EQ(flow.question().sentence, 2);
    EXPECT_EQ(flow.chineseSwitched(true), (Effects{F::SetShown{true, false}, RefreshLights{}, F::Redraw{}}));
    EXPECT_EQ(flow.chineseSwitched(false), (Effects{F::SetShown{true, true}, RefreshLights{}, F::Redraw{}}));
}

}  // namespace
}  // namespace zelk::flowtest
