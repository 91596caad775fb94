#pragma once
// The learner's wave on the whole-text screens (7 follow-reading, 8
// recitation): WavChart_<n> with its zoom images, the learner view bound to it
// without the sentence screen's mouse rules or selection playback.
#include <cstddef>
#include <cstdint>

class QWidget;

namespace zelk {

class Chart;
class ViewImage;
class WaveView;
struct StudyVoice;

// ResetView's length for a sound of this many lesson bytes.
double viewLengthOf(std::int64_t bytes);

// The main window's chart redraw: both wave views brought up to date and repainted.
void redrawWaveViews(StudyVoice& voice);

class LearnerChart {
public:
    // WavChart_<screen> and its images ImgZoomInD_<screen> ... ImgZoomResetU_<screen>, on
    // parent, for the learner's wave view.
    void create(QWidget* parent, int screen, WaveView& view);
    Chart* chart() const { return chart_; }
    // The zoom images in a row (in, out, reset, 22 pixels apart), the first at x, y of the parent.
    void placeZoomImages(int x, int y);
    // LearnerView onto this chart; the mouse only zooms.
    void bind();
    // ResetView with this length, or (clear) with the current one.
    void reset(double length);
    void clear();
    void append(const std::uint8_t* data, std::size_t bytes, int ratio);
    // LearnerView's length in view bytes.
    std::int32_t total() const;

private:
    struct ZoomPair {
        ViewImage *up = nullptr, *down = nullptr;
    };
    Chart* chart_ = nullptr;
    WaveView* view_ = nullptr;
    ZoomPair reset_, out_, in_;
};

}  // namespace zelk
