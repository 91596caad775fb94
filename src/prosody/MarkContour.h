#pragma once
// The lesson sentence's F0 straight from its pitch marks: the span between
// two marks is one period, so nothing is estimated. The mark files also set
// marks at a fixed step through unvoiced and silent stretches; a span counts
// as a voiced period only when its length is a voice's period, it is loud
// enough, and its waveform repeats in the neighbouring span (noise and
// silence do not).
#include <cstdint>
#include <span>
#include <vector>

#include "prosody/Contour.h"

namespace zelk::prosody {

struct MarkContourOptions {
    double minHz = 50, maxHz = 600;
    double hop = kFrameSeconds;
    double similarity = 0.5;   // normalised correlation of neighbouring periods
    double silenceDb = -40;    // periods this far below the loudest are unvoiced
    double average = 0.03;     // frame F0 = whole periods over this span around the frame
};

// marks: byte offsets into the data chunk, ascending (the speed data file);
// audio: the whole data chunk as 16-bit mono samples at sampleRate; from, to:
// the sentence, bytes into the data chunk. Frame k is at k * hop seconds
// after from.
Contour markContour(std::span<const std::int32_t> marks, std::span<const std::int16_t> audio, int sampleRate,
                    std::int64_t from, std::int64_t to, const MarkContourOptions& options = {});

}  // namespace zelk::prosody
