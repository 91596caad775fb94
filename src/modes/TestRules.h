#pragma once
// The rules of the test-paper screens (9, mock test; 10, question drill),
// free of widgets: the paper's records as the lesson stores them, the
// answer normalisation and the key comparison, the paper's extent, the
// scoring, and the section clock of the mock test.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/LibraryTypes.h"

namespace zelk {

inline constexpr int kPaperWidth = 550;
inline constexpr int kPaperHeight = 330;
inline constexpr int kPaperScrollStep = 12;     // pixels per scroll bar step
inline constexpr std::size_t kAnswerCut = 200;  // bytes an answer keeps
inline constexpr std::size_t kNormalizedCut = 1000;
inline constexpr std::uint32_t kYellow = 0x00FFFF;  // red in the lowest byte

struct PaperPiece {  // a piece of an element's text line
    int start = 0, length = 0;  // 1-based start character in the line
    int dx = 0, dy = 0, width = 0, height = 0;
};

struct PaperElement {  // 74-byte record
    int line = 0;  // 0-based text line index
    int x = 0, y = 0, fontHeight = 0;
    std::uint8_t style = 0, face = 0;
    int picture = 0;  // 1-based, 0 none
    int picX = 0, picY = 0, picWidth = 0, picHeight = 0;
    std::uint32_t colour = 0;
    std::vector<PaperPiece> pieces;  // up to the first with a length below 1
};

struct PaperChoice {
    int letterNumber = 0;  // 1 for A
    int dx = 0, dy = 0;
    int element = 0;  // 1-based, 0 none
    char letter() const { return static_cast<char>(letterNumber + 64); }
};

struct PaperQuestion {  // 60-byte record
    int x = 0, y = 0;
    int choiceCount = 0;  // -1: wrong answers are not shown beside the key
    int points = 0;
    int fontHeight = 0;
    std::uint8_t style = 0, face = 0;
    int key = 0;  // 0-based text line index
    int blankX = 0, blankY = 0, blankWidth = 0, blankHeight = 0;
    std::array<PaperChoice, 5> choices{};
    int choicesShown() const { return choiceCount < 0 ? 0 : choiceCount; }
};

struct PaperSection {  // 16-byte record
    int x = 0, y = 0;
    int firstSentence = 0, sentenceCount = 0;
    int firstQuestion = 0, questionCount = 0;
    int answerSeconds = 0;
    int promptSentence = 0;  // 0 none
};

struct TestPaper {
    std::vector<PaperElement> elements;
    std::vector<PaperQuestion> questions;
    std::vector<PaperSection> sections;
    std::uint32_t blankColour = kYellow;
};

// The lesson's tables read field by field; choice counts outside -1..5 are
// held to 0..5, a blank colour of 0 is yellow.
TestPaper parseTestPaper(const TestTables& tables);
// The other way round (fixtures, the content build's checks).
TestTables paperTables(const TestPaper& paper);

// The answer form of a text (GBK): blanks collapsed, a space before a word
// after a word or after one of ! , . : ; ?, none before those marks,
// full-width spaces dropped; at most 1000 bytes.
std::string NormalizeAnswer(std::string_view text);
// At most 200 bytes, never half a two-byte character.
std::string cutAnswer(std::string_view text);
// The key line against an answer, ignoring case (the answer is not normalised).
bool answerIsRight(std::string_view keyLine, std::string_view answer);
// The choice letter a typed text selects: its first character upper-cased
// when a choice carries that letter, else 0.
char choiceLetterOf(const PaperQuestion& q, std::string_view typed);

// Heights of the symbols the extent counts (pictures N-3, N-2, N-1).
struct SymbolHeights {
    int sectionButton = 0, tick = 0, selectedMark = 0;
};
int paperExtent(const TestPaper& paper, const SymbolHeights& symbols);
// The scroll bar's maximum for a paper extent (never below 0).
int paperScrollMax(int extent);
// The scroll position that brings a box top to the middle of the paper.
int scrollToMiddle(int position, int boxTop, int paperTop);

// The marking of a submit: what each answered question awards and the totals.
struct PaperScore {
    int total = 0, right = 0;
    std::vector<int> awards;  // AwardPoints argument per answered question, in order
};
// Questions first..first + count - 1 (1-based; count -1 = all of them).
PaperScore scorePaper(const TestPaper& paper, const std::vector<std::string>& textLines,
                      const std::vector<std::string>& answers, int first = 1, int count = -1);
// "总分：" total "   得分：" right, in UTF-8.
std::string scoreText(int total, int right);
// "等待答题 " seconds " 秒", UTF-8, for a countdown in half seconds.
std::string countdownText(int halfSeconds);

// ---- The section clock of the mock test -------------------------------------------

struct SectionClock {
    int currentSection = 1;
    std::int32_t sectionMark = 0;
    std::int32_t playbackBase = 0;
    bool halted = false;
    int countdown = 0;  // half seconds
};

enum class ClockAction {
    CountingDown,  // show countdownText(countdown)
    Finished,      // past the last section: timer off, submit when the paper has sections
    Resume,        // keep playing (from playbackBase to PlayTo when replay is set)
    CloseSection,  // stop playback; the countdown begins
    ReplaySection, // stop, wait two seconds, play again from playbackBase
};

struct ClockStep {
    ClockAction action = ClockAction::Resume;
    bool playFromBase = false;  // Resume after a halt
};

// One 500 ms tick. lessonStart/End: the lesson's audio; played: the play
// position the player reports (added to playbackBase).
ClockStep stepSectionClock(SectionClock& clock, const TestPaper& paper, const std::vector<Sentence>& sentences,
                           std::int32_t lessonStart, std::int32_t lessonEnd, std::int32_t played);

// The span of a section's playable sentences (start < end when it has one).
struct SectionSpan {
    std::int32_t start = 0, end = 0;
};
SectionSpan sectionSpan(const PaperSection& s, const std::vector<Sentence>& sentences, std::int32_t lessonStart,
                        std::int32_t lessonEnd, int minLength = 1);

}  // namespace zelk
