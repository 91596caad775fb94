#pragma once
// Turns one source lesson into its audio and its records: speech sentence by
// sentence with natural pauses, so every sentence's start and length are exact
// byte offsets; the layout fields of picture lessons; the test tables of test
// papers; the backing of songs.
#include <string>
#include <vector>

#include "Content.h"
#include "Kit.h"
#include "library/LessonDataFile.h"

namespace zelk::kit {

// Throws std::runtime_error with the lesson code on any fault (a text that has
// no GBK form, too many sentences, a test question without a key...).
BuiltLesson buildLesson(const SourceLesson& lesson);

}  // namespace zelk::kit
