/*
 * Turns what the learner did into graded reviews of the deck and tracks whether the file needs
 * writing. The record calls all end in record(), which adds the clock's time and hands the current
 * scheduler to the deck. Changes to the deck set changed_, and save() writes only then. Loading
 * and a new retention both rebuild the scheduler, since its model is made for one retention.
 */
#include "review/ReviewService.h"

#include "review/ReviewFile.h"

namespace zelk {

ReviewService::ReviewService(fs::path file, const Clock& clock, RandomSource& random)
    : file_(std::move(file)), clock_(clock), random_(random) {
    rebuildScheduler();
}

void ReviewService::rebuildScheduler() {
    FsrsParameters p;
    p.desiredRetention = deck_.retention();
    // The scheduler keeps a reference to its model: replace both together.
    auto model = std::make_unique<FsrsModel>(p);
    // The new scheduler goes in first, so the old one is gone before the model it refers to is
    // freed.
    scheduler_ = std::make_unique<ReviewScheduler>(*model, &random_);
    model_ = std::move(model);
}

bool ReviewService::load() {
    ReviewLoad loaded = loadReviewDeck(file_);
    deck_ = std::move(loaded.deck);
    error_ = loaded.error;
    changed_ = false;
    rebuildScheduler();
    return error_.empty();
}

bool ReviewService::save() {
    if (!changed_) return true;
    // A failed write leaves changed_ set, so the next call tries again.
    if (!saveReviewDeck(file_, deck_)) return false;
    changed_ = false;
    return true;
}

void ReviewService::setRetention(double retention) {
    double before = deck_.retention();
    deck_.setRetention(retention);
    // Compares what the deck holds after the call, not the argument; an unchanged value needs no
    // write.
    if (deck_.retention() == before) return;
    changed_ = true;
    rebuildScheduler();
}

Recorded ReviewService::record(const ReviewItemKey& key, Grade grade) {
    Recorded r = deck_.record(key, grade, clock_.now(), *scheduler_);
    if (r != Recorded::NotDue) changed_ = true;
    return r;
}

Recorded ReviewService::recordTake(std::int32_t lessonId, std::uint16_t sentence, int score) {
    return record(ReviewItemKey::sentenceOf(lessonId, sentence), gradeForTakeScore(score));
}

Recorded ReviewService::recordFirstTry(std::int32_t lessonId, std::uint16_t sentence, bool right) {
    return record(ReviewItemKey::sentenceOf(lessonId, sentence), gradeForFirstTry(right));
}

Recorded ReviewService::recordWord(std::uint16_t book, std::string_view word, WordDrillKind kind, bool right,
                                   double seconds) {
    // The length is in bytes: a spelling of 6 is easy up to 2.0 + 0.5 * 6 = 5 seconds and good up
    // to 15.
    Grade g = gradeForWordAnswer(kind, right, seconds, static_cast<int>(word.size()));
    return record(ReviewItemKey::wordOf(book, word), g);
}

void ReviewService::snapshotLesson(std::int32_t lessonId, std::uint16_t points, std::uint8_t averageScore) {
    if (deck_.snapshotLesson(clock_.now(), lessonId, points, averageScore)) changed_ = true;
}

void ReviewService::addStudySeconds(double seconds) {
    deck_.addStudySeconds(clock_.now(), seconds);
    if (seconds > 0) changed_ = true;
}

}  // namespace zelk
