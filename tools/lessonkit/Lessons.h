#pragma once
// Turns one source lesson into its audio and its records: speech sentence by
// sentence with natural pauses, so every sentence's start and length are exact
// byte offsets; the layout fields of picture lessons; the test tables of test
// papers; the backing of songs.
#include <string>
#include <vector>

#include "Content.h"
#include "library/LessonDataFile.h"

namespace zelk::kit {

struct BuiltLesson {
    LessonSource source;  // positions relative to the start of audio
    Pcm audio;
    std::vector<std::int32_t> marks;  // relative to the start of audio
};

// Throws std::runtime_error with the lesson code on any fault (a text that has
// no GBK form, too many sentences, a test question without a key...).
BuiltLesson buildLesson(const SourceLesson& lesson);

// The data file of a set of built lessons, audio joined in order and every
// position moved by where its lesson's audio lands.
DataFileSource assembleDataFile(const std::vector<const BuiltLesson*>& lessons, const std::string& titleUtf8,
                                DateTime version);

// GBK of a UTF-8 text; throws naming the text when a character has no GBK form.
std::string gbk(const std::string& utf8);

// "DT0001a.zelk": the data file name a lesson ID gives.
std::string dataFileNameOf(std::int32_t lessonId);

}  // namespace zelk::kit
