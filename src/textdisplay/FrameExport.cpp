/*
 * Renders the English pane off screen as numbered JPEG files, one for each step of lesson audio.
 * exportFrames walks the positions with its own TextState, so the state the screens use is not
 * touched. At each step it brings that state up to date, derives the scroll offset, then renders,
 * encodes and writes. Each offset starts from the one before, so frames have to be made in order.
 */
#include "textdisplay/FrameExport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/Files.h"
#include "library/Jpeg.h"

namespace zelk {

QImage renderFrame(const TextLayout& layout, const LessonLook& look, const TextState& state, std::int32_t t,
                   int offset) {
    QImage frame(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
    frame.fill(Qt::white);
    QPainter painter(&frame);
    // A fresh PaneShow carries just the fill, so colour overrides set on a screen do not reach the
    // picture.
    PaneShow show;
    show.fill = progressFill(layout, state, t);
    PanePaint paint{&layout, PaneEnglish, &state, &show, look, offset, QSize(kFrameWidth, kFrameHeight)};
    paintPane(painter, paint);
    return frame;
}

int nextFrameOffset(const TextLayout& layout, const TextState& state, int previous) {
    const PaneLayout& pane = layout.pane(PaneEnglish);
    const int maxOffset = std::max(0, pane.height - kFrameHeight);
    int target = previous;
    int first = state.firstRunOfCurrent;
    // Run numbers count from 1. With no current sentence (-1) or a run number out of range, the
    // target stays at the previous offset.
    if (state.currentSentenceStart != -1 && first >= 1 && first <= pane.runCount()) {
        int last = first;
        while (last < pane.runCount() && pane.run(last + 1).start == pane.run(first).start) ++last;
        // Every run of the sentence must fit. At offset 0 a run whose bottom is 450 already counts
        // as outside.
        bool inside = true;
        for (int k = first; k <= last; ++k)
            inside = inside && pane.run(k).y >= previous && pane.run(k).bottom < previous + kFrameHeight;
        if (!inside) target = scrollOffsetForSentence(pane, first, last, kFrameHeight);
    }
    target = std::clamp(target, 0, maxOffset);
    int step = target - previous;
    // From offset 0 to target 100 the frames show 24, 48, 72, 96 and 100; a target of 450 is
    // reached at once.
    if (std::abs(step) >= kFrameHeight) return target;
    return previous + std::clamp(step, -24, 24);
}

FrameExportResult exportFrames(const TextLayout& layout, const LessonLook& look, std::int32_t lessonStart,
                               std::int32_t lessonLength, const std::filesystem::path& exportFolder,
                               const std::function<bool(int)>& progress) {
    FrameExportResult result;
    TextState state;
    state.nextChangePos = 0;
    int offset = 0;
    std::filesystem::path folder;
    std::error_code ec;
    // Summed in 64 bits, because start plus length could overflow 32.
    for (std::int64_t t = lessonStart; t < static_cast<std::int64_t>(lessonStart) + lessonLength; t += kFrameBytes) {
        const auto pos = static_cast<std::int32_t>(t);
        const int frameNo = static_cast<int>((t - lessonStart) / kFrameBytes);
        if (frameNo % kFramesPerFolder == 0) {
            char name[16];
            std::snprintf(name, sizeof name, "test%02d", frameNo / kFramesPerFolder + 1);
            folder = exportFolder / name;
            std::filesystem::create_directories(folder, ec);
            if (ec) {
                result.error = "cannot create " + folder.string();
                return result;
            }
            ++result.folders;
        }
        // The sentence is looked up again only once the position reaches nextChangePos; starting
        // that at 0 forces the lookup on the first frame.
        if (pos >= state.nextChangePos) locatePosition(layout, pos, state);
        if (state.currentSentenceStart != -1) sentenceMetrics(layout, state);
        else state.firstRunOfCurrent = 0;
        offset = nextFrameOffset(layout, state, offset);
        auto jpeg = encodeJpeg(renderFrame(layout, look, state, pos, offset), kFrameJpegQuality);
        char name[16];
        std::snprintf(name, sizeof name, "a%05d.jpg", frameNo);
        if (!jpeg || !writeFile(folder / name, *jpeg)) {
            result.error = "cannot write " + (folder / name).string();
            return result;
        }
        ++result.frames;
        // Stopping here still ends with ok set, and the frame just written is counted.
        if (progress && !progress(frameNo)) break;
    }
    result.ok = true;
    return result;
}

}  // namespace zelk
