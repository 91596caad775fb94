/*
 * A thin layer that puts a chart and its zoom images on a WaveView. create makes the widgets and
 * must come first, since the other methods use the pointers it sets; bind then attaches them to
 * the view. After that, drawing and resetting are passed straight to the view, which holds the
 * curve and the axis length.
 */
#include "modes/LearnerChart.h"

#include <QWidget>

#include <algorithm>

#include "controls/SkinPainter.h"
#include "waveform/Chart.h"
#include "waveform/ViewImage.h"
#include "waveform/StudyVoice.h"
#include "waveform/WaveView.h"

namespace zelk {

// 250 lesson bytes per x unit of 88-sample groups.
double viewLengthOf(std::int64_t bytes) { return std::max(0.0, double(bytes) / 250.0 / 88.0); }

void redrawWaveViews(StudyVoice& voice) {
    voice.lessonView.Redraw();
    voice.learnerView.Redraw();
}

void LearnerChart::create(QWidget* parent, int screen, WaveView& view) {
    // Only the address is kept, so the view must outlive this object.
    view_ = &view;
    const QString n = QString::number(screen);
    chart_ = new Chart(parent);
    chart_->setObjectName(QStringLiteral("WavChart_") + n);
    chart_->setSeriesColor(QColor(0x1E, 0x8A, 0x3C));
    auto image = [&](skin::Picture pic, const char* name) {
        auto* i = new ViewImage(parent, skin::paintPicture(pic, parent->devicePixelRatioF()));
        i->setObjectName(QString::fromLatin1(name) + n);
        return i;
    };
    // The down image first, so the up image lies over it.
    in_.down = image(skin::Picture::ZoomInDn, "ImgZoomInD_");
    in_.up = image(skin::Picture::ZoomInUp, "ImgZoomInU_");
    out_.down = image(skin::Picture::ZoomOutDn, "ImgZoomOutD_");
    out_.up = image(skin::Picture::ZoomOutUp, "ImgZoomOutU_");
    reset_.down = image(skin::Picture::ZoomResetDn, "ImgZoomResetD_");
    reset_.up = image(skin::Picture::ZoomResetUp, "ImgZoomResetU_");
}

void LearnerChart::placeZoomImages(int x, int y) {
    // Both images of a pair share one place, with the down image beneath, so it shows only when
    // the up image is hidden. Starting at x = 478 the pairs stand at 478, 500 and 522.
    for (const ZoomPair* z : {&in_, &out_, &reset_}) {
        z->up->move(x, y);
        z->down->move(x, y);
        z->down->stackUnder(z->up);
        x += 22;
    }
}

void LearnerChart::bind() {
    WaveView& v = *view_;
    // Takes reset, out, in, each with the down image first, unlike the order on screen. The images
    // share one type, so the compiler would not notice a swap.
    v.BindView(chart_, reset_.down, reset_.up, out_.down, out_.up, in_.down, in_.up);
    // The sentence screen's mouse rules and selection playback do not come along.
    v.HidePlayImages = nullptr;
    v.AcceptMouse = [](Qt::MouseButton) { return false; };
    v.OnSelectStarted = nullptr;
    v.OnSelectEnded = nullptr;
    v.OnPlaySelection = nullptr;
    v.OnChartMouseMove = nullptr;
}

void LearnerChart::reset(double length) { view_->ResetView(length); }

// Resets to the current axis length, so the scale stays the same.
void LearnerChart::clear() { view_->ResetView(view_->AxisLength); }

void LearnerChart::append(const std::uint8_t* data, std::size_t bytes, int ratio) {
    view_->AppendBuffer(data, bytes, ratio);
}

std::int32_t LearnerChart::total() const { return static_cast<std::int32_t>(view_->Total()); }

}  // namespace zelk
