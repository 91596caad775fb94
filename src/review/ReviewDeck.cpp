/*
 * Keeps the learner's items, review log, study days and lesson snapshots in memory and works out
 * what is due. record finds or adds an item, lets the scheduler compute its next card and logs the
 * outcome; the due queries then read those cards. Both index_ and the log name an item by its
 * position in items_, so items may be added at the end but not moved or removed. Study days and
 * snapshots are inserted in sorted place, and assign checks a loaded deck before it replaces
 * anything.
 */
#include "review/ReviewDeck.h"

#include <algorithm>
#include <cmath>

namespace zelk {

namespace {

// Due times are sums of date-time values: a moment given to the millisecond
// must still find an item due at that very moment.
constexpr double kMomentTolerance = 0.5 / kMsPerDay;

}  // namespace

ReviewItemKey ReviewItemKey::sentenceOf(std::int32_t lessonId, std::uint16_t sentence) {
    return {ItemKind::Sentence, lessonId, sentence, {}};
}

// The cut counts bytes, not characters, and readKey refuses a longer word. Look-ups compare the
// whole key, so a long word is found again only through a key cut the same way.
ReviewItemKey ReviewItemKey::wordOf(std::uint16_t book, std::string_view word) {
    return {ItemKind::Word, book, 0, std::string(word.substr(0, kMaxReviewWordBytes))};
}

void ReviewDeck::setRetention(double r) { retention_ = clampRetention(r); }

int ReviewDeck::find(const ReviewItemKey& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? -1 : it->second;
}

Recorded ReviewDeck::record(const ReviewItemKey& key, Grade grade, DateTime now, const ReviewScheduler& scheduler) {
    int at = find(key);
    if (at < 0) {
        if (items_.size() >= kMaxReviewItems) return Recorded::NotDue;
        // The size before the push is the new item's index. Its default card is New, which lets
        // the first review pass the test below whatever the time.
        at = static_cast<int>(items_.size());
        items_.push_back({key, ReviewCard{}});
        index_.emplace(key, at);
    }
    ReviewCard& card = items_[static_cast<std::size_t>(at)].card;
    const bool isNew = card.state == CardState::New;
    const bool due = now + kMomentTolerance >= card.due;
    const bool earlierDay = calendarDaysBetween(card.lastReview, now) > 0;
    // A card last reviewed at 100.4 and due at 103.4 is refused at 100.6, but counts at 101.1 as
    // an early review because the calendar day has changed.
    if (!isNew && !due && !earlierDay) return Recorded::NotDue;
    // Kept for the log, since the next line overwrites the card. The days logged are those of the
    // new card.
    const CardState before = card.state;
    card = scheduler.review(card, now, grade);
    appendLog({static_cast<std::uint32_t>(at), now, grade, before, card.elapsedDays, card.scheduledDays});
    return isNew ? Recorded::Entered : Recorded::Reviewed;
}

void ReviewDeck::appendLog(const ReviewLogEntry& entry) {
    // At 1,000,000 entries the oldest 100,000 go at once, so the costly shift of the rest is not
    // repeated on each review. readLog refuses a count above this cap.
    if (log_.size() >= kMaxReviewLog) log_.erase(log_.begin(), log_.begin() + static_cast<long>(log_.size() / 10));
    log_.push_back(entry);
}

std::vector<int> ReviewDeck::dueBy(DateTime moment) const {
    std::vector<int> due;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].card.state != CardState::New && items_[i].card.due <= moment + kMomentTolerance) due.push_back(static_cast<int>(i));
    // Items with the same due time stay in deck order.
    std::stable_sort(due.begin(), due.end(), [&](int a, int b) {
        return items_[static_cast<std::size_t>(a)].card.due < items_[static_cast<std::size_t>(b)].card.due;
    });
    return due;
}

std::vector<int> ReviewDeck::dueToday(DateTime now) const {
    // The end of today is the first moment of tomorrow; a due time exactly at
    // midnight belongs to tomorrow.
    const double tomorrow = std::floor(now) + 1;
    // dueBy also takes in what falls due at midnight or within its tolerance after it, so those
    // items are removed again here.
    std::vector<int> due = dueBy(tomorrow);
    std::erase_if(due, [&](int i) { return items_[static_cast<std::size_t>(i)].card.due >= tomorrow; });
    return due;
}

std::vector<int> ReviewDeck::dueSentences(std::int32_t lessonId, DateTime now) const {
    std::vector<int> sentences;
    for (int i : dueToday(now)) {
        const auto& key = items_[static_cast<std::size_t>(i)].key;
        if (key.kind == ItemKind::Sentence && key.owner == lessonId) sentences.push_back(key.sentence);
    }
    // dueToday orders by due time; callers get the sentence numbers ascending instead.
    std::sort(sentences.begin(), sentences.end());
    return sentences;
}

std::vector<int> ReviewDeck::dueForecast(DateTime now, int days) const {
    // A negative count of days would turn into a huge size, so it becomes zero and gives an empty
    // result.
    std::vector<int> counts(static_cast<std::size_t>(std::max(days, 0)), 0);
    if (counts.empty()) return counts;
    const int today = static_cast<int>(std::floor(now));
    for (const auto& item : items_) {
        if (item.card.state == CardState::New) continue;
        // With now at 100.6, an item due at 98.3 gives -2 and is counted in slot 0; one due at
        // 102.1 goes to slot 2.
        int day = std::max(static_cast<int>(std::floor(item.card.due)) - today, 0);
        if (day < days) ++counts[static_cast<std::size_t>(day)];
    }
    return counts;
}

void ReviewDeck::addStudySeconds(DateTime when, double seconds) {
    // Written as a negated comparison so that NaN seconds are refused along with zero and negative
    // ones.
    if (!(seconds > 0) || !std::isfinite(when)) return;
    const auto day = static_cast<std::int32_t>(std::floor(when));
    auto it = std::lower_bound(days_.begin(), days_.end(), day, [](const StudyDay& d, std::int32_t v) { return d.day < v; });
    if (it == days_.end() || it->day != day) it = days_.insert(it, StudyDay{day, 0});
    // A day holds at most 86400 seconds, the limit readDays enforces: 86000 plus 700 is stored as
    // 86400.
    double total = std::min(it->seconds + std::round(seconds), 86400.0);
    it->seconds = static_cast<std::uint32_t>(total);
}

std::vector<double> ReviewDeck::minutesPerDay(std::int32_t firstDay, std::int32_t lastDay) const {
    std::vector<double> minutes;
    if (lastDay < firstDay) return minutes;
    // Both ends count, so days 5 to 7 give three slots; 90 seconds on day 6 put 1.5 into slot 1.
    minutes.assign(static_cast<std::size_t>(lastDay - firstDay) + 1, 0.0);
    for (const auto& d : days_)
        if (d.day >= firstDay && d.day <= lastDay) minutes[static_cast<std::size_t>(d.day - firstDay)] = d.seconds / 60.0;
    return minutes;
}

namespace {
bool snapshotBefore(const LessonSnapshot& a, const LessonSnapshot& b) {
    return a.day != b.day ? a.day < b.day : a.lessonId < b.lessonId;
}
}  // namespace

bool ReviewDeck::snapshotLesson(DateTime when, std::int32_t lessonId, std::uint16_t points, std::uint8_t averageScore) {
    if (!std::isfinite(when)) return false;
    const LessonSnapshot snap{static_cast<std::int32_t>(std::floor(when)), lessonId, points, averageScore};
    // The lesson's latest snapshot: equal values add nothing.
    for (auto it = snapshots_.rbegin(); it != snapshots_.rend(); ++it) {
        if (it->lessonId != lessonId) continue;
        if (it->points == points && it->averageScore == averageScore) return false;
        // Day and lesson stay the same, so replacing the entry in place keeps the sort order.
        if (it->day == snap.day) {
            *it = snap;
            return true;
        }
        break;
    }
    snapshots_.insert(std::upper_bound(snapshots_.begin(), snapshots_.end(), snap, snapshotBefore), snap);
    return true;
}

std::vector<LessonSnapshot> ReviewDeck::lessonHistory(std::int32_t lessonId) const {
    std::vector<LessonSnapshot> out;
    for (const LessonSnapshot& s : snapshots_)
        if (s.lessonId == lessonId) out.push_back(s);
    return out;
}

bool ReviewDeck::assign(double retention, std::vector<ReviewItem> items, std::vector<ReviewLogEntry> log,
                        std::vector<StudyDay> days, std::vector<LessonSnapshot> snapshots) {
    // Building the index doubles as the check for equal keys: emplace refuses the second one.
    std::map<ReviewItemKey, int> index;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!index.emplace(items[i].key, static_cast<int>(i)).second) return false;
    for (const auto& entry : log)
        if (entry.item >= items.size()) return false;
    std::sort(days.begin(), days.end(), [](const StudyDay& a, const StudyDay& b) { return a.day < b.day; });
    for (std::size_t i = 1; i < days.size(); ++i)
        if (days[i].day == days[i - 1].day) return false;
    std::sort(snapshots.begin(), snapshots.end(), snapshotBefore);
    // After the sort, neighbours that are not strictly in order share both day and lesson.
    for (std::size_t i = 1; i < snapshots.size(); ++i)
        if (!snapshotBefore(snapshots[i - 1], snapshots[i])) return false;
    // All checks are done before the first member changes, so a false return leaves the deck as it
    // was.
    retention_ = clampRetention(retention);
    items_ = std::move(items);
    index_ = std::move(index);
    log_ = std::move(log);
    days_ = std::move(days);
    snapshots_ = std::move(snapshots);
    return true;
}

}  // namespace zelk
