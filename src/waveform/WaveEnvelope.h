#pragma once
// The engine half of a wave view: the min/max envelope that turns 16-bit
// samples into four series points per group, the axis scrolling that follows
// it, and the maps between pixel columns and view bytes. No widgets here.
//
// Units: a group of 88 div ratio samples is drawn at an x step of 0.008 and
// counts 176 view bytes; the view's length is (points - 1) x 44 view bytes,
// so 22000 view bytes make one x unit.
#include <cstddef>
#include <cstdint>

#include "waveform/ChartModel.h"

namespace zelk {

using ViewBytes = std::int32_t;

inline constexpr double kGroupStep = 0.008;
inline constexpr int kGroupSamples = 88;          // at ratio 1
inline constexpr ViewBytes kViewBytesPerPoint = 44;
inline constexpr ViewBytes kViewBytesPerX = 22000;
inline constexpr std::size_t kMaxSamplesPerAppend = 2048;
inline constexpr double kAxisScrollStep = 0.02;  // x units the axis moves to follow the sound or a drag
inline constexpr ViewBytes kHundredsFrom = 100000;  // larger views convert in hundreds

// A sample on the left axis (-100..100).
inline int scaledSample(std::int16_t s) { return s * 100 / 32767; }

// The view's length in view bytes.
inline ViewBytes viewTotal(const ChartModel& chart) {
    return chart.Count() == 0 ? 0 : static_cast<ViewBytes>(chart.Count() - 1) * kViewBytesPerPoint;
}

class WaveEnvelope {
public:
    void Reset() { counter_ = 0; }
    int Counter() const { return counter_; }

    // Appends up to 2048 samples; a group that is still open is drawn when
    // the next call reaches its end. busy (may be null) stops the loop early
    // when it becomes true (a reset from inside a repaint).
    void Append(ChartModel& chart, const std::int16_t* samples, std::size_t count, int ratio,
                const bool* busy = nullptr);

private:
    void startGroup(ChartModel& chart, std::int16_t sample);

    int counter_ = 0;
    std::int16_t first_ = 0, max_ = 0, min_ = 0, last_ = 0;
};

// Pixel column -> even view byte; -1 when the series spans no pixels or holds
// no sound. p0, p1 are the columns of the series' smallest and largest x.
ViewBytes posFromPixel(int x, int p0, int p1, ViewBytes total);
// View byte -> pixel column; -1 as above.
int pixelFromPos(ViewBytes p, int p0, int p1, ViewBytes total);

// The lesson range that a selection of the lesson view stands for.
struct LessonRange {
    std::int32_t from = 0, to = 0;
};
LessonRange selectionToLesson(std::int32_t sentenceStart, std::int32_t sentenceEnd, ViewBytes total,
                              ViewBytes selStart, ViewBytes selEnd);

}  // namespace zelk
