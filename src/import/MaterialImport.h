#pragma once
// A lesson of the learner's own material: an audio or video file with its
// subtitles, lyrics, an embedded subtitle stream or a plain text, or a text
// alone spoken by espeak-ng. Two steps, so that a window can show the
// sentences, play them and let the learner move a boundary in between:
//   prepareImport  decodes, parses and times the sentences (an ImportDraft);
//   installImport  makes pitch marks, writes the lesson data file into
//                  Download/ and lists it in the learner's book "我的素材"
//                  (MyBook/), where the library finds it as it finds a
//                  downloaded lesson.
// Both run on a worker thread and report progress; all texts for the
// learner are Chinese. A draft of more than 800 sentences becomes several
// lessons of one data file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/AppDir.h"
#include "common/DateTime.h"
#include "import/MediaDecoder.h"
#include "library/LibraryTypes.h"

namespace zelk::importer {

namespace fs = std::filesystem;

inline constexpr char kOwnBookTitle[] = "我的素材";
// The learner's own book; far from the service's book numbers.
inline constexpr std::int32_t kOwnBookListId = 99999;
// Imported lessons are named "MY0001a.zelk" and on.
inline constexpr std::int32_t kOwnLessonIdBase = ('M' << 24) | ('Y' << 16);

struct ImportSource {
    fs::path media;           // empty: the text is spoken with espeak-ng
    fs::path subtitles;       // SRT, WebVTT, LRC or ASS/SSA
    int subtitleStream = -1;  // or an embedded text subtitle stream of the media
    fs::path text;            // or a plain text aligned by pauses
    std::string title;        // UTF-8; empty: the media's (or text's) file name
};

struct DraftSentence {
    std::int64_t start = 0, end = 0;  // samples of the lesson audio
    std::string english, chinese;     // UTF-8
    int line = 0;                     // in the subtitle or text file, 0 when none
};

struct ImportDraft {
    std::string title;
    bool song = false;  // from lyrics: the song layout with an accompaniment
    std::vector<std::int16_t> audio;          // 22050 Hz mono
    std::vector<std::int16_t> accompaniment;  // songs only, as long as audio
    std::vector<DraftSentence> sentences;
    std::vector<std::string> notes;  // Chinese, what was adjusted and why
    MediaInfo media;
};

struct PrepareResult {
    bool ok = false;
    bool cancelled = false;
    std::string message;  // Chinese, when !ok and not cancelled
    ImportDraft draft;
};

// Fraction done (0..1); false cancels.
using ImportProgress = std::function<bool(double)>;

// The files a learner picked or dropped, sorted into a source: a subtitle
// file by its name (.srt .vtt .lrc .ass .ssa), a plain text (.txt), and the
// media (any other file); the first of each kind is taken. ignored gets
// the names left over (a second media file, a subtitle beside a text).
ImportSource importSourceOf(const std::vector<fs::path>& files, std::vector<fs::path>* ignored = nullptr);
// Whether the name is one of a subtitle or lyrics file.
bool isSubtitleFileName(const fs::path& file);

PrepareResult prepareImport(const ImportSource& source, const ImportProgress& progress = {});

// The learner moves the start (or end) of sentence i to sample at; it stays
// inside its neighbours and at least 100 ms long. False when refused.
bool moveBoundary(ImportDraft& draft, std::size_t sentence, bool end, std::int64_t at);

struct InstallResult {
    bool ok = false;
    bool cancelled = false;
    std::string message;          // Chinese, when !ok and not cancelled
    fs::path dataFile;            // Download/<name>
    std::vector<LessonEntry> entries;  // one per lesson, as listed in the learner's book
    fs::path bookList;            // MyBook/List<id>.zelk
};

// Writes the draft as lessons of one data file in appDir's Download/ folder,
// appends their entries to the learner's book (made when missing) and names
// the file in Download/FileNameList.zelk for the next start. The lesson IDs
// are the first free ones after kOwnLessonIdBase. version is the data
// file's version stamp (now, in the client).
InstallResult installImport(const ImportDraft& draft, const AppDir& appDir, DateTime version,
                            const ImportProgress& progress = {});

// GBK of a UTF-8 text, characters without a GBK form left out, cut to at
// most maxBytes without splitting a character.
std::string gbkText(const std::string& utf8, std::size_t maxBytes = std::string::npos);

}  // namespace zelk::importer
