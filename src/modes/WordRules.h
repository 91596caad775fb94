#pragma once
// The vocabulary trainer's rules, free of widgets: which word comes next
// (preferring low scores), how an answer moves a score and the learned and
// mastered counters, the four meanings of the meaning drill, the range and
// order items of the screen's boxes, and the statistics texts. Random draws
// go through a RandomSource, so tests give the sequence.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/WordFile.h"
#include "common/RandomSource.h"

namespace zelk {

// ComboBox_QueeType items.
inline constexpr int kOrderRandom = 0;  // "随机序"
inline constexpr int kOrderKey = 1;     // "拼写序": the word table's key order
inline constexpr int kOrderList = 2;    // "课程序": the DrillList's order

// ComboBox_Range items: "本书", "本课", "我的词库".
inline constexpr int kRangeItemBook = 0;
inline constexpr int kRangeItemLesson = 1;
inline constexpr int kRangeItemWordBank = 2;

// Scores above these count as learned ("已背过的单词") and mastered ("已达标的单词").
inline constexpr int kLearnedAbove = 9;
inline constexpr int kMasteredAbove = 29;
inline constexpr int kMaxWordScore = 100;
// Texts of a question are cut to this many bytes (never inside a character).
inline constexpr std::size_t kQuestionTextLimit = 100;

// The score of a word for a kind (kKindSpelling: SpellScore, else MeaningScore).
int wordScore(const WordEntry& entry, int kind);

// The start threshold of the key and list orders: 200 when every word of the
// list scores above 29, 30 when every one scores above 9, else 10.
int startThreshold(const WordRecordTable& table, const DrillList& list, int kind);

// Order 0: up to `limit` draws (limit starts at 100); a drawn word scoring
// below limit becomes the candidate and limit := ((s + 10) div 20) * 20 - 10.
// The entry index of the last candidate, or -1.
int nextRandomWord(const WordRecordTable& table, const DrillList& list, int kind, RandomSource& random);
// Order 1: the first entry after `current` in table order (wrapping, the
// current one last) that is in the list and scores below the threshold; the
// threshold rises by 10 until it passes 240, then the current word again.
int nextWordInKeyOrder(const WordRecordTable& table, const DrillList& list, int kind, int current);
// Order 2: the same over the list from after list.listPosition, which then
// holds the position taken.
int nextWordInListOrder(const WordRecordTable& table, DrillList& list, int kind);
// NextWord by order; -1 when there is no word.
int nextWord(int order, const WordRecordTable& table, DrillList& list, int kind, int current, RandomSource& random);

// The score step of an answer: 5 with both helping switches on, 7 with one, 10 with none.
int answerStep(bool firstSwitch, bool secondSwitch);
// score +- step, kept within 0..100.
int steppedScore(int score, bool right, int step);
// The learned and mastered counters of a kind follow a score change.
void countScoreChange(DrillList& list, int kind, int oldScore, int newScore);
// Applies an answer to an entry's score of the kind and to the counters;
// returns the new score (the old one for an index outside the table).
int scoreAnswer(WordRecordTable& table, DrillList& list, int entry, int kind, bool right, int step);

// Whether the typed answer (GBK) spells the word, without regard to case.
bool spellingMatches(std::string_view typed, std::string_view word);

// The word being asked.
struct WordQuestion {
    int entry = -1;  // index into the word table; -1 none
    std::uint16_t book = 0;
    int recordNumber = 0;  // 1-based in the book's word file; 0 none
    std::string word;      // GBK
    std::string phonetic;  // X-SAMPA as the word file keeps it
    int rightOption = 0;   // 1..optionCount
    int chosen = 0;        // 0 none
    int optionCount = 0;   // 4, fewer when the file has fewer words
    std::array<std::string, 4> meanings;  // GBK
};

// The question of an entry from its book's word file: the record's word,
// transcription and meaning; three other distinct records drawn at random
// and the right option drawn 1..4 (a file of fewer than four words gives
// fewer options, all of its words). A record number outside the file gives
// a question with empty texts and no options.
WordQuestion makeQuestion(const WordRecordTable& table, int entry, const WordFile& file, RandomSource& random);

// The range of a ComboBox_Range item (1 this book, the lesson's ID, 0 my word bank) and back.
int rangeOfItem(int item, std::int32_t lessonId);
int itemOfRange(int range);
// Timer6's interval of a ComboBox_Timer item ("1秒", "2秒", "4秒", "8秒").
int delayOfItem(int item);

// "67%": right * 100 div answered; "0%" before the first answer.
std::string rateText(int right, int answered);

// The option whose box holds the point: the last one that does, 1-based; 0 none.
struct OptionBox {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};
int optionAt(const std::vector<OptionBox>& boxes, int x, int y);

// GBK text cut to at most `limit` bytes, never inside a two-byte character.
std::string cutGbk(std::string_view gbk, std::size_t limit);

}  // namespace zelk
