#pragma once
// Our small waveform chart: a bottom and a left axis with labels, one fast
// line series, pixel <-> axis maps (ChartModel), zoom to a pixel rectangle
// (by code, or by dragging when the model allows it), and two paint hooks:
// before the series is drawn and after its values are drawn.
#include <QImage>
#include <QWidget>

#include <functional>

#include "waveform/ChartModel.h"

class QPainter;

namespace zelk {

class Chart : public QWidget {
    Q_OBJECT
public:
    explicit Chart(QWidget* parent = nullptr);

    ChartModel& model() { return model_; }
    const ChartModel& model() const { return model_; }

    // Painted under everything, scaled to the widget (empty: a plain panel).
    void setBackImage(const QImage& image);
    void setSeriesColor(QColor c);

    std::function<void(QPainter&)> OnBeforeDrawSeries;
    std::function<void(QPainter&)> OnAfterDrawValues;
    // Painted last, over everything (the screen's own, not the wave view's).
    std::function<void(QPainter&)> OnOverlay;
    // A press the screen takes for itself (true): no zoom, no mouseDown, and
    // its release is not reported either.
    std::function<bool(Qt::MouseButton, QPoint)> OnPressFirst;
    // Text of a bottom axis label (default: the value itself).
    std::function<QString(double)> BottomLabel;

    // How many points the last paint drew after thinning (benchmarks, tests).
    int lastDrawnPoints() const { return lastDrawn_; }

signals:
    void mouseDown(Qt::MouseButton button, QPoint pos);
    void mouseMove(Qt::MouseButtons buttons, QPoint pos);
    void mouseUp(Qt::MouseButton button, QPoint pos);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void layoutInner();
    void drawAxes(QPainter& p) const;
    void drawSeries(QPainter& p);

    ChartModel model_;
    QImage back_;
    QColor seriesColor_{0x1F, 0x5F, 0xA8};
    bool zooming_ = false;
    Qt::MouseButtons takenPress_;  // presses OnPressFirst took, until their release
    QPoint zoomFrom_, zoomTo_;
    int lastDrawn_ = 0;
};

}  // namespace zelk
