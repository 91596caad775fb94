#pragma once
// The learner's review items with their cards, the log of every counted
// review and the minutes studied per day. An item is a sentence (lesson ID and
// 1-based sentence number) or a word (book ListID and the word); it enters the
// deck the first time it is studied.
#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "review/Scheduler.h"

namespace zelk {

enum class ItemKind : std::uint8_t { Sentence = 1, Word = 2 };

inline constexpr std::size_t kMaxReviewWordBytes = 100;

struct ReviewItemKey {
    ItemKind kind = ItemKind::Sentence;
    std::int32_t owner = 0;       // lesson ID of a sentence, book ListID of a word
    std::uint16_t sentence = 0;   // 1-based; 0 for a word
    std::string word;             // GBK bytes as the word file spells them; empty for a sentence

    static ReviewItemKey sentenceOf(std::int32_t lessonId, std::uint16_t sentence);
    // The word is cut to kMaxReviewWordBytes.
    static ReviewItemKey wordOf(std::uint16_t book, std::string_view word);
    auto operator<=>(const ReviewItemKey&) const = default;
};

struct ReviewItem {
    ReviewItemKey key;
    ReviewCard card;
    friend bool operator==(const ReviewItem&, const ReviewItem&) = default;
};

struct ReviewLogEntry {
    std::uint32_t item = 0;   // index into the deck's items
    DateTime when = 0;
    Grade grade = Grade::Good;
    CardState before = CardState::New;
    std::int32_t elapsedDays = 0;
    std::int32_t scheduledDays = 0;  // what the review gave
    friend bool operator==(const ReviewLogEntry&, const ReviewLogEntry&) = default;
};

struct StudyDay {
    std::int32_t day = 0;          // floor of the DateTime: the learner's calendar day
    std::uint32_t seconds = 0;
    friend bool operator==(const StudyDay&, const StudyDay&) = default;
};

// A lesson's points and average score as they stood at the end of a day
// (the study records keep only the current values).
struct LessonSnapshot {
    std::int32_t day = 0;  // floor of the DateTime
    std::int32_t lessonId = 0;
    std::uint16_t points = 0;
    std::uint8_t averageScore = 0;
    friend bool operator==(const LessonSnapshot&, const LessonSnapshot&) = default;
};

inline constexpr std::size_t kMaxReviewItems = 4'000'000;
inline constexpr std::size_t kMaxLessonSnapshots = 3'000'000;
inline constexpr std::size_t kMaxReviewLog = 1'000'000;  // older reviews are dropped first

enum class Recorded {
    Entered,   // first study: the item joined the deck
    Reviewed,  // a counted review
    NotDue,    // already reviewed today and not due again yet: nothing changes
};

class ReviewDeck {
public:
    double retention() const { return retention_; }
    void setRetention(double r);  // limited to 0.80 .. 0.97

    const std::vector<ReviewItem>& items() const { return items_; }
    const std::vector<ReviewLogEntry>& log() const { return log_; }
    const std::vector<StudyDay>& studyDays() const { return days_; }  // ascending by day
    // Ascending by day, then lesson ID; one a lesson and day at most.
    const std::vector<LessonSnapshot>& snapshots() const { return snapshots_; }

    // Index of an item, or -1.
    int find(const ReviewItemKey& key) const;

    // One graded study action. A known item counts when it is due, or when it
    // was last reviewed on an earlier day (an early review); otherwise the
    // action changes nothing, so ten takes of a sentence in a row are one
    // review, not ten.
    Recorded record(const ReviewItemKey& key, Grade grade, DateTime now, const ReviewScheduler& scheduler);

    // Items due at or before the moment, earliest first.
    std::vector<int> dueBy(DateTime moment) const;
    // Items due before the end of the learner's day ("today's reviews").
    std::vector<int> dueToday(DateTime now) const;
    // Sentences of one lesson due today (1-based numbers, ascending).
    std::vector<int> dueSentences(std::int32_t lessonId, DateTime now) const;
    // Reviews due on each of the next days: [0] is today with everything
    // overdue, [k] the k-th day after.
    std::vector<int> dueForecast(DateTime now, int days) const;

    // Study time, counted on the day of the moment given.
    void addStudySeconds(DateTime when, double seconds);
    // Minutes studied on each day from firstDay to lastDay (floors of DateTime).
    std::vector<double> minutesPerDay(std::int32_t firstDay, std::int32_t lastDay) const;

    // A lesson's values on the day of the moment: the day's snapshot of the
    // lesson is replaced; nothing is added while they equal the lesson's
    // latest snapshot. True when the deck changed.
    bool snapshotLesson(DateTime when, std::int32_t lessonId, std::uint16_t points, std::uint8_t averageScore);
    // The snapshots of one lesson, oldest first.
    std::vector<LessonSnapshot> lessonHistory(std::int32_t lessonId) const;

    // Replaces the whole content (the file reader); false when two items have
    // the same key, a log entry names no item, or a day or a lesson's day
    // comes twice.
    bool assign(double retention, std::vector<ReviewItem> items, std::vector<ReviewLogEntry> log,
                std::vector<StudyDay> days, std::vector<LessonSnapshot> snapshots = {});

private:
    void appendLog(const ReviewLogEntry& entry);

    double retention_ = kDefaultRetention;
    std::vector<ReviewItem> items_;
    std::map<ReviewItemKey, int> index_;
    std::vector<ReviewLogEntry> log_;
    std::vector<StudyDay> days_;
    std::vector<LessonSnapshot> snapshots_;
};

}  // namespace zelk
