/*
 * Draws a series of points with its axes and turns mouse input into zooming and signals. The model
 * holds the points, the axis ranges and the inner plot rectangle, and a change it reports requests
 * a repaint. Painting goes from the background through axes, series and hooks to the zoom frame,
 * so later steps cover earlier ones. A mouse press is offered to OnPressFirst first; if that takes
 * it, the button starts no zoom and its press and release send no signals.
 */
#include "waveform/Chart.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <climits>
#include <cmath>

namespace zelk {

namespace {
constexpr int kLabelWidth = 30;   // left axis labels
constexpr int kLabelHeight = 14;  // bottom axis labels
constexpr int kMarginTop = 7;     // half a label above the top line
constexpr int kMarginRight = 12;  // half the last bottom label

// A tick step of 1, 2 or 5 times a power of ten giving at most `most` ticks.
double tickStep(double range, int most) {
    // Without this the logarithm below could get zero or a negative number.
    if (range <= 0 || most < 1) return 1;
    double raw = range / most;
    double p = std::pow(10.0, std::floor(std::log10(raw)));
    // With range 3.2 and at most 10 ticks, raw is 0.32 and p is 0.1; 0.1 and 0.2 are too small, so
    // the step is 0.5.
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw) return m * p;
    return 10 * p;
}
}  // namespace

Chart::Chart(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the widget before painting, so paintEvent has to cover the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    model_.OnChanged = [this] { update(); };
    layoutInner();
}

void Chart::setBackImage(const QImage& image) {
    back_ = image;
    update();
}

void Chart::setSeriesColor(QColor c) {
    seriesColor_ = c;
    update();
}

void Chart::layoutInner() {
    // A widget of 400 by 200 gets left 30, top 7, right 388 and bottom 184. The max calls keep the
    // plot at least one pixel wide and high when the widget is smaller than its margins.
    model_.Inner = PixelRect{kLabelWidth, kMarginTop, std::max(kLabelWidth + 1, width() - kMarginRight),
                             std::max(kMarginTop + 1, height() - kLabelHeight - 2)};
}

void Chart::resizeEvent(QResizeEvent*) {
    layoutInner();
}

void Chart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (back_.isNull())
        p.fillRect(rect(), QColor(0xF6, 0xF8, 0xFB));
    else
        p.drawImage(rect(), back_);
    const PixelRect& r = model_.Inner;
    p.fillRect(QRect(r.left, r.top, r.width(), r.height()), Qt::white);
    drawAxes(p);
    if (OnBeforeDrawSeries) OnBeforeDrawSeries(p);
    drawSeries(p);
    if (OnAfterDrawValues) OnAfterDrawValues(p);
    if (OnOverlay) OnOverlay(p);
    if (zooming_) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        // The rectangle is normalized because the mouse may be left of or above the starting
        // point.
        p.drawRect(QRect(zoomFrom_, zoomTo_).normalized());
    }
}

void Chart::drawAxes(QPainter& p) const {
    const PixelRect& r = model_.Inner;
    QFont f = font();
    f.setPixelSize(10);
    p.setFont(f);
    const QColor grid(0xE3, 0xE9, 0xF0), label(0x5A, 0x6B, 0x7D);
    // Left axis: -100, 0, 100 are enough to read the loudness.
    for (int v : {-100, -50, 0, 50, 100}) {
        int y = model_.YToPixel(v);
        p.setPen(v == 0 ? QColor(0xC5, 0xD0, 0xDC) : grid);
        p.drawLine(r.left, y, r.right - 1, y);
        if (v % 100 == 0) {
            p.setPen(label);
            p.drawText(QRect(0, y - 7, kLabelWidth - 3, 14), Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
        }
    }
    // Bottom axis in x units, about one label per 60 pixels.
    const ChartAxis& b = model_.Bottom;
    double step = tickStep(b.Range(), std::max(1, r.width() / 60));
    // Starts at the first multiple of the step inside the range: minimum 0.3 with step 0.5 starts
    // at 0.5. The small tolerance keeps a tick on the maximum from being lost to rounding as t
    // adds up.
    for (double t = std::ceil(b.Minimum / step) * step; t <= b.Maximum + 1e-9; t += step) {
        int x = model_.XToPixel(t);
        p.setPen(grid);
        p.drawLine(x, r.top, x, r.bottom - 1);
        p.setPen(label);
        p.drawText(QRect(x - 30, r.bottom + 1, 60, kLabelHeight), Qt::AlignHCenter | Qt::AlignTop,
                   BottomLabel ? BottomLabel(t) : QString::number(t, 'g', 4));
    }
    p.setPen(QColor(0xB8, 0xC7, 0xD8));
    p.drawRect(QRect(r.left, r.top, r.width() - 1, r.height() - 1));
}

// The visible points only; where several points fall on one pixel column,
// the column keeps its first, highest, lowest and last point, so a long
// sound costs what the chart is wide, not what it is long.
void Chart::drawSeries(QPainter& p) {
    const auto& pts = model_.Points();
    lastDrawn_ = 0;
    if (pts.size() < 2) return;
    const double x0 = model_.Bottom.Minimum, x1 = model_.Bottom.Maximum;
    // Both binary searches rely on the points being sorted by x.
    auto from = std::lower_bound(pts.begin(), pts.end(), x0, [](const QPointF& a, double v) { return a.x() < v; });
    auto to = std::upper_bound(pts.begin(), pts.end(), x1, [](double v, const QPointF& a) { return v < a.x(); });
    // One more point on each side lets the line run to the edges of the plot; the clip below cuts
    // off the excess.
    if (from != pts.begin()) --from;
    if (to != pts.end()) ++to;
    QPolygon line;
    line.reserve(static_cast<int>(std::min<std::ptrdiff_t>(to - from, 4 * (model_.Inner.width() + 2))));
    // INT32_MIN means that no column has been started, so the first flush adds nothing.
    int column = INT32_MIN, hi = 0, lo = 0, last = 0;
    // Completes a column whose first point is already in the line, leaving out a point equal to
    // the one before it. Heights 50, 20, 80, 60 in one column give all four points, while a flat
    // column gives one. Pixel y grows downwards, so hi is the smallest value.
    auto flush = [&] {
        if (column == INT32_MIN) return;
        if (hi != line.back().y()) line.append(QPoint(column, hi));
        if (lo != hi) line.append(QPoint(column, lo));
        if (last != lo) line.append(QPoint(column, last));
    };
    for (auto it = from; it != to; ++it) {
        int x = model_.XToPixel(it->x()), y = model_.YToPixel(it->y());
        if (x != column) {
            flush();
            column = x;
            line.append(QPoint(x, y));
            hi = lo = last = y;
        } else {
            hi = std::min(hi, y);
            lo = std::max(lo, y);
            last = y;
        }
    }
    // The loop flushes a column only when the next one begins, so the last column needs this call.
    flush();
    const PixelRect& r = model_.Inner;
    p.save();
    p.setClipRect(QRect(r.left + 1, r.top + 1, r.width() - 2, r.height() - 2));
    p.setPen(QPen(seriesColor_, 1));
    p.drawPolyline(line);
    p.restore();
    lastDrawn_ = line.size();
}

void Chart::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (OnPressFirst && OnPressFirst(e->button(), pos)) {
        // Remembered per button, so that the matching release is swallowed too.
        takenPress_ |= e->button();
        return;
    }
    if (model_.AllowZoom && e->button() == Qt::LeftButton) {
        zooming_ = true;
        zoomFrom_ = zoomTo_ = pos;
    }
    emit mouseDown(e->button(), pos);
}

void Chart::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (takenPress_ & e->buttons()) return;  // a drag after a taken press is no selection
    if (zooming_) {
        zoomTo_ = pos;
        update();
    }
    emit mouseMove(e->buttons(), pos);
}

void Chart::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (takenPress_ & e->button()) {
        takenPress_ &= ~Qt::MouseButtons(e->button());
        return;
    }
    // Moving two pixels or less changes no range, and neither does a drag to the right that does
    // not also go down. Undoing sets the bottom axis to run from 0 to the largest x, with at least
    // 0.001 so that the range is not empty.
    if (zooming_ && e->button() == Qt::LeftButton) {
        zooming_ = false;
        // Dragged right and down: zoom there; dragged back: undo the zoom.
        if (pos.x() > zoomFrom_.x() + 2 && pos.y() > zoomFrom_.y() + 2)
            model_.ZoomToRect({zoomFrom_.x(), zoomFrom_.y(), pos.x(), pos.y()});
        else if (pos.x() < zoomFrom_.x() - 2)
            model_.Bottom.SetMinMax(0, std::max(model_.MaxX(), 0.001));
        // Needed in each case, because the dotted frame has to disappear even when the range stays
        // the same.
        update();
    }
    emit mouseUp(e->button(), pos);
}

}  // namespace zelk
