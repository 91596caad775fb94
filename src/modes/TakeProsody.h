#pragma once
// The melody of a scored take beside its score, for the screens that score
// sentences (2, 7 and 8): the lesson sentence's contour from its pitch marks,
// the take's from the pitch tracker, and the three sub-scores with their
// hints. Gathered from the voice host once per take, right after the score.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "prosody/BestSubScores.h"
#include "prosody/SubScores.h"

namespace zelk {

class VoiceHost;

// The take in segNo against the lesson's from..to (lesson bytes); null when
// either sound is missing (no lesson audio, no take).
std::shared_ptr<const prosody::ProsodyReport> analyseScoredTake(VoiceHost& voice, int segNo, std::int32_t from,
                                                                std::int32_t to, int score);

// The lesson sentence's contour alone, in semitones around its median (NaN
// unvoiced), for before the first take; empty without lesson audio or marks.
std::vector<double> lessonSemitones(VoiceHost& voice, std::int32_t from, std::int32_t to);

// The rows shown under the score, UTF-8, one per sub-score in the order
// 语调, 节奏, 流利: the name, the score, the best kept, and the hint when there is one.
struct SubScoreRow {
    std::string name;
    int score = 0, best = 0;
    std::string hint;
    bool operator==(const SubScoreRow&) const = default;
};
std::vector<SubScoreRow> subScoreRows(const prosody::ProsodyReport& report, const prosody::BestSubScores& best);

}  // namespace zelk
