// The player's whole refill path (FillBuffer with its lesson and speed data
// reads, MixNoise at level 5) at every speed over 60 s of speech, side by side
// with SoundTouch and Rubber Band stretching the same audio to the same tempo
// and memcpy of the same bytes; plus VoiceScore of a 10 s take and the
// recorder's handling of one input buffer. Counter "xRealTime": seconds of
// source audio processed per second.
#include <benchmark/benchmark.h>
#include <soundtouch/SoundTouch.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <rubberband/RubberBandStretcher.h>
#include <vector>

#include "audio/VoiceHost.h"
#include "common/Files.h"
#include "platform/SimulatedAudio.h"

using namespace zelk;

namespace {

// Synthesizes one minute of speech-like sound and times the audio code and two stretching
// libraries on it. speech() builds the samples and their pitch marks once, and files() writes them
// once as the lesson, its mark file and a noise file. The refill and scoring benchmarks read those
// files, while memcpy, SoundTouch and Rubber Band work on the samples in memory. The recorder
// benchmark takes its input from the simulated device, which main must select before the
// benchmarks run.
constexpr std::uint32_t kRate = 22050;
constexpr int kSeconds = 60;
// Output : input duration of the thirteen speeds.
constexpr double kRatio[13] = {11.0 / 6, 10.0 / 6, 9.0 / 6, 8.0 / 6, 7.0 / 6, 1, 1, 11.0 / 12, 10.0 / 12, 9.0 / 12, 8.0 / 12, 7.0 / 12, 6.0 / 12};

// The marks are byte offsets into the 16-bit samples, counted from the first sample and not from
// the start of a wave file.
struct Speech {
    std::vector<std::int16_t> samples;
    std::vector<std::int32_t> marks;
};

// Voiced periods of a gliding pitch with two decaying formants; a mark after each.
const Speech& speech() {
    static Speech s = [] {
        Speech r;
        r.samples.assign(kRate * kSeconds, 0);
        std::size_t i = 0;
        while (i < r.samples.size()) {
            // The pitch swings between 70 and 150 Hz. At i = 0 it is 110 Hz, so the period is
            // 22050 / 110 = 200 samples after truncation and the first mark is 400.
            double f0 = 110 + 40 * std::sin(static_cast<double>(i) / kRate * 2);
            std::size_t period = static_cast<std::size_t>(kRate / f0);
            for (std::size_t k = 0; k < period && i + k < r.samples.size(); ++k) {
                double t = static_cast<double>(k);
                // Time restarts with the period, so both formants begin again from zero there. The
                // amplitudes add up to at most 14000, well inside 16 bits.
                r.samples[i + k] = static_cast<std::int16_t>(9000 * std::exp(-t / 40) * std::sin(2 * M_PI * 700 * t / kRate) +
                                                             5000 * std::exp(-t / 80) * std::sin(2 * M_PI * 1500 * t / kRate));
            }
            // The last period is cut at the end of the buffer, so the last mark equals the data
            // length, 2 * 1323000 = 2646000 bytes.
            i = std::min(i + period, r.samples.size());
            r.marks.push_back(static_cast<std::int32_t>(2 * i));
        }
        return r;
    }();
    return s;
}

// Puts a header for 16-bit mono PCM before the samples, which are copied in the machine's byte
// order. That matches the wave format on a little-endian host only.
Bytes wav(const std::vector<std::int16_t>& s, std::uint32_t rate) {
    Bytes b = makeWaveHeader(WaveFormat{1, 1, rate, rate * 2, 2, 16}, static_cast<std::uint32_t>(2 * s.size()));
    std::size_t at = b.size();
    b.resize(at + 2 * s.size());
    std::memcpy(b.data() + at, s.data(), 2 * s.size());
    return b;
}

struct Files {
    QTemporaryDir dir;
    std::filesystem::path lesson, noise, record;
    Files() {
        std::filesystem::path d = dir.path().toStdString();
        lesson = d / "lesson.zelk";
        noise = d / "noise.wav";
        record = d / "user.zelk";
        writeFile(lesson, wav(speech().samples, kRate));
        // The mark file is a count followed by that many 32-bit offsets. BM_PlayerRefill forms its
        // name, lesson.zelks, a second time, so the two places must change together.
        ByteWriter m;
        m.i32(static_cast<std::int32_t>(speech().marks.size()));
        for (auto v : speech().marks) m.i32(v);
        auto speed = lesson;
        speed += "s";
        writeFile(speed, m.data());
        std::vector<std::int16_t> n(kRate * 3);
        std::uint32_t x = 1;
        // The fixed seed gives the same noise in each run. The shift leaves 0 to 32767 and the
        // subtraction centres it: the first x is 1015568748, which gives 7748 - 16384 = -8636.
        for (auto& v : n) v = static_cast<std::int16_t>((x = x * 1664525 + 1013904223) >> 17) - 16384;
        writeFile(noise, wav(n, kRate));
    }
};

Files& files() {
    static Files f;
    return f;
}

void setRate(benchmark::State& state) {
    // kIsRate divides the total by the measured time: 10 passes over the 60 s in half a second
    // give 1200.
    state.counters["xRealTime"] = benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void BM_PlayerRefill(benchmark::State& state) {
    WavePlayer player;
    player.Filename = files().lesson;
    player.NoiseName = files().noise;
    player.SpeedDataFile = files().lesson;
    player.SpeedDataFile += "s";
    player.OpenFiles();
    player.SetPlaySpeed(static_cast<int>(state.range(0)));
    player.NoiseMixVol = nv5;
    std::vector<std::uint8_t> work(kDeviceBufferBytes + 8);
    std::uint64_t produced = 0;
    for (auto _ : state) {
        // The loop below runs to EndOfData, so each pass sets the range up again first.
        player.PrepareRange();
        std::uint32_t consumed = 0;
        while (!player.EndOfData()) produced += player.Refill(work.data(), consumed);
        benchmark::DoNotOptimize(work.data());
    }
    // From bytes to samples, to seconds, to one pass. A stretch by kRatio[0] would turn the 60 s
    // into 110.
    state.counters["outSeconds"] = static_cast<double>(produced) / 2 / kRate / static_cast<double>(state.iterations());
    setRate(state);
}
BENCHMARK(BM_PlayerRefill)->DenseRange(0, 12)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
    const auto& s = speech().samples;
    std::vector<std::uint8_t> work(kDeviceBufferBytes);
    const auto* src = reinterpret_cast<const std::uint8_t*>(s.data());
    for (auto _ : state) {
        for (std::size_t at = 0; at < 2 * s.size(); at += kDeviceBufferBytes) {
            std::memcpy(work.data(), src + at, std::min<std::size_t>(kDeviceBufferBytes, 2 * s.size() - at));
            benchmark::ClobberMemory();
        }
    }
    setRate(state);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// arg 0: speed, arg 1: 0 default, 1 QUICKSEEK.
void BM_SoundTouch(benchmark::State& state) {
    const auto& s = speech().samples;
    std::vector<float> in(2048), out(8192);
    for (auto _ : state) {
        // Built anew in each pass, so that no samples or state carry over; the construction is
        // part of the time.
        soundtouch::SoundTouch st;
        st.setSampleRate(kRate);
        st.setChannels(1);
        // SoundTouch takes a speed where kRatio holds a duration, hence the reciprocal: 11 / 6
        // becomes a tempo of about 0.545.
        st.setTempo(1.0 / kRatio[state.range(0)]);
        st.setSetting(SETTING_USE_QUICKSEEK, static_cast<int>(state.range(1)));
        for (std::size_t at = 0; at < s.size(); at += in.size()) {
            std::size_t n = std::min(in.size(), s.size() - at);
            for (std::size_t i = 0; i < n; ++i) in[i] = s[at + i] / 32768.0f;
            st.putSamples(in.data(), static_cast<unsigned>(n));
            while (st.receiveSamples(out.data(), static_cast<unsigned>(out.size())) > 0) {}
        }
        // Without the flush, samples still held in the pipeline would not come out and the end of
        // the work would go unmeasured.
        st.flush();
        while (st.receiveSamples(out.data(), static_cast<unsigned>(out.size())) > 0) {}
        benchmark::DoNotOptimize(out.data());
    }
    setRate(state);
}
// Every speed, so that each refill figure has its SoundTouch figure beside it.
BENCHMARK(BM_SoundTouch)->ArgsProduct({benchmark::CreateDenseRange(0, 12, 1), {0, 1}})->Unit(benchmark::kMillisecond);

// arg 0: speed, arg 1: 2 = R2 (faster engine), 3 = R3 (finer engine).
void BM_RubberBand(benchmark::State& state) {
    const auto& s = speech().samples;
    std::vector<float> in(2048), out(8192);
    using RB = RubberBand::RubberBandStretcher;
    RB::Options options = RB::OptionProcessRealTime | (state.range(1) == 3 ? RB::OptionEngineFiner : RB::OptionEngineFaster);
    for (auto _ : state) {
        RB rb(kRate, 1, options, kRatio[state.range(0)]);
        for (std::size_t at = 0; at < s.size(); at += in.size()) {
            std::size_t n = std::min(in.size(), s.size() - at);
            for (std::size_t i = 0; i < n; ++i) in[i] = s[at + i] / 32768.0f;
            const float* ch[1] = {in.data()};
            // The last argument marks the final block. The 1323000 samples make 645 full blocks
            // and one of 2040, and only that one passes the test.
            rb.process(ch, n, at + n >= s.size());
            float* o[1] = {out.data()};
            while (rb.available() > 0) rb.retrieve(o, std::min<std::size_t>(out.size(), static_cast<std::size_t>(rb.available())));
        }
        benchmark::DoNotOptimize(out.data());
    }
    setRate(state);
}
BENCHMARK(BM_RubberBand)->ArgsProduct({{0, 6, 12}, {2, 3}})->Unit(benchmark::kMillisecond);

// A 10 s take against a 4 s sentence, reads of both files included.
void BM_VoiceScore10s(benchmark::State& state) {
    SimulatedAudio::configure({});
    VoiceHost voice;
    voice.init(files().record, files().lesson, {});
    std::vector<std::int16_t> take(11025 * 10);
    const auto& s = speech().samples;
    // Taking every second sample from 10 s on turns the 22050 Hz speech into an 11025 Hz take of
    // the lesson's seconds 10 to 20.
    for (std::size_t i = 0; i < take.size(); ++i) take[i] = s[2 * i + kRate * 10];
    voice.recorder()->EnterTake(1, reinterpret_cast<const std::uint8_t*>(take.data()), 2 * take.size());
    // Has to agree with the byte range given to score below: 12 s to 16 s is 529200 to 705600, a
    // length of 176400. The sentence thus begins 2 s into the take.
    voice.values().ReferenceLength = 2 * kRate * 4;
    int score = 0;
    for (auto _ : state) {
        std::int32_t offset = 0;
        score = voice.score(offset, 1, 2 * kRate * 12, 2 * kRate * 16);
        benchmark::DoNotOptimize(offset);
    }
    state.counters["score"] = score;
    voice.shutdown();
}
BENCHMARK(BM_VoiceScore10s)->Unit(benchmark::kMicrosecond);

// One input buffer in a take: the device's fill, the message, VoiceEnergy, the append.
void BM_RecorderInputBuffer(benchmark::State& state) {
    std::vector<std::int16_t> voice(2048 * 64);
    for (std::size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<std::int16_t>((i % 11) * 2900 - 16000);
    SimulatedAudioConfig c;
    c.inputData.resize(2 * voice.size());
    std::memcpy(c.inputData.data(), voice.data(), c.inputData.size());
    SimulatedAudio::configure(c);
    // BM_VoiceScore10s uses the same record path, and files() outlives a run of this function, so
    // old recordings are removed before the recorder starts.
    std::filesystem::remove(files().record);
    auto seg = files().record;
    seg += "s";
    std::filesystem::remove(seg);
    WaveRecorder rec;
    rec.Filename = files().record;
    rec.SegName = seg;
    rec.OpenDevice();
    rec.ReferenceBytes = 1 << 30;  // no maximum length during the run
    rec.ForceStart = true;
    rec.StartRecording();
    for (auto _ : state) {
        SimulatedAudio::step();
        processPendingMessages();
    }
    rec.CloseDevice();
}
BENCHMARK(BM_RecorderInputBuffer)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Has to come before the benchmarks run, because they create the player and the recorder
    // themselves.
    setAudioBackend(AudioBackend::Simulated);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
