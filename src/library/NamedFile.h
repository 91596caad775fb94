#pragma once
// Accepting a file named on the command line or handed over by a second
// start: a lesson data file is installed into Download/ and entered in the
// learner's own list; a book list file becomes the list to show.
#include <functional>
#include <optional>

#include "common/AppDir.h"
#include "library/BookList.h"
#include "library/LibraryTypes.h"

namespace zelk {

// The book list entry of a lesson data file, from its trailer alone: the
// first lesson's ID and the data file name made from it, the library title
// and version stamp, the size in KB. None when the trailer cannot be read,
// the file holds no lesson, or the name made from the ID is not a plain file
// name (an ID byte that is "/", "\" or NUL).
std::optional<LessonEntry> inspectDataFile(const fs::path& path);

struct NamedFileContext {
    AppDir appDir;
    const LessonLibrary* library = nullptr;  // looked at; grown only by convertLesson
    BookList* list = nullptr;                // the current book list
    BookListEnv env;                         // for loading book lists
    // The media conversion of an installed lesson file, which also adds it
    // to the lesson library.
    std::function<void(const fs::path& installedFile)> convertLesson;
};

struct NamedFileOutcome {
    bool ok = false;          // the list at list->path is the one to show
    bool installed = false;   // the file was copied into Download/ and converted
    bool entryAdded = false;  // the learner's list gained the lesson's entry
    bool listFull = false;    // the learner's list already held 300 entries
    bool listSaved = true;    // false: the learner's list could not be written
};

// fromOutside: the argument came from the command line or a hand-off, where
// a "zelk://" link is handled elsewhere.
NamedFileOutcome openNamedFile(NamedFileContext& context, bool fromOutside, const fs::path& path);

}  // namespace zelk
