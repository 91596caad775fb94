#pragma once
// The shell's view of the voice components: created at the main window's
// first activation, stopped at every screen switch, closed with the window.
// The shell talks only to this interface, so it runs (and is tested) with or
// without the audio engine behind it; the study screens get the same voice
// through study().
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "waveform/StudyVoice.h"

namespace zelk {

struct UploadLesson;

class VoicePort {
public:
    virtual ~VoicePort() = default;
    virtual bool created() const = 0;
    virtual void create(const std::filesystem::path& recordFile, const std::filesystem::path& lessonAudio,
                        const std::filesystem::path& noiseFile) = 0;
    virtual void setDetection(std::int32_t energy, std::int32_t silenceTenths) = 0;
    // After create(): the recorder has its device and its files.
    virtual bool recorderReady() const { return true; }
    virtual std::filesystem::path lessonAudio() const = 0;
    // Closes the player's files while the lesson data file is being read, then reopens them.
    virtual void closeLessonAudio() = 0;
    virtual void openLessonAudio(const std::filesystem::path& file) = 0;
    virtual void stopRecording() = 0;
    virtual void stopAll() = 0;
    virtual int newSegment() = 0;  // a fresh recording segment number, 0 when none
    virtual bool compact() = 0;
    virtual void closeAll() = 0;
    // The noise library's side: the noise file the player mixes, its level
    // (0..9, reset when the player reopens its files), a range played with it.
    virtual void setNoiseFile(const std::filesystem::path&) {}
    virtual int noiseLevel() const { return 0; }
    virtual void setNoiseLevel(int) {}
    virtual void playRange(std::int32_t, std::int32_t) {}
    // The upload's side: whether a recording segment holds a take, and the
    // merged MP3 of a lesson's takes in one slot (false when it failed).
    virtual bool segmentHasTake(int) { return false; }
    virtual bool buildUploadMp3(const std::filesystem::path&, int, const UploadLesson&) { return false; }
    // What the learner reads when the last take could not be saved (a full
    // disk); empty when it was.
    virtual std::string takeSaveFailure() const { return {}; }
    // The player, recorder and wave views the study screens drive.
    virtual StudyVoice& study() = 0;
};

// The voice facade of the audio engine (its hidden window and components).
std::unique_ptr<VoicePort> makeAudioVoicePort();

// Remembers what was asked and does nothing else.
class NullVoicePort final : public VoicePort {
public:
    bool created() const override { return created_; }
    void create(const std::filesystem::path&, const std::filesystem::path& lessonAudio,
                const std::filesystem::path&) override {
        created_ = true;
        audio_ = lessonAudio;
    }
    void setDetection(std::int32_t, std::int32_t) override {}
    std::filesystem::path lessonAudio() const override { return audio_; }
    void closeLessonAudio() override {}
    void openLessonAudio(const std::filesystem::path& file) override { audio_ = file; }
    void stopRecording() override { ++stops; }
    void stopAll() override { ++stops; }
    int newSegment() override { return ++segments; }
    bool compact() override {
        ++compactions;
        return true;
    }
    void closeAll() override { closed = true; }
    void setNoiseFile(const std::filesystem::path& file) override { noiseFile = file; }
    int noiseLevel() const override { return noise; }
    void setNoiseLevel(int level) override { noise = level; }
    void playRange(std::int32_t, std::int32_t) override { ++rangesPlayed; }
    // Never given components: the screens' operations do nothing.
    StudyVoice& study() override { return study_; }

    std::string takeSaveFailure() const override { return takeFailure; }

    int stops = 0, segments = 0, compactions = 0, rangesPlayed = 0, noise = 0;
    bool closed = false;
    std::string takeFailure;
    std::filesystem::path noiseFile;

private:
    bool created_ = false;
    std::filesystem::path audio_;
    StudyVoice study_;
};

}  // namespace zelk
