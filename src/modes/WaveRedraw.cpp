/*
 * Calls Redraw on the lesson view first, then on the learner view.
 */
#include "modes/WaveRedraw.h"

#include "waveform/WaveView.h"

namespace zelk {

void redrawWaveViews() {
    LessonView().Redraw();
    LearnerView().Redraw();
}

}  // namespace zelk
