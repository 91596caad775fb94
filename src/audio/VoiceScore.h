#pragma once
// The score of a take: both sounds are reduced to one loudness-and-voicing
// value per window of 200 samples, the sentence is slid along the take, and
// the best match gives a whole number 1..120 and the offset where it lines up.
#include <cstdint>
#include <functional>

namespace zelk {

// The best a take can score (the worst is 1).
inline constexpr int kMaxTakeScore = 120;

struct ScoreResult {
    int score = 1;
    std::int32_t alignOffset = -1;  // lesson samples
};

struct ScoreInputs {
    std::int64_t takeStart = 0, takeEnd = 0;  // the take's span in the recording file
    std::int64_t refStart = 0, refEnd = 0;    // the sentence, bytes into the lesson data
    std::int64_t referenceLength = 0;         // lesson bytes given when the take was started
    int ratio = 1;                            // lesson rate div recorder rate
};

// Reads up to n bytes at offset; fewer (or none) where the source ends.
using ScoreReader = std::function<std::size_t(std::int64_t offset, std::uint8_t* out, std::size_t n)>;

// readTake reads the recording file at file offsets; readLesson reads the
// lesson file at file offsets with the player's ReadData rules (zeros past
// the data chunk).
ScoreResult scoreTake(const ScoreInputs& in, const ScoreReader& readTake, const ScoreReader& readLesson);

}  // namespace zelk
