// Damaged learner files are never written over: the old bytes are kept
// beside the new file as name.damaged-YYYYMMDD-HHMMSS (time from the
// injected clock), what could be read is kept, and the reader says what
// happened so the learner can be told.
#include <gtest/gtest.h>

#include "BookListFixtures.h"
#include "LearnerFixtures.h"
#include "library/BookListSelection.h"
#include "library/DamagedFiles.h"
#include "library/LearnerSettings.h"
#include "library/LessonLibrary.h"
#include "library/StudyRecords.h"
#include "library/WordRecords.h"

using namespace zelk;
using namespace zelk::learnertest;

namespace {

// 2026-03-02 09:30:00, the ClockGuard's time.
constexpr const char* kStamp = ".damaged-20260302-093000";

fs::path copyOf(const fs::path& file) { return fs::path(file.string() + kStamp); }

// Builds n entries that differ in key and record number: words(2) gives w000 with record 1 and
// w001 with record 2.
std::vector<WordEntry> words(int n) {
    std::vector<WordEntry> v;
    for (int i = 0; i < n; ++i) {
        WordEntry e;
        e.book = 7;
        e.recordNumber = static_cast<std::uint16_t>(i + 1);
        e.spellScore = 30;
        char key[12];
        std::snprintf(key, sizeof key, "w%03d", i);
        e.key = key;
        v.push_back(e);
    }
    return v;
}

// Overwrites the little-endian count in the first four bytes and leaves the records alone: -3
// becomes FD FF FF FF. b must hold at least four bytes, as the writes are not checked.
Bytes withCount(Bytes b, std::int32_t count) {
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(count) >> (8 * i));
    return b;
}

}  // namespace

TEST(DamagedCopy, NameCarriesTheTimeAndNeverTakesAnExistingName) {
    ScratchDataFolder dir;
    ClockGuard clock;
    const fs::path file = dir / "User/user.whr";
    EXPECT_EQ(damagedCopyPath(file, now()).filename(), std::string("user.whr") + kStamp);
    writeFile(file, Bytes{1, 2, 3});
    EXPECT_EQ(keepDamagedFile(file), copyOf(file));
    writeFile(file, Bytes{4, 5});
    // The clock still shows the same second, so the plain stamped name is taken and the copy gets
    // -2.
    const fs::path second = keepDamagedFile(file);
    EXPECT_EQ(second.filename(), std::string("user.whr") + kStamp + "-2");
    EXPECT_EQ(readFile(copyOf(file)), (Bytes{1, 2, 3})) << "an earlier copy was written over";
    EXPECT_EQ(readFile(second), (Bytes{4, 5}));
}

// The measured fault: a bad count or a cut made the client start with an
// empty or partial table and write it over the old file (words 64 -> 0).
TEST(DamagedLearnerFiles, WordRecordsKeepEveryWholeRecordAndTheOldBytes) {
    // A false count leaves all 64 records in place, so all are expected back, even for a count of
    // zero. Taking 7 bytes off the end breaks only record 64 and leaves 63. Two bytes are too few
    // for the four-byte count, so nothing is kept.
    const Bytes sound = encodeWordRecords(words(64));
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t kept;
    } cases[] = {
        {"negative count", withCount(sound, -1), 64},
        {"count far above the records", withCount(sound, 1 << 30), 64},
        {"count zero", withCount(sound, 0), 64},
        {"cut inside the last record", Bytes(sound.begin(), sound.end() - 7), 63},
        {"shorter than its count field", Bytes{9, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case: with the clock fixed, a copy left by the case before would
        // push this one to the -2 name.
        ScratchDataFolder dir;
        ClockGuard clock;
        const fs::path file = dir / "User/user.whr";
        writeFile(file, c.bytes);
        WordRecordTable table;
        FileDamage damage;
        LoadWordRecords(file, table, &damage);
        EXPECT_EQ(table.entries.size(), c.kept);
        EXPECT_EQ(damage.file, file);
        EXPECT_EQ(damage.copy, copyOf(file));
        EXPECT_EQ(readFile(copyOf(file)), c.bytes);
        EXPECT_NE(damagedFileNotice(dir.appDir(), damage).find("User/user.whr" + std::string(kStamp)), std::string::npos);

        // The next save writes what was read; the copy stays as it was.
        ASSERT_TRUE(SaveWordRecords(file, table));
        WordRecordTable again;
        FileDamage none;
        ASSERT_TRUE(LoadWordRecords(file, again, &none));
        EXPECT_EQ(again.entries.size(), c.kept);
        EXPECT_TRUE(none.file.empty()) << "a sound file reported as damaged";
        EXPECT_EQ(readFile(copyOf(file)), c.bytes);
    }
}

TEST(DamagedLearnerFiles, WithoutRoomForACopyTheDamagedFileIsNeverWrittenOver) {
    ScratchDataFolder dir;
    ClockGuard clock;
    const fs::path file = dir / "User/user.whr";
    const Bytes damaged = withCount(encodeWordRecords(words(5)), -3);
    writeFile(file, damaged);
    // Every name a copy could take is taken.
    fs::create_directories(copyOf(file));
    // Folders block the names as well as files would. The plain stamp and -2 to -99 make 99 taken
    // names.
    for (int n = 2; n < 100; ++n) fs::create_directories(copyOf(file).string() + "-" + std::to_string(n));
    WordRecordTable table;
    FileDamage damage;
    LoadWordRecords(file, table, &damage);
    EXPECT_EQ(table.entries.size(), 5u);
    EXPECT_TRUE(damage.copy.empty());
    // The text says that the original file stays unchanged, which the two checks below then
    // confirm.
    EXPECT_NE(damagedFileNotice(dir.appDir(), damage).find("原文件保持不变"), std::string::npos);
    // All five records are in memory, yet the save must be refused: with no copy made, the file on
    // disk is the only place that still has the old bytes.
    EXPECT_FALSE(SaveWordRecords(file, table));
    EXPECT_EQ(readFile(file), damaged);
}

TEST(DamagedLearnerFiles, StudyRecordsAreKeptAsideBeforeANewFileIsMade) {
    ScratchDataFolder dir;
    ClockGuard clock;
    StudyRecordFile file(dir.appDir());
    const fs::path path = dir / "User/user.EHR";
    LessonLibrary lib;
    // Three lessons with fresh records; their order here is also the order in which the records
    // are written to the hand-made file further down.
    for (std::int32_t id : {11, 12, 13}) {
        LessonTableEntry e;
        e.record.lessonId = id;
        e.study = freshStudyRecord(id, now());
        lib.lessons.push_back(e);
    }
    // The fault: an unreadable header deleted the file without a word.
    const Bytes header(200, 0x5A);
    writeFile(path, header);
    FileDamage damage;
    EXPECT_EQ(file.LoadStudyRecords(lib, &damage), "");
    EXPECT_EQ(damage.copy, copyOf(path));
    EXPECT_EQ(readFile(copyOf(path)), header);
    EXPECT_EQ(fileSizeOf(path), static_cast<std::int64_t>(kStudyBlocksOffset)) << "a new file takes its place";

    // Cut inside the record slots: the records present are kept, the file is
    // made whole at once, and the next start finds nothing wrong.
    lib.lessons[0].study.points = 700;
    lib.lessons[0].study.level = 3000;
    lib.lessons[1].study.points = 55;
    lib.lessons[1].study.level = 3000;
    // Lays the file out by hand: the header the loaded object holds, a zeroed recent-lessons block
    // of two bytes per place, then one record per lesson.
    ByteWriter w;
    w.bytes(std::span<const std::uint8_t>(file.header()));
    w.zeros(2 * kRecentLessonsCount);
    for (const auto& l : lib.lessons) writeStudyRecord(w, l.study);
    Bytes cut = w.take();
    // Two whole records and 10 bytes of the third stay, so lessons 11 and 12 can be recovered and
    // 13 cannot.
    cut.resize(kStudyRecordsOffset + 2 * kStudyRecordSize + 10);  // lesson 3's record cut short
    // Without this the copy from the first half would hold the name and the next one would be
    // called -2, since the clock has not moved.
    removeFile(copyOf(path));
    writeFile(path, cut);
    // Wipes the points in memory, so the 700 and 55 seen after the load can only have come from
    // the file.
    for (auto& l : lib.lessons) l.study = freshStudyRecord(l.record.lessonId, now());
    damage = {};
    EXPECT_EQ(file.LoadStudyRecords(lib, &damage), "");
    EXPECT_EQ(damage.copy, copyOf(path));
    EXPECT_EQ(readFile(copyOf(path)), cut);
    EXPECT_EQ(lib.lessons[0].study.points, 700);
    EXPECT_EQ(lib.lessons[1].study.points, 55);
    EXPECT_EQ(fileSizeOf(path), static_cast<std::int64_t>(kStudyBlocksOffset));
    FileDamage none;
    EXPECT_EQ(file.LoadStudyRecords(lib, &none), "");
    EXPECT_TRUE(none.file.empty());
    EXPECT_EQ(lib.lessons[1].study.points, 55);
}

TEST(DamagedLearnerFiles, SettingsKeepWhatCouldBeReadAndTheOldBytes) {
    ScratchDataFolder dir;
    ClockGuard clock;
    LearnerSettings s;
    s.voiceThreshold = 777;
    s.mediaServer = "[x]http://m.example/";
    // 600 bytes reach past the threshold at offset 205 and the media server at 351, whose 20
    // characters end at 371, but not to the data file count at 2251.
    const Bytes cut = [&] {
        Bytes b = serializeLearnerSettings(s);
        b.resize(600);
        return b;
    }();
    writeFile(dir / "User/user.ini", cut);
    LearnerSettingsFile file(dir.appDir(), nullptr);
    FileDamage damage;
    LearnerSettings read = file.LoadLearnerSettings(&damage);
    EXPECT_EQ(read.voiceThreshold, 777);
    EXPECT_EQ(read.mediaServer, s.mediaServer);
    EXPECT_EQ(damage.copy, copyOf(dir / "User/user.ini"));
    ASSERT_EQ(file.SaveLearnerSettings(read), "");
    EXPECT_EQ(readFile(copyOf(dir / "User/user.ini")), cut);
    FileDamage none;
    EXPECT_EQ(file.LoadLearnerSettings(&none).voiceThreshold, 777);
    EXPECT_TRUE(none.file.empty());
}

// 9 of 13 damages gave an empty start screen and no word: now what can be
// read stays (the old bytes kept), and a list with nothing readable is moved
// aside and named.
TEST(DamagedLearnerFiles, DefaultBookListKeepsTheEntriesItHolds) {
    const Bytes sound = encodeBookList(test::makeBookList(42, 6), test::smallJpeg());
    const BookListParse parsed = parseBookList(sound);
    ASSERT_EQ(parsed.status, BookListStatus::Ok);
    const std::size_t entriesAt = parsed.list.entriesOffset;
    auto cutAt = [&](std::size_t n) { return Bytes(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(n)); };
    // Writes v as four little-endian bytes at offset at, so 5000 becomes 88 13 00 00; the length
    // and all other bytes stay the same.
    auto patched = [&](std::size_t at, std::uint32_t v) {
        Bytes b = sound;
        for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        return b;
    };
    // An entry takes 259 bytes, so a cut 100 bytes into the fourth leaves 3. The patched fields at
    // 326, 330 and 338 are wrong while the entries themselves are untouched, so all 6 are
    // expected. A short header or a wrong magic gives no list to read, marked -1.
    struct Case {
        const char* name;
        Bytes bytes;
        int entries;  // -1: nothing readable, moved aside
    } cases[] = {
        {"entries cut", cutAt(entriesAt + 3 * 259 + 100), 3},
        {"entry count negative", patched(330, 0xFFFFFFFFu), 6},
        {"entry count above 300", patched(330, 5000), 6},
        {"picture outside the file", patched(326, 1u << 30), 6},
        {"server section outside the file", patched(338, 1u << 30), 6},
        {"shorter than the header", cutAt(200), -1},
        {"foreign magic", [&] { Bytes b = sound; b[1] = 'Q'; return b; }(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDataFolder dir;
        ClockGuard clock;
        const fs::path list = dir / "lib/DefaultList.zelk";
        writeFile(list, c.bytes);
        FileDamage damage;
        DefaultBookList read = readDefaultBookList(dir.appDir(), &damage);
        EXPECT_EQ(damage.file, list);
        EXPECT_EQ(damage.copy, copyOf(list));
        EXPECT_EQ(readFile(copyOf(list)), c.bytes);
        EXPECT_EQ(read.loaded, c.entries >= 0);
        if (c.entries >= 0) {
            EXPECT_EQ(read.list.entries.size(), static_cast<std::size_t>(c.entries));
            EXPECT_EQ(read.list.listId, 42);
            FileDamage none;
            // The first read must also have mended the file on disk, or this second one would
            // report the damage again.
            EXPECT_TRUE(readDefaultBookList(dir.appDir(), &none).loaded);
            EXPECT_TRUE(none.file.empty()) << "the repaired list must read as sound";
        } else {
            // Moved, not copied: nothing stays under the list's name, and the bytes are found only
            // in the copy.
            EXPECT_FALSE(fileExists(list));
        }
    }
}

TEST(DamagedLearnerFiles, DamagedLessonDataIsMovedAsideAndNamed) {
    ScratchDataFolder dir;
    ClockGuard clock;
    const Bytes good = test::makeDataFile(test::lessonIdOf('B', 'A', 1), 45000);
    writeFile(dir / "lib/Default.zelk", good);
    Bytes damaged = good;
    // Byte 6 is the third byte of the little-endian size at offset 4, so flipping this bit changes
    // the size by 4194304.
    damaged[6] ^= 0x40;  // the RIFF size, and so the trailer's place, damaged
    writeFile(dir / "Download/BA0002a.zelk", damaged);
    LessonLibrary library;
    library.dataFiles = {"lib\\Default.zelk", "Download\\BA0002a.zelk"};
    std::vector<FileDamage> damages;
    loadLessonLibrary(library, dir.appDir(), {}, &damages);
    // One bad file must not cost the others: the lesson from Default.zelk is still loaded.
    EXPECT_EQ(library.lessons.size(), 1u);
    ASSERT_EQ(damages.size(), 1u);
    EXPECT_EQ(damages[0].file, dir / "Download/BA0002a.zelk");
    EXPECT_EQ(readFile(copyOf(dir / "Download/BA0002a.zelk")), damaged);
    EXPECT_FALSE(fileExists(dir / "Download/BA0002a.zelk")) << "left in place it would block a new download";
    const std::string notice = damagedFileNotice(dir.appDir(), damages[0]);
    // The text calls it a damaged lesson data file, and the next check wants the advice to
    // download it again.
    EXPECT_NE(notice.find("课程数据文件 Download/BA0002a.zelk 已损坏"), std::string::npos) << notice;
    EXPECT_NE(notice.find("重新下载"), std::string::npos);
}
