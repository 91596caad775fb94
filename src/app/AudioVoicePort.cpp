#include "app/VoicePort.h"

#include "audio/Mp3Encoder.h"
#include "audio/TAdvancedwavRec.h"
#include "audio/UploadMerge.h"
#include "audio/VoiceControl.h"
#include "common/Log.h"

namespace zelk {

namespace {

class AudioVoicePort final : public VoicePort {
public:
    ~AudioVoicePort() override {
        if (created_) VoiceShutdown();
    }
    bool created() const override { return created_; }
    void create(const std::filesystem::path& recordFile, const std::filesystem::path& lessonAudio,
                const std::filesystem::path& noiseFile) override {
        VoiceInit(recordFile, lessonAudio, noiseFile);
        created_ = true;
    }
    bool recorderReady() const override { return created_ && Form3().Recorder && Form3().Recorder->Opened(); }
    void setDetection(std::int32_t energy, std::int32_t silenceTenths) override {
        if (created_) VoiceSetDetection(energy, silenceTenths);
    }
    std::filesystem::path lessonAudio() const override { return created_ ? Voice().CurrentLessonAudio : std::filesystem::path(); }
    void closeLessonAudio() override {
        if (created_) VoiceStopAll();
    }
    void openLessonAudio(const std::filesystem::path& file) override {
        if (created_) VoiceOpenLessonAudio(file);
    }
    void stopRecording() override {
        if (created_) VoiceStopRecorder();
    }
    void stopAll() override {
        if (created_) VoiceStopAll();
    }
    int newSegment() override { return created_ ? VoiceNewSegment() : 0; }
    bool compact() override { return created_ && VoiceCompact(); }
    void closeAll() override {
        if (created_) VoiceCloseAll();
    }
    void setNoiseFile(const std::filesystem::path& file) override {
        if (created_) VoiceSetNoiseFile(file);
    }
    int noiseLevel() const override {
        return created_ && Form3().Player ? static_cast<int>(Form3().Player->NoiseMixVol) : 0;
    }
    void setNoiseLevel(int level) override {
        if (created_ && Form3().Player && level >= 0 && level <= 9)
            Form3().Player->NoiseMixVol = static_cast<TAWNoiseVolType>(level);
    }
    void playRange(std::int32_t start, std::int32_t end) override {
        if (created_) VoicePlayRange(start, end);
    }
    bool segmentHasTake(int segNo) override {
        if (!created_) return false;
        FacadeUploadSource source;
        RecorderBytes start = 0, end = 0;
        return source.selectTake(segNo, start, end);
    }
    bool buildUploadMp3(const std::filesystem::path& out, int slot, const UploadLesson& lesson) override {
        if (!created_) return false;
        FacadeUploadSource source;
        try {
            BuildUploadMp3(out, slot, lesson, source);
            return true;
        } catch (const std::exception& e) {
            logWarning("the upload MP3 could not be encoded: ", e.what());
            return false;
        }
    }

private:
    bool created_ = false;
};

}  // namespace

std::unique_ptr<VoicePort> makeAudioVoicePort() { return std::make_unique<AudioVoicePort>(); }

}  // namespace zelk
