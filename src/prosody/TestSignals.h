#pragma once
// Voiced signals whose F0 is known at every instant, for the tests and the
// accuracy measurement: a harmonic series (amplitudes 1/k up to 0.45 of the
// sample rate) gliding exponentially from one frequency to another, optionally
// shaped by a moving resonance, and with white noise at a given
// signal-to-noise ratio.
#include <cstdint>
#include <vector>

namespace zelk::prosody {

struct Glide {
    double fromHz = 100, toHz = 200;
    double seconds = 1.0;
    int sampleRate = 11025;
    double snrDb = 1000;  // 1000 and above: no noise
    unsigned seed = 1;
    double peak = 12000;  // amplitude of the voice before the noise is added
    // A resonance moving from one frequency to the other over the glide, so
    // the spectrum changes like a sequence of vowels whatever the F0 (0: none).
    double formantFromHz = 0, formantToHz = 0;
};

double glideHzAt(const Glide& g, double t);
std::vector<std::int16_t> glideSamples(const Glide& g);

// Pitch marks of glideSamples(g) as a lesson's speed data holds them: the
// byte offset of every sample where a new period begins.
std::vector<std::int32_t> glideMarks(const Glide& g);

// White noise of a given RMS, deterministic by seed.
std::vector<std::int16_t> noiseSamples(std::size_t count, double rms, unsigned seed);

}  // namespace zelk::prosody
