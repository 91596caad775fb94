#pragma once
// What the client holds of the review engine: the learner's deck, read from
// and saved to User/review.dat, the scheduler built for the deck's desired
// retention, the clock and the random source. Screens report what the learner
// did through the record* calls; the start screen and the statistics view read
// what is due and the minutes studied.
#include <filesystem>
#include <memory>
#include <string>

#include "common/DateTime.h"
#include "common/RandomSource.h"
#include "review/ReviewDeck.h"
#include "review/ReviewGrades.h"

namespace zelk {

namespace fs = std::filesystem;

class ReviewService {
public:
    ReviewService(fs::path file, const Clock& clock, RandomSource& random);

    // Reads the file; false (with the reason in error()) when it was damaged,
    // in which case it was moved aside and an empty deck starts.
    bool load();
    // Writes the deck when anything changed since the last load or save.
    bool save();
    const std::string& error() const { return error_; }

    const ReviewDeck& deck() const { return deck_; }
    double retention() const { return deck_.retention(); }
    void setRetention(double retention);

    Recorded recordTake(std::int32_t lessonId, std::uint16_t sentence, int score);
    Recorded recordFirstTry(std::int32_t lessonId, std::uint16_t sentence, bool rightAtFirstTry);
    Recorded recordWord(std::uint16_t book, std::string_view word, WordDrillKind kind, bool right, double seconds);
    Recorded record(const ReviewItemKey& key, Grade grade);
    void addStudySeconds(double seconds);
    // A lesson's points and average score today (kept as a daily history).
    void snapshotLesson(std::int32_t lessonId, std::uint16_t points, std::uint8_t averageScore);
    DateTime now() const { return clock_.now(); }

    std::vector<int> dueToday() const { return deck_.dueToday(clock_.now()); }
    std::vector<int> dueSentences(std::int32_t lessonId) const { return deck_.dueSentences(lessonId, clock_.now()); }
    std::vector<int> dueForecast(int days = 30) const { return deck_.dueForecast(clock_.now(), days); }

private:
    void rebuildScheduler();

    fs::path file_;
    const Clock& clock_;
    RandomSource& random_;
    ReviewDeck deck_;
    std::unique_ptr<FsrsModel> model_;
    std::unique_ptr<ReviewScheduler> scheduler_;
    bool changed_ = false;
    std::string error_;
};

}  // namespace zelk
