// The upload merge on a damaged segment table beside the recording (and
// any take numbers and sentence layout): the merge ends, hands the encoder
// whole 16-bit samples, and never gives a take more sound than the
// recording holds.
//
// Input: byte 0 = slot (low bits) and song (bit 7); 8 sentences of (start,
// length) bytes in 64-byte steps; 8 take numbers; then the table
// (recording + "s"). The lesson and the recording are written once; the
// table per input into the scratch folder in memory.
#include <cstdlib>

#include "FuzzScratch.h"
#include "FuzzSupport.h"
#include "audio/AudioFiles.h"
#include "audio/UploadMerge.h"
#include "common/Files.h"

using namespace zelk;

namespace {

constexpr std::size_t kSentences = 8;
constexpr std::size_t kHead = 1 + 2 * kSentences + kSentences;
constexpr std::uint32_t kLessonData = 16384;
constexpr std::uint32_t kRecordingData = 6000;

Bytes waveFile(const WaveFormat& format, std::uint32_t dataBytes) {
    Bytes b = makeWaveHeader(format, dataBytes);
    for (std::uint32_t i = 0; i < dataBytes; ++i) b.push_back(static_cast<std::uint8_t>(i * 7 + (i >> 9)));
    return b;
}

Bytes table(std::int32_t count, const std::vector<std::pair<std::int32_t, std::int32_t>>& spans) {
    ByteWriter w;
    w.i32(count);
    for (auto [s, e] : spans) {
        w.i32(s);
        w.i32(e);
    }
    return w.take();
}

Bytes input(std::uint8_t slot, const Bytes& tableBytes) {
    Bytes b{slot};
    for (std::size_t i = 0; i < kSentences; ++i) {
        b.push_back(static_cast<std::uint8_t>(4 + 30 * i));  // start
        b.push_back(static_cast<std::uint8_t>(i == 5 ? 0 : 24));  // length (one empty sentence)
    }
    for (std::size_t i = 0; i < kSentences; ++i) b.push_back(static_cast<std::uint8_t>(i % 5));
    b.insert(b.end(), tableBytes.begin(), tableBytes.end());
    return b;
}

class CountingSink final : public PcmSink {
public:
    void encode(const std::uint8_t*, std::size_t bytes) override {
        if (bytes % 2 != 0) std::abort();  // half a sample
        total += bytes;
    }
    std::uint64_t total = 0;
};

}  // namespace

std::vector<Bytes> zelkFuzzSeeds() {
    const Bytes good = table(4, {{44, 2044}, {2044, 4044}, {0, 0}, {4044, 6044}});
    return {input(1, good), input(2, good), input(0x81, good),
            input(1, table(9, {{44, 100}, {-4, 8}, {100, 50}, {6000, 7000}})), input(3, Bytes{1, 0})};
}

void zelkFuzzOne(const Bytes& in) {
    static const std::filesystem::path lessonFile = [] {
        const auto p = fuzzScratch() / "lesson.zelk";
        writeFile(p, waveFile(WaveFormat{1, 1, 22050, 44100, 2, 16}, kLessonData));
        return p;
    }();
    static const std::filesystem::path recording = [] {
        const auto p = fuzzScratch() / "user.zelk";
        writeFile(p, waveFile(kRecorderFormat, kRecordingData));
        return p;
    }();
    if (in.size() < kHead) return;
    std::filesystem::path tableFile = recording;
    tableFile += "s";
    writeFile(tableFile, Bytes(in.begin() + kHead, in.end()));

    UploadLesson lesson;
    if (in[0] & 0x80) {
        lesson.record.accompStart = 1;
        lesson.record.accompLength = 1;
    }
    std::int64_t lessonBytes = 0;
    for (std::size_t i = 0; i < kSentences; ++i) {
        Sentence s;
        s.start = 64 * static_cast<std::int8_t>(in[1 + 2 * i]);
        s.length = 64 * in[2 + 2 * i];
        lessonBytes += s.length + std::max(0, s.start) + 8192;  // a gap may start before the audio
        lesson.sentences.push_back(s);
        const std::int32_t take = static_cast<std::int8_t>(in[1 + 2 * kSentences + i]);
        lesson.segments.push_back({take, take, take, take});
    }
    FileUploadSource source;
    if (!source.open(lessonFile, recording)) std::abort();
    CountingSink sink;
    const UploadMergeStats stats = mergeUploadPcm(in[0] & 7, lesson, source, sink);
    if (stats.pcmBytes != sink.total || stats.takes > static_cast<int>(kSentences)) std::abort();
    // Each take at most the recording, doubled in rate.
    if (sink.total > static_cast<std::uint64_t>(lessonBytes) + 2ull * stats.takes * (kWaveHeaderBytes + kRecordingData)) std::abort();
}
