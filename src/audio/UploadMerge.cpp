/*
 * Walks the lesson sentence by sentence and hands an encoder one continuous PCM stream of gaps,
 * original sentences and takes. BuildUploadMp3 sets up the encoder and wraps it in a sink;
 * mergeUploadPcm chooses each sentence's sound and pushes it through that sink, so the merge
 * itself knows nothing of MP3. The sound comes through UploadAudioSource, either straight from
 * files or from the voice host's player and recorder. Lesson positions are offsets into the wave
 * data, to which the sources add the header, while take positions are already file offsets into
 * the recording.
 */
#include "audio/UploadMerge.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/Mp3Encoder.h"
#include "audio/VoiceHost.h"
#include "common/Files.h"

namespace zelk {

// Each v[i] is three times the second difference at w[i], and the symmetric weights turn them into
// the bend at the midpoint. For a constant second difference d the correction comes to about d /
// 8, as for a parabola. With w[i] = 40 i², w[6] = 1440 and w[7] = 1960 average 1700, the
// correction 9.997 truncates to 9, and the result is 1691 (the curve itself has 1690). The clamp
// matters at peaks, where the correction can push the value past 16 bits.
std::int16_t InterpolateMid(const std::array<std::int16_t, 14>& w) {
    std::array<std::int64_t, 13> v{};
    for (int i = 1; i <= 12; ++i) v[i] = 3 * (static_cast<std::int64_t>(w[i - 1]) - 2 * w[i] + w[i + 1]);
    std::int64_t t = 780 * (v[6] + v[7]) - 209 * (v[5] + v[8]) + 56 * (v[4] + v[9]) - 15 * (v[3] + v[10]) +
                     4 * (v[2] + v[11]) - (v[1] + v[12]);
    auto c = static_cast<std::int64_t>(std::trunc(static_cast<double>(t) / 1845.5 / 16.0));
    std::int64_t mid = (static_cast<std::int64_t>(w[6]) + w[7]) / 2 - c;  // "/" truncates toward zero
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(mid, -32768, 32767));
}

namespace {

constexpr std::size_t kPiece = 4096;
constexpr std::size_t kHistory = 14;

class EncoderSink final : public PcmSink {
public:
    explicit EncoderSink(Mp3Encoder& e) : encoder_(e) {}
    void encode(const std::uint8_t* data, std::size_t bytes) override { encoder_.EncodeBuffer(data, bytes); }

private:
    Mp3Encoder& encoder_;
};

// A take: the recording from start to end in pieces of at most 4096 bytes,
// each doubled in rate behind 14 samples of history (silence at first).
void encodeTake(UploadAudioSource& source, RecorderBytes start, RecorderBytes end, PcmSink& sink,
                UploadMergeStats& stats) {
    const int ratio = source.rateRatio();
    // Slots 0..13 hold the history and the new samples follow from 14, so a full piece of 2048
    // samples fills the array exactly.
    std::array<std::int16_t, kHistory + kPiece / 2> work{};
    std::array<std::uint8_t, kPiece> raw{};
    std::array<std::uint8_t, 2 * kPiece> out{};
    std::int64_t pos = start;
    std::int64_t remaining = std::max<std::int64_t>(0, static_cast<std::int64_t>(end) - start);
    while (remaining > 0) {
        std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(remaining, kPiece));
        std::size_t got = source.readTake(pos, raw.data(), n);
        // A short read is padded with silence and the position still advances by n. Otherwise
        // bytes left from the previous piece would be encoded again.
        std::fill(raw.begin() + static_cast<std::ptrdiff_t>(got), raw.begin() + static_cast<std::ptrdiff_t>(n), 0);
        pos += static_cast<std::int64_t>(n);
        remaining -= static_cast<std::int64_t>(n);
        // With ratio 1 the take already has the lesson's rate, so its bytes pass through
        // unchanged.
        if (ratio != 2) {
            sink.encode(raw.data(), n);
            stats.pcmBytes += n;
            continue;
        }
        const std::size_t m = n / 2;
        for (std::size_t j = 0; j < m; ++j) work[kHistory + j] = sampleAt(raw.data() + 2 * j);
        std::array<std::int16_t, 14> w{};
        // The window starts at work[k], so the sample sent out is work[k + 6], seven behind the
        // newest one in the window. That lead supplies the later neighbours InterpolateMid needs,
        // even across a piece boundary. Each input sample yields two output samples, 4 bytes, so
        // 4096 bytes in give 8192 out.
        for (std::size_t k = 1; k <= m; ++k) {
            std::copy_n(work.begin() + static_cast<std::ptrdiff_t>(k), 14, w.begin());
            setSampleAt(out.data() + 4 * (k - 1), w[6]);
            setSampleAt(out.data() + 4 * (k - 1) + 2, InterpolateMid(w));
        }
        sink.encode(out.data(), 4 * m);
        stats.pcmBytes += 4 * m;
        // The last 14 samples read become the history of the next piece.
        std::memmove(work.data(), work.data() + m, kHistory * sizeof(std::int16_t));
    }
}

// Lesson audio from..to in pieces of at most 4096 bytes.
void encodeGap(UploadAudioSource& source, std::int64_t from, std::int64_t to, PcmSink& sink, UploadMergeStats& stats) {
    std::array<std::uint8_t, kPiece> piece{};
    while (from < to) {
        std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(to - from, kPiece));
        source.readLesson(static_cast<LessonBytes>(from), piece.data(), n);
        sink.encode(piece.data(), n);
        stats.pcmBytes += n;
        from += static_cast<std::int64_t>(n);
    }
}

}  // namespace

// With lessonStart 0 and sentences at 1000 (length 500) and 2000 (length 300), the stream is gap
// 0..1000, sentence, gap 1500..2000, sentence; nothing after the last sentence is added. Songs get
// their sentences without the gaps.
UploadMergeStats mergeUploadPcm(int slot, const UploadLesson& lesson, UploadAudioSource& source, PcmSink& sink) {
    UploadMergeStats stats;
    std::int64_t last = lesson.record.lessonStart;
    const bool song = lesson.record.isSong();
    std::vector<std::uint8_t> sentenceAudio;
    for (std::size_t i = 0; i < lesson.sentences.size(); ++i) {
        const Sentence& s = lesson.sentences[i];
        // An empty sentence leaves last alone, so its place is covered by the next gap.
        if (s.length <= 0) continue;
        if (!song && s.start > last) encodeGap(source, last, s.start, sink, stats);
        // Advances by the sentence's length in the lesson, not the take's. A longer or shorter
        // take shifts the later output but skips or repeats no lesson audio.
        last = static_cast<std::int64_t>(s.start) + s.length;
        RecorderBytes takeStart = 0, takeEnd = 0;
        // Segment numbers start at 1, so 0 stands for no take and falls through to the lesson's
        // own audio.
        int segNo = (slot >= 1 && slot <= 4 && i < lesson.segments.size())
                        ? lesson.segments[i][static_cast<std::size_t>(slot - 1)]
                        : 0;
        if (segNo > 0 && source.selectTake(segNo, takeStart, takeEnd)) {
            encodeTake(source, takeStart, takeEnd, sink, stats);
            ++stats.takes;
        } else {
            sentenceAudio.resize(static_cast<std::size_t>(s.length));
            source.readLesson(s.start, sentenceAudio.data(), sentenceAudio.size());
            sink.encode(sentenceAudio.data(), sentenceAudio.size());
            stats.pcmBytes += sentenceAudio.size();
        }
    }
    return stats;
}

// The output, input format and rate settings must be in place before the merge sends its first
// bytes, and Finish comes after the last. The input is mono 16-bit at the lesson's rate, which is
// why takes are doubled beforehand.
UploadMergeStats BuildUploadMp3(const std::filesystem::path& outFile, int slot, const UploadLesson& lesson,
                                UploadAudioSource& source) {
    Mp3Encoder encoder;
    encoder.OverwritePrompt = false;
    encoder.OpenOutput(outFile);
    encoder.SetInputFormat(1, source.lessonSampleRate(), 16);
    encoder.SetVbrQuality(kUploadVbrQuality);
    encoder.SetMaxBitrate(kUploadMaxBitrate);
    encoder.SetConstantBitrate(kUploadConstantBitrate);
    EncoderSink sink(encoder);
    UploadMergeStats stats = mergeUploadPcm(slot, lesson, source, sink);
    encoder.Finish();
    return stats;
}

// ---- FileUploadSource -------------------------------------------------------------

bool FileUploadSource::open(const std::filesystem::path& lessonFile, const std::filesystem::path& recordingFile) {
    // Cleared first, so that an early return leaves no takes from a previously opened recording.
    spans_.clear();
    if (!lesson_.open(lessonFile)) return false;
    auto header = parseWaveHeader(lesson_.data(), lesson_.size());
    if (!header || header->format.bitsPerSample != 16 || header->format.channels != 1) return false;
    format_ = header->format;
    dataLength_ = header->dataLength;
    // Integer division: 22050 / 11025 gives 2, and a lesson slower than the recorder would give 0,
    // which is raised to 1.
    ratio_ = std::max<int>(static_cast<int>(format_.sampleRate / kRecorderFormat.sampleRate), 1);

    std::filesystem::path table = recordingFile;
    table += "s";
    if (!recording_.open(recordingFile)) return true;
    auto bytes = readFile(table, 64u << 20);
    if (!bytes || bytes->size() < 4) return true;
    ByteReader r(*bytes);
    std::int64_t count = r.i32();
    // The stored count is limited to the entries the file can really hold: a table of 20 bytes has
    // room for (20 - 4) / 8 = 2, whatever its count says.
    count = std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>((bytes->size() - 4) / 8));
    for (std::int64_t k = 0; k < count; ++k) {
        std::int32_t start = r.i32(), end = r.i32();
        spans_.emplace_back(start, end);
    }
    return true;
}

void FileUploadSource::readLesson(LessonBytes from, std::uint8_t* out, std::size_t count) {
    std::memset(out, 0, count);
    if (from < 0 || from >= dataLength_) return;
    // Limited by the data length in the header. With 10000 data bytes, a request for 4096 at 9000
    // reads 1000 and leaves 3096 as silence.
    std::size_t inData = static_cast<std::size_t>(std::min<std::int64_t>(dataLength_ - from, static_cast<std::int64_t>(count)));
    lesson_.seek(static_cast<std::uint64_t>(from) + kWaveHeaderBytes);
    lesson_.read(out, inData);
}

bool FileUploadSource::selectTake(int segNo, RecorderBytes& start, RecorderBytes& end) {
    if (segNo < 1 || static_cast<std::size_t>(segNo) > spans_.size()) return false;
    auto [s, e] = spans_[static_cast<std::size_t>(segNo - 1)];
    // A damaged entry may point far past the recording: merged as a take it
    // would be gigabytes of silence. Only spans inside the recording are takes.
    if (e <= 0 || s < 0 || e < s || static_cast<std::uint64_t>(e) > recording_.size()) return false;
    start = s;
    end = e;
    return true;
}

std::size_t FileUploadSource::readTake(std::int64_t offset, std::uint8_t* out, std::size_t count) {
    if (!recording_.isOpen() || offset < 0) return 0;
    recording_.seek(static_cast<std::uint64_t>(offset));
    return recording_.read(out, count);
}

// ---- VoiceUploadSource -------------------------------------------------------------

void VoiceUploadSource::readLesson(LessonBytes from, std::uint8_t* out, std::size_t count) {
    std::memset(out, 0, count);
    WavePlayer* player = voice_.player();
    if (!player || !player->Opened() || from < 0) return;
    player->SeekLesson(static_cast<std::uint64_t>(from) + kWaveHeaderBytes);
    player->ReadData(out, count);  // fewer at the end of the file: the rest stays silence
}

bool VoiceUploadSource::selectTake(int segNo, RecorderBytes& start, RecorderBytes& end) {
    WaveRecorder* rec = voice_.recorder();
    // The recorder keeps its last span for a number it does not know, so the
    // number is checked first: a sentence never recorded must not get the
    // previous sentence's take.
    if (!rec || segNo < 1 || segNo > rec->SegmentCount()) return false;
    // This moves the recorder's current segment, a side effect the file source does not have.
    if (!voice_.selectSegment(segNo)) return false;
    start = rec->PlaySpanStart;
    end = rec->PlaySpanEnd;
    return end > start;
}

std::size_t VoiceUploadSource::readTake(std::int64_t offset, std::uint8_t* out, std::size_t count) {
    WaveRecorder* rec = voice_.recorder();
    return rec ? rec->ReadRecording(offset, out, count) : 0;
}

int VoiceUploadSource::rateRatio() const { return std::max<int>(voice_.rateRatio(), 1); }

int VoiceUploadSource::lessonSampleRate() const {
    WavePlayer* player = voice_.player();
    return player && player->Opened() ? static_cast<int>(player->Format().sampleRate) : 22050;
}

}  // namespace zelk
