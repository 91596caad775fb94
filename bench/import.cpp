// The import of a learner's episode end to end: a 30-minute MKV (AAC,
// 44.1 kHz stereo) of espeak-ng speech with pauses and its 400-cue SRT,
// decoded, resampled, timed, pitch-marked and written as a lesson, on one
// core. Beside it the ffmpeg program's own decode of the same file
// (-threads 1, to nothing), run in the same process run. Counters:
// x_realtime (seconds of episode per second of work; target at least 200),
// x_ffmpeg_decode (the same for the ffmpeg program), the two halves of the
// import in seconds, and the peak resident memory in MB just before and
// during the import (bounded: the lesson's own 22050 Hz audio, 79 MB for 30
// minutes, plus small buffers).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

#include "authoring/Audio.h"
#include "authoring/Speech.h"
#include "common/Files.h"
#include "import/MaterialImport.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCues = 400;
constexpr double kEpisodeSeconds = 1800;

// The peak resident size since the last resetPeak (VmHWM).
double peakMb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %lf", &kb) == 1) break;
    std::fclose(f);
    return kb / 1024;
}

// Making the episode peaks far above the import; the kernel forgets the
// peak when asked (clear_refs 5), so the import's own peak is seen.
void resetPeak() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench_import";
    static char* argv[] = {name, nullptr};
    static auto* a = new QCoreApplication(argc, argv);
    return *a;
}

bool run(const QStringList& args) {
    app();
    QProcess p;
    p.start("ffmpeg", args);
    bool ok = p.waitForStarted(20000) && p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit &&
              p.exitCode() == 0;
    if (!ok) std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
    return ok;
}

std::string clock(double s) {
    auto ms = static_cast<long long>(s * 1000 + 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return buf;
}

struct Episode {
    QTemporaryDir dir;
    fs::path mkv, srt;
    bool ok = false;

    Episode() {
        app();
        static const char* lines[] = {
            "Good morning, everyone, and welcome back to the show.", "Today we are talking about travel.",
            "Have you ever missed a train?", "I once waited four hours at a station in the rain.",
            "That sounds terrible, what did you do?", "I bought a coffee and read a very long book.",
            "The next train was even later than the first one.", "Let's hear what our listeners think.",
            "Our first caller is from a small town by the sea.", "Thank you so much for calling in today.",
            "We will be right back after a short break.", "Remember to pack light when you fly.",
        };
        std::vector<authoring::Pcm> spoken;
        for (const char* l : lines) spoken.push_back(authoring::speak(l, authoring::Voice{}));
        // 400 cues over 30 minutes: each slot holds one sentence and its pause.
        const std::size_t slot = static_cast<std::size_t>(kEpisodeSeconds / kCues * authoring::kSampleRate);
        authoring::Pcm pcm;
        pcm.reserve(static_cast<std::size_t>(kEpisodeSeconds * authoring::kSampleRate));
        std::string cues;
        for (int i = 0; i < kCues; ++i) {
            const authoring::Pcm& s = spoken[static_cast<std::size_t>(i) % spoken.size()];
            const std::size_t at = pcm.size() + authoring::samplesOfSeconds(0.6);
            pcm.resize(at, 0);
            pcm.insert(pcm.end(), s.begin(), s.end());
            pcm.resize(static_cast<std::size_t>(i + 1) * slot, 0);
            cues += std::to_string(i + 1) + "\n" + clock(double(at) / authoring::kSampleRate) + " --> " +
                   clock(double(at + s.size()) / authoring::kSampleRate) + "\n" + lines[static_cast<std::size_t>(i) % spoken.size()] +
                   "\n第 " + std::to_string(i + 1) + " 句\n\n";
        }
        fs::path root = dir.path().toStdString();
        fs::path wav = root / "episode.wav";
        mkv = root / "episode.mkv";
        srt = root / "episode.srt";
        ok = writeFile(wav, authoring::waveFile(pcm));
        ok = ok && writeFile(srt, Bytes(cues.begin(), cues.end())) &&
             run({"-nostdin", "-loglevel", "error", "-y", "-i", QString::fromStdString(wav.string()), "-ar", "44100",
                  "-ac", "2", "-c:a", "aac", "-b:a", "128k", QString::fromStdString(mkv.string())});
        fs::remove(wav);
    }
};

void BM_ImportEpisode(benchmark::State& state) {
    static Episode episode;
    if (!episode.ok) {
        state.SkipWithError("could not make the episode (espeak-ng, ffmpeg)");
        return;
    }
    double ours = 0, theirs = 0, prepare = 0, before = 0, after = 0;
    std::size_t sentences = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        run({"-nostdin", "-loglevel", "error", "-threads", "1", "-i", QString::fromStdString(episode.mkv.string()),
             "-f", "null", "-"});
        auto t1 = Clock::now();
        QTemporaryDir data;
        resetPeak();
        before = peakMb();
        auto t2 = Clock::now();
        importer::ImportSource source;
        source.media = episode.mkv;
        source.subtitles = episode.srt;
        importer::PrepareResult prepared = importer::prepareImport(source);
        auto tp = Clock::now();
        importer::InstallResult installed =
            prepared.ok ? importer::installImport(prepared.draft, AppDir(data.path().toStdString()), 46000) : importer::InstallResult{};
        auto t3 = Clock::now();
        after = peakMb();
        prepare += std::chrono::duration<double>(tp - t2).count();
        if (!prepared.ok || !installed.ok) {
            state.SkipWithError((prepared.message + installed.message).c_str());
            return;
        }
        sentences = prepared.draft.sentences.size();
        theirs += std::chrono::duration<double>(t1 - t0).count();
        ours += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(std::chrono::duration<double>(t3 - t2).count());
    }
    const double n = double(state.iterations());
    state.counters["x_realtime"] = kEpisodeSeconds / (ours / n);
    state.counters["x_ffmpeg_decode"] = kEpisodeSeconds / (theirs / n);
    state.counters["sentences"] = double(sentences);
    state.counters["s_decode_and_time"] = prepare / n;
    state.counters["s_marks_and_write"] = (ours - prepare) / n;
    state.counters["peak_MB_before"] = before;
    state.counters["peak_MB_after"] = after;
}
BENCHMARK(BM_ImportEpisode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace
}  // namespace zelk

BENCHMARK_MAIN();
