#pragma once
// A WaveView is the logic behind one waveform chart: it draws the buffers the
// sound device hands back as a min/max envelope, scrolls along, offers zoom
// in, zoom out and reset images, lets the learner drag a selection, and on the
// follow-reading screen offers a play image for the selected part.
// The study screens' two views live in StudyVoice.
#include <QMetaObject>
#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

#include "waveform/Chart.h"
#include "waveform/ViewImage.h"
#include "waveform/WaveEnvelope.h"

class QPainter;

namespace zelk {

// The chart and the six zoom images (up lying over down) a view binds to.
struct WaveChartBinding {
    Chart* chart = nullptr;
    ViewImage *resetDown = nullptr, *resetUp = nullptr;
    ViewImage *outDown = nullptr, *outUp = nullptr;
    ViewImage *inDown = nullptr, *inUp = nullptr;
};

inline const QColor kSelectionPen{147, 135, 49};
inline const QColor kMarkerPen{0, 0, 255};

class WaveView : public QObject {
    Q_OBJECT
public:
    WaveView();
    ~WaveView() override;

    void BindView(Chart* chart, ViewImage* resetDown, ViewImage* resetUp, ViewImage* outDown, ViewImage* outUp,
                  ViewImage* inDown, ViewImage* inUp);
    void BindView(const WaveChartBinding& b) {
        BindView(b.chart, b.resetDown, b.resetUp, b.outDown, b.outUp, b.inDown, b.inUp);
    }
    // Forgets the bound widgets (before they are deleted).
    void Unbind();
    void SetPlayImages(ViewImage* up, ViewImage* down);
    void ResetView(double length);
    void AppendSamples(const std::int16_t* samples, std::size_t count, int ratio);
    // A device buffer as it came back: little-endian 16-bit samples.
    void AppendBuffer(const std::uint8_t* data, std::size_t bytes, int ratio);
    void SetXRange(double a, double b);
    void ZoomPress(ViewImage* image);
    void ZoomRelease(ViewImage* image);
    ViewBytes PosFromPixel(int x) const;
    int PixelFromPos(ViewBytes p) const;
    void DrawSelection(QPainter& p) const;
    void DrawMarkers(QPainter& p) const;
    bool BeginSelect(int x, int y);
    void DragSelect(int x);
    bool EndSelect(int x);
    void RefreshButtons();
    // The main window's chart redraw: buttons brought up to date, then a repaint.
    void Redraw();

    ViewBytes Total() const { return model_ ? viewTotal(*model_) : 0; }
    bool WholeSelected() const { return SelStart == 0 && SelEnd == Total(); }
    Chart* chart() const { return chart_; }
    ChartModel* model() const { return model_; }
    bool hasPlayImages() const { return hasPlay_; }
    const WaveChartBinding& binding() const { return bound_; }

    double AxisLength = 10;
    ViewBytes SelStart = 0, SelEnd = 0, Cursor = 0;
    bool Enabled = false, Selecting = false, CursorMode = false, Busy = false;

    // The screen's say in it (all optional):
    // true while the play images must stay hidden (AutoFollow on the follow-reading screen);
    std::function<bool()> HidePlayImages;
    // false to ignore a mouse button on the chart (the follow-reading screen: left only, not during AutoFollow);
    std::function<bool(Qt::MouseButton)> AcceptMouse;
    // a BeginSelect that started a selection (the screen stops everything);
    std::function<void()> OnSelectStarted;
    // EndSelect's answer (true: the whole sound is selected);
    std::function<void(bool whole)> OnSelectEnded;
    // the play image was released;
    std::function<void()> OnPlaySelection;
    // every mouse move over the chart.
    std::function<void()> OnChartMouseMove;

private:
    void repaint() const;
    void releasePressed();
    void connectImage(ViewImage* image);
    void showPair(ViewImage* up, ViewImage* down, bool show);
    PixelRect inner() const { return model_ ? model_->Inner : PixelRect{}; }
    void seriesPixels(int& p0, int& p1) const;
    void verticalLine(QPainter& p, int x) const;

    Chart* chart_ = nullptr;
    ChartModel* model_ = nullptr;
    WaveChartBinding bound_;
    ViewImage *playUp_ = nullptr, *playDown_ = nullptr;
    bool hasPlay_ = false;
    ViewImage* pressed_ = nullptr;  // up image showing the down picture while pressed
    QImage pressedPicture_;         // its own picture, back at the release
    WaveEnvelope envelope_;
    std::vector<QMetaObject::Connection> links_;
    std::vector<std::int16_t> scratch_;
};

}  // namespace zelk
