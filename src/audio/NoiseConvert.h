#pragma once
// A downloaded noise file comes as 11025 Hz 8-bit wave; the player mixes
// 16-bit samples, so the file is rewritten in place as 22050 Hz 16-bit: each
// input sample gives the midpoint with the sample before it, then itself.
#include <cstdint>
#include <filesystem>

namespace zelk {

// 8-bit unsigned (128 = silence) to 16-bit signed: (s - 128) x 64. A
// full-scale 8-bit noise peaks at -12 dBFS, so at nv9 (9/20 noise in the
// mix) a broadband noise stays a few dB below ordinary speech: hard to listen
// through, never louder than the lesson.
inline constexpr int kNoiseGain = 64;

inline std::int16_t noiseSample16(int unsigned8) { return static_cast<std::int16_t>((unsigned8 - 128) * kNoiseGain); }

// The midpoint of two 8-bit samples on the 16-bit scale (exact: the gain is even).
inline std::int16_t noiseMidpoint16(int a, int b) {
    return static_cast<std::int16_t>((a + b - 256) * (kNoiseGain / 2));
}

enum class NoiseConversion { Converted, LeftAsItWas, Failed };

// Converts path when it is an 11025 Hz 8-bit mono wave; any other file is
// left as it was. The copy path + "a" is the backup while the file is
// rewritten: a failed write puts it back. Samples are read up to the end of
// the file, or of the data chunk when its size at offset 40 says less.
NoiseConversion ConvertNoiseWave(const std::filesystem::path& path);

}  // namespace zelk
