// The shared rules of the practice screens: points, counters, the next
// practisable sentence, the play-along range, option flags and display text.
#include <gtest/gtest.h>

#include "modes/ModeRules.h"

namespace zelk {
namespace {

// Checks the practice rules as plain functions, with literal inputs and expected results and no
// client or sound device. A screen's table turns a take into point units, and awardPoints
// multiplies these by a factor taken from the lesson's sentence count, adds them to a StudyRecord
// and keeps the sum within its level. The later tests build small records in memory to cover take
// counters, sentence search, the play-along range, linked options and text joining. Sentence
// positions count from 1, so 0 is free to mean that none was found.
TEST(AwardPoints, MultiplierFollowsTheSentenceCount) {
    // Both edges of each band are listed: 5 sentences still give 10 and 6 give 9, while 26 and 800
    // both give 3.
    const std::pair<int, int> table[] = {{1, 10}, {5, 10}, {6, 9}, {10, 9}, {11, 7}, {12, 7}, {15, 7},
                                         {16, 6}, {20, 6}, {21, 4}, {25, 4}, {26, 3}, {800, 3}};
    for (auto [n, m] : table) EXPECT_EQ(pointsMultiplier(n), m) << n;
}

TEST(AwardPoints, TwelveSentencesScoreEightyEnglishHiddenGivesTwentyOne) {
    StudyRecord r;
    r.level = 3000;
    // Three units for a score of 80 with English hidden; 12 sentences have multiplier 7, so 3 * 7
    // = 21 points.
    const int units = followSentencePoints(80, false, true);
    EXPECT_EQ(units, 3);
    EXPECT_EQ(awardPoints(r, 12, units), "21/3000");
    EXPECT_EQ(r.points, 21);
    // The lead voice takes the score bonus away, not the hidden-text one.
    EXPECT_EQ(followSentencePoints(80, true, true), 2);
    EXPECT_EQ(followSentencePoints(70, false, false), 1);
}

TEST(AwardPoints, StaysWithinZeroAndTheLevelAndMarksCompletionOnce) {
    StudyRecord r;
    r.level = 3000;
    r.points = 5;
    // Thirty sentences have multiplier 3, so -3 units take 9 points and the total stops at 0
    // instead of -4.
    awardPoints(r, 30, -3);  // 5 - 9 < 1
    EXPECT_EQ(r.points, 0);
    r.points = 2990;
    // Bit 8 is set beforehand to show that completion adds bit 1 (8 + 1 = 9) and leaves other
    // flags alone.
    r.flags = 8;
    // Three sentences have multiplier 10: 2990 + 5 * 10 would be 3040, so the level caps it at
    // 3000.
    awardPoints(r, 3, 5);
    EXPECT_EQ(r.points, 3000);
    EXPECT_EQ(r.flags, 9);
    awardPoints(r, 3, 5);
    EXPECT_EQ(r.flags, 9);  // already complete
    EXPECT_EQ(awardPoints(r, 3, 0), "3000/3000");
}

TEST(ScreenPoints, TablesOfTheSpeakingScreens) {
    // The step lies just above 60: with the same flags, 60 gives 2 and 61 gives 10.
    EXPECT_EQ(rolePlayPoints(60, false, true, true), 2);
    EXPECT_EQ(rolePlayPoints(61, false, true, true), 10);
    EXPECT_EQ(rolePlayPoints(61, false, false, true), 4);
    EXPECT_EQ(rolePlayPoints(90, true, true, true), 2);
    EXPECT_EQ(followTextPoints(71, false, true), 6);
    EXPECT_EQ(followTextPoints(71, true, true), 2);
    EXPECT_EQ(recitePoints(50, true, true), 2);
    EXPECT_EQ(recitePoints(91, false, false), 12);
    EXPECT_EQ(recitePoints(91, true, true), 20);
}

TEST(CountTake, CountersStopAtTheirLimits) {
    SentenceStudy s;
    s.takeCount = kMaxTakeCount - 1;
    // A screen's counter sits at its number minus 1, so screen 2 uses index 1.
    s.screenTakes[1] = kMaxScreenTakes;
    countTake(s, 2);
    EXPECT_EQ(s.takeCount, kMaxTakeCount);
    EXPECT_EQ(s.screenTakes[1], kMaxScreenTakes);
    countTake(s, 2);
    EXPECT_EQ(s.takeCount, kMaxTakeCount);
    // Screen 7 still counts from 0 to 1 although the total is already at its limit.
    countTake(s, 7);
    EXPECT_EQ(s.screenTakes[6], 1);
}

// Builds the two parallel vectors the search functions take; entry i of both describes the same
// sentence.
struct Lesson {
    std::vector<Sentence> sentences;
    std::vector<SentenceStudy> study;
    // kinds and text flags per sentence
    Lesson(std::vector<std::pair<int, bool>> sentenceKinds) {
        for (auto [kind, text] : sentenceKinds) {
            Sentence s;
            s.kind = static_cast<std::int16_t>(kind);
            s.length = 100;
            sentences.push_back(s);
            SentenceStudy st;
            st.firstRunEnglish = text ? 1 : 0;
            study.push_back(st);
        }
    }
};

TEST(NextPractisableSentence, SkipsHeadingsAndTextlessAndWraps) {
    // Only positions 2 and 4 qualify: 1 and 5 have kinds 16 and 17, and 3 has no text.
    Lesson l({{16, true}, {0, true}, {0, false}, {1, true}, {17, true}});
    EXPECT_EQ(nextPractisableSentence(2, 1, l.sentences, l.study), 4);
    EXPECT_EQ(nextPractisableSentence(4, 1, l.sentences, l.study), 2);   // past the last: from 1 on
    EXPECT_EQ(nextPractisableSentence(2, -1, l.sentences, l.study), 4);  // below 1: from the last back
    EXPECT_EQ(firstPractisableFrom(1, l.sentences, l.study), 2);
    Lesson none({{16, true}, {0, false}});
    EXPECT_EQ(nextPractisableSentence(1, 1, none.sentences, none.study), 0);
    EXPECT_EQ(nextPractisableSentence(1, -1, none.sentences, none.study), 0);
}

TEST(PlayAlong, VoiceMusicAndNoAccompaniment) {
    LessonRecord r;
    r.lessonStart = 1000;
    r.lessonLength = 100000;
    auto v = playAlongRange(true, false, r, 2000, 6000);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->from, 2000);
    EXPECT_EQ(v->to, 6000);
    EXPECT_FALSE(playAlongRange(false, true, r, 2000, 6000));  // no accompaniment
    r.accompStart = 500000;
    r.accompLength = 200000;
    auto m = playAlongRange(false, true, r, 11000, 21000);
    ASSERT_TRUE(m);
    // Position 11000 is 10000 into the lesson, and the accompaniment is twice as long as the
    // lesson, so the offset doubles.
    EXPECT_EQ(m->from, 500000 + 10000 * 2);
    EXPECT_EQ(m->to, m->from + 20000);
    // Products beyond 32 bits.
    r.lessonLength = 2000000000;
    r.accompLength = 1900000000;
    auto big = playAlongRange(false, true, r, 1001000000, 1002000000);
    ASSERT_TRUE(big);
    // The lengths have the ratio 19/20, but multiplying before dividing gives about 1.9e18, which
    // needs 64 bits.
    EXPECT_EQ(big->from, 500000 + 1000999000LL * 19 / 20);
    EXPECT_EQ(big->to, big->from + 950000);
}

TEST(Options, MutualRules) {
    ModeOptions o;
    // AutoSpeed depends on AutoFollow: switching it on brings AutoFollow along, and switching
    // AutoFollow off ends both.
    o.toggleAutoSpeed();
    EXPECT_TRUE(o.AutoSpeed);
    EXPECT_TRUE(o.AutoFollow);
    o.toggleAutoFollow();
    EXPECT_FALSE(o.AutoFollow);
    EXPECT_FALSE(o.AutoSpeed);
    o.toggleFollowLeadMusic();
    o.toggleFollowLeadVoice();
    EXPECT_TRUE(o.FollowLeadVoice);
    EXPECT_FALSE(o.FollowLeadMusic);
    o.toggleFollowLeadMusic();
    EXPECT_FALSE(o.FollowLeadVoice);
}

TEST(DisplayText, RunsJoinedAndSpacingNormalised) {
    EXPECT_EQ(joinDisplayRuns({"Good  morning ,", "Mr.   Black ."}, true), "Good morning, Mr. Black.");
    EXPECT_EQ(joinDisplayRuns({"How are you ?"}, true), "How are you?");
    // "\xA1\xA1" is the full-width space in GBK.
    EXPECT_EQ(joinDisplayRuns({"\xC4\xE3\xA1\xA1\xBA\xC3", "\xC2\xF0"}, false), "\xC4\xE3\xBA\xC3\xC2\xF0");
    EXPECT_EQ(followScoreText(0, 87), "本句录音得分：0/120  最高得分：87/120");
}

}  // namespace
}  // namespace zelk
