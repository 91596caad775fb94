/*
 * Owns the recorder and the player and translates between their two scales: the recorder counts
 * bytes at its own rate, while callers work in lesson bytes, RateRatio times as many. init builds
 * both components from the file names, and the later operations drive them and keep the results in
 * values_. Recorder operations work through its current segment: a method selects a number with
 * SetCurSegNo and then reads PlaySpanStart and PlaySpanEnd. Selecting a segment in one method
 * therefore changes what the recorder holds for the next.
 */
#include "audio/VoiceHost.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace zelk {
namespace {

// At least 1, so that it can serve as a divisor; a 22050 Hz lesson over an 11025 Hz recorder gives
// 2.
std::int32_t ratioOf(const WavePlayer& player) {
    return std::max<std::int32_t>(static_cast<std::int32_t>(player.Format().sampleRate / kRecorderFormat.sampleRate), 1);
}

}  // namespace

VoiceHost::VoiceHost() = default;

VoiceHost::~VoiceHost() { shutdown(); }

void VoiceHost::shutdown() {
    player_.reset();
    recorder_.reset();
    values_ = VoiceValues{};
}

void VoiceHost::init(const std::filesystem::path& recordFile, const std::filesystem::path& lessonAudioFile,
                     const std::filesystem::path& noiseFile) {
    // Copied before shutdown resets values_, because the detection settings must reach the new
    // recorder below.
    VoiceValues keep = values_;
    shutdown();
    VoiceValues& v = values_;
    v.DetectionEnergy = keep.DetectionEnergy;
    v.DetectionLastMs = keep.DetectionLastMs;
    recorder_ = std::make_unique<WaveRecorder>();
    player_ = std::make_unique<WavePlayer>();
    WaveRecorder* rec = recorder_.get();
    WavePlayer* play = player_.get();
    rec->Filename = recordFile;
    rec->SegName = recordFile;
    rec->SegName += "s";
    play->Filename = lessonAudioFile;
    play->NoiseName = noiseFile;
    play->SpeedDataFile = lessonAudioFile;
    play->SpeedDataFile += "s";
    v.CurrentLessonAudio = lessonAudioFile;
    rec->OpenDevice();
    play->OpenFiles();
    v.RateRatio = ratioOf(*play);
    rec->SetRecEnergy(v.DetectionEnergy);
    rec->SetRecLast(v.DetectionLastMs);
}

void VoiceHost::setDetection(std::int32_t energy, std::int32_t silenceTenths) {
    values_.DetectionEnergy = energy;
    // Tenths of a second to milliseconds: 15 becomes 1500. The values are stored even without a
    // recorder, and init applies them later.
    values_.DetectionLastMs = silenceTenths * 100;
    if (recorder_) {
        recorder_->SetRecEnergy(energy);
        recorder_->SetRecLast(values_.DetectionLastMs);
    }
}

void VoiceHost::openLessonAudio(const std::filesystem::path& file) {
    if (!player_) return;
    player_->CloseFiles();
    player_->Filename = file;
    player_->SpeedDataFile = file;
    player_->SpeedDataFile += "s";
    player_->OpenFiles();
    // Taken again after opening, since the new lesson may have another sample rate and every
    // conversion depends on it.
    values_.RateRatio = ratioOf(*player_);
    values_.CurrentLessonAudio = file;
}

void VoiceHost::setNoiseFile(const std::filesystem::path& file) {
    if (!player_) return;
    player_->CloseFiles();
    player_->NoiseName = file;
    player_->OpenFiles();
}

void VoiceHost::startRecording(int segNo, std::int32_t refLength) {
    if (!recorder_) return;
    VoiceValues& v = values_;
    recorder_->SetCurSegNo(segNo);
    // The length arrives in lesson bytes and the recorder needs its own: 44100 at ratio 2 becomes
    // 22050.
    recorder_->ReferenceBytes = refLength / std::max(v.RateRatio, 1);
    recorder_->ForceStart = v.ForceStartOnce;
    // A one-shot request: it is passed on to this recording and cleared before the next.
    v.ForceStartOnce = false;
    recorder_->StartRecording();
    v.ReferenceLength = refLength;
}

void VoiceHost::stopRecorder() {
    if (recorder_) recorder_->StopAll();
}

void VoiceHost::stopAll() {
    stopRecorder();
    if (player_) player_->Stop();
}

bool VoiceHost::playSegment(int segNo) {
    if (!recorder_) return false;
    recorder_->SetCurSegNo(segNo);
    bool hasTake = recorder_->PlaySpanEnd != 0;
    recorder_->PlaySegment();
    return hasTake;
}

void VoiceHost::playRange(std::int32_t start, std::int32_t end) {
    if (!player_) return;
    player_->Stop();
    player_->SetPlayStart(start);
    player_->SetPlayEnd(end);
    player_->Play();
}

// Reports lesson bytes from the start of the range or take, the player having precedence over the
// recorder. When the raw position has not moved since the last call, the progress is estimated at
// 1500 bytes per repeat: raw 8000, 8000, 8000, 12000 reports 8000, 9500, 11000, 12000.
void VoiceHost::updatePlayPosition() {
    VoiceValues& v = values_;
    std::int32_t raw = 0;
    if (player_ && player_->Playing())
        raw = static_cast<std::int32_t>(player_->PlayedPos() - player_->PlayStart());
    else if (recorder_ && recorder_->SegPlaying())
        raw = recorder_->PlayedBytes() * v.RateRatio;
    if (raw == 0) {
        v.PlayPosition = 0;
    } else if (raw == v.LastPlayRaw) {
        v.PlayRepeat += 1;
        v.PlayPosition = raw + 1500 * v.PlayRepeat;
    } else {
        v.PlayRepeat = 0;
        v.LastPlayRaw = raw;
        v.PlayPosition = raw;
    }
}

void VoiceHost::updateRecordLength() {
    VoiceValues& v = values_;
    if (!recorder_ || !recorder_->Recording()) {
        v.RecordLength = 0;
        return;
    }
    std::int32_t raw = recorder_->RecordedBytes() * v.RateRatio;
    // The same estimate as for the play position, with steps of 1520 lesson bytes.
    if (raw == v.LastRecRaw) {
        v.RecRepeat += 1;
        v.RecordLength = raw + 1520 * v.RecRepeat;
    } else {
        v.RecRepeat = 0;
        v.LastRecRaw = raw;
        v.RecordLength = raw;
    }
}

// Lesson audio under the learner's takes of a whole-text run, written over the takes.
void VoiceHost::mixRecordings(int count) {
    stopRecorder();
    stopAll();
    if (!player_ || !recorder_) return;
    VoiceValues& v = values_;
    const int ratio = std::max(v.RateRatio, 1);
    constexpr std::int64_t kChunk = 5000;
    std::vector<std::uint8_t> lesson(static_cast<std::size_t>(2 * kChunk * ratio));
    std::vector<std::uint8_t> take(static_cast<std::size_t>(2 * kChunk));
    // Keeps the index inside the two span tables, which have kMaxSpanTable entries.
    count = std::clamp(count, 0, kMaxSpanTable);
    for (int i = 1; i <= count; ++i) {
        SpanPair& orig = v.OrigSpanTable[static_cast<std::size_t>(i - 1)];
        const SpanPair& rec = v.RecSpanTable[static_cast<std::size_t>(i - 1)];
        // From the second sentence on, the lesson audio starts 4900 bytes earlier, so 20000
        // becomes 15100. orig is a reference, so the shift stays in OrigSpanTable after the call.
        if (orig.start > 5000 && i > 1) orig.start -= 4900;
        // Both positions are rounded to whole 16-bit samples. The lesson offset counts from the
        // wave data and needs the header added; the recording offset is used as it stands.
        std::int64_t lessonPos = (orig.start / 2) * 2 + static_cast<std::int64_t>(kWaveHeaderBytes);
        std::int64_t recPos = (rec.start / 2) * 2;
        // Counted in samples of the take, which alone sets the length; orig.end is not read. An
        // empty or reversed span gives no chunk.
        std::int64_t remaining = (static_cast<std::int64_t>(rec.end) - rec.start) / 2;
        std::int64_t chunk = std::min(remaining, kChunk);
        while (chunk > 0) {
            std::size_t lessonBytes = static_cast<std::size_t>(2 * chunk * ratio);
            // Silence first, so that a short or skipped lesson read mixes nothing left from the
            // chunk before.
            std::fill(lesson.begin(), lesson.end(), 0);
            if (lessonPos >= 0) {
                player_->SeekLesson(static_cast<std::uint64_t>(lessonPos));
                player_->ReadData(lesson.data(), lessonBytes);
            }
            lessonPos += static_cast<std::int64_t>(lessonBytes);
            std::size_t got = recorder_->ReadRecording(recPos, take.data(), static_cast<std::size_t>(2 * chunk));
            for (std::size_t k = 0; k + 2 <= got; k += 2) {
                // Pairs each take sample with the last lesson sample of its group: at ratio 2,
                // take samples 0 and 1 meet lesson samples 1 and 3.
                int o = sampleAt(lesson.data() + (k / 2 * ratio + ratio - 1) * 2);
                int r = sampleAt(take.data() + k);
                // Two thirds of the take plus three quarters of the lesson: 3000 and 2000 give
                // 3500. Two full-scale samples would reach 46419, hence the clamp.
                setSampleAt(take.data() + k, std::clamp((r * 2) / 3 + (o * 3) / 4, -32768, 32767));
            }
            // Written back over the same bytes, so the unmixed take is gone and another run would
            // mix the lesson in again.
            if (got) recorder_->WriteRecording(recPos, take.data(), got & ~std::size_t{1});
            recPos += 2 * chunk;
            remaining -= chunk;
            chunk = std::min(remaining, kChunk);
        }
    }
}

void VoiceHost::closeAll() {
    if (player_) player_->CloseFiles();
    if (recorder_) recorder_->CloseDevice();
}

bool VoiceHost::compact() { return recorder_ && recorder_->CompactFile(); }

int VoiceHost::newSegment() {
    if (!recorder_) return 0;
    recorder_->NewSegment();
    return recorder_->CurSegNo();
}

// The answer comes from whatever span the recorder holds after the selection. For a number it does
// not know it keeps the last span, so callers check the range first, as VoiceUploadSource does.
bool VoiceHost::selectSegment(int segNo) {
    if (!recorder_) return false;
    recorder_->SetCurSegNo(segNo);
    return recorder_->PlaySpanEnd > 0;
}

// Without components the result is 1 with alignOffset -1. ReferenceLength is the one left by the
// latest startRecording, not derived from refStart and refEnd.
int VoiceHost::score(std::int32_t& alignOffset, int segNo, std::int32_t refStart, std::int32_t refEnd) {
    alignOffset = -1;
    WaveRecorder* rec = recorder_.get();
    WavePlayer* play = player_.get();
    if (!rec || !play) return 1;
    rec->SetCurSegNo(segNo);
    values_.RateRatio = ratioOf(*play);
    ScoreInputs in;
    in.takeStart = rec->PlaySpanStart;
    in.takeEnd = rec->PlaySpanEnd;
    in.refStart = refStart;
    in.refEnd = refEnd;
    in.referenceLength = values_.ReferenceLength;
    in.ratio = values_.RateRatio;
    ScoreResult r = scoreTake(
        in, [&](std::int64_t at, std::uint8_t* out, std::size_t n) { return rec->ReadRecording(at, out, n); },
        [&](std::int64_t at, std::uint8_t* out, std::size_t n) {
            // The offset goes to the player unchanged; unlike in mixRecordings, no header size is
            // added here.
            play->SeekLesson(static_cast<std::uint64_t>(at));
            return play->ReadData(out, n);
        });
    alignOffset = r.alignOffset;
    return r.score;
}

std::vector<std::int16_t> VoiceHost::takeSamples(int segNo) {
    std::vector<std::int16_t> out;
    WaveRecorder* rec = recorder_.get();
    if (!rec) return out;
    rec->SetCurSegNo(segNo);
    const std::int64_t bytes = rec->PlaySpanEnd - rec->PlaySpanStart;
    if (bytes <= 0) return out;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(bytes & ~std::int64_t{1}));
    // Shrunk to the whole samples actually read, so a recording that ends early gives fewer
    // samples instead of trailing zeros. The bytes are then joined low byte first.
    raw.resize(rec->ReadRecording(rec->PlaySpanStart, raw.data(), raw.size()) & ~std::size_t{1});
    out.resize(raw.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
    return out;
}

}  // namespace zelk
