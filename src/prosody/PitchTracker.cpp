#include "prosody/PitchTracker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace zelk::prosody {
namespace {

constexpr double kAnalysisRate = 5000;  // decimate while the rate stays at or above this
// The period search sees only the band below this: the first harmonics of
// any voice lie there, and without the higher ones a period that is not a
// whole number of samples no longer loses to a multiple of it that is.
constexpr double kAnalysisBandHz = 1250;

// Windowed-sinc low-pass to the analysis band, then every factor-th sample;
// samples scaled to -1..1.
std::vector<float> decimate(std::span<const std::int16_t> x, int factor, int sampleRate) {
    const int half = 8 * std::max(factor, 2);
    const double cutoff = std::min(0.45 / factor, kAnalysisBandHz / sampleRate);  // cycles per input sample
    std::vector<float> h(static_cast<std::size_t>(2 * half + 1));
    double sum = 0;
    for (int n = -half; n <= half; ++n) {
        double t = 2 * cutoff * n;
        double sinc = n == 0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
        double window = 0.54 + 0.46 * std::cos(std::numbers::pi * n / half);
        h[static_cast<std::size_t>(n + half)] = static_cast<float>(2 * cutoff * sinc * window);
        sum += h[static_cast<std::size_t>(n + half)];
    }
    for (float& v : h) v = static_cast<float>(v / sum / 32768.0);
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(x.size());
    std::vector<float> y(static_cast<std::size_t>((n + factor - 1) / factor));
    for (std::ptrdiff_t k = 0; k < static_cast<std::ptrdiff_t>(y.size()); ++k) {
        const std::ptrdiff_t c = k * factor;
        float acc = 0;
        if (c - half >= 0 && c + half < n) {
            const std::int16_t* p = x.data() + (c - half);
            for (std::size_t i = 0; i < h.size(); ++i) acc += h[i] * static_cast<float>(p[i]);
        } else {
            for (int i = -half; i <= half; ++i) {
                std::ptrdiff_t j = c + i;
                if (j >= 0 && j < n) acc += h[static_cast<std::size_t>(i + half)] * static_cast<float>(x[static_cast<std::size_t>(j)]);
            }
        }
        y[static_cast<std::size_t>(k)] = acc;
    }
    return y;
}

// Σ a[i] b[i] with independent partial sums, so the compiler can use vector
// registers without reordering one long floating-point sum.
inline float dot(const float* a, const float* b, int n) {
    std::array<float, 8> acc{};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k) acc[static_cast<std::size_t>(k)] += a[i + k] * b[i + k];
    float s = 0;
    for (; i < n; ++i) s += a[i] * b[i];
    for (float v : acc) s += v;
    return s;
}

struct Candidate {
    double lag = 0;   // decimated samples, fractional
    double cost = 0;  // normalised difference at the dip
};

// Vertex of the parabola through (-1, a), (0, b), (1, c): offset and value.
inline std::pair<double, double> parabola(double a, double b, double c) {
    double den = a - 2 * b + c;
    if (den <= 0) return {0.0, b};
    double d = std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
    return {d, b - 0.25 * (a - c) * d};
}

struct Frames {
    int count = 0;
    int window = 0, minLag = 0, maxLag = 0, span = 0;
    std::vector<int> start;  // first decimated sample of each frame's analysis span
};

Frames layFrames(std::size_t samples, double rate, std::size_t count, const PitchOptions& o) {
    Frames f;
    f.minLag = std::max(2, static_cast<int>(std::floor(rate / o.maxHz)));
    f.maxLag = static_cast<int>(std::ceil(rate / o.minHz));
    f.window = std::max(f.maxLag, static_cast<int>(std::lround(o.windowSeconds * rate)));
    f.span = f.window + f.maxLag + 2;
    f.count = static_cast<int>(count);
    f.start.resize(static_cast<std::size_t>(f.count));
    for (int k = 0; k < f.count; ++k) {
        long a = std::lround(k * o.hop * rate) - f.span / 2;
        long last = static_cast<long>(samples) - f.span;
        f.start[static_cast<std::size_t>(k)] = static_cast<int>(std::clamp(a, 0L, std::max(last, 0L)));
    }
    return f;
}

// The cumulative mean normalised difference of one frame, lags 0..maxLag+1.
void normalisedDifference(const float* x, const Frames& f, std::vector<double>& dn, double& energy) {
    const int w = f.window;
    double e0 = dot(x, x, w);
    double et = e0;
    energy = e0;
    dn.assign(static_cast<std::size_t>(f.maxLag + 2), 1.0);
    double running = 0;
    for (int tau = 1; tau <= f.maxLag + 1; ++tau) {
        et += static_cast<double>(x[tau - 1 + w]) * x[tau - 1 + w] - static_cast<double>(x[tau - 1]) * x[tau - 1];
        double d = std::max(0.0, e0 + et - 2.0 * dot(x, x + tau, w));
        running += d;
        dn[static_cast<std::size_t>(tau)] = running > 0 ? d * tau / running : 1.0;
    }
}

std::vector<Candidate> candidatesOf(const std::vector<double>& dn, const Frames& f, const PitchOptions& o) {
    std::vector<Candidate> c;
    for (int tau = f.minLag; tau <= f.maxLag; ++tau) {
        double a = dn[static_cast<std::size_t>(tau - 1)], b = dn[static_cast<std::size_t>(tau)],
               n = dn[static_cast<std::size_t>(tau + 1)];
        if (b < a && b <= n && b < o.candidateLimit) {
            auto [d, v] = parabola(a, b, n);
            c.push_back({tau + d, std::max(0.0, v)});
        }
    }
    std::sort(c.begin(), c.end(), [](const Candidate& x, const Candidate& y) { return x.cost < y.cost; });
    if (static_cast<int>(c.size()) > o.maxCandidates) c.resize(static_cast<std::size_t>(o.maxCandidates));
    // A slight preference for the shortest period: a period of twice the true
    // one dips almost as deep.
    if (!c.empty()) {
        double shortest = std::min_element(c.begin(), c.end(), [](auto& x, auto& y) { return x.lag < y.lag; })->lag;
        for (Candidate& k : c) k.cost += 0.05 * std::log2(k.lag / shortest);
    }
    return c;
}

// The best track through the candidates; -1 marks an unvoiced frame.
std::vector<double> viterbi(const std::vector<std::vector<Candidate>>& cand, const PitchOptions& o) {
    const std::size_t n = cand.size();
    std::vector<double> lag(n, -1);
    if (n == 0) return lag;
    constexpr double inf = std::numeric_limits<double>::infinity();
    // State 0 is unvoiced, state i > 0 is candidate i - 1.
    std::vector<std::vector<int>> from(n);
    std::vector<double> prev(cand[0].size() + 1), cur;
    prev[0] = o.unvoicedCost;
    for (std::size_t i = 0; i < cand[0].size(); ++i) prev[i + 1] = cand[0][i].cost;
    from[0].assign(prev.size(), 0);
    for (std::size_t t = 1; t < n; ++t) {
        const auto& pc = cand[t - 1];
        const auto& cc = cand[t];
        cur.assign(cc.size() + 1, inf);
        from[t].assign(cc.size() + 1, 0);
        for (std::size_t j = 0; j <= cc.size(); ++j) {
            const double emit = j == 0 ? o.unvoicedCost : cc[j - 1].cost;
            for (std::size_t i = 0; i <= pc.size(); ++i) {
                double step;
                if (i == 0 && j == 0) step = 0;
                else if (i == 0 || j == 0) step = o.voicingChangeCost;
                else step = o.octaveJumpCost * std::abs(std::log2(cc[j - 1].lag / pc[i - 1].lag));
                double total = prev[i] + step + emit;
                if (total < cur[j]) {
                    cur[j] = total;
                    from[t][j] = static_cast<int>(i);
                }
            }
        }
        prev.swap(cur);
    }
    int state = static_cast<int>(std::min_element(prev.begin(), prev.end()) - prev.begin());
    for (std::size_t t = n; t-- > 0;) {
        if (state > 0) lag[t] = cand[t][static_cast<std::size_t>(state - 1)].lag;
        state = from[t][static_cast<std::size_t>(state)];
    }
    return lag;
}

}  // namespace

std::vector<std::int16_t> samplesOf(const std::uint8_t* bytes, std::size_t count) {
    std::vector<std::int16_t> s(count / 2);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    return s;
}

Contour trackPitch(std::span<const std::int16_t> samples, int sampleRate, const PitchOptions& o) {
    Contour contour;
    contour.hop = o.hop;
    if (sampleRate <= 0 || samples.empty()) return contour;
    const int factor = std::max(1, static_cast<int>(std::floor(sampleRate / kAnalysisRate)));
    const double rate = static_cast<double>(sampleRate) / factor;
    const std::vector<float> x = decimate(samples, factor, sampleRate);
    const Frames f = layFrames(x.size(), rate, frameCount(samples.size(), sampleRate, o.hop), o);
    contour.hz.assign(static_cast<std::size_t>(f.count), 0.0);
    if (static_cast<int>(x.size()) < f.span) return contour;

    std::vector<std::vector<Candidate>> cand(static_cast<std::size_t>(f.count));
    std::vector<double> rms(static_cast<std::size_t>(f.count));
    std::vector<double> dn;
    // Silence gate, relative to the loud frames of this take and absolute;
    // silent frames are not searched at all.
    for (int k = 0; k < f.count; ++k) {
        const float* p = x.data() + f.start[static_cast<std::size_t>(k)];
        rms[static_cast<std::size_t>(k)] = std::sqrt(dot(p, p, f.window) / f.window) * 32768.0;
    }
    std::vector<double> sorted = rms;
    std::sort(sorted.begin(), sorted.end());
    const double loud = sorted[static_cast<std::size_t>(0.95 * static_cast<double>(sorted.size() - 1))];
    const double gate = std::max(o.silenceFloor, loud * std::pow(10.0, o.silenceDb / 20));
    for (int k = 0; k < f.count; ++k) {
        if (rms[static_cast<std::size_t>(k)] < gate) continue;
        double energy = 0;
        normalisedDifference(x.data() + f.start[static_cast<std::size_t>(k)], f, dn, energy);
        cand[static_cast<std::size_t>(k)] = candidatesOf(dn, f, o);
    }

    const std::vector<double> lag = viterbi(cand, o);
    // A frame's difference function compares x[a, a + W) with x[a + lag, a +
    // lag + W): it measures the period at a + (W + lag) / 2, not at the centre
    // of the span laid out for the longest lag. On a glide that is worth
    // several cents, so each voiced frame's value is moved to its own time,
    // in log frequency between the neighbouring measurements.
    std::vector<double> when(static_cast<std::size_t>(f.count)), logHz(static_cast<std::size_t>(f.count));
    for (int k = 0; k < f.count; ++k) {
        const double l = lag[static_cast<std::size_t>(k)];
        if (l <= 0) continue;
        when[static_cast<std::size_t>(k)] = (f.start[static_cast<std::size_t>(k)] + (f.window + l) / 2) / rate;
        logHz[static_cast<std::size_t>(k)] = std::log(rate / l);
    }
    for (int k = 0; k < f.count; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        if (lag[i] <= 0) continue;
        const double t = k * o.hop;
        std::size_t j = i;  // the measurement pair (j, j + 1) around t, both voiced
        if (when[i] > t && i > 0 && lag[i - 1] > 0) j = i - 1;
        double v = logHz[i];
        if (j + 1 < lag.size() && lag[j] > 0 && lag[j + 1] > 0 && when[j + 1] > when[j]) {
            double u = std::clamp((t - when[j]) / (when[j + 1] - when[j]), -0.5, 1.5);
            v = logHz[j] + u * (logHz[j + 1] - logHz[j]);
        }
        contour.hz[i] = std::exp(v);
    }
    return contour;
}

}  // namespace zelk::prosody
