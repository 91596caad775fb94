#pragma once
// A book's word file (MyBook/Word<ListID>.zelk or temp/Word<ListID>.zelk) and
// its merge into the learner's word table (LoadWordFile).
//
// Layout, little-endian: i32 record count N (at most 3000), i32 offset and i32
// size of the text block, N 28-byte WordRecords, then the text block (GBK lines
// separated by CR LF) and the MP3 sounds at the offsets the records give.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/Bytes.h"
#include "library/LibraryTypes.h"
#include "library/WordRecords.h"

namespace zelk {

namespace fs = std::filesystem;

inline constexpr std::size_t kWordFileHeaderSize = 12;
inline constexpr std::size_t kWordRecordSize = 28;

struct WordRecord {               // 28 bytes in the file
    std::int32_t entryIndex = -1;  // in memory: index of the linked WordEntry; the file's value is not used
    std::int32_t lessonId = 0;
    std::int32_t wordLine = 0;  // 0-based lines of the text block
    std::int32_t phoneticLine = 0;
    std::int32_t meaningLine = 0;
    std::int32_t soundOffset = 0;  // from the start of the file
    std::int32_t soundLength = 0;
};

struct WordFile {
    std::vector<WordRecord> records;  // only those with a sound; record number k is records[k - 1]
    std::vector<std::string> lines;   // the text block
    std::int64_t fileSize = 0;
    int droppedRecords = 0;  // records without sound, removed when read

    // Line n of the text block; empty when n lies outside it.
    std::string line(std::int32_t n) const;
    bool hasLine(std::int32_t n) const { return n >= 0 && static_cast<std::size_t>(n) < lines.size(); }
    // Whether a record's sound lies inside the file.
    bool soundInFile(const WordRecord& r) const;
};

// "Word0042.zelk": the ListID in at least four digits.
std::string wordFileName(std::int32_t listId);

// Reads a word file given its size and a way to read a range of it (a file or
// bytes in memory). Refused (nullopt, reason in error): a count below 0 or above
// 3000, records or text block outside the file, a text block above 64 MiB.
// Records whose sound length is 0 or less are dropped (later ones move up).
using RangeReader = std::function<std::optional<Bytes>(std::uint64_t offset, std::size_t size)>;
std::optional<WordFile> parseWordFile(std::int64_t fileSize, const RangeReader& read, std::string* error = nullptr);
std::optional<WordFile> parseWordFile(const Bytes& whole, std::string* error = nullptr);
std::optional<WordFile> readWordFile(const fs::path& path, std::string* error = nullptr);

// The sound bytes of a record; nullopt when they do not lie inside the file.
std::optional<Bytes> readWordSound(const fs::path& path, const WordFile& file, const WordRecord& record);

// ---- Writing (lessonkit, tests) ---------------------------------------------

struct WordFileWord {
    std::string word;      // GBK, one line each
    std::string phonetic;
    std::string meaning;
    std::int32_t lessonId = 0;
    Bytes sound;  // MP3; an empty sound makes a record the reader drops
};

// Words i take lines 3i, 3i+1, 3i+2. Refused: more than 3000 words, or a field
// holding CR or LF (it would shift every later line number).
std::optional<Bytes> buildWordFile(const std::vector<WordFileWord>& words, std::string* error = nullptr);
bool writeWordFile(const fs::path& path, const std::vector<WordFileWord>& words, std::string* error = nullptr);

// ---- The vocabulary trainer's data ------------------------------------------

inline constexpr int kRangeMyWordBank = 0;
inline constexpr int kRangeThisBook = 1;
inline constexpr int kKindSpelling = 0;
inline constexpr int kKindMeaning = 1;

struct DrillList {
    std::vector<int> entries;        // indexes into the word table
    std::array<int, 2> learned{};    // per kind: words with a score above 9
    std::array<int, 2> mastered{};   // per kind: above 29
    int listPosition = -1;           // of the last word taken in list order
};

// The word table and the one loaded word file, as the trainer screen uses them.
struct WordTrainerData {
    fs::path recordsFile;  // User/user.whr
    WordRecordTable table;
    WordFile wordFile;     // the loaded word book's file
    fs::path wordFilePath;
    std::uint16_t book = 0;  // the loaded word book
    bool loaded = false;
    int range = kRangeThisBook;  // 1 this book, 0 my word bank, else a lesson ID
    DrillList drill;
};

// The DrillList of a range (1 the loaded book in file order, 0 the word bank
// by lesson ID then record number, else the records of that lesson).
DrillList buildDrillList(int range, const WordRecordTable& table, const WordFile& wordFile);

// Steps 4 to 7 of LoadWordFile on a file already read (records without sound
// were dropped by the reader): the book becomes the loaded word book, records
// are linked to entries, missing entries are inserted at their sorted place
// and a new book joins the WordBook list. Returns how many entries were added.
int mergeWordFile(WordTrainerData& data, WordFile file, std::uint16_t book);

// Reads the word file of book and merges it; a lesson range becomes the book
// range, the DrillList is rebuilt and the word table is written. False when
// the file is missing or refused (nothing changes then).
bool LoadWordFile(WordTrainerData& data, const fs::path& path, std::uint16_t book);

}  // namespace zelk
