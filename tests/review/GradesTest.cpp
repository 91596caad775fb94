// Grades from what the learner did: the bands written in src/review/README.md.
#include <gtest/gtest.h>

#include <vector>

#include "review/ReviewGrades.h"

using namespace zelk;

// Checks the functions that turn a take score, a first try, an assembly or a timed word answer
// into a Grade. The tests share no state; most walk a table with values on both sides of a band's
// edge, so moving a limit by one step fails a row.
TEST(ReviewGrades, TakeScoreBands) {
    struct Case {
        int score;
        Grade grade;
    } cases[] = {{1, Grade::Again},  {50, Grade::Again}, {51, Grade::Hard}, {70, Grade::Hard},
                 {71, Grade::Good},  {90, Grade::Good},  {91, Grade::Easy}, {120, Grade::Easy}};
    for (const auto& c : cases) EXPECT_EQ(gradeForTakeScore(c.score), c.grade) << c.score;
}

TEST(ReviewGrades, FirstTryAndAssembly) {
    EXPECT_EQ(gradeForFirstTry(true), Grade::Good);
    EXPECT_EQ(gradeForFirstTry(false), Grade::Again);
    struct Case {
        std::vector<int> places;
        int fewest;
    } cases[] = {
        {{1, 0}, 1},
        {{0, 1, 2, 3}, 0},
        {{3, 0, 1, 2}, 1},           // one piece in front of an ordered run
        {{2, 3, 0, 1}, 2},
        {{4, 3, 2, 1, 0}, 4},
    };
    // The expected counts equal the pieces minus the longest run already in rising order, gaps
    // allowed: {2, 3, 0, 1} keeps two of four, so 2 drops.
    for (const auto& c : cases) EXPECT_EQ(fewestAssemblyDrops(c.places), c.fewest);
    EXPECT_EQ(gradeForAssembly(1, 1), Grade::Good);
    EXPECT_EQ(gradeForAssembly(2, 1), Grade::Again);
}

TEST(ReviewGrades, WordAnswersByTime) {
    struct Case {
        WordDrillKind kind;
        bool right;
        double seconds;
        int letters;
        Grade grade;
    } cases[] = {
        {WordDrillKind::Meaning, false, 1, 5, Grade::Again},
        {WordDrillKind::Meaning, true, 3, 5, Grade::Easy},
        {WordDrillKind::Meaning, true, 9, 5, Grade::Good},
        {WordDrillKind::Meaning, true, 9.5, 5, Grade::Hard},
        // Spelling allows 2 s plus half a second per letter: 6 s for 8 letters.
        {WordDrillKind::Spelling, true, 6, 8, Grade::Easy},
        {WordDrillKind::Spelling, true, 18, 8, Grade::Good},
        {WordDrillKind::Spelling, true, 18.5, 8, Grade::Hard},
        {WordDrillKind::Spelling, false, 2, 8, Grade::Again},
    };
    // Limits are inclusive, and Good reaches to three times the Easy time: 18 s for 8 letters. A
    // wrong answer is Again however quick.
    for (const auto& c : cases)
        EXPECT_EQ(gradeForWordAnswer(c.kind, c.right, c.seconds, c.letters), c.grade) << c.seconds << " s";
}
