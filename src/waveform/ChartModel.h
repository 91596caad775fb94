#pragma once
// The state of one waveform chart without any painting: a bottom and a left
// axis, one line series, the inner (plot) rectangle in pixels, and the maps
// between pixels and axis values. The Chart widget paints it; the wave views
// and their tests work on it directly.
#include <QPointF>
#include <QRect>

#include <cstdint>
#include <functional>
#include <vector>

namespace zelk {

// A manual axis. Like the designed charting facility, an axis refuses a
// minimum above its maximum (and the reverse), so callers order their writes.
struct ChartAxis {
    double Minimum = 0;
    double Maximum = 10;

    bool SetMinimum(double v);
    bool SetMaximum(double v);
    // Both, in the order that keeps minimum <= maximum at every step.
    bool SetMinMax(double min, double max);
    // Moves the whole range by delta.
    void Scroll(double delta) { SetMinMax(Minimum + delta, Maximum + delta); }
    double Range() const { return Maximum - Minimum; }
};

// Pixel rectangle with right and bottom as the first pixels outside.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool containsStrictly(int x, int y) const { return x > left && x < right && y > top && y < bottom; }
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    bool operator==(const PixelRect&) const = default;
};

class ChartModel {
public:
    ChartAxis Bottom;
    ChartAxis Left{-100, 100};
    PixelRect Inner{30, 4, 330, 104};
    // Zooming by dragging a rectangle with the mouse (the views forbid it).
    bool AllowZoom = true;
    // Called whenever something shown changed; the widget schedules a repaint.
    std::function<void()> OnChanged;

    // The series, in the order added (x never decreases in the wave views).
    const std::vector<QPointF>& Points() const { return points_; }
    std::size_t Count() const { return points_.size(); }
    void Clear();
    void AddXY(double x, double y);
    void Reserve(std::size_t n) { points_.reserve(n); }
    double MinX() const;
    double MaxX() const;
    double LastX() const { return points_.empty() ? 0 : points_.back().x(); }

    // Axis value <-> pixel, as the charting facility computes them.
    int XToPixel(double x) const;
    int YToPixel(double y) const;
    double PixelToX(int px) const;
    double PixelToY(int py) const;

    // Both axes take the values at the rectangle's edges.
    void ZoomToRect(const PixelRect& r);

    void Changed() const {
        if (OnChanged) OnChanged();
    }

private:
    std::vector<QPointF> points_;
};

}  // namespace zelk
