/*
 * Works out which sentence a recitation takes next, how accompaniment positions and lesson times
 * map to each other, and where each sentence lies inside one continuous take. The free functions
 * keep no state. RecitePositionTable writes into an array its owner supplies: reset comes first,
 * located and follow then extend the spans as the take runs, and clampTo trims them once it has
 * ended.
 */
#include "modes/ReciteRules.h"

#include <algorithm>

#include "textdisplay/TextHitTest.h"

namespace zelk {

std::string reciteHintText(std::string_view text) {
    // The pane paints the same bytes (one rule for both).
    return std::string(text.substr(0, recitePrefixLength(text)));
}

int nextReciteSentence(int after, const std::vector<Sentence>& sentences, const std::vector<SentenceStudy>& study) {
    // Both lists are indexed together, so the shorter one sets the last sentence number looked at.
    const int count = static_cast<int>(std::min(sentences.size(), study.size()));
    for (int s = std::max(after, 0) + 1; s <= count; ++s) {
        const auto i = static_cast<std::size_t>(s - 1);
        if (qualifiesForFullText(sentences[i], study[i])) return s;
    }
    return 0;
}

std::vector<AudioRange> accompanimentRanges(const LessonRecord& lesson, const std::vector<Sentence>& sentences) {
    std::vector<AudioRange> out;
    if (!hasAccompaniment(lesson) || lesson.lessonLength < 1 || sentences.empty()) return out;
    const std::int64_t len = lesson.lessonLength, accomp = lesson.accompLength;
    const std::int64_t end = static_cast<std::int64_t>(lesson.accompStart) + accomp;
    out.resize(sentences.size());
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        // Multiplying before dividing keeps the fraction: with accompStart 1000, accompLength 500
        // and lessonLength 1000, a sentence 300 into the lesson starts at 1000 + 300 x 500 / 1000
        // = 1150.
        const std::int64_t m =
            i == 0 ? lesson.accompStart
                   : lesson.accompStart + (static_cast<std::int64_t>(sentences[i].start) - lesson.lessonStart) * accomp / len;
        out[i].from = static_cast<std::int32_t>(std::clamp<std::int64_t>(m, lesson.accompStart, end));
    }
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i].to = i + 1 < out.size() ? out[i + 1].from : static_cast<std::int32_t>(end);
    return out;
}

std::int32_t lessonTimeOfAccompaniment(std::int32_t base, std::int32_t p, const LessonRecord& lesson) {
    if (lesson.accompLength < 1) return base + p;
    return static_cast<std::int32_t>(base + static_cast<std::int64_t>(p) * lesson.lessonLength / lesson.accompLength);
}

SpanPair* RecitePositionTable::at(int sentence) {
    return sentence >= 1 && sentence <= kMaxSpanTable ? &table_[static_cast<std::size_t>(sentence - 1)] : nullptr;
}

SpanPair RecitePositionTable::span(int sentence) const {
    return sentence >= 1 && sentence <= kMaxSpanTable ? table_[static_cast<std::size_t>(sentence - 1)] : SpanPair{};
}

void RecitePositionTable::reset() {
    table_.fill(SpanPair{});
    cursor_ = 0;
}

void RecitePositionTable::follow(std::int32_t takePosition) {
    if (SpanPair* s = at(cursor_)) s->end = takePosition;
}

void RecitePositionTable::located(int current, std::int32_t takeStart, std::int32_t takePosition) {
    // The first call opens sentence 1 whatever current is. If current is 3 on that call, the next
    // call with 3 closes sentence 1 and opens 3.
    if (cursor_ == 0) {
        cursor_ = 1;
        if (SpanPair* s = at(1)) *s = SpanPair{takeStart, takeStart};
    } else if (current > cursor_) {
        // The cursor goes to the sentence now spoken: a sentence the subtitles
        // passed over keeps an empty span instead of taking another's words.
        if (SpanPair* previous = at(cursor_)) previous->end = takePosition;
        cursor_ = current;
        if (SpanPair* s = at(cursor_)) s->start = takePosition;
    }
    // With current 0 or a number not above the cursor, the open sentence just runs on to the
    // take's position.
    if (SpanPair* s = at(cursor_)) s->end = std::max(s->start, takePosition);
}

void RecitePositionTable::clampTo(std::int32_t takeStart, std::int32_t takeEnd) {
    for (SpanPair& s : table_) {
        // A span of 0 to 0 was never noted; clamping would move it to takeStart.
        if (s.start == 0 && s.end == 0) continue;
        s.start = std::clamp(s.start, takeStart, takeEnd);
        s.end = std::clamp(s.end, s.start, takeEnd);
    }
}

}  // namespace zelk
