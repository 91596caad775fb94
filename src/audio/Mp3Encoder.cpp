#include "audio/Mp3Encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

namespace zelk {

namespace {

// The bit rates MPEG audio allows, by sample rate family (kbit/s).
int allowedKbps(int sampleRate, int bitsPerSecond) {
    static constexpr std::array<int, 14> mpeg1{32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr std::array<int, 14> mpeg2{8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    const auto& table = sampleRate >= 32000 ? mpeg1 : mpeg2;
    int kbps = bitsPerSecond / 1000;
    int chosen = table.front();
    for (int r : table)
        if (r <= kbps) chosen = r;
    return chosen;
}

// LAME keeps process-wide state (tables it fills when an encoder is created
// or set up) without a lock of its own, and lessonkit encodes on several
// threads. Every LAME call is made under one lock; the encoding itself is far
// from the bottleneck. (The content builds that once gave other bytes were
// traced to the speech program's noise, not to LAME.)
std::mutex& lameTables() {
    static std::mutex m;
    return m;
}

}  // namespace

Mp3Encoder::Mp3Encoder() {
    std::lock_guard lock(lameTables());
    lame_ = lame_init();
    if (!lame_) throw Mp3EncoderError("the MP3 encoder cannot be created");
}

Mp3Encoder::~Mp3Encoder() {
    if (lame_) {
        std::lock_guard lock(lameTables());
        lame_close(lame_);
    }
    if (file_) std::fclose(file_);
}

void Mp3Encoder::fail(const std::string& what) { throw Mp3EncoderError("MP3 encoder: " + what); }

void Mp3Encoder::OpenOutput(const std::filesystem::path& file) {
    if (file_) fail("the output is already open");
    std::error_code ec;
    if (OverwritePrompt && std::filesystem::exists(file, ec)) fail("the output file exists: " + file.string());
    file_ = std::fopen(file.c_str(), "wb");
    if (!file_) fail("cannot create " + file.string());
    path_ = file;
}

void Mp3Encoder::SetInputFormat(int channels, int sampleRate, int bitsPerSample) {
    if (started_) fail("the input format is set before encoding");
    if (channels < 1 || channels > 2) fail("1 or 2 channels are supported");
    if (bitsPerSample != 16) fail("16-bit input is supported");
    if (sampleRate < 8000 || sampleRate > 48000) fail("unsupported sample rate");
    channels_ = channels;
    rate_ = sampleRate;
}

void Mp3Encoder::SetVbrQuality(float q) {
    if (started_) fail("settings are made before encoding");
    quality_ = q;
}

void Mp3Encoder::SetMaxBitrate(int bitsPerSecond) {
    if (started_) fail("settings are made before encoding");
    if (bitsPerSecond <= 0) fail("the bit rate must be positive");
    maxBitrate_ = bitsPerSecond;
}

void Mp3Encoder::SetConstantBitrate(int bitsPerSecond) {
    if (started_) fail("settings are made before encoding");
    if (bitsPerSecond <= 0) fail("the bit rate must be positive");
    constantBitrate_ = bitsPerSecond;
}

void Mp3Encoder::start() {
    if (!file_) fail("no output is open");
    lame_set_in_samplerate(lame_, rate_);
    lame_set_out_samplerate(lame_, rate_);
    lame_set_num_channels(lame_, channels_);
    lame_set_mode(lame_, channels_ == 1 ? MONO : JOINT_STEREO);
    lame_set_bWriteVbrTag(lame_, 1);
    lame_set_write_id3tag_automatic(lame_, 0);
    if (quality_ >= 0.0f && quality_ <= 1.0f) {
        lame_set_VBR(lame_, vbr_mtrh);
        lame_set_VBR_quality(lame_, std::min(quality_ * 10.0f, 9.999f));
        lame_set_VBR_max_bitrate_kbps(lame_, allowedKbps(rate_, maxBitrate_));
    } else {
        lame_set_VBR(lame_, vbr_off);
        lame_set_brate(lame_, allowedKbps(rate_, constantBitrate_));
    }
    // Algorithm quality 5 by default: LAME's speed/quality balance; the
    // psychoacoustic gains of lower settings are not audible on speech.
    lame_set_quality(lame_, std::clamp(AlgorithmQuality, 0, 9));
    {
        std::lock_guard lock(lameTables());
        if (lame_init_params(lame_) < 0) fail("LAME refused the settings");
    }
    started_ = true;
}

void Mp3Encoder::writeOut(const unsigned char* data, int n) {
    if (n < 0) fail("encoding failed (" + std::to_string(n) + ")");
    if (n == 0) return;
    if (std::fwrite(data, 1, static_cast<std::size_t>(n), file_) != static_cast<std::size_t>(n))
        fail("cannot write " + path_.string());
    outputBytes_ += static_cast<std::uint64_t>(n);
}

void Mp3Encoder::EncodeBuffer(const std::uint8_t* data, std::size_t bytes) {
    if (!started_) start();
    const std::size_t frame = static_cast<std::size_t>(2 * channels_);
    std::size_t samples = bytes / frame;
    if (samples == 0) return;
    // Little-endian 16-bit on every machine this builds for; copied so the
    // input may be unaligned.
    std::vector<short> pcm(samples * static_cast<std::size_t>(channels_));
    std::memcpy(pcm.data(), data, pcm.size() * sizeof(short));
    out_.resize(samples * 5 / 4 + 7200);
    std::lock_guard lock(lameTables());
    int n = channels_ == 1
                ? lame_encode_buffer(lame_, pcm.data(), pcm.data(), static_cast<int>(samples), out_.data(),
                                     static_cast<int>(out_.size()))
                : lame_encode_buffer_interleaved(lame_, pcm.data(), static_cast<int>(samples), out_.data(),
                                                 static_cast<int>(out_.size()));
    writeOut(out_.data(), n);
    inputBytes_ += samples * frame;
}

void Mp3Encoder::Finish() {
    if (!started_) start();
    out_.resize(7200);
    std::array<unsigned char, 2880> tag{};
    std::size_t tagSize = 0;
    {
        std::lock_guard lock(lameTables());
        writeOut(out_.data(), lame_encode_flush(lame_, out_.data(), static_cast<int>(out_.size())));
        // The tag frame was reserved as the first frame; now that the length,
        // delay and padding are known it is written in place.
        tagSize = lame_get_lametag_frame(lame_, tag.data(), tag.size());
    }
    if (tagSize > 0 && tagSize <= outputBytes_) {
        if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(tag.data(), 1, tagSize, file_) != tagSize)
            fail("cannot write " + path_.string());
    }
    int rc = std::fclose(file_);
    file_ = nullptr;
    if (rc != 0) fail("cannot write " + path_.string());
}

}  // namespace zelk
