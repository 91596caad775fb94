#pragma once
// Adding a lesson data file chosen from disk: its lessons join the lesson
// table for the rest of the run and its path joins the DataFileList, so the
// next start reads it again. The dialog that picks the file is the window's.
#include <filesystem>
#include <string>

#include "library/LibraryTypes.h"

namespace zelk {

namespace fs = std::filesystem;

inline constexpr char kAddCannotOpen[] = "无法打开目标文件。";      // UTF-8
inline constexpr char kAddUnknownFormat[] = "无法识别的文件格式。";  // UTF-8

enum class AddLessonResult { Added, CannotOpen, UnknownFormat };

struct AddLessonOutcome {
    AddLessonResult result = AddLessonResult::Added;
    int lessonsAdded = 0;
    bool libraryFull = false;  // some lessons were left out at the 20000 limit
    std::string message;       // UTF-8; empty when added
};

// Reads the chosen file's trailer; on success appends its lessons (file index
// = the list's size before, fresh study records with resume sentence 1) and
// then its path, also when the header counts no lessons. On failure the
// library is unchanged.
AddLessonOutcome addLessonFile(LessonLibrary& library, const fs::path& chosen);

}  // namespace zelk
