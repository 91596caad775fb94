#pragma once
// A pitch contour laid over a wave chart: one value in semitones per frame
// (NaN where unvoiced), drawn on the chart's own time axis so that it lies
// over the wave it was measured from. The geometry (frames to pixels, the
// voiced part under a click) is plain arithmetic on the ChartModel, tested
// without widgets; paintContour draws the result.
#include <QColor>
#include <QPolygon>

#include <optional>
#include <vector>

#include "waveform/ChartModel.h"

class QPainter;

namespace zelk {

struct ContourLine {
    std::vector<double> semitones;  // per frame, around the speaker's median; NaN unvoiced
    double hop = 0.01;              // seconds between frames; frame k at k * hop
    double xPerSecond = 2;          // the chart's x units per second of this sound
    double halfSpan = 10;           // semitones from the middle of the chart to its top (and bottom)
    bool empty() const { return semitones.empty(); }
};

// Frame k's x on the chart.
inline double contourX(const ContourLine& line, std::size_t k) {
    return static_cast<double>(k) * line.hop * line.xPerSecond;
}
// A value's pixel row: the median in the middle of the inner rectangle,
// halfSpan semitones two pixels inside its top or bottom; beyond that clamped.
int contourY(const ChartModel& model, const ContourLine& line, double semitones);

// The voiced runs as pixel polylines, each broken where a frame is unvoiced
// (the gap stays open) and cut to the chart's visible x range. A voiced
// frame alone is a short dash one pixel wide, so it can still be seen.
std::vector<QPolygon> contourPolylines(const ChartModel& model, const ContourLine& line);

// A part to play: frames [first, last] and their time span in seconds
// (from the first frame's start to the last one's end).
struct ContourPart {
    std::size_t first = 0, last = 0;
    double from = 0, to = 0;
    bool operator==(const ContourPart&) const = default;
};
// Voiced runs closer than bridgeSeconds count as one part: the short
// unvoiced consonants inside a word do not cut it up.
inline constexpr double kPartBridgeSeconds = 0.15;
// The part whose line passes within tolerance pixels of the point (the
// nearest when several do), nullopt where there is none.
std::optional<ContourPart> contourPartAt(const ChartModel& model, const ContourLine& line, QPoint at,
                                         int tolerance = 6);

// The contour in its colour, 3 pixels wide on a white edge so it reads over
// the wave, clipped to the inner rectangle.
void paintContour(QPainter& p, const ChartModel& model, const ContourLine& line, QColor colour);

inline const QColor kLessonContour{0, 96, 255};
inline const QColor kTakeContour{255, 128, 0};

}  // namespace zelk
