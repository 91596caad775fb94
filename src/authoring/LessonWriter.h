#pragma once
// Writing lessons we make ourselves, by the content builder and by the
// importer of a learner's material: a lesson's audio with its records and
// pitch marks, joined into one data file, and that file written either from
// memory or streamed, so that an hour of audio is never held twice.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "authoring/Audio.h"
#include "common/DateTime.h"
#include "library/LessonDataFile.h"

namespace zelk::authoring {

namespace fs = std::filesystem;

struct BuiltLesson {
    LessonSource source;  // positions relative to the start of audio
    Pcm audio;
    std::vector<std::int32_t> marks;  // relative to the start of audio
};

// The data file of a set of built lessons, audio joined in order and every
// position moved by where its lesson's audio lands.
DataFileSource assembleDataFile(const std::vector<const BuiltLesson*>& lessons, const std::string& titleUtf8,
                                DateTime version);

// GBK of a UTF-8 text; throws naming the text when a character has no GBK form.
std::string gbk(const std::string& utf8);

// Writes the data file of source with samples as its audio (source.samples is
// not read), streaming them, to path + ".part", then renames it over path.
// False on any write error (nothing is left behind then).
bool writeDataFileStreamed(const fs::path& path, const DataFileSource& source, std::span<const std::int16_t> samples);

}  // namespace zelk::authoring
