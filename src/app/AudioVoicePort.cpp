#include "app/VoicePort.h"

#include "audio/VoiceControl.h"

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

private:
    bool created_ = false;
};

}  // namespace

std::unique_ptr<VoicePort> makeAudioVoicePort() { return std::make_unique<AudioVoicePort>(); }

}  // namespace zelk
