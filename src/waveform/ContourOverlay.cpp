/*
 * Turns a pitch contour of one value per frame into pixels on a wave chart, finds the voiced part
 * near a point and paints the line. Drawing and hit testing use the same frame-to-pixel mapping
 * and skip the same frames, so a click is measured against the line as it is seen. Nothing is kept
 * between calls: the polylines are rebuilt from the chart's current axis.
 */
#include "waveform/ContourOverlay.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelk {

namespace {

bool voicedAt(const ContourLine& line, std::size_t k) { return k < line.semitones.size() && !std::isnan(line.semitones[k]); }

bool visible(const ChartModel& model, double x) { return x >= model.Bottom.Minimum && x <= model.Bottom.Maximum; }

double distanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double len2 = QPointF::dotProduct(d, d);
    // Held between the two ends; a segment of zero length takes t = 0 and so gives the distance to
    // a, which lone frames rely on.
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0) : 0.0;
    const QPointF q = a + t * d - p;
    return std::hypot(q.x(), q.y());
}

}  // namespace

// Higher pitch gives a smaller row. An inner rectangle from 4 to 104 leaves rows 6 to 101, middle
// 53.5, half 47.5; with halfSpan 10, 5 semitones give 29.75, so row 30.
int contourY(const ChartModel& model, const ContourLine& line, double semitones) {
    const PixelRect& r = model.Inner;
    const int top = r.top + 2, bottom = r.bottom - 3;
    if (bottom <= top) return top;
    const double middle = (top + bottom) / 2.0, half = (bottom - top) / 2.0;
    const double span = line.halfSpan > 0 ? line.halfSpan : 1;
    return std::clamp(static_cast<int>(std::lround(middle - semitones / span * half)), top, bottom);
}

std::vector<QPolygon> contourPolylines(const ChartModel& model, const ContourLine& line) {
    std::vector<QPolygon> out;
    QPolygon current;
    auto close = [&] {
        // Also covers a run of several frames that all fell on one pixel, since repeated points
        // are dropped below.
        if (current.size() == 1) current.append(current.front() + QPoint(1, 0));
        if (!current.isEmpty()) out.push_back(current);
        current.clear();
    };
    for (std::size_t k = 0; k < line.semitones.size(); ++k) {
        const double x = contourX(line, k);
        if (!voicedAt(line, k) || !visible(model, x)) {
            close();
            continue;
        }
        const QPoint p(model.XToPixel(x), contourY(model, line, line.semitones[k]));
        if (current.isEmpty() || current.back() != p) current.append(p);
    }
    close();
    return out;
}

std::optional<ContourPart> contourPartAt(const ChartModel& model, const ContourLine& line, QPoint at, int tolerance) {
    // The voiced run nearest to the point, if it comes within the tolerance.
    double best = std::numeric_limits<double>::infinity();
    std::size_t hit = 0;
    bool found = false;
    const QPointF p(at);
    auto pixel = [&](std::size_t k) {
        return QPointF(model.XToPixel(contourX(line, k)), contourY(model, line, line.semitones[k]));
    };
    for (std::size_t k = 0; k < line.semitones.size(); ++k) {
        if (!voicedAt(line, k) || !visible(model, contourX(line, k))) continue;
        // Joined only where contourPolylines joins too, so a click in an unvoiced gap is not
        // measured to a line across it.
        const bool joined = k + 1 < line.semitones.size() && voicedAt(line, k + 1) && visible(model, contourX(line, k + 1));
        const double d = joined ? distanceToSegment(p, pixel(k), pixel(k + 1)) : distanceToSegment(p, pixel(k), pixel(k));
        if (d < best) best = d, hit = k, found = true;
    }
    if (!found || best > tolerance) return std::nullopt;

    // Widen the hit frame to its part: voiced runs joined across short gaps.
    const auto bridge = static_cast<std::size_t>(std::floor(kPartBridgeSeconds / (line.hop > 0 ? line.hop : 0.01)));
    // Returns the last voiced frame reached. A hop of 0.02 gives a bridge of 7: a gap of 7 frames
    // is crossed, an eighth ends the part. Visibility is not tested, so a part may run past the
    // shown range.
    auto extend = [&](std::size_t k, int step) {
        std::size_t edge = k;
        std::size_t gap = 0;
        for (std::ptrdiff_t j = static_cast<std::ptrdiff_t>(k) + step;
             j >= 0 && j < static_cast<std::ptrdiff_t>(line.semitones.size()); j += step) {
            if (voicedAt(line, static_cast<std::size_t>(j))) {
                edge = static_cast<std::size_t>(j);
                gap = 0;
            } else if (++gap > bridge) {
                break;
            }
        }
        return edge;
    };
    ContourPart part;
    part.first = extend(hit, -1);
    part.last = extend(hit, +1);
    // Half a hop is added on either side: frames 3 to 5 at a hop of 0.01 span 0.025 to 0.055.
    // Frame 0 would start below zero, hence the clamp.
    part.from = std::max(0.0, (static_cast<double>(part.first) - 0.5) * line.hop);
    part.to = (static_cast<double>(part.last) + 0.5) * line.hop;
    return part;
}

void paintContour(QPainter& p, const ChartModel& model, const ContourLine& line, QColor colour) {
    const std::vector<QPolygon> lines = contourPolylines(model, line);
    if (lines.empty()) return;
    const PixelRect& r = model.Inner;
    p.save();
    p.setClipRect(QRect(r.left + 1, r.top + 1, r.width() - 2, r.height() - 2));
    p.setRenderHint(QPainter::Antialiasing, false);
    // All white edges go down before any colour, so one run's edge cannot cover a neighbour's
    // line.
    p.setPen(QPen(QColor(255, 255, 255), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const QPolygon& l : lines) p.drawPolyline(l);
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const QPolygon& l : lines) p.drawPolyline(l);
    p.restore();
}

}  // namespace zelk
