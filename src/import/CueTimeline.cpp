/*
 * Turns subtitle cues into ordered sentence times and splits their text by language. orderCues
 * fills in open ends, drops empty cues, sorts, then merges or trims overlaps in a single pass and
 * counts the changes in TimelineNotes, which lines() puts into words. It expects that
 * firstCuePastEnd has found nothing, since its last step only shortens ends. Merged texts stay
 * separated by line breaks, so that splitBilingual can still sort their lines into English and
 * Chinese.
 */
#include "import/CueTimeline.h"

#include <algorithm>
#include <cstdio>

namespace zelk::importer {

namespace {

// Takes the length from the lead byte and does not validate; i must be inside s. A sequence cut
// off by the end of s yields what is there, and i moves by at least one byte, so hasHan ends.
std::uint32_t nextCodePoint(const std::string& s, std::size_t& i) {
    auto c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    std::uint32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
    ++i;
    for (int k = 0; k < n && i < s.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return cp;
}

// Chinese punctuation such as U+3002 lies outside these ranges, so a line of punctuation alone
// counts as English.
bool isHan(std::uint32_t cp) {
    return (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0x20000 && cp <= 0x2FFFF);
}

void join(std::string& to, const std::string& line) {
    if (line.empty()) return;
    if (!to.empty()) to += ' ';
    to += line;
}

}  // namespace

bool hasHan(const std::string& s) {
    for (std::size_t i = 0; i < s.size();)
        if (isHan(nextCodePoint(s, i))) return true;
    return false;
}

Bilingual splitBilingual(const std::string& text) {
    Bilingual b;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t nl = text.find('\n', at);
        std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        join(hasHan(line) ? b.chinese : b.english, line);
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    return b;
}

std::string clockText(std::int64_t ms) {
    if (ms < 0) ms = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return buf;
}

// Open ends are filled before blank cues are dropped, so a blank lyric line still ends the one
// before it: text at 1000, blank at 5000 and text at 9000 give a first cue of 1000 to 5000.
std::vector<Cue> orderCues(std::vector<Cue> cues, std::int64_t mediaMs, TimelineNotes& notes) {
    // Rule 4 first, in the file's order: an open end is the next start.
    for (std::size_t i = 0; i < cues.size(); ++i)
        if (cues[i].endMs == kOpenEnd) cues[i].endMs = i + 1 < cues.size() ? cues[i + 1].startMs : mediaMs;
    // Rule 1.
    std::vector<Cue> kept;
    for (Cue& c : cues) {
        bool blank = c.text.find_first_not_of(" \t\n") == std::string::npos;
        if (blank || c.endMs <= c.startMs) {
            ++notes.emptyDropped;
            continue;
        }
        kept.push_back(std::move(c));
    }
    // Rule 2.
    for (std::size_t i = 1; i < kept.size(); ++i)
        if (kept[i].startMs < kept[i - 1].startMs) ++notes.reordered;
    std::stable_sort(kept.begin(), kept.end(), [](const Cue& a, const Cue& b) {
        return a.startMs != b.startMs ? a.startMs < b.startMs : a.endMs < b.endMs;
    });
    // Rule 3.
    std::vector<Cue> out;
    for (Cue& c : kept) {
        if (!out.empty()) {
            Cue& k = out.back();
            std::int64_t overlap = std::min(k.endMs, c.endMs) - c.startMs;
            std::int64_t shorter = std::min(k.endMs - k.startMs, c.endMs - c.startMs);
            // With 1000-4000 kept, a cue 2000-5000 overlaps by 2000 of 3000 and merges into
            // 1000-5000; one at 3500-6000 overlaps by 500 of 2500, so the kept cue ends at 3500.
            // Equal starts always merge, so trimming leaves no empty cue.
            if (overlap > 0 && 2 * overlap >= shorter) {
                k.endMs = std::max(k.endMs, c.endMs);
                k.text += '\n';
                k.text += c.text;
                ++notes.merged;
                continue;
            }
            if (overlap > 0) {
                k.endMs = c.startMs;
                ++notes.trimmed;
            }
        }
        out.push_back(std::move(c));
    }
    for (Cue& c : out)
        if (c.endMs > mediaMs) {
            c.endMs = mediaMs;
            ++notes.clipped;
        }
    return out;
}

// Blank cues are passed over because orderCues drops them anyway. The pointer refers into cues, so
// it must be used before they are moved.
const Cue* firstCuePastEnd(const std::vector<Cue>& cues, std::int64_t mediaMs) {
    for (const Cue& c : cues)
        if (c.startMs >= mediaMs && c.text.find_first_not_of(" \t\n") != std::string::npos) return &c;
    return nullptr;
}

std::string pastEndMessage(const Cue& cue, std::int64_t mediaMs) {
    std::string where = cue.line > 0 ? "第 " + std::to_string(cue.line) + " 行的字幕" : "有一条字幕";
    return "字幕比媒体长：" + where + "开始于 " + clockText(cue.startMs) + "，而媒体只有 " + clockText(mediaMs) +
           "。请选择与这个媒体配套的字幕文件。";
}

std::vector<std::string> TimelineNotes::lines() const {
    std::vector<std::string> l;
    auto n = [](int v) { return std::to_string(v); };
    if (emptyDropped) l.push_back("跳过了 " + n(emptyDropped) + " 条没有文字或没有时长的字幕");
    if (reordered) l.push_back(n(reordered) + " 条字幕不在时间顺序上，已按开始时间重新排列");
    if (merged) l.push_back(n(merged) + " 条字幕与前一条大部分重叠，已合并为同一句");
    if (trimmed) l.push_back(n(trimmed) + " 条字幕与下一条略有重叠，已在下一条开始处结束");
    if (clipped) l.push_back(n(clipped) + " 条字幕超过媒体结尾，已截到结尾");
    return l;
}

}  // namespace zelk::importer
