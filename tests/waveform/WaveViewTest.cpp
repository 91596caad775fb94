// A wave view bound to a real chart and real images, offscreen.
#include <gtest/gtest.h>

#include <memory>

#include "WaveTestSupport.h"
#include "controls/SkinPainter.h"
#include "waveform/WaveView.h"

namespace zelk {
namespace {

using skin::Picture;

// A screen part with one chart, its six zoom images and the two play images.
struct ChartPanel {
    // Owns the chart and all images as their Qt parent; the pointers below only refer to them.
    std::unique_ptr<QWidget> host;
    Chart* chart;
    ViewImage *resetDn, *resetUp, *outDn, *outUp, *inDn, *inUp, *playUp, *playDn;

    // Inner width 375.
    explicit ChartPanel(QSize size = {417, 124}) {
        host = std::make_unique<QWidget>();
        // Adds a strip of 30 pixels above the chart, where the images sit without covering it.
        host->resize(size.width(), size.height() + 30);
        chart = new Chart(host.get());
        chart->setGeometry(0, 30, size.width(), size.height());
        auto image = [&](Picture p, int x) {
            auto* i = new ViewImage(host.get(), skin::paintPicture(p));
            i->move(x, 4);
            return i;
        };
        // In each pair the normal image is created after the pressed one at the same place, so it
        // lies on top.
        inDn = image(Picture::ZoomInDn, 200);
        inUp = image(Picture::ZoomInUp, 200);
        outDn = image(Picture::ZoomOutDn, 224);
        outUp = image(Picture::ZoomOutUp, 224);
        resetDn = image(Picture::ZoomResetDn, 248);
        resetUp = image(Picture::ZoomResetUp, 248);
        playDn = image(Picture::ZoomPlayDn, 280);
        playUp = image(Picture::ZoomPlayUp, 280);
        host->show();
    }
    // Leaves out the play images; a test that needs them calls SetPlayImages itself.
    void bind(WaveView& view) { view.BindView(chart, resetDn, resetUp, outDn, outUp, inDn, inUp); }
};

// WithApp is a base class because bases are built before members: the QApplication must exist
// before ChartPanel creates its first widget.
struct WaveViewFixture : ::testing::Test, test::WithApp {
    ChartPanel panel;
    // Declared after the panel and so destroyed first, while the chart it is bound to still
    // exists.
    WaveView view;
    void SetUp() override { panel.bind(view); }
    // n device buffers of 2048 samples of test sound.
    void append(int buffers, int ratio = 1) {
        // The signal starts afresh with each call, but the view goes on from its open group. At
        // ratio 1 a group has 88 samples, so 20 buffers close 40959 / 88 = 465 groups.
        const auto s = test::bursts(static_cast<std::size_t>(buffers) * 2048, 1800);
        for (int b = 0; b < buffers; ++b) view.AppendSamples(s.data() + b * 2048, 2048, ratio);
    }
    const PixelRect& inner() const { return panel.chart->model().Inner; }
    // Pressed, the image looks pressed and stays up, so the release comes
    // back to it as the window system sends it (to the widget pressed).
    void click(ViewImage* up, ViewImage* dn) {
        // Kept to check that the release gives the image its own picture back.
        const QImage own = up->picture();
        test::sendMouse(*up, QEvent::MouseButtonPress, {5, 5});
        EXPECT_TRUE(up->isVisible());
        EXPECT_EQ(up->picture(), dn->picture());
        test::sendMouse(*up, QEvent::MouseButtonRelease, {5, 5});
        EXPECT_EQ(up->picture(), own);
    }
};

TEST_F(WaveViewFixture, BindingResetsToAnEmptyDisabledViewWithHiddenImages) {
    EXPECT_FALSE(panel.chart->model().AllowZoom);
    EXPECT_EQ(panel.chart->model().Bottom.Minimum, 0);
    EXPECT_EQ(panel.chart->model().Bottom.Maximum, 10);
    EXPECT_EQ(panel.chart->model().Left.Minimum, -100);
    EXPECT_FALSE(view.Enabled);
    for (ViewImage* i : {panel.resetDn, panel.resetUp, panel.outDn, panel.outUp, panel.inDn, panel.inUp})
        EXPECT_FALSE(i->isVisible());
    // The argument becomes the end of the bottom axis.
    view.ResetView(3.5);
    EXPECT_EQ(panel.chart->model().Bottom.Maximum, 3.5);
    // The point lies on the chart, but an empty view is disabled and takes no selection.
    EXPECT_FALSE(view.BeginSelect(100, 50));
}

TEST_F(WaveViewFixture, FirstBufferEnablesTheViewAndShowsTheZoomImagesThatApply) {
    append(1);
    EXPECT_TRUE(view.Enabled);
    // With nothing selected by the user, the selection runs to the end of the sound and the cursor
    // stands there too: 23 groups x 176 = 4048.
    EXPECT_EQ(view.SelEnd, view.Total());
    EXPECT_EQ(view.Cursor, view.Total());
    // Axis 0..10 over a sound of 23 groups (0.184): zoom in and reset apply, zoom out does not.
    EXPECT_TRUE(panel.inUp->isVisible());
    EXPECT_TRUE(panel.inDn->isVisible());
    EXPECT_FALSE(panel.outUp->isVisible());
    EXPECT_TRUE(panel.resetUp->isVisible());
}

TEST_F(WaveViewFixture, ResetZoomInAndZoomOutThroughTheImages) {
    append(20);  // 465 groups: 3.72 x units
    ChartModel& m = panel.chart->model();
    // Read before the clicks, as the expected limits below are all fractions of the sound's
    // length.
    const double largest = m.MaxX();
    click(panel.resetUp, panel.resetDn);
    EXPECT_EQ(m.Bottom.Minimum, 0);
    EXPECT_EQ(m.Bottom.Maximum, largest);
    EXPECT_FALSE(panel.resetUp->isVisible());
    EXPECT_TRUE(panel.outUp->isVisible());  // 3.72 < 2 x 3.72
    // The two images of a pair are hidden or shown together.
    EXPECT_FALSE(panel.outDn->isHidden() != panel.outUp->isHidden());

    const PixelRect r = inner();
    // Zooming works in pixels: a fifth of the inner width, 375 / 5 = 75, is cut off or added on
    // each side.
    const int fifth = r.width() / 5;
    click(panel.inUp, panel.inDn);
    // 3.72 x 75 / 375 = 0.744, and the right end comes to 3.72 x 300 / 375 = 2.976.
    EXPECT_NEAR(m.Bottom.Minimum, largest * fifth / r.width(), 1e-9);
    EXPECT_NEAR(m.Bottom.Maximum, largest * (r.width() - fifth) / r.width(), 1e-9);
    EXPECT_TRUE(panel.resetUp->isVisible());

    // Goes back to 0..3.72 first, so that the zoom out is measured from the full sound and not
    // from the zoomed part.
    click(panel.resetUp, panel.resetDn);
    click(panel.outUp, panel.outDn);
    // The axis may start below 0: 75 more pixels on the left give -0.744, and the whole range
    // grows to 3.72 x 525 / 375 = 5.208.
    EXPECT_NEAR(m.Bottom.Minimum, -largest * fifth / r.width(), 1e-9);
    EXPECT_NEAR(m.Bottom.Range(), largest * (r.width() + 2 * fifth) / r.width(), 1e-9);
    // Zooming leaves the vertical axis alone.
    EXPECT_EQ(m.Left.Minimum, -100);
    EXPECT_EQ(m.Left.Maximum, 100);
}

TEST_F(WaveViewFixture, ZoomImagesFollowThePixelsPerUnitAndTheSoundLength) {
    append(20);
    ChartModel& m = panel.chart->model();
    const double largest = m.MaxX();
    const int w = inner().width();
    struct Case {
        double min, max;
        bool in, out, reset;
    };
    const Case cases[] = {
        {0, w / 250.0 + 0.004, true, true, true},   // just under 250 pixels per unit
        {0, w / 250.0, false, true, true},          // exactly 250 (375 / 250 = 1.5): zoom in hidden
        {0, 2 * largest - 0.001, true, true, true},
        {0, 2 * largest, true, false, true},        // twice the sound: zoom out hidden
        {0, largest, true, true, false},            // exactly the sound: no reset
    };
    for (const Case& c : cases) {
        // Sets the model directly, past the view, so the images have to be brought up to date by
        // the call that follows.
        m.Bottom.SetMinMax(c.min, c.max);
        view.RefreshButtons();
        EXPECT_EQ(panel.inUp->isVisible(), c.in) << c.max;
        EXPECT_EQ(panel.outUp->isVisible(), c.out) << c.max;
        EXPECT_EQ(panel.resetUp->isVisible(), c.reset) << c.max;
        EXPECT_EQ(panel.inDn->isVisible(), c.in);
    }
}

TEST_F(WaveViewFixture, PlayImagesShowOnlyForHalfAUnitOfSoundAndNotDuringAutoFollow) {
    view.SetPlayImages(panel.playUp, panel.playDn);
    // A group is 0.008 units wide, so 46 of them stay below the half unit the play images need.
    append(2);  // 46 groups: 0.368 x units
    view.RefreshButtons();
    EXPECT_FALSE(panel.playUp->isVisible());
    append(1);  // 69 groups: 0.552
    view.RefreshButtons();
    EXPECT_TRUE(panel.playUp->isVisible());
    EXPECT_TRUE(panel.playDn->isVisible());
    bool autoFollow = true;
    // Captures the flag by reference, so changing it below takes effect at the next RefreshButtons
    // without setting the callback again.
    view.HidePlayImages = [&] { return autoFollow; };
    view.RefreshButtons();
    EXPECT_FALSE(panel.playUp->isVisible());
    autoFollow = false;
    int plays = 0;
    view.OnPlaySelection = [&] { ++plays; };
    view.RefreshButtons();
    click(panel.playUp, panel.playDn);
    EXPECT_EQ(plays, 1);
    EXPECT_TRUE(panel.playUp->isVisible());
}

TEST_F(WaveViewFixture, ClickWithoutDragSelectsTheWholeSound) {
    append(8);
    const PixelRect r = inner();
    // -1 stands for a callback that was not called; false would leave 0 and true leaves 1.
    int ended = -1;
    view.OnSelectEnded = [&](bool whole) { ended = whole; };
    QPoint at(r.left + 40, r.top + 20);
    test::sendMouse(*panel.chart, QEvent::MouseButtonPress, at);
    test::sendMouse(*panel.chart, QEvent::MouseButtonRelease, at);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(view.SelStart, 0);
    EXPECT_EQ(view.SelEnd, view.Total());
    EXPECT_FALSE(view.Selecting);
}

TEST_F(WaveViewFixture, DragFromRightToLeftIsStoredInOrder) {
    append(40);  // 7.44 units; the axis is set to the sound so it spans the chart
    // Without this the axis would still run to 10 and the sound would fill only part of the chart.
    view.SetXRange(0, panel.chart->model().MaxX());
    const PixelRect r = inner();
    int starts = 0;
    view.OnSelectStarted = [&] { ++starts; };
    const int a = r.left + 250, b = r.left + 60;
    test::sendMouse(*panel.chart, QEvent::MouseButtonPress, {a, r.top + 10});
    EXPECT_TRUE(view.Selecting);
    EXPECT_EQ(starts, 1);
    test::sendMouse(*panel.chart, QEvent::MouseMove, {b + 20, r.top + 10});
    // During the drag SelEnd follows the mouse even to the left of the press; the two ends are put
    // in order at the release.
    EXPECT_EQ(view.SelEnd, view.PosFromPixel(b + 20));
    test::sendMouse(*panel.chart, QEvent::MouseMove, {b, r.top + 10});
    test::sendMouse(*panel.chart, QEvent::MouseButtonRelease, {b, r.top + 10});
    // The expected values go through PosFromPixel too. The 930 groups make 163680 view bytes, and
    // above 100000 positions are rounded to multiples of 200.
    EXPECT_EQ(view.SelStart, view.PosFromPixel(b));
    EXPECT_EQ(view.SelEnd, view.PosFromPixel(a));
    EXPECT_LT(view.SelStart, view.SelEnd);
    // After a selection the cursor stands at its beginning.
    EXPECT_EQ(view.Cursor, view.SelStart);
    EXPECT_FALSE(view.WholeSelected());
}

TEST_F(WaveViewFixture, RightButtonAndRefusedButtonsStartNothing) {
    append(8);
    // Lets the owner of the view choose which mouse buttons may start a selection.
    view.AcceptMouse = [](Qt::MouseButton b) { return b == Qt::LeftButton; };
    const PixelRect r = inner();
    test::sendMouse(*panel.chart, QEvent::MouseButtonPress, {r.left + 10, r.top + 10}, Qt::RightButton);
    EXPECT_FALSE(view.Selecting);
    // Called directly, so no button is involved and only the place of the point can be the reason
    // for the refusal.
    EXPECT_FALSE(view.BeginSelect(r.left - 5, r.top + 10));  // outside the inner rectangle
}

TEST_F(WaveViewFixture, DraggingPastTheRightEdgeScrollsWhileSoundLiesBeyond) {
    append(40);
    ChartModel& m = panel.chart->model();
    m.Bottom.SetMinMax(0, 1);  // the sound runs to 7.44
    const PixelRect r = inner();
    ASSERT_TRUE(view.BeginSelect(r.left + 10, r.top + 10));
    // One call with a point beyond the edge moves the axis by one step of 0.02.
    view.DragSelect(r.right + 30);
    EXPECT_NEAR(m.Bottom.Minimum, 0.02, 1e-9);
    EXPECT_NEAR(m.Bottom.Maximum, 1.02, 1e-9);
    view.DragSelect(r.left - 30);
    EXPECT_EQ(m.Bottom.Minimum, 0);  // moves left while the minimum is above 0
    // With the minimum at 0 a further step does nothing, so the axis never scrolls in front of the
    // sound.
    view.DragSelect(r.left - 30);
    EXPECT_EQ(m.Bottom.Minimum, 0);
    // Positions left of the sound are held at 0.
    EXPECT_EQ(view.SelEnd, 0);
}

TEST_F(WaveViewFixture, CursorModeMovesTheCursorAndDrawsNothing) {
    append(8);
    const std::size_t points = panel.chart->model().Count();
    view.CursorMode = true;
    view.Cursor = 1000;
    std::vector<std::int16_t> s(2048, 500);
    view.AppendSamples(s.data(), 2048, 2);
    // 2048 samples x 2 bytes x ratio 2 = 8192 view bytes, so the cursor goes from 1000 to 9192.
    EXPECT_EQ(view.Cursor, 1000 + 2 * 2048 * 2);
    EXPECT_EQ(panel.chart->model().Count(), points);
    // A reset also ends cursor mode, so the next buffers are drawn again.
    view.ResetView(10);
    EXPECT_FALSE(view.CursorMode);
}

TEST_F(WaveViewFixture, SelectionAndMarkersArePaintedWithTheirPens) {
    append(40);
    view.SetXRange(0, panel.chart->model().MaxX());
    const PixelRect r = inner();
    view.BeginSelect(r.left + 100, r.top + 10);
    view.EndSelect(r.left + 200);
    // The end of a selection puts the cursor on SelStart; moving it to the middle gives three
    // separate marker lines to look for.
    view.Cursor = view.PosFromPixel(r.left + 150);
    QImage img = test::rendered(*panel.chart);
    // Columns are worked back from the positions, because rounding a position can shift its line
    // by a pixel from where the mouse was.
    const int a = view.PixelFromPos(view.SelStart), b = view.PixelFromPos(view.SelEnd);
    // bursts() reaches at most 26000 of 32767, about 79 on the axis of 100, so the wave stays
    // clear of the top rows and only the pens colour them.
    const int y = r.top + 3;  // above the loudest sample of the test sound
    EXPECT_EQ(QColor(img.pixel(a, y)), kMarkerPen);
    EXPECT_EQ(QColor(img.pixel(b, y)), kMarkerPen);
    EXPECT_EQ(QColor(img.pixel(view.PixelFromPos(view.Cursor), y)), kMarkerPen);
    EXPECT_EQ(QColor(img.pixel(a + 5, r.top + 1)), kSelectionPen);  // one pixel below the top
    EXPECT_NE(QColor(img.pixel(a + 5, r.top)), kSelectionPen);
    EXPECT_NE(QColor(img.pixel(a - 5, y)), kSelectionPen);
    EXPECT_NE(QColor(img.pixel(b + 5, y)), kSelectionPen);

    // Everything selected: no fill.
    view.SelStart = 0;
    view.SelEnd = view.Total();
    img = test::rendered(*panel.chart);
    // The same column was filled in the first picture, so the missing colour comes from the
    // selection and not from the place.
    EXPECT_NE(QColor(img.pixel(a + 5, r.top + 1)), kSelectionPen);
}

TEST_F(WaveViewFixture, RebindingMovesTheViewToAnotherChart) {
    append(8);
    const std::size_t before = panel.chart->model().Count();
    // Destroyed at the end of the test while the view is still bound to its chart, so this test
    // also relies on a deleted chart unbinding the view.
    ChartPanel other;
    other.bind(view);
    EXPECT_EQ(view.chart(), other.chart);
    // The drawn sound stays with the old chart; the new one starts empty.
    EXPECT_EQ(other.chart->model().Count(), 0u);
    // The old chart must let go of the view's drawing hook, or painting it would still call into a
    // view that now belongs to another chart.
    EXPECT_FALSE(static_cast<bool>(panel.chart->OnBeforeDrawSeries));
    append(2);
    EXPECT_GT(other.chart->model().Count(), 0u);
    EXPECT_EQ(panel.chart->model().Count(), before);
}

TEST_F(WaveViewFixture, ADeletedChartUnbindsTheView) {
    append(2);
    // Qt takes a deleted child off its parent's list, so the host will not delete the chart a
    // second time.
    delete panel.chart;
    panel.chart = nullptr;
    EXPECT_EQ(view.chart(), nullptr);
    append(2);  // nothing to draw on, nothing breaks
    // Without a chart there is no series to measure, so the total is 0.
    EXPECT_EQ(view.Total(), 0);
}

}  // namespace
}  // namespace zelk
