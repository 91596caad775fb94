#pragma once
// The hidden text export: the English pane rendered as JPEG frames, one per
// 3675 bytes of lesson audio, as the subtitles would look while the lesson
// plays (current sentence red, filled in blue). Frames go to
// <data folder>/export/test01/a00000.jpg ..., a new folder every 900 frames.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "textdisplay/TextPainter.h"

namespace zelk {

inline constexpr std::int32_t kFrameBytes = 3675;
inline constexpr int kFramesPerFolder = 900;
inline constexpr int kFrameWidth = 550;
inline constexpr int kFrameHeight = 450;
inline constexpr int kFrameJpegQuality = 80;

struct FrameExportResult {
    int frames = 0;
    int folders = 0;
    bool ok = false;
    std::string error;
};

// The pane-1 layout must be made for a 550-wide box. Positions run from the
// lesson's start to its end. progress (may be empty) gets each frame number;
// returning false stops the export.
FrameExportResult exportFrames(const TextLayout& layout, const LessonLook& look, std::int32_t lessonStart,
                               std::int32_t lessonLength, const std::filesystem::path& exportFolder,
                               const std::function<bool(int)>& progress = {});

// One frame at position t with the given offset, for the export and its tests.
QImage renderFrame(const TextLayout& layout, const LessonLook& look, const TextState& state, std::int32_t t,
                   int offset);

// The frame offset after `previous` that keeps the current sentence inside
// the frame: it moves at most 24 pixels a frame towards the sentence (one
// screenful or more away it jumps), within 0 .. laid-out height - 450.
int nextFrameOffset(const TextLayout& layout, const TextState& state, int previous);

}  // namespace zelk
