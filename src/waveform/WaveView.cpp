/*
 * Runs one waveform view on a borrowed chart: incoming samples grow the series through the
 * envelope, the mouse selects a part of it, and the zoom and play images follow the state of the
 * axis and the series. Selection and cursor are held in view bytes and mapped to pixels through
 * the current axis at each paint, so they stay on the same sound when the view is zoomed or
 * scrolled. BindView comes before SetPlayImages, because binding drops the earlier play images.
 */
#include "waveform/WaveView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zelk {

WaveView::WaveView() = default;

WaveView::~WaveView() {
    Unbind();
}

void WaveView::Unbind() {
    for (auto& c : links_) QObject::disconnect(c);
    links_.clear();
    // The hooks capture this view, so they must not outlive the binding on a chart that lives on.
    if (chart_) {
        chart_->OnBeforeDrawSeries = nullptr;
        chart_->OnAfterDrawValues = nullptr;
        chart_->BottomLabel = nullptr;
    }
    chart_ = nullptr;
    model_ = nullptr;
    bound_ = {};
    // With the links gone no release will arrive, so an image still held down gets its own picture
    // back here.
    releasePressed();
    playUp_ = playDown_ = nullptr;
    hasPlay_ = false;
}

void WaveView::connectImage(ViewImage* image) {
    if (!image) return;
    links_.push_back(connect(image, &ViewImage::pressed, this, [this, image] { ZoomPress(image); }));
    links_.push_back(connect(image, &ViewImage::released, this, [this, image] { ZoomRelease(image); }));
    // A screen may delete its pictures before the view forgets them.
    links_.push_back(connect(image, &QObject::destroyed, this, [this, image] {
        for (ViewImage** p : {&bound_.resetDown, &bound_.resetUp, &bound_.outDown, &bound_.outUp, &bound_.inDown,
                              &bound_.inUp, &playUp_, &playDown_, &pressed_})
            if (*p == image) *p = nullptr;
    }));
}

void WaveView::BindView(Chart* chart, ViewImage* resetDown, ViewImage* resetUp, ViewImage* outDown,
                        ViewImage* outUp, ViewImage* inDown, ViewImage* inUp) {
    // Done even for a null chart, which makes BindView(nullptr) a plain unbind.
    Unbind();
    if (!chart) return;
    chart_ = chart;
    model_ = &chart->model();
    bound_ = {chart, resetDown, resetUp, outDown, outUp, inDown, inUp};
    Busy = false;
    model_->AllowZoom = false;
    model_->Bottom.SetMinMax(0, 10);
    model_->Left.SetMinMax(-100, 100);
    // The selection is filled before the series and so lies under the wave; the markers are drawn
    // over it.
    chart_->OnBeforeDrawSeries = [this](QPainter& p) { DrawSelection(p); };
    chart_->OnAfterDrawValues = [this](QPainter& p) { DrawMarkers(p); };
    // One x unit is 125 groups of 4 ms: half a second of sound in either view.
    chart_->BottomLabel = [](double x) { return QString::number(x / 2, 'g', 4) + QLatin1Char('s'); };
    for (ViewImage* i : {resetDown, resetUp, outDown, outUp, inDown, inUp}) connectImage(i);
    links_.push_back(connect(chart, &QObject::destroyed, this, [this] {
        chart_ = nullptr;  // its hooks went with it
        Unbind();
    }));
    // Without an AcceptMouse callback every button is accepted.
    auto accepts = [this](Qt::MouseButton b) { return !AcceptMouse || AcceptMouse(b); };
    links_.push_back(connect(chart, &Chart::mouseDown, this, [this, accepts](Qt::MouseButton b, QPoint pos) {
        if (accepts(b) && BeginSelect(pos.x(), pos.y()) && OnSelectStarted) OnSelectStarted();
    }));
    links_.push_back(connect(chart, &Chart::mouseMove, this, [this](Qt::MouseButtons buttons, QPoint pos) {
        if (OnChartMouseMove) OnChartMouseMove();
        if ((buttons & Qt::LeftButton) && (!AcceptMouse || AcceptMouse(Qt::LeftButton))) DragSelect(pos.x());
    }));
    links_.push_back(connect(chart, &Chart::mouseUp, this, [this, accepts](Qt::MouseButton b, QPoint pos) {
        // A release without a selection begun in this view is ignored, so OnSelectEnded is not
        // called for it.
        if (!accepts(b) || !Selecting) return;
        bool whole = EndSelect(pos.x());
        if (OnSelectEnded) OnSelectEnded(whole);
    }));
    // Binding also empties the chart's series and hides the images until sound arrives.
    ResetView(10);
}

void WaveView::SetPlayImages(ViewImage* up, ViewImage* down) {
    playUp_ = up;
    playDown_ = down;
    connectImage(up);
    connectImage(down);
    CursorMode = false;
    hasPlay_ = true;
    RefreshButtons();
}

void WaveView::ResetView(double length) {
    Busy = true;
    envelope_.Reset();
    CursorMode = false;
    // Set before RefreshButtons, which shows 0 to AxisLength when the series is empty.
    AxisLength = length;
    if (model_) model_->Clear();
    RefreshButtons();
    Busy = false;
}

void WaveView::repaint() const {
    if (model_) model_->Changed();
}

void WaveView::AppendSamples(const std::int16_t* samples, std::size_t count, int ratio) {
    if (!model_ || !samples) return;
    if (CursorMode) {
        // The cursor runs along the waveform already drawn while its selection plays.
        Cursor += ratio * static_cast<ViewBytes>(std::min<std::size_t>(count, 1u << 20)) * 2;
        repaint();
        return;
    }
    envelope_.Append(*model_, samples, count, ratio, &Busy);
    // While sound comes in, the selection's end and the cursor follow the end of the series.
    SelEnd = Cursor = Total();
    if (!Enabled && model_->Count() > 0) RefreshButtons();
    repaint();
}

void WaveView::AppendBuffer(const std::uint8_t* data, std::size_t bytes, int ratio) {
    if (!data) return;
    // An odd last byte is ignored, and one call takes at most 2048 samples, that is 4096 bytes.
    const std::size_t n = std::min(bytes / 2, kMaxSamplesPerAppend);
    scratch_.resize(n);
    // Samples arrive low byte first: 0x34, 0x12 becomes 0x1234.
    for (std::size_t i = 0; i < n; ++i)
        scratch_[i] = static_cast<std::int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    AppendSamples(scratch_.data(), n, ratio);
}

void WaveView::SetXRange(double a, double b) {
    if (!model_ || b < a) return;
    model_->Bottom.SetMinMax(a, b);
    repaint();
}

void WaveView::ZoomPress(ViewImage* image) {
    if (!image) return;
    bool isUp = image == bound_.resetUp || image == bound_.outUp || image == bound_.inUp || image == playUp_;
    if (!isUp || !image->isVisible()) return;
    // The up image shows the down picture and stays where it is: hidden, it
    // would lose the press, and the window system's release with it.
    ViewImage* down = image == bound_.resetUp ? bound_.resetDown
                      : image == bound_.outUp ? bound_.outDown
                      : image == bound_.inUp  ? bound_.inDown
                                              : playDown_;
    // Saved before the swap, since releasePressed restores the image from this copy.
    pressedPicture_ = image->picture();
    if (down) image->setPicture(down->picture());
    pressed_ = image;
}

void WaveView::releasePressed() {
    if (pressed_) pressed_->setPicture(pressedPicture_);
    pressed_ = nullptr;
}

// The release may come from the up image itself or, once it is hidden, from
// the down image under the pointer; either ends the press of that pair.
void WaveView::ZoomRelease(ViewImage* image) {
    // Kept in a local because releasePressed clears pressed_. The pair is worked out before that
    // call, and a release from another pair leaves the press standing.
    ViewImage* up = pressed_;
    if (!up || !image) return;
    auto pairOf = [&](ViewImage* u, ViewImage* d) { return up == u && (image == u || image == d); };
    const bool reset = pairOf(bound_.resetUp, bound_.resetDown), out = pairOf(bound_.outUp, bound_.outDown),
               in = pairOf(bound_.inUp, bound_.inDown), play = pairOf(playUp_, playDown_);
    if (!reset && !out && !in && !play) return;
    releasePressed();
    if (play) {
        if (OnPlaySelection) OnPlaySelection();
        return;
    }
    if (!model_) return;
    const PixelRect r = model_->Inner;
    // An inner rectangle from 30 to 330 gives a fifth of 60. Zooming in takes 90 to 270, three
    // fifths of the range; zooming out takes -30 to 390, seven fifths. The two are not inverses:
    // in and then out leaves 0.84 of the range.
    const int fifth = r.width() / 5;
    if (reset) SetXRange(0, model_->MaxX());
    if (in) model_->ZoomToRect({r.left + fifth, r.top, r.right - fifth, r.bottom});
    if (out) model_->ZoomToRect({r.left - fifth, r.top, r.right + fifth, r.bottom});
    RefreshButtons();
}

// Needs a bound model; callers check. When zoomed in, these columns can lie outside the inner
// rectangle.
void WaveView::seriesPixels(int& p0, int& p1) const {
    p0 = model_->XToPixel(model_->MinX());
    p1 = model_->XToPixel(model_->MaxX());
}

ViewBytes WaveView::PosFromPixel(int x) const {
    if (!model_) return -1;
    int p0, p1;
    seriesPixels(p0, p1);
    return posFromPixel(x, p0, p1, Total());
}

int WaveView::PixelFromPos(ViewBytes p) const {
    if (!model_) return -1;
    int p0, p1;
    seriesPixels(p0, p1);
    return pixelFromPos(p, p0, p1, Total());
}

// A marker on or beyond the left or right edge is left out, not moved to the edge.
void WaveView::verticalLine(QPainter& p, int x) const {
    const PixelRect r = inner();
    if (x <= r.left || x >= r.right) return;
    p.drawLine(x, r.top + 1, x, r.bottom - 2);
}

void WaveView::DrawSelection(QPainter& p) const {
    if (!model_ || SelStart == SelEnd || WholeSelected()) return;
    int a = PixelFromPos(SelStart), b = PixelFromPos(SelEnd);
    if (a < 0 || b < 0) return;
    // During a drag to the left the end lies before the start; EndSelect puts them in order only
    // on release.
    if (a > b) std::swap(a, b);
    const PixelRect r = inner();
    // Every column strictly between the two, strictly inside the inner rectangle.
    const int x0 = std::max(a + 1, r.left + 1), x1 = std::min(b - 1, r.right - 1);
    // Columns 40 and 50 fill 41 to 49; neighbours such as 40 and 41 leave nothing between them.
    if (x0 > x1) return;
    p.fillRect(QRect(QPoint(x0, r.top + 1), QPoint(x1, r.bottom - 2)), kSelectionPen);
}

void WaveView::DrawMarkers(QPainter& p) const {
    if (!model_) return;
    int a = PixelFromPos(SelStart), b = PixelFromPos(SelEnd), c = PixelFromPos(Cursor);
    if (a < 0 || b < 0) return;
    p.save();
    p.setPen(QPen(kMarkerPen, 1, Qt::SolidLine));
    verticalLine(p, a);
    verticalLine(p, b);
    // The cursor shows only within the selection, so it vanishes once playing has carried it past
    // the end. A column of -1 fails this test too.
    if (c >= std::min(a, b) && c <= std::max(a, b)) verticalLine(p, c);
    p.restore();
}

bool WaveView::BeginSelect(int x, int y) {
    if (!model_ || !Enabled || !model_->Inner.contains(x, y)) return false;
    Selecting = true;
    SelStart = PosFromPixel(x);
    repaint();
    Cursor = SelStart;
    return true;
}

void WaveView::DragSelect(int x) {
    if (!model_ || !Enabled || !Selecting) return;
    ChartAxis& axis = model_->Bottom;
    // Beyond an edge of the plot, each mouse move scrolls the axis one step of 0.02, as long as
    // there is more series to the right or the axis starts above zero on the left.
    if (x > model_->Inner.right && model_->MaxX() > axis.Maximum)
        axis.Scroll(kAxisScrollStep);
    else if (x < model_->Inner.left && axis.Minimum > 0)
        axis.Scroll(-kAxisScrollStep);
    // Taken after the scroll, so the pixel is read on the moved axis.
    ViewBytes end = PosFromPixel(x);
    if (end != SelEnd) {
        SelEnd = end;
        repaint();
    }
}

bool WaveView::EndSelect(int x) {
    if (!model_ || !Enabled || !Selecting) return false;
    Selecting = false;
    SelEnd = PosFromPixel(x);
    // A drag from 400 back to 200 ends as 200 to 400. A click without a drag leaves both equal and
    // selects the whole sound instead.
    if (SelStart > SelEnd) std::swap(SelStart, SelEnd);
    if (SelStart == SelEnd) {
        SelStart = 0;
        SelEnd = Total();
    }
    Cursor = SelStart;
    repaint();
    return WholeSelected();
}

void WaveView::showPair(ViewImage* up, ViewImage* down, bool show) {
    // Once hidden, the image may not get its release, so the press is ended first.
    if (up && up == pressed_ && !show) releasePressed();
    if (up) up->setVisible(show);
    if (down) down->setVisible(show);
}

// Brings images, axis and selection in line with the series. An empty series hides every image,
// clears the selection and disables selecting; the first points enable it again.
void WaveView::RefreshButtons() {
    if (!model_) return;
    if (model_->Count() == 0) {
        for (ViewImage* i : {bound_.resetDown, bound_.resetUp, bound_.outDown, bound_.outUp, bound_.inDown,
                             bound_.inUp, playUp_, playDown_})
            if (i) i->hide();
        releasePressed();
        SetXRange(0, AxisLength);
        SelStart = SelEnd = Cursor = 0;
        Selecting = Enabled = CursorMode = false;
        return;
    }
    const ChartAxis& axis = model_->Bottom;
    const double largest = model_->MaxX();
    // At an inner width of 300, zooming in is offered while the range is above 1.2 x units.
    showPair(bound_.inUp, bound_.inDown, axis.Range() * 250 > model_->Inner.width());
    // Zooming out is offered until the range reaches twice the largest x: below 8 for a series
    // that ends at 4.
    showPair(bound_.outUp, bound_.outDown, axis.Range() < 2 * largest);
    // The exact comparison fits because a reset writes these same two values to the axis.
    showPair(bound_.resetUp, bound_.resetDown, !(axis.Minimum == 0 && axis.Maximum == largest));
    Enabled = true;
    // Play images need at least 0.5 x units, a quarter of a second of sound, and the screen can
    // still hold them back through HidePlayImages.
    if (hasPlay_) showPair(playUp_, playDown_, largest >= 0.5 && !(HidePlayImages && HidePlayImages()));
}

void WaveView::Redraw() {
    RefreshButtons();
    repaint();
}

}  // namespace zelk
