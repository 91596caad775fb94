/*
 * Works out a card's next state, memory and due date from one graded review. review() fills in the
 * elapsed days and draws the fuzz, then branches on the old state. New, learning and relearning
 * cards get their memory first and then go through applySteps(), which asks stepOutcome() for a
 * wait in minutes and falls back to an interval in days from the model. Cards in review go through
 * reviewState(), which uses the steps only after a lapse. The card passed in is left as it is.
 */
#include "review/Scheduler.h"

#include <algorithm>
#include <cmath>

namespace zelk {

namespace {

// A double, so that dividing whole minutes by it keeps the fraction of a day: 360 minutes are
// 0.25.
constexpr double kMinutesPerDay = 1440;
constexpr int kFuzzResolution = 1 << 30;

}  // namespace

std::string_view cardStateName(CardState s) {
    switch (s) {
        case CardState::New: return "new";
        case CardState::Learning: return "learning";
        case CardState::Review: return "review";
        case CardState::Relearning: return "relearning";
    }
    // Reached only by a value outside the enumeration, such as one cast from a number.
    return "unknown";
}

int calendarDaysBetween(DateTime from, DateTime to) {
    // Each moment is floored by itself: 10.9 to 11.1 is one day, while flooring the difference
    // would give 0.
    return static_cast<int>(std::floor(to) - std::floor(from));
}

ReviewScheduler::ReviewScheduler(const FsrsModel& model, RandomSource* random) : model_(model), random_(random) {}

ReviewCard ReviewScheduler::review(const ReviewCard& card, DateTime now, Grade grade) const {
    ReviewCard next = card;
    int elapsed = card.state == CardState::New || card.lastReview == 0 ? 0 : calendarDaysBetween(card.lastReview, now);
    // A clock set back must not make the model see negative time.
    elapsed = std::max(elapsed, 0);
    // Set before the branches below, because applySteps() and reviewState() read the elapsed days
    // from next.
    next.elapsedDays = elapsed;
    next.lastReview = now;
    next.reps = card.reps + 1;
    // One fraction serves every interval of this review; -1 tells nextInterval() to leave the days
    // unfuzzed.
    double fuzz = model_.parameters().fuzz && random_ ? random_->below(kFuzzResolution) / double(kFuzzResolution) : -1;

    switch (card.state) {
        case CardState::New:
            next.memory = {model_.initialStability(grade), std::clamp(model_.initialDifficulty(grade), 1.0, 10.0)};
            applySteps(card, next, grade, CardState::Learning, now, fuzz);
            break;
        case CardState::Learning:
        case CardState::Relearning:
            // Still within the steps: the short-term rule, whatever time has passed.
            next.memory = {model_.shortTermStability(card.memory.stability, grade),
                           model_.nextDifficulty(card.memory.difficulty, grade)};
            applySteps(card, next, grade, card.state, now, fuzz);
            break;
        case CardState::Review:
            reviewState(card, next, grade, now, fuzz);
            break;
    }
    return next;
}

// The default result, 0 minutes, means the steps are over and the caller takes an interval from
// the model. That is also the answer for an empty list or a step past its end, whatever the grade.
ReviewScheduler::StepOutcome ReviewScheduler::stepOutcome(CardState state, int step, Grade grade) const {
    const auto& p = model_.parameters();
    // A card in review takes the relearning steps, since forgetting it is what leads into them.
    bool relearning = state == CardState::Relearning || state == CardState::Review;
    const std::vector<int>& steps = relearning ? p.relearningSteps : p.learningSteps;
    int n = static_cast<int>(steps.size());
    if (n == 0 || step >= n) return {};
    if (state == CardState::Review) {
        if (grade == Grade::Again) return {steps[std::max(0, step)], 0};
        return {};
    }
    switch (grade) {
        case Grade::Again: return {steps[0], 0};
        case Grade::Hard:
            // Hard repeats the same step after a wait taken from the start of the list: a single
            // step of 10 gives 15 minutes, steps of 1 and 11 give 6.
            if (n == 1) return {static_cast<int>(roundHalfUp(steps[0] * 1.5)), step};
            return {static_cast<int>(roundHalfUp((steps[0] + steps[1]) / 2.0)), step};
        case Grade::Good:
            if (step + 1 < n && steps[step + 1] > 0) return {steps[step + 1], step + 1};
            return {};
        case Grade::Easy: return {};
    }
    return {};
}

void ReviewScheduler::applySteps(const ReviewCard& before, ReviewCard& next, Grade grade, CardState stepState,
                                 DateTime now, double fuzz) const {
    // A learning item answered well counts as one step further on before its
    // next step is looked up, as the reference does.
    bool advance = before.state == CardState::Learning && grade != Grade::Again && grade != Grade::Hard;
    // With steps of 1 and 10 minutes, a new item graded good waits 10 minutes at step 1. Graded
    // good again it is looked up at step 2, past the end, and goes to review.
    StepOutcome out = stepOutcome(before.state, advance ? before.step + 1 : before.step, grade);
    int minutes = std::max(0, out.minutes);
    // Only a wait shorter than a day keeps the card in its steps; scheduledDays is then 0 and due
    // carries the minutes.
    if (minutes > 0 && minutes < kMinutesPerDay) {
        next.state = stepState;
        next.step = std::max(0, out.nextStep);
        next.scheduledDays = 0;
        next.due = now + minutes / kMinutesPerDay;
        return;
    }
    next.state = CardState::Review;
    // A step of a day or more counts as review but keeps its step index. 2160 minutes make it due
    // 1.5 days on, with scheduledDays cut to 1.
    if (minutes >= kMinutesPerDay) {
        next.step = std::max(0, out.nextStep);
        next.scheduledDays = static_cast<int>(minutes / kMinutesPerDay);
        next.due = now + minutes / kMinutesPerDay;
        return;
    }
    next.step = 0;
    // Uses the stability already stored in next, so callers must update the memory before calling
    // applySteps().
    next.scheduledDays = nextInterval(next.memory.stability, next.elapsedDays, fuzz);
    next.due = now + next.scheduledDays;
}

int ReviewScheduler::nextInterval(double stability, int elapsedDays, double fuzz) const {
    int days = model_.interval(stability);
    return fuzz < 0 ? days : model_.fuzzedInterval(days, elapsedDays, fuzz);
}

void ReviewScheduler::reviewState(const ReviewCard& before, ReviewCard& next, Grade grade, DateTime now,
                                  double fuzz) const {
    const double d = before.memory.difficulty, s = before.memory.stability;
    const int elapsed = next.elapsedDays;
    // Taken from the stability before this review; the new stabilities below all start from this
    // chance of recall.
    const double r = model_.retrievability(elapsed, s);
    next.memory.difficulty = model_.nextDifficulty(d, grade);
    if (grade == Grade::Again) {
        // Stored before applySteps(), which derives the interval from it when there are no
        // relearning steps.
        next.memory.stability = model_.lapseStability(d, s, r);
        next.lapses = before.lapses + 1;
        applySteps(before, next, grade, CardState::Relearning, now, fuzz);
        return;
    }
    // Hard, good and easy keep their order: each at least a day beyond the one below.
    int hard = nextInterval(model_.recallStability(d, s, r, Grade::Hard), elapsed, fuzz);
    int good = nextInterval(model_.recallStability(d, s, r, Grade::Good), elapsed, fuzz);
    // All three intervals are needed even for one grade, as each limits the next. Raw values of
    // 15, 12 and 12 days become hard 12, good 13 and easy 14.
    hard = std::min(hard, good);
    good = std::max(good, hard + 1);
    int easy = std::max(nextInterval(model_.recallStability(d, s, r, Grade::Easy), elapsed, fuzz), good + 1);
    // The stability is that of the grade alone; the spacing above moves only the due date.
    next.memory.stability = model_.recallStability(d, s, r, grade);
    next.scheduledDays = grade == Grade::Hard ? hard : grade == Grade::Good ? good : easy;
    next.state = CardState::Review;
    next.step = 0;
    next.due = now + next.scheduledDays;
}

}  // namespace zelk
