/*
 * Reads the trailer of a chosen data file and joins its lessons and path to the library. The
 * lessons are appended before the path, under the index the path is about to take in dataFiles;
 * both failure exits come before either change.
 */
#include "import/AddLessonFile.h"

#include "common/Log.h"
#include "library/LessonDataFile.h"
#include "library/LessonLibrary.h"

namespace zelk {

AddLessonOutcome addLessonFile(LessonLibrary& library, const fs::path& chosen) {
    AddLessonOutcome outcome;
    std::string why;
    TrailerError error = TrailerError::None;
    auto trailer = readDataFileTrailer(chosen, &why, &error);
    if (!trailer) {
        bool unopened = error == TrailerError::CannotOpen;
        outcome.result = unopened ? AddLessonResult::CannotOpen : AddLessonResult::UnknownFormat;
        outcome.message = unopened ? kAddCannotOpen : kAddUnknownFormat;
        logInfo(chosen.string(), ": ", why);
        return outcome;
    }
    // LessonFileIndex is 16-bit: a list this long could not refer to the file.
    if (library.dataFiles.size() > 0xFFFF) {
        outcome.result = AddLessonResult::UnknownFormat;
        outcome.message = kAddUnknownFormat;
        return outcome;
    }
    auto fileIndex = static_cast<std::uint16_t>(library.dataFiles.size());
    outcome.lessonsAdded = appendTrailerLessons(library, *trailer, fileIndex, 1);
    // Lessons can be missing in two ways: the table took fewer than the trailer holds, or the
    // header counts more than were read. A header count of 500 with 300 lessons read sets the flag
    // even if all 300 were added.
    outcome.libraryFull = outcome.lessonsAdded < static_cast<int>(trailer->lessons.size()) ||
                          trailer->header.lessonCount > static_cast<std::int32_t>(trailer->lessons.size());
    // Made absolute so that the stored path does not depend on the working folder.
    library.dataFiles.push_back(fs::absolute(chosen).lexically_normal().string());
    return outcome;
}

}  // namespace zelk
