// prosody_measure: the accuracy of the take's pitch tracker beside Praat's
// and aubio's, and how well the intonation sub-score tells melodies apart.
// run-measure.sh beside this file runs it in three steps:
//   prosody_measure generate DIR      synthetic glides (clean, 20 dB, 10 dB SNR) and
//                                     espeak-ng speech as 11025 Hz takes, each with
//                                     NAME.truth ("time f0" per 10 ms frame, 0 = unvoiced)
//   (Praat and aubio write NAME.praat, NAME.yin, NAME.yinfft beside them)
//   prosody_measure evaluate DIR      gross and fine error per method and group
//   prosody_measure discriminate DIR  same-melody versus other-melody takes
#include <QCoreApplication>
#include <QDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/Audio.h"
#include "authoring/PitchMarks.h"
#include "authoring/Speech.h"
#include "audio/VoiceScore.h"
#include "prosody/MarkContour.h"
#include "prosody/PitchTracker.h"
#include "prosody/SubScores.h"
#include "prosody/TestSignals.h"

using namespace zelk;
using namespace zelk::prosody;
namespace fs = std::filesystem;
namespace kit = zelk::authoring;  // the lesson builder's speech and pitch marks

namespace {

constexpr int kTakeRate = 11025;

// 22050 -> 11025 Hz: windowed-sinc low-pass at 5 kHz, every second sample.
std::vector<std::int16_t> halveRate(const std::vector<std::int16_t>& x) {
    constexpr int half = 24;
    std::vector<double> h(2 * half + 1);
    const double fc = 5000.0 / 22050;
    double sum = 0;
    for (int n = -half; n <= half; ++n) {
        double t = 2 * fc * n;
        double s = n == 0 ? 1 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
        h[static_cast<std::size_t>(n + half)] = s * (0.54 + 0.46 * std::cos(std::numbers::pi * n / half));
        sum += h[static_cast<std::size_t>(n + half)];
    }
    std::vector<std::int16_t> y(x.size() / 2);
    for (std::size_t k = 0; k < y.size(); ++k) {
        double acc = 0;
        for (int i = -half; i <= half; ++i) {
            long j = static_cast<long>(2 * k) + i;
            if (j >= 0 && j < static_cast<long>(x.size())) acc += h[static_cast<std::size_t>(i + half)] * x[static_cast<std::size_t>(j)];
        }
        y[k] = kit::clip16(acc / sum);
    }
    return y;
}

void writeWav(const fs::path& path, const std::vector<std::int16_t>& pcm, int rate) {
    Bytes b = kit::waveHeader(static_cast<std::uint32_t>(2 * pcm.size()), rate);
    for (std::int16_t s : pcm) {
        b.push_back(static_cast<std::uint8_t>(s & 0xff));
        b.push_back(static_cast<std::uint8_t>((s >> 8) & 0xff));
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::vector<std::int16_t> readWav(const fs::path& path, int& rate) {
    std::ifstream in(path, std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kit::Pcm pcm;
    if (!kit::parseWave16(b, pcm, rate)) throw std::runtime_error("cannot read " + path.string());
    return pcm;
}

using Track = std::vector<std::pair<double, double>>;  // (time, f0), 0 = unvoiced

void writeTrack(const fs::path& path, const Track& t) {
    std::ofstream out(path);
    for (auto [time, f0] : t) out << time << ' ' << f0 << '\n';
}

Track readTrack(const fs::path& path) {
    Track t;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        double time, f0;
        // Negative: a frame the truth leaves out (the edge of a voiced stretch).
        if (s >> time >> f0) t.push_back({time, !std::isfinite(f0) ? 0 : f0 > 0 ? f0 : f0 < 0 ? -1 : 0});
    }
    return t;
}

Track trackOf(const Contour& c) {
    Track t;
    for (std::size_t k = 0; k < c.size(); ++k) t.push_back({c.timeOf(k), c.hz[k]});
    return t;
}

// The value of a track at time t: the nearest frame within 6 ms, else unvoiced.
double valueAt(const Track& t, double time) {
    auto it = std::lower_bound(t.begin(), t.end(), std::make_pair(time, -1.0));
    double best = 0, gap = 0.006;
    for (auto j : {it, it == t.begin() ? it : it - 1})
        if (j != t.end() && std::abs(j->first - time) <= gap) gap = std::abs(j->first - time), best = j->second;
    return best;
}

const std::vector<std::string>& sentences() {
    static const std::vector<std::string> s = {
        "You are coming to the party tonight",     "She has finished her homework already",
        "They moved to a new house last year",      "We can meet at the station at nine",
        "He likes to play football after school",   "The train leaves in ten minutes",
        "You have seen this film before",           "My sister works in a big hospital",
        "The shop on the corner is open on Sunday", "Your brother is taller than you",
        "It will rain again tomorrow morning",      "The children are playing in the garden",
        "You want another cup of coffee",           "Our teacher gave us a lot of homework",
        "The museum is closed on Mondays",          "She speaks three languages very well",
        "You forgot your keys at home again",       "The bus was late because of the snow",
        "He is going to buy a new bicycle",         "You remember the name of that song",
        "The library has many English books",       "We had a wonderful time at the beach",
        "They are waiting for us outside",          "You can help me with this heavy box",
        "The restaurant serves very good fish",     "My father reads the newspaper every day",
        "You have been to London before",           "The weather was lovely last weekend",
        "She always drinks green tea in the morning", "The meeting starts at half past two",
        "You like living in this city",             "Her new dress is very beautiful",
        "The flowers in the park are blooming",     "We should leave before it gets dark",
        "You are feeling better today",             "The baby is sleeping in the other room",
        "He lost his wallet on the way home",       "You know the way to the airport",
        "The students passed the final exam",       "It is too cold to go swimming",
        "You would like to sit by the window",      "The old man walks his dog every evening",
        "She bought some apples at the market",     "You have finished reading that book",
    };
    return s;
}

int generate(const fs::path& dir) {
    fs::create_directories(dir);
    // Synthetic glides, 1.5 s each, at the take rate; three noise levels.
    const std::vector<std::pair<double, double>> glides = {{80, 400}, {400, 80}, {90, 200}, {200, 90},
                                                           {150, 350}, {350, 150}, {100, 130}, {300, 240}};
    int files = 0;
    for (auto [snr, tag] : {std::pair{1000.0, "clean"}, {20.0, "snr20"}, {10.0, "snr10"}}) {
        for (std::size_t i = 0; i < glides.size(); ++i) {
            Glide g{glides[i].first, glides[i].second, 1.5, kTakeRate, snr, static_cast<unsigned>(11 + i)};
            auto pcm = glideSamples(g);
            Track truth;
            for (std::size_t k = 0; k < frameCount(pcm.size(), kTakeRate); ++k) {
                double t = double(k) * kFrameSeconds;
                // The frames whose window reaches past the glide are left out.
                truth.push_back({t, t >= 0.04 && t <= g.seconds - 0.04 ? glideHzAt(g, t) : -1.0});
            }
            std::string name = std::string("synth-") + tag + "-" + std::to_string(i);
            writeWav(dir / (name + ".wav"), pcm, kTakeRate);
            writeTrack(dir / (name + ".truth"), truth);
            ++files;
        }
    }
    // espeak-ng speech: the F0 from the pitch marks lessonkit makes for it,
    // on the 22050 Hz speech; the take is the same speech at 11025 Hz.
    const std::vector<kit::Voice> voices = {{"en-us", 150, 50}, {"en-us+f3", 160, 60}};
    for (std::size_t i = 0; i < 20; ++i) {
        const kit::Voice& v = voices[i % voices.size()];
        kit::Pcm pcm = kit::speak(sentences()[i] + (i % 3 == 0 ? "?" : "."), v);
        auto marks = kit::pitchMarks(pcm);
        Contour c = markContour(marks, pcm, kit::kSampleRate, 0, 2 * static_cast<std::int64_t>(pcm.size()));
        // Frames within 20 ms of a change between voiced and unvoiced are
        // left out (-1): where voicing starts is not an F0 question.
        Track truth;
        for (std::size_t k = 0; k < c.size(); ++k) {
            int voiced = 0, seen = 0;
            for (long j = static_cast<long>(k) - 2; j <= static_cast<long>(k) + 2; ++j)
                if (j >= 0 && j < static_cast<long>(c.size())) ++seen, voiced += c.voiced(static_cast<std::size_t>(j));
            truth.push_back({c.timeOf(k), voiced == seen ? c.hz[k] : voiced == 0 ? 0.0 : -1.0});
        }
        std::string name = "speech-" + std::to_string(i);
        writeWav(dir / (name + ".wav"), halveRate(pcm), kTakeRate);
        writeTrack(dir / (name + ".truth"), truth);
        ++files;
    }
    std::printf("%d files in %s\n", files, dir.string().c_str());
    return 0;
}

struct Tally {
    long truthVoiced = 0, found = 0, gross = 0, truthUnvoiced = 0, falseVoiced = 0;
    double cents = 0;
    long fine = 0;
    void add(double truth, double est) {
        if (truth < 0) return;
        if (truth == 0) {
            ++truthUnvoiced;
            falseVoiced += est > 0;
            return;
        }
        ++truthVoiced;
        if (est <= 0) return;
        ++found;
        if (std::abs(est - truth) > 0.2 * truth) {
            ++gross;
            return;
        }
        cents += std::abs(centsBetween(est, truth));
        ++fine;
    }
};

struct FileTracks {
    std::string group;
    Track truth;
    std::map<std::string, Track> byMethod;
};

// Each method's frame times may mean the start, the centre or the end of its
// window: every method is read at the shift (within 50 ms) that suits it
// best on the clean glides, so only its F0 values are compared.
double bestShift(const std::vector<FileTracks>& files, const std::string& method) {
    double best = 0, bestError = 1e300;
    for (int step = -10; step <= 10; ++step) {
        const double shift = step * 0.005;
        double cents = 0;
        long n = 0;
        for (const FileTracks& f : files) {
            if (f.group != "synth-clean" || !f.byMethod.count(method)) continue;
            for (auto [time, f0] : f.truth) {
                double est = valueAt(f.byMethod.at(method), time + shift);
                if (f0 <= 0 || est <= 0 || std::abs(est - f0) > 0.2 * f0) continue;
                cents += std::abs(centsBetween(est, f0));
                ++n;
            }
        }
        if (n > 0 && cents / n < bestError) bestError = cents / n, best = shift;
    }
    return best;
}

int evaluate(const fs::path& dir) {
    const std::vector<std::string> methods = {"ours", "praat", "yin", "yinfft"};
    double ourSeconds = 0, audioSeconds = 0;
    std::vector<fs::path> truths;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".truth") truths.push_back(e.path());
    std::sort(truths.begin(), truths.end());
    std::vector<FileTracks> files;
    for (const fs::path& truthFile : truths) {
        const std::string name = truthFile.stem().string();
        FileTracks f;
        f.group = name.substr(0, name.rfind('-'));
        int rate = 0;
        auto pcm = readWav(dir / (name + ".wav"), rate);
        auto t0 = std::chrono::steady_clock::now();
        Contour ours = trackPitch(pcm, rate);
        ourSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        audioSeconds += double(pcm.size()) / rate;
        f.byMethod["ours"] = trackOf(ours);
        for (std::string m : {"praat", "yin", "yinfft"})
            if (fs::exists(dir / (name + "." + m))) f.byMethod[m] = readTrack(dir / (name + "." + m));
        f.truth = readTrack(truthFile);
        files.push_back(std::move(f));
    }
    std::map<std::string, double> shift;
    for (const std::string& m : methods) shift[m] = bestShift(files, m);
    std::map<std::string, std::map<std::string, Tally>> table;  // group -> method -> tally
    for (const FileTracks& f : files)
        for (const auto& [method, track] : f.byMethod)
            for (auto [time, f0] : f.truth) table[f.group][method].add(f0, valueAt(track, time + shift[method]));

    std::printf("| material | method | voiced frames found | gross errors (>20 %%) | fine error, mean abs. cents | voiced where unvoiced |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (auto& [group, byMethod] : table)
        for (const std::string& m : methods) {
            if (!byMethod.count(m)) continue;
            const Tally& t = byMethod[m];
            std::string falseVoiced = t.truthUnvoiced ? std::to_string(100 * t.falseVoiced / t.truthUnvoiced) + " %" : "-";
            std::printf("| %s | %s | %.1f %% of %ld | %.2f %% | %.1f | %s |\n", group.c_str(), m.c_str(),
                        100.0 * t.found / std::max(1L, t.truthVoiced), t.truthVoiced, 100.0 * t.gross / std::max(1L, t.found),
                        t.cents / std::max(1L, t.fine), falseVoiced.c_str());
        }
    std::printf("\ntime shifts applied:");
    for (const std::string& m : methods) std::printf(" %s %+.0f ms", m.c_str(), 1000 * shift[m]);
    std::printf("\nours: %.2f ms per 10 s of audio (in this run, one thread, on a shared machine)\n", 1000 * ourSeconds / audioSeconds * 10);
    return 0;
}

// A take as the recorder keeps it: 11025 Hz, the pre-roll's quiet, the
// speech, 0.3 s after it.
std::vector<std::int16_t> asTake(const kit::Pcm& speech) {
    std::vector<std::int16_t> t(2048, 0);
    auto s = halveRate(speech);
    t.insert(t.end(), s.begin(), s.end());
    t.insert(t.end(), static_cast<std::size_t>(0.3 * kTakeRate), 0);
    return t;
}

struct Lesson {
    kit::Pcm pcm;
    std::vector<std::int32_t> marks;
};

Bytes bytesOf(const std::vector<std::int16_t>& pcm, std::size_t header) {
    Bytes b(header, 0);
    for (std::int16_t v : pcm) {
        b.push_back(static_cast<std::uint8_t>(v & 0xff));
        b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
    }
    return b;
}

// The take's score as the client computes it, the lesson read with the
// player's rule (zeros past the data).
int existingScore(const Lesson& lesson, const std::vector<std::int16_t>& take) {
    const Bytes t = bytesOf(take, 0), l = bytesOf(lesson.pcm, 44);
    ScoreInputs in;
    in.takeEnd = static_cast<std::int64_t>(t.size());
    in.refEnd = static_cast<std::int64_t>(l.size() - 44);
    in.referenceLength = in.refEnd;
    in.ratio = 2;
    auto reader = [](const Bytes& b, bool zeros) {
        return [&b, zeros](std::int64_t offset, std::uint8_t* out, std::size_t n) -> std::size_t {
            if (zeros) std::fill(out, out + n, 0);
            if (offset < 0 || offset >= static_cast<std::int64_t>(b.size())) return zeros ? n : 0;
            std::size_t got = std::min(n, b.size() - static_cast<std::size_t>(offset));
            std::copy_n(b.begin() + offset, got, out);
            return zeros ? n : got;
        };
    };
    return scoreTake(in, reader(t, false), reader(l, true)).score;
}

// One set of pairs: the lesson spoken by lessonVoice ending in lessonEnd;
// the same-melody take by learner with the same ending; the other takes by
// learner with the other ending, and with the lesson's ending in a narrowed
// pitch range (SSML prosody range="x-low").
struct Setting {
    std::string name;
    kit::Voice lessonVoice, learner;
    std::string lessonEnd, otherEnd;
};

int discriminate(const fs::path& dir, std::size_t count) {
    fs::create_directories(dir);
    std::ofstream detail(dir / "discrimination.tsv");
    detail << "setting\tsentence\tpair\tintonation_same\tintonation_other\tscore_same\tscore_other\thint_other"
              "\tcorrelation_same\tcorrelation_other\trange_same\trange_other\tend_lesson\tend_same\tend_other\n";
    struct Count {
        int pairs = 0, intonation = 0, existing = 0;
    };
    // The first setting is the one the intonation weights were chosen on; the
    // second (other voices, the lesson a question) was not looked at then.
    const std::vector<Setting> settings = {
        {"statement lesson (en-us 150 wpm), takes en-us+m3 135 wpm pitch 38", {"en-us", 150, 50}, {"en-us+m3", 135, 38}, ".", "?"},
        {"question lesson (en-us+f2 160 wpm pitch 60), takes en-us 170 wpm pitch 45", {"en-us+f2", 160, 60}, {"en-us", 170, 45}, "?", "."},
    };
    std::printf("| setting | pair | pairs | intonation ranks the same melody higher | existing score ranks it higher |\n");
    std::printf("|---|---|---|---|---|\n");
    Count all;
    for (const Setting& set : settings) {
        std::map<std::string, Count> counts;
        kit::Voice ssml = set.learner;
        ssml.ssml = true;
        for (std::size_t i = 0; i < count && i < sentences().size(); ++i) {
            const std::string& words = sentences()[i];
            Lesson lesson;
            lesson.pcm = kit::speak(words + set.lessonEnd, set.lessonVoice);
            lesson.marks = kit::pitchMarks(lesson.pcm);
            LessonSentence sentence{lesson.pcm, kit::kSampleRate, lesson.marks, 0, 2 * static_cast<std::int64_t>(lesson.pcm.size())};
            auto same = asTake(kit::speak(words + set.lessonEnd, set.learner));
            const std::vector<std::pair<std::string, std::vector<std::int16_t>>> others = {
                {"other punctuation", asTake(kit::speak(words + set.otherEnd, set.learner))},
                {"narrow range", asTake(kit::speak("<speak><prosody range=\"x-low\">" + words + set.lessonEnd + "</prosody></speak>", ssml))},
            };
            const int sameScore = existingScore(lesson, same);
            const ProsodyReport sameReport = analyseTake(sentence, {same, kTakeRate}, sameScore);
            for (const auto& [pair, take] : others) {
                const int otherScore = existingScore(lesson, take);
                const ProsodyReport r = analyseTake(sentence, {take, kTakeRate}, otherScore);
                Count& c = counts[pair];
                ++c.pairs;
                c.intonation += sameReport.intonation.score > r.intonation.score;
                c.existing += sameScore > otherScore;
                detail << set.name << '\t' << words << '\t' << pair << '\t' << sameReport.intonation.score << '\t' << r.intonation.score << '\t'
                       << sameScore << '\t' << otherScore << '\t' << r.intonation.hint << '\t' << sameReport.measures.correlation << '\t'
                       << r.measures.correlation << '\t' << sameReport.measures.rangeRatio << '\t' << r.measures.rangeRatio << '\t'
                       << r.measures.lessonEnd << '\t' << sameReport.measures.takeEnd << '\t' << r.measures.takeEnd << '\n';
            }
        }
        for (auto& [pair, c] : counts) {
            std::printf("| %s | same vs %s | %d | %.1f %% | %.1f %% |\n", set.name.c_str(), pair.c_str(), c.pairs,
                        100.0 * c.intonation / c.pairs, 100.0 * c.existing / c.pairs);
            all.pairs += c.pairs, all.intonation += c.intonation, all.existing += c.existing;
        }
    }
    std::printf("| all | | %d | %.1f %% | %.1f %% |\n", all.pairs, 100.0 * all.intonation / all.pairs, 100.0 * all.existing / all.pairs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the speech runs espeak-ng through QProcess
    if (argc < 3) {
        std::fprintf(stderr, "usage: prosody_measure generate|evaluate|discriminate DIR [SENTENCES]\n");
        return 2;
    }
    const std::string cmd = argv[1];
    const fs::path dir = argv[2];
    try {
        if (cmd == "generate") return generate(dir);
        if (cmd == "evaluate") return evaluate(dir);
        if (cmd == "discriminate") return discriminate(dir, argc > 3 ? std::stoul(argv[3]) : sentences().size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "prosody_measure: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "unknown command %s\n", cmd.c_str());
    return 2;
}
