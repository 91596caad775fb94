/*
 * Passes the recitation screen's chart calls on to the shared LearnerView, which keeps the bound
 * chart and the axis length between calls.
 */
#include "modes/ReciteChart.h"

#include "waveform/WaveView.h"

namespace zelk {

void bindReciteChart(Chart* chart, const ReciteChartImages& i) {
    WaveView& v = LearnerView();
    v.BindView(chart, i.resetDown, i.resetUp, i.outDown, i.outUp, i.inDown, i.inUp);
    // The view is shared, so handlers set on it earlier are cleared or replaced here; AcceptMouse
    // now refuses every mouse button.
    v.HidePlayImages = nullptr;
    v.AcceptMouse = [](Qt::MouseButton) { return false; };
    v.OnSelectStarted = nullptr;
    v.OnSelectEnded = nullptr;
    v.OnPlaySelection = nullptr;
    v.OnChartMouseMove = nullptr;
}

void resetLearnerChart(double length) {
    WaveView& v = LearnerView();
    v.ResetView(length < 0 ? v.AxisLength : length);
}

void appendLearnerChart(const std::uint8_t* data, std::size_t bytes, int ratio) {
    LearnerView().AppendBuffer(data, bytes, ratio);
}

bool learnerChartBoundTo(const Chart* chart) { return LearnerView().chart() == chart; }

}  // namespace zelk
