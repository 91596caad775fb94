/*
 * Finds sentence ranges in audio samples by two routes. With cue times at hand, snapEdges moves
 * given ranges to quiet points; with only a sentence count, alignByPauses takes the stretches from
 * voicedStretches, joins or cuts them until the count fits, then pads them. Both draw on a
 * QuietMap, whose prefix sums are filled once in the constructor, so a later energy query is one
 * subtraction. The map keeps no samples, so it must have been built from the same audio that the
 * ranges refer to.
 */
#include "import/AudioPauses.h"

#include <algorithm>
#include <array>
#include <limits>

#include "audio/AudioFiles.h"

namespace zelk::importer {

namespace {

constexpr std::size_t kBlock = 22;      // samples in 1 ms
constexpr std::int64_t kWindow = 400;  // the recorder's 200 samples at twice its rate
constexpr std::int64_t kMinLengthMs = 100;
constexpr std::int64_t kLeadPadMs = 150, kTailPadMs = 250;

// Rebuilds the recorder's input: 200 samples, every second one of 400, laid out low byte first.
// The caller must make sure that the whole window lies within the audio, as nothing is checked
// here.
std::int64_t voiceValue(std::span<const std::int16_t> audio, std::int64_t at) {
    std::array<std::uint8_t, kWindow> bytes{};  // every other sample: the recorder's rate
    for (std::int64_t i = 0; i < kWindow / 2; ++i) {
        auto v = static_cast<std::uint16_t>(audio[static_cast<std::size_t>(at + 2 * i)]);
        bytes[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(v & 0xFF);
        bytes[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(v >> 8);
    }
    return windowFeature(bytes.data(), kWindow / 2) / 20;
}

}  // namespace

// energy_[b] holds the energy of the blocks before b, with a leading zero. For 50 samples there
// are 3 blocks, the last with 6 samples, and 4 entries.
QuietMap::QuietMap(std::span<const std::int16_t> audio)
    : energy_((audio.size() + kBlock - 1) / kBlock + 1, 0), samples_(static_cast<std::int64_t>(audio.size())) {
    for (std::size_t b = 0; b + 1 < energy_.size(); ++b) {
        std::uint64_t sum = 0;
        for (std::size_t i = b * kBlock; i < std::min(audio.size(), (b + 1) * kBlock); ++i)
            sum += static_cast<std::uint64_t>(std::int64_t(audio[i]) * audio[i]);
        energy_[b + 1] = energy_[b] + sum;
    }
}

std::uint64_t QuietMap::energyAround(std::int64_t at) const {
    const auto blocks = static_cast<std::int64_t>(energy_.size()) - 1;
    std::int64_t b = at / static_cast<std::int64_t>(kBlock);
    // Five blocks on each side make 10 ms; clamping both ends to the table shortens the window at
    // the edges of the audio.
    std::int64_t first = std::clamp<std::int64_t>(b - 5, 0, blocks), last = std::clamp<std::int64_t>(b + 5, 0, blocks);
    return energy_[static_cast<std::size_t>(last)] - energy_[static_cast<std::size_t>(first)];
}

std::int64_t QuietMap::quietest(std::int64_t near, std::int64_t lo, std::int64_t hi) const {
    lo = std::clamp<std::int64_t>(lo, 0, size());
    hi = std::clamp<std::int64_t>(hi, 0, size());
    if (lo >= hi) return std::clamp(near, lo, hi);
    const std::int64_t step = samplesOfMs(1);
    // Starting from near itself lets it win even when it is not on the grid of 22-sample steps
    // from lo.
    std::int64_t best = std::clamp(near, lo, hi);
    std::uint64_t bestEnergy = energyAround(best);
    for (std::int64_t p = lo; p <= hi; p += step) {
        std::uint64_t e = energyAround(p);
        if (e < bestEnergy || (e == bestEnergy && std::llabs(p - near) < std::llabs(best - near))) best = p, bestEnergy = e;
    }
    return best;
}

std::int64_t QuietMap::quietEdge(std::int64_t lo, std::int64_t hi, bool latest) const {
    lo = std::clamp<std::int64_t>(lo, 0, size());
    hi = std::clamp<std::int64_t>(hi, 0, size());
    if (lo >= hi) return lo;
    const std::int64_t step = samplesOfMs(1);
    std::uint64_t least = std::numeric_limits<std::uint64_t>::max();
    for (std::int64_t p = lo; p <= hi; p += step) least = std::min(least, energyAround(p));
    // Amplitude 40 over the 10 ms window: the hiss of a quiet recording.
    const std::uint64_t faint = 10 * kBlock * 40 * 40;
    // The sum decides in quiet passages and the doubling in noisy ones: faint is 352000, so a
    // least of 100000 allows up to 452000, and a least of 1000000 allows 2000000.
    const std::uint64_t quiet = std::max(2 * least, least + faint);
    std::int64_t found = latest ? lo : hi;
    for (std::int64_t p = lo; p <= hi; p += step)
        if (energyAround(p) <= quiet) {
            found = p;
            if (!latest) break;
        }
    return found;
}

void snapEdges(std::vector<Range>& ranges, const QuietMap& quiet) {
    const std::int64_t reach = samplesOfMs(kEdgeSearchMs), minLength = samplesOfMs(kMinLengthMs);
    std::int64_t previousEnd = 0;
    for (Range& r : ranges) {
        // The upper limit leaves 100 ms before the old end. The lower one is the previous end as
        // already moved, so ranges handled in order cannot overlap.
        std::int64_t start =
            quiet.quietEdge(std::max(previousEnd, r.start - reach), std::min(r.start + reach, r.end - minLength), false);
        start = std::max(start, previousEnd);
        std::int64_t end =
            quiet.quietEdge(std::max(start + minLength, r.end - reach), std::min(r.end + reach, quiet.size()), true);
        r.start = start;
        r.end = std::max(end, std::min(start + minLength, quiet.size()));
        previousEnd = r.end;
    }
}

std::vector<Range> voicedStretches(std::span<const std::int16_t> audio, int threshold, int minPauseMs) {
    std::vector<Range> out;
    const auto n = static_cast<std::int64_t>(audio.size());
    const std::int64_t minGap = samplesOfMs(minPauseMs);
    for (std::int64_t at = 0; at + kWindow <= n; at += kWindow) {
        if (voiceValue(audio, at) <= threshold) continue;
        // Gaps are whole windows: the default 250 ms is 5512 samples, so 13 silent windows (5200)
        // are bridged and 14 (5600) split.
        if (!out.empty() && at - out.back().end < minGap) out.back().end = at + kWindow;
        else out.push_back({at, at + kWindow});
    }
    // A lone click is no speech.
    std::erase_if(out, [](const Range& r) { return r.end - r.start < 2 * kWindow; });
    return out;
}

std::vector<Range> alignByPauses(std::span<const std::int16_t> audio, std::size_t count, const QuietMap& quiet) {
    std::vector<Range> groups = voicedStretches(audio);
    if (groups.empty() || count == 0) return {};
    // Too many stretches: the shortest pauses are inside sentences.
    while (groups.size() > count) {
        std::size_t best = 0;
        std::int64_t bestGap = std::numeric_limits<std::int64_t>::max();
        for (std::size_t i = 0; i + 1 < groups.size(); ++i)
            if (groups[i + 1].start - groups[i].end < bestGap) bestGap = groups[i + 1].start - groups[i].end, best = i;
        groups[best].end = groups[best + 1].end;
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
    // Too few: a missed pause is most likely in the longest stretch.
    while (groups.size() < count) {
        auto longest = std::max_element(groups.begin(), groups.end(),
                                        [](const Range& a, const Range& b) { return a.end - a.start < b.end - b.start; });
        std::int64_t len = longest->end - longest->start;
        // A stretch under 200 ms is not cut, so fewer than count ranges may come back;
        // prepareImport compares the sizes.
        if (len < 2 * samplesOfMs(kMinLengthMs)) break;
        std::int64_t cut = quiet.quietest(longest->start + len / 2, longest->start + len / 4, longest->end - len / 4);
        Range second{cut, longest->end};
        longest->end = cut;
        // insert invalidates longest, so its end is set first. The two halves touch, and the
        // padding below finds no pause between them.
        groups.insert(longest + 1, second);
    }
    // Breathing room around the voice, never past the middle of a pause.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // The previous end has already been padded here: of a 400 ms pause it took 200, and this
        // start may take half of the 200 left.
        std::int64_t before = i == 0 ? groups[i].start : (groups[i].start - groups[i - 1].end) / 2;
        std::int64_t after = i + 1 == groups.size() ? static_cast<std::int64_t>(audio.size()) - groups[i].end
                                                    : (groups[i + 1].start - groups[i].end) / 2;
        groups[i].start -= std::min(samplesOfMs(kLeadPadMs), before);
        groups[i].end += std::min(samplesOfMs(kTailPadMs), after);
    }
    return groups;
}

}  // namespace zelk::importer
