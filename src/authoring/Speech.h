#pragma once
// Speech for the lessons comes from the espeak-ng program, run as a separate
// process: lessonkit never links its library (GPL-3), it only reads the wave
// file the program writes.
#include <string>

#include "authoring/Audio.h"

namespace zelk::authoring {

struct Voice {
    std::string name = "en-us";  // espeak-ng voice with optional "+variant"
    int speed = 150;             // words per minute
    int pitch = 50;              // 0..99
    bool ssml = false;           // the text is SSML mark-up (espeak-ng -m)
};

// Speaks one English sentence (UTF-8) and returns its samples with the
// surrounding silence trimmed. Throws std::runtime_error when the program is
// missing or fails, so a broken build never ships silent lessons.
Pcm speak(const std::string& text, const Voice& voice);

// The text espeak-ng is given: annotation mark-up "{…}(…)" / "[…](…)"
// removed, so only what the learner reads is spoken.
std::string spokenText(const std::string& text);

void appendSilence(Pcm& pcm, double seconds);

// Where a spoken sentence landed in the audio, in bytes.
struct Spoken {
    std::int32_t start = 0, length = 0;
};

// Speaks one sentence and appends it to audio.
Spoken speakInto(Pcm& audio, const std::string& english, const Voice& voice);

}  // namespace zelk::authoring
