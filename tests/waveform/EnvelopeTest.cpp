// The engine half of the wave views: min/max groups, scrolling, position maps.
#include <gtest/gtest.h>

#include <algorithm>

#include "WaveTestSupport.h"
#include "waveform/WaveEnvelope.h"

namespace zelk {
namespace {

// The four points each group must leave, computed from the samples alone.
std::vector<QPointF> expectedPoints(const std::vector<std::int16_t>& s, int groupSize) {
    std::vector<QPointF> pts{{0, 0}};
    double x = 0;
    // Only groups that a later sample closed are drawn.
    for (std::size_t g = 0; (g + 1) * groupSize < s.size(); ++g) {
        auto from = s.begin() + static_cast<std::ptrdiff_t>(g * groupSize);
        auto to = from + groupSize;
        x += kGroupStep;
        pts.emplace_back(x, scaledSample(*from));
        pts.emplace_back(x, scaledSample(*std::max_element(from, to)));
        pts.emplace_back(x, scaledSample(*std::min_element(from, to)));
        pts.emplace_back(x, scaledSample(*(to - 1)));
    }
    return pts;
}

void expectSame(const std::vector<QPointF>& got, const std::vector<QPointF>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x(), want[i].x(), 1e-9) << "point " << i;
        EXPECT_EQ(got[i].y(), want[i].y()) << "point " << i;
    }
}

struct GroupCase {
    int ratio;
    int groupSize;
};

class EnvelopeGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(EnvelopeGroups, FourPointsPerGroupAcrossBufferBoundaries) {
    const auto [ratio, groupSize] = GetParam();
    // Five device buffers of 2048 samples; groups straddle the buffer edges.
    const auto s = test::bursts(5 * 2048, 1500);
    ChartModel chart;
    chart.Bottom.SetMinMax(0, 100);
    WaveEnvelope env;
    for (std::size_t off = 0; off < s.size(); off += 2048) env.Append(chart, s.data() + off, 2048, ratio);
    expectSame(chart.Points(), expectedPoints(s, groupSize));
    EXPECT_EQ(env.Counter(), static_cast<int>(s.size() % groupSize));
    EXPECT_EQ(viewTotal(chart), static_cast<ViewBytes>(chart.Count() - 1) * 44);
}

INSTANTIATE_TEST_SUITE_P(Ratios, EnvelopeGroups,
                         ::testing::Values(GroupCase{1, 88}, GroupCase{2, 44}, GroupCase{3, 29}));

TEST(Envelope, OneDeviceBufferAtRatioOneMakes23Groups) {
    const auto s = test::bursts(2048, 700);
    ChartModel chart;
    WaveEnvelope env;
    env.Append(chart, s.data(), s.size(), 1);
    // 24 group starts: the first adds (0, 0), each later one draws the group before.
    EXPECT_EQ(chart.Count(), 1u + 23 * 4);
    EXPECT_EQ(viewTotal(chart), 92 * 44);
}

TEST(Envelope, TakesAtMost2048SamplesPerCall) {
    const auto s = test::bursts(5000, 700);
    ChartModel a, b;
    WaveEnvelope ea, eb;
    ea.Append(a, s.data(), 5000, 1);
    eb.Append(b, s.data(), 2048, 1);
    EXPECT_EQ(a.Count(), b.Count());
}

TEST(Envelope, ExtremeSamplesStayOnTheAxis) {
    std::vector<std::int16_t> s(200, 0);
    s[5] = 32767;
    s[6] = -32768;
    ChartModel chart;
    WaveEnvelope env;
    env.Append(chart, s.data(), s.size(), 1);
    EXPECT_EQ(chart.Points()[2].y(), 100);
    EXPECT_EQ(chart.Points()[3].y(), -100);
}

TEST(Envelope, StopsWhenTheViewTurnsBusy) {
    const auto s = test::bursts(2048, 700);
    ChartModel chart;
    WaveEnvelope env;
    bool busy = true;
    env.Append(chart, s.data(), s.size(), 1, &busy);
    EXPECT_EQ(chart.Count(), 0u);
}

TEST(Envelope, ScrollsForwardInSmallStepsAndBackInOneJump) {
    ChartModel chart;
    chart.Bottom.SetMinMax(0, 0.1);
    WaveEnvelope env;
    std::vector<std::int16_t> s(88 * 14, 100);
    env.Append(chart, s.data(), s.size(), 1);
    // Group 14 starts past 0.1 (x = 0.104): the axis moves on by one step of 0.02.
    EXPECT_NEAR(chart.Bottom.Minimum, 0.02, 1e-9);
    EXPECT_NEAR(chart.Bottom.Maximum, 0.12, 1e-9);

    // The learner moved the axis far to the right: the next group pulls it back to the sound.
    chart.Bottom.SetMinMax(5, 6);
    env.Append(chart, s.data(), 88, 1);
    EXPECT_NEAR(chart.Bottom.Minimum, chart.LastX(), 1e-9);
    EXPECT_NEAR(chart.Bottom.Range(), 1, 1e-9);
}

TEST(ChartAxis, RefusesAMinimumAboveTheMaximumAndOrdersRanges) {
    ChartAxis a;  // 0..10
    EXPECT_FALSE(a.SetMinimum(11));
    EXPECT_TRUE(a.SetMinMax(20, 30));  // maximum first
    EXPECT_EQ(a.Minimum, 20);
    EXPECT_EQ(a.Maximum, 30);
    EXPECT_TRUE(a.SetMinMax(0, 5));  // minimum first
    EXPECT_EQ(a.Maximum, 5);
    EXPECT_FALSE(a.SetMinMax(3, 2));
}

// posFromPixel / pixelFromPos, with the hundreds rule for long views.
struct MapCase {
    int x;
    int p0, p1;
    ViewBytes total;
    ViewBytes pos;
};

TEST(PositionMaps, PosFromPixelTable) {
    const MapCase cases[] = {
        {30, 30, 330, 3872, 0},        {330, 30, 330, 3872, 3872},  {180, 30, 330, 3872, 1936},
        {31, 30, 330, 3872, 12},       {32, 30, 330, 3872, 24},     // 25.8 -> 25 -> even 24
        {0, 30, 330, 3872, 0},         {500, 30, 330, 3872, 3872},  // clamped to the series
        {31, 30, 330, 100000, 332},    // 333.3 -> 332: still in bytes
        {31, 30, 330, 100001, 200},    // 1000 x 1 / 300 = 3 -> 2 -> x 100
        {180, 30, 330, 2000000, 1000000}, {329, 30, 330, 2000000, 1993200},
        {100, 30, 30, 3872, -1},       {100, 40, 30, 3872, -1},     {100, 30, 330, 0, -1},
    };
    for (const MapCase& c : cases)
        EXPECT_EQ(posFromPixel(c.x, c.p0, c.p1, c.total), c.pos)
            << "x " << c.x << " p0 " << c.p0 << " p1 " << c.p1 << " total " << c.total;
}

TEST(PositionMaps, PixelFromPosTable) {
    const MapCase cases[] = {
        {30, 30, 330, 3872, 0},      {330, 30, 330, 3872, 3872},  {180, 30, 330, 3872, 1936},
        {30, 30, 330, 3872, -50},    {330, 30, 330, 3872, 9999},  // clamped into the sound
        {255, 30, 330, 200000, 150050},  // both in hundreds: 30 + 300 x 1500 / 2000
        {30, 30, 330, 100001, 99},       // 99 div 100 = 0
        {-1, 30, 30, 3872, 10},      {-1, 30, 330, 0, 0},
    };
    for (const MapCase& c : cases)
        EXPECT_EQ(pixelFromPos(c.pos, c.p0, c.p1, c.total), c.x) << "pos " << c.pos << " total " << c.total;
}

TEST(PositionMaps, LongViewsGiveMultiplesOf200AndBothMapsAgree) {
    for (ViewBytes total : {3872, 99998, 100000, 100001, 1234567, 48000000}) {
        ViewBytes before = 0;
        for (int x = 30; x <= 330; ++x) {
            ViewBytes p = posFromPixel(x, 30, 330, total);
            EXPECT_EQ(p % 2, 0);
            if (total > 100000) {
                EXPECT_EQ(p % 200, 0) << total;
            }
            EXPECT_GE(p, before);
            before = p;
            // Back to a column no further than one pixel away.
            EXPECT_LE(std::abs(pixelFromPos(p, 30, 330, total) - x), 1) << total << " x " << x;
        }
    }
}

TEST(PositionMaps, SelectionToLessonRange) {
    // A sentence of 44100 lesson bytes drawn as 22000 view bytes.
    LessonRange r = selectionToLesson(100000, 144100, 22000, 5500, 11000);
    EXPECT_EQ(r.from, 100000 + 11025);
    EXPECT_EQ(r.to, 100000 + 22050);
    r = selectionToLesson(100000, 144100, 22000, 0, 22000);
    EXPECT_EQ(r.from, 100000);
    EXPECT_EQ(r.to, 144100);
}

}  // namespace
}  // namespace zelk
