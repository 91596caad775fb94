#pragma once
// The study screens' one route to sound: the voice host (player, recorder and
// their values) and the two wave views drawn from it, LessonView (the lesson
// sound of the follow-reading screen) and LearnerView (the learner's voice,
// bound to the current screen's chart or to the sound monitor's chart while
// that is open). The shell owns one and lends it to the screens; tests make
// their own.
#include "audio/VoiceHost.h"
#include "waveform/WaveView.h"

namespace zelk {

struct StudyVoice {
    VoiceHost host;
    WaveView lessonView;
    WaveView learnerView;
};

}  // namespace zelk
