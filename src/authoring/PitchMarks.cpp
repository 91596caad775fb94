#include "authoring/PitchMarks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zelk::authoring {

namespace {

// Dot product of two runs of samples. The sums are exact integers (each
// product below 2^31, a window's sum below 2^53), so they equal the double
// sums the tracker was first written with, bit for bit, and the marks of
// every lesson stay what they were; integers in contiguous runs are several
// times faster.
std::int64_t dot(const std::int16_t* p, const std::int16_t* q, std::size_t n) {
    std::int64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += std::int32_t(p[i]) * q[i];
        s1 += std::int32_t(p[i + 1]) * q[i + 1];
        s2 += std::int32_t(p[i + 2]) * q[i + 2];
        s3 += std::int32_t(p[i + 3]) * q[i + 3];
    }
    for (; i < n; ++i) s0 += std::int32_t(p[i]) * q[i];
    return s0 + s1 + s2 + s3;
}

double normalised(std::int64_t xy, std::int64_t xx, std::int64_t yy) {
    double dxy = double(xy), dxx = double(xx), dyy = double(yy);
    return dxx > 0 && dyy > 0 ? dxy / std::sqrt(dxx * dyy) : 0;
}

// The samples split by parity: every other sample from a is a contiguous run
// of one half, which makes the coarse search (every other sample, a quarter
// of the cost) a pair of plain dot products.
struct Halves {
    std::vector<std::int16_t> even, odd;
    explicit Halves(const Pcm& x) : even((x.size() + 1) / 2), odd(x.size() / 2) {
        for (std::size_t i = 0; i < x.size(); ++i) (i % 2 ? odd[i / 2] : even[i / 2]) = x[i];
    }
    const std::int16_t* from(std::size_t a) const { return a % 2 ? &odd[a / 2] : &even[a / 2]; }
};

// Normalised autocorrelation of x at lag over n samples starting at a:
// every sample, or (with halves) every other one.
double correlation(const Pcm& x, std::size_t a, std::size_t n, std::size_t lag) {
    const std::int16_t* u = x.data() + a;
    return normalised(dot(u, u + lag, n), dot(u, u, n), dot(u + lag, u + lag, n));
}

double correlation(const Halves& h, std::size_t a, std::size_t n, std::size_t lag, std::int64_t xx) {
    const std::size_t terms = (n + 1) / 2;
    const std::int16_t *u = h.from(a), *v = h.from(a + lag);
    return normalised(dot(u, v, terms), xx, dot(v, v, terms));
}

double rmsOf(const Pcm& x, std::size_t a, std::size_t n) {
    double s = 0;
    for (std::size_t i = 0; i < n; ++i) s += double(x[a + i]) * x[a + i];
    return std::sqrt(s / double(n));
}

}  // namespace

std::vector<PitchFrame> trackF0(const Pcm& pcm, const PitchOptions& o) {
    const std::size_t minLag = static_cast<std::size_t>(kSampleRate / o.maxF0);
    const std::size_t maxLag = static_cast<std::size_t>(kSampleRate / o.minF0);
    const std::size_t window = maxLag + 64;
    std::vector<PitchFrame> frames;
    const Halves halves(pcm);
    for (std::size_t c = 0; c < pcm.size(); c += o.hop) {
        PitchFrame f{c, 0};
        if (c >= window / 2 && c + window / 2 + maxLag < pcm.size()) {
            std::size_t a = c - window / 2;
            if (rmsOf(pcm, a, window) >= o.silenceRms) {
                const std::int64_t xx = dot(halves.from(a), halves.from(a), (window + 1) / 2);
                std::size_t best = 0;
                double bestR = 0;
                for (std::size_t lag = minLag; lag <= maxLag; lag += 2) {
                    double r = correlation(halves, a, window, lag, xx);
                    if (r > bestR) bestR = r, best = lag;
                }
                // Prefer the shortest lag close to the best one (avoids octave-down errors).
                for (std::size_t div = 4; div >= 2; --div) {
                    std::size_t sub = best / div;
                    if (sub < minLag) continue;
                    std::size_t lo = sub > 2 ? sub - 2 : sub, hi = sub + 2;
                    for (std::size_t lag = lo; lag <= hi; ++lag)
                        if (lag >= minLag && correlation(halves, a, window, lag, xx) > 0.9 * bestR) {
                            best = lag;
                            div = 1;
                            break;
                        }
                }
                std::size_t lo = std::max(minLag, best > 2 ? best - 2 : best);
                std::size_t fine = best;
                double fineR = 0;
                for (std::size_t lag = lo; lag <= std::min(maxLag, best + 2); ++lag) {
                    double r = correlation(pcm, a, window, lag);
                    if (r > fineR) fineR = r, fine = lag;
                }
                if (fineR >= o.voicingThreshold) f.f0 = double(kSampleRate) / double(fine);
            }
        }
        frames.push_back(f);
    }
    // A lone voiced or unvoiced frame between two of the other kind is noise.
    for (std::size_t i = 1; i + 1 < frames.size(); ++i) {
        bool v0 = frames[i - 1].f0 > 0, v = frames[i].f0 > 0, v1 = frames[i + 1].f0 > 0;
        if (v && !v0 && !v1) frames[i].f0 = 0;
        if (!v && v0 && v1) frames[i].f0 = (frames[i - 1].f0 + frames[i + 1].f0) / 2;
    }
    return frames;
}

std::vector<std::int32_t> pitchMarks(const Pcm& pcm, const PitchOptions& o) {
    std::vector<PitchFrame> frames = trackF0(pcm, o);
    std::vector<std::size_t> marks;  // sample indexes
    auto periodAt = [&](std::size_t s) {
        std::size_t i = std::min(frames.size() - 1, s / o.hop);
        return frames[i].f0 > 0 ? double(kSampleRate) / frames[i].f0 : 0.0;
    };
    auto voicedAt = [&](std::size_t s) { return !frames.empty() && periodAt(s) > 0; };

    std::size_t pos = 0;
    double polarity = 1;
    bool inVoiced = false;
    while (pos < pcm.size()) {
        if (!voicedAt(pos)) {
            inVoiced = false;
            pos += o.unvoicedStep;
            if (pos < pcm.size()) marks.push_back(pos);
            continue;
        }
        double period = periodAt(pos);
        std::size_t lo, hi;
        if (!inVoiced) {
            // Entering a voiced stretch: the strongest peak of the first period
            // fixes the polarity that the following periods are picked with.
            lo = pos + 1;
            hi = pos + static_cast<std::size_t>(period);
            std::size_t best = lo;
            for (std::size_t s = lo; s < std::min(hi, pcm.size()); ++s)
                if (std::abs(pcm[s]) > std::abs(pcm[best])) best = s;
            polarity = pcm[best] >= 0 ? 1 : -1;
            inVoiced = true;
            pos = best;
        } else {
            lo = pos + static_cast<std::size_t>(0.75 * period);
            hi = pos + static_cast<std::size_t>(1.25 * period) + 1;
            std::size_t best = lo;
            for (std::size_t s = lo; s < std::min(hi, pcm.size()); ++s)
                if (polarity * pcm[s] > polarity * pcm[best]) best = s;
            pos = best;
        }
        if (pos < pcm.size() && pos > (marks.empty() ? 0 : marks.back())) marks.push_back(pos);
    }
    std::vector<std::int32_t> bytes;
    bytes.reserve(marks.size());
    for (std::size_t m : marks)
        if (m > 0 && m < pcm.size() && (bytes.empty() || bytesOf(m) > bytes.back())) bytes.push_back(bytesOf(m));
    return bytes;
}

}  // namespace zelk::authoring
