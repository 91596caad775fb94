/*
 * Turns 16-bit samples into one cepstrum and one level per frame. spectralFeatures builds the
 * window, the mel bands and the cosine table once per call, then takes each frame through window,
 * fft, band sums, logarithm and cosine transform in that order. A second pass subtracts the mean
 * cepstrum; it has to wait for the whole first pass, because the loudest frame decides which
 * frames count towards the mean.
 */
#include "prosody/Spectral.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelk::prosody {
namespace {

constexpr int kMelBands = 24;
constexpr double kLowHz = 100, kHighHz = 5000;
constexpr double kWindowSeconds = 0.025;

double melOf(double hz) { return 2595.0 * std::log10(1 + hz / 700.0); }
double hzOfMel(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1); }

// weights[i] belongs to FFT bin first + i, so a band stores just the bins it touches.
struct Band {
    std::size_t first = 0;
    std::vector<float> weights;
};

std::vector<Band> melBands(std::size_t n, int rate) {
    // The top edge stays below half the sample rate: 8000 Hz audio gives 3800 Hz, while 11025 Hz
    // would allow 5236 and so keeps the full 5000.
    const double high = std::min(kHighHz, 0.95 * rate / 2);
    const double lo = melOf(kLowHz), hi = melOf(high);
    // Equal steps in mel. Band b rises from edge b to its peak at edge b + 1 and falls to edge b +
    // 2, so neighbouring triangles overlap.
    std::vector<double> edges(kMelBands + 2);
    for (int i = 0; i < kMelBands + 2; ++i) edges[static_cast<std::size_t>(i)] = hzOfMel(lo + (hi - lo) * i / (kMelBands + 1));
    std::vector<Band> bands(kMelBands);
    const double binHz = double(rate) / double(n);
    for (int b = 0; b < kMelBands; ++b) {
        double l = edges[static_cast<std::size_t>(b)], c = edges[static_cast<std::size_t>(b + 1)], r = edges[static_cast<std::size_t>(b + 2)];
        std::size_t first = static_cast<std::size_t>(std::ceil(l / binHz)), last = static_cast<std::size_t>(std::floor(r / binHz));
        Band& band = bands[static_cast<std::size_t>(b)];
        band.first = first;
        for (std::size_t k = first; k <= last && k <= n / 2; ++k) {
            double f = double(k) * binHz;
            double w = f <= c ? (f - l) / (c - l) : (r - f) / (r - c);
            band.weights.push_back(static_cast<float>(std::max(0.0, w)));
        }
        if (band.weights.empty()) {  // a band narrower than one bin still takes the nearest bin
            band.first = static_cast<std::size_t>(std::lround(c / binHz));
            band.weights.push_back(1.0f);
        }
    }
    return bands;
}

}  // namespace

void fft(std::vector<float>& a, std::size_t n) {
    // Bit-reversal reordering: j counts up from the top bit, so for n = 8 the values i = 1, 2, 3
    // meet j = 4, 2, 6. The test i < j swaps each pair once; a second swap would undo it.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(a[2 * i], a[2 * j]);
            std::swap(a[2 * i + 1], a[2 * j + 1]);
        }
    }
    // Merges transforms of half length into length len. The twiddle factor advances by
    // multiplication instead of a cosine per step, and nr holds its new real part until ci has
    // used the old one.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * std::numbers::pi / double(len);
        const float wr = static_cast<float>(std::cos(angle)), wi = static_cast<float>(std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            float cr = 1, ci = 0;
            for (std::size_t k = 0; k < len / 2; ++k) {
                std::size_t u = 2 * (i + k), v = 2 * (i + k + len / 2);
                float tr = a[v] * cr - a[v + 1] * ci, ti = a[v] * ci + a[v + 1] * cr;
                a[v] = a[u] - tr;
                a[v + 1] = a[u + 1] - ti;
                a[u] += tr;
                a[u + 1] += ti;
                float nr = cr * wr - ci * wi;
                ci = cr * wi + ci * wr;
                cr = nr;
            }
        }
    }
}

Features spectralFeatures(std::span<const std::int16_t> x, int rate, double hop) {
    Features f;
    f.hop = hop;
    const std::size_t frames = frameCount(x.size(), rate, hop);
    if (frames == 0) return f;
    const std::size_t window = static_cast<std::size_t>(kWindowSeconds * rate);
    // fft needs a power of two. 11025 Hz gives a window of 275 samples and n = 512, 22050 Hz gives
    // 551 and 1024, so both have bins 21.5 Hz apart.
    std::size_t n = 1;
    while (n < window) n <<= 1;
    const std::vector<Band> bands = melBands(n, rate);
    std::vector<float> hann(window);
    for (std::size_t i = 0; i < window; ++i) hann[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(window)));
    // DCT-II basis for c1..c12.
    std::vector<float> dct(static_cast<std::size_t>(kCepstra * kMelBands));
    // Starting at c + 1 leaves out the constant term, so a gain that raises every log band equally
    // hardly changes the coefficients.
    for (int c = 0; c < kCepstra; ++c)
        for (int b = 0; b < kMelBands; ++b)
            dct[static_cast<std::size_t>(c * kMelBands + b)] = static_cast<float>(std::cos(std::numbers::pi * (c + 1) * (b + 0.5) / kMelBands));

    f.cepstra.resize(frames);
    f.levelDb.resize(frames);
    std::vector<float> buf(2 * n);
    std::vector<float> power(n / 2 + 1);
    std::array<float, kMelBands> mel{};
    for (std::size_t k = 0; k < frames; ++k) {
        // Frames are centred on k * hop, so the first window starts before sample 0; samples
        // outside the recording count as zero.
        const long centre = std::lround(double(k) * hop * rate);
        const long start = centre - static_cast<long>(window / 2);
        std::fill(buf.begin(), buf.end(), 0.0f);
        double energy = 0;
        for (std::size_t i = 0; i < window; ++i) {
            long j = start + static_cast<long>(i);
            float s = (j >= 0 && j < static_cast<long>(x.size())) ? static_cast<float>(x[static_cast<std::size_t>(j)]) : 0.0f;
            // Summed before the Hann weight, so the level reflects the plain RMS.
            energy += double(s) * s;
            buf[2 * i] = s * hann[i];
        }
        f.levelDb[k] = std::max(0.0, 10 * std::log10(energy / double(window) + 1e-9));
        fft(buf, n);
        for (std::size_t b = 0; b <= n / 2; ++b) power[b] = buf[2 * b] * buf[2 * b] + buf[2 * b + 1] * buf[2 * b + 1];
        for (int b = 0; b < kMelBands; ++b) {
            const Band& band = bands[static_cast<std::size_t>(b)];
            float e = 0;
            for (std::size_t i = 0; i < band.weights.size() && band.first + i <= n / 2; ++i) e += band.weights[i] * power[band.first + i];
            // The added 1000 keeps the logarithm finite and lets very faint bands settle near 6.9
            // instead of swinging widely.
            mel[static_cast<std::size_t>(b)] = std::log(e + 1e3f);
        }
        Cepstrum& c = f.cepstra[k];
        for (int i = 0; i < kCepstra; ++i) {
            float s = 0;
            for (int b = 0; b < kMelBands; ++b) s += dct[static_cast<std::size_t>(i * kMelBands + b)] * mel[static_cast<std::size_t>(b)];
            c[static_cast<std::size_t>(i)] = s;
        }
    }
    // The mean of the speech frames (within 30 dB of the loudest): silence
    // would pull it toward the floor of the logarithm.
    const double loud = *std::max_element(f.levelDb.begin(), f.levelDb.end()) - 30;
    Cepstrum mean{};
    int counted = 0;
    for (std::size_t k = 0; k < frames; ++k) {
        if (f.levelDb[k] < loud) continue;
        ++counted;
        for (int i = 0; i < kCepstra; ++i) mean[static_cast<std::size_t>(i)] += f.cepstra[k][static_cast<std::size_t>(i)];
    }
    for (float& m : mean) m /= static_cast<float>(std::max(counted, 1));
    for (Cepstrum& c : f.cepstra)
        for (int i = 0; i < kCepstra; ++i) c[static_cast<std::size_t>(i)] -= mean[static_cast<std::size_t>(i)];
    return f;
}

}  // namespace zelk::prosody
