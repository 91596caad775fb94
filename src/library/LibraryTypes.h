#pragma once
// The in-memory records of the local library and the learner's data, shared
// by the readers and writers of this folder and by every screen. Field order
// and widths follow the file layouts; texts are GBK bytes as stored.
#include <QImage>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/DateTime.h"

namespace zelk {

inline constexpr int kMaxLessons = 20000;
inline constexpr int kMaxSentences = 800;
inline constexpr int kMaxPictures = 200;
inline constexpr int kMaxBookListEntries = 300;
inline constexpr int kMaxTestQuestions = 800;  // 74-byte records
inline constexpr int kMaxTestItems = 200;      // 60-byte records
inline constexpr int kMaxTestSections = 100;   // 16-byte records
inline constexpr int kMaxWordRecords = 3000;
inline constexpr int kMaxTextRuns = 1000;

// ---- Book list file ---------------------------------------------------------

struct LessonEntry {  // 259 bytes in the file
    std::int32_t lessonId = 0;
    std::string title;     // at most 200 bytes
    DateTime version = 0;  // version stamp of the lesson's data file
    std::int32_t sizeKb = 0;
    std::string fileName;  // at most 20 bytes, relative to Download/
};

struct BookList {
    std::string magic = "zelk_List";
    std::int32_t listId = 0;
    std::string title;       // at most 150 bytes
    std::string secondText;  // written empty, not read
    std::uint32_t serviceUrlOffset = 0, serviceUrlSize = 0;
    std::uint32_t pictureOffset = 0, pictureSize = 0;
    std::uint32_t entriesOffset = 0;
    std::uint32_t fileServerOffset = 0, fileServerSize = 0;
    std::int32_t wordFileFlag = 0;
    std::array<std::int32_t, 10> values{};  // values[0]: expected word file size
    QImage titlePicture;
    std::vector<std::string> fileServerLines;
    std::vector<std::string> serviceUrlLines;
    std::vector<LessonEntry> entries;  // at most 300
    std::string path;                  // the current list path
};

// ---- Lesson data file -------------------------------------------------------

struct LibraryHeader {  // 200 bytes
    std::int32_t lessonCount = 0;
    std::string title;  // at most 187 bytes
    DateTime version = 0;
};

struct LessonRecord {  // 324 bytes
    std::int32_t lessonId = 0;
    std::uint16_t sentenceCount = 0;
    std::uint8_t pictureCount = 0;
    std::uint8_t pagePictureCount = 0;
    std::uint32_t sentenceTableOffset = 0;
    std::uint32_t textListOffset = 0;
    std::uint32_t roleNameOffset = 0;
    std::uint32_t pictureDirOffset = 0;
    std::uint32_t backgroundColour = 0;  // red in the lowest byte
    std::int32_t lessonStart = 0;
    std::int32_t lessonLength = 0;
    std::int32_t accompStart = 0;   // -1 = test paper
    std::int32_t accompLength = 0;
    std::string chineseTitle;  // at most 139 bytes
    std::string englishTitle;  // at most 139 bytes

    bool isTestPaper() const { return accompStart == -1; }
    bool isSong() const { return accompStart > 0 && accompLength > 0; }
};

struct TextBlock {  // 12 bytes
    std::int16_t offset = 0, length = 0, x = 0, y = 0, width = 0, height = 0;
};

struct Sentence {  // 148 bytes
    std::int16_t kind = 0;    // kind % 16 = layout class; >= 16 a heading
    std::int16_t number = 0;  // option or role number, -128..127
    std::int32_t start = 0;   // audio position
    std::int32_t length = 0;
    std::int32_t chineseStart = 0;
    std::int32_t chineseLength = 0;
    std::int16_t englishText = 0;  // index into the text list
    std::int16_t chineseText = 0;  // below 1 = no Chinese text
    std::int16_t anchorX = 0, anchorY = 0;
    std::int16_t fontSize = 0;
    std::uint8_t style = 0;
    std::uint8_t face = 0;
    std::int32_t pictureNumber = 0;  // 1..200, 0 none
    std::int16_t pictureX = 0, pictureY = 0, pictureWidth = 0, pictureHeight = 0;
    std::int16_t unused44 = 0;
    std::int16_t markerY = 0;
    std::int16_t unused48 = 0;
    std::int16_t markerHeight = 0;
    std::array<TextBlock, 4> english{};
    std::array<TextBlock, 4> chinese{};

    bool isHeading() const { return kind >= 16; }
    int layoutClass() const { return ((kind % 16) + 16) % 16; }
};

// Per-pane text picture of a sentence (22-byte record).
struct TextPicture {
    std::array<std::int16_t, 4> splits{};
    std::uint32_t pictureOffset = 0;
    std::uint32_t pictureEnd = 0;  // 0 = none
    QImage image;
};

// The three test tables of a test paper; their fields belong to the mock test.
struct TestTables {
    std::vector<std::array<std::uint8_t, 74>> questions;  // at most 800
    std::vector<std::array<std::uint8_t, 60>> items;      // at most 200
    std::vector<std::array<std::uint8_t, 16>> sections;   // at most 100
    std::uint32_t backgroundColour = 0;                   // 0 = yellow
};

// ---- Learner data -----------------------------------------------------------

struct StudyRecord {  // 52 bytes, packed
    std::int32_t lessonId = 0;
    std::uint16_t points = 0;
    std::uint8_t averageScore = 0;
    std::uint16_t scoreSum = 0;
    std::uint16_t level = 0;  // 0 never entered, 3000..10000
    std::uint32_t blockOffset = 0;
    std::uint16_t blockSentenceCount = 0;
    TimeStamp firstEntry, studyClock, lastStudy, lastDecayCheck;
    std::uint8_t flags = 0;  // bit 0 reached level; bits 3..5 origin (8, 16, 32)
    std::uint16_t resumeSentence = 0;
};

inline constexpr std::uint8_t kOriginDefault = 8;
inline constexpr std::uint8_t kOriginDownloaded = 16;
inline constexpr std::uint8_t kOriginDownloadedNegative = 32;

// Origin flags by lesson ID: 8 for 0, 16 for a positive, 32 for a negative ID.
inline std::uint8_t originFlagsForId(std::int32_t lessonId) {
    return lessonId == 0 ? kOriginDefault : lessonId > 0 ? kOriginDownloaded : kOriginDownloadedNegative;
}

// A lesson's record before its first entry: all four time stamps at now.
inline StudyRecord freshStudyRecord(std::int32_t lessonId, DateTime now, std::uint16_t resumeSentence = 0) {
    StudyRecord r;
    r.lessonId = lessonId;
    r.firstEntry = r.studyClock = r.lastStudy = r.lastDecayCheck = toTimeStamp(now);
    r.flags = originFlagsForId(lessonId);
    r.resumeSentence = resumeSentence;
    return r;
}

struct SentenceStudy {  // 65 bytes
    std::uint16_t firstRunEnglish = 0;  // 0 = no text
    std::uint16_t firstRunChinese = 0;
    std::array<std::int32_t, 4> segments{};  // screens 2, 6, 7, 8
    TimeStamp lastChoice;                    // the 8 reserved bytes at offset 20
    std::uint8_t bestScore = 0;
    std::int32_t takeCount = 0;                 // at most 19780906
    std::array<std::int32_t, 8> screenTakes{};  // at most 21025 each
};

// The member's sign-in: one current record (owned by the main window) and a
// saved copy in the learner settings file. Texts are GBK bytes.
struct SignInRecord {
    std::string memberName;    // at most 25 bytes
    std::string signedInMark;  // at most 39 bytes; non-empty while signed in
    std::int32_t memberId = 0;
    std::string memberCode;  // at most 29 bytes; a credential: never logged or shown
    bool signedIn() const { return !signedInMark.empty(); }
    friend bool operator==(const SignInRecord&, const SignInRecord&) = default;
};

// What a successful sign-in puts into SignedInMark (any non-empty text works).
inline constexpr const char* kSignedInMark = "signed-in";

// ---- The library in memory --------------------------------------------------

struct LayoutTotals {
    std::array<int, 2> runCount{};  // English pane, Chinese pane
    std::array<int, 2> height{};
};

struct LessonTableEntry {
    LessonRecord record;
    std::uint16_t fileIndex = 0;  // LessonFileIndex into dataFiles
    DateTime version = 0;         // of its file's LibraryHeader
    LayoutTotals layout;
    StudyRecord study;
};

struct LessonLibrary {
    std::vector<std::string> dataFiles;      // DataFileList, paths as stored
    std::vector<LessonTableEntry> lessons;   // lesson k (1-based) is lessons[k - 1]
};

// The content of the one open lesson, from LoadLesson to ReleaseLesson.
struct OpenLesson {
    int lessonIndex = 0;  // 1-based, 0 = none
    std::vector<Sentence> sentences;
    int roleCount = 0;
    TestTables tests;
    bool hasTextPictureBlock = false;
    std::uint32_t textPictureRecordsOffset = 0;
    std::int32_t textAsPicture = 0;
    std::vector<std::string> textList;
    std::vector<std::string> roleNames;
    std::vector<std::array<TextPicture, 2>> textPictures;  // per sentence, English and Chinese pane
    std::vector<QImage> pictures;
    int pageHeight = 0;
    bool pictureLesson = false;
};

}  // namespace zelk
