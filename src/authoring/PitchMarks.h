#pragma once
// Pitch marks for the player's speed change: the boundaries of pitch periods,
// as ascending even byte offsets into the lesson data. In voiced stretches we
// place one mark per glottal period (an F0 track, then peak picking one period
// apart); in unvoiced and silent stretches a mark every 5 ms, so that repeating
// or dropping a span never makes an audible seam.
#include <cstdint>
#include <vector>

#include "authoring/Audio.h"

namespace zelk::authoring {

struct PitchFrame {
    std::size_t centre = 0;  // sample index
    double f0 = 0;           // 0 = unvoiced
};

struct PitchOptions {
    double minF0 = 60, maxF0 = 400;
    double voicingThreshold = 0.55;  // normalised autocorrelation
    int silenceRms = 250;            // frames quieter than this are unvoiced
    std::size_t hop = 220;           // F0 frame hop (10 ms)
    std::size_t unvoicedStep = 110;  // 5 ms
};

std::vector<PitchFrame> trackF0(const Pcm& pcm, const PitchOptions& options = {});

// Byte offsets, ascending, even, each inside (0, 2 * pcm.size()).
std::vector<std::int32_t> pitchMarks(const Pcm& pcm, const PitchOptions& options = {});

}  // namespace zelk::authoring
