#pragma once
// The interface resource pack lib/DefaultTitle.zelk: an 888-byte directory of
// (offset, size) pairs of 32-bit values, then the data the pairs point at.
// A missing or short pack leaves the whole directory zero: no pictures, no
// intro, no noise to extract. A pair whose range leaves the file gives nothing.
#include <QImage>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/AppDir.h"
#include "common/Bytes.h"

namespace zelk {

inline constexpr std::size_t kResourcePackDirectorySize = 888;
inline constexpr int kResourcePackPairs = static_cast<int>(kResourcePackDirectorySize / 8);  // 111

// The pairs the client uses.
enum ResourcePair : int {
    PackStartBackground = 0,  // normal layout: start screen background
    PackToolPanel = 1,
    PackStudyBackground = 2,
    PackMonitorBackground = 3,  // sound monitoring dialog
    PackTallLayout = 4,         // + one of the four above: the same for the tall layout
    PackNoise = 8,              // copied to noise/noise.zelk when that is missing
    PackIntroPicture = 9,
    PackIntroSound = 10,  // an MP3 stream
};

struct ResourceRange {
    std::uint32_t offset = 0, size = 0;
};

class ResourcePack {
public:
    // Reads the directory of a pack file; false (and all zero) when the file
    // is missing or shorter than the directory.
    bool open(const fs::path& path);

    // A pack held in memory (tools, tests, fuzzing).
    static ResourcePack fromBytes(Bytes data);

    // The (offset, size) of pair 0..110; zero for any other number.
    ResourceRange range(int pair) const;

    // The bytes of a pair; none when its size is 0 or it leaves the pack.
    std::optional<Bytes> read(int pair) const;

    // Decodes the JPEG of a pair into image; false leaves image unchanged.
    bool loadPicture(int pair, QImage& image) const;

    // Writes the bytes of a pair to target (atomically); false when the pair
    // is empty, leaves the pack or the write fails.
    bool copyToFile(int pair, const fs::path& target) const;

    // Builds a pack: items[i] becomes pair i (at most 111), data in order.
    static Bytes write(const std::vector<Bytes>& items);

private:
    std::optional<Bytes> readRange(ResourceRange r) const;

    std::array<ResourceRange, kResourcePackPairs> directory_{};
    fs::path path_;
    Bytes memory_;
    bool inMemory_ = false;
    std::uint64_t size_ = 0;
};

// Copies the pack's noise recording to noise/noise.zelk when that file is missing.
bool extractNoiseIfMissing(const AppDir& appDir, const ResourcePack& pack);

}  // namespace zelk
