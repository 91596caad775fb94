#pragma once
// Turning a downloaded lesson package into a lesson data file: the package's
// MP3 is decoded into a wave file beside it (same name, ".zelk"), the trailer
// is put behind the decoded samples at AudioLength + 44, the package is
// deleted and the file's lessons join the library and the book list rows.
// Mp3PlayerThread does it in the background with a decoder per package;
// convertPackageNow does the same on the calling thread (tools, benchmarks).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/AppDir.h"
#include "library/BookListSelection.h"
#include "library/LibraryTypes.h"
#include "library/PackageFile.h"

namespace zelk {

// What the conversion works on: the library, the data folder, and the rows
// of the book list in memory (may be none).
struct ConversionContext {
    AppDir appDir;
    LessonLibrary* library = nullptr;
    std::vector<BookListRow>* rows = nullptr;
    // Told of each row that now shows a lesson of the library (lesson ID, state).
    std::function<void(std::int32_t lessonId, int state)> rowChanged;
};

// packagePath with its extension replaced by ".zelk".
std::filesystem::path convertedDataFilePath(const std::filesystem::path& packagePath);

// Where the decoder writes and the trailer is placed: the data file's name
// + ".part". It replaces the data file only when complete and checked, so
// the old lesson stays usable until then and after any failure.
std::filesystem::path convertingDataFilePath(const std::filesystem::path& packagePath);

// ConvertPackage steps 1 to 4: the header and trailer checks, and the
// declared sizes against the bytes the package holds (the sound the MP3 can
// decode to, the lessons of the trailer). nullopt with why when the package
// is not to be converted; it is then left as it is.
std::optional<PackageHeader> prepareConversion(const std::filesystem::path& packagePath, std::string* why = nullptr);

// The DataFileList entry for a file: relative to the data folder with "\"
// separators when it lies under it ("Download\\x.zelk"), else absolute.
std::string dataFileEntryFor(const AppDir& appDir, const std::filesystem::path& file);

// Whether a decoded length is near enough to AudioLength to be the
// package's sound (not a cut or broken stream).
bool decodedLengthAcceptable(std::int64_t decoded, std::int64_t announced);

// FinishConversion on the decoded part: sizes into its wave header, the
// trailer copied to AudioLength + 44 (the file then ends with it), the file
// checked as the library reads it (trailer, every lesson's content), then
// renamed over the data file; the package deleted, the lessons joined.
// false with why when any step fails: the part is removed, the package and
// the old data file stay.
bool FinishConversion(const std::filesystem::path& packagePath, ConversionContext& context, std::string* why = nullptr);

// Steps 4 to 6 on an already converted data file. The file is appended to the
// DataFileList even when its trailer cannot be read (then without lessons);
// returns the lessons added (-1: none readable).
int RegisterDataFile(const std::filesystem::path& path, ConversionContext& context);

struct ConversionResult {
    bool converted = false;
    std::string why;               // when not converted
    std::int64_t decodedBytes = 0; // what the decoder wrote
    std::int32_t audioLength = 0;  // what the package announced
    int lessonsAdded = 0;
};

// The whole conversion on the calling thread.
ConversionResult convertPackageNow(const std::filesystem::path& packagePath, ConversionContext& context);

}  // namespace zelk
