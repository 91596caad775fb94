/*
 * Keeps the axes valid and converts between axis values and pixels in both directions. The maps
 * read the axes and Inner at the moment of the call, so a pixel is valid only until either
 * changes.
 */
#include "waveform/ChartModel.h"

#include <cmath>

namespace zelk {

bool ChartAxis::SetMinimum(double v) {
    if (v > Maximum) return false;
    Minimum = v;
    return true;
}

bool ChartAxis::SetMaximum(double v) {
    if (v < Minimum) return false;
    Maximum = v;
    return true;
}

bool ChartAxis::SetMinMax(double min, double max) {
    if (min > max) return false;
    // The order matters because each setter refuses to cross the other limit. Going from 0..10 to
    // 20..30 must raise the maximum first; going to -5..-1 must lower the minimum first.
    if (min < Minimum) return SetMinimum(min) && SetMaximum(max);
    return SetMaximum(max) && SetMinimum(min);
}

void ChartModel::Clear() {
    points_.clear();
    Changed();
}

void ChartModel::AddXY(double x, double y) {
    // No Changed() here, so a batch of points needs just one notice from the caller at its end.
    points_.emplace_back(x, y);
}

double ChartModel::MinX() const {
    return points_.empty() ? 0 : points_.front().x();
}

double ChartModel::MaxX() const {
    return points_.empty() ? 0 : points_.back().x();
}

int ChartModel::XToPixel(double x) const {
    double range = Bottom.Range();
    if (range <= 0) return Inner.left;
    return Inner.left + static_cast<int>(std::lround((x - Bottom.Minimum) * Inner.width() / range));
}

int ChartModel::YToPixel(double y) const {
    double range = Left.Range();
    if (range <= 0) return Inner.bottom;
    // Counted up from the bottom, as pixel rows grow downwards: y 0 on -100..100 with rows 4..104
    // gives 104 - 50 = 54.
    return Inner.bottom - static_cast<int>(std::lround((y - Left.Minimum) * Inner.height() / range));
}

double ChartModel::PixelToX(int px) const {
    if (Inner.width() <= 0) return Bottom.Minimum;
    return Bottom.Minimum + (px - Inner.left) * Bottom.Range() / Inner.width();
}

double ChartModel::PixelToY(int py) const {
    if (Inner.height() <= 0) return Left.Minimum;
    return Left.Minimum + (Inner.bottom - py) * Left.Range() / Inner.height();
}

void ChartModel::ZoomToRect(const PixelRect& r) {
    if (r.width() <= 0 || r.height() <= 0) return;
    // All four values are read before an axis is written, since writing it would change the map
    // for the next read.
    double x0 = PixelToX(r.left), x1 = PixelToX(r.right);
    double y0 = PixelToY(r.bottom), y1 = PixelToY(r.top);
    Bottom.SetMinMax(x0, x1);
    Left.SetMinMax(y0, y1);
    Changed();
}

}  // namespace zelk
