#pragma once
// The learner view as the full-text follow-reading screen uses it: bound to
// WavChart_7 with its zoom images and no selection playback. A file of its
// own because the wave view and the text display headers both name a
// kScrollStep and never meet in one file.
#include <cstddef>
#include <cstdint>

namespace zelk {

class Chart;
class ViewImage;

struct FollowTextChartImages {
    ViewImage *resetDown = nullptr, *resetUp = nullptr;
    ViewImage *outDown = nullptr, *outUp = nullptr;
    ViewImage *inDown = nullptr, *inUp = nullptr;
};

void bindFollowTextChart(Chart* chart, const FollowTextChartImages& images);
bool followTextChartBound(const Chart* chart);
// ResetView with this x length; below 0 keeps the current one.
void resetFollowTextChart(double length);
void appendFollowTextChart(const std::uint8_t* data, std::size_t bytes, int ratio);
// The view's length in view bytes: (points - 1) x 44.
std::int32_t followTextChartTotal();

}  // namespace zelk
