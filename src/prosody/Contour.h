#pragma once
// A pitch contour: one F0 value per 10 ms frame, 0 where the frame is
// unvoiced, and its view in semitones around the speaker's own median, so a
// high voice imitating a low one compares by melody, not by register.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace zelk::prosody {

inline constexpr double kFrameSeconds = 0.01;

struct Contour {
    double hop = kFrameSeconds;  // seconds between frames; frame k is centred at k * hop
    std::vector<double> hz;      // 0 = unvoiced

    std::size_t size() const { return hz.size(); }
    bool voiced(std::size_t k) const { return k < hz.size() && hz[k] > 0; }
    double timeOf(std::size_t k) const { return static_cast<double>(k) * hop; }
    std::size_t voicedCount() const;
};

// Frames of a stretch of samples: centres 0, hop, 2 hop... up to its last sample.
inline std::size_t frameCount(std::size_t samples, double sampleRate, double hop = kFrameSeconds) {
    if (samples == 0 || sampleRate <= 0 || hop <= 0) return 0;
    return static_cast<std::size_t>(std::floor(static_cast<double>(samples - 1) / (hop * sampleRate))) + 1;
}

inline constexpr double kUnvoiced = std::numeric_limits<double>::quiet_NaN();

// The median F0 of the voiced frames (0 when none is voiced).
double medianHz(const Contour& contour);

// 12 log2(f / median) per frame; NaN where unvoiced.
std::vector<double> semitones(const Contour& contour);

// 1200 log2(a / b): the distance of two frequencies in cents.
inline double centsBetween(double a, double b) { return 1200.0 * std::log2(a / b); }

}  // namespace zelk::prosody
