#pragma once
// Dynamic time warping of the take's spectral frames onto the lesson's, so a
// take spoken slower, faster or with pauses is compared sound by sound.
#include <cstddef>
#include <vector>

#include "prosody/Spectral.h"

namespace zelk::prosody {

struct FrameSpan {
    std::size_t begin = 0, end = 0;  // frames [begin, end)
    std::size_t size() const { return end > begin ? end - begin : 0; }
    bool empty() const { return size() == 0; }
};

// For each lesson frame of lessonSpan, the take frame it lines up with (the
// middle of the take frames the warping path pairs with it); empty when either
// span is empty. Frames outside the spans take no part.
std::vector<std::size_t> alignFrames(const Features& lesson, FrameSpan lessonSpan, const Features& take, FrameSpan takeSpan);

}  // namespace zelk::prosody
