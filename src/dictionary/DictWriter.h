#pragma once
// Writes Dict.idx and Dict.lib from (headword, entry text) pairs; used by the
// dictionary builder and by the tests, so the lookup is always tested against
// the files our own tool makes.
//
// Rules, so that every written index can be searched:
//  - a headword must be 1..30 bytes of GBK; longer or empty ones are refused
//    (a cut headword would answer for another word);
//  - an entry text longer than 32767 bytes (the i16 length) is cut to the last
//    whole character within the limit;
//  - headwords that are equal in upper case keep the first pair only.
// Entries are sorted by upper-cased headword, byte by byte, as the lookup's
// binary search expects.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Bytes.h"

namespace zelk {

namespace fs = std::filesystem;

struct DictSourceEntry {
    std::string headword;  // GBK
    std::string text;      // GBK, lines ended by CR
};

struct DictWriteReport {
    int written = 0;
    int refusedHeadwords = 0;  // empty or longer than 30 bytes
    int duplicates = 0;
    int truncatedTexts = 0;
};

struct DictFiles {
    Bytes index;
    Bytes library;
    DictWriteReport report;
};

// Builds both files in memory; false (with error) only when Dict.lib would
// exceed what its 32-bit offsets can address.
bool buildDictionary(std::vector<DictSourceEntry> entries, DictFiles& out, std::string* error = nullptr);

// Builds and writes both files (each atomically).
bool writeDictionary(const fs::path& indexFile, const fs::path& libraryFile, std::vector<DictSourceEntry> entries,
                     DictWriteReport* report = nullptr, std::string* error = nullptr);

}  // namespace zelk
