#pragma once
// The learner view as the recitation screen uses it. Kept apart from the
// screen's file because the text display and the wave views, whose headers
// share some constant names, never meet in one file.
#include <cstddef>
#include <cstdint>

namespace zelk {

class Chart;
class ViewImage;

struct ReciteChartImages {
    ViewImage *resetDown = nullptr, *resetUp = nullptr;
    ViewImage *outDown = nullptr, *outUp = nullptr;
    ViewImage *inDown = nullptr, *inUp = nullptr;
};

// Binds LearnerView to the screen's chart; no selection is played from it here.
void bindReciteChart(Chart* chart, const ReciteChartImages& images);
// ResetView: the given length, or the current axis length when below 0.
void resetLearnerChart(double length);
void appendLearnerChart(const std::uint8_t* data, std::size_t bytes, int ratio);
bool learnerChartBoundTo(const Chart* chart);

}  // namespace zelk
