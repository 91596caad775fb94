#pragma once
// The upload MP3: the lesson's audio from its start with every sentence the
// learner recorded in the chosen slot replaced by the take. Takes at 11025 Hz
// are brought to the lesson's 22050 Hz by an interpolated sample after every
// sample. The sound is encoded piece by piece as it is read: at most 4096
// bytes of gap or take are held at once (a sentence without a take is read
// in one piece of its own length).
#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "audio/AudioFiles.h"
#include "library/LibraryTypes.h"

namespace zelk {

class VoiceHost;

class Mp3Encoder;

// The midpoint between w[6] and w[7] from a 14-sample window: their average
// less a correction from the second differences around them, clamped to the
// 16-bit range. Constant and straight runs give the plain average.
std::int16_t InterpolateMid(const std::array<std::int16_t, 14>& w);

// Where the merge reads its sound.
class UploadAudioSource {
public:
    virtual ~UploadAudioSource() = default;
    // count bytes of lesson audio from data offset `from`; bytes beyond the
    // lesson data (or the file) are silence.
    virtual void readLesson(LessonBytes from, std::uint8_t* out, std::size_t count) = 0;
    // The take of segment segNo as recording file offsets; false when the
    // segment cannot be selected or holds no take.
    virtual bool selectTake(int segNo, RecorderBytes& start, RecorderBytes& end) = 0;
    // Up to count bytes of the recording at offset; fewer at its end.
    virtual std::size_t readTake(std::int64_t offset, std::uint8_t* out, std::size_t count) = 0;
    // Lesson rate / recorder rate (2 for 22050 Hz lessons).
    virtual int rateRatio() const = 0;
    // The lesson's sample rate, for the encoder's input format.
    virtual int lessonSampleRate() const = 0;
};

struct UploadLesson {
    LessonRecord record;
    std::vector<Sentence> sentences;
    // Per sentence (index i for sentence i + 1) its four take segments; a
    // missing entry means no take.
    std::vector<std::array<std::int32_t, 4>> segments;
};

struct UploadMergeStats {
    int takes = 0;               // sentences replaced by a take
    std::uint64_t pcmBytes = 0;  // bytes handed to the encoder
};

// The encoder's setting values of the upload (see Mp3Encoder.h).
inline constexpr float kUploadVbrQuality = 0.25f;
inline constexpr int kUploadMaxBitrate = 80000;
inline constexpr int kUploadConstantBitrate = 80000;

// Builds outFile from the lesson and the takes of slot (1..4; any other slot
// has no takes). Throws Mp3EncoderError when the encoder fails; the file is
// then incomplete and must not be uploaded.
UploadMergeStats BuildUploadMp3(const std::filesystem::path& outFile, int slot, const UploadLesson& lesson,
                                UploadAudioSource& source);

// The same merge into any encoder already set up (steps 1..6 done); used by
// BuildUploadMp3 and by tests that look at the PCM.
class PcmSink {
public:
    virtual ~PcmSink() = default;
    virtual void encode(const std::uint8_t* data, std::size_t bytes) = 0;
};
UploadMergeStats mergeUploadPcm(int slot, const UploadLesson& lesson, UploadAudioSource& source, PcmSink& sink);

// ---- Sources ------------------------------------------------------------------

// A lesson data file and a recording file with its segment table beside it
// (recording + "s"), read directly (the tool and the benchmarks).
class FileUploadSource final : public UploadAudioSource {
public:
    // false when the lesson file is not a readable wave file; a missing
    // recording or segment table just means there are no takes.
    bool open(const std::filesystem::path& lessonFile, const std::filesystem::path& recordingFile);
    void readLesson(LessonBytes from, std::uint8_t* out, std::size_t count) override;
    bool selectTake(int segNo, RecorderBytes& start, RecorderBytes& end) override;
    std::size_t readTake(std::int64_t offset, std::uint8_t* out, std::size_t count) override;
    int rateRatio() const override { return ratio_; }
    int lessonSampleRate() const override { return static_cast<int>(format_.sampleRate); }

private:
    MappedFile lesson_, recording_;
    WaveFormat format_;
    std::int64_t dataLength_ = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> spans_;  // segment k at k - 1
    int ratio_ = 1;
};

// The voice host's player and recorder, as the client merges.
class VoiceUploadSource final : public UploadAudioSource {
public:
    explicit VoiceUploadSource(VoiceHost& voice) : voice_(voice) {}
    void readLesson(LessonBytes from, std::uint8_t* out, std::size_t count) override;
    bool selectTake(int segNo, RecorderBytes& start, RecorderBytes& end) override;
    std::size_t readTake(std::int64_t offset, std::uint8_t* out, std::size_t count) override;
    int rateRatio() const override;
    int lessonSampleRate() const override;

private:
    VoiceHost& voice_;
};

}  // namespace zelk
