/*
 * Drives the shared learner wave view for the full-text screen's chart. Bind comes before reset or
 * append, since those work on whichever chart the view currently holds.
 */
#include "modes/FollowTextChart.h"

#include "waveform/WaveView.h"

namespace zelk {

void bindFollowTextChart(Chart* chart, const FollowTextChartImages& i) {
    WaveView& v = LearnerView();
    v.BindView(chart, i.resetDown, i.resetUp, i.outDown, i.outUp, i.inDown, i.inUp);
    // The follow-reading screen's mouse rules and selection playback stay there.
    v.HidePlayImages = nullptr;
    // Mouse presses are refused and the selection callbacks emptied, so handlers left from an
    // earlier binding cannot run here.
    v.AcceptMouse = [](Qt::MouseButton) { return false; };
    v.OnSelectStarted = nullptr;
    v.OnSelectEnded = nullptr;
    v.OnPlaySelection = nullptr;
    v.OnChartMouseMove = nullptr;
}

bool followTextChartBound(const Chart* chart) { return chart && LearnerView().chart() == chart; }

void resetFollowTextChart(double length) {
    WaveView& v = LearnerView();
    v.ResetView(length < 0 ? v.AxisLength : length);
}

void appendFollowTextChart(const std::uint8_t* data, std::size_t bytes, int ratio) {
    LearnerView().AppendBuffer(data, bytes, ratio);
}

std::int32_t followTextChartTotal() { return static_cast<std::int32_t>(LearnerView().Total()); }

}  // namespace zelk
