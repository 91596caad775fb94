/*
 * Builds its sounds by adding sines, decaying envelopes and pseudo-random noise into buffers of
 * doubles, which are limited to 16 bits only at the end so that overlapping parts can sum freely.
 * The music functions use fixed amplitudes, while the background noises go through toPcm, which
 * scales them to a chosen loudness. Each function that uses noise seeds its own generator, so its
 * output depends on the order of its next() calls; adding or moving one changes the sound that
 * follows.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>

namespace zelk::kit {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Note 69 is 440 Hz and 12 notes double the frequency, so note 60 gives about 261.6 Hz.
double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Root note (MIDI, octave 4) and the intervals of a chord name.
std::pair<int, std::vector<int>> parseChord(const std::string& name) {
    static const std::map<char, int> roots{{'C', 60}, {'D', 62}, {'E', 64}, {'F', 65},
                                           {'G', 67}, {'A', 69}, {'B', 71}};
    // Only the capital letters A to G are accepted as roots; an empty name fails here before its
    // first character is read.
    if (name.empty() || !roots.count(name[0])) throw std::runtime_error("bad chord " + name);
    int root = roots.at(name[0]);
    std::size_t i = 1;
    if (i < name.size() && name[i] == '#') ++root, ++i;
    if (i < name.size() && name[i] == 'b') --root, ++i;
    std::string rest = name.substr(i);
    std::vector<int> iv{0, 4, 7};
    // "maj" also starts with "m", so it is excluded from the minor test. "F#m" gives 0, 3, 7; "G7"
    // adds 10 and "Cmaj7" adds 11 to the major triad.
    if (rest.rfind("m", 0) == 0 && rest.rfind("maj", 0) != 0) iv = {0, 3, 7};
    if (rest.find('7') != std::string::npos) iv.push_back(rest.find("maj") != std::string::npos ? 11 : 10);
    // Roots above F drop an octave: G goes from 67 to 55 and F# from 66 to 54, while F stays at
    // 65.
    if (root > 65) root -= 12;  // keep the pad in a warm register
    return {root, iv};
}

}  // namespace

double Noise::next() {
    // Zero would stay zero through these shifts, which is why the constructor replaces a zero seed
    // with 1.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return double(state_) / 2147483648.0 - 1.0;
}

// The tempo is in beats per minute and must be positive; 120 gives 44100 samples. The fraction is
// cut off, so callers aligning other sound to the bars should use this length too.
std::size_t barSamples(int tempo) { return static_cast<std::size_t>(4 * 60.0 / tempo * kSampleRate); }

Pcm synthBacking(const std::vector<std::string>& chords, int bars, int tempo) {
    if (chords.empty()) throw std::runtime_error("a song needs chords");
    const std::size_t bar = barSamples(tempo), beat = bar / 4;
    std::vector<double> mix(bar * static_cast<std::size_t>(bars), 0.0);
    Noise noise(12345);
    for (int b = 0; b < bars; ++b) {
        // The chords repeat when there are more bars than names: with 4 chords, bar index 5 plays
        // the second one.
        auto [root, iv] = parseChord(chords[static_cast<std::size_t>(b) % chords.size()]);
        std::size_t at = bar * static_cast<std::size_t>(b);
        // Pad: the chord's notes, slow attack and release over the bar.
        for (int n : iv) {
            double f = midiHz(root + n);
            for (std::size_t i = 0; i < bar; ++i) {
                double t = double(i) / kSampleRate;
                // The level rises over 80 ms and falls over the last 100 ms, so the bar starts
                // from zero and chord changes do not click.
                double env = std::min(1.0, t / 0.08) * std::min(1.0, double(bar - i) / (0.1 * kSampleRate));
                double v = std::sin(kTwoPi * f * t) + 0.3 * std::sin(kTwoPi * 2 * f * t);
                mix[at + i] += 1100 * env * v;
            }
        }
        for (int k = 0; k < 4; ++k) {
            std::size_t s = at + beat * static_cast<std::size_t>(k);
            // Bass on beats 1 and 3, plucked.
            if (k % 2 == 0) {
                // The bass lies two octaves below the root and moves up a fifth on beat 3: a C
                // chord plays note 36, then 43.
                double f = midiHz(root - 24 + (k == 2 ? 7 : 0));
                for (std::size_t i = 0; i < beat * 2 && s + i < mix.size(); ++i) {
                    double t = double(i) / kSampleRate;
                    mix[s + i] += 5200 * std::exp(-t * 3.5) * (std::sin(kTwoPi * f * t) + 0.4 * std::sin(kTwoPi * 2 * f * t));
                }
                // Kick: a falling sine.
                double phase = 0;
                for (std::size_t i = 0; i < kSampleRate / 8 && s + i < mix.size(); ++i) {
                    double t = double(i) / kSampleRate;
                    // The frequency falls from 140 towards 50 Hz, so the phase is summed sample by
                    // sample; multiplying a changing frequency by t would give a different pitch.
                    phase += kTwoPi * (50 + 90 * std::exp(-t * 30)) / kSampleRate;
                    mix[s + i] += 7000 * std::exp(-t * 25) * std::sin(phase);
                }
            }
            // Hi-hat on every half beat: high-passed noise bursts.
            for (int h = 0; h < 2; ++h) {
                std::size_t hs = s + static_cast<std::size_t>(h) * beat / 2;
                double prev = 0, gain = h ? 1800 : 1100;
                for (std::size_t i = 0; i < kSampleRate / 25 && hs + i < mix.size(); ++i) {
                    double x = noise.next(), t = double(i) / kSampleRate;
                    // Subtracting the previous noise value removes the low frequencies. The
                    // off-beat burst is the louder one, 1800 against 1100.
                    mix[hs + i] += gain * std::exp(-t * 90) * (x - prev);
                    prev = x;
                }
            }
        }
    }
    Pcm out(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i) out[i] = clip16(mix[i]);
    return out;
}

Pcm synthChime() {
    const int notes[] = {72, 76, 79, 84};
    Pcm out(samplesOfSeconds(2.6), 0);
    std::vector<double> mix(out.size(), 0.0);
    for (int k = 0; k < 4; ++k) {
        // Notes start 0.28 s apart and ring on to the end of the buffer, so they overlap into a
        // chord.
        std::size_t s = samplesOfSeconds(0.28 * k);
        double f = midiHz(notes[k]);
        for (std::size_t i = 0; s + i < mix.size(); ++i) {
            double t = double(i) / kSampleRate;
            mix[s + i] += 6000 * std::exp(-t * 2.2) *
                          (std::sin(kTwoPi * f * t) + 0.25 * std::sin(kTwoPi * 3 * f * t) * std::exp(-t * 6));
        }
    }
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = clip16(mix[i]);
    return out;
}

namespace {

// One-pole low-pass on a buffer of doubles.
void lowPass(std::vector<double>& x, double alpha) {
    // A smaller alpha follows the input more slowly and removes more treble; 1 would leave the
    // buffer unchanged.
    double y = 0;
    for (double& v : x) v = y = y + alpha * (v - y);
}

Pcm toPcm(const std::vector<double>& x, double targetRms) {
    double s = 0;
    for (double v : x) s += v * v;
    // The scaling makes only the relative levels inside a noise matter. Empty input avoids a
    // division by zero, and silence gets gain 0.
    double rms = std::sqrt(s / double(std::max<std::size_t>(1, x.size())));
    double g = rms > 0 ? targetRms / rms : 0;
    Pcm out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = clip16(x[i] * g);
    return out;
}

}  // namespace

NoiseRecording synthRain(double seconds) {
    std::vector<double> x(samplesOfSeconds(seconds));
    Noise n(7);
    for (double& v : x) v = n.next();
    lowPass(x, 0.35);
    // Drops: short bright clicks at random places.
    for (std::size_t k = 0; k < x.size() / 400; ++k) {
        std::size_t at = static_cast<std::size_t>((n.next() + 1) / 2 * double(x.size() - 200));
        double g = 2 + 3 * (n.next() + 1);
        for (std::size_t i = 0; i < 120; ++i) x[at + i] += g * std::exp(-double(i) / 15) * n.next();
    }
    return {"rain", "雨声 Rain", toPcm(x, 2600)};
}

NoiseRecording synthTraffic(double seconds) {
    std::vector<double> x(samplesOfSeconds(seconds));
    Noise n(11);
    double brown = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // The factor 0.995 lets old noise fade, so the running sum rumbles without drifting away.
        brown = 0.995 * brown + 0.1 * n.next();
        double t = double(i) / kSampleRate;
        // Cars passing: slow swells of different lengths.
        double swell = 0.5 + 0.35 * std::sin(kTwoPi * t / 7.0) + 0.25 * std::sin(kTwoPi * t / 3.1 + 1.0);
        x[i] = brown * (0.6 + swell * swell);
    }
    lowPass(x, 0.2);
    return {"traffic", "街道 Street traffic", toPcm(x, 3000)};
}

NoiseRecording synthOfficeHum(double seconds) {
    std::vector<double> x(samplesOfSeconds(seconds));
    Noise n(5);
    std::vector<double> hiss(x.size());
    for (double& v : hiss) v = n.next();
    lowPass(hiss, 0.08);
    for (std::size_t i = 0; i < x.size(); ++i) {
        double t = double(i) / kSampleRate;
        // The filter leaves the hiss at roughly a fifth of its level, hence the factor 6 to bring
        // it up beside the hum.
        x[i] = 0.5 * std::sin(kTwoPi * 100 * t) + 0.2 * std::sin(kTwoPi * 200 * t) + 6 * hiss[i];
    }
    return {"office", "办公室 Office fan", toPcm(x, 2200)};
}

NoiseRecording synthWind(double seconds) {
    std::vector<double> x(samplesOfSeconds(seconds));
    Noise n(3);
    for (std::size_t i = 0; i < x.size(); ++i) {
        double t = double(i) / kSampleRate;
        double gust = 0.4 + 0.6 * std::pow(std::sin(kTwoPi * t / 5.3) * 0.5 + 0.5, 2);
        x[i] = gust * n.next();
    }
    // Two passes cut the treble more steeply than one would.
    lowPass(x, 0.05);
    lowPass(x, 0.1);
    return {"wind", "风声 Wind (11 kHz)", toPcm(x, 3500)};
}

NoiseRecording synthCafe(const std::vector<Pcm>& voices, double seconds) {
    std::vector<double> x(samplesOfSeconds(seconds), 0.0);
    Noise n(17);
    // Voices at many places and loudnesses, so no single sentence stands out.
    for (std::size_t k = 0; !voices.empty() && k < 60; ++k) {
        const Pcm& v = voices[k % voices.size()];
        std::size_t at = static_cast<std::size_t>((n.next() + 1) / 2 * double(x.size()));
        double g = 0.15 + 0.1 * (n.next() + 1);
        // Speech running past the end wraps round to the start, so the babble does not thin out
        // there. Without voices, only the clinks and hiss remain.
        for (std::size_t i = 0; i < v.size(); ++i) x[(at + i) % x.size()] += g * v[i];
    }
    lowPass(x, 0.3);
    for (std::size_t k = 0; k < static_cast<std::size_t>(seconds * 1.5); ++k) {
        std::size_t at = static_cast<std::size_t>((n.next() + 1) / 2 * double(x.size() - 4000));
        // Each clink has a pitch between 1000 and 4000 Hz and comes after the filter, so it sounds
        // nearer than the voices.
        double f = 2500 + 1500 * n.next();
        for (std::size_t i = 0; i < 3000; ++i)
            x[at + i] += 1500 * std::exp(-double(i) / 500) * std::sin(kTwoPi * f * double(i) / kSampleRate);
    }
    for (double& v : x) v += 150 * n.next();
    return {"cafe", "咖啡馆 Cafe", toPcm(x, 2500)};
}

Bytes wave8At11025(const Pcm& pcm) {
    Bytes samples;
    samples.reserve(pcm.size() / 2);
    for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
        // Averaging each pair halves the rate and softens the treble that would otherwise fold
        // back. An odd last sample is dropped.
        double v = (double(pcm[i]) + pcm[i + 1]) / 2;
        // Silence becomes 128 and -32768 becomes 0; 32767 rounds to 256, so the clamp is needed to
        // keep it from wrapping to 0.
        samples.push_back(static_cast<std::uint8_t>(std::clamp(std::lround(128 + v / 256), 0L, 255L)));
    }
    Bytes out = waveHeader(static_cast<std::uint32_t>(samples.size()), 11025, 8);
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

}  // namespace zelk::kit
