/*
 * Puts the voice engine of a StudyVoice behind the VoicePort interface. The engine is usable only
 * after create(); until then the calls do nothing or answer with false, 0 or an empty value, so
 * callers need no check of their own. After that they are passed on to the one VoiceHost inside
 * study_. Upload questions and the MP3 itself both go through a VoiceUploadSource made for the
 * single call.
 */
#include "app/VoicePort.h"

#include "audio/Mp3Encoder.h"
#include "audio/WaveRecorder.h"
#include "audio/UploadMerge.h"
#include "common/Log.h"
#include "waveform/StudyVoice.h"

namespace zelk {

namespace {

class AudioVoicePort final : public VoicePort {
public:
    // The views are unbound before the host shuts down, so neither is still bound while the host
    // is being taken apart.
    ~AudioVoicePort() override {
        study_.lessonView.Unbind();
        study_.learnerView.Unbind();
        study_.host.shutdown();
    }
    StudyVoice& study() override { return study_; }
    bool created() const override { return created_; }
    void create(const std::filesystem::path& recordFile, const std::filesystem::path& lessonAudio,
                const std::filesystem::path& noiseFile) override {
        voice().init(recordFile, lessonAudio, noiseFile);
        // Set last: if init() throws, the port still counts as not created and the other calls
        // stay inert.
        created_ = true;
    }
    bool recorderReady() const override { return created_ && voice().recorder() && voice().recorder()->Opened(); }
    void setDetection(std::int32_t energy, std::int32_t silenceTenths) override {
        if (created_) voice().setDetection(energy, silenceTenths);
    }
    std::filesystem::path lessonAudio() const override { return created_ ? voice().values().CurrentLessonAudio : std::filesystem::path(); }
    // Has the same effect as stopAll(): recording is covered as well as the lesson's sound.
    void closeLessonAudio() override {
        if (created_) voice().stopAll();
    }
    void openLessonAudio(const std::filesystem::path& file) override {
        if (created_) voice().openLessonAudio(file);
    }
    void stopRecording() override {
        if (created_) voice().stopRecorder();
    }
    void stopAll() override {
        if (created_) voice().stopAll();
    }
    int newSegment() override { return created_ ? voice().newSegment() : 0; }
    bool compact() override { return created_ && voice().compact(); }
    void closeAll() override {
        if (created_) voice().closeAll();
    }
    void setNoiseFile(const std::filesystem::path& file) override {
        if (created_) voice().setNoiseFile(file);
    }
    // 0 stands both for level 0 and for no player, so a caller cannot tell the two apart.
    int noiseLevel() const override {
        return created_ && voice().player() ? static_cast<int>(voice().player()->NoiseMixVol) : 0;
    }
    // Levels outside 0 to 9 are ignored, not clamped: 12 leaves the current level in place. The
    // check also keeps the cast to NoiseLevel within that range.
    void setNoiseLevel(int level) override {
        if (created_ && voice().player() && level >= 0 && level <= 9)
            voice().player()->NoiseMixVol = static_cast<NoiseLevel>(level);
    }
    void playRange(std::int32_t start, std::int32_t end) override {
        if (created_) voice().playRange(start, end);
    }
    // Asks the same kind of source that buildUploadMp3() encodes from, so both go by one rule for
    // picking a take. The byte range it finds is dropped.
    bool segmentHasTake(int segNo) override {
        if (!created_) return false;
        VoiceUploadSource source(voice());
        RecorderBytes start = 0, end = 0;
        return source.selectTake(segNo, start, end);
    }
    std::string takeSaveFailure() const override {
        return created_ && voice().recorder() ? takeSaveFailureMessage(voice().recorder()->TakeSaveError()) : std::string();
    }
    // False means either no engine yet or a failed encoding; only the second is logged. Exceptions
    // derived from std::exception end here and do not reach the caller.
    bool buildUploadMp3(const std::filesystem::path& out, int slot, const UploadLesson& lesson) override {
        if (!created_) return false;
        VoiceUploadSource source(voice());
        try {
            BuildUploadMp3(out, slot, lesson, source);
            return true;
        } catch (const std::exception& e) {
            logWarning("the upload MP3 could not be encoded: ", e.what());
            return false;
        }
    }

private:
    VoiceHost& voice() { return study_.host; }
    const VoiceHost& voice() const { return study_.host; }

    StudyVoice study_;
    bool created_ = false;
};

}  // namespace

std::unique_ptr<VoicePort> makeAudioVoicePort() { return std::make_unique<AudioVoicePort>(); }

}  // namespace zelk
