/*
 * Fixes the order of one run through the due items, steps through it and sums it up. The
 * constructor copies the keys out of the deck, so later changes to the deck do not disturb the
 * order. From then on next_ only moves forward, by done() or skip(), and done_ keeps which of the
 * two it was. The summary joins these marks with the grades in the deck's log and the due dates of
 * its cards.
 */
#include "review/ReviewSession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelk {

namespace {
// The sort below settles sentences of different lessons itself, so between two sentences only the
// sentence number decides here.
bool sentenceFirst(const ReviewItemKey& a, const ReviewItemKey& b) {
    if (a.kind != b.kind) return a.kind == ItemKind::Sentence;
    if (a.kind == ItemKind::Sentence) return a.owner != b.owner ? a.owner < b.owner : a.sentence < b.sentence;
    return false;  // words keep the order they fell due in
}

std::int32_t dayOf(DateTime t) { return static_cast<std::int32_t>(std::floor(t)); }
}  // namespace

ReviewSession::ReviewSession(const ReviewDeck& deck, const std::vector<int>& due, DateTime started)
    : started_(started) {
    // Indexes outside the deck are dropped, so count() can be smaller than the size of due.
    for (int i : due)
        if (i >= 0 && static_cast<std::size_t>(i) < deck.items().size())
            items_.push_back(deck.items()[static_cast<std::size_t>(i)].key);
    // Lessons in the order their first due sentence came, sentences in text order.
    std::vector<std::int32_t> lessonOrder;
    for (const ReviewItemKey& k : items_)
        if (k.kind == ItemKind::Sentence && std::find(lessonOrder.begin(), lessonOrder.end(), k.owner) == lessonOrder.end())
            lessonOrder.push_back(k.owner);
    auto rank = [&](const ReviewItemKey& k) {
        return static_cast<int>(std::find(lessonOrder.begin(), lessonOrder.end(), k.owner) - lessonOrder.begin());
    };
    // Stable, because words compare equal and must keep their places. Lesson 7 sentence 4, a word,
    // lesson 3 sentence 1, lesson 7 sentence 2 come out as 7/4 after 7/2, then 3/1, then the word.
    std::stable_sort(items_.begin(), items_.end(), [&](const ReviewItemKey& a, const ReviewItemKey& b) {
        if (a.kind == ItemKind::Sentence && b.kind == ItemKind::Sentence && a.owner != b.owner) return rank(a) < rank(b);
        return sentenceFirst(a, b);
    });
    done_.assign(items_.size(), false);
}

void ReviewSession::done() {
    if (finished()) return;
    done_[next_++] = true;
}

// The mark in done_ stays false, which summary() counts as skipped once next_ has passed the item.
void ReviewSession::skip() {
    if (!finished()) ++next_;
}

ReviewSummary ReviewSession::summary(const ReviewDeck& deck, DateTime now) const {
    ReviewSummary s;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i >= next_) break;
        if (!done_[i]) {
            ++s.skipped;
            continue;
        }
        (items_[i].kind == ItemKind::Sentence ? s.sentences : s.words)++;
        const int index = deck.find(items_[i]);
        // An item no longer found in the deck still counts as reviewed, but adds no grade.
        if (index < 0) continue;
        // The item's counted review of this session (the last one, if several).
        for (auto e = deck.log().rbegin(); e != deck.log().rend() && e->when >= started_; ++e) {
            // The walk runs from the newest entry back and stops at the first one before started_,
            // so it relies on the log being in order of time.
            if (e->item != static_cast<std::uint32_t>(index)) continue;
            switch (e->grade) {
                case Grade::Again: ++s.again; break;
                case Grade::Hard: ++s.hard; break;
                case Grade::Good: ++s.good; break;
                case Grade::Easy: ++s.easy; break;
            }
            // Ends the walk through the log, not just the switch, so one item adds at most one
            // grade.
            break;
        }
    }
    for (const ReviewItem& item : deck.items())
        if (item.card.due > 0 && (s.nextReview == 0 || item.card.due < s.nextReview)) s.nextReview = item.card.due;
    if (s.nextReview > 0) {
        // An overdue date counts as today. With now 100.4 and items due at 99.2, 100.9 and 101.5,
        // the day is 100, dueThatDay is 2 and dueTomorrow is 3.
        const std::int32_t day = dayOf(std::max(s.nextReview, now));
        for (const ReviewItem& item : deck.items()) {
            if (item.card.due <= 0) continue;
            const std::int32_t d = dayOf(item.card.due);
            if (d <= day) ++s.dueThatDay;
            if (d <= dayOf(now) + 1) ++s.dueTomorrow;
        }
    }
    return s;
}

std::string reviewDateText(DateTime t) {
    int y = 0, m = 0, d = 0;
    decodeDate(t, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

std::string reviewTimeText(DateTime t) {
    // Rounded to whole milliseconds first, since a day fraction a hair below 09:05 would otherwise
    // be cut to 09:04.
    const double ms = std::round((t - std::floor(t)) * 86400000.0);
    // A moment within half a millisecond of midnight rounds up to 1440 minutes; the clamp keeps it
    // at 23:59.
    const int minutes = std::clamp(static_cast<int>(ms / 60000.0), 0, 23 * 60 + 59);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60, minutes % 60);
    return buf;
}

std::string reviewSummaryText(const ReviewSummary& s, DateTime now) {
    std::string text = "本次复习了 " + std::to_string(s.sentences) + " 个句子、" + std::to_string(s.words) + " 个单词";
    if (s.skipped > 0) text += "（跳过 " + std::to_string(s.skipped) + " 项）";
    text += "。\n";
    if (s.sentences + s.words > 0)
        text += "评分：忘记 " + std::to_string(s.again) + "，困难 " + std::to_string(s.hard) + "，良好 " +
                std::to_string(s.good) + "，容易 " + std::to_string(s.easy) + "。\n";
    if (s.nextReview == 0) return text + "目前没有安排复习。";
    // Zero or negative when the next review is due today or overdue; the text then gives today's
    // date, and a time no earlier than now.
    const std::int32_t days = dayOf(s.nextReview) - dayOf(now);
    text += "下次复习：" + reviewDateText(std::max(s.nextReview, now));
    if (days <= 0) text += "（今天 " + reviewTimeText(std::max(s.nextReview, now)) + "）";
    else if (days == 1) text += "（明天）";
    else text += "（" + std::to_string(days) + " 天后）";
    text += "，到期 " + std::to_string(s.dueThatDay) + " 项。";
    return text;
}

}  // namespace zelk
