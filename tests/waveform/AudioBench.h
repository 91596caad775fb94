#pragma once
// The voice facade over the simulated device in stepped mode, with a lesson
// wave file and a microphone WAV made here, and everything played captured.
#include <QTemporaryDir>

#include <filesystem>
#include <vector>

#include "WaveTestSupport.h"
#include "audio/AudioFiles.h"
#include "waveform/StudyVoice.h"
#include "common/Files.h"
#include "platform/SimulatedAudio.h"

namespace zelk::test {

inline Bytes samplesToBytes(const std::vector<std::int16_t>& s) {
    Bytes b(s.size() * 2);
    for (std::size_t i = 0; i < s.size(); ++i) setSampleAt(b.data() + 2 * i, s[i]);
    return b;
}

inline void writeWav(const std::filesystem::path& p, std::uint32_t rate, const std::vector<std::int16_t>& s) {
    Bytes all = makeWaveHeader(WaveFormat{1, 1, rate, rate * 2, 2, 16}, static_cast<std::uint32_t>(s.size() * 2));
    Bytes data = samplesToBytes(s);
    all.insert(all.end(), data.begin(), data.end());
    writeFile(p, all);
}

// A learner at 11025 Hz: half a second of silence, a spoken second, then quiet.
inline std::vector<std::int16_t> learnerTake() {
    std::vector<std::int16_t> s(11025 / 2, 0);
    auto voice = bursts(11025, 2600, 2);
    s.insert(s.end(), voice.begin(), voice.end());
    s.resize(s.size() + 11025 * 3, 0);
    return s;
}

struct AudioBench : WithApp {
    QTemporaryDir dir;
    StudyVoice voice;
    Bytes played;
    std::vector<std::int16_t> lesson;

    AudioBench() {
        setAudioBackend(AudioBackend::Simulated);
        writeWav(path("mic.wav"), 11025, learnerTake());
        SimulatedAudioConfig c;
        c.inputWav = path("mic.wav");
        SimulatedAudio::configure(c);
        SimulatedAudio::setPlayTap([this](const WaveFormat&, const std::uint8_t* d, std::size_t n) {
            played.insert(played.end(), d, d + n);
        });
        lesson = bursts(22050 * 4, 4000, 3);
        writeWav(path("lesson.zelk"), 22050, lesson);
        voice.host.init(path("user.zelk"), path("lesson.zelk"), path("noise.zelk"));
    }
    ~AudioBench() {
        voice.host.shutdown();
        SimulatedAudio::setPlayTap({});
        SimulatedAudio::configure({});
    }
    std::filesystem::path path(const char* name) const {
        return std::filesystem::path(dir.path().toStdString()) / name;
    }
};

}  // namespace zelk::test
