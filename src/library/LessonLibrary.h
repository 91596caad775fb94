#pragma once
// The lesson library in memory: built at start-up from the trailers of all
// lesson data files (never their audio), grown by installs and imports, and
// the content of the one open lesson from loadLesson to releaseLesson.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/AppDir.h"
#include "library/LessonDataFile.h"
#include "library/LibraryTypes.h"

namespace zelk {

namespace fs = std::filesystem;

struct FileDamage;

inline constexpr char kOpenDataFileFailed[] = "无法打开数据文件";  // UTF-8, shown as it stands

// "BA0007a.zelk": top byte and second byte of the ID as characters, the low
// 16 bits in decimal with at least four digits, then "a.zelk".
std::string dataFileNameForLessonId(std::int32_t lessonId);

// A DataFileList entry as a path: relative ones ("lib\\Default.zelk",
// "Download\\x.zelk") resolve under the data folder without regard to case,
// absolute ones stay as they are.
fs::path resolveDataFile(const AppDir& appDir, const std::string& stored);

// Whether two DataFileList entries name the same file, compared as text
// without regard to case ("Download\\A.zelk" equals "download/a.ZELK" and the
// same path given absolutely under the data folder).
bool sameDataFileEntry(const AppDir& appDir, const std::string& a, const std::string& b);

// The speed data file beside a data file: its path + "s".
fs::path speedDataFileFor(const fs::path& dataFile);

// What a speed data file was made for, kept behind its marks (the player
// reads MarkCount marks and never further): the data file's size and a cheap
// fingerprint of its sound and marks.
struct SpeedDataTag {
    std::uint64_t dataFileSize = 0;
    std::uint64_t fingerprint = 0;
    friend bool operator==(const SpeedDataTag&, const SpeedDataTag&) = default;
};
SpeedDataTag speedDataTagOf(const ByteSource& dataFile, const std::vector<std::int32_t>& marks);
// MarkCount, the marks, then the tag.
Bytes speedDataImage(const std::vector<std::int32_t>& marks, const SpeedDataTag& tag);
// The tag of a speed data file; nullopt for a file without one (made by an
// older client, or damaged), which is then made anew.
std::optional<SpeedDataTag> readSpeedDataTag(const fs::path& speedFile);
// Makes the speed data file of dataFile when it is missing or was made for
// another version of it; false when the data file has no readable marks (the
// speed data file is then removed: the lesson plays at normal speed).
bool ensureSpeedDataFile(const fs::path& dataFile);

// Appends the lessons of one read trailer with LessonFileIndex fileIndex, the
// header's version stamp and fresh study records (time stamps now(), the given
// resume sentence). Stops at kMaxLessons; returns how many were appended.
int appendTrailerLessons(LessonLibrary& library, const DataFileTrailer& trailer, std::uint16_t fileIndex,
                         std::uint16_t resumeSentence = 0);

// Reads one data file's trailer and appends its lessons; -1 when the file
// cannot be opened, is too short or has another signature (nothing appended).
// The DataFileList itself is not changed.
int appendDataFileLessons(LessonLibrary& library, const fs::path& file, std::uint16_t fileIndex,
                          std::uint16_t resumeSentence = 0);

// Start-up: library.dataFiles holds the list remembered in the learner
// settings. Reads data file 0, appends the downloaded files of the default
// book list's entries and of Download/FileNameList.zelk (deleted afterwards)
// that exist and are not listed yet, then reads data files 1..n-1. Files that
// cannot be read stay in the list and contribute no lessons; with damages
// given, those that are there but damaged are reported (and, inside the
// data folder, moved aside). library.lessons is rebuilt from nothing.
void loadLessonLibrary(LessonLibrary& library, const AppDir& appDir, const std::vector<LessonEntry>& defaultListEntries,
                       std::vector<FileDamage>* damages = nullptr);

// Reads the content of lesson lessonIndex (1-based) into out; creates the
// speed data file when it is missing or was made for another version of
// the data file. false with message (UTF-8,
// kOpenDataFileFailed) when the index is not in the table, the file cannot
// be opened or its content cannot be read; out is then empty.
bool loadLesson(const LessonLibrary& library, const AppDir& appDir, int lessonIndex, OpenLesson& out,
                std::string* message = nullptr);

// Frees the open lesson's content and clears its layout totals; its record
// and study record stay in the table.
void releaseLesson(LessonLibrary& library, OpenLesson& lesson);

}  // namespace zelk
