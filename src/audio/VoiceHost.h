#pragma once
// The voice host: the one object through which the client drives sound. It
// owns the recorder and the player (their device messages go to them), keeps
// the values the screens read (play position, record length, rate ratio, the
// span tables of a whole-text run) and offers the operations: lesson ranges,
// numbered takes, playing takes back, the score and the whole-text mix.
// Until init() it has no components and every operation does nothing.
#include <QObject>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "audio/WavePlayer.h"
#include "audio/WaveRecorder.h"
#include "audio/VoiceScore.h"

namespace zelk {

struct SpanPair {
    std::int32_t start = 0, end = 0;
};

inline constexpr int kMaxSpanTable = 800;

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

class VoiceHost : public QObject {
    Q_OBJECT
public:
    VoiceHost();
    ~VoiceHost() override;
    VoiceHost(const VoiceHost&) = delete;
    VoiceHost& operator=(const VoiceHost&) = delete;

    // Null before init() and after shutdown().
    WavePlayer* player() const { return player_.get(); }
    WaveRecorder* recorder() const { return recorder_.get(); }
    VoiceValues& values() { return values_; }
    const VoiceValues& values() const { return values_; }
    // Lesson bytes per recorded byte (at least 1).
    std::int32_t rateRatio() const { return values_.RateRatio; }

    // Makes the components on the learner's recording file, the lesson audio
    // and the noise file; the detection settings survive a new init.
    void init(const std::filesystem::path& recordFile, const std::filesystem::path& lessonAudioFile,
              const std::filesystem::path& noiseFile);
    void setDetection(std::int32_t energy, std::int32_t silenceTenths);
    void openLessonAudio(const std::filesystem::path& file);
    void setNoiseFile(const std::filesystem::path& file);
    void startRecording(int segNo, std::int32_t refLength);
    void stopRecorder();
    void stopAll();
    // True when the segment holds a take (it plays).
    bool playSegment(int segNo);
    void playRange(std::int32_t start, std::int32_t end);
    void updatePlayPosition();
    void updateRecordLength();
    // Lesson audio under the learner's takes of a whole-text run, written over the takes.
    void mixRecordings(int count);
    void closeAll();
    bool compact();
    int newSegment();
    bool selectSegment(int segNo);
    // Selects segNo on the recorder and scores its take against
    // refStart..refEnd of the open lesson audio.
    int score(std::int32_t& alignOffset, int segNo, std::int32_t refStart, std::int32_t refEnd);
    // The take in segNo as 16-bit samples at the recorder's 11025 Hz (empty
    // without one); it becomes the recorder's current segment, as score() does.
    std::vector<std::int16_t> takeSamples(int segNo);
    // Deletes the components and resets the values.
    void shutdown();

private:
    std::unique_ptr<WavePlayer> player_;
    std::unique_ptr<WaveRecorder> recorder_;
    VoiceValues values_;
};

}  // namespace zelk
