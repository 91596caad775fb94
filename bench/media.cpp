// Media conversion and upload merge end to end, with the decoder and the
// encoder alone for reference. "x_realtime" is seconds of lesson sound per
// second of work. Targets: the conversion of a 10-minute package at least
// 1000x, the merge of a 5-minute lesson at least 300x.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cmath>

#include "audio/MediaConversion.h"
#include "audio/Mp3PlayerThread.h"
#include "audio/Mp3Decode.h"
#include "audio/Mp3Encoder.h"
#include "audio/UploadMerge.h"
#include "audio/Mp3Player.h"
#include "common/Files.h"
#include "library/LessonDataFile.h"
#include "library/PackageFile.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;

// Builds synthetic lessons and times their conversion from a package, their merge with recorded
// takes, and the MP3 decoder and encoder alone. lessonOf() supplies the sound, marks and sentences
// for both fixtures; each fixture is a function-local static, so its costly setup runs once and
// outside the timed loops. The conversion benchmarks work on a copy of the fixture's package, and
// the merge reads its input through BenchSource. The application object is created on first use
// and never destroyed, and its argc and argv are static because Qt keeps referring to them.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench_media";
    static char* argv[] = {name, nullptr};
    static auto* a = new QCoreApplication(argc, argv);
    return *a;
}

// Speech-like sound: a voiced tone with formants under a syllable envelope.
std::vector<std::int16_t> speech(std::size_t n, std::uint32_t rate, double level = 9000) {
    std::vector<std::int16_t> s(n);
    const double pi = 3.14159265358979;
    for (std::size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        // Two syllables a second: the negative half of the sine is cut to zero, so a quarter
        // second of sound alternates with a quarter second of pause.
        double env = std::max(0.0, std::sin(2 * pi * 2.0 * t));
        double v = std::sin(2 * pi * 140 * t) + 0.6 * std::sin(2 * pi * 700 * t) + 0.35 * std::sin(2 * pi * 1900 * t);
        // 1.95 is the sum of the three amplitudes, 1 + 0.6 + 0.35, so the tone stays within level.
        // The hashed index adds repeatable noise of -32 to 31, in the pauses too: i = 1 gives 158
        // % 64 - 32 = -2.
        s[i] = static_cast<std::int16_t>(std::lround(level * env * v / 1.95 + (static_cast<int>(i * 2654435761u >> 24) % 64) - 32));
    }
    return s;
}

Bytes pcm(const std::vector<std::int16_t>& s) {
    Bytes b(s.size() * 2);
    for (std::size_t i = 0; i < s.size(); ++i) setSampleAt(b.data() + 2 * i, s[i]);
    return b;
}

Bytes encode(const fs::path& out, const Bytes& data, int rate) {
    Mp3Encoder e;
    // Set before OpenOutput because BM_EncodeOnly5min opens the same x.mp3 in each iteration,
    // where the file already exists from the second one on.
    e.OverwritePrompt = false;
    e.OpenOutput(out);
    e.SetInputFormat(1, rate, 16);
    e.SetVbrQuality(kUploadVbrQuality);
    e.SetMaxBitrate(kUploadMaxBitrate);
    e.SetConstantBitrate(kUploadConstantBitrate);
    for (std::size_t at = 0; at < data.size(); at += 4096) e.EncodeBuffer(data.data() + at, std::min<std::size_t>(4096, data.size() - at));
    // The file is read back only after Finish, so that the end of the stream is in it.
    e.Finish();
    return readFile(out).value();
}

// A lesson data file of `seconds` with one lesson of sentences of 4 s, 1 s apart.
DataFileSource lessonOf(double seconds) {
    DataFileSource f;
    f.samples = speech(static_cast<std::size_t>(seconds * 22050), 22050);
    // A mark every 157 samples is 22050 / 157 = 140.4 per second, in step with the 140 Hz voice of
    // speech(). Marks are byte offsets, so the first two are 200 and 514.
    for (std::size_t m = 100; m < f.samples.size(); m += 157) f.marks.push_back(static_cast<std::int32_t>(2 * m));
    f.title = "bench";
    LessonSource l;
    l.record.lessonId = 9001;
    l.record.lessonLength = static_cast<std::int32_t>(f.samples.size() * 2);
    // Positions are in bytes at 44100 a second: the first sentence starts at 0.5 s and the next
    // ones 5 s apart. One that would reach the end of the lesson is left out, so 600 s gives 120
    // sentences and 300 s gives 60.
    for (std::int32_t at = 22050; at + 4 * 44100 < l.record.lessonLength; at += 5 * 44100) {
        Sentence s;
        s.start = at;
        s.length = 4 * 44100;
        addSentence(l, s, "A sentence of the benchmark.");
    }
    f.lessons.push_back(std::move(l));
    return f;
}

struct ConversionFixture {
    QTemporaryDir dir;
    fs::path package, work;
    double seconds = 600;
    ConversionFixture() {
        app();
        fs::path root = dir.path().toStdString();
        Bytes data = buildLessonDataFile(lessonOf(seconds));
        MemorySource source(data);
        auto trailer = readDataFileTrailer(source);
        // The encoder takes bare samples, so the 44-byte wave header in front and the trailer
        // behind are left out.
        Bytes audio(data.begin() + 44, data.begin() + static_cast<std::ptrdiff_t>(trailer->trailerPos));
        Bytes mp3 = encode(root / "lesson.mp3", audio, 22050);
        package = root / "source.zelq";
        writeFile(package, buildPackage(data, mp3).value());
        // The benchmarks pass the parent of Download as the AppDir, so this folder level has to
        // stay.
        work = root / "Download" / "BA9001a.zelq";
        fs::create_directories(work.parent_path());
    }
};

ConversionFixture& conversionFixture() {
    static ConversionFixture f;
    return f;
}

void BM_ConvertPackage10min(benchmark::State& state) {
    auto& f = conversionFixture();
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration gets a fresh copy of the package and an empty library, so none meets the
        // result of the one before. The timer is paused meanwhile.
        copyFile(f.package, f.work);
        LessonLibrary library;
        ConversionContext context{AppDir(f.work.parent_path().parent_path()), &library, nullptr, {}};
        state.ResumeTiming();
        ConversionResult r = convertPackageNow(f.work, context);
        if (!r.converted || r.decodedBytes != r.audioLength) state.SkipWithError("conversion failed");
    }
    state.counters["x_realtime"] = benchmark::Counter(f.seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertPackage10min)->Unit(benchmark::kMillisecond)->UseRealTime();

// The client's way: the hidden window, a decoder thread, events on this thread.
void BM_ConvertPackage10minWindow(benchmark::State& state) {
    auto& f = conversionFixture();
    for (auto _ : state) {
        state.PauseTiming();
        copyFile(f.package, f.work);
        LessonLibrary library;
        Mp3PlayerThread window(ConversionContext{AppDir(f.work.parent_path().parent_path()), &library, nullptr, {}});
        bool done = false;
        // Connected before ConvertPackage starts, so the signal cannot be missed. The loop below
        // sleeps until events arrive and ends once this handler has set done.
        QObject::connect(&window, &Mp3PlayerThread::conversionFinished, [&] { done = true; });
        state.ResumeTiming();
        window.ConvertPackage(f.work);
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (library.lessons.size() != 1) state.SkipWithError("conversion failed");
    }
    state.counters["x_realtime"] = benchmark::Counter(f.seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Real time is needed here: the decoding happens on another thread, and the CPU time of this one
// would leave it out.
BENCHMARK(BM_ConvertPackage10minWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeOnly10min(benchmark::State& state) {
    auto& f = conversionFixture();
    for (auto _ : state) {
        Mp3Decoder d;
        // The package check lies inside the loop and is timed with the decoding, since it supplies
        // the position of the MP3 data.
        auto info = checkPackageFile(f.package);
        d.open(f.package, info->header.fieldsPos + 12, static_cast<std::uint64_t>(info->header.trailerOffset));
        std::vector<std::uint8_t> block(1 << 16);
        std::int64_t total = 0;
        // A result of zero or less ends the loop, so a decoding error stops it just as the end of
        // the data does.
        for (std::ptrdiff_t n; (n = d.read(block.data(), block.size())) > 0;) total += n;
        benchmark::DoNotOptimize(total);
    }
    state.counters["x_realtime"] = benchmark::Counter(f.seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeOnly10min)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 5-minute lesson: every other sentence has an 11025 Hz take of 3.5 s.
class BenchSource final : public UploadAudioSource {
public:
    MappedFile lesson;
    std::int64_t dataLength = 0;
    Bytes recording;
    std::vector<std::pair<RecorderBytes, RecorderBytes>> spans;
    // Fills the whole buffer first with silence, then overwrites what the lesson can supply. With
    // dataLength 13230000, a request for 4096 bytes from 13229000 gets 1000 bytes of sound and
    // 3096 zeros. The 44 skips the wave header, which lesson offsets do not count.
    void readLesson(LessonBytes from, std::uint8_t* out, std::size_t count) override {
        std::memset(out, 0, count);
        if (from >= dataLength) return;
        lesson.seek(static_cast<std::uint64_t>(from) + 44);
        lesson.read(out, static_cast<std::size_t>(std::min<std::int64_t>(dataLength - from, static_cast<std::int64_t>(count))));
    }
    // Segment numbers start at 1, so number 1 is spans[0]. Zero, which stands in the segments of
    // sentences without a take, returns false and leaves s and e untouched.
    bool selectTake(int segNo, RecorderBytes& s, RecorderBytes& e) override {
        if (segNo < 1 || static_cast<std::size_t>(segNo) > spans.size()) return false;
        std::tie(s, e) = spans[static_cast<std::size_t>(segNo - 1)];
        return true;
    }
    // Returns fewer bytes than asked at the end of the recording. The offset must not exceed its
    // size, because the subtraction is unsigned.
    std::size_t readTake(std::int64_t offset, std::uint8_t* out, std::size_t count) override {
        std::size_t n = std::min(count, recording.size() - static_cast<std::size_t>(offset));
        std::memcpy(out, recording.data() + offset, n);
        return n;
    }
    int rateRatio() const override { return 2; }
    int lessonSampleRate() const override { return 22050; }
};

struct MergeFixture {
    QTemporaryDir dir;
    fs::path lessonFile, out;
    UploadLesson lesson;
    Bytes recording;
    std::vector<std::pair<RecorderBytes, RecorderBytes>> spans;
    double seconds = 300;
    MergeFixture() {
        fs::path root = dir.path().toStdString();
        DataFileSource src = lessonOf(seconds);
        lessonFile = root / "lesson.zelk";
        DataFileLayout layout;
        writeLessonDataFile(lessonFile, src, &layout);
        out = root / "temp.mp3";
        // The record comes from the layout filled in while the file was written, not from the
        // source, so it describes the lesson as stored.
        lesson.record = layout.records[0];
        lesson.sentences = src.lessons[0].sentences;
        // 3.5 * 11025 is truncated to 38587 samples, so a take has 77174 bytes and the second one
        // spans 77174 to 154348.
        Bytes take = pcm(speech(static_cast<std::size_t>(3.5 * 11025), 11025, 6000));
        for (std::size_t i = 0; i < lesson.sentences.size(); ++i) {
            std::array<std::int32_t, 4> seg{};
            if (i % 2 == 0) {
                auto start = static_cast<RecorderBytes>(recording.size());
                recording.insert(recording.end(), take.begin(), take.end());
                spans.emplace_back(start, static_cast<RecorderBytes>(recording.size()));
                // The size after the insertion is the number of the new take counted from 1, as
                // selectTake expects: sentence 0 gets 1, sentence 1 keeps 0, sentence 2 gets 2.
                seg[0] = static_cast<std::int32_t>(spans.size());
            }
            lesson.segments.push_back(seg);
        }
    }
};

void BM_MergeUpload5min(benchmark::State& state) {
    static MergeFixture f;
    BenchSource source;
    source.lesson.open(f.lessonFile);
    source.dataLength = static_cast<std::int64_t>(f.seconds * 44100);
    source.recording = f.recording;
    source.spans = f.spans;
    double audio = 0;
    for (auto _ : state) {
        auto stats = BuildUploadMp3(f.out, 1, f.lesson, source);
        // Counts the sound that was merged and not the 300 s of the lesson, so the total already
        // covers all iterations and needs no factor for them.
        audio += static_cast<double>(stats.pcmBytes) / 44100.0;
    }
    state.counters["x_realtime"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MergeUpload5min)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeOnly5min(benchmark::State& state) {
    QTemporaryDir dir;
    Bytes data = pcm(speech(300 * 22050, 22050));
    for (auto _ : state) encode(fs::path(dir.path().toStdString()) / "x.mp3", data, 22050);
    state.counters["x_realtime"] = benchmark::Counter(300.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeOnly5min)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zelk

BENCHMARK_MAIN();
