// Screen 11's rules as tables: entering asks the first word of the range and
// plays it, a spelling or a meaning answered once moves the word's score by
// the step the helping switches give, the delay and the range boxes, and a
// range without words where nothing can be answered.
#include <deque>

#include "FlowFixture.h"
#include "modes/WordTrainerFlow.h"

namespace zelk {

inline std::ostream& operator<<(std::ostream& os, const WordTrainerFlow::SetDelay& e) {
    return os << "SetDelay(" << e.ms << ")";
}
inline std::ostream& operator<<(std::ostream& os, const WordTrainerFlow::ClearTexts&) { return os << "ClearTexts"; }
inline std::ostream& operator<<(std::ostream& os, const WordTrainerFlow::HideMarks&) { return os << "HideMarks"; }
inline std::ostream& operator<<(std::ostream& os, const WordTrainerFlow::ShowMark& e) {
    return os << "ShowMark(" << e.right << ")";
}
inline std::ostream& operator<<(std::ostream& os, const WordTrainerFlow::ShowQuestion&) { return os << "ShowQuestion"; }
inline std::ostream& operator<<(std::ostream& os, const WordTrainerFlow::PlayWord& e) {
    return os << "PlayWord(" << e.book << "," << e.recordNumber << ")";
}
inline std::ostream& operator<<(std::ostream& os, const WordTrainerFlow::StopWord&) { return os << "StopWord"; }
inline std::ostream& operator<<(std::ostream& os, const WordTrainerFlow::RefreshScreen&) { return os << "RefreshScreen"; }
inline std::ostream& operator<<(std::ostream& os, const WordTrainerFlow::FocusBox&) { return os << "FocusBox"; }
inline std::ostream& operator<<(std::ostream& os, const WordTrainerFlow::ShowSpelling& e) {
    return os << "ShowSpelling(" << e.right << ")";
}
inline std::ostream& operator<<(std::ostream& os, const WordTrainerFlow::LockOptions&) { return os << "LockOptions"; }
inline std::ostream& operator<<(std::ostream& os, const WordTrainerFlow::WordReviewed& e) {
    return os << "WordReviewed(" << e.book << "," << e.word << "," << e.spelling << "," << e.right << "," << e.seconds
              << ")";
}

namespace flowtest {
namespace {

using namespace zelk::flow;
using W = WordTrainerFlow;
using Effects = W::Effects;
constexpr WindowTimer kNext = WindowTimer::WordNext;
constexpr std::uint16_t kBook = 7;
constexpr std::int32_t kLesson = 31;

// Draws 0, 1, 2, ... each taken modulo its range.
struct CountingRandom final : RandomSource {
    int next = 0;
    int below(int n) override { return n <= 0 ? 0 : next++ % n; }
};

std::string gbk(const char* utf8) { return utf8ToGbk(utf8).value(); }

// Book 7's four words of lesson 31, merged into an empty word table: two of
// them share a meaning.
struct Words : ::testing::Test {
    WordTrainerData data;
    W flow;
    FakeClock clock;

    ~Words() override { setAppClock(nullptr); }
    Words() {
        setAppClock(&clock);
        std::vector<WordFileWord> words;
        for (const auto& [word, meaning] :
             {std::pair{"apple", "苹果"}, {"plum", "李子"}, {"prune", "李子"}, {"pear", "梨"}})
            words.push_back({word, "", gbk(meaning), kLesson, Bytes{1, 2, 3}});
        mergeWordFile(data, parseWordFile(buildWordFile(words).value()).value(), kBook);
        flow.bind(&data, [this](std::uint16_t book) { return book == kBook ? &data.wordFile : nullptr; });
        flow.setRandom(std::make_unique<CountingRandom>());
        flow.orderChanged(kOrderList);  // the words in the book's order
    }
    int entryOf(const char* word) const {
        for (std::size_t i = 0; i < data.table.entries.size(); ++i)
            if (data.table.entries[i].key == word) return static_cast<int>(i);
        return -1;
    }
    const WordEntry& entry() const { return data.table.entries[static_cast<std::size_t>(flow.question().entry)]; }
    // A next word of the list, asked and heard.
    Effects asked() const {
        return {StopTimer{kNext}, W::HideMarks{}, W::ShowQuestion{}, W::StopWord{},
                W::PlayWord{kBook, flow.question().recordNumber}, W::RefreshScreen{}, W::FocusBox{}};
    }
};

TEST_F(Words, EnteringTakesTheRangeAndAsksItsFirstWordAloud) {
    const Effects out = flow.entered(1, kRangeItemBook, kLesson);
    Effects expected{W::ClearTexts{}, W::SetDelay{2000}, W::RefreshScreen{}};
    const Effects ask = asked();
    expected.insert(expected.end(), ask.begin(), ask.end());
    EXPECT_EQ(out, expected);
    EXPECT_EQ(data.range, kRangeThisBook);
    EXPECT_EQ(data.drill.entries.size(), 4u);
    EXPECT_EQ(flow.question().word, "apple");
    EXPECT_EQ(flow.question().recordNumber, 1);
    EXPECT_EQ(flow.question().optionCount, 4);
    EXPECT_EQ(flow.state(), WordState::Asking);
    // The lesson range holds the open lesson's words, the word bank the new book's.
    struct Range {
        int item;
        std::int32_t lesson;
        int range;
        std::size_t words;
    };
    for (const Range r : {Range{kRangeItemLesson, kLesson, kLesson, 4}, Range{kRangeItemLesson, 99, 99, 0},
                          Range{kRangeItemWordBank, kLesson, kRangeMyWordBank, 4}}) {
        flow.rangeChanged(r.item, r.lesson);
        EXPECT_EQ(data.range, r.range) << r.item;
        EXPECT_EQ(data.drill.entries.size(), r.words) << r.item << " " << r.lesson;
    }
}

TEST_F(Words, ASpellingCountsOnceWithTheStepOfTheHelpingSwitches) {
    struct Case {
        const char* what;
        bool phonetic, explain, spell;  // spell helps only the meaning drill
        const char* typed;
        bool right;
        int score;  // apple's spelling score after the answer, from 50
    };
    // Every word at 50: the list's threshold rises past them and apple, the first, is asked.
    const Case cases[] = {
        {"right, no help", false, false, false, "apple", true, 60},
        {"right in capitals", false, false, true, "APPLE", true, 60},
        {"right, one help", true, false, false, "apple", true, 57},
        {"right, both helps", true, true, false, "apple", true, 55},
        {"wrong", false, false, false, "aple", false, 40},
        {"wrong with the meaning shown", false, true, false, "", false, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        W f;
        f.bind(&data, [this](std::uint16_t) { return &data.wordFile; });
        f.setRandom(std::make_unique<CountingRandom>());
        f.orderChanged(kOrderList);
        if (c.phonetic) f.showPhoneticPressed();
        if (c.explain) {
            EXPECT_EQ(f.showExplainPressed(), (Effects{W::RefreshScreen{}}));
        }
        if (c.spell) f.showSpellPressed();
        for (WordEntry& e : data.table.entries) e.spellScore = 50;
        f.rangeChanged(kRangeItemBook, kLesson);
        ASSERT_EQ(f.question().word, "apple");
        EXPECT_EQ(f.spellingEntered(c.typed),
                  (Effects{W::ShowSpelling{c.right}, W::RefreshScreen{}, W::ShowMark{c.right},
                           W::WordReviewed{kBook, "apple", true, c.right, 0}, StartTimer{kNext}}));
        EXPECT_EQ(data.table.entries[static_cast<std::size_t>(entryOf("apple"))].spellScore, c.score);
        EXPECT_TRUE(f.answered());
        EXPECT_EQ(f.answeredCount(kKindSpelling), 1);
        EXPECT_EQ(f.rightCount(kKindSpelling), c.right ? 1 : 0);
        // A second Enter in the read-only box counts nothing; the meaning drill's counters stay.
        EXPECT_EQ(f.spellingEntered("apple"), Effects{});
        EXPECT_EQ(f.answeredCount(kKindSpelling), 1);
        EXPECT_EQ(f.answeredCount(kKindMeaning), 0);
        EXPECT_EQ(f.optionClicked(1), Effects{});  // not the drill in front
    }
}

TEST_F(Words, AMeaningIsPickedOnceAndTwoOptionsOfOneMeaningAreBothRight) {
    flow.entered(1, kRangeItemBook, kLesson);
    Effects out = flow.drillChosen(WordDrill::Meaning);
    EXPECT_EQ(out, asked());
    ASSERT_EQ(flow.question().word, "plum");  // the list goes on after apple
    EXPECT_EQ(flow.optionClicked(0), Effects{});  // a click beside the options
    const WordQuestion q = flow.question();
    int twin = 0, wrong = 0;
    for (int o = 1; o <= q.optionCount; ++o) {
        if (o == q.rightOption) continue;
        if (q.meanings[static_cast<std::size_t>(o - 1)] == q.meanings[static_cast<std::size_t>(q.rightOption - 1)]) twin = o;
        else wrong = o;
    }
    ASSERT_GT(twin, 0);
    ASSERT_GT(wrong, 0);
    EXPECT_EQ(flow.spellingEntered("plum"), Effects{});  // not the drill in front
    EXPECT_EQ(flow.optionClicked(twin), (Effects{W::RefreshScreen{}, W::ShowMark{true}, W::LockOptions{},
                                                 W::WordReviewed{kBook, "plum", false, true, 0}, StartTimer{kNext}}));
    EXPECT_EQ(flow.question().rightOption, twin);  // the mark goes where the learner clicked
    EXPECT_EQ(flow.question().chosen, twin);
    EXPECT_EQ(entry().meaningScore, 10);
    EXPECT_TRUE(flow.optionsLocked());
    EXPECT_EQ(flow.optionClicked(wrong), Effects{});  // one answer a word
    EXPECT_EQ(flow.rightCount(kKindMeaning), 1);

    // The delay runs out: the next word opens the options again; a wrong pick.
    out = flow.nextPressed();
    EXPECT_EQ(out, asked());
    EXPECT_EQ(flow.state(), WordState::Asking);
    EXPECT_FALSE(flow.optionsLocked());
    const WordQuestion n = flow.question();
    int pick = 0;
    for (int o = 1; o <= n.optionCount && !pick; ++o)
        if (n.meanings[static_cast<std::size_t>(o - 1)] != n.meanings[static_cast<std::size_t>(n.rightOption - 1)]) pick = o;
    ASSERT_GT(pick, 0);
    EXPECT_EQ(flow.optionClicked(pick), (Effects{W::RefreshScreen{}, W::ShowMark{false}, W::LockOptions{},
                                                 W::WordReviewed{kBook, n.word, false, false, 0}, StartTimer{kNext}}));
    EXPECT_EQ(flow.answeredCount(kKindMeaning), 2);
    EXPECT_EQ(flow.rightCount(kKindMeaning), 1);
}

// The review schedule grades an answer by the time from the word played to the answer.
TEST_F(Words, AnAnswerTellsTheReviewTheSecondsSinceTheWordWasAsked) {
    flow.entered(1, kRangeItemBook, kLesson);
    ASSERT_EQ(flow.question().word, "apple");
    clock.advanceSeconds(4.5);
    const Effects out = flow.spellingEntered("apple");
    ASSERT_GE(out.size(), 2u);
    const auto* r = std::get_if<W::WordReviewed>(&out[out.size() - 2]);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->word, "apple");
    EXPECT_TRUE(r->right);
    EXPECT_NEAR(r->seconds, 4.5, 1e-3);
}

TEST_F(Words, AReviewAsksTheWordItNamesOrNothingWhenTheBookHasNoSuchWord) {
    flow.entered(1, kRangeItemBook, kLesson);
    ASSERT_EQ(flow.question().word, "apple");
    flow.spellingEntered("apple");
    clock.advanceSeconds(30);
    const auto asked = flow.askWord(kBook, "prune");
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(*asked, (Effects{StopTimer{kNext}, W::HideMarks{}, W::ShowQuestion{}, W::StopWord{},
                               W::PlayWord{kBook, flow.question().recordNumber}, W::RefreshScreen{}, W::FocusBox{}}));
    EXPECT_EQ(flow.question().word, "prune");
    EXPECT_EQ(flow.state(), WordState::Asking);
    // The time runs from this question, not from the last one.
    clock.advanceSeconds(2);
    const Effects out = flow.spellingEntered("prune");
    const auto* r = std::get_if<W::WordReviewed>(&out[out.size() - 2]);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->seconds, 2, 1e-3);
    for (const auto& [book, word] : {std::pair<std::uint16_t, const char*>{kBook, "banana"}, {kBook, "pru"},
                                     {std::uint16_t(kBook + 1), "prune"}, {kBook, ""}}) {
        EXPECT_FALSE(flow.askWord(book, word).has_value()) << book << " " << word;
    }
}

TEST_F(Words, ARangeWithoutWordsAsksNothingAndNothingCanBeAnswered) {
    flow.entered(1, kRangeItemBook, kLesson);
    flow.spellingEntered("apple");
    ASSERT_TRUE(flow.answered());
    // Another lesson's words: none in this book.
    EXPECT_EQ(flow.rangeChanged(kRangeItemLesson, 99), (Effects{W::RefreshScreen{}, StopTimer{kNext}, W::HideMarks{}}));
    EXPECT_EQ(flow.question().entry, -1);
    EXPECT_EQ(flow.question().recordNumber, 0);
    EXPECT_EQ(flow.playPressed(), (Effects{W::StopWord{}}));
    flow.drillChosen(WordDrill::Spelling);
    EXPECT_EQ(flow.spellingEntered("apple"), Effects{});
    EXPECT_EQ(flow.answeredCount(kKindSpelling), 1);

    // Without the learner's data nothing is asked either.
    W unbound;
    EXPECT_EQ(unbound.nextPressed(), (Effects{StopTimer{kNext}, W::HideMarks{}}));
    EXPECT_EQ(unbound.spellingEntered("x"), Effects{});
}

TEST_F(Words, TheBoxesAndLeavingTheScreen) {
    struct Delay {
        int item, ms;
    };
    for (const Delay d : {Delay{0, 1000}, Delay{1, 2000}, Delay{2, 4000}, Delay{3, 8000}, Delay{9, 8000}})
        EXPECT_EQ(flow.delayChanged(d.item), (Effects{W::SetDelay{d.ms}})) << d.item;
    for (const auto& [item, order] : {std::pair{-1, 0}, {1, 1}, {5, 2}}) {
        EXPECT_EQ(flow.orderChanged(item), Effects{});
        EXPECT_EQ(flow.order(), order) << item;
    }
    // The delay's timer clicks this screen's button: it stops with the screen, and so does the word.
    EXPECT_EQ(flow.left(), (Effects{StopTimer{kNext}, W::StopWord{}}));
    flow.entered(1, kRangeItemBook, kLesson);
    EXPECT_EQ(flow.playPressed(), (Effects{W::StopWord{}, W::PlayWord{kBook, 1}}));
}

}  // namespace
}  // namespace flowtest
}  // namespace zelk
