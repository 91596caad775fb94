#pragma once
// The lesson package as downloaded: a header area of at least 1024 bytes with
// a run of ten "*" within its first 1000 bytes, followed by TrailerOffset,
// AudioLength and "****"; the MP3 audio; and at TrailerOffset the trailer of
// a lesson data file. Only the header and the trailer check are read here;
// decoding the audio belongs to the media conversion.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "common/Bytes.h"
#include "library/LessonDataFile.h"

namespace zelk {

namespace fs = std::filesystem;

inline constexpr std::size_t kPackageHeadSize = 1024;
inline constexpr std::size_t kPackageStarScan = 1000;

struct PackageHeader {
    std::size_t fieldsPos = 0;  // p: just after the tenth "*"
    std::int32_t trailerOffset = 0;
    std::int32_t audioLength = 0;
    bool closingStars = false;  // "****" after the two numbers (not required)
};

// Reads the fields after the first run of ten "*" that ends within the first
// 1000 bytes of head (the package's first 1024 bytes). nullopt when head is
// shorter than 1024 bytes or there is no such run.
std::optional<PackageHeader> parsePackageHeader(std::span<const std::uint8_t> head, std::string* why = nullptr);

struct PackageInfo {
    std::uint64_t fileSize = 0;
    PackageHeader header;
    std::int32_t markCount = 0;
    std::uint64_t signaturePos = 0;
    // The library header and lesson records behind the signature, when they
    // are whole (the conversion itself does not need them).
    std::optional<LibraryHeader> library;
    std::vector<LessonRecord> lessons;
};

// The checks of the conversion before decoding: the header, then at
// TrailerOffset 512 bytes, MarkCount, the marks and the signature. nullopt
// with why when any fails.
std::optional<PackageInfo> checkPackage(const ByteSource& source, std::string* why = nullptr);
std::optional<PackageInfo> checkPackageFile(const fs::path& path, std::string* why = nullptr);

// A package made from a complete lesson data file and the MP3 bytes of its
// audio: a 1024-byte header area, the MP3, and the data file's trailer. The
// trailer's offsets keep referring to the data file the conversion rebuilds.
// nullopt when dataFile has no readable trailer.
std::optional<Bytes> buildPackage(const Bytes& dataFile, std::span<const std::uint8_t> mp3);

}  // namespace zelk
