#pragma once
// The rules of the question screens (3 listening discrimination, 4 dictation,
// 5 sentence assembly), free of widgets: which sentence is asked next, the
// word list of a sentence with its shuffle and its gap, the typed form of a
// pinyin answer, where a dictation line wraps around its gap, and where a
// dragged word of the assembly lands. Random draws come from a RandomSource
// that tests replace.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "library/LibraryTypes.h"
#include "common/RandomSource.h"

namespace zelk {

inline constexpr int kPickAttempts = 500;
inline constexpr int kMaxWords = 300;
inline constexpr std::size_t kMaxAnswerBytes = 100;

// The question screens' source: seeded once per program run.
RandomSource& questionRandom();
// Tests put their own source in place; nullptr restores the seeded one.
void setQuestionRandom(RandomSource* random);

// One word of an English display string: its 1-based byte position and its
// span, the bytes up to the next word's start (the last: to the text's end).
struct QuestionWord {
    int position = 0;
    int span = 0;
    friend bool operator==(const QuestionWord&, const QuestionWord&) = default;
};

// The word list of a question sentence: the entries shuffled, and the gap
// (a word chosen in text order) the dictation blanks.
struct WordList {
    std::vector<QuestionWord> entries;
    int gapOffset = -1;  // 0-based byte offset of the gap word, -1 without words
    std::string answer;  // the gap word's bytes (GBK), at most kMaxAnswerBytes
};

// Words in text order (at most kMaxWords). A word is a run of A-Z, a-z, 0-9,
// '-' and '\''; a two-byte character continues such a word, otherwise it is a
// word by itself; every other ASCII character separates.
std::vector<QuestionWord> wordsInTextOrder(std::string_view text);
// The entries shuffled (entry j swapped with j + r, r in 0 .. count - j),
// then the gap drawn among the words in text order.
WordList makeWordList(std::string_view text, RandomSource& random);
// The word of an entry with what follows it (the piece of the assembly).
std::string_view pieceText(std::string_view text, const QuestionWord& e);
// True when the start positions ascend.
bool inTextOrder(const std::vector<QuestionWord>& entries);

// The answer as the learner types it: tone-marked vowels as the vowel and the
// tone digit ("ǎ" -> "a3"), "ü" as "vv". GBK in and out; the byte length
// stays the same.
std::string typedFormOfAnswer(std::string_view gbkAnswer);

// Due time of a sentence on screen m: its last choice plus (its take count
// on the screen div 5) minutes.
DateTime dueTime(const SentenceStudy& study, int screen);

// Choosing a sentence among the candidates (1-based sentence numbers): one
// at random, then ten challengers, each replacing the choice when both have
// been chosen before and the challenger is due earlier. The chosen sentence's
// last choice becomes now. 0 when there are no candidates.
int chooseQuestionSentence(int screen, const std::vector<int>& candidates, std::vector<SentenceStudy>& study,
                           DateTime now, RandomSource& random);

struct QuestionChoice {
    int sentence = 0;
    std::string english;  // the display string (GBK)
    WordList words;
};

// PickQuestionSentence's search: up to kPickAttempts choices; a choice is
// skipped when it has no text, is a heading, has an empty English string,
// (screens 4 and 5) has no word to ask, or (screen 5) has one word only or a
// shuffle that left the words in text order. Nothing when every attempt failed.
std::optional<QuestionChoice> pickQuestionSentence(int screen, const std::vector<int>& candidates,
                                                   const std::vector<Sentence>& sentences,
                                                   std::vector<SentenceStudy>& study,
                                                   const std::function<std::string(int)>& englishOf, DateTime now,
                                                   RandomSource& random);

// ---- Dictation ---------------------------------------------------------------------------

// A piece of the dictation line as drawn, and the edit box over the gap.
struct DictationPiece {
    int x = 0, y = 0;
    std::string text;
};
struct DictationLayout {
    std::vector<DictationPiece> pieces;
    int boxX = 0, boxY = 0, boxWidth = 0;
    int bottom = 0;  // y below the last line
};
// The English string from (x0, y0), leading spaces skipped, wrapped at spaces
// and between two-byte characters to boxWidth; wrapped lines start at x = 10,
// lineHeight + 5 lower. The gap's answer is not written: the box takes its
// place and width; when the text glued before the gap and the answer do not
// fit, the line ends first. width measures GBK text.
// boxMargins: what the edit box adds to the answer's width (the text after
// the gap follows the whole box, so a mark right after the gap stays in sight).
DictationLayout layoutDictation(std::string_view text, int gapOffset, std::string_view answer,
                                const std::function<int(std::string_view)>& width, int boxWidth, int x0, int y0,
                                int lineHeight, int boxMargins = 0);

// ---- Assembly ----------------------------------------------------------------------------

struct Piece {
    QuestionWord word;
    int left = 0, top = 0, right = 0, bottom = 0;  // in the display, after painting
};

// Pieces placed from (10, y0): a piece that would pass boxWidth starts a new
// line at x = 5, lineHeight + 4 lower; 2 pixels between pieces.
void layoutPieces(std::vector<Piece>& pieces, const std::vector<int>& widths, int textHeight, int boxWidth, int y0,
                  int lineHeight);
// Where a word dropped at (x, y) goes: 1 .. count (before that piece) or
// count + 1 (after the last); nothing above the first line or below the last.
std::optional<int> dropPosition(const std::vector<Piece>& pieces, int x, int y);
// The insertion mark for a drop position: x and the vertical extent.
struct InsertMark {
    int x = 0, top = 0, bottom = 0;
};
std::optional<InsertMark> insertMark(const std::vector<Piece>& pieces, int drop);
// Moves piece `from` (1-based) to drop position d; pieces of identical text
// then take their start positions in ascending order among themselves.
void movePiece(std::vector<Piece>& pieces, int from, int drop, std::string_view text);
bool piecesInOrder(const std::vector<Piece>& pieces);

}  // namespace zelk
