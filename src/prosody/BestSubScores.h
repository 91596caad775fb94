#pragma once
// The learner's best sub-scores per lesson sentence, in a file of our own
// beside the study records (User/user.prosody), so the stored formats stay
// as they are. Layout, little-endian:
//   0  8  "ZELKPROS"
//   8  2  version (1)
//  10  2  zero
//  12  4  record count
//  16  9 x count  records: lesson ID (int32, as in the study records),
//         sentence (uint16, 1-based), best intonation, rhythm, fluency (0..100)
// Each sub-score keeps its own best, as the best score does.
#include <cstdint>
#include <filesystem>
#include <map>
#include <utility>

#include "common/Bytes.h"

namespace zelk::prosody {

inline constexpr char kBestSubScoresFile[] = "User/user.prosody";  // under the data folder

struct BestSubScores {
    std::uint8_t intonation = 0, rhythm = 0, fluency = 0;
    bool operator==(const BestSubScores&) const = default;
};

class BestSubScoreFile {
public:
    enum class Load { Missing, Loaded, Damaged };

    // Damaged: a wrong signature or version, a count beyond the file, or
    // values above 100; the records read whole before the damage are kept, so
    // the next save writes a sound file with them.
    Load load(const std::filesystem::path& path);
    // Written whole to a temporary file that replaces the old one only when complete.
    bool save(const std::filesystem::path& path) const;

    Bytes serialise() const;
    Load parse(const Bytes& data);

    BestSubScores best(std::int32_t lessonId, std::uint16_t sentence) const;
    // Keeps the higher of each sub-score (values clamped to 0..100); true when any rose.
    bool offer(std::int32_t lessonId, std::uint16_t sentence, int intonation, int rhythm, int fluency);
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    std::map<std::pair<std::int32_t, std::uint16_t>, BestSubScores> entries_;
};

}  // namespace zelk::prosody
