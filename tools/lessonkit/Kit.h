#pragma once
// lessonkit makes its lessons with the shared authoring library (speech,
// pitch marks, MP3, data file writing); its own code names them as its own.
#include "authoring/Audio.h"
#include "authoring/LessonWriter.h"
#include "authoring/Mp3.h"
#include "authoring/PitchMarks.h"
#include "authoring/Speech.h"

namespace zelk::kit {
using namespace zelk::authoring;
}  // namespace zelk::kit
