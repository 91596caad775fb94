#pragma once
// The play images of the follow-reading screen's charts, on the sound side:
// the cursor that runs along the waveform while a selected part plays, and
// the selected part of the learner's take played on its own. Which part
// plays and what the screen does meanwhile is the screen's flow.
#include <cstdint>

#include "waveform/WaveView.h"

namespace zelk {

class VoiceHost;

inline constexpr int kSelectionSegment = 8;  // scratch segment of a selected part of a take

// The view's cursor runs from its selection's start while the part plays.
void startSelectionCursor(WaveView& view);

// The recorder span of a learner-view selection: view bytes are recorder
// bytes times the rate ratio; starts are kept on whole samples.
struct RecorderSpan {
    std::int32_t start = 0, end = 0;
};
RecorderSpan selectionToRecorder(std::int32_t takeStart, ViewBytes selStart, ViewBytes selEnd, int rateRatio);

// The part of the take in segNo that the learner view's selection covers
// plays through the scratch segment (nothing without a recorder).
void playTakeSelection(VoiceHost& voice, const WaveView& learnerView, int segNo);

}  // namespace zelk
