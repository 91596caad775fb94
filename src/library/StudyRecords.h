#pragma once
// The study record file User/user.EHR: a 288-byte header, the order of the
// recently studied lessons, one 52-byte StudyRecord slot per lesson of the
// LessonTable, and behind them per studied lesson its block of 65-byte
// SentenceStudy records (and, for a test paper, 412-byte answer records).
// Also the rules on study records: matching after the library changed, the
// daily decay of points, the level raise, the study clock and the average
// recording score.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/AppDir.h"
#include "common/Bytes.h"
#include "library/LibraryTypes.h"

namespace zelk {

struct FileDamage;

inline constexpr std::size_t kStudyHeaderSize = 288;
inline constexpr std::size_t kRecentLessonsOffset = 288;
inline constexpr std::size_t kRecentLessonsCount = 20000;
inline constexpr std::size_t kStudyRecordsOffset = kRecentLessonsOffset + 2 * kRecentLessonsCount;  // 40288
inline constexpr std::size_t kStudyRecordSize = 52;
inline constexpr std::size_t kStudyRecordSlots = 20000;
inline constexpr std::size_t kStudyBlocksOffset = kStudyRecordsOffset + kStudyRecordSize * kStudyRecordSlots;
inline constexpr std::size_t kSentenceStudySize = 65;
inline constexpr std::size_t kAnswerRecordSize = 412;
inline constexpr std::size_t kAnswerTextCapacity = 200;

// One answer of a test paper (412 bytes): 10 bytes the mock test keeps for
// itself, the current answer at 10 and the submitted answer at 211, each a
// length-prefixed GBK text of at most 200 bytes.
struct AnswerRecord {
    std::array<std::uint8_t, 10> head{};
    std::string current;
    std::string submitted;
    friend bool operator==(const AnswerRecord&, const AnswerRecord&) = default;
};

// The open lesson's block, from LoadLessonStudy to the next lesson.
struct LessonStudyData {
    int lessonIndex = 0;  // 1-based into the LessonTable; 0 = no lesson's block is loaded
    std::vector<SentenceStudy> sentences;
    std::vector<AnswerRecord> answers;  // one per 60-byte test record of a test paper
    // The number of answer records the block has room for; a save writes
    // exactly this many, whatever happened to the vector.
    std::size_t answerSlots = 0;
};

// ---- Record layouts -------------------------------------------------------------

StudyRecord readStudyRecord(ByteReader& r);
void writeStudyRecord(ByteWriter& w, const StudyRecord& s);
SentenceStudy readSentenceStudy(ByteReader& r);
void writeSentenceStudy(ByteWriter& w, const SentenceStudy& s);
AnswerRecord readAnswerRecord(ByteReader& r);
void writeAnswerRecord(ByteWriter& w, const AnswerRecord& a);

// The header as written at creation: the time stamp at 256, 264 and 280.
std::array<std::uint8_t, kStudyHeaderSize> makeStudyHeader(DateTime created);
// RecentLessons entries up to the first 0 (20000 16-bit values at most).
std::vector<std::uint16_t> readRecentLessons(ByteReader& r);

// ---- Rules ------------------------------------------------------------------------

// Millisecond arithmetic on time stamps, exact where doubles would round.
std::int64_t timeStampMs(const TimeStamp& ts);
TimeStamp timeStampFromMs(std::int64_t ms);

// One decay step for the record's level; false when the lesson's decay ends
// (points reached 0, or the level has no decay).
bool applyDecayStep(StudyRecord& record);
// Step 6 of loading for one recent lesson: decay per whole day passed since
// the last check (strictly later than one day), then the level raise.
void applyDailyDecayAndRaise(StudyRecord& record, DateTime now);

// Step 3 of loading: brings each lesson's record into its slot. held holds
// the slots of the lessons; spare the slots behind them, searched last.
void matchStudyRecords(std::vector<StudyRecord>& held, const std::vector<LessonTableEntry>& lessons, DateTime now,
                       std::vector<StudyRecord> spare = {});

// Step 5 of loading: origin flags from the lesson's data file and ID.
void updateOriginFlags(LessonTableEntry& lesson);

// AccountStudyTime: an action within a minute of the last one adds the time
// between them to the study clock, any other adds 40 seconds. Returns the
// seconds added (the review file counts the same time per day).
double AccountStudyTime(StudyRecord& record, DateTime now);

// UpdateAverageScore: score sum and average from the sentences' best scores;
// returns the text for LblScore_Record.
std::string UpdateAverageScore(StudyRecord& record, const std::vector<SentenceStudy>& sentences);

// The score strip's texts (UTF-8): LblScore_CurBok "points/maximum" and
// LblScore_Record "录音平均得分：" with the lesson's average.
std::string lessonPointsText(const StudyRecord& record);
std::string averageScoreText(const StudyRecord& record);

// The lesson's study time in seconds (study clock minus first entry).
double lessonStudySeconds(const StudyRecord& record);

// ---- The file ---------------------------------------------------------------------

inline constexpr const char* kMsgCannotOpenUserFile = "无法打开用户信息文件";
inline constexpr const char* kMsgCannotSaveUserFile = "无法保存用户信息，打开文件出错";

// Owns what the file holds besides the per-lesson records (which live in the
// LessonTable): the header and RecentLessons. Every operation returns an
// empty text on success, else the message for the learner.
class StudyRecordFile {
public:
    explicit StudyRecordFile(AppDir dir);

    fs::path filePath() const;

    // A new file for the library: every record reset to now, RecentLessons
    // empty (write false: only in memory).
    std::string CreateStudyRecordFile(LessonLibrary& library, bool write = true);
    // At start-up after the lesson library: read, match, clean up, decay. A
    // damaged file (cut short) keeps the records it holds, is kept aside
    // before it is written over, and damage (when given) says so; when no
    // copy can be made it is never written in this run.
    std::string LoadStudyRecords(LessonLibrary& library, FileDamage* damage = nullptr);
    // When lesson.lessonIndex is entered: its block, or a new one on the first entry.
    std::string LoadLessonStudy(LessonLibrary& library, const OpenLesson& lesson, LessonStudyData& study);
    // Builds the new file beside the old one and renames it over the old only
    // when complete. Writes the open lesson's records and block when one is
    // loaded and its level is not 0, else only the header.
    std::string SaveStudyRecords(LessonLibrary& library, const LessonStudyData& open);

    const std::array<std::uint8_t, kStudyHeaderSize>& header() const { return header_; }

    // For the fuzzer: the file is this image in memory (read and patched
    // there, never on disk); nullptr returns to the file.
    void UseMemoryImage(Bytes* image) { memory_ = image; }

    struct Patch {
        std::uint64_t offset;
        Bytes data;
    };
    const std::vector<std::uint16_t>& recentLessons() const { return recent_; }

private:
    // Up to n bytes at offset (fewer at the end): read into buffer from the
    // file, or seen in place in the image.
    std::optional<std::span<const std::uint8_t>> readAt(std::uint64_t offset, std::size_t n, Bytes& buffer) const;
    std::int64_t size() const;  // -1: no file
    bool replaceWhole(const Bytes& image);
    bool patch(const std::vector<Patch>& patches);
    fs::path keepAside();
    std::uint64_t allocateBlock(std::uint64_t bytes);
    // Clears the block as a first entry does and places it at the end of the file.
    void startBlock(StudyRecord& rec, LessonStudyData& study, std::size_t sentences, std::size_t answers,
                    const TimeStamp& now);

    AppDir dir_;
    std::array<std::uint8_t, kStudyHeaderSize> header_{};
    std::vector<std::uint16_t> recent_;
    std::uint64_t allocatedEnd_ = 0;  // blocks handed out this run that the file may not hold yet
    bool keepFileAsIs_ = false;       // damaged and not kept aside: saves are refused
    Bytes* memory_ = nullptr;
};

}  // namespace zelk
