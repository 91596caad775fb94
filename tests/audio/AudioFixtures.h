#pragma once
// Generated audio fixtures: wave files, pitch mark files, test signals, and a
// QCoreApplication with the simulated device stepped explicitly.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <filesystem>
#include <vector>

#include "audio/AudioFiles.h"
#include "common/Files.h"
#include "common/WindowMessage.h"
#include "library/LessonDataFile.h"
#include "library/LessonLibrary.h"
#include "platform/SimulatedAudio.h"

namespace zelk::test {

inline QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "test_audio";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = QCoreApplication::instance() ? QCoreApplication::instance()
                                                             : new QCoreApplication(argc, argv);
    return *a;
}

inline Bytes samplesToBytes(const std::vector<std::int16_t>& s) {
    Bytes b(s.size() * 2);
    for (std::size_t i = 0; i < s.size(); ++i) setSampleAt(b.data() + 2 * i, s[i]);
    return b;
}

inline std::vector<std::int16_t> bytesToSamples(const Bytes& b, std::size_t from = 0) {
    std::vector<std::int16_t> s;
    for (std::size_t i = from; i + 2 <= b.size(); i += 2) s.push_back(sampleAt(b.data() + i));
    return s;
}

inline WaveFormat monoFormat(std::uint32_t rate) {
    return WaveFormat{1, 1, rate, rate * 2, 2, 16};
}

// A wave file; trailer bytes (never played) may follow the data.
inline void writeWav(const std::filesystem::path& p, const WaveFormat& f, const std::vector<std::int16_t>& s,
                     const Bytes& trailer = {}) {
    Bytes all = makeWaveHeader(f, static_cast<std::uint32_t>(s.size() * 2));
    Bytes data = samplesToBytes(s);
    all.insert(all.end(), data.begin(), data.end());
    all.insert(all.end(), trailer.begin(), trailer.end());
    writeFile(p, all);
}

// A lesson data file (16-bit mono, the marks in its trailer) as the content
// build writes it; with speedData, also its speed data file, made from the
// trailer as the lesson loader makes it.
inline void writeLessonFile(const std::filesystem::path& p, std::uint32_t rate, const std::vector<std::int16_t>& s,
                            const std::vector<std::int32_t>& marks = {}, bool speedData = false) {
    DataFileSource source;
    source.samples = s;
    source.sampleRate = rate;
    source.marks = marks;
    ASSERT_TRUE(writeLessonDataFile(p, source));
    if (!speedData) return;
    auto file = FileSource::open(p);
    ASSERT_TRUE(file);
    auto trailer = readDataFileTrailer(*file);
    ASSERT_TRUE(trailer);
    auto read = readPitchMarks(*file, *trailer);
    ASSERT_TRUE(read && *read == marks);
    ByteWriter w;
    w.i32(static_cast<std::int32_t>(read->size()));
    for (auto m : *read) w.i32(m);
    ASSERT_TRUE(writeFile(speedDataFileFor(p), w.data()));
}

inline void writeMarks(const std::filesystem::path& p, const std::vector<std::int32_t>& marks) {
    ByteWriter w;
    w.i32(static_cast<std::int32_t>(marks.size()));
    for (auto m : marks) w.i32(m);
    writeFile(p, w.data());
}

// A loud tone with many turns (voice) or zeros.
inline std::vector<std::int16_t> tone(std::size_t n, int amplitude = 16000, int period = 11) {
    std::vector<std::int16_t> s(n);
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<std::int16_t>((i % period) * 2 * amplitude / period - amplitude);
    return s;
}

// Collects the window messages a component posts to itself or receives.
class MessageLog : public QObject {
public:
    explicit MessageLog(QObject* target) : target_(target) { target->installEventFilter(this); }
    std::vector<int> numbers;
    int count(int n) const { return static_cast<int>(std::count(numbers.begin(), numbers.end(), n)); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == target_ && e->type() == WindowMessageEvent::eventType())
            numbers.push_back(static_cast<WindowMessageEvent*>(e)->number());
        return false;
    }

private:
    QObject* target_;
};

// Temporary folder and the simulated device in stepped mode, with a tap.
struct AudioBench {
    QTemporaryDir dir;
    Bytes played;
    AudioBench(SimulatedAudioConfig config = {}) {
        app();
        setAudioBackend(AudioBackend::Simulated);
        SimulatedAudio::configure(std::move(config));
        SimulatedAudio::setPlayTap([this](const WaveFormat&, const std::uint8_t* d, std::size_t n) {
            played.insert(played.end(), d, d + n);
        });
    }
    ~AudioBench() { SimulatedAudio::setPlayTap({}); }
    std::filesystem::path path(const char* name) const { return std::filesystem::path(dir.path().toStdString()) / name; }
};

}  // namespace zelk::test
