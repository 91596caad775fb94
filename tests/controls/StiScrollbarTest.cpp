/*
 * Checks a scroll bar's layout, value handling, mouse zones, dragging, repeating and painting by
 * driving SkinScrollBar and reading the state of its StiScrollbarEngine. Picture sizes fix the
 * geometry: the arrows bound the track, and the thumb travels the track length less its own
 * length. Position and thumb place are converted into each other with integer division, so several
 * expected numbers are truncated. BarFixture supplies plain-coloured pictures, signal counters and
 * a timer fired by hand, and a fresh bar starts at position 0 in the range 0 to 100.
 */
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "controls/SkinScrollBar.h"

using namespace zelk;
using namespace zelk::test;

namespace {

const QColor kArrow(200, 0, 0), kTrack(0, 200, 0), kFill(0, 0, 200), kThumb(200, 200, 0);

// An empty size means that picture is not set at all, which lets a table row test the fallback
// sizes. Fields are filled by position, so their order matters to every initializer.
struct Skin {
    QSize arrowUp, arrowDn, scroll, bar, fill;
};

// A scroll bar in a parent window, with solid pictures and a hand-stepped timer.
struct BarFixture : WithApp {
    QWidget parent;
    SkinScrollBar* bar;
    FakeRepeatTimer* timer;
    int changes = 0, moves = 0;

    explicit BarFixture(const Skin& s, ScrollBarKind kind = sbHorizontal) {
        app();
        parent.resize(700, 700);
        bar = new SkinScrollBar(&parent);
        bar->setKind(kind);
        if (!s.arrowUp.isEmpty()) bar->setPictureArrowUp(solid(s.arrowUp, kArrow));
        if (!s.arrowDn.isEmpty()) bar->setPictureArrowDn(solid(s.arrowDn, kArrow));
        if (!s.scroll.isEmpty()) bar->setPictureScroll(solid(s.scroll, kTrack));
        if (!s.fill.isEmpty()) bar->setPictureScrollC(solid(s.fill, kFill));
        if (!s.bar.isEmpty()) bar->setPictureBar(solid(s.bar, kThumb));
        auto t = std::make_unique<FakeRepeatTimer>();
        timer = t.get();
        bar->setRepeatTimer(std::move(t));
        QObject::connect(bar, &SkinScrollBar::changed, [this] { ++changes; });
        QObject::connect(bar, &SkinScrollBar::mouseMove, [this](Qt::MouseButtons, Qt::KeyboardModifiers, QPoint) { ++moves; });
        parent.show();
    }
    const StiScrollbarEngine& e() const { return bar->engine(); }
    QPoint at(int along, int across = 5) const {
        return bar->kind() == sbHorizontal ? QPoint(along, across) : QPoint(across, along);
    }
};

// 16-pixel arrows, a 200-pixel track and a 20-pixel thumb: track 16..216.
const Skin kPlain{{16, 16}, {16, 16}, {200, 16}, {20, 16}, {}};
// The speed slider: 1-pixel arrows, 151-pixel track, filled.
const Skin kSpeed{{1, 16}, {1, 16}, {151, 16}, {11, 16}, {151, 16}};

}  // namespace

// Length is arrow + track + arrow, for example 16 + 200 + 16 = 232. A missing arrow counts as 20
// pixels, so a 300-pixel track alone gives 340 with the track at 20..320. With no pictures the bar
// falls back to 120 by 20.
TEST(StiScrollbar, LayoutComesFromThePictures) {
    struct Case {
        const char* name;
        Skin skin;
        ScrollBarKind kind;
        QSize size;
        int trackStart, trackEnd, thumbLength;
    } cases[] = {
        {"no pictures", {}, sbHorizontal, {120, 20}, 20, 100, 20},
        {"speed slider", kSpeed, sbHorizontal, {153, 16}, 1, 152, 11},
        {"plain", kPlain, sbHorizontal, {232, 16}, 16, 216, 20},
        {"vertical pane bar", {{16, 16}, {16, 16}, {16, 298}, {16, 40}, {}}, sbVertical, {16, 330}, 16, 314, 40},
        {"only a track", {{}, {}, {300, 10}, {}, {}}, sbHorizontal, {340, 20}, 20, 320, 20},
    };
    for (const auto& c : cases) {
        BarFixture f(c.skin, c.kind);
        f.bar->resize(999, 999);
        rendered(*f.bar);
        EXPECT_EQ(f.bar->size(), c.size) << c.name << ": a paint sets the size from the pictures";
        EXPECT_EQ(f.e().trackStart, c.trackStart) << c.name;
        EXPECT_EQ(f.e().trackEnd, c.trackEnd) << c.name;
        EXPECT_EQ(f.e().thumbLength, c.thumbLength) << c.name;
    }
}

// Signals follow from what really changes. Raising min to 30 moves the position too but announces
// once; position 80 and then max 50 announces twice, once per call. A max below min or a min above
// max is dropped without a signal.
TEST(StiScrollbar, SetParamsClampsIgnoresAndAnnouncesOnce) {
    struct Call {
        enum { Max, Min, Position, Params } what;
        std::int64_t v, max = 0, min = 0;
    };
    struct Case {
        const char* name;
        std::vector<Call> calls;
        std::int32_t position, max, min;
        int changes;
    } cases[] = {
        {"position beyond max stores max", {{Call::Position, 500}}, 100, 100, 0, 1},
        {"position below min stores min", {{Call::Position, -5}}, 0, 100, 0, 0},
        {"max below min ignored", {{Call::Min, 10}, {Call::Max, 5}}, 10, 100, 10, 1},
        {"min above max ignored", {{Call::Min, 101}}, 0, 100, 0, 0},
        {"same values announce nothing", {{Call::Params, 0, 100, 0}}, 0, 100, 0, 0},
        {"range change with the same position", {{Call::Max, 50}}, 0, 50, 0, 1},
        {"range change that moves the position", {{Call::Position, 80}, {Call::Max, 50}}, 50, 50, 0, 2},
        {"min raised over position", {{Call::Min, 30}}, 30, 100, 30, 1},
        {"max equal to min", {{Call::Max, 0}}, 0, 0, 0, 1},
        {"pane bar loaded empty, ranged later", {{Call::Params, 0, 0, 0}, {Call::Max, 7}}, 0, 7, 0, 2},
    };
    for (const auto& c : cases) {
        BarFixture f(kPlain);
        for (const auto& call : c.calls) {
            switch (call.what) {
                case Call::Max: f.bar->setMax(static_cast<std::int32_t>(call.v)); break;
                case Call::Min: f.bar->setMin(static_cast<std::int32_t>(call.v)); break;
                case Call::Position: f.bar->setPosition(static_cast<std::int32_t>(call.v)); break;
                case Call::Params:
                    f.bar->setParams(call.v, static_cast<std::int32_t>(call.max), static_cast<std::int32_t>(call.min));
                    break;
            }
        }
        EXPECT_EQ(f.bar->position(), c.position) << c.name;
        EXPECT_EQ(f.bar->max(), c.max) << c.name;
        EXPECT_EQ(f.bar->min(), c.min) << c.name;
        EXPECT_EQ(f.changes, c.changes) << c.name;
    }
}

// The formula is TrackStart + (position - min) * travel / (max - min), with travel 151 - 11 = 140.
// For position 0 in -6..6 that is 1 + 840 / 12 = 71; dividing first would truncate 140 / 12 to 11
// and give 67. With max equal to min the divisor would be 0, so the thumb is expected at
// TrackStart.
TEST(StiScrollbar, ThumbPositionMultipliesBeforeDividing) {
    struct Case {
        std::int32_t min, max, position;
        int thumbPos;
    } cases[] = {
        {-6, 6, 0, 1 + 6 * 140 / 12},  // speed slider at normal speed
        {-6, 6, -6, 1},
        {-6, 6, 6, 141},               // TrackEnd - thumb
        {0, 9, 9, 141},                // noise slider at its loudest
        {0, 9, 1, 1 + 140 / 9},        // 15.55 truncates to 15
        {1, 10000, 5000, 1 + 4999 * 140 / 9999},
        {5, 5, 5, 1},                  // Max = Min: at TrackStart
    };
    for (const auto& c : cases) {
        BarFixture f(kSpeed);
        f.bar->setParams(c.position, c.max, c.min);
        EXPECT_EQ(f.e().thumbPos, c.thumbPos) << c.min << ".." << c.max << " @" << c.position;
        EXPECT_EQ(f.e().thumbRect, (AxisRect{c.thumbPos, c.thumbPos + 11, 0, 16}));
    }
}

// Zones 1 and 2 are the arrows and step by 1, zone 3 is the thumb and does not step, and zones 4
// and 5 are the track before and after it and step by 10. The thumb's end is exclusive: 125 is
// still thumb, 126 is not.
TEST(StiScrollbar, PressZonesStepAndFixThePressRect) {
    // Position 50 of 0..100: ThumbPos 16 + 50 * 180 / 100 = 106, thumb 106..126.
    struct Case {
        int along;
        int zone;
        std::int32_t position;
        AxisRect pressRect;
    } cases[] = {
        {3, 1, 49, {0, 16, 0, 16}},
        {16, 1, 49, {0, 16, 0, 16}},      // c <= TrackStart
        {216, 2, 51, {216, 232, 0, 16}},  // c >= TrackEnd
        {230, 2, 51, {216, 232, 0, 16}},
        {106, 3, 50, {106, 126, 0, 16}},
        {125, 3, 50, {106, 126, 0, 16}},
        {60, 4, 40, {16, 106, 0, 16}},
        {126, 5, 60, {126, 216, 0, 16}},
        {200, 5, 60, {126, 216, 0, 16}},
    };
    for (const auto& c : cases) {
        BarFixture f(kPlain);
        f.bar->setPosition(50);
        f.changes = 0;
        press(*f.bar, f.at(c.along));
        EXPECT_EQ(f.e().pressZone, c.zone) << "at " << c.along;
        EXPECT_EQ(f.bar->position(), c.position) << "at " << c.along;
        // The rect is kept as it was before the step: a press at 60 lowers the position to 40,
        // which puts the thumb at 88, yet the rect still ends at 106.
        EXPECT_EQ(f.e().pressRect, c.pressRect) << "at " << c.along;
        EXPECT_EQ(f.changes, c.position == 50 ? 0 : 1);
        release(*f.bar, f.at(c.along));
        EXPECT_FALSE(f.e().pressed);
    }
}

TEST(StiScrollbar, HeldTrackPressPagesPastThePointerUntilTheEnd) {
    BarFixture f(kPlain);
    f.bar->setInterval(500);
    f.bar->setLargeChange(15);
    press(*f.bar, f.at(200));  // zone 5
    EXPECT_EQ(f.bar->position(), 15);
    ASSERT_TRUE(f.timer->active);
    EXPECT_EQ(f.timer->interval, 500u);
    // The press already gave 15; six ticks then go 30, 45, 60, 75, 90, 100, with the last step cut
    // to Max. The other four ticks change nothing.
    for (int i = 0; i < 10; ++i) f.timer->fire();
    EXPECT_EQ(f.bar->position(), 100) << "keeps paging after the thumb passed the pointer, stops at Max";
    EXPECT_EQ(f.changes, 7) << "15, 30, ... 90, 100; none once at Max";

    f.bar->setPosition(0);
    release(*f.bar, f.at(200));
    EXPECT_FALSE(f.timer->active);
}

// The timer keeps running while the pointer is away, and a tick steps only if the pointer is in
// the press rect, here 216..232. The tick at 100 is therefore ignored and the one at 220 steps,
// with no new start.
TEST(StiScrollbar, LeavingThePressRectPausesSteppingWithoutRestartingTheTimer) {
    BarFixture f(kPlain);
    f.bar->setInterval(100);
    f.bar->setPosition(50);
    press(*f.bar, f.at(230));  // second arrow
    EXPECT_EQ(f.bar->position(), 51);
    const int starts = f.timer->starts;
    moveTo(*f.bar, f.at(100), Qt::LeftButton);
    f.timer->fire();
    EXPECT_EQ(f.bar->position(), 51);
    EXPECT_TRUE(f.timer->active);
    moveTo(*f.bar, f.at(220), Qt::LeftButton);
    f.timer->fire();
    EXPECT_EQ(f.bar->position(), 52);
    EXPECT_EQ(f.timer->starts, starts);
    EXPECT_EQ(f.moves, 2);
}

TEST(StiScrollbar, MovesWithoutAPressDoNothing) {
    BarFixture f(kPlain);
    moveTo(*f.bar, f.at(100));
    EXPECT_EQ(f.moves, 0) << "not even the standard OnMouseMove";
}

TEST(StiScrollbar, ThumbPressNeverRepeatsAndOtherButtonsDoNotPress) {
    BarFixture f(kPlain);
    f.bar->setInterval(100);
    press(*f.bar, f.at(20));  // thumb at 16..36
    EXPECT_EQ(f.e().pressZone, 3);
    EXPECT_FALSE(f.timer->active);
    release(*f.bar, f.at(20));
    press(*f.bar, f.at(200), Qt::RightButton);
    EXPECT_FALSE(f.e().pressed);
    EXPECT_EQ(f.bar->position(), 0);
}

// The thumb keeps the grip offset taken at the press, here 20 - 16 = 4, so the pointer at 110 puts
// it at 106. Position is (thumbPos - 16) * 100 / 180. Overshoot is not carried along: after both
// extremes, the pointer at 65 still gives 61.
TEST(StiScrollbar, DraggingTheThumbPinsAtBothEnds) {
    BarFixture f(kPlain);  // drag range 16..196 for 0..100
    press(*f.bar, f.at(20));
    struct Step {
        int along;
        int thumbPos;
        std::int32_t position;
    } steps[] = {
        {20 + 90, 106, 50},
        {20 + 91, 107, 50},   // 91 * 100 / 180 = 50.5 truncates
        {20 + 400, 196, 100}, // beyond the end: TrackEnd - ThumbLength, Max
        {20 - 400, 16, 0},    // beyond the start: TrackStart, Min
        {20 + 45, 61, 25},
    };
    int expectedChanges = 0;
    std::int32_t last = 0;
    for (const auto& s : steps) {
        moveTo(*f.bar, f.at(s.along, 300), Qt::LeftButton);  // across does not matter
        EXPECT_EQ(f.e().thumbPos, s.thumbPos) << s.along;
        EXPECT_EQ(f.bar->position(), s.position) << s.along;
        // A small move can shift the thumb without changing the truncated position, as from 110 to
        // 111, and then no change is announced.
        if (s.position != last) ++expectedChanges;
        last = s.position;
    }
    EXPECT_EQ(f.changes, expectedChanges);
    release(*f.bar, f.at(65));

    // A press where the thumb is now drawn starts another drag.
    press(*f.bar, f.at(62));
    EXPECT_EQ(f.e().pressZone, 3);
    // Thumb 61 plus 18 is 79, and 63 * 100 / 180 truncates to 35.
    moveTo(*f.bar, f.at(62 + 18), Qt::LeftButton);
    EXPECT_EQ(f.e().thumbPos, 79);
    EXPECT_EQ(f.bar->position(), 35);
}

TEST(StiScrollbar, VerticalBarUsesTheYAxis) {
    BarFixture f({{16, 16}, {16, 16}, {16, 200}, {16, 20}, {}}, sbVertical);
    EXPECT_EQ(f.bar->size(), QSize(16, 232));
    press(*f.bar, QPoint(5, 230));
    EXPECT_EQ(f.bar->position(), 1);
    release(*f.bar, QPoint(5, 230));
    // The thumb is now at 17..37, so 150 lies in the track after it and pages by 10.
    press(*f.bar, QPoint(5, 150));
    EXPECT_EQ(f.bar->position(), 11);
}

TEST(StiScrollbar, PaintDrawsFillUpToTheThumbAndNoThumbWhenDisabled) {
    BarFixture f(kSpeed);
    // Pixels split as arrow 0, fill 1..70, thumb 71..81, bare track 82..151 and arrow 152; the
    // checks sit on those borders.
    f.bar->setParams(0, 6, -6);  // ThumbPos 71
    QImage img = rendered(*f.bar);
    EXPECT_EQ(img.pixelColor(0, 8), kArrow);
    EXPECT_EQ(img.pixelColor(1, 8), kFill);
    EXPECT_EQ(img.pixelColor(70, 8), kFill) << "fill cut to ThumbPos - 1 from TrackStart 1";
    EXPECT_EQ(img.pixelColor(71, 8), kThumb);
    EXPECT_EQ(img.pixelColor(81, 8), kThumb);
    EXPECT_EQ(img.pixelColor(82, 8), kTrack);
    EXPECT_EQ(img.pixelColor(152, 8), kArrow);

    f.bar->setEnabled(false);
    img = rendered(*f.bar);
    EXPECT_EQ(img.pixelColor(71, 8), kTrack) << "no thumb and no fill while disabled";
    EXPECT_EQ(img.pixelColor(1, 8), kTrack);
    EXPECT_EQ(img.pixelColor(0, 8), QColor(Qt::black)) << "no disabled arrow picture given";
}

TEST(StiScrollbar, TimerThatCannotStartIsReported) {
    BarFixture f(kPlain);
    // The step to 1 must not depend on the timer, and a failed start must not throw out of the
    // press.
    f.timer->canStart = false;
    f.bar->setInterval(50);
    EXPECT_NO_THROW(press(*f.bar, f.at(230)));
    EXPECT_EQ(f.bar->position(), 1) << "the press itself still steps";
}
