#pragma once
// Play positions and mouse points mapped to sentences, annotations and
// words, and the scroll offsets that bring the current sentence into view.
// Points are in pane coordinates: the caller adds the pane's scroll offset
// to the mouse y.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "textdisplay/TextLayout.h"
#include "textdisplay/TextPanes.h"

namespace zelk {

inline constexpr int kDefaultBytesPerChar = 20;
inline constexpr std::size_t kMaxWordLength = 80;

// The study-state values the text display reads and moves.
struct TextState {
    std::int32_t currentSentenceStart = -1;  // -1 between sentences
    std::int32_t nextChangePos = 0;
    std::int32_t playFrom = 0, playTo = 0;
    int bytesPerChar = kDefaultBytesPerChar;
    int currentSentenceNo = 0;  // 1-based, 0 none
    int firstRunOfCurrent = 0;  // run number in the English pane, 0 none
    std::array<int, 2> scrollOffset{};  // pixels, per pane
    bool runActive = false;
};

// Sets currentSentenceStart and nextChangePos for play position t; the
// caller calls again once t reaches nextChangePos.
void locatePosition(const TextLayout& layout, std::int32_t t, TextState& state);

// A click: true when a sentence is under the point (playFrom..playTo set).
bool hitSentence(const TextLayout& layout, Pane pane, int x, int y, TextState& state);

// What a click on sentence `sentence` (1-based) sets, without a point: for
// the keys that step through the sentences. False when it has no sound.
bool selectSentence(const TextLayout& layout, int sentence, TextState& state);

// The annotation index of the run under the point, 0 if none.
int hitAnnotation(const TextLayout& layout, Pane pane, int x, int y);

// The English word under the point (GBK, letters and apostrophes), empty if none.
std::string hitWord(const TextLayout& layout, int x, int y);

// Sets firstRunOfCurrent and currentSentenceNo; sets and returns bytesPerChar.
int sentenceMetrics(const TextLayout& layout, TextState& state);

// Characters of the current sentence's English runs, one more per run.
int sentenceCharCount(const TextLayout& layout, std::int32_t start);

// One run of the progressive fill: its number and how many bytes of its text are blue.
struct FillRun {
    int run = 0;
    std::size_t bytes = 0;
    bool whole = false;
};

// The blue part of the current sentence at play position t (empty when nothing is filled).
std::vector<FillRun> progressFill(const TextLayout& layout, const TextState& state, std::int32_t t);

// Scrolling the current sentence into view: the offsets of both panes
// (rounded to the 12-pixel step) and the shared scroll bar position.
struct HighlightResult {
    std::array<int, 2> offset{};
    int barPosition = 0;
    bool barChanged = false;  // false when no pane is shown
};

HighlightResult highlightCurrent(const TextLayout& layout, TextState& state, const DisplayFlags& flags,
                                 std::array<int, 2> boxHeight);

// The offset one pane needs to show runs first..last of a sentence
// (exposed for tests).
int scrollOffsetForSentence(const PaneLayout& pane, int first, int last, int boxHeight);

// Bytes of the first word (or first Chinese character) the recite screen shows of a run.
std::size_t recitePrefixLength(std::string_view text);

}  // namespace zelk
