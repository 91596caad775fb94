#pragma once
// The play-selection images of the follow-reading screen: play the selected
// part of the lesson sound (LessonView) or of the learner's take
// (LearnerView), with a cursor running along the waveform while it plays.
// The screen owns the state the two touch; it lends it through this host.
#include <QString>

#include <cstdint>

#include "waveform/WaveView.h"

namespace zelk {

class PlaySelectionHost {
public:
    virtual ~PlaySelectionHost() = default;
    virtual bool sentenceCurrent() const = 0;
    virtual void setModeState(int state) = 0;
    virtual void showHint(const QString& text) = 0;  // MemoHint_2
    virtual void startTimer2() = 0;
    virtual void refreshSentenceDisplay() = 0;
    virtual void clearChartDrawing() = 0;             // the mode engine's chart drawing flag
    virtual std::int32_t sentenceStart() const = 0;  // the sentence's range in the lesson audio
    virtual std::int32_t sentenceEnd() const = 0;
    virtual void keepPlayRange(std::int32_t from, std::int32_t to) = 0;
    virtual int currentSegment() const = 0;          // the sentence's take segment
};

inline constexpr int kSelectionSegment = 8;  // scratch segment of a selected part of a take
inline constexpr const char* kHintPlayLesson = "正在播放原声";
inline constexpr const char* kHintPlayLearner = "正在播放用户录音";

struct StudyVoice;

// Play image of the lesson view released.
void PlayLessonSelection(StudyVoice& voice, PlaySelectionHost& host);
// Play image of the learner view released.
void PlayLearnerSelection(StudyVoice& voice, PlaySelectionHost& host);

// The recorder span of a learner-view selection: view bytes are recorder
// bytes times the rate ratio; starts are kept on whole samples.
struct RecorderSpan {
    std::int32_t start = 0, end = 0;
};
RecorderSpan selectionToRecorder(std::int32_t takeStart, ViewBytes selStart, ViewBytes selEnd, int rateRatio);

// Wires both views' play images to the two operations above.
void ConnectPlaySelection(StudyVoice& voice, PlaySelectionHost& host);

}  // namespace zelk
