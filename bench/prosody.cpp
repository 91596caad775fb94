// The pitch tracker on a 10 s take (the target: under 5 ms), and the whole
// sub-score analysis of a 3 s take against a lesson sentence.
#include <benchmark/benchmark.h>

#include "prosody/PitchTracker.h"
#include "prosody/SubScores.h"
#include "prosody/TestSignals.h"

using namespace zelk::prosody;

namespace {

// A take-like signal: voiced glides of 0.4..1.2 s between short pauses, with
// noise at 20 dB below the voice.
std::vector<std::int16_t> takeLike(double seconds, int rate) {
    std::vector<std::int16_t> s;
    unsigned seed = 1;
    while (double(s.size()) < seconds * rate) {
        double len = 0.4 + 0.2 * (seed % 5);
        auto v = glideSamples({110.0 + 15 * (seed % 7), 95.0 + 30 * (seed % 4), len, rate, 20, seed});
        s.insert(s.end(), v.begin(), v.end());
        auto pause = noiseSamples(static_cast<std::size_t>(0.15 * rate), 60, seed);
        s.insert(s.end(), pause.begin(), pause.end());
        ++seed;
    }
    s.resize(static_cast<std::size_t>(seconds * rate));
    return s;
}

void BM_TrackPitch10s(benchmark::State& state) {
    const auto take = takeLike(10, 11025);
    for (auto _ : state) benchmark::DoNotOptimize(trackPitch(take, 11025));
    state.counters["voiced"] = static_cast<double>(trackPitch(take, 11025).voicedCount());
}
BENCHMARK(BM_TrackPitch10s)->Unit(benchmark::kMillisecond);

void BM_AnalyseTake3s(benchmark::State& state) {
    Glide g{120, 260, 3.0, 22050};
    const auto lesson = glideSamples(g);
    const auto marks = glideMarks(g);
    const auto take = takeLike(3.5, 11025);
    LessonSentence sentence{lesson, 22050, marks, 0, static_cast<std::int64_t>(2 * lesson.size())};
    for (auto _ : state) benchmark::DoNotOptimize(analyseTake(sentence, {take, 11025}, 100));
}
BENCHMARK(BM_AnalyseTake3s)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
