#pragma once
// The decoding core under Mp3Player and the synchronous conversion:
// libmpg123 reading a byte range of a file, always 16-bit signed PCM out,
// gapless (the LAME tag's encoder delay and padding are cut, so a lesson's
// decoded samples line up with the byte offsets of its trailer), and the
// 44-byte wave file writer behind the "wav:" output. No Qt here.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

struct mpg123_handle_struct;

namespace zelk {

// Initialises libmpg123 once per process; false when the library cannot start.
bool mp3DecoderLibraryReady();

class Mp3Decoder {
public:
    static constexpr std::uint64_t kToEnd = std::numeric_limits<std::uint64_t>::max();

    Mp3Decoder() = default;
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // Decodes the bytes from..to of path as one MP3 stream (bytes around the
    // stream, such as a package's header area, are skipped by resync). false
    // with why when the file cannot be opened or holds no MP3 frame.
    bool open(const std::filesystem::path& path, std::uint64_t from = 0, std::uint64_t to = kToEnd,
              std::string* why = nullptr);
    void close();
    bool isOpen() const { return handle_ != nullptr; }

    long sampleRate() const { return rate_; }
    int channels() const { return channels_; }

    // Up to capacity bytes of PCM (a whole number of sample frames); 0 at the
    // end of the stream; -1 on a decoding error (why says which).
    std::ptrdiff_t read(std::uint8_t* out, std::size_t capacity, std::string* why = nullptr);

    // The range reader libmpg123 calls on the decoding thread.
    struct Range {
        int fd = -1;
        std::uint64_t from = 0, to = 0, pos = 0;
    };

private:
    mpg123_handle_struct* handle_ = nullptr;
    Range range_;
    long rate_ = 0;
    int channels_ = 0;
};

// A 16-bit PCM wave file written front to back: a 44-byte header whose sizes
// are filled in by finish().
class WaveFileWriter {
public:
    WaveFileWriter() = default;
    ~WaveFileWriter();
    WaveFileWriter(const WaveFileWriter&) = delete;
    WaveFileWriter& operator=(const WaveFileWriter&) = delete;

    // Creates (truncates) path and writes a header for rate and channels.
    bool open(const std::filesystem::path& path, std::uint32_t sampleRate = 22050, std::uint16_t channels = 1);
    // The format is known only once the first frame is decoded.
    bool setFormat(std::uint32_t sampleRate, std::uint16_t channels);
    bool write(const std::uint8_t* data, std::size_t n);
    // Writes the RIFF and data sizes and closes; false when any write failed.
    bool finish();
    bool isOpen() const { return file_ != nullptr; }
    std::uint64_t dataBytes() const { return dataBytes_; }

private:
    bool writeHeader();

    std::FILE* file_ = nullptr;
    std::uint32_t rate_ = 22050;
    std::uint16_t channels_ = 1;
    std::uint64_t dataBytes_ = 0;
    bool failed_ = false;
};

// Decodes a whole MP3 range into a wave file on the calling thread; the
// decoded data length (bytes), or -1 with why.
std::int64_t decodeToWaveFile(const std::filesystem::path& mp3, std::uint64_t from, std::uint64_t to,
                              const std::filesystem::path& wave, std::string* why = nullptr);

}  // namespace zelk
