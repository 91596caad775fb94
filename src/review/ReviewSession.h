#pragma once
// One run through today's reviews: the due sentences, lesson by lesson in
// their order (so that each lesson opens once), then the due words. The
// screens ask each item and grade it from what the learner did; the session
// only keeps the order and what became of each item, and tells at the end
// what was done and when the next review is.
#include <cstdint>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "review/ReviewDeck.h"

namespace zelk {

struct ReviewSummary {
    int sentences = 0, words = 0;  // items reviewed
    int skipped = 0;               // could not be asked, or passed over
    int again = 0, hard = 0, good = 0, easy = 0;  // grades the reviews gave
    DateTime nextReview = 0;       // the earliest due date in the deck; 0: nothing scheduled
    int dueThatDay = 0;            // items due on that calendar day
    int dueTomorrow = 0;           // items due before the end of tomorrow
};

class ReviewSession {
public:
    // due: deck indexes (ReviewDeck::dueToday); started at the moment given.
    ReviewSession(const ReviewDeck& deck, const std::vector<int>& due, DateTime started);

    bool finished() const { return next_ >= items_.size(); }
    const ReviewItemKey& current() const { return items_[next_]; }
    int position() const { return static_cast<int>(next_); }  // 0-based
    int count() const { return static_cast<int>(items_.size()); }
    const std::vector<ReviewItemKey>& items() const { return items_; }

    // The current item was studied (its review is in the deck) / was not.
    void done();
    void skip();

    // What the reviews since the start gave, read from the deck's log.
    ReviewSummary summary(const ReviewDeck& deck, DateTime now) const;

private:
    std::vector<ReviewItemKey> items_;
    std::vector<bool> done_;
    std::size_t next_ = 0;
    DateTime started_;
};

// The summary for the learner (UTF-8), dates on the learner's calendar.
std::string reviewSummaryText(const ReviewSummary& summary, DateTime now);
// "2027-01-03" and "09:05" (minutes cut, never "24:00").
std::string reviewDateText(DateTime t);
std::string reviewTimeText(DateTime t);

}  // namespace zelk
