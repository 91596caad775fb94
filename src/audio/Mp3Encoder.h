#pragma once
// The MP3 encoder control over LAME, with the call sequence the upload merge
// was written against: open the output, set the input format, three settings,
// encode buffers in order, finish. Encoded frames go to the file as they come,
// so the merge streams. A failing call throws Mp3EncoderError and the file is
// left incomplete.
//
// The three settings, as the merge passes them (0.25, 80000, 80000):
// - SetVbrQuality(q), q in 0..1: variable bit rate at LAME quality 10 q on its
//   -V scale (0 best .. 10 smallest); 0.25 gives -V 2.5, clear speech at
//   about 40..64 kbit/s for 22050 Hz mono. A q outside 0..1 asks for a
//   constant bit rate instead (the second integer setting).
// - SetMaxBitrate(bps): the highest bit rate any frame may use (80000: 80
//   kbit/s), rounded down to a rate MPEG allows at the input sample rate.
// - SetConstantBitrate(bps): the rate used when constant bit rate is asked
//   for; with variable bit rate it is not used.
// The first frame carries the LAME tag (length, delay, padding), so players
// show the right duration and gapless decoders return the input exactly.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

struct lame_global_struct;

namespace zelk {

struct Mp3EncoderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Mp3Encoder {
public:
    Mp3Encoder();
    ~Mp3Encoder();
    Mp3Encoder(const Mp3Encoder&) = delete;
    Mp3Encoder& operator=(const Mp3Encoder&) = delete;

    // When true, an existing output file is refused (no one can be asked here).
    bool OverwritePrompt = true;
    // LAME's algorithm quality, 0 (best, slowest) .. 9; set before encoding.
    // 5 is LAME's default balance; the content builder asks for 2.
    int AlgorithmQuality = 5;

    void OpenOutput(const std::filesystem::path& file);
    void SetInputFormat(int channels, int sampleRate, int bitsPerSample);
    void SetVbrQuality(float q);
    void SetMaxBitrate(int bitsPerSecond);
    void SetConstantBitrate(int bitsPerSecond);
    // 16-bit little-endian PCM, a whole number of sample frames.
    void EncodeBuffer(const std::uint8_t* data, std::size_t bytes);
    // Flushes, writes the LAME tag into the first frame and closes the file.
    void Finish();

    std::uint64_t InputBytes() const { return inputBytes_; }
    std::uint64_t OutputBytes() const { return outputBytes_; }

private:
    void start();
    void writeOut(const unsigned char* data, int n);
    [[noreturn]] void fail(const std::string& what);

    lame_global_struct* lame_ = nullptr;
    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
    int channels_ = 1, rate_ = 22050;
    float quality_ = 0.25f;
    int maxBitrate_ = 80000, constantBitrate_ = 80000;
    bool started_ = false;
    std::uint64_t inputBytes_ = 0, outputBytes_ = 0;
    std::vector<unsigned char> out_;
};

}  // namespace zelk
