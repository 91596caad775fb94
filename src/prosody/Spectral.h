#pragma once
// Spectral features for aligning a take with the lesson sentence: per 10 ms
// frame 12 mel-cepstral coefficients over 100..5000 Hz (the band both the
// 22050 Hz lesson and the 11025 Hz take hold), with the utterance's mean
// removed so the microphone's colour cancels, and the frame's level in dB.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "prosody/Contour.h"

namespace zelk::prosody {

inline constexpr int kCepstra = 12;
using Cepstrum = std::array<float, kCepstra>;

struct Features {
    double hop = kFrameSeconds;
    std::vector<Cepstrum> cepstra;
    std::vector<double> levelDb;  // 20 log10 of the frame's RMS (16-bit units), at least 0
    std::size_t size() const { return levelDb.size(); }
};

Features spectralFeatures(std::span<const std::int16_t> samples, int sampleRate, double hop = kFrameSeconds);

// In-place radix-2 FFT of interleaved (re, im) pairs; n a power of two.
void fft(std::vector<float>& data, std::size_t n);

}  // namespace zelk::prosody
