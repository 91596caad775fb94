/*
 * Synthesises gliding harmonic tones, their pitch marks and white noise. glideHzAt is the one
 * frequency law behind both glideSamples and glideMarks, and both add it up sample by sample, so
 * the marks stay in step with the waveform.
 */
#include "prosody/TestSignals.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace zelk::prosody {

// Equal times cover equal musical intervals: 100 to 200 Hz passes 141.4 Hz halfway. Times outside
// the glide hold the end frequencies. Both frequencies and the duration must be positive.
double glideHzAt(const Glide& g, double t) {
    double x = std::clamp(t / g.seconds, 0.0, 1.0);
    return g.fromHz * std::pow(g.toHz / g.fromHz, x);
}

std::vector<std::int16_t> glideSamples(const Glide& g) {
    const std::size_t n = static_cast<std::size_t>(g.seconds * g.sampleRate);
    std::vector<double> v(n);
    double phase = 0, power = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double f = glideHzAt(g, double(i) / g.sampleRate);
        double s = 0;
        const bool shaped = g.formantFromHz > 0;
        const double formant = g.formantFromHz + (g.formantToHz - g.formantFromHz) * double(i) / double(n);
        for (int k = 1; k * f < 0.45 * g.sampleRate; ++k) {
            double gain = 1.0 / k;
            if (shaped) {
                // Harmonics at the resonance gain a factor of 4.2, those far from it 0.2.
                double d = (k * f - formant) / 250;
                gain *= 0.2 + 4 * std::exp(-d * d);
            }
            s += gain * std::sin(k * phase);
        }
        v[i] = s;
        power += s * s;
        // Accumulated, because the frequency changes with every sample. Wrapping removes whole
        // turns, which leaves sin(k * phase) the same for an integer k.
        phase += 2 * std::numbers::pi * f / g.sampleRate;
        if (phase > 2 * std::numbers::pi * 1e4) phase = std::fmod(phase, 2 * std::numbers::pi);
    }
    double peak = 0;
    for (double s : v) peak = std::max(peak, std::abs(s));
    const double scale = peak > 0 ? g.peak / peak : 0;
    const double signalRms = n ? std::sqrt(power / double(n)) * scale : 0;
    std::vector<std::int16_t> out(n);
    std::mt19937 random(g.seed);
    // The noise level follows the scaled signal: 20 dB gives a tenth of its RMS.
    std::normal_distribution<double> normal(0.0, g.snrDb >= 1000 ? 0.0 : signalRms / std::pow(10.0, g.snrDb / 20));
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::int16_t>(std::clamp(std::lround(v[i] * scale + (g.snrDb >= 1000 ? 0 : normal(random))), -32768L, 32767L));
    return out;
}

std::vector<std::int32_t> glideMarks(const Glide& g) {
    const std::size_t n = static_cast<std::size_t>(g.seconds * g.sampleRate);
    std::vector<std::int32_t> marks;
    double cycles = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double next = cycles + glideHzAt(g, double(i) / g.sampleRate) / g.sampleRate;
        // A mark falls where the cycle count passes a whole number. A steady 100 Hz at 11025 Hz
        // first does so at sample 111, byte 222.
        if (std::floor(next) > std::floor(cycles) && i + 1 < n) marks.push_back(static_cast<std::int32_t>(2 * (i + 1)));
        cycles = next;
    }
    return marks;
}

std::vector<std::int16_t> noiseSamples(std::size_t count, double rms, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, rms);
    std::vector<std::int16_t> out(count);
    for (auto& s : out) s = static_cast<std::int16_t>(std::clamp(std::lround(normal(random)), -32768L, 32767L));
    return out;
}

}  // namespace zelk::prosody
