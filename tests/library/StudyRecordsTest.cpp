/*
 * Checks how a learner's study records are created, matched to the lesson library, decayed, raised
 * and saved to user.EHR. Most tests follow one path: CreateStudyRecordFile or writeStudyFile makes
 * the file, LoadStudyRecords fills the study record of each lesson, LoadLessonStudy reads or
 * starts the block of the open lesson, and SaveStudyRecords writes both back. A second library
 * built from the same specs plays the next program start. The file methods return an error text,
 * so an empty string means success. Expected time stamps come from the fixture's clock, which
 * moves only when a test advances it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "LearnerFixtures.h"
#include "common/Files.h"
#include "library/StudyRecords.h"

using namespace zelk;
using namespace zelk::learnertest;

namespace {

// The defaults describe a lesson of three sentences from data file 1 without a test paper.
// fileIndex 0 is the default library, which decides the origin flag.
struct LessonSpec {
    std::int32_t id;
    int sentences = 3;
    std::uint16_t fileIndex = 1;
    int testItems = -1;  // >= 0: a test paper with this many 60-byte records
};

// Each lesson starts with a fresh study record, so progress seen after a load must have come from
// the file.
LessonLibrary makeLibrary(const std::vector<LessonSpec>& specs) {
    LessonLibrary lib;
    for (const auto& s : specs) {
        LessonTableEntry e;
        e.record.lessonId = s.id;
        e.record.sentenceCount = static_cast<std::uint16_t>(s.sentences);
        // Only the sign of testItems matters here. The number of test items reaches the code under
        // test through openLesson, so both calls must be given matching values.
        if (s.testItems >= 0) e.record.accompStart = -1;
        e.fileIndex = s.fileIndex;
        e.study = freshStudyRecord(s.id, now());
        lib.lessons.push_back(e);
    }
    return lib;
}

// The index counts from 1: openLesson(2) belongs to lib.lessons[1]. An index of 0 means that no
// lesson is open.
OpenLesson openLesson(int index, int testItems = 0) {
    OpenLesson o;
    o.lessonIndex = index;
    o.tests.items.resize(static_cast<std::size_t>(testItems));
    return o;
}

// A study record file written byte by byte: what an earlier run left. Slots
// behind the records hold copies of the first, as creation leaves them.
void writeStudyFile(const fs::path& path, const std::vector<std::uint16_t>& recent,
                    const std::vector<StudyRecord>& records, std::size_t tail = 0) {
    ByteWriter w;
    auto header = makeStudyHeader(encodeDate(2025, 1, 1));
    w.bytes(std::span<const std::uint8_t>(header));
    // The list has a fixed number of places. Unused ones are written as 0, which can't be a lesson
    // because lesson numbers start at 1.
    for (std::size_t i = 0; i < kRecentLessonsCount; ++i) w.u16(i < recent.size() ? recent[i] : 0);
    for (std::size_t k = 0; k < kStudyRecordSlots; ++k) {
        if (k < records.size())
            writeStudyRecord(w, records[k]);
        else if (!records.empty())
            writeStudyRecord(w, records[0]);
        else
            w.zeros(kStudyRecordSize);
    }
    // The tail gives room for lesson blocks behind the record slots; 3 * 65 bytes hold a lesson of
    // three sentences.
    w.zeros(tail);
    ASSERT_TRUE(writeFileAtomic(path, w.data()));
}

// lastCheck goes into the fresh record's time stamps, among them lastDecayCheck, and so decides
// how many decay steps a later load makes. Level and points are set afterwards because a fresh
// record brings its own.
StudyRecord recordOf(std::int32_t id, std::uint16_t level, std::uint16_t points, DateTime lastCheck) {
    StudyRecord r = freshStudyRecord(id, lastCheck);
    r.level = level;
    r.points = points;
    return r;
}

// dir must stay declared before file, since members are built in order and file takes its folder
// from dir. t0() reads the clock at the time of the call, so after advanceSeconds it gives the new
// time, not the start of the test.
class StudyRecordsTest : public ::testing::Test {
protected:
    ScratchDataFolder dir;
    ClockGuard guard;
    StudyRecordFile file{dir.appDir()};
    fs::path path() const { return dir / "User/user.EHR"; }
    DateTime t0() { return guard.clock().now(); }
};

}  // namespace

// ---- Creation and reading --------------------------------------------------------------

TEST_F(StudyRecordsTest, CreatedFileHasHeaderStampsAndCopiesOfLessonOne) {
    // The three lessons cover the three origins: data file 0, a negative ID from another file, and
    // a positive ID from another file.
    LessonLibrary lib = makeLibrary({{0, 3, 0}, {-5}, {7}});
    ASSERT_EQ(file.CreateStudyRecordFile(lib), "");
    Bytes b = *readFile(path());
    ASSERT_EQ(b.size(), kStudyBlocksOffset);
    ByteReader r(b);
    TimeStamp created = toTimeStamp(t0());
    // Each stamp is two 32-bit numbers, time before date.
    for (std::size_t at : {256u, 264u, 280u}) {
        r.seek(at);
        EXPECT_EQ(r.i32(), created.time);
        EXPECT_EQ(r.i32(), created.date);
    }
    // Creation sets the flags in the caller's library as well as in the file, so no load is needed
    // before they can be used.
    EXPECT_EQ(lib.lessons[0].study.flags, kOriginDefault);
    EXPECT_EQ(lib.lessons[1].study.flags, kOriginDownloadedNegative);
    EXPECT_EQ(lib.lessons[2].study.flags, kOriginDownloaded);
    r.seek(kStudyRecordsOffset + kStudyRecordSize * 19999);  // the last slot is lesson 1's copy
    EXPECT_EQ(readStudyRecord(r).flags, kOriginDefault);

    // Without a lesson there is no first record to copy, so the slots must be zeros instead of
    // leftover memory.
    LessonLibrary empty;
    ASSERT_EQ(file.CreateStudyRecordFile(empty), "");
    b = *readFile(path());
    EXPECT_TRUE(std::all_of(b.begin() + kStudyRecordsOffset, b.end(), [](std::uint8_t v) { return v == 0; }));
}

TEST_F(StudyRecordsTest, UnreadableFileIsReplacedByANewOne) {
    LessonLibrary lib = makeLibrary({{1}, {2}});
    // These points exist in memory only. When the damaged file is replaced below, they must go
    // back to 0 along with the file.
    lib.lessons[0].study.points = 50;
    EXPECT_EQ(file.LoadStudyRecords(lib), "");  // no file at all
    EXPECT_EQ(fileSizeOf(path()), static_cast<std::int64_t>(kStudyBlocksOffset));

    writeFile(path(), Bytes(kStudyRecordsOffset - 1, 7));  // RecentLessons cut short
    EXPECT_EQ(file.LoadStudyRecords(lib), "");
    EXPECT_EQ(fileSizeOf(path()), static_cast<std::int64_t>(kStudyBlocksOffset));
    EXPECT_TRUE(file.recentLessons().empty());
    EXPECT_EQ(lib.lessons[0].study.points, 0);
}

TEST_F(StudyRecordsTest, MatchingFollowsReorderedAndRemovedLessons) {
    // Half a day back makes an old record's stamps differ from those of a fresh one, while no full
    // day passes that could cause decay.
    const DateTime old = t0() - 0.5;
    // In "set aside then found", lesson 40 matches no record and starts fresh, yet lesson 10 after
    // it must still find its own. In "zero record adopts", the stored record with ID 0 passes to
    // lesson 15, which keeps its one point and takes over the ID.
    struct Case {
        const char* name;
        std::vector<std::int32_t> fileIds, libraryIds;
        std::vector<std::uint16_t> expectedPoints;  // 0 = a fresh record
    } cases[] = {
        {"same order", {10, 20, 30}, {10, 20, 30}, {10, 20, 30}},
        {"reordered", {10, 20, 30}, {30, 10, 20}, {30, 10, 20}},
        {"one removed", {10, 20, 30}, {10, 30}, {10, 30}},
        {"first removed", {10, 20, 30}, {20, 30}, {20, 30}},
        {"new lesson", {10, 20}, {10, 40, 20}, {10, 0, 20}},
        {"set aside then found", {10, 20, 30}, {40, 10}, {0, 10}},
        {"zero record adopts", {0, 20}, {15, 20}, {1, 20}},
        {"negative ids", {-3, -4}, {-4, -3}, {4, 3}},
    };
    for (const auto& c : cases) {
        std::vector<StudyRecord> records;
        for (auto id : c.fileIds) {
            // The points repeat the absolute ID, so they tell which stored record reached which
            // lesson. ID 0 gets 1 point instead, because 0 is the mark of a fresh record in
            // expectedPoints.
            StudyRecord r = recordOf(id, 3000, static_cast<std::uint16_t>(id == 0 ? 1 : std::abs(id)), old);
            r.lessonId = id;
            records.push_back(r);
        }
        writeStudyFile(path(), {}, records);
        std::vector<LessonSpec> specs;
        for (auto id : c.libraryIds) specs.push_back({id});
        LessonLibrary lib = makeLibrary(specs);
        ASSERT_EQ(file.LoadStudyRecords(lib), "") << c.name;
        for (std::size_t k = 0; k < c.libraryIds.size(); ++k) {
            const StudyRecord& s = lib.lessons[k].study;
            EXPECT_EQ(s.lessonId, c.libraryIds[k]) << c.name << " lesson " << k + 1;
            EXPECT_EQ(s.points, c.expectedPoints[k]) << c.name << " lesson " << k + 1;
            if (c.expectedPoints[k] == 0) {
                EXPECT_EQ(s.level, 0) << c.name;
                EXPECT_EQ(s.firstEntry, toTimeStamp(t0())) << c.name;
            }
        }
    }
}

TEST_F(StudyRecordsTest, RecentLessonsAboveTheLessonCountAreDropped) {
    // With two lessons, 3 and 5 point past the library. The others keep their order, giving {1,
    // 2}.
    writeStudyFile(path(), {3, 1, 5, 2}, {recordOf(1, 0, 0, t0()), recordOf(2, 0, 0, t0())});
    LessonLibrary lib = makeLibrary({{1}, {2}});
    ASSERT_EQ(file.LoadStudyRecords(lib), "");
    EXPECT_EQ(file.recentLessons(), (std::vector<std::uint16_t>{1, 2}));
}

TEST_F(StudyRecordsTest, OriginFlagsFollowTheDataFileAndId) {
    // Bits 0 to 2 hold state that must survive, and the bits above them hold the origin, which is
    // worked out again at load. Stored 16 | 1 in data file 0 keeps the 1 and swaps 16 for 8,
    // giving 9.
    struct Case {
        std::int32_t id;
        std::uint16_t fileIndex;
        std::uint8_t stored, expected;
    } cases[] = {
        {5, 0, 16 | 1, 8 | 1},  // default library, bits 0..2 kept
        {5, 2, 8 | 4, 16 | 4},  // downloaded
        {-5, 2, 8, 32},         // downloaded, negative ID
        {5, 2, 24 | 1, 24 | 1}, // an origin of 3 is kept as it is
        {-5, 2, 24, 32},        // ...but not for a negative ID
        {0, 1, 0, 16},
    };
    for (const auto& c : cases) {
        StudyRecord r = recordOf(c.id, 0, 0, t0());
        r.flags = c.stored;
        writeStudyFile(path(), {}, {r});
        LessonLibrary lib = makeLibrary({{c.id, 3, c.fileIndex}});
        ASSERT_EQ(file.LoadStudyRecords(lib), "");
        EXPECT_EQ(lib.lessons[0].study.flags, c.expected) << c.id << " " << c.fileIndex << " " << int(c.stored);
    }
}

// ---- Decay and level raise ------------------------------------------------------------------

TEST(StudyDecay, StepsPerWholeDayStrictlyPassed) {
    const DateTime check = encodeDateTime(2026, 3, 1, 8, 0, 0);
    // A step depends on the level. At 4000 it halves the points: 3000, 1500, 750. At 5000 and 6000
    // it takes 500, at 8000 and 9000 it takes 200, and at 10000 it takes 50. A remainder too small
    // for the full step becomes 0 and doesn't wrap below it.
    struct Case {
        std::uint16_t level, points;
        double days;
        std::uint16_t expected;
    } cases[] = {
        {4000, 3000, 1.0, 3000},   // exactly one day: no step
        {4000, 3000, 1.5, 1500},
        {4000, 3000, 2.5, 750},    // two steps
        {3000, 3, 30.0, 0},
        {6000, 600, 1.5, 100},     // -500 once ...
        {6000, 600, 2.5, 0},       // ... then below 501: 0
        {5000, 501, 1.5, 1},
        {8000, 450, 3.5, 0},       // 250, 50, then 0
        {9000, 201, 1.5, 1},
        {10000, 100, 1.5, 50},
        {10000, 100, 2.5, 0},
        {2000, 700, 9.0, 700},     // other levels do not decay
        {0, 0, 9.0, 0},
        {4000, 3000, -3.0, 3000},  // a clock set back: nothing
    };
    for (const auto& c : cases) {
        StudyRecord r = recordOf(1, c.level, c.points, check);
        applyDailyDecayAndRaise(r, check + c.days);
        EXPECT_EQ(r.points, c.expected) << c.level << "/" << c.points << " after " << c.days;
        // The check time moves to now even when no step was made or the clock went back. Part days
        // therefore don't add up over several calls.
        EXPECT_EQ(r.lastDecayCheck, toTimeStamp(check + c.days));
    }
    // A damaged time stamp decades ago ends quickly instead of walking every day.
    StudyRecord r = recordOf(1, 10000, 65535, check);
    // At 50 points a step, 65535 points are gone after 1311 steps, although the stamp lies about
    // two thousand million days back.
    r.lastDecayCheck = TimeStamp{0, -2000000000};
    applyDailyDecayAndRaise(r, check);
    EXPECT_EQ(r.points, 0);
}

TEST_F(StudyRecordsTest, DecayAndRaiseApplyAtStartToRecentLessonsOnly) {
    // Two and a half days give two steps at level 4000: 3000, 1500, 750. The result also fixes the
    // order, decay first and raise second: at level 5000 the same two steps would take 500 each
    // and leave 2000.
    StudyRecord studied = recordOf(1, 4000, 3000, t0() - 2.5);
    studied.flags = kOriginDownloaded | 1;  // points reached the level in the last run
    StudyRecord untouched = recordOf(2, 4000, 3000, t0() - 2.5);
    // 10000 is the highest level, so the raise must leave both the level and the waiting flag bit
    // as they are.
    StudyRecord top = recordOf(3, 10000, 10000, t0());
    top.flags = kOriginDownloaded | 1;
    writeStudyFile(path(), {1, 3}, {studied, untouched, top});
    LessonLibrary lib = makeLibrary({{1}, {2}, {3}});
    ASSERT_EQ(file.LoadStudyRecords(lib), "");
    EXPECT_EQ(lib.lessons[0].study.points, 750);
    EXPECT_EQ(lib.lessons[0].study.level, 5000);
    EXPECT_EQ(lib.lessons[0].study.flags & 1, 0);
    EXPECT_EQ(lib.lessons[0].study.lastDecayCheck, toTimeStamp(t0()));
    EXPECT_EQ(lib.lessons[1].study.points, 3000);  // not in RecentLessons
    // A lesson that is skipped keeps its old check time too, so the days that have passed are not
    // lost.
    EXPECT_EQ(lib.lessons[1].study.lastDecayCheck, untouched.lastDecayCheck);
    EXPECT_EQ(lib.lessons[2].study.level, 10000);
    EXPECT_EQ(lib.lessons[2].study.flags & 1, 1);
}

TEST_F(StudyRecordsTest, ReachedLevelRisesAtTheNextStartNotInTheSameRun) {
    LessonLibrary lib = makeLibrary({{1}});
    ASSERT_EQ(file.CreateStudyRecordFile(lib), "");
    LessonStudyData study;
    ASSERT_EQ(file.LoadLessonStudy(lib, openLesson(1), study), "");
    // The first entry has already lifted the level from 0 to 3000, so the points are set to 3000
    // here.
    StudyRecord& rec = lib.lessons[0].study;
    rec.points = rec.level;  // what AwardPoints does when the points reach the level
    rec.flags |= 1;
    // Saving also puts lesson 1 into the recent list. Without that the next load would pass it
    // over and the level would not rise.
    ASSERT_EQ(file.SaveStudyRecords(lib, study), "");
    EXPECT_EQ(rec.level, 3000);

    // One minute is too short for decay, so the points stay at 3000 while the level goes to 4000.
    guard.clock().advanceSeconds(60);
    LessonLibrary next = makeLibrary({{1}});
    ASSERT_EQ(file.LoadStudyRecords(next), "");
    EXPECT_EQ(next.lessons[0].study.level, 4000);
    EXPECT_EQ(next.lessons[0].study.points, 3000);
}

// ---- Study time and score ----------------------------------------------------------------------

TEST(StudyTime, ActionsWithinAMinuteCountTheirGapOthersFortySeconds) {
    const DateTime start = encodeDateTime(2026, 3, 1, 10, 0, 0);
    // A gap counts in full only above 0 and below 60 seconds. A repeated stamp or a clock that ran
    // backwards falls back to 40 seconds, so an action adds time in these cases too.
    struct Case {
        double gapSeconds, addedSeconds;
    } cases[] = {{30, 30}, {59.5, 59.5}, {60, 40}, {300, 40}, {0, 40}, {-10, 40}};
    for (const auto& c : cases) {
        StudyRecord r = freshStudyRecord(1, start);
        AccountStudyTime(r, start + c.gapSeconds * kOneSecond);
        EXPECT_DOUBLE_EQ(lessonStudySeconds(r), c.addedSeconds) << c.gapSeconds;
        EXPECT_EQ(r.lastStudy, toTimeStamp(start + c.gapSeconds * kOneSecond));
    }
    // The clock carries across midnight.
    StudyRecord r = freshStudyRecord(1, encodeDateTime(2026, 3, 1, 23, 59, 50));
    // studyClock is the start stamp plus the studied seconds. Here the gap of 20 seconds takes it
    // from 23:59:50 to 00:00:10, so its date has to move as well as its time.
    AccountStudyTime(r, encodeDateTime(2026, 3, 2, 0, 0, 10));
    EXPECT_EQ(r.studyClock, toTimeStamp(encodeDateTime(2026, 3, 2, 0, 0, 10)));
}

TEST(StudyScore, AverageOfTheBestScoresAndItsLabel) {
    StudyRecord r;
    // The third sentence has no recording and counts as 0: (90 + 80 + 0) / 3 is 56.67, cut to 56.
    std::vector<SentenceStudy> sentences(3);
    sentences[0].bestScore = 90;
    sentences[1].bestScore = 80;
    EXPECT_EQ(UpdateAverageScore(r, sentences), "录音平均得分：56");
    EXPECT_EQ(r.scoreSum, 170);
    EXPECT_EQ(r.averageScore, 56);
    // An empty lesson must give 0 instead of dividing by zero.
    EXPECT_EQ(UpdateAverageScore(r, {}), "录音平均得分：0");

    std::vector<SentenceStudy> many(800);
    for (auto& s : many) s.bestScore = 120;
    // The average comes from the full sum, 96000 / 800 = 120. Taken from the capped field it would
    // be 81.
    EXPECT_EQ(UpdateAverageScore(r, many), "录音平均得分：120");
    EXPECT_EQ(r.scoreSum, 65535);  // 96000 does not fit the field: held at its top
}

// ---- The open lesson's block ----------------------------------------------------------------------

TEST_F(StudyRecordsTest, FirstEntryGetsABlockAtTheEndAndItRoundTrips) {
    // Lesson 2 has two sentences and three test items, so its block takes 2 * 65 + 3 * 412 = 1366
    // bytes.
    LessonLibrary lib = makeLibrary({{1, 4}, {2, 2, 1, 3}});
    ASSERT_EQ(file.CreateStudyRecordFile(lib), "");
    // The five seconds separate the stamps of the first entry from those of the file's creation.
    guard.clock().advanceSeconds(5);

    LessonStudyData study;
    ASSERT_EQ(file.LoadLessonStudy(lib, openLesson(2, 3), study), "");
    StudyRecord& rec = lib.lessons[1].study;
    EXPECT_EQ(rec.level, 3000);
    EXPECT_EQ(rec.blockOffset, kStudyBlocksOffset);
    EXPECT_EQ(rec.blockSentenceCount, 2);
    EXPECT_EQ(rec.firstEntry, toTimeStamp(t0()));
    EXPECT_EQ(rec.studyClock, toTimeStamp(t0()));
    ASSERT_EQ(study.sentences.size(), 2u);
    ASSERT_EQ(study.answers.size(), 3u);
    EXPECT_EQ(study.sentences[0].lastChoice, toTimeStamp(t0()));

    study.sentences[1].bestScore = 77;
    study.sentences[1].segments = {1, 2, 3, 4};
    study.sentences[1].screenTakes[7] = 21025;
    study.answers[2].current = "abc";
    study.answers[2].submitted = "B";
    study.answers[2].head[9] = 5;
    rec.points = 42;
    ASSERT_EQ(file.SaveStudyRecords(lib, study), "");
    EXPECT_EQ(fileSizeOf(path()), static_cast<std::int64_t>(kStudyBlocksOffset + 2 * 65 + 3 * 412));
    EXPECT_EQ(file.recentLessons(), std::vector<std::uint16_t>{2});

    LessonLibrary next = makeLibrary({{1, 4}, {2, 2, 1, 3}});
    // A new object on the same folder can know only what reached the disk.
    StudyRecordFile again(dir.appDir());
    ASSERT_EQ(again.LoadStudyRecords(next), "");
    EXPECT_EQ(next.lessons[1].study.points, 42);
    LessonStudyData back;
    ASSERT_EQ(again.LoadLessonStudy(next, openLesson(2, 3), back), "");
    EXPECT_EQ(back.sentences[1].bestScore, 77);
    EXPECT_EQ(back.sentences[1].segments, (std::array<std::int32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(back.sentences[1].screenTakes[7], 21025);
    EXPECT_EQ(back.answers[2], study.answers[2]);
    EXPECT_EQ(back.answers[0], AnswerRecord{});

    // The second lesson entered gets the next place, not the first one's.
    LessonStudyData other;
    // Blocks are laid out in order of first entry, so lesson 1 ends up behind lesson 2.
    ASSERT_EQ(again.LoadLessonStudy(next, openLesson(1), other), "");
    EXPECT_EQ(next.lessons[0].study.blockOffset, kStudyBlocksOffset + 2 * 65 + 3 * 412);
}

TEST_F(StudyRecordsTest, TwoFirstEntriesWithoutASuccessfulSaveGetDistinctBlocks) {
    LessonLibrary lib = makeLibrary({{1, 4}, {2, 4}});
    ASSERT_EQ(file.CreateStudyRecordFile(lib), "");
    LessonStudyData a, b;
    ASSERT_EQ(file.LoadLessonStudy(lib, openLesson(1), a), "");
    // A folder with content stands where the temporary file should go, so the save fails and
    // user.EHR doesn't grow.
    fs::create_directories(dir / "User/user.EHR.part/x");
    EXPECT_EQ(file.SaveStudyRecords(lib, a), "无法保存用户信息，打开文件出错");
    ASSERT_EQ(file.LoadLessonStudy(lib, openLesson(2), b), "");
    // The file's size alone would give both lessons the same place. The block promised to lesson
    // 1, 4 * 65 = 260 bytes, has to be counted although it was never written.
    EXPECT_EQ(lib.lessons[1].study.blockOffset, lib.lessons[0].study.blockOffset + 4 * 65);
}

TEST_F(StudyRecordsTest, RecentLessonsMoveTheSavedLessonToTheEnd) {
    LessonLibrary lib = makeLibrary({{1}, {2}, {3}});
    ASSERT_EQ(file.CreateStudyRecordFile(lib), "");
    // Entering lesson 1 again must move it from the front to the end and not list it twice: {1, 2,
    // 3} becomes {2, 3, 1}.
    for (int index : {1, 2, 3, 1}) {
        LessonStudyData study;
        ASSERT_EQ(file.LoadLessonStudy(lib, openLesson(index), study), "");
        ASSERT_EQ(file.SaveStudyRecords(lib, study), "");
    }
    EXPECT_EQ(file.recentLessons(), (std::vector<std::uint16_t>{2, 3, 1}));
    LessonLibrary next = makeLibrary({{1}, {2}, {3}});
    ASSERT_EQ(file.LoadStudyRecords(next), "");
    EXPECT_EQ(file.recentLessons(), (std::vector<std::uint16_t>{2, 3, 1}));
}

TEST_F(StudyRecordsTest, SavingWithoutAReadBlockOrAtLevelZeroWritesOnlyTheHeader) {
    LessonLibrary lib = makeLibrary({{1}, {2}});
    ASSERT_EQ(file.CreateStudyRecordFile(lib), "");
    LessonStudyData study;
    ASSERT_EQ(file.LoadLessonStudy(lib, openLesson(1), study), "");
    ASSERT_EQ(file.SaveStudyRecords(lib, study), "");
    // Lesson 1 is already in the recent list at this point, so a save that writes just the header
    // leaves the file identical and the whole content can be compared.
    Bytes before = *readFile(path());

    lib.lessons[0].study.points = 999;
    lib.lessons[0].study.level = 0;  // as when its study data could not be read
    ASSERT_EQ(file.SaveStudyRecords(lib, study), "");
    EXPECT_EQ(*readFile(path()), before);

    lib.lessons[0].study.level = 3000;
    // A default LessonStudyData has lesson index 0, so there is no lesson whose record or block
    // could be written.
    ASSERT_EQ(file.SaveStudyRecords(lib, LessonStudyData{}), "");  // no block loaded
    EXPECT_EQ(*readFile(path()), before);
}

TEST_F(StudyRecordsTest, MissingFileIsReportedToTheCaller) {
    LessonLibrary lib = makeLibrary({{1}});
    LessonStudyData study;
    // Opening a lesson doesn't create a missing file; that is left to CreateStudyRecordFile and
    // LoadStudyRecords. The lesson index and level stay 0, the state in which a save skips the
    // lesson.
    EXPECT_EQ(file.LoadLessonStudy(lib, openLesson(1), study), "无法打开用户信息文件");
    EXPECT_EQ(study.lessonIndex, 0);
    EXPECT_EQ(lib.lessons[0].study.level, 0);
    EXPECT_EQ(file.SaveStudyRecords(lib, study), "无法保存用户信息，打开文件出错");
    EXPECT_FALSE(fs::exists(path()));
}

TEST_F(StudyRecordsTest, ABlockOutsideTheFileIsStartedAgainAtTheEnd) {
    struct Case {
        std::uint32_t offset;
        std::uint16_t count;
    } cases[] = {
        {kStudyRecordsOffset, 3},          // would overwrite the record slots
        {kStudyBlocksOffset + 100000, 3},  // beyond the end of the file
        {kStudyBlocksOffset, 5},           // the lesson now has another sentence count
    };
    for (const auto& c : cases) {
        StudyRecord r = recordOf(1, 5000, 1234, t0());
        r.blockOffset = c.offset;
        r.blockSentenceCount = c.count;
        // The tail is exactly one block of three sentences, so in the last case the offset is
        // valid and the stored count of 5 is what gives the block away.
        writeStudyFile(path(), {1}, {r}, 3 * 65);
        Bytes before = *readFile(path());
        LessonLibrary lib = makeLibrary({{1, 3}});
        ASSERT_EQ(file.LoadStudyRecords(lib), "");
        LessonStudyData study;
        ASSERT_EQ(file.LoadLessonStudy(lib, openLesson(1), study), "");
        const StudyRecord& rec = lib.lessons[0].study;
        // The new block goes behind all existing bytes, because the doubtful place may belong to
        // something else.
        EXPECT_EQ(rec.blockOffset, before.size()) << c.offset;
        EXPECT_EQ(rec.level, 5000);  // the progress of the lesson stays
        EXPECT_EQ(rec.points, 1234);
        ASSERT_EQ(file.SaveStudyRecords(lib, study), "");
        Bytes after = *readFile(path());
        ASSERT_EQ(after.size(), before.size() + 3 * 65);
        // Only RecentLessons, the record slot of lesson 1 and the new block changed.
        EXPECT_TRUE(std::equal(before.begin() + kStudyRecordsOffset + kStudyRecordSize, before.end(),
                               after.begin() + kStudyRecordsOffset + kStudyRecordSize));
    }
}

TEST_F(StudyRecordsTest, AFailedSaveLeavesTheOldFileWhole) {
    LessonLibrary lib = makeLibrary({{1}});
    ASSERT_EQ(file.CreateStudyRecordFile(lib), "");
    LessonStudyData study;
    ASSERT_EQ(file.LoadLessonStudy(lib, openLesson(1), study), "");
    ASSERT_EQ(file.SaveStudyRecords(lib, study), "");
    Bytes before = *readFile(path());

    lib.lessons[0].study.points = 500;
    study.sentences[0].bestScore = 99;
    fs::create_directories(dir / "User/user.EHR.part/x");  // the new file cannot be built
    EXPECT_EQ(file.SaveStudyRecords(lib, study), "无法保存用户信息，打开文件出错");
    EXPECT_EQ(*readFile(path()), before);

    fs::remove_all(dir / "User/user.EHR.part");
    // Unlike the folder before it, a stale file can be replaced. The save must neither stop at it
    // nor keep its three bytes.
    writeFile(dir / "User/user.EHR.part", Bytes(3, 1));  // left by a crash
    ASSERT_EQ(file.SaveStudyRecords(lib, study), "");
    LessonLibrary next = makeLibrary({{1}});
    ASSERT_EQ(file.LoadStudyRecords(next), "");
    EXPECT_EQ(next.lessons[0].study.points, 500);
    // After a successful save the temporary file has become user.EHR, so nothing may remain under
    // the .part name.
    EXPECT_FALSE(fs::exists(dir / "User/user.EHR.part"));
}
