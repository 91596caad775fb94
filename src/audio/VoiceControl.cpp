/*
 * These functions drive one recorder and one player, held by a single form object, and share one
 * static set of values. VoiceInit creates both components, gives them their file names and then
 * opens them; the operations check for a missing component before using it. The player counts in
 * lesson bytes and the recorder in its own, slower bytes, so RateRatio converts between the two
 * and is worked out again when lesson audio is opened. Position and length are refreshed by
 * polling, while the mix and the score read lesson audio and takes side by side.
 */
#include "audio/VoiceControl.h"

#include <algorithm>
#include <vector>

namespace zelk {
namespace {

// Whole-number division: a 22050 Hz lesson over an 11025 Hz recorder gives 2. A slower lesson
// would give 0, so the floor of 1 keeps the value usable as a factor and as a divisor.
std::int32_t rateRatio(const TAdvancedwavPlayer& player) {
    return std::max<std::int32_t>(static_cast<std::int32_t>(player.Format().sampleRate / kRecorderFormat.sampleRate), 1);
}

TAdvancedwavPlayer* player() { return Form3().Player; }
TAdvancedwavRec* recorder() { return Form3().Recorder; }

}  // namespace

VoiceValues& Voice() {
    static VoiceValues values;
    return values;
}

TForm3& Form3() {
    static TForm3* form = new TForm3;  // lives as long as the program
    return *form;
}

void VoiceShutdown() {
    delete Form3().Player;
    delete Form3().Recorder;
    // The pointers are cleared so that later operations find no component, and a second shutdown
    // only deletes null.
    Form3().Player = nullptr;
    Form3().Recorder = nullptr;
    Voice() = VoiceValues{};
}

void VoiceInit(const std::filesystem::path& recordFile, const std::filesystem::path& lessonAudioFile,
               const std::filesystem::path& noiseFile) {
    // VoiceShutdown resets all values, so the detection settings are carried over it; they may
    // have been set before any recorder existed.
    VoiceValues keep = Voice();
    VoiceShutdown();
    VoiceValues& v = Voice();
    v.DetectionEnergy = keep.DetectionEnergy;
    v.DetectionLastMs = keep.DetectionLastMs;
    auto* rec = new TAdvancedwavRec(&Form3());
    auto* play = new TAdvancedwavPlayer(&Form3());
    Form3().Recorder = rec;
    Form3().Player = play;
    // The names must be in place before the open calls below. The segment table and the speed data
    // lie beside their files with an "s" appended, as in take.wav and take.wavs.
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
    // Read after OpenFiles, because the ratio comes from the format of the opened lesson.
    v.RateRatio = rateRatio(*play);
    rec->SetRecEnergy(v.DetectionEnergy);
    rec->SetRecLast(v.DetectionLastMs);
}

void VoiceSetDetection(std::int32_t energy, std::int32_t silenceTenths) {
    Voice().DetectionEnergy = energy;
    // Tenths of a second become milliseconds: 15 gives 1500. Both values are stored even without a
    // recorder, and VoiceInit applies them later.
    Voice().DetectionLastMs = silenceTenths * 100;
    if (recorder()) {
        recorder()->SetRecEnergy(energy);
        recorder()->SetRecLast(Voice().DetectionLastMs);
    }
}

void VoiceOpenLessonAudio(const std::filesystem::path& file) {
    if (!player()) return;
    player()->CloseFiles();
    player()->Filename = file;
    player()->SpeedDataFile = file;
    player()->SpeedDataFile += "s";
    player()->OpenFiles();
    // The new lesson may have another sample rate, and every conversion between take and lesson
    // bytes depends on this value.
    Voice().RateRatio = rateRatio(*player());
    Voice().CurrentLessonAudio = file;
}

void VoiceSetNoiseFile(const std::filesystem::path& file) {
    if (!player()) return;
    player()->CloseFiles();
    player()->NoiseName = file;
    player()->OpenFiles();
}

void VoiceStartRecording(int segNo, std::int32_t refLength) {
    if (!recorder()) return;
    VoiceValues& v = Voice();
    recorder()->SetCurSegNo(segNo);
    // refLength is in lesson bytes and the recorder counts its own: 44100 at ratio 2 becomes
    // 22050.
    recorder()->Reclenth = refLength / std::max(v.RateRatio, 1);
    recorder()->ForceStart = v.ForceStartOnce;
    // The forced start holds for one recording only, so it is cleared once handed over.
    v.ForceStartOnce = false;
    recorder()->StartRecording();
    // Kept in lesson bytes for VoiceScore, which stretches the sentence to this length.
    v.ReferenceLength = refLength;
}

void VoiceStopRecorder() {
    if (recorder()) recorder()->StopAll();
}

void VoiceStopAll() {
    VoiceStopRecorder();
    if (player()) player()->Stop();
}

bool VoicePlaySegment(int segNo) {
    if (!recorder()) return false;
    recorder()->SetCurSegNo(segNo);
    // The span belongs to the segment just selected, so it is read after SetCurSegNo. PlaySegment
    // is called even when there is no take.
    bool hasTake = recorder()->PlaySpanEnd != 0;
    recorder()->PlaySegment();
    return hasTake;
}

void VoicePlayRange(std::int32_t start, std::int32_t end) {
    if (!player()) return;
    player()->Stop();
    player()->SetPlayStart(start);
    player()->SetPlayEnd(end);
    player()->Play();
}

void VoiceUpdatePlayPosition() {
    // Both sources are brought to lesson bytes: the player's position counts from the range start,
    // and the take's bytes are multiplied by the ratio. With nothing playing, raw stays 0.
    VoiceValues& v = Voice();
    std::int32_t raw = 0;
    if (player() && player()->Playing())
        raw = static_cast<std::int32_t>(player()->PlayedPos() - player()->PlayStart());
    else if (recorder() && recorder()->SegPlaying())
        raw = recorder()->PlayedBytes() * v.RateRatio;
    if (raw == 0) {
        v.PlayPosition = 0;
    } else if (raw == v.LastPlayRaw) {
        // The reported count has not moved since the last poll, so the position is estimated 1500
        // bytes further each time: a raw value stuck at 8000 gives 8000, 9500, 11000. A changed
        // count drops the estimate.
        v.PlayRepeat += 1;
        v.PlayPosition = raw + 1500 * v.PlayRepeat;
    } else {
        v.PlayRepeat = 0;
        v.LastPlayRaw = raw;
        v.PlayPosition = raw;
    }
}

void VoiceUpdateRecordLength() {
    VoiceValues& v = Voice();
    if (!recorder() || !recorder()->Recording()) {
        v.RecordLength = 0;
        return;
    }
    std::int32_t raw = recorder()->RecordedBytes() * v.RateRatio;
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
void VoiceMixRecordings(int count) {
    VoiceStopRecorder();
    VoiceStopAll();
    if (!player() || !recorder()) return;
    VoiceValues& v = Voice();
    // The chunk below counts recorder samples: 5000 of them are 10000 take bytes and, at ratio 2,
    // 20000 lesson bytes.
    const int ratio = std::max(v.RateRatio, 1);
    constexpr std::int64_t kChunk = 5000;
    std::vector<std::uint8_t> lesson(static_cast<std::size_t>(2 * kChunk * ratio));
    std::vector<std::uint8_t> take(static_cast<std::size_t>(2 * kChunk));
    count = std::clamp(count, 0, kMaxSpanTable);
    for (int i = 1; i <= count; ++i) {
        SpanPair& orig = v.OrigSpanTable[static_cast<std::size_t>(i - 1)];
        const SpanPair& rec = v.RecSpanTable[static_cast<std::size_t>(i - 1)];
        // From the second sentence on, the lesson audio starts 4900 bytes early if there is room:
        // 12000 becomes 7100. orig is a reference, so the table itself changes.
        if (orig.start > 5000 && i > 1) orig.start -= 4900;
        // Rounding down to an even offset keeps 16-bit samples whole; the header is added because
        // SeekLesson takes a file offset.
        std::int64_t lessonPos = (orig.start / 2) * 2 + static_cast<std::int64_t>(kWaveHeaderBytes);
        std::int64_t recPos = (rec.start / 2) * 2;
        // The span is turned from bytes into samples. An empty or reversed span gives no positive
        // chunk, and the loop is skipped.
        std::int64_t remaining = (static_cast<std::int64_t>(rec.end) - rec.start) / 2;
        std::int64_t chunk = std::min(remaining, kChunk);
        while (chunk > 0) {
            std::size_t lessonBytes = static_cast<std::size_t>(2 * chunk * ratio);
            // Whatever the read does not fill, or a negative position, is mixed as silence.
            std::fill(lesson.begin(), lesson.end(), 0);
            if (lessonPos >= 0) {
                player()->SeekLesson(static_cast<std::uint64_t>(lessonPos));
                player()->ReadData(lesson.data(), lessonBytes);
            }
            lessonPos += static_cast<std::int64_t>(lessonBytes);
            std::size_t got = recorder()->ReadRecording(recPos, take.data(), static_cast<std::size_t>(2 * chunk));
            for (std::size_t k = 0; k + 2 <= got; k += 2) {
                // Each take sample is paired with the last lesson sample of its group: at ratio 2,
                // take samples 0 and 1 meet lesson samples 1 and 3.
                int o = sampleAt(lesson.data() + (k / 2 * ratio + ratio - 1) * 2);
                int r = sampleAt(take.data() + k);
                // The take counts two thirds and the lesson three quarters: 9000 and 4000 give
                // 6000 + 3000 = 9000. The weights add up to more than 1, so loud passages need the
                // clamp.
                setSampleAt(take.data() + k, std::clamp((r * 2) / 3 + (o * 3) / 4, -32768, 32767));
            }
            // The result goes back to the offset it was read from, without an odd last byte.
            if (got) recorder()->WriteRecording(recPos, take.data(), got & ~std::size_t{1});
            recPos += 2 * chunk;
            remaining -= chunk;
            chunk = std::min(remaining, kChunk);
        }
    }
}

void VoiceCloseAll() {
    if (player()) player()->CloseFiles();
    if (recorder()) recorder()->CloseDevice();
}

bool VoiceCompact() { return recorder() && recorder()->CompactFile(); }

int VoiceNewSegment() {
    if (!recorder()) return 0;
    recorder()->NewSegment();
    return recorder()->CurSegNo();
}

bool VoiceSelectSegment(int segNo) {
    if (!recorder()) return false;
    recorder()->SetCurSegNo(segNo);
    return recorder()->PlaySpanEnd > 0;
}

int VoiceScore(std::int32_t& alignOffset, int segNo, std::int32_t refStart, std::int32_t refEnd) {
    // Without both components the caller gets the lowest score, 1, and this offset.
    alignOffset = -1;
    TAdvancedwavRec* rec = recorder();
    TAdvancedwavPlayer* play = player();
    if (!rec || !play) return 1;
    rec->SetCurSegNo(segNo);
    Voice().RateRatio = rateRatio(*play);
    ScoreInputs in;
    in.takeStart = rec->PlaySpanStart;
    in.takeEnd = rec->PlaySpanEnd;
    in.refStart = refStart;
    in.refEnd = refEnd;
    in.referenceLength = Voice().ReferenceLength;
    in.ratio = Voice().RateRatio;
    ScoreResult r = scoreTake(
        in, [&](std::int64_t at, std::uint8_t* out, std::size_t n) { return rec->ReadRecording(at, out, n); },
        [&](std::int64_t at, std::uint8_t* out, std::size_t n) {
            // scoreTake passes file offsets that already include the wave header, so they go to
            // the seek unchanged.
            play->SeekLesson(static_cast<std::uint64_t>(at));
            return play->ReadData(out, n);
        });
    alignOffset = r.alignOffset;
    return r.score;
}

}  // namespace zelk
