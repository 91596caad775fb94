#pragma once
// Lesson audio as we make it: 22050 Hz, 16-bit mono samples. Every
// position the lesson formats store is a byte offset into such data, so the
// helpers here convert between samples and bytes in one place.
#include <cstdint>
#include <string>
#include <vector>

#include "common/Bytes.h"

namespace zelk::authoring {

inline constexpr int kSampleRate = 22050;
using Pcm = std::vector<std::int16_t>;

inline std::int32_t bytesOf(std::size_t samples) { return static_cast<std::int32_t>(samples * 2); }
inline std::size_t samplesOfSeconds(double s) { return static_cast<std::size_t>(s * kSampleRate + 0.5); }

// The fixed 44-byte header of a 16-bit PCM wave file.
Bytes waveHeader(std::uint32_t dataBytes, int sampleRate = kSampleRate, int bits = 16);
Bytes waveFile(const Pcm& pcm);

// Parses a 16-bit mono wave file (as espeak-ng writes it; its streamed sizes
// may be placeholders, so the data runs to the end of the input).
bool parseWave16(const Bytes& file, Pcm& out, int& sampleRate);

// Removes leading and trailing silence (|x| below threshold), keeping a few
// milliseconds so the onset is not clipped.
Pcm trimSilence(const Pcm& pcm, int threshold = 200, std::size_t keep = 220);

// Mixes src into dst at sample offset at, with gain; dst grows as needed.
void mixInto(Pcm& dst, const Pcm& src, std::size_t at, double gain = 1.0);

std::int16_t clip16(double v);

}  // namespace zelk::authoring
