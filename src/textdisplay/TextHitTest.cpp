/*
 * Finds which sentence belongs to an audio position or a point, and works out how far to fill or
 * scroll it. A sentence is known by its audio start: the neighbouring runs that share it are its
 * lines, and runs count from 1. locatePosition and the click functions write the current sentence
 * into TextState, from where highlightCurrent and progressFill take it up. progressFill also needs
 * firstRunOfCurrent, which sentenceMetrics and highlightCurrent set. Text is held as GBK bytes, so
 * the scans step by whole characters.
 */
#include "textdisplay/TextHitTest.h"

#include <algorithm>
#include <climits>

#include "common/Gbk.h"

namespace zelk {
namespace {

bool isWordChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\''; }

std::size_t charLength(std::string_view text, std::size_t at) {
    // A lead byte at the very end counts as one byte, so stepping by this length does not pass the
    // end of the text.
    return isGbkLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

// Last run of the sentence whose first run is `first` (same start, in order).
int lastRunOf(const PaneLayout& pane, int first) {
    int last = first;
    while (last < pane.runCount() && pane.run(last + 1).start == pane.run(first).start) ++last;
    return last;
}

}  // namespace

// Relies on runs in order of start. With starts 1000, 1000 and 5000 and the first sentence ending
// at 4000, t = 1200 makes 1000 current with the next change at 4000; t = 4500 lies in the gap,
// giving -1 and a next change at 5000.
void locatePosition(const TextLayout& layout, std::int32_t t, TextState& state) {
    const PaneLayout& p = layout.pane(PaneEnglish);
    int stop = 1;  // first run whose start is after t, or count + 1
    while (stop <= p.runCount() && t >= p.run(stop).start) ++stop;
    int candidate = stop - 1;
    // A run that starts at 0 is not taken as a spoken sentence; if it is the first run, the
    // candidate becomes 0 and the result is the gap case below.
    if (candidate >= 1 && p.run(candidate).start == 0) --candidate;
    if (candidate >= 1 && t < p.run(candidate).end()) {
        state.currentSentenceStart = p.run(candidate).start;
        state.nextChangePos = p.run(candidate).end();
        return;
    }
    state.currentSentenceStart = -1;
    state.nextChangePos = stop <= p.runCount() ? p.run(stop).start : layout.titles().audioEnd;
}

namespace {

// The sentence from..to becomes the one played, as a click on it makes it.
void selectRange(const TextLayout& layout, std::int32_t from, std::int32_t to, std::int32_t nextChange, TextState& state) {
    state.playFrom = from;
    state.playTo = to;
    state.nextChangePos = nextChange;
    state.currentSentenceStart = from;
    // sentenceMetrics looks for currentSentenceStart, so it must follow the assignment above.
    sentenceMetrics(layout, state);
    state.runActive = true;
}

}  // namespace

bool hitSentence(const TextLayout& layout, Pane pane, int x, int y, TextState& state) {
    bool any = false;
    std::int32_t from = INT32_MAX, to = INT32_MIN, nextChange = INT32_MAX;
    for (const TextRun& r : layout.pane(pane).runs) {
        if (!r.contains(x, y)) continue;
        any = true;
        from = std::min(from, r.start);
        to = std::max(to, r.end());
        // Runs that overlap under the point are joined: 1000..3000 and 2000..5000 play 1000..5000,
        // with the next change at the earliest end, 3000.
        nextChange = std::min(nextChange, r.end());
    }
    // The state is untouched when nothing is hit, so callers can go on using the former sentence.
    if (!any || to <= from) return false;
    selectRange(layout, from, to, nextChange, state);
    return true;
}

bool selectSentence(const TextLayout& layout, int sentence, TextState& state) {
    const int k = layout.firstRun(sentence, PaneEnglish);
    const PaneLayout& pane = layout.pane(PaneEnglish);
    if (k < 1 || k > pane.runCount()) return false;
    const TextRun& r = pane.run(k);
    if (r.length <= 0) return false;
    selectRange(layout, r.start, r.end(), r.end(), state);
    return true;
}

int hitAnnotation(const TextLayout& layout, Pane pane, int x, int y) {
    for (const TextRun& r : layout.pane(pane).runs)
        if (r.contains(x, y)) return r.annotation;
    return 0;
}

std::string hitWord(const TextLayout& layout, int x, int y) {
    const TextRun* hit = nullptr;
    for (const TextRun& r : layout.pane(PaneEnglish).runs) {
        if (r.contains(x, y)) {
            hit = &r;
            break;
        }
    }
    if (!hit || hit->number < 0) return {};
    const bool pictures = layout.lesson() && layout.lesson()->pictureLesson;
    const RunFont font = runFontOf(*hit, pictures);
    std::string_view text = hit->text;
    std::size_t at = text.size();
    for (std::size_t i = 0; i < text.size(); i += charLength(text, i)) {
        // The first character whose right edge lies beyond x is the one under the point. With the
        // run at x 10 and prefix widths 6 and 14, x = 22 passes 16 but not 24, so the second
        // character is hit.
        if (hit->x + layout.metrics().width(text.substr(0, i + charLength(text, i)), font) > x) {
            at = i;
            break;
        }
    }
    if (at >= text.size() || !isWordChar(text[at])) return {};
    // The character found is ASCII, so the bytes around it are scanned by
    // characters: a trail byte that looks like a letter is not one.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); i += charLength(text, i)) starts.push_back(i);
    auto k = static_cast<std::size_t>(std::find(starts.begin(), starts.end(), at) - starts.begin());
    auto wordAt = [&](std::size_t j) { return charLength(text, starts[j]) == 1 && isWordChar(text[starts[j]]); };
    std::size_t first = k, last = k;
    while (first > 0 && wordAt(first - 1)) --first;
    while (last + 1 < starts.size() && wordAt(last + 1)) ++last;
    // The limit counts from the start of the word, so an overlong word loses its end even when
    // that end was clicked. Word characters take one byte each, so this count is also a byte
    // length.
    std::size_t length = std::min(last - first + 1, kMaxWordLength);
    return std::string(text.substr(starts[first], length));
}

int sentenceCharCount(const TextLayout& layout, std::int32_t start) {
    int total = 0;
    for (const TextRun& r : layout.pane(PaneEnglish).runs)
        if (r.start == start) total += static_cast<int>(r.text.size()) + 1;
    return total;
}

int sentenceMetrics(const TextLayout& layout, TextState& state) {
    const PaneLayout& p = layout.pane(PaneEnglish);
    state.firstRunOfCurrent = 0;
    int total = 0;
    for (int k = 1; k <= p.runCount(); ++k) {
        if (p.run(k).start != state.currentSentenceStart) continue;
        if (state.firstRunOfCurrent == 0) state.firstRunOfCurrent = k;
        total += static_cast<int>(p.run(k).text.size()) + 1;
    }
    // The first run's length stands for the whole sentence, so it is divided by the total over all
    // its runs: 90000 / 36 = 2500. The total is at least 1 once a run was found, so the division
    // cannot fail.
    state.bytesPerChar = state.firstRunOfCurrent ? p.run(state.firstRunOfCurrent).length / total : kDefaultBytesPerChar;
    state.currentSentenceNo = 0;
    if (const OpenLesson* lesson = layout.lesson()) {
        for (std::size_t i = 0; i < lesson->sentences.size(); ++i) {
            if (lesson->sentences[i].start == state.currentSentenceStart) {
                // A sentence without length keeps number 0, as does a start that the lesson does
                // not know.
                if (lesson->sentences[i].length > 0) state.currentSentenceNo = static_cast<int>(i) + 1;
                break;
            }
        }
    }
    return state.bytesPerChar;
}

std::vector<FillRun> progressFill(const TextLayout& layout, const TextState& state, std::int32_t t) {
    std::vector<FillRun> out;
    const PaneLayout& p = layout.pane(PaneEnglish);
    int first = state.firstRunOfCurrent;
    // firstRunOfCurrent may be 0 or stem from another layout, so it is checked before use.
    if (first < 1 || first > p.runCount() || p.run(first).length == 0) return out;
    const TextRun& head = p.run(first);
    const long long a = sentenceCharCount(layout, head.start);
    const long long d = head.length;
    if (d < 0) return out;
    // Steps of 100 bytes of audio; complete at the sentence end.
    long long count = (a + (static_cast<long long>(t) - head.start) / 100 * a) / (d / 100 + 1);
    if (count <= 0) return out;
    for (int k = first; k <= p.runCount() && p.run(k).start == head.start; ++k) {
        std::string_view text = p.run(k).text;
        // With runs of 20 and 14 bytes, a count of 24 fills the first run and leaves 4 for the
        // second.
        if (count > static_cast<long long>(text.size())) {
            out.push_back({k, text.size(), true});
            count -= static_cast<long long>(text.size());
            continue;
        }
        std::size_t bytes = 0;
        // A double-byte character is filled only when the count covers both bytes, so the fill
        // does not split it.
        while (bytes < text.size() && bytes + charLength(text, bytes) <= static_cast<std::size_t>(count))
            bytes += charLength(text, bytes);
        out.push_back({k, bytes, bytes == text.size()});
        break;
    }
    return out;
}

int scrollOffsetForSentence(const PaneLayout& pane, int first, int last, int boxHeight) {
    bool haveCentre = false;
    int centre = 0, low = INT_MIN, high = INT_MAX;
    for (int k = first; k <= last; ++k) {
        const TextRun& r = pane.run(k);
        if (r.kind == kMarkerRunKind && r.bottom - r.y > boxHeight) {
            haveCentre = true;
            centre = (r.y + r.bottom - boxHeight) / 2;
        } else {
            // low is the smallest offset that shows the ends of the lines and high the largest
            // that shows their tops, each with 12 pixels to spare. A line at y 300 gives high =
            // 288.
            low = std::max(low, r.bottom - boxHeight + 12);
            high = std::min(high, r.y - 12);
        }
    }
    if (high < 0) high = 0;
    if (high == INT_MAX) high = 0;  // only a tall marker: its centre or the top
    if (!haveCentre) return high;
    // A tall marker is centred if the lines stay in view: marker 100..500 in a box of 300 gives
    // 150, which is kept when low is 12 and high 268. Otherwise the nearer limit is taken.
    if (centre >= low && centre <= high) return centre;
    if (centre < low && high >= centre) return low;
    return high;
}

HighlightResult highlightCurrent(const TextLayout& layout, TextState& state, const DisplayFlags& flags,
                                 std::array<int, 2> boxHeight) {
    HighlightResult result;
    const std::array<bool, 2> shown{flags.english, flags.chinese};
    for (Pane pane : {PaneEnglish, PaneChinese}) {
        if (!shown[pane]) continue;
        const PaneLayout& p = layout.pane(pane);
        int& offset = state.scrollOffset[pane];
        bool firstSeen = false;
        for (int k = 1; k <= p.runCount(); ++k) {
            const TextRun& r = p.run(k);
            if (r.start != state.currentSentenceStart) continue;
            if (!firstSeen && pane == PaneEnglish) state.firstRunOfCurrent = k;
            firstSeen = true;
            // The loop goes on after a line that fits, because a later line of the same sentence
            // may still lie outside the box.
            if (r.y >= offset && r.bottom < offset + boxHeight[pane]) continue;  // drawn red in place
            // The line that does not fit may be a later one, so the search goes back to the first;
            // the offset is worked out for the whole sentence.
            int first = k;
            while (first > 1 && p.run(first - 1).start == r.start) --first;
            offset = scrollOffsetForSentence(p, first, lastRunOf(p, first), boxHeight[pane]);
            break;
        }
    }
    for (Pane pane : {PaneEnglish, PaneChinese}) {
        // Rounds to the nearest bar step, since the bar can hold only multiples of 12: 290 becomes
        // 288 and 295 becomes 300.
        state.scrollOffset[pane] = (state.scrollOffset[pane] + 6) / 12 * 12;
        result.offset[pane] = state.scrollOffset[pane];
    }
    if (shown[0] || shown[1]) {
        result.barChanged = true;
        // Two panes share one bar, so it takes the mean of their offsets: (288 + 312) / 24 = 25.
        if (shown[0] && shown[1]) result.barPosition = (result.offset[0] + result.offset[1]) / 24;
        else result.barPosition = result.offset[shown[0] ? 0 : 1] / 12;
    }
    return result;
}

std::size_t recitePrefixLength(std::string_view text) {
    if (text.empty()) return 0;
    // A sentence that begins with a Chinese character shows that character;
    // a double-byte character inside an English word (a full-width
    // apostrophe, a name) does not end the word.
    if (isGbkLeadByte(static_cast<unsigned char>(text[0]))) return charLength(text, 0);
    for (std::size_t i = 0; i < text.size(); i += charLength(text, i)) {
        if (charLength(text, i) == 2) continue;
        char c = text[i];
        // The closing character is part of the prefix: "Well, then" gives 5. Text without one is
        // shown whole.
        if (c == ' ' || c == '!' || c == ',' || c == '.' || c == ':' || c == '?') return i + 1;
    }
    return text.size();
}

}  // namespace zelk
