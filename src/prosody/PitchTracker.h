#pragma once
// F0 of a recorded take. YIN's cumulative mean normalised difference gives a
// few period candidates per 10 ms frame on a copy decimated to about 5.5 kHz
// (voices stay below 500 Hz, and it quarters the cost); a Viterbi pass over
// the candidates and an unvoiced state, with a cost for jumps in log
// frequency, picks one track, as probabilistic YIN does, so octave slips of
// single frames and flickering voicing do not survive. The chosen periods are
// refined on the full-rate samples.
#include <cstdint>
#include <span>
#include <vector>

#include "prosody/Contour.h"

namespace zelk::prosody {

struct PitchOptions {
    double minHz = 60, maxHz = 500;
    double hop = kFrameSeconds;
    double windowSeconds = 0.018;    // integration window of the difference function (at least the longest period)
    double candidateLimit = 0.6;     // normalised-difference dips below this are candidates
    int maxCandidates = 5;
    double unvoicedCost = 0.35;      // a candidate worse than this loses to "unvoiced"
    double octaveJumpCost = 3.0;     // per octave between neighbouring frames
    double voicingChangeCost = 0.2;  // per change between voiced and unvoiced
    double silenceDb = -40;          // frames this far below the loud frames are unvoiced
    double silenceFloor = 30;        // and frames quieter than this RMS (16-bit units)
};

Contour trackPitch(std::span<const std::int16_t> samples, int sampleRate, const PitchOptions& options = {});

// Little-endian 16-bit samples of a byte buffer.
std::vector<std::int16_t> samplesOf(const std::uint8_t* bytes, std::size_t count);

}  // namespace zelk::prosody
