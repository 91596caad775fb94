#pragma once
// The learner's word table, User/user.whr: i32 count, then 23-byte WordEntry
// records sorted by key without regard to case. The table only grows: entries
// of books whose word files are gone keep their scores.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/Bytes.h"

namespace zelk {

namespace fs = std::filesystem;

inline constexpr std::size_t kWordEntrySize = 23;
inline constexpr std::size_t kWordKeyLength = 11;  // the key holds the word's first 11 bytes

struct WordEntry {              // 23 bytes in user.whr
    std::uint16_t book = 0;     // ListID of the word's book
    std::int32_t lessonId = 0;
    std::uint16_t recordNumber = 0;  // 1-based in the book's word file
    std::uint8_t inMyBank = 0;       // 1 = in the learner's own word bank
    std::int8_t spellScore = 0;      // 0..100
    std::int8_t meaningScore = 0;    // 0..100
    std::string key;                 // GBK, at most 11 bytes
    friend bool operator==(const WordEntry&, const WordEntry&) = default;
};

// One distinct book of the table with its my-word-bank flag.
struct WordBook {
    std::uint16_t book = 0;
    bool owned = false;
    friend bool operator==(const WordBook&, const WordBook&) = default;
};

struct FileDamage;

struct WordRecordTable {
    std::vector<WordEntry> entries;
    std::vector<WordBook> books;  // the WordBook list, in order of first appearance
    // Set when the file was damaged and no copy of it could be kept: it is
    // then never written over in this run.
    bool keepFileAsIs = false;

    // Index into books, or -1.
    int findBook(std::uint16_t book) const;
};

// The key of a word: its first 11 bytes.
std::string wordKey(std::string_view word);

// Key order of the table: upper-cased bytes compared one by one (<0, 0, >0).
int compareWordKeys(std::string_view a, std::string_view b);

// Parses a user.whr image. Every whole record present is read: a count
// that differs from them (negative, too large, too small) or a record cut
// short is damage, reported in error, and the records present are kept.
// nullopt only when the count itself is missing.
std::optional<std::vector<WordEntry>> decodeWordRecords(const Bytes& data, std::string* error = nullptr);
Bytes encodeWordRecords(const std::vector<WordEntry>& entries);

// The WordBook list from the table: a book's flag is that of its first entry.
std::vector<WordBook> collectWordBooks(const std::vector<WordEntry>& entries);

// Reads user.whr into table; a missing file is created with count 0. A
// damaged file keeps what could be read and is kept aside before anything
// writes over it (damage, when given, then says so). False (and an empty
// table) when the file exists but cannot be read at all.
bool LoadWordRecords(const fs::path& file, WordRecordTable& table, FileDamage* damage = nullptr);

// Writes the table back into the existing file, replacing it only once the new
// content is complete. Nothing is written when the file does not exist, or
// when it was damaged and could not be kept aside (keepFileAsIs).
bool SaveWordRecords(const fs::path& file, const WordRecordTable& table);

// Sets the flag of every entry and of the WordBook item with number listNumber.
void SetWordListOwned(WordRecordTable& table, std::uint16_t listNumber, bool owned);

}  // namespace zelk
