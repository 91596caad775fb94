#pragma once
// The layout of the two dictionary files, shared by the lookup, the writer and
// the dictionary builder, so that they can never disagree on it.
//
// Dict.idx: i32 count N, then 37-byte index records; record n (1-based) lies at
// 4 + 37 * n, so the 37 bytes at offset 4 are an unused slot. Records are sorted
// by upper-cased headword, compared byte by byte.
// Dict.lib: the entry texts at the offsets the index names, each byte combined
// by exclusive-or with the low byte of (entry offset + kDictScrambleConstant).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelk {

// Our data files are built with this value; the lookup restores with it.
inline constexpr std::uint32_t kDictScrambleConstant = 0x3A7;

inline constexpr std::size_t kDictIndexEntrySize = 37;
inline constexpr std::size_t kDictHeadwordCapacity = 30;
inline constexpr std::size_t kDictCountSize = 4;
inline constexpr std::int32_t kDictMaxTextLength = 32767;  // the i16 length field

inline constexpr std::uint64_t dictIndexEntryOffset(std::int64_t n) {
    return kDictCountSize + kDictIndexEntrySize * static_cast<std::uint64_t>(n);
}

// The number of whole index records a file of fileSize bytes holds.
inline std::int64_t dictEntriesThatFit(std::int64_t fileSize) {
    std::int64_t slots = (fileSize - static_cast<std::int64_t>(kDictCountSize)) /
                         static_cast<std::int64_t>(kDictIndexEntrySize);
    return slots > 1 ? slots - 1 : 0;
}

inline std::uint8_t dictScrambleKey(std::int64_t entryOffset) {
    return static_cast<std::uint8_t>((static_cast<std::uint64_t>(entryOffset) + kDictScrambleConstant) & 0xFF);
}

// Scrambling and restoring are the same operation.
inline void dictScramble(std::string& text, std::int64_t entryOffset) {
    const char key = static_cast<char>(dictScrambleKey(entryOffset));
    for (char& c : text) c = static_cast<char>(c ^ key);
}

}  // namespace zelk
