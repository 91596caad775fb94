#pragma once
// Subtitle and lyric files as learners get them: SubRip (.srt), WebVTT
// (.vtt), lyrics (.lrc, with [offset:]) and the dialogue lines of ASS/SSA.
// Each parser turns UTF-8 text into cues in file order with times in
// milliseconds and plain text (mark-up, styling and positions removed, line
// breaks kept as '\n'). A line the format cannot take fails the whole file
// with its line number, so the learner can fix it; we never guess at times.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::importer {

inline constexpr std::int64_t kOpenEnd = -1;  // a lyric line lasts until the next

struct Cue {
    std::int64_t startMs = 0;
    std::int64_t endMs = kOpenEnd;
    std::string text;  // UTF-8, lines joined by '\n'
    int line = 0;      // where the cue starts in its file (1-based); 0 for an embedded stream
};

enum class SubtitleFormat { Srt, WebVtt, Lrc, Ass };

struct SubtitleParse {
    bool ok = false;
    SubtitleFormat format = SubtitleFormat::Srt;
    std::vector<Cue> cues;
    int errorLine = 0;     // 1-based, when !ok
    std::string message;   // UTF-8 Chinese, for the learner, when !ok
    bool lyrics = false;   // an LRC file: the lesson is a song
};

// From the content (a "WEBVTT" head, an [Events] section, an LRC time tag or
// an SRT time line), else from the file name's extension; nullopt for neither.
std::optional<SubtitleFormat> detectSubtitleFormat(std::string_view utf8, std::string_view fileName = {});

SubtitleParse parseSrt(std::string_view utf8);
SubtitleParse parseWebVtt(std::string_view utf8);
SubtitleParse parseLrc(std::string_view utf8);
SubtitleParse parseAss(std::string_view utf8);
SubtitleParse parseSubtitles(std::string_view utf8, SubtitleFormat format);

// The text of one ASS dialogue event: {…} override blocks dropped, \N and \n
// as line breaks, \h as a space. Also used for the events of embedded streams.
std::string assPlainText(std::string_view text);

// "第 12 行：" + what; the message of a parse error.
std::string lineError(int line, std::string_view what);

}  // namespace zelk::importer
