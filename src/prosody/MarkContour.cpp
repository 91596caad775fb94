/*
 * Turns pitch marks into one F0 value per frame. The marks near the sentence become sample
 * positions, each neighbouring pair bounding one span. Each span is judged voiced or not by
 * length, loudness and likeness to a neighbour, and each frame then averages the voiced spans
 * around it. The loudness gate depends on the loudest span, so all spans are measured before the
 * first is judged.
 */
#include "prosody/MarkContour.h"

#include <algorithm>
#include <cmath>

namespace zelk::prosody {
namespace {

double correlation(std::span<const std::int16_t> a, std::span<const std::int16_t> b) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

double rmsOf(std::span<const std::int16_t> a) {
    double s = 0;
    for (std::int16_t v : a) s += double(v) * v;
    return a.empty() ? 0 : std::sqrt(s / double(a.size()));
}

}  // namespace

Contour markContour(std::span<const std::int32_t> marks, std::span<const std::int16_t> audio, int sampleRate,
                    std::int64_t from, std::int64_t to, const MarkContourOptions& o) {
    Contour contour;
    contour.hop = o.hop;
    const std::int64_t n = static_cast<std::int64_t>(audio.size());
    const std::int64_t fromS = std::clamp<std::int64_t>(from / 2, 0, n), toS = std::clamp<std::int64_t>(to / 2, 0, n);
    if (sampleRate <= 0 || toS <= fromS) return contour;
    const double perFrame = o.hop * sampleRate;
    contour.hz.assign(frameCount(static_cast<std::size_t>(toS - fromS), sampleRate, o.hop), 0.0);

    // The marks around the sentence as sample positions, strictly ascending.
    const double shortest = sampleRate / o.maxHz, longest = sampleRate / o.minHz;
    // Two of the longest periods on either side give the spans at the sentence's edges neighbours
    // to be compared with: 441 samples at 11025 Hz and a minimum of 50 Hz.
    const std::int64_t margin = static_cast<std::int64_t>(2 * longest);
    std::vector<std::int64_t> m;
    for (std::int32_t b : marks) {
        std::int64_t s = b / 2;
        if (s < fromS - margin || s > toS + margin || s < 0 || s > n) continue;
        if (m.empty() || s > m.back()) m.push_back(s);
    }
    if (m.size() < 3) return contour;

    const std::size_t periods = m.size() - 1;
    auto spanOf = [&](std::size_t i) {
        return audio.subspan(static_cast<std::size_t>(m[i]), static_cast<std::size_t>(m[i + 1] - m[i]));
    };
    auto lengthOk = [&](std::size_t i) {
        double p = double(m[i + 1] - m[i]);
        return p >= shortest && p <= longest;
    };
    std::vector<double> rms(periods);
    double loudest = 0;
    for (std::size_t i = 0; i < periods; ++i) {
        rms[i] = rmsOf(spanOf(i));
        loudest = std::max(loudest, rms[i]);
    }
    // At -40 dB the factor is 0.01, so a loudest span of 8000 gives a gate of 80; below 3000 the
    // floor of 30 takes over.
    const double gate = std::max(30.0, loudest * std::pow(10.0, o.silenceDb / 20));
    std::vector<char> voiced(periods, 0);
    for (std::size_t i = 0; i < periods; ++i) {
        if (!lengthOk(i) || rms[i] < gate) continue;
        // The better neighbour decides, so the first and last periods of a voiced run can pass
        // with noise on one side.
        double best = 0;
        if (i > 0 && lengthOk(i - 1)) best = std::max(best, correlation(spanOf(i), spanOf(i - 1)));
        if (i + 1 < periods && lengthOk(i + 1)) best = std::max(best, correlation(spanOf(i), spanOf(i + 1)));
        voiced[i] = best >= o.similarity;
    }

    const double reach = o.average / 2 * sampleRate;
    for (std::size_t k = 0; k < contour.hz.size(); ++k) {
        const double s = double(fromS) + double(k) * perFrame;
        auto it = std::upper_bound(m.begin(), m.end(), static_cast<std::int64_t>(s));
        if (it == m.begin() || it == m.end()) continue;
        std::size_t i = static_cast<std::size_t>(it - m.begin()) - 1;
        if (!voiced[i]) continue;
        // The period holding the frame counts even when it is longer than the reach; neighbours
        // join only whole, and only while voicing is unbroken.
        std::size_t j0 = i, j1 = i;
        while (j0 > 0 && voiced[j0 - 1] && double(m[j0 - 1]) >= s - reach) --j0;
        while (j1 + 1 < periods && voiced[j1 + 1] && double(m[j1 + 2]) <= s + reach) ++j1;
        // With marks 110 samples apart at 11025 Hz, a frame in the middle of a span reaches 165
        // samples each way and takes three periods: 11025 * 3 / 330 is about 100.2 Hz.
        contour.hz[k] = double(sampleRate) * double(j1 - j0 + 1) / double(m[j1 + 1] - m[j0]);
    }
    return contour;
}

}  // namespace zelk::prosody
