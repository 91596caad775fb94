#include "prosody/Alignment.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelk::prosody {
namespace {

float distance(const Cepstrum& a, const Cepstrum& b) {
    float s = 0;
    for (int i = 0; i < kCepstra; ++i) {
        float d = a[static_cast<std::size_t>(i)] - b[static_cast<std::size_t>(i)];
        s += d * d;
    }
    return std::sqrt(s);
}

}  // namespace

std::vector<std::size_t> alignFrames(const Features& lesson, FrameSpan ls, const Features& take, FrameSpan ts) {
    ls.end = std::min(ls.end, lesson.cepstra.size());
    ts.end = std::min(ts.end, take.cepstra.size());
    const std::size_t n = ls.size(), m = ts.size();
    if (n == 0 || m == 0) return {};
    constexpr float inf = std::numeric_limits<float>::infinity();
    // A band around the diagonal keeps the path from folding a whole sentence
    // onto a few frames, and the cost down to a fraction of n × m.
    const double slope = double(m) / double(n);
    const double band = std::max(20.0, 0.3 * double(std::max(n, m)));
    std::vector<float> cost(n * m, inf);
    auto at = [&](std::size_t i, std::size_t j) -> float& { return cost[i * m + j]; };
    for (std::size_t i = 0; i < n; ++i) {
        const double centre = double(i) * slope;
        const std::size_t j0 = static_cast<std::size_t>(std::max(0.0, std::floor(centre - band)));
        const std::size_t j1 = static_cast<std::size_t>(std::min(double(m - 1), std::ceil(centre + band)));
        for (std::size_t j = j0; j <= j1; ++j) {
            const float d = distance(lesson.cepstra[ls.begin + i], take.cepstra[ts.begin + j]);
            float best = inf;
            if (i == 0 && j == 0) best = 0;
            if (i > 0 && j > 0) best = std::min(best, at(i - 1, j - 1) + d);  // diagonal counts twice in all
            if (i > 0) best = std::min(best, at(i - 1, j));
            if (j > 0) best = std::min(best, at(i, j - 1));
            at(i, j) = best + d;
        }
    }
    // Back from the corner; each lesson frame collects the take frames it meets.
    std::vector<std::size_t> lo(n, m), hi(n, 0);
    std::size_t i = n - 1, j = m - 1;
    while (true) {
        lo[i] = std::min(lo[i], j);
        hi[i] = std::max(hi[i], j);
        if (i == 0 && j == 0) break;
        float diag = (i > 0 && j > 0) ? at(i - 1, j - 1) : inf;
        float up = i > 0 ? at(i - 1, j) : inf;
        float left = j > 0 ? at(i, j - 1) : inf;
        if (diag <= up && diag <= left) --i, --j;
        else if (up <= left) --i;
        else --j;
    }
    std::vector<std::size_t> map(n);
    for (std::size_t k = 0; k < n; ++k) map[k] = ts.begin + (lo[k] + hi[k]) / 2;
    return map;
}

}  // namespace zelk::prosody
