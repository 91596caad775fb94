#pragma once
// MP3 encoding of lesson audio with the client's encoder (LAME at a constant
// bit rate). The first frame carries the LAME tag (encoder delay and
// padding), so a gapless decoder gives back exactly the
// samples that went in, aligned: every stored byte offset stays valid after the
// client turns a package back into a wave file.
#include "authoring/Audio.h"

namespace zelk::authoring {

struct Mp3Options {
    // 56 kbps is the lowest CBR rate at 22050 Hz mono whose first frame is
    // large enough for the LAME tag; below it LAME silently drops the tag.
    int kbps = 56;
    int quality = 2;
};

// Throws std::runtime_error when LAME refuses the settings.
Bytes encodeMp3(const Pcm& pcm, const Mp3Options& options = {});

}  // namespace zelk::authoring
