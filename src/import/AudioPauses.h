#pragma once
// Where the lesson audio is quiet: the quietest point near a cue's edge (so
// that a sentence never starts or ends inside a word), and the pauses that
// split a plain text's audio into its sentences. Voice is measured as the
// recorder measures it (loudness times turns of the sample's high byte, over
// windows as long as the recorder's), so a pause here is what the learner's
// own recordings count as silence.
#include <cstdint>
#include <span>
#include <vector>

namespace zelk::importer {

inline constexpr int kLessonRate = 22050;
inline constexpr std::int64_t kEdgeSearchMs = 150;

inline std::int64_t samplesOfMs(std::int64_t ms) { return ms * kLessonRate / 1000; }
inline std::int64_t msOfSamples(std::int64_t s) { return s * 1000 / kLessonRate; }

class QuietMap {
public:
    explicit QuietMap(std::span<const std::int16_t> audio);
    // The sample in [lo, hi] whose 10 ms around it hold the least energy,
    // searched in 1 ms steps (energy by 1 ms blocks); the one nearest to
    // near wins a tie.
    std::int64_t quietest(std::int64_t near, std::int64_t lo, std::int64_t hi) const;
    // For a sentence's edge: among the points in [lo, hi] about as quiet as
    // the quietest (twice its energy, or the level of faint background
    // noise), the outermost one: the earliest for a start, the latest for an
    // end. The short silence of a stop consonant inside a word is often as
    // quiet as the pause; taking the outermost quiet point keeps the word.
    std::int64_t quietEdge(std::int64_t lo, std::int64_t hi, bool latest) const;
    std::int64_t size() const { return samples_; }

private:
    std::uint64_t energyAround(std::int64_t at) const;
    // Prefix sums of squares over blocks of 22 samples (1 ms): an hour of
    // audio takes 29 MB, not the 640 MB of one sum per sample.
    std::vector<std::uint64_t> energy_;
    std::int64_t samples_ = 0;
};

struct Range {
    std::int64_t start = 0, end = 0;  // samples
};

// Moves both edges of every range to a quietest point within ±150 ms
// (quietEdge), keeping the ranges in order, apart (a start never before the
// previous end) and at least 100 ms long.
void snapEdges(std::vector<Range>& ranges, const QuietMap& quiet);

// Stretches of voice, as the recorder would detect them: windows of 400
// samples (the recorder's 200 at its 11025 Hz) whose voice value passes the
// threshold; gaps shorter than minPauseMs do not split a stretch.
std::vector<Range> voicedStretches(std::span<const std::int16_t> audio, int threshold = 500, int minPauseMs = 250);

// Ranges for count sentences: the longest pauses between voiced stretches
// become the boundaries; when there are too few pauses, the longest
// stretches are cut at their quietest point near their middle. A range
// reaches 150 ms before its voice and 250 ms after it (the quiet tail of a
// final consonant does not pass the threshold), never past the middle of a
// pause.
std::vector<Range> alignByPauses(std::span<const std::int16_t> audio, std::size_t count, const QuietMap& quiet);

}  // namespace zelk::importer
