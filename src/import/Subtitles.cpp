/*
 * Turns the UTF-8 text of subtitle and lyric files into cues with times in milliseconds and plain
 * text. A caller that does not know the format can ask detectSubtitleFormat; parseSubtitles then
 * hands the text to one of four parsers. They all cut the text into lines and walk them by index,
 * sharing the helpers of the unnamed namespace for clocks and mark-up. No state is kept between
 * calls, and the views used on the way point into the caller's text. The first line a parser
 * cannot take ends the parse through failAt, so a result holds either all the cues or an error.
 */
#include "import/Subtitles.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace zelk::importer {

namespace {

// Cuts at \n, \r and \r\n alike and keeps empty lines, so an index plus one is the line number
// used in errors and cues. A break at the very end adds no empty line: "a\r\nb\n" gives "a" and
// "b". The views point into text, which must outlive them.
std::vector<std::string_view> splitAnyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        // Without this skip each \r\n would count as two breaks, which doubles the line numbers
        // and puts an empty line, the end of a cue in SRT and WebVTT, after every line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The empty test matters because all_of is true for an empty range, and an empty clock field must
// not pass as a number.
bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Takes unsigned digits, at most nine of them. The limit keeps the value below 10^9, so neither
// this loop nor the conversion of hours to milliseconds in parseClock can overflow 64 bits.
std::optional<std::int64_t> number(std::string_view s) {
    if (!allDigits(s) || s.size() > 9) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

// "[h:]mm:ss[.,]fff": two or three fields; with hours, minutes and seconds
// stay below 60. The fraction has any number of digits (rounded to ms).
std::optional<std::int64_t> parseClock(std::string_view s) {
    s = trim(s);
    std::vector<std::string_view> f;
    std::size_t at = 0;
    // Runs one step past the end so that the last field is pushed as well: "00:01:02,5" gives
    // "00", "01" and "02,5".
    for (std::size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == ':') f.push_back(s.substr(at, i - at)), at = i + 1;
    if (f.size() < 2 || f.size() > 3) return std::nullopt;
    std::string_view sec = f.back(), frac;
    if (auto dot = sec.find_first_of(".,"); dot != std::string_view::npos) {
        frac = sec.substr(dot + 1);
        sec = sec.substr(0, dot);
        // A separator with nothing after it, as in "1:02.", fails here, since allDigits refuses an
        // empty string.
        if (!allDigits(frac)) return std::nullopt;
    }
    auto ss = number(sec);
    auto mm = number(f[f.size() - 2]);
    std::optional<std::int64_t> hh = f.size() == 3 ? number(f[0]) : std::optional<std::int64_t>(0);
    // With two fields the minutes have no upper limit of 59: "75:10" is 4510 seconds, while
    // "1:75:10" is refused.
    if (!ss || !mm || !hh || *ss >= 60 || (f.size() == 3 && *mm >= 60)) return std::nullopt;
    std::int64_t ms = 0;
    if (!frac.empty()) {
        // The first three digits are padded to milliseconds, so ".5" gives 5 and then 500. A
        // fourth digit rounds: ".1236" gives 124. A fraction of ".9996" gives 1000, which the sum
        // below carries into the next second.
        std::string_view d = frac.substr(0, 3);
        ms = *number(d);
        for (std::size_t k = d.size(); k < 3; ++k) ms *= 10;
        if (frac.size() > 3 && frac[3] >= '5') ++ms;
    }
    // "1:02:03.5" is (1 * 60 + 2) * 60 + 3 = 3723 seconds, so 3723500 ms.
    return ((*hh * 60 + *mm) * 60 + *ss) * 1000 + ms;
}

struct Range {
    std::int64_t start = 0, end = 0;
};

// "A --> B" with anything after B (SRT coordinates, WebVTT cue settings).
std::optional<Range> parseTiming(std::string_view line) {
    auto arrow = line.find("-->");
    if (arrow == std::string_view::npos) return std::nullopt;
    std::string_view right = trim(line.substr(arrow + 3));
    // The right side is trimmed before this cut, otherwise the space after the arrow would leave
    // an empty clock. When nothing follows the end time, find_first_of gives npos and substr keeps
    // the whole string.
    right = right.substr(0, right.find_first_of(" \t"));
    auto a = parseClock(line.substr(0, arrow)), b = parseClock(right);
    if (!a || !b) return std::nullopt;
    return Range{*a, *b};
}

// Builds a fresh result, in which ok keeps its default of false. The cues read before the bad line
// are dropped with the parser's own result.
SubtitleParse failAt(SubtitleFormat format, int line, std::string_view what) {
    SubtitleParse p;
    p.format = format;
    p.errorLine = line;
    p.message = lineError(line, what);
    return p;
}

// Drops HTML-like tags (<i>, </font>, <v Anna>, <00:01.000>) and the {\…}
// override blocks some SRT writers copy from ASS.
std::string stripTags(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '<') {
            auto close = s.find('>', i);
            // A '<' opens a tag when a letter, a digit or '/' comes right after it and a '>'
            // follows somewhere. "a < b" and an unclosed "<3" therefore stay in the text.
            bool tag = close != std::string_view::npos && i + 1 < s.size() &&
                       (std::isalpha(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '/' ||
                        std::isdigit(static_cast<unsigned char>(s[i + 1])));
            if (tag) {
                // Moves to the '>'; the ++i of the loop then steps past it. The brace case below
                // works the same way.
                i = close;
                continue;
            }
        }
        // The backslash is required, so a plain "{laughs}" is kept, unlike in assPlainText, which
        // drops any closed block.
        if (s[i] == '{' && i + 1 < s.size() && s[i + 1] == '\\') {
            auto close = s.find('}', i);
            if (close != std::string_view::npos) {
                i = close;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Makes a single pass and never looks again at what it has written: "&amp;lt;" becomes "&lt;" and
// stays so. Names match by exact case, an unknown entity is copied as it stands, and the two
// direction marks become nothing.
std::string decodeEntities(std::string_view s) {
    static const std::pair<std::string_view, std::string_view> entities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&nbsp;", " "}, {"&lrm;", ""}, {"&rlm;", ""}, {"&quot;", "\""}, {"&apos;", "'"}};
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        bool done = false;
        if (s[i] == '&')
            for (auto [name, value] : entities)
                if (s.substr(i, name.size()) == name) {
                    out += value;
                    // One less than the length of the name, because the loop adds the last step.
                    i += name.size() - 1;
                    done = true;
                    break;
                }
        if (!done) out += s[i];
    }
    return out;
}

// Adds a line with '\n' between it and the text before. Lines that are empty after trimming are
// skipped, so a text built from single lines has no leading, trailing or doubled breaks.
void appendLine(std::string& text, std::string_view line) {
    std::string_view t = trim(line);
    if (t.empty()) return;
    if (!text.empty()) text += '\n';
    text += t;
}

// Compares byte by byte. The casts to unsigned char are needed because tolower is undefined for
// negative values, which the bytes of Chinese text are where char is signed.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// ---- LRC tags ------------------------------------------------------------------

// [mm:ss], [mm:ss.xx], [mm:ss:xx] (hundredths after a colon, as some
// players write them); minutes may pass 59.
std::optional<std::int64_t> parseLrcTime(std::string_view tag) {
    // The number of colons chooses the form. "01:02:50" has two and no decimal mark, so it is 62
    // seconds and 50 hundredths, 62500 ms.
    std::size_t colons = static_cast<std::size_t>(std::count(tag.begin(), tag.end(), ':'));
    if (colons == 2 && tag.find_first_of(".,") == std::string_view::npos) {
        auto last = tag.rfind(':');
        auto whole = parseClock(tag.substr(0, last));
        auto hundredths = number(tag.substr(last + 1));
        if (!whole || !hundredths || tag.size() - last - 1 > 2) return std::nullopt;
        return *whole + *hundredths * 10;
    }
    // Two colons together with a decimal mark end up here as well, so a tag with hours such as
    // "1:02:03.5" is refused.
    if (colons != 1) return std::nullopt;
    return parseClock(tag);
}

// True when there are only letters, and at least one, before the first colon: "offset:200" passes,
// while "01:02" and a bracketed word without a colon do not.
bool isLrcIdTag(std::string_view tag) {
    auto colon = tag.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    return std::all_of(tag.begin(), tag.begin() + static_cast<std::ptrdiff_t>(colon),
                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

// The sign has to go first, since number takes nothing but digits: "-250" gives -250 and "+250"
// gives 250. A sign on its own fails.
std::optional<std::int64_t> parseSignedNumber(std::string_view s) {
    s = trim(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) negative = s[0] == '-', s.remove_prefix(1);
    auto v = number(s);
    if (!v) return std::nullopt;
    return negative ? -*v : *v;
}

}  // namespace

std::string lineError(int line, std::string_view what) {
    return "第 " + std::to_string(line) + " 行：" + std::string(what);
}

// Works in two passes: the first drops the blocks and turns the escapes into characters, the
// second trims each line and leaves out the empty ones. "{\i1}Hello\N\N there" gives "Hello" and
// "there" with a single break between them.
std::string assPlainText(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '{') {
            auto close = s.find('}', i);
            // A brace that is never closed is ordinary text and is copied.
            if (close != std::string_view::npos) {
                i = close;
                continue;
            }
        }
        if (s[i] == '\\' && i + 1 < s.size()) {
            // A backslash before any other character is kept as text.
            char n = s[i + 1];
            if (n == 'N' || n == 'n') {
                out += '\n';
                ++i;
                continue;
            }
            if (n == 'h') {
                out += ' ';
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    std::string joined;
    for (std::string_view l : splitAnyLines(out)) appendLine(joined, l);
    return joined;
}

// The content wins over the name, so a .txt file with SRT time lines is taken as SRT. The search
// looks at the first 65536 bytes and at no more than 13 non-empty lines of them.
std::optional<SubtitleFormat> detectSubtitleFormat(std::string_view text, std::string_view fileName) {
    std::vector<std::string_view> lines = splitAnyLines(text.substr(0, 1 << 16));
    int seen = 0;
    for (std::string_view raw : lines) {
        std::string_view l = trim(raw);
        if (l.empty()) continue;
        // Has to come before the search for "-->", since WebVTT time lines hold the same arrow.
        if (seen == 0 && startsWithNoCase(l, "WEBVTT")) return SubtitleFormat::WebVtt;
        // Looked for on every line examined, not just the first, because comment lines may stand
        // above the section.
        if (startsWithNoCase(l, "[Script Info]") || startsWithNoCase(l, "[Events]")) return SubtitleFormat::Ass;
        if (seen == 0 && l[0] == '[') {
            auto close = l.find(']');
            if (close != std::string_view::npos) {
                std::string_view tag = l.substr(1, close - 1);
                if (parseLrcTime(tag) || isLrcIdTag(tag)) return SubtitleFormat::Lrc;
            }
        }
        if (l.find("-->") != std::string_view::npos) return SubtitleFormat::Srt;
        if (++seen > 12) break;
    }
    // Reached when no examined line settled the format, for instance in an empty file. The part
    // after the last dot is compared in lower case.
    std::string ext;
    if (auto dot = fileName.rfind('.'); dot != std::string_view::npos)
        for (char c : fileName.substr(dot + 1)) ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "srt") return SubtitleFormat::Srt;
    if (ext == "vtt") return SubtitleFormat::WebVtt;
    if (ext == "lrc") return SubtitleFormat::Lrc;
    if (ext == "ass" || ext == "ssa") return SubtitleFormat::Ass;
    return std::nullopt;
}

// Reads blocks of an optional number, a time line and text up to a blank line. The value of the
// number is not compared with anything, so gaps, repeats and missing numbers do no harm. An empty
// file gives ok with no cues.
SubtitleParse parseSrt(std::string_view text) {
    const auto fmt = SubtitleFormat::Srt;
    std::vector<std::string_view> lines = splitAnyLines(text);
    SubtitleParse p;
    p.format = fmt;
    std::size_t i = 0;
    while (i < lines.size()) {
        if (trim(lines[i]).empty()) {
            ++i;
            continue;
        }
        // The cue's line is where its block starts: the number if there is one, else the time
        // line.
        const int first = static_cast<int>(i) + 1;
        std::string_view head = trim(lines[i]);
        std::size_t timing = i;
        if (head.find("-->") == std::string_view::npos) {
            // A blank line ends a cue, so text that goes on after a blank line is read as the head
            // of a new block and fails here unless it is all digits.
            if (!allDigits(head)) return failAt(fmt, first, "应为字幕编号或时间行（00:00:01,000 --> 00:00:02,000）");
            timing = i + 1;
            // The time line must come directly after the number. The bounds test stands first
            // because the number may be the last line of the file.
            if (timing >= lines.size() || trim(lines[timing]).find("-->") == std::string_view::npos)
                return failAt(fmt, static_cast<int>(timing) + 1, "编号后应为时间行（00:00:01,000 --> 00:00:02,000）");
        }
        auto range = parseTiming(trim(lines[timing]));
        if (!range) return failAt(fmt, static_cast<int>(timing) + 1, "时间无法识别");
        Cue cue{range->start, range->end, {}, first};
        // Shares i with the outer loop, which goes on from the blank line or the end of the file.
        // A cue without any text lines is still kept, with an empty text.
        for (i = timing + 1; i < lines.size() && !trim(lines[i]).empty(); ++i)
            appendLine(cue.text, stripTags(lines[i]));
        p.cues.push_back(std::move(cue));
    }
    p.ok = true;
    return p;
}

// WEBVTT must stand on the first line, with no blank line above it. Apart from the header and the
// skipped blocks the walk is that of parseSrt, but any text may serve as a cue's identifier.
SubtitleParse parseWebVtt(std::string_view text) {
    const auto fmt = SubtitleFormat::WebVtt;
    std::vector<std::string_view> lines = splitAnyLines(text);
    if (lines.empty() || !startsWithNoCase(trim(lines[0]), "WEBVTT")) return failAt(fmt, 1, "WebVTT 文件应以 WEBVTT 开头");
    SubtitleParse p;
    p.format = fmt;
    std::size_t i = 1;
    while (i < lines.size() && !trim(lines[i]).empty()) ++i;  // header block
    while (i < lines.size()) {
        if (trim(lines[i]).empty()) {
            ++i;
            continue;
        }
        const int first = static_cast<int>(i) + 1;
        std::string_view head = trim(lines[i]);
        // These blocks are passed over up to their blank line. The test comes before the one for
        // identifiers, which would otherwise take the head as an identifier and fail for want of a
        // time line.
        if (startsWithNoCase(head, "NOTE") || startsWithNoCase(head, "STYLE") || startsWithNoCase(head, "REGION")) {
            while (i < lines.size() && !trim(lines[i]).empty()) ++i;
            continue;
        }
        std::size_t timing = i;
        if (head.find("-->") == std::string_view::npos) timing = i + 1;  // a cue identifier
        if (timing >= lines.size() || trim(lines[timing]).find("-->") == std::string_view::npos)
            return failAt(fmt, static_cast<int>(timing < lines.size() ? timing : i) + 1, "应为时间行（00:01.000 --> 00:02.000）");
        auto range = parseTiming(trim(lines[timing]));
        if (!range) return failAt(fmt, static_cast<int>(timing) + 1, "时间无法识别");
        Cue cue{range->start, range->end, {}, first};
        // Tags are removed before the entities are decoded; in the other order an escaped
        // "&lt;b&gt;" would become a tag and vanish instead of showing as "<b>".
        for (i = timing + 1; i < lines.size() && !trim(lines[i]).empty(); ++i)
            appendLine(cue.text, decodeEntities(stripTags(lines[i])));
        p.cues.push_back(std::move(cue));
    }
    p.ok = true;
    return p;
}

// Works in stages: collect one open-ended cue for each time tag, shift them by the offset, sort,
// then let each cue end where the next begins. A line "[00:10][00:40]La" gives two cues with the
// same text and line number.
SubtitleParse parseLrc(std::string_view text) {
    const auto fmt = SubtitleFormat::Lrc;
    std::vector<std::string_view> lines = splitAnyLines(text);
    SubtitleParse p;
    p.format = fmt;
    p.lyrics = true;
    // Applied after all lines are read, so the tag also shifts lines above it, and the last one
    // wins if there are several.
    std::int64_t offset = 0;
    std::vector<Cue> timed;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view l = trim(lines[i]);
        const int lineNo = static_cast<int>(i) + 1;
        if (l.empty()) continue;
        if (l[0] != '[') return failAt(fmt, lineNo, "歌词行应以 [分:秒.百分秒] 开头");
        std::vector<std::int64_t> times;
        // Takes the leading tags one at a time and trims after each, so spaces between tags are
        // allowed. What remains of l is the lyric.
        while (!l.empty() && l[0] == '[') {
            auto close = l.find(']');
            if (close == std::string_view::npos) return failAt(fmt, lineNo, "缺少 ]");
            std::string_view tag = trim(l.substr(1, close - 1));
            if (auto t = parseLrcTime(tag)) {
                times.push_back(*t);
            } else if (isLrcIdTag(tag) && times.empty()) {
                auto colon = tag.find(':');
                // The other ID tags are accepted and their values dropped.
                if (startsWithNoCase(tag, "offset:")) {
                    auto v = parseSignedNumber(tag.substr(colon + 1));
                    if (!v) return failAt(fmt, lineNo, "[offset:] 应为毫秒数");
                    offset = *v;
                }
            } else if (!times.empty()) {
                break;  // a bracket inside the lyric itself
            } else {
                return failAt(fmt, lineNo, "时间标签无法识别：[" + std::string(tag) + "]");
            }
            l = trim(l.substr(close + 1));
        }
        if (times.empty()) continue;  // an ID tag line
        std::string lyric;
        appendLine(lyric, stripTags(l));  // enhanced LRC word times <mm:ss.xx>
        for (std::int64_t t : times) timed.push_back(Cue{t, kOpenEnd, lyric, lineNo});
    }
    // A positive offset shows the lyrics earlier.
    for (Cue& c : timed) c.startMs = std::max<std::int64_t>(0, c.startMs - offset);
    // Lines with several tags put later times early in the list, hence the sort. It must be stable
    // so that lines with equal times keep their file order, the translation after its original.
    // The shift stops at 0: with an offset of 500, lines at 300 and 400 both start at 0 and are
    // joined below.
    std::stable_sort(timed.begin(), timed.end(), [](const Cue& a, const Cue& b) { return a.startMs < b.startMs; });
    // Lines with the same time are one cue (bilingual lyrics write the
    // translation as a second line); a line lasts until the next time, and an
    // empty timed line only ends the one before it (an instrumental break).
    for (Cue& c : timed) {
        // After the sort equal times are neighbours, so looking at the last cue is enough.
        if (!p.cues.empty() && p.cues.back().startMs == c.startMs) {
            appendLine(p.cues.back().text, c.text);
            continue;
        }
        // Joined lines never get here, so a cue ends at the next different time: lines at 10 s, 10
        // s and 14 s give one cue from 10 to 14 s. The last cue keeps kOpenEnd.
        if (!p.cues.empty()) p.cues.back().endMs = c.startMs;
        p.cues.push_back(std::move(c));
    }
    // Must wait until the ends are set, because an empty line has to close the cue before it
    // first.
    p.cues.erase(std::remove_if(p.cues.begin(), p.cues.end(), [](const Cue& c) { return c.text.empty(); }),
                 p.cues.end());
    p.ok = true;
    return p;
}

// Reads the lines under [Events] and passes over the other sections. Where the times and the text
// stand comes from the Format line, or from the defaults if there is none before the first
// dialogue. Cues stay in file order and are not sorted by time.
SubtitleParse parseAss(std::string_view text) {
    const auto fmt = SubtitleFormat::Ass;
    std::vector<std::string_view> lines = splitAnyLines(text);
    SubtitleParse p;
    p.format = fmt;
    bool inEvents = false, sawEvents = false;
    // ASS and SSA both have ten fields, Start second, End third, Text last.
    std::size_t fields = 10, startField = 1, endField = 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view l = trim(lines[i]);
        const int lineNo = static_cast<int>(i) + 1;
        // Any line that starts with a bracket begins a section, so a heading other than [Events]
        // switches reading off again.
        if (!l.empty() && l[0] == '[') {
            inEvents = startsWithNoCase(l, "[Events]");
            sawEvents = sawEvents || inEvents;
            continue;
        }
        if (!inEvents) continue;
        if (startsWithNoCase(l, "Format:")) {
            std::vector<std::string> names;
            std::string_view rest = l.substr(7);
            std::size_t at = 0;
            for (std::size_t k = 0; k <= rest.size(); ++k)
                if (k == rest.size() || rest[k] == ',') {
                    std::string n;
                    for (char c : trim(rest.substr(at, k - at))) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    names.push_back(n);
                    at = k + 1;
                }
            // An absent name gives names.size(), which the test below catches. Text has to be last
            // because it may contain commas itself.
            auto find = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
            std::size_t s = static_cast<std::size_t>(find("start")), e = static_cast<std::size_t>(find("end"));
            if (s >= names.size() || e >= names.size() || names.back() != "text")
                return failAt(fmt, lineNo, "Format 行应含 Start、End，并以 Text 结尾");
            fields = names.size(), startField = s, endField = e;
            continue;
        }
        if (!startsWithNoCase(l, "Dialogue:")) continue;
        std::string_view rest = l.substr(9);
        std::vector<std::string_view> f;
        std::size_t at = 0;
        // Cuts at the first fields - 1 commas, nine by default; everything after them is the text,
        // with its own commas.
        while (f.size() + 1 < fields) {
            auto comma = rest.find(',', at);
            if (comma == std::string_view::npos) break;
            f.push_back(rest.substr(at, comma - at));
            at = comma + 1;
        }
        if (f.size() + 1 < fields) return failAt(fmt, lineNo, "Dialogue 行的字段不够");
        std::string_view body = rest.substr(at);
        // Both indexes are inside f: Text is the last field, so Start and End stand before it, and
        // f holds all the fields but the last.
        auto a = parseClock(f[startField]), b = parseClock(f[endField]);
        if (!a || !b) return failAt(fmt, lineNo, "时间无法识别");
        // Vector drawings ({\p1}…) are shapes, not words.
        if (body.find("\\p1") != std::string_view::npos) continue;
        p.cues.push_back(Cue{*a, *b, assPlainText(body), lineNo});
    }
    if (!sawEvents) return failAt(fmt, 1, "没有 [Events] 段");
    p.ok = true;
    return p;
}

SubtitleParse parseSubtitles(std::string_view text, SubtitleFormat format) {
    switch (format) {
        case SubtitleFormat::Srt: return parseSrt(text);
        case SubtitleFormat::WebVtt: return parseWebVtt(text);
        case SubtitleFormat::Lrc: return parseLrc(text);
        case SubtitleFormat::Ass: return parseAss(text);
    }
    // Reached for a value outside the enum; the default result has ok false and no message.
    return {};
}

}  // namespace zelk::importer
