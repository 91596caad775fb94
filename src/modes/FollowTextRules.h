#pragma once
// The rules of the full-text follow-reading screen (screen 7), free of
// widgets: which sentence a run reads next, the position the progress fill
// follows in each state, and where the screen's takes are kept.
#include <cstdint>
#include <optional>
#include <vector>

#include "library/LibraryTypes.h"
#include "modes/ModeStates.h"

namespace zelk {

// The states of screen 7 (ModeState) and the runs that start them.
enum class FollowTextState : std::uint8_t {
    LessonVoice = 1,   // Start: the lesson voice reads the sentence
    Waiting = 2,       // waiting for the learner's take
    Speaking = 3,      // the learner speaks
    CompareVoice = 4,  // Compare: the lesson voice
    CompareTake = 5,   // Compare: the take
    PlayTakes = 6,     // Play: the takes one after another
    Stopped = kStoppedState,
};

// The screen's take slot of SentenceStudy (offset 12) and its row of the upload panel.
inline constexpr int kFollowTextSlot = 2;
inline constexpr int kFollowTextUploadRow = 2;

// The next sentence after `after` (0: the first) that has English text and a
// length of at least 1; 0 when there is none. Runs go forward only and end
// after the last sentence, they never wrap.
int nextFollowTextSentence(int after, const std::vector<Sentence>& sentences, const std::vector<SentenceStudy>& study);

// What Timer7 fills up to, relative to PlaybackBase: the play position while
// the lesson voice or a take plays, the recorded length while the learner
// speaks; nothing in the other states or while the English text is hidden.
std::optional<std::int32_t> followTextFillOffset(FollowTextState state, bool englishShown, std::int32_t playPosition,
                                                 std::int32_t recordLength);

// Whether the output buffers of this state are drawn in the learner view, and
// at which ratio: the lesson voice at 1, a take at the recorder's RateRatio.
// While the learner speaks the sound played along is not drawn (0).
int followTextDrawRatio(FollowTextState state, int rateRatio);

}  // namespace zelk
