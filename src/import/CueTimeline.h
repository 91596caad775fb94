#pragma once
// From cues as a subtitle file lists them to the sentences of a lesson.
//
// The order rule (what a learner's files need, in this order):
// 1. A cue with no text, or one that ends before it starts, is left out.
// 2. Cues are sorted by start, then end (files written by hand or joined
//    from two languages are often out of order); the sort is stable.
// 3. A cue that overlaps the one kept before it by at least half of the
//    shorter of the two is the same sentence (the usual form of bilingual
//    subtitles written as two tracks, or a repeated line): both become one
//    cue over the union of their times, texts in order. A smaller overlap is
//    a timing slip: the earlier cue ends where the later one starts.
// 4. A lyric line without an end lasts until the next line, the last one
//    until the end of the media.
// The learner is told in notes how many cues each rule touched.
#include <cstdint>
#include <string>
#include <vector>

#include "import/Subtitles.h"

namespace zelk::importer {

struct TimelineNotes {
    int emptyDropped = 0;
    int reordered = 0;  // cues that were not in time order
    int merged = 0;
    int trimmed = 0;
    int clipped = 0;    // cues that ran past the end of the media
    std::vector<std::string> lines() const;  // Chinese, one per rule that acted
};

// Applies rules 1..4 to cues (times in ms); mediaMs is the media's length.
std::vector<Cue> orderCues(std::vector<Cue> cues, std::int64_t mediaMs, TimelineNotes& notes);

// The first cue (in file order) that starts at or after the media's end, or
// nullptr. Such a file belongs to a longer cut of the film.
const Cue* firstCuePastEnd(const std::vector<Cue>& cues, std::int64_t mediaMs);

// "字幕比媒体长：…", naming the cue's line (or number) and both times.
std::string pastEndMessage(const Cue& cue, std::int64_t mediaMs);

struct Bilingual {
    std::string english, chinese;  // UTF-8, the cue's lines of each kind joined by a space
};

// A line with a Chinese character (a Han ideograph) is Chinese, every other
// line English.
Bilingual splitBilingual(const std::string& text);
bool hasHan(const std::string& utf8);

// "01:02:03.450"
std::string clockText(std::int64_t ms);

}  // namespace zelk::importer
