/*
 * Pure functions over the screen's state: one searches the sentence list forward, the others turn
 * a state into a fill position or a drawing ratio. They keep nothing between calls, so the caller
 * passes in state and positions each time.
 */
#include "modes/FollowTextRules.h"

#include <algorithm>

#include "modes/ModeRules.h"

namespace zelk {

int nextFollowTextSentence(int after, const std::vector<Sentence>& sentences, const std::vector<SentenceStudy>& study) {
    const std::size_t count = std::min(sentences.size(), study.size());
    // Sentence numbers start at 1 and indexes at 0, so `after` is itself the index of the
    // following sentence: 3 starts at index 3 and returns 4 if that one qualifies.
    for (std::size_t i = after < 0 ? 0 : static_cast<std::size_t>(after); i < count; ++i)
        if (qualifiesForFullText(sentences[i], study[i])) return static_cast<int>(i) + 1;
    return 0;
}

std::optional<std::int32_t> followTextFillOffset(FollowTextState state, bool englishShown, std::int32_t playPosition,
                                                 std::int32_t recordLength) {
    if (!englishShown) return std::nullopt;
    switch (state) {
        case FollowTextState::LessonVoice:
        case FollowTextState::CompareVoice:
        case FollowTextState::CompareTake:
        case FollowTextState::PlayTakes: return playPosition;
        case FollowTextState::Speaking: return recordLength;
        default: return std::nullopt;
    }
}

int followTextDrawRatio(FollowTextState state, int rateRatio) {
    switch (state) {
        case FollowTextState::Speaking: return 0;
        case FollowTextState::CompareTake:
        // Raised to at least 1, because 0 means that nothing is drawn.
        case FollowTextState::PlayTakes: return rateRatio < 1 ? 1 : rateRatio;
        default: return 1;
    }
}

}  // namespace zelk
