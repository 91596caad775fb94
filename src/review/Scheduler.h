#pragma once
// The review scheduler: one review of an item, graded, moves its card from
// one state to the next. New items go through the learning steps (minutes),
// then to review (days by the memory model); a forgotten review goes through
// the relearning steps. Intervals are counted in calendar days of the
// learner's clock: a review at 23:00 and one at 01:00 the next morning are a
// day apart.
#include <cstdint>
#include <string_view>

#include "common/DateTime.h"
#include "common/RandomSource.h"
#include "review/Fsrs.h"

namespace zelk {

enum class CardState : std::uint8_t { New = 0, Learning = 1, Review = 2, Relearning = 3 };

std::string_view cardStateName(CardState s);  // "new", "learning", "review", "relearning"

struct ReviewCard {
    CardState state = CardState::New;
    int step = 0;              // index into the (re)learning steps
    MemoryState memory;
    DateTime due = 0;          // when the next review is due
    DateTime lastReview = 0;   // 0 = never reviewed
    int scheduledDays = 0;     // the interval last given, 0 within the steps
    int elapsedDays = 0;       // calendar days between the last two reviews
    std::uint32_t reps = 0;
    std::uint32_t lapses = 0;
    friend bool operator==(const ReviewCard&, const ReviewCard&) = default;
};

// Calendar days from one moment to a later one (negative when earlier).
int calendarDaysBetween(DateTime from, DateTime to);

class ReviewScheduler {
public:
    // Fuzz is applied only when the parameters ask for it and a random source
    // is given; one draw per review spreads all its intervals alike.
    explicit ReviewScheduler(const FsrsModel& model, RandomSource* random = nullptr);

    ReviewCard review(const ReviewCard& card, DateTime now, Grade grade) const;

private:
    struct StepOutcome {
        int minutes = 0;  // 0 = leave the steps
        int nextStep = 0;
    };
    StepOutcome stepOutcome(CardState state, int step, Grade grade) const;
    void applySteps(const ReviewCard& before, ReviewCard& next, Grade grade, CardState stepState, DateTime now,
                    double fuzz) const;
    int nextInterval(double stability, int elapsedDays, double fuzz) const;
    void reviewState(const ReviewCard& before, ReviewCard& next, Grade grade, DateTime now, double fuzz) const;

    const FsrsModel& model_;
    RandomSource* random_;
};

}  // namespace zelk
