// review.dat images: the reader refuses or accepts without reading past the
// data, what it accepts is written back whole and reads back to itself, and
// the deck's queries run on it.
#include <cstdlib>

#include "FuzzSupport.h"
#include "common/DateTime.h"
#include "review/ReviewFile.h"

using namespace zelk;

std::vector<Bytes> zelkFuzzSeeds() {
    FsrsModel model;
    ReviewScheduler scheduler(model);
    ReviewDeck deck;
    DateTime t = encodeDateTime(2026, 7, 1, 10, 0, 0);
    deck.record(ReviewItemKey::sentenceOf(12, 3), Grade::Good, t, scheduler);
    deck.record(ReviewItemKey::wordOf(9, "apple"), Grade::Again, t, scheduler);
    deck.record(ReviewItemKey::sentenceOf(12, 3), Grade::Easy, t + 1, scheduler);
    deck.addStudySeconds(t, 300);
    return {encodeReviewDeck(ReviewDeck{}), encodeReviewDeck(deck)};
}

void zelkFuzzOne(const Bytes& input) {
    auto deck = decodeReviewDeck(input);
    if (!deck) return;
    Bytes again = encodeReviewDeck(*deck);
    // What is accepted is written back whole, in the writer's order (days and
    // snapshots sorted; an older version as the current one), and that image
    // reads back to itself.
    constexpr std::size_t kVersionAt = sizeof("zelk_Review") - 1;
    const bool current = input.size() >= kVersionAt + 2 && input[kVersionAt] == (kReviewFileVersion & 0xFF) &&
                         input[kVersionAt + 1] == (kReviewFileVersion >> 8);
    if (current && again.size() != input.size()) std::abort();
    auto reread = decodeReviewDeck(again);
    if (!reread || encodeReviewDeck(*reread) != again) std::abort();
    DateTime t = encodeDateTime(2026, 7, 2, 10, 0, 0);
    (void)deck->dueToday(t);
    (void)deck->dueForecast(t, 30);
    FsrsModel model;
    ReviewScheduler scheduler(model);
    for (const auto& item : std::vector<ReviewItem>(deck->items())) deck->record(item.key, Grade::Hard, t, scheduler);
}
