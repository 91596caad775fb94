/*
 * Reduces samples to groups of four points and converts positions between pixels, view bytes and
 * lesson audio. An open group lives in the members between calls to Append and reaches the chart
 * only when the next group starts.
 */
#include "waveform/WaveEnvelope.h"

#include <algorithm>
#include <cmath>

namespace zelk {

void WaveEnvelope::startGroup(ChartModel& chart, std::int16_t sample) {
    // Draws the finished group before opening a new one. The very first call has none and adds the
    // single point at 0, so n drawn groups make 4n + 1 points and a length of 176n view bytes.
    if (chart.Count() > 0) {
        double x = chart.LastX() + kGroupStep;
        chart.AddXY(x, scaledSample(first_));
        chart.AddXY(x, scaledSample(max_));
        chart.AddXY(x, scaledSample(min_));
        chart.AddXY(x, scaledSample(last_));
        // Follow the sound: forward in small steps, back in one jump.
        if (x > chart.Bottom.Maximum)
            chart.Bottom.Scroll(kAxisScrollStep);
        else if (x + 0.001 < chart.Bottom.Minimum)
            chart.Bottom.Scroll(x - chart.Bottom.Minimum);
    } else {
        chart.AddXY(0, 0);
    }
    first_ = max_ = min_ = last_ = sample;
}

void WaveEnvelope::Append(ChartModel& chart, const std::int16_t* samples, std::size_t count, int ratio,
                          const bool* busy) {
    // Ratio 2 gives 44 samples a group; the lower bound keeps a group from becoming empty at
    // ratios above 88.
    const int groupSize = std::max(1, kGroupSamples / std::max(1, ratio));
    count = std::min(count, kMaxSamplesPerAppend);
    for (std::size_t i = 0; i < count; ++i) {
        if (busy && *busy) break;
        const std::int16_t s = samples[i];
        if (counter_ == 0) startGroup(chart, s);
        max_ = std::max(max_, s);
        min_ = std::min(min_, s);
        last_ = s;
        if (++counter_ >= groupSize) counter_ = 0;
    }
}

ViewBytes posFromPixel(int x, int p0, int p1, ViewBytes total) {
    if (p0 >= p1 || total < 1) return -1;
    x = std::clamp(x, p0, p1);
    const std::int64_t span = p1 - p0, off = x - p0;
    if (total <= kHundredsFrom) return static_cast<ViewBytes>(total * off / span) / 2 * 2;
    // For 176000 view bytes over columns 30..330, column 130 gives 1760 * 100 / 300 = 586, hence
    // 58600.
    return static_cast<ViewBytes>((total / 100) * off / span) / 2 * 2 * 100;
}

int pixelFromPos(ViewBytes p, int p0, int p1, ViewBytes total) {
    if (p0 >= p1 || total <= 0) return -1;
    p = std::clamp(p, 0, total);
    if (total > kHundredsFrom) {
        total /= 100;
        p /= 100;
    }
    // Guards the division below.
    if (total <= 0) return -1;
    return p0 + static_cast<int>(static_cast<std::int64_t>(p1 - p0) * p / total);
}

LessonRange selectionToLesson(std::int32_t sentenceStart, std::int32_t sentenceEnd, ViewBytes total,
                              ViewBytes selStart, ViewBytes selEnd) {
    // Without a drawn sound there is no scale, so the whole sentence is used. Otherwise a sentence
    // 1000..5400 over 17600 view bytes has 0.25 per byte, and the selection 1760..3520 becomes
    // 1440..1880.
    if (total <= 0) return {sentenceStart, sentenceEnd};
    const double perByte = static_cast<double>(sentenceEnd - sentenceStart) / total;
    return {sentenceStart + static_cast<std::int32_t>(std::trunc(perByte * selStart)),
            sentenceStart + static_cast<std::int32_t>(std::trunc(perByte * selEnd))};
}

}  // namespace zelk
