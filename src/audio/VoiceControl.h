#pragma once
// The voice facade: the one module through which the rest of the client
// drives sound. It owns the recorder and the player on a hidden object and
// offers free operations for playing lesson ranges, recording numbered takes,
// playing takes back, position reports, the score and the whole-text mix.
#include <QObject>
#include <array>
#include <cstdint>
#include <filesystem>

#include "audio/TAdvancedwavPlayer.h"
#include "audio/TAdvancedwavRec.h"
#include "audio/VoiceScore.h"

namespace zelk {

// The hidden form holding the two components (their messages go to them).
class TForm3 : public QObject {
    Q_OBJECT
public:
    TAdvancedwavPlayer* Player = nullptr;
    TAdvancedwavRec* Recorder = nullptr;
};

struct SpanPair {
    std::int32_t start = 0, end = 0;
};

inline constexpr int kMaxSpanTable = 800;

// The facade's values (one set).
struct VoiceValues {
    std::int32_t PlayPosition = 0, RecordLength = 0;
    std::int32_t LastPlayRaw = 0, PlayRepeat = 0, LastRecRaw = 0, RecRepeat = 0;
    std::int32_t RateRatio = 1;
    std::int32_t ReferenceLength = 0;
    std::filesystem::path CurrentLessonAudio;
    bool ForceStartOnce = false;
    std::int32_t DetectionEnergy = 0, DetectionLastMs = 0;
    // Entry i - 1 holds sentence i of a whole-text run.
    std::array<SpanPair, kMaxSpanTable> RecSpanTable{}, OrigSpanTable{};
};

VoiceValues& Voice();
TForm3& Form3();

void VoiceInit(const std::filesystem::path& recordFile, const std::filesystem::path& lessonAudioFile,
               const std::filesystem::path& noiseFile);
void VoiceSetDetection(std::int32_t energy, std::int32_t silenceTenths);
void VoiceOpenLessonAudio(const std::filesystem::path& file);
void VoiceSetNoiseFile(const std::filesystem::path& file);
void VoiceStartRecording(int segNo, std::int32_t refLength);
void VoiceStopRecorder();
void VoiceStopAll();
bool VoicePlaySegment(int segNo);
void VoicePlayRange(std::int32_t start, std::int32_t end);
void VoiceUpdatePlayPosition();
void VoiceUpdateRecordLength();
void VoiceMixRecordings(int count);
void VoiceCloseAll();
bool VoiceCompact();
int VoiceNewSegment();
bool VoiceSelectSegment(int segNo);

// Deletes the components and resets the values (tests; program end).
void VoiceShutdown();

}  // namespace zelk
