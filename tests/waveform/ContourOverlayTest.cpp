// A pitch contour over a wave chart: frames to the chart's pixels, the gaps
// of unvoiced frames left open, what the visible range cuts off, and the part
// a click lands on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "waveform/ContourOverlay.h"

namespace zelk {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A chart 300 x 100 pixels inside, showing x 0..3: 100 pixels per x unit.
// Its rows for the contour run from 6 (top) to 101 (bottom), the median at 54.
ChartModel chart(double xMin = 0, double xMax = 3) {
    ChartModel m;
    m.Inner = PixelRect{30, 4, 330, 104};
    m.Bottom.SetMinMax(xMin, xMax);
    return m;
}

// Frames 10 ms apart on a chart of 2 x units per second: frame k at pixel 30 + 2k.
ContourLine line(std::vector<double> semitones, double xPerSecond = 2, double hop = 0.01) {
    ContourLine l;
    l.semitones = std::move(semitones);
    l.hop = hop;
    l.xPerSecond = xPerSecond;
    return l;
}

std::vector<std::vector<QPoint>> pointsOf(const std::vector<QPolygon>& lines) {
    std::vector<std::vector<QPoint>> out;
    for (const QPolygon& l : lines) out.emplace_back(l.begin(), l.end());
    return out;
}

TEST(ContourOverlay, FramesLandOnTheChartsTimeAxisAndGapsStayOpen) {
    std::vector<double> late(60, 0.0);
    struct Case {
        const char* name;
        ChartModel model;
        ContourLine line;
        std::vector<std::vector<QPoint>> polylines;
    };
    const Case cases[] = {
        {"voiced throughout at the median: one line along the middle",
         chart(),
         line({0, 0, 0, 0, 0}),
         {{{30, 54}, {32, 54}, {34, 54}, {36, 54}, {38, 54}}}},
        {"an unvoiced frame breaks the line",
         chart(),
         line({0, 0, kNaN, 5, 5}),
         {{{30, 54}, {32, 54}}, {{36, 30}, {38, 30}}}},
        {"a voiced frame alone is a dash one pixel long",
         chart(),
         line({kNaN, kNaN, 0, kNaN}),
         {{{34, 54}, {35, 54}}}},
        {"ten semitones reach the edges; beyond them the line stays inside",
         chart(),
         line({10, -10, 20, -20}),
         {{{30, 6}, {32, 101}, {34, 6}, {36, 101}}}},
        {"a chart twice as long per second (a slower speed) spreads the frames",
         chart(),
         line({0, 0, 0}, 4),
         {{{30, 54}, {34, 54}, {38, 54}}}},
        {"frames closer than a pixel are one point",
         chart(),
         line(std::vector<double>(10, 0.0), 2, 0.001),
         {{{30, 54}, {31, 54}, {32, 54}}}},
        {"scrolled on to x 1..4: the frames before x 1 are not drawn",
         chart(1, 4),
         line(late),
         {{{30, 54}, {32, 54}, {34, 54}, {36, 54}, {38, 54}, {40, 54}, {42, 54}, {44, 54}, {46, 54}, {48, 54}}}},
        {"nothing voiced: nothing drawn", chart(), line({kNaN, kNaN}), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(pointsOf(contourPolylines(c.model, c.line)), c.polylines) << c.name;
}

TEST(ContourOverlay, AClickNearTheLineChoosesItsPartAcrossShortGaps) {
    // Frames 0..9 and 12..19 voiced (a 20 ms gap inside a word), 20..39
    // unvoiced (200 ms: a pause), 40..49 voiced five semitones up.
    std::vector<double> st(50, kNaN);
    for (int k = 0; k < 10; ++k) st[static_cast<std::size_t>(k)] = 0;
    for (int k = 12; k < 20; ++k) st[static_cast<std::size_t>(k)] = 0;
    for (int k = 40; k < 50; ++k) st[static_cast<std::size_t>(k)] = 5;
    const ContourLine l = line(st);
    struct Case {
        const char* name;
        ChartModel model;
        QPoint at;
        std::optional<ContourPart> part;
    };
    const Case cases[] = {
        {"on the first word", chart(), {40, 54}, ContourPart{0, 19, 0.0, 0.195}},
        {"four pixels off its line", chart(), {41, 58}, ContourPart{0, 19, 0.0, 0.195}},
        {"on the frames after the gap: the same word", chart(), {64, 55}, ContourPart{0, 19, 0.0, 0.195}},
        {"on the word after the pause", chart(), {120, 30}, ContourPart{40, 49, 0.395, 0.495}},
        {"too far below the line", chart(), {40, 70}, std::nullopt},
        {"in the pause", chart(), {90, 54}, std::nullopt},
        {"where the first word would be, scrolled out of sight", chart(0.5, 3.5), {30, 54}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ContourPart> got = contourPartAt(c.model, l, c.at);
        ASSERT_EQ(got.has_value(), c.part.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->first, c.part->first) << c.name;
        EXPECT_EQ(got->last, c.part->last) << c.name;
        EXPECT_NEAR(got->from, c.part->from, 1e-9) << c.name;
        EXPECT_NEAR(got->to, c.part->to, 1e-9) << c.name;
    }
}

}  // namespace
}  // namespace zelk
