#pragma once
// Audio units, the 44-byte wave header, and the read-only mapped files the
// player and the score read lesson audio through (a mapping keeps ReadData's
// semantics without one read system call per pitch period).
#include <QFile>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>

#include "common/Bytes.h"
#include "platform/WaveDevice.h"
#include "platform/WaveHeader.h"  // makeWaveHeader

namespace zelk {

// Positions of the formats, named by what they count.
using LessonBytes = std::int32_t;    // bytes into the lesson wave's data chunk
using RecorderBytes = std::int32_t;  // bytes of the 11025 Hz recording (file offsets)

inline constexpr std::size_t kWaveHeaderBytes = 44;
inline constexpr std::uint32_t kDeviceBufferBytes = 4096;

// The recorder's fixed format: 11025 Hz, 16-bit mono.
inline constexpr WaveFormat kRecorderFormat{1, 1, 11025, 22050, 2, 16};

struct WaveHeaderInfo {
    WaveFormat format;
    std::int64_t dataLength = 0;  // RIFF size - 36, never negative
};

// Reads the format at offset 20 and DataLength from the RIFF size at offset 4.
std::optional<WaveHeaderInfo> parseWaveHeader(const std::uint8_t* data, std::size_t size);


// A whole file mapped read-only; ReadData-style reads with a file position.
class MappedFile {
public:
    bool open(const std::filesystem::path& path);
    void close();
    bool isOpen() const { return data_ != nullptr || (file_.isOpen() && size_ == 0); }
    std::uint64_t size() const { return size_; }
    const std::uint8_t* data() const { return data_; }

    void seek(std::uint64_t pos) { pos_ = pos; }
    std::uint64_t pos() const { return pos_; }
    // Reads up to n bytes at the position (fewer at the end of the file),
    // moving the position past them.
    std::size_t read(void* out, std::size_t n) {
        if (pos_ >= size_) return 0;
        std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - pos_));
        std::memcpy(out, data_ + pos_, got);
        pos_ += got;
        return got;
    }

private:
    QFile file_;
    const std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t pos_ = 0;
};

// Little-endian 16-bit sample access to byte buffers.
inline std::int16_t sampleAt(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}
inline void setSampleAt(std::uint8_t* p, int v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// The loudness-and-voicing value of one window of samples: h = sample >> 8,
// S = sum of h², T = turns of h (a rise after a fall or a fall after a rise;
// equal neighbours change nothing); value (S div count) × T. The direction
// memory starts empty for each call.
std::int64_t windowFeature(const std::uint8_t* samples, int count);

// The recorder's voice measure of one input buffer: samples 0..1999 in ten
// windows of 200, the turn memory carried across the windows; the largest
// window value div 20. Buffers shorter than 2000 samples use what they hold.
std::int64_t voiceEnergy(const std::uint8_t* buffer, std::size_t bytes);

}  // namespace zelk
