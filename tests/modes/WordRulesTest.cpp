// The vocabulary trainer's rules: score steps and bounds, the learned and
// mastered counters, the three next-word orders (random with its shrinking
// limit, key order and list order with the rising threshold), the options of
// the meaning drill, and the items and texts of the screen's boxes.
#include <gtest/gtest.h>

#include "WordsFixture.h"
#include "common/Gbk.h"

namespace zelk::modestest {
namespace {

using namespace wordstest;

TEST(WordRules, ScoreStepsAndBounds) {
    struct Case {
        bool first, second;
        int step;
    } steps[] = {{false, false, 10}, {true, false, 7}, {false, true, 7}, {true, true, 5}};
    for (const auto& s : steps) EXPECT_EQ(answerStep(s.first, s.second), s.step) << s.first << s.second;

    struct Score {
        int score;
        bool right;
        int step, result;
    } scores[] = {{95, true, 10, 100}, {3, false, 10, 0}, {0, false, 5, 0}, {100, true, 7, 100},
                  {50, true, 7, 57},   {50, false, 5, 45}, {0, true, 10, 10}};
    for (const auto& s : scores)
        EXPECT_EQ(steppedScore(s.score, s.right, s.step), s.result) << s.score << (s.right ? "+" : "-") << s.step;
}

TEST(WordRules, CountersFollowScoresAcrossTheirThresholdsBothWays) {
    struct Case {
        int from, to;
        int learned, mastered;
    } cases[] = {{9, 10, 1, 0},  {10, 9, -1, 0}, {29, 30, 0, 1}, {30, 29, 0, -1}, {0, 100, 1, 1},
                 {100, 0, -1, -1}, {10, 20, 0, 0}, {35, 40, 0, 0}, {3, 0, 0, 0}};
    for (const auto& c : cases) {
        DrillList d;
        countScoreChange(d, kKindMeaning, c.from, c.to);
        EXPECT_EQ(d.learned[1], c.learned) << c.from << "->" << c.to;
        EXPECT_EQ(d.mastered[1], c.mastered) << c.from << "->" << c.to;
        EXPECT_EQ(d.learned[0], 0);
    }
}

TEST(WordRules, ThreeRightSpellingsWithoutSwitchesMakeAWordLearnedAndMastered) {
    WordRecordTable t = tableOfScores({0, 0});
    DrillList d = listOf({0, 1});
    for (int i = 0; i < 3; ++i) scoreAnswer(t, d, 0, kKindSpelling, true, answerStep(false, false));
    EXPECT_EQ(t.entries[0].spellScore, 30);
    EXPECT_EQ(t.entries[0].meaningScore, 0);
    EXPECT_EQ(d.learned[0], 1);
    EXPECT_EQ(d.mastered[0], 1);
    EXPECT_EQ(d.learned[1], 0);
    // A wrong answer brings it back under the mastered line only.
    scoreAnswer(t, d, 0, kKindSpelling, false, 5);
    EXPECT_EQ(t.entries[0].spellScore, 25);
    EXPECT_EQ(d.learned[0], 1);
    EXPECT_EQ(d.mastered[0], 0);
    // An index outside the table changes nothing.
    EXPECT_EQ(scoreAnswer(t, d, 7, kKindSpelling, true, 10), kMaxWordScore);
    EXPECT_EQ(d.learned[0], 1);
}

TEST(WordRules, StartThresholdOfTheOrderedSearches) {
    struct Case {
        std::vector<int> scores;
        int threshold;
    } cases[] = {{{30, 31, 100}, 200}, {{30, 29}, 30}, {{10, 10}, 30}, {{10, 9}, 10}, {{0}, 10}, {{}, 200}};
    for (const auto& c : cases) {
        const WordRecordTable t = tableOfScores(c.scores);
        std::vector<int> all;
        for (std::size_t i = 0; i < c.scores.size(); ++i) all.push_back(static_cast<int>(i));
        EXPECT_EQ(startThreshold(t, listOf(all), kKindSpelling), c.threshold) << ::testing::PrintToString(c.scores);
    }
}

TEST(WordRules, RandomOrderPrefersLowScoresWithAShrinkingNumberOfDraws) {
    // Entries: 0 scores 0, 1 scores 15, 2 scores 40.
    const WordRecordTable t = tableOfScores({0, 15, 40});
    const DrillList d = listOf({0, 1, 2});
    struct Case {
        const char* what;
        std::deque<int> draws;
        int asked;
        int drawsTaken;
    } cases[] = {
        {"the word with 0 drawn first ends the draws", {0}, 0, 1},
        {"40 first, then 15, then nine more draws of 15 and 40", {2, 1, 2, 1, 2, 2, 2, 1, 2, 2}, 1, 10},
        {"after 15 at the first draw the ninth draw after it still brings 0", {1, 2, 2, 2, 2, 2, 2, 2, 2, 0}, 0, 10},
        {"after 15 at the first draw a tenth draw is never made", {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0}, 1, 10},
        {"40 alone keeps drawing until draw 30", std::deque<int>(40, 2), 2, 30},
    };
    for (const auto& c : cases) {
        ScriptedWordRandom r(c.draws);
        EXPECT_EQ(nextRandomWord(t, d, kKindSpelling, r), c.asked) << c.what;
        EXPECT_EQ(r.calls, c.drawsTaken) << c.what;
        EXPECT_EQ(r.reseeds, 1) << c.what;
    }
    // Every score at 100: no word; an empty list draws nothing.
    ScriptedWordRandom r;
    EXPECT_EQ(nextRandomWord(tableOfScores({100, 100}), listOf({0, 1}), kKindSpelling, r), -1);
    EXPECT_EQ(r.calls, 100);
    ScriptedWordRandom none;
    EXPECT_EQ(nextRandomWord(t, listOf({}), kKindSpelling, none), -1);
    EXPECT_EQ(none.calls, 0);
}

TEST(WordRules, KeyOrderTakesTheNextLowScoringEntryOfTheListAfterTheCurrentOne) {
    // Table order a..f; the list leaves out entry 2.
    const WordRecordTable t = tableOfScores({0, 20, 0, 5, 40, 9});
    const DrillList d = listOf({5, 4, 3, 1, 0});
    struct Case {
        int current;
        int asked;
    } cases[] = {
        {-1, 0},  // from the start
        {0, 3},   // entry 2 is not in the list
        {3, 5},
        {5, 0},   // wraps to the start
    };
    for (const auto& c : cases) EXPECT_EQ(nextWordInKeyOrder(t, d, kKindSpelling, c.current), c.asked) << c.current;

    // Nothing below the threshold: it rises by 10 until a word scores below it.
    const WordRecordTable high = tableOfScores({40, 20, 50});
    EXPECT_EQ(nextWordInKeyOrder(high, listOf({0, 1, 2}), kKindSpelling, 1), 0);
    EXPECT_EQ(nextWordInKeyOrder(high, listOf({0, 1, 2}), kKindSpelling, 2), 1);
    // The only word of the list is asked again; an empty list asks none.
    EXPECT_EQ(nextWordInKeyOrder(high, listOf({1}), kKindSpelling, 1), 1);
    EXPECT_EQ(nextWordInKeyOrder(high, listOf({}), kKindSpelling, 1), -1);
    // The meaning kind looks at the meaning scores.
    WordRecordTable meaning = tableOfScores({0, 0});
    meaning.entries[0].meaningScore = 50;
    EXPECT_EQ(nextWordInKeyOrder(meaning, listOf({0, 1}), kKindMeaning, -1), 1);
}

TEST(WordRules, ListOrderWrapsAndRemembersThePositionTaken) {
    const WordRecordTable t = tableOfScores({0, 50, 0, 0});
    DrillList d = listOf({3, 1, 2, 0});  // list positions 0..3
    std::vector<int> asked;
    for (int i = 0; i < 5; ++i) asked.push_back(nextWordInListOrder(t, d, kKindSpelling));
    EXPECT_EQ(asked, (std::vector<int>{3, 2, 0, 3, 2}));  // entry 1 (score 50) never comes
    EXPECT_EQ(d.listPosition, 2);
    // Alone in the list it comes again and again.
    DrillList one = listOf({1});
    EXPECT_EQ(nextWordInListOrder(t, one, kKindSpelling), 1);
    EXPECT_EQ(nextWordInListOrder(t, one, kKindSpelling), 1);
    EXPECT_EQ(one.listPosition, 0);
    // Dispatch by order.
    ScriptedWordRandom r({2});
    DrillList again = listOf({3, 1, 2, 0});
    EXPECT_EQ(nextWord(kOrderList, t, again, kKindSpelling, -1, r), 3);
    EXPECT_EQ(nextWord(kOrderKey, t, again, kKindSpelling, 0, r), 2);
    EXPECT_EQ(nextWord(kOrderRandom, t, again, kKindSpelling, -1, r), 2);
}

WordFile fileOf(const std::vector<std::pair<const char*, const char*>>& words) {
    std::vector<WordFileWord> w;
    for (const auto& [word, meaning] : words) w.push_back({word, "", gbk(meaning), 1, Bytes{1, 2, 3}});
    return parseWordFile(buildWordFile(w).value()).value();
}

WordRecordTable tableForFile(std::size_t n) {
    WordRecordTable t;
    for (std::size_t i = 0; i < n; ++i) {
        WordEntry e;
        e.book = 7;
        e.recordNumber = static_cast<std::uint16_t>(i + 1);
        t.entries.push_back(e);
    }
    return t;
}

TEST(WordRules, AQuestionHasItsMeaningAtTheDrawnOptionAndThreeOtherWords) {
    const WordFile f = fileOf({{"one", "一"}, {"two", "二"}, {"three", "三"}, {"four", "四"}, {"five", "五"}, {"six", "六"}});
    const WordRecordTable t = tableForFile(6);
    // Records drawn: 3 (the word itself: passed over), 5, 5 again (passed over), 1, 2; the right option 2.
    ScriptedWordRandom r({2, 4, 4, 0, 1, 1});
    const WordQuestion q = makeQuestion(t, 2, f, r);
    EXPECT_EQ(q.entry, 2);
    EXPECT_EQ(q.recordNumber, 3);
    EXPECT_EQ(q.word, "three");
    EXPECT_EQ(q.optionCount, 4);
    EXPECT_EQ(q.rightOption, 2);
    EXPECT_EQ(q.chosen, 0);
    EXPECT_EQ(q.meanings, (std::array<std::string, 4>{gbk("五"), gbk("三"), gbk("一"), gbk("二")}));

    // A file of two words gives two options; a record outside the file, none.
    const WordFile small = fileOf({{"yes", "是"}, {"no", "不"}});
    ScriptedWordRandom r2({1});
    const WordQuestion two = makeQuestion(tableForFile(2), 0, small, r2);
    EXPECT_EQ(two.optionCount, 2);
    EXPECT_EQ(two.rightOption, 2);
    EXPECT_EQ(two.meanings[0], gbk("不"));
    EXPECT_EQ(two.meanings[1], gbk("是"));
    const WordQuestion outside = makeQuestion(tableForFile(3), 2, small, r2);
    EXPECT_EQ(outside.recordNumber, 3);
    EXPECT_TRUE(outside.word.empty());
    EXPECT_EQ(outside.optionCount, 0);
    EXPECT_EQ(makeQuestion(tableForFile(1), 5, small, r2).entry, -1);
}

TEST(WordRules, ARecordWithoutSoundShiftsTheLaterRecordNumbers) {
    std::vector<WordFileWord> w = {{"first", "", "1", 1, Bytes{1}}, {"silent", "", "2", 1, Bytes{}},
                                   {"third", "", "3", 1, Bytes{1}}};
    WordTrainerData data;
    ASSERT_EQ(mergeWordFile(data, parseWordFile(buildWordFile(w).value()).value(), 9), 2);
    ASSERT_EQ(data.wordFile.records.size(), 2u);
    data.drill = buildDrillList(kRangeThisBook, data.table, data.wordFile);
    ASSERT_EQ(data.drill.entries.size(), 2u);
    const int third = data.drill.entries[1];
    EXPECT_EQ(data.table.entries[static_cast<std::size_t>(third)].recordNumber, 2);
    ScriptedWordRandom r;
    EXPECT_EQ(makeQuestion(data.table, third, data.wordFile, r).word, "third");
}

TEST(WordRules, BoxItemsTextsAndHits) {
    struct Range {
        int item;
        int range;
    } ranges[] = {{kRangeItemBook, kRangeThisBook}, {kRangeItemLesson, 101}, {kRangeItemWordBank, kRangeMyWordBank}};
    for (const auto& r : ranges) {
        EXPECT_EQ(rangeOfItem(r.item, 101), r.range);
        EXPECT_EQ(itemOfRange(r.range), r.item);
    }
    EXPECT_EQ((std::vector<int>{delayOfItem(0), delayOfItem(1), delayOfItem(2), delayOfItem(3)}),
              (std::vector<int>{1000, 2000, 4000, 8000}));
    EXPECT_EQ(rateText(0, 0), "0%");
    EXPECT_EQ(rateText(2, 3), "66%");
    EXPECT_EQ(rateText(3, 3), "100%");
    // Overlapping boxes: the last one that holds the point.
    const std::vector<OptionBox> boxes = {{0, 0, 100, 20}, {0, 10, 50, 30}};
    EXPECT_EQ(optionAt(boxes, 5, 5), 1);
    EXPECT_EQ(optionAt(boxes, 5, 15), 2);
    EXPECT_EQ(optionAt(boxes, 80, 15), 1);
    EXPECT_EQ(optionAt(boxes, 100, 5), 0);
    EXPECT_EQ(optionAt(boxes, 5, 30), 0);
    // Cutting never splits a two-byte character.
    const std::string zh = gbk("苹果");
    EXPECT_EQ(cutGbk("a" + zh, 2), "a");
    EXPECT_EQ(cutGbk("a" + zh, 3), "a" + zh.substr(0, 2));
    EXPECT_EQ(cutGbk(std::string(150, 'x'), kQuestionTextLimit).size(), 100u);
    EXPECT_TRUE(spellingMatches("APPLE", "apple"));
    EXPECT_FALSE(spellingMatches("appl", "apple"));
}

}  // namespace
}  // namespace zelk::modestest
