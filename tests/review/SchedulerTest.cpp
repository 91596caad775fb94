// The scheduler's rules that the reference comparison does not reach: the
// first steps of a new item written out, fuzz with a scripted source, the
// retention setting and the rounding that keeps both implementations equal.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "common/DateTime.h"
#include "review/Scheduler.h"

using namespace zelk;

namespace {

const DateTime kMorning = encodeDateTime(2026, 3, 2, 9, 0, 0);

class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(std::deque<double> fractions) : fractions_(std::move(fractions)) {}
    int below(int n) override {
        double f = fractions_.empty() ? 0 : fractions_.front();
        if (!fractions_.empty()) fractions_.pop_front();
        return static_cast<int>(f * n);
    }

private:
    std::deque<double> fractions_;
};

double minutesBetween(DateTime a, DateTime b) { return std::round((b - a) * 1440 * 1000) / 1000; }

FsrsModel noFuzzModel(double retention = 0.9) {
    FsrsParameters p;
    p.fuzz = false;
    p.desiredRetention = retention;
    return FsrsModel(p);
}

}  // namespace

TEST(Scheduler, FirstAnswerOfANewItemTable) {
    FsrsModel model = noFuzzModel();
    ReviewScheduler scheduler(model);
    struct Case {
        Grade grade;
        CardState state;
        int step;
        double minutes;  // until due
        double stability;
    } cases[] = {
        {Grade::Again, CardState::Learning, 0, 1, 0.212},
        {Grade::Hard, CardState::Learning, 0, 6, 1.2931},  // halfway between 1 and 10 minutes, rounded up
        {Grade::Good, CardState::Learning, 1, 10, 2.3065},
        {Grade::Easy, CardState::Review, 0, 8 * 1440, 8.2956},  // leaves the steps: the model's 8 days
    };
    for (const auto& c : cases) {
        ReviewCard next = scheduler.review(ReviewCard{}, kMorning, c.grade);
        SCOPED_TRACE(static_cast<int>(c.grade));
        EXPECT_EQ(next.state, c.state);
        EXPECT_EQ(next.step, c.step);
        EXPECT_DOUBLE_EQ(minutesBetween(kMorning, next.due), c.minutes);
        EXPECT_DOUBLE_EQ(next.memory.stability, c.stability);
        EXPECT_EQ(next.reps, 1u);
    }
}

TEST(Scheduler, ForgottenReviewRelearnsAndCountsALapse) {
    FsrsModel model = noFuzzModel();
    ReviewScheduler scheduler(model);
    ReviewCard card = scheduler.review(ReviewCard{}, kMorning, Grade::Easy);
    DateTime later = card.due;
    ReviewCard lapsed = scheduler.review(card, later, Grade::Again);
    EXPECT_EQ(lapsed.state, CardState::Relearning);
    EXPECT_EQ(lapsed.lapses, 1u);
    EXPECT_DOUBLE_EQ(minutesBetween(later, lapsed.due), 10);
    EXPECT_LT(lapsed.memory.stability, card.memory.stability);
    EXPECT_GT(lapsed.memory.difficulty, card.memory.difficulty);
    ReviewCard back = scheduler.review(lapsed, lapsed.due, Grade::Good);
    EXPECT_EQ(back.state, CardState::Review);
    EXPECT_GE(back.scheduledDays, 1);
}

TEST(Scheduler, DaysAreCalendarDaysOfTheLearnersClock) {
    EXPECT_EQ(calendarDaysBetween(encodeDateTime(2026, 3, 2, 23, 0, 0), encodeDateTime(2026, 3, 3, 1, 0, 0)), 1);
    EXPECT_EQ(calendarDaysBetween(encodeDateTime(2026, 3, 2, 0, 0, 1), encodeDateTime(2026, 3, 2, 23, 59, 59)), 0);
    FsrsModel model = noFuzzModel();
    ReviewScheduler scheduler(model);
    ReviewCard card = scheduler.review(ReviewCard{}, kMorning, Grade::Easy);
    // Reviewed again the same day: a review item's stability does not change.
    ReviewCard again = scheduler.review(card, kMorning + 0.2, Grade::Good);
    EXPECT_EQ(again.elapsedDays, 0);
    EXPECT_DOUBLE_EQ(again.memory.stability, card.memory.stability);
    // A clock set back gives no negative time to the model.
    ReviewCard back = scheduler.review(card, kMorning - 3, Grade::Good);
    EXPECT_EQ(back.elapsedDays, 0);
}

TEST(Scheduler, RetentionSettingIsLimitedAndShortensIntervals) {
    EXPECT_DOUBLE_EQ(clampRetention(0.5), 0.80);
    EXPECT_DOUBLE_EQ(clampRetention(0.99), 0.97);
    EXPECT_DOUBLE_EQ(clampRetention(std::nan("")), 0.9);
    // At 90 % the interval is the stability, by the model's definition.
    EXPECT_EQ(noFuzzModel(0.9).interval(10), 10);
    EXPECT_GT(noFuzzModel(0.8).interval(10), 10);
    EXPECT_LT(noFuzzModel(0.97).interval(10), 10);
    EXPECT_EQ(noFuzzModel(0.9).interval(0.01), 1);
    EXPECT_EQ(noFuzzModel(0.9).interval(1e9), 36500);
}

TEST(Scheduler, FuzzSpreadsLongIntervalsWithinTheirRangeAndKeepsTheOrder) {
    FsrsParameters p;
    FsrsModel model(p);
    // A 30-day interval spreads by 3.475 days (1 + 0.15*4.5 + 0.1*13 + 0.05*10): 27 .. 33.
    EXPECT_EQ(model.fuzzedInterval(30, 10, 0.0), 27);
    EXPECT_EQ(model.fuzzedInterval(30, 10, 0.999), 33);
    EXPECT_EQ(model.fuzzedInterval(2, 0, 0.999), 2);  // short intervals are never spread
    // Never due before the day after the days already waited: 4 .. 6 becomes 5 .. 6.
    EXPECT_EQ(model.fuzzedInterval(5, 1, 0.0), 4);
    EXPECT_EQ(model.fuzzedInterval(5, 4, 0.0), 5);

    ReviewCard card;
    card.state = CardState::Review;
    card.memory = {40, 5};
    card.lastReview = kMorning - 40;
    card.due = kMorning;
    card.reps = 5;
    for (double f : {0.0, 0.5, 0.999}) {
        ScriptedRandom random({f});
        ReviewScheduler scheduler(model, &random);
        ReviewCard hard = scheduler.review(card, kMorning, Grade::Hard);
        ScriptedRandom same({f});
        ReviewScheduler again(model, &same);
        EXPECT_EQ(again.review(card, kMorning, Grade::Hard), hard);  // deterministic for a given draw
        ScriptedRandom r2({f}), r3({f});
        ReviewScheduler s2(model, &r2), s3(model, &r3);
        int good = s2.review(card, kMorning, Grade::Good).scheduledDays;
        int easy = s3.review(card, kMorning, Grade::Easy).scheduledDays;
        EXPECT_LT(hard.scheduledDays, good);
        EXPECT_LT(good, easy);
    }
    ScriptedRandom low({0.0}), high({0.999});
    EXPECT_LT(ReviewScheduler(model, &low).review(card, kMorning, Grade::Good).scheduledDays,
              ReviewScheduler(model, &high).review(card, kMorning, Grade::Good).scheduledDays);
}

TEST(Scheduler, RoundingFollowsTheReference) {
    // An exact tie at the ninth decimal goes away from zero, as toFixed(8) does.
    EXPECT_DOUBLE_EQ(roundTo8Decimals(0.001953125), 0.00195313);
    EXPECT_DOUBLE_EQ(roundTo8Decimals(-0.001953125), -0.00195313);
    EXPECT_DOUBLE_EQ(roundTo8Decimals(1.000000005), 1.0);  // the double lies just below the tie
    EXPECT_DOUBLE_EQ(roundTo8Decimals(2.123456789), 2.12345679);
    EXPECT_DOUBLE_EQ(roundHalfUp(2.5), 3);
    EXPECT_DOUBLE_EQ(roundHalfUp(-2.5), -2);
    EXPECT_DOUBLE_EQ(roundHalfUp(2.4999), 2);
}
