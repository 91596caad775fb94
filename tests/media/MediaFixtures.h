#pragma once
// Generated fixtures of the media tests: speech-like lesson sound, lesson
// data files and packages made by the writers, MP3 made by our encoder, and
// a QCoreApplication whose event loop the tests drive.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

#include "audio/AudioFiles.h"
#include "audio/Mp3Decode.h"
#include "audio/Mp3Encoder.h"
#include "common/Files.h"
#include "library/LessonDataFile.h"
#include "library/PackageFile.h"

namespace zelk::mediatest {

namespace fs = std::filesystem;

inline QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "test_media";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = QCoreApplication::instance() ? QCoreApplication::instance()
                                                             : new QCoreApplication(argc, argv);
    return *a;
}

// Processes events until done() holds; false after the time-out (a generous
// bound only against a hang: the decoder needs milliseconds).
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    app();
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Voiced, syllable-like sound: a 140 Hz pulse-rich tone with two formants
// under a 4 Hz envelope, and pauses.
inline std::vector<std::int16_t> speechLike(std::size_t n, std::uint32_t rate = 22050, double level = 9000) {
    std::vector<std::int16_t> s(n);
    const double pi = 3.14159265358979;
    for (std::size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        double env = std::max(0.0, std::sin(2 * pi * 2.0 * t));
        double v = std::sin(2 * pi * 140 * t) + 0.6 * std::sin(2 * pi * 700 * t) + 0.35 * std::sin(2 * pi * 1900 * t);
        s[i] = static_cast<std::int16_t>(std::lround(level * env * v / 1.95));
    }
    return s;
}

inline Bytes pcmBytes(const std::vector<std::int16_t>& s) {
    Bytes b(s.size() * 2);
    for (std::size_t i = 0; i < s.size(); ++i) setSampleAt(b.data() + 2 * i, s[i]);
    return b;
}

inline std::vector<std::int16_t> pcmSamples(const std::uint8_t* data, std::size_t bytes) {
    std::vector<std::int16_t> s(bytes / 2);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = sampleAt(data + 2 * i);
    return s;
}

// MP3 of mono samples through Mp3Encoder (VBR with the LAME tag).
inline Bytes encodeMp3(const fs::path& dir, const std::vector<std::int16_t>& s, std::uint32_t rate = 22050) {
    fs::path out = dir / "encoded.mp3";
    {
        Mp3Encoder e;
        e.OverwritePrompt = false;
        e.OpenOutput(out);
        e.SetInputFormat(1, static_cast<int>(rate), 16);
        e.SetVbrQuality(0.25f);
        e.SetMaxBitrate(80000);
        e.SetConstantBitrate(80000);
        Bytes pcm = pcmBytes(s);
        for (std::size_t at = 0; at < pcm.size(); at += 4096)
            e.EncodeBuffer(pcm.data() + at, std::min<std::size_t>(4096, pcm.size() - at));
        e.Finish();
    }
    auto bytes = readFile(out);
    removeFile(out);
    return bytes.value_or(Bytes{});
}

inline Sentence sentenceAt(int start, int length) {
    Sentence s;
    s.start = start;
    s.length = length;
    s.anchorX = 10;
    s.fontSize = 19;
    s.english[0] = TextBlock{0, 5, 0, 0, 100, 20};
    return s;
}

// One data file of `lessons` lessons (IDs firstId, firstId + 1, ...), each of
// `sentences` sentences over an equal share of the sound.
inline DataFileSource lessonFile(std::vector<std::int16_t> samples, int lessons = 1, int sentences = 4,
                                 std::int32_t firstId = 7001) {
    DataFileSource f;
    f.samples = std::move(samples);
    for (std::size_t m = 100; m < f.samples.size(); m += 157) f.marks.push_back(static_cast<std::int32_t>(2 * m));
    f.title = "Media test book";
    f.version = 45123.25;
    const int bytes = static_cast<int>(f.samples.size() * 2);
    const int perLesson = (bytes / lessons) & ~1;
    for (int l = 0; l < lessons; ++l) {
        LessonSource lesson;
        lesson.record.lessonId = firstId + l;
        lesson.record.englishTitle = "Lesson " + std::to_string(l + 1);
        lesson.record.lessonStart = l * perLesson;
        lesson.record.lessonLength = perLesson;
        const int per = (perLesson / sentences) & ~1;
        for (int k = 0; k < sentences; ++k)
            addSentence(lesson, sentenceAt(l * perLesson + k * per + 200, per - 400), "Sentence " + std::to_string(k + 1) + ".");
        f.lessons.push_back(std::move(lesson));
    }
    return f;
}

struct PackageFixture {
    fs::path path;
    Bytes dataFile;  // the lesson data file the package was made from
    std::vector<std::int16_t> samples;
    DataFileLayout layout;
};

inline PackageFixture writePackage(const fs::path& dir, const std::string& name, std::size_t sampleCount,
                                   int lessons = 1, std::int32_t firstId = 7001) {
    PackageFixture p;
    p.samples = speechLike(sampleCount);
    p.dataFile = buildLessonDataFile(lessonFile(p.samples, lessons, 4, firstId), &p.layout);
    Bytes mp3 = encodeMp3(dir, p.samples);
    auto package = buildPackage(p.dataFile, mp3);
    p.path = dir / name;
    if (package) writeFile(p.path, *package);
    return p;
}

// Signal to error ratio in dB of b against a (same length), from sample `from`.
inline double snrDb(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b, std::size_t from = 0) {
    double sig = 0, err = 0;
    for (std::size_t i = from; i < a.size() && i < b.size(); ++i) {
        sig += double(a[i]) * a[i];
        double d = double(a[i]) - b[i];
        err += d * d;
    }
    if (sig == 0) return err <= 1e4 * static_cast<double>(a.size()) ? 99.0 : -99.0;  // silence stays near silence
    return 10 * std::log10(sig / std::max(err, 1.0));
}

inline double rms(const std::vector<std::int16_t>& s) {
    double e = 0;
    for (auto v : s) e += double(v) * v;
    return s.empty() ? 0 : std::sqrt(e / static_cast<double>(s.size()));
}

}  // namespace zelk::mediatest
