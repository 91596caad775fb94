/*
 * Rates how closely a recorded take follows a lesson sentence by the shape of their window values,
 * not the absolute level. takeFeatures turns the take into a padded, 1-based array; scoreTake
 * builds a matching one for the sentence, then tries alignments and keeps the closest. All sound
 * arrives through the two reader callbacks, and a sentence with more windows than the take gets
 * the default result.
 */
#include "audio/VoiceScore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/AudioFiles.h"
#include "audio/VoiceHost.h"

namespace zelk {
namespace {

constexpr int kMaxTakeWindows = 4000;
constexpr int kMaxRefWindows = 3000;
constexpr int kSilentWindows = 30;

// Step 2: 30 silent windows, the take's windows, 30 silent windows.
std::vector<std::int64_t> takeFeatures(const ScoreInputs& in, const ScoreReader& readTake, int& recCount) {
    const std::int64_t w = ((in.takeEnd - in.takeStart) / 200) / 2;
    const std::int64_t inTake = w * in.ratio;
    const std::int64_t nTake = std::min<std::int64_t>(inTake + 2 * kSilentWindows, kMaxTakeWindows);
    // Windows start 200 lesson samples apart but span 200 recorder samples, so they overlap when
    // ratio is above 1: at ratio 2 the step is 200 bytes and the window 400.
    const std::int64_t stepBytes = 2 * (200 / in.ratio);
    std::vector<std::int64_t> rec(static_cast<std::size_t>(std::max<std::int64_t>(nTake, 0)) + 1, 0);
    // With nTake capped at 4000, at most 3970 windows remain, so the last index, 30 + 3970, is the
    // final slot of rec.
    std::int64_t windows = std::clamp<std::int64_t>(std::min(inTake, nTake - kSilentWindows), 0, kMaxTakeWindows);
    // One read for the whole take instead of one per window.
    Bytes take(windows > 0 ? static_cast<std::size_t>((windows - 1) * stepBytes + 400) : 0, 0);
    if (!take.empty()) readTake(in.takeStart, take.data(), take.size());
    recCount = 0;
    for (std::int64_t i = kSilentWindows + 1; i <= kSilentWindows + windows; ++i) {
        rec[static_cast<std::size_t>(i)] = windowFeature(take.data() + (i - kSilentWindows - 1) * stepBytes, 200);
        ++recCount;
    }
    return rec;
}

}  // namespace

ScoreResult scoreTake(const ScoreInputs& in0, const ScoreReader& readTake, const ScoreReader& readLesson) {
    ScoreInputs in = in0;
    // Keeps 200 / ratio at 1 or more, so takeFeatures neither divides by zero nor stands still.
    in.ratio = std::clamp(in.ratio, 1, 200);
    ScoreResult result;
    int recCount = 0;
    std::vector<std::int64_t> rec = takeFeatures(in, readTake, recCount);

    // Step 3: stretch the reference windows to the length the take was expected to have.
    const std::int64_t len = in.refEnd - in.refStart;
    const std::int64_t refLen = in.referenceLength;
    std::int64_t stretch = 0;
    // The guard also keeps refLen above zero and the step positive. With len 48000 and refLen
    // 32000, stretch is 100 and nRef is 80.
    if (len / 4 < refLen && refLen < 4 * len)
        stretch = static_cast<std::int64_t>(std::trunc(static_cast<double>(len - refLen) / refLen * 200));

    // Step 4: reference windows of 200 lesson samples every 200 + stretch samples.
    std::int64_t nRef = std::min<std::int64_t>((len / (200 + stretch)) / 2, kMaxRefWindows);
    std::vector<std::int64_t> orig(static_cast<std::size_t>(std::max<std::int64_t>(nRef, 0)) + 1, 0);
    std::int64_t origMax = 0;
    int origCount = 0;
    std::uint8_t window[400];
    std::int64_t pos = in.refStart + static_cast<std::int64_t>(kWaveHeaderBytes);
    for (std::int64_t i = 1; i <= nRef; ++i) {
        // A short read would otherwise leave the previous window's samples in the tail.
        std::memset(window, 0, sizeof window);
        if (pos >= 0) readLesson(pos, window, sizeof window);
        pos += 400 + 2 * stretch;
        orig[static_cast<std::size_t>(i)] = windowFeature(window, 200);
        origMax = std::max(origMax, orig[static_cast<std::size_t>(i)]);
        ++origCount;
    }

    // Step 5, and a reference with nothing to compare (no window, or all 0).
    if (origCount > recCount || origCount == 0 || origMax == 0) return result;

    // Step 6: slide the reference along the take.
    std::vector<double> refTerm(static_cast<std::size_t>(origCount) + 1);
    for (int j = 1; j <= origCount; ++j) {
        double x = static_cast<double>(orig[static_cast<std::size_t>(j)]) / static_cast<double>(origMax) - 1;
        refTerm[static_cast<std::size_t>(j)] = x * x;
    }
    double best = 268435455.0;
    int aligned = -1;
    for (int b = origCount; b <= recCount; ++b) {
        const std::int64_t* r = rec.data() + (b - origCount);  // r[j] = rec[b - origCount + j]
        std::int64_t m = *std::max_element(r + 1, r + origCount + 1);
        // Near-silent stretches cannot match, and m never divides as zero.
        if (m < 10) continue;
        double sum = 0;
        for (int j = 1; j <= origCount; ++j) {
            double x = static_cast<double>(r[j]) / static_cast<double>(m) - 1;
            double d = x * x - refTerm[static_cast<std::size_t>(j)];
            sum += d * d;
        }
        double dist = (1.0 / origCount) * sum;
        if (dist < best) {
            best = dist;
            aligned = b;
        }
    }

    // Step 7: the reference measured against itself.
    double self = 0;
    // The loudest reference window has refTerm 0 and adds 1, so self is above zero as a divisor. A
    // best of 0 scores 120, half of self 80.
    for (int j = 1; j <= origCount; ++j) {
        double d = 1 - refTerm[static_cast<std::size_t>(j)];
        self += d * d;
    }
    self *= 1.0 / origCount;

    // Steps 8 and 9.
    if (aligned >= 0) result.score = std::max(1, static_cast<int>(std::trunc(kMaxTakeScore - 80 * best / self)));
    // Zero means the sentence starts at the take's first window: with 50 reference windows that is
    // aligned 80, while 95 gives 3000.
    result.alignOffset = static_cast<std::int32_t>(((aligned >= 0 ? aligned : -1) - origCount - kSilentWindows) * 200);
    return result;
}

}  // namespace zelk
