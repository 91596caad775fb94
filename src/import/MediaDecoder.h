#pragma once
// A learner's audio or video file read with FFmpeg's libraries: its streams
// listed, its audio decoded and resampled to the lesson rate, and its text
// subtitle streams (SubRip, ASS, WebVTT, MP4 timed text) read as cues, all
// in one pass over the file. The audio is handed on in pieces as it is
// decoded; nothing here holds more than a few packets.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "import/Subtitles.h"

namespace zelk::importer {

namespace fs = std::filesystem;

struct MediaStream {
    int index = 0;  // FFmpeg's stream index
    bool audio = false;
    bool subtitle = false;
    bool textSubtitle = false;  // one we can read (not a bitmap format)
    std::string codec;
    std::string language;  // from the container's tags, may be empty
    std::string title;
};

struct MediaInfo {
    std::string container;
    double durationSeconds = 0;  // as the container declares it; 0 = unknown
    int audioStream = -1;        // the best audio stream, -1 = none
    int sampleRate = 0, channels = 0;
    std::vector<MediaStream> streams;
};

// The audio of one piece, at the output rate: mono (the channels mixed) and
// side ((left - right) / 2 for stereo input, empty otherwise), 16-bit.
using AudioSink = std::function<void(std::span<const std::int16_t> mono, std::span<const std::int16_t> side)>;
// Fraction of the file read so far (0..1, by position); false cancels.
using Progress = std::function<bool(double)>;

inline constexpr char kCannotOpenMedia[] = "无法打开该媒体文件";
inline constexpr char kNoAudioInMedia[] = "该文件中没有可以解码的声音";

class MediaFile {
public:
    // nullptr with a Chinese message when FFmpeg cannot open or probe it.
    static std::unique_ptr<MediaFile> open(const fs::path& path, std::string* message);
    ~MediaFile();
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    const MediaInfo& info() const { return info_; }

    struct Result {
        bool ok = false;
        bool cancelled = false;
        std::string message;  // Chinese, when !ok and not cancelled
        std::vector<Cue> cues;  // of subtitleStream, in stream order
        std::uint64_t samples = 0;  // mono samples handed to the sink
    };

    // Decodes the best audio stream to outputRate and, when subtitleStream is
    // a text subtitle stream's index, reads its events. The file is read once,
    // from the start. A damaged packet is skipped; a stream that never yields
    // a frame is an error. Call it once: the packets the probe read are
    // taken from FFmpeg's buffer (a seek back would lose the first packet's
    // note of how many priming samples to drop).
    Result decode(int outputRate, const AudioSink& sink, int subtitleStream = -1, const Progress& progress = {});

private:
    MediaFile() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    MediaInfo info_;
};

}  // namespace zelk::importer
