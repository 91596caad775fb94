// The deck: items enter when first studied, repeated actions count once,
// what is due today, the forecast and the minutes per day.
#include <gtest/gtest.h>

#include <cmath>

#include "common/DateTime.h"
#include "review/ReviewDeck.h"

using namespace zelk;

namespace {

struct DeckFixture : ::testing::Test {
    FsrsModel model{[] {
        FsrsParameters p;
        p.fuzz = false;
        return p;
    }()};
    ReviewScheduler scheduler{model};
    ReviewDeck deck;
    DateTime day1 = encodeDateTime(2026, 5, 4, 20, 0, 0);
    ReviewItemKey sentence = ReviewItemKey::sentenceOf(1201, 3);
    ReviewItemKey word = ReviewItemKey::wordOf(42, "apple");
};

}  // namespace

TEST_F(DeckFixture, ItemsEnterWhenFirstStudiedAndRepeatsCountOnce) {
    EXPECT_EQ(deck.find(sentence), -1);
    EXPECT_EQ(deck.record(sentence, Grade::Good, day1, scheduler), Recorded::Entered);
    ASSERT_EQ(deck.find(sentence), 0);
    const ReviewCard first = deck.items()[0].card;
    // Another take two minutes later, before the step is due: nothing changes.
    EXPECT_EQ(deck.record(sentence, Grade::Again, day1 + 2.0 / 1440, scheduler), Recorded::NotDue);
    EXPECT_EQ(deck.items()[0].card, first);
    // Once the 10-minute step is due the action counts.
    EXPECT_EQ(deck.record(sentence, Grade::Good, first.due, scheduler), Recorded::Reviewed);
    EXPECT_EQ(deck.items()[0].card.state, CardState::Review);
    EXPECT_EQ(deck.log().size(), 2u);
    EXPECT_EQ(deck.log()[1].before, CardState::Learning);
    // The next morning, although not due for days: an early review counts once.
    DateTime morning = std::floor(day1) + 1 + 8.0 / 24;
    ASSERT_GT(deck.items()[0].card.due, morning);
    EXPECT_EQ(deck.record(sentence, Grade::Good, morning, scheduler), Recorded::Reviewed);
    EXPECT_EQ(deck.record(sentence, Grade::Good, morning + 0.01, scheduler), Recorded::NotDue);
}

TEST_F(DeckFixture, WordsAndSentencesAreDistinctItems) {
    deck.record(sentence, Grade::Good, day1, scheduler);
    deck.record(word, Grade::Good, day1, scheduler);
    deck.record(ReviewItemKey::wordOf(42, "Apple"), Grade::Good, day1, scheduler);  // the spelling the file has
    deck.record(ReviewItemKey::sentenceOf(1201, 4), Grade::Good, day1, scheduler);
    EXPECT_EQ(deck.items().size(), 4u);
    EXPECT_EQ(ReviewItemKey::wordOf(1, std::string(300, 'x')).word.size(), kMaxReviewWordBytes);
}

TEST_F(DeckFixture, DueTodayForecastAndLessonMarks) {
    deck.record(sentence, Grade::Good, day1, scheduler);                          // due in 10 minutes
    deck.record(ReviewItemKey::sentenceOf(1201, 1), Grade::Easy, day1, scheduler);  // due in 8 days
    deck.record(ReviewItemKey::sentenceOf(77, 2), Grade::Again, day1, scheduler);   // due in 1 minute
    deck.record(word, Grade::Hard, day1, scheduler);                              // due in 6 minutes
    auto today = deck.dueToday(day1);
    ASSERT_EQ(today.size(), 3u);
    EXPECT_EQ(deck.items()[static_cast<std::size_t>(today[0])].key, ReviewItemKey::sentenceOf(77, 2));  // earliest first
    EXPECT_EQ(deck.dueBy(day1 + 5.0 / 1440).size(), 1u);
    EXPECT_EQ(deck.dueSentences(1201, day1), std::vector<int>({3}));
    auto forecast = deck.dueForecast(day1, 30);
    ASSERT_EQ(forecast.size(), 30u);
    EXPECT_EQ(forecast[0], 3);
    EXPECT_EQ(forecast[8], 1);
    // Ten days later everything is overdue and counts for today.
    EXPECT_EQ(deck.dueForecast(day1 + 10, 30)[0], 4);
    EXPECT_TRUE(deck.dueForecast(day1, 0).empty());
}

TEST_F(DeckFixture, StudyMinutesPerDay) {
    deck.addStudySeconds(day1, 40);
    deck.addStudySeconds(day1 + 0.2, 50);             // 00:48: the next day
    deck.addStudySeconds(day1 - 2, 600);
    deck.addStudySeconds(day1, -5);                   // nothing
    deck.addStudySeconds(day1, 200000);               // a day holds at most 24 hours
    const auto d = static_cast<std::int32_t>(std::floor(day1));
    auto minutes = deck.minutesPerDay(d - 2, d + 1);
    ASSERT_EQ(minutes.size(), 4u);
    EXPECT_DOUBLE_EQ(minutes[0], 10);
    EXPECT_DOUBLE_EQ(minutes[1], 0);
    EXPECT_DOUBLE_EQ(minutes[2], 1440);
    EXPECT_DOUBLE_EQ(minutes[3], 50.0 / 60);
    EXPECT_TRUE(deck.minutesPerDay(d, d - 1).empty());
}

TEST_F(DeckFixture, RetentionSettingKeptInTheDeck) {
    deck.setRetention(0.85);
    EXPECT_DOUBLE_EQ(deck.retention(), 0.85);
    deck.setRetention(0.2);
    EXPECT_DOUBLE_EQ(deck.retention(), 0.80);
}
