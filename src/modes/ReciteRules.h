#pragma once
// The recitation screen's rules, free of widgets: the first-word hint, the
// sentences a recitation walks through, the accompaniment range under each
// sentence, the lesson time of an accompaniment position, and the table that
// cuts one continuous take over the music into per-sentence takes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audio/VoiceHost.h"
#include "library/LibraryTypes.h"
#include "modes/ModeRules.h"

namespace zelk {

// The part of a sentence's first English run that the hint shows: up to and
// including the first of " " "!" "," "." ":" "?", or only the first character
// when that is Chinese (GBK in and out).
std::string reciteHintText(std::string_view firstRunText);

// A song lesson: both the accompaniment start and its length above 0.
inline bool hasAccompaniment(const LessonRecord& r) { return r.accompStart > 0 && r.accompLength > 0; }

// The next sentence after `after` that has text and a length of at least 1,
// forward without wrapping; 0 past the last one.
int nextReciteSentence(int after, const std::vector<Sentence>& sentences, const std::vector<SentenceStudy>& study);

// Per sentence the part of the accompaniment under it: sentence i starts at
// accompStart + (start_i - lessonStart) x accompLength div lessonLength and
// ends where sentence i + 1 starts; the first starts at accompStart, the last
// ends at accompStart + accompLength. Empty without an accompaniment.
std::vector<AudioRange> accompanimentRanges(const LessonRecord& lesson, const std::vector<Sentence>& sentences);

// Timer1 over the music: the play position p (accompaniment bytes from its
// start) scaled to lesson time, plus base (64-bit products).
std::int32_t lessonTimeOfAccompaniment(std::int32_t base, std::int32_t p, const LessonRecord& lesson);

// The recitation position table: for sentences 1..800 the start and end of
// the sentence inside the continuous take, in recorder bytes. The cursor is
// the sentence being recited (0 before the first tick).
class RecitePositionTable {
public:
    explicit RecitePositionTable(std::array<SpanPair, kMaxSpanTable>& table) : table_(table) {}

    // A new continuous take: cursor 0, every span empty.
    void reset();
    int cursor() const { return cursor_; }
    void setCursor(int sentence) { cursor_ = sentence; }
    // Between two sentence changes the sentence being recited ends where the take is now.
    void follow(std::int32_t takePosition);
    // The subtitles moved on: current is the sentence now current (0 between
    // sentences). The first call starts sentence 1 at the take's start; a new
    // current sentence closes the one before and starts there.
    void located(int current, std::int32_t takeStart, std::int32_t takePosition);
    // Spans cut down to the whole take (a position may run ahead of what was recorded).
    void clampTo(std::int32_t takeStart, std::int32_t takeEnd);
    SpanPair span(int sentence) const;

private:
    SpanPair* at(int sentence);
    std::array<SpanPair, kMaxSpanTable>& table_;
    int cursor_ = 0;
};

}  // namespace zelk
