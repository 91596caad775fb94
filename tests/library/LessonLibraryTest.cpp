// The lesson library: start-up over the data folder, opening and releasing
// lessons, the speed data file.
#include <gtest/gtest.h>

#include <functional>

#include "LessonFixtures.h"
#include "common/DateTime.h"
#include "library/LessonLibrary.h"

namespace zelk::lessontest {
namespace {

// Gives each test a scratch data folder, an empty library and a clock fixed at 10:30 on 4 March
// 2026. A test writes its data files, sets library.dataFiles by hand as the saved list would be,
// calls loadLessonLibrary, and then compares the joined lesson list through ids() and
// fileIndexes().
class LessonLibraryTest : public ::testing::Test {
protected:
    // The application clock is given the address of a fixture member. TearDown must take it back
    // before the fixture is destroyed, or later code would read a dead object.
    void SetUp() override { setAppClock(&clock); }
    void TearDown() override { setAppClock(nullptr); }

    // ASSERT_TRUE inside a helper leaves only the helper: after a failed write the test body runs
    // on, and its later checks fail too.
    void write(const std::string& relative, const DataFileSource& f) {
        ASSERT_TRUE(writeLessonDataFile(dir.root() / normaliseSeparators(relative), f));
    }
    // The ids stand in library order, so one comparison with a literal vector checks the count,
    // the order and the joining of several files at once.
    std::vector<std::int32_t> ids() const {
        std::vector<std::int32_t> v;
        for (const auto& e : library.lessons) v.push_back(e.record.lessonId);
        return v;
    }
    // A fileIndex is a zero-based position in library.dataFiles, not a count of the files that
    // could be read; the tests compare it beside ids().
    std::vector<int> fileIndexes() const {
        std::vector<int> v;
        for (const auto& e : library.lessons) v.push_back(e.fileIndex);
        return v;
    }

    FakeClock clock{encodeDateTime(2026, 3, 4, 10, 30, 0)};
    LessonDataDir dir;
    LessonLibrary library;
};

TEST(LessonFileName, FromLessonId) {
    struct Case {
        std::int32_t id;
        const char* name;
    };
    // The top byte and the one below it are the ASCII codes of the two letters, and the low 16
    // bits are the number. So 66, 65 and 7 give "BA", "0007" and the closing "a". The number is
    // padded to four digits but not cut: 12345 and the largest value, 65535, keep all five, and 0
    // becomes "0000".
    const std::vector<Case> cases = {
        {(66 << 24) | (65 << 16) | 7, "BA0007a.zelk"},
        {(66 << 24) | (65 << 16) | 12345, "BA12345a.zelk"},
        {(90 << 24) | (89 << 16) | 65535, "ZY65535a.zelk"},
        {(67 << 24) | (68 << 16) | 0, "CD0000a.zelk"},
    };
    for (const auto& c : cases) EXPECT_EQ(dataFileNameForLessonId(c.id), c.name);
}

// Two files of two and three lessons must come out as five entries in list order, each with its
// file's version and a study record made new, since no earlier records are passed in.
TEST_F(LessonLibraryTest, ReadsTheListedFilesInOrderWithFreshStudyRecords) {
    // Both lessons have ID 0, and both must be kept: the ID is no unique key in the library.
    DataFileSource def = makeDataFile({makeLesson(0, 2, "D"), makeLesson(0, 1, "E")});
    def.version = 44000;
    write("lib/Default.zelk", def);
    DataFileSource three = makeDataFile({makeLesson(11, 1), makeLesson(12, 2), makeLesson(-13, 1)});
    three.version = 46000.25;
    write("Download/three.zelk", three);
    library.dataFiles = {"lib\\Default.zelk", "Download\\three.zelk"};
    loadLessonLibrary(library, dir.appDir(), {});
    EXPECT_EQ(ids(), (std::vector<std::int32_t>{0, 0, 11, 12, -13}));
    // Lessons 0 and 1 come from the first listed file and 2 to 4 from the second, so the index
    // repeats for each lesson of a file.
    EXPECT_EQ(fileIndexes(), (std::vector<int>{0, 0, 1, 1, 1}));
    EXPECT_DOUBLE_EQ(library.lessons[0].version, 44000);
    EXPECT_DOUBLE_EQ(library.lessons[3].version, 46000.25);
    EXPECT_EQ(library.lessons[1].record.englishTitle, "Lesson E0");

    // Entry 3 is the second lesson of the second file, so ID 12 shows that the study record was
    // matched to its own lesson and not to the first of the file.
    const StudyRecord& s = library.lessons[3].study;
    EXPECT_EQ(s.lessonId, 12);
    EXPECT_EQ(s.level, 0);
    EXPECT_EQ(s.points, 0);
    EXPECT_EQ(s.resumeSentence, 0);
    // The fake clock stands still between loading and this check, so the time stamps can be
    // compared for equality.
    EXPECT_EQ(s.firstEntry, toTimeStamp(clock.now()));
    EXPECT_EQ(s.lastDecayCheck, toTimeStamp(clock.now()));
    // The origin flag differs by case: entry 0 comes from lib, entry 2 from Download with the
    // positive ID 11, and entry 4 from Download with the negative ID -13.
    EXPECT_EQ(library.lessons[0].study.flags, kOriginDefault);
    EXPECT_EQ(library.lessons[2].study.flags, kOriginDownloaded);
    EXPECT_EQ(library.lessons[4].study.flags, kOriginDownloadedNegative);
}

// Three of the five listed files give no lessons: one is cut, one does not exist and one is a bare
// wave header. They must neither stop the loading nor leave the list.
TEST_F(LessonLibraryTest, UnreadableFilesStayListedAndContributeNothing) {
    write("lib/Default.zelk", makeDataFile({makeLesson(1, 1)}));
    DataFileLayout layout;
    Bytes bad = buildLessonDataFile(makeDataFile({makeLesson(2, 1)}), &layout);
    // The layout filled in by buildLessonDataFile tells where the first lesson record starts, so
    // the cut falls 100 bytes into it whatever the length of the sound before it.
    bad.resize(static_cast<std::size_t>(layout.recordPos[0] + 100));  // cut inside the records
    ASSERT_TRUE(writeFile(dir.root() / "Download/cut.zelk", bad));
    ASSERT_TRUE(writeFile(dir.root() / "Download/plain.wav", waveHeader(100)));
    write("Download/good.zelk", makeDataFile({makeLesson(3, 1)}));
    library.dataFiles = {"lib\\Default.zelk", "Download\\cut.zelk", "Download\\gone.zelk", "Download\\plain.wav",
                         "Download\\good.zelk"};
    loadLessonLibrary(library, dir.appDir(), {});
    EXPECT_EQ(library.dataFiles.size(), 5u);
    EXPECT_EQ(ids(), (std::vector<std::int32_t>{1, 3}));
    // The last file keeps index 4 although only one file before it could be read. Were unreadable
    // entries dropped or skipped in counting, its lesson would point at the wrong file.
    EXPECT_EQ(fileIndexes(), (std::vector<int>{0, 4}));
}

// The first entry differs from the name on disk in the case of both folder and file, and must
// still be found on a file system that tells case apart. The second is a full path outside the
// data folder.
TEST_F(LessonLibraryTest, PathsResolveWithoutRegardToCaseAndAbsolutePathsStay) {
    write("lib/Default.zelk", makeDataFile({makeLesson(1, 1)}));
    // The counter in LessonDataDir gives this second folder a name of its own, so the two do not
    // remove each other's files.
    LessonDataDir elsewhere;
    ASSERT_TRUE(writeLessonDataFile(elsewhere.root() / "mine.zelk", makeDataFile({makeLesson(2, 1)})));
    library.dataFiles = {"LIB\\default.ZELK", (elsewhere.root() / "mine.zelk").string()};
    loadLessonLibrary(library, dir.appDir(), {});
    EXPECT_EQ(ids(), (std::vector<std::int32_t>{1, 2}));
}

// Files named by the default list are looked for in Download and added behind the saved entries,
// but only if they exist, have a plain name and are not listed yet under another spelling.
TEST_F(LessonLibraryTest, DownloadedFilesOfTheDefaultListJoinOnce) {
    write("lib/Default.zelk", makeDataFile({makeLesson(0, 1)}));
    write("Download/A.zelk", makeDataFile({makeLesson(10, 1)}));
    write("Download/B.zelk", makeDataFile({makeLesson(20, 1)}));
    write("Download/C.zelk", makeDataFile({makeLesson(30, 1)}));
    library.dataFiles = {"lib\\Default.zelk", "download/a.ZELK"};
    std::vector<LessonEntry> entries(5);
    entries[0].fileName = "A.zelk";        // listed under another case: not again
    entries[1].fileName = "B.zelk";        // joins
    entries[2].fileName = "missing.zelk";  // not there
    entries[3].fileName = "../lib/Default.zelk";  // not a plain name: refused
    entries[4].fileName = "b.ZELK";        // same file as entry 1
    loadLessonLibrary(library, dir.appDir(), entries);
    // The saved entry keeps its own spelling, while the added one is written as "Download\" plus
    // the name from the default list. Of five entries only B joins; C lies in the folder but is
    // named nowhere, so it stays out.
    EXPECT_EQ(library.dataFiles, (std::vector<std::string>{"lib\\Default.zelk", "download/a.ZELK", "Download\\B.zelk"}));
    EXPECT_EQ(ids(), (std::vector<std::int32_t>{0, 10, 20}));
    EXPECT_EQ(fileIndexes(), (std::vector<int>{0, 1, 2}));
}

// FileNameList.zelk names downloads to be added at the next start. The names join in the order of
// the list, and the list is then deleted so that it is not taken up again.
TEST_F(LessonLibraryTest, FileNameListIsTakenUpAndDeleted) {
    write("lib/Default.zelk", makeDataFile({makeLesson(0, 1)}));
    write("Download/new1.zelk", makeDataFile({makeLesson(41, 1)}));
    write("Download/new2.zelk", makeDataFile({makeLesson(42, 2), makeLesson(43, 1)}));
    // The text mixes the awkward cases: a missing file, an empty line, a repeat in other case, a
    // path leading out of Download, and a last name with no line end. Only new1 and new2 may come
    // through.
    std::string names = "new1.zelk\r\nmissing.zelk\r\n\r\nNEW1.zelk\r\n../User/user.ini\r\nnew2.zelk";
    ASSERT_TRUE(writeFileAtomic(dir.root() / "Download/FileNameList.zelk", names));
    library.dataFiles = {"lib\\Default.zelk"};
    loadLessonLibrary(library, dir.appDir(), {});
    EXPECT_EQ(library.dataFiles,
              (std::vector<std::string>{"lib\\Default.zelk", "Download\\new1.zelk", "Download\\new2.zelk"}));
    EXPECT_EQ(ids(), (std::vector<std::int32_t>{0, 41, 42, 43}));
    // new2.zelk holds lessons 42 and 43, so index 2 appears twice.
    EXPECT_EQ(fileIndexes(), (std::vector<int>{0, 1, 2, 2}));
    EXPECT_FALSE(fileExists(dir.root() / "Download/FileNameList.zelk"));
}

// The list is deleted even when none of its names could be used. The lower-case file name here
// shows that the list itself is also found without regard to case.
TEST_F(LessonLibraryTest, FileNameListNamingOnlyAMissingFileAddsNothingAndIsDeleted) {
    write("lib/Default.zelk", makeDataFile({makeLesson(0, 1)}));
    ASSERT_TRUE(writeFileAtomic(dir.root() / "Download/filenamelist.zelk", std::string("gone.zelk\r\n")));
    library.dataFiles = {"lib\\Default.zelk"};
    loadLessonLibrary(library, dir.appDir(), {});
    EXPECT_EQ(library.dataFiles.size(), 1u);
    EXPECT_EQ(library.lessons.size(), 1u);
    EXPECT_FALSE(fileExists(dir.root() / "Download/filenamelist.zelk"));
}

// With no saved entries the default list alone must fill the library, so the added file becomes
// the first entry.
TEST_F(LessonLibraryTest, EmptyListStillTakesUpDownloads) {
    write("Download/x.zelk", makeDataFile({makeLesson(7, 1)}));
    std::vector<LessonEntry> entries(1);
    entries[0].fileName = "x.zelk";
    loadLessonLibrary(library, dir.appDir(), entries);
    ASSERT_EQ(library.dataFiles.size(), 1u);
    EXPECT_EQ(ids(), (std::vector<std::int32_t>{7}));
}

// Two entries are the same when they lead to the same file, whatever the slashes, the case or the
// form of the path: a full path into the data folder equals the relative entry. The same file name
// in lib and in Download stays two entries.
TEST_F(LessonLibraryTest, EntryComparisonIgnoresCaseAndSeparators) {
    AppDir app = dir.appDir();
    EXPECT_TRUE(sameDataFileEntry(app, "Download\\A.zelk", "download/a.ZELK"));
    EXPECT_TRUE(sameDataFileEntry(app, "Download\\A.zelk", (dir.root() / "DOWNLOAD/a.zelk").string()));
    EXPECT_FALSE(sameDataFileEntry(app, "Download\\A.zelk", "Download\\B.zelk"));
    EXPECT_FALSE(sameDataFileEntry(app, "Download\\A.zelk", "lib\\A.zelk"));
}

// appendTrailerLessons returns how many lessons it took. After 19999 there is room for one, so of
// the next three only the first, with ID 77, goes in and the call returns 1; with the library full
// the next call returns 0.
TEST_F(LessonLibraryTest, LibraryStopsAt20000Lessons) {
    DataFileTrailer big;
    big.lessons.resize(19999);
    DataFileTrailer more;
    more.lessons.resize(3);
    more.lessons[0].lessonId = 77;
    EXPECT_EQ(appendTrailerLessons(library, big, 0), 19999);
    EXPECT_EQ(appendTrailerLessons(library, more, 1), 1);
    EXPECT_EQ(appendTrailerLessons(library, more, 2), 0);
    ASSERT_EQ(library.lessons.size(), static_cast<std::size_t>(kMaxLessons));
    EXPECT_EQ(library.lessons.back().record.lessonId, 77);
    EXPECT_EQ(library.lessons.back().fileIndex, 1);
}

// The speed data file lies beside the data file with an "s" added to its name. Loading the library
// does not make it; opening a lesson does.
TEST_F(LessonLibraryTest, LoadLessonCreatesTheSpeedDataFileOnce) {
    DataFileSource f = makeDataFile({makeLesson(0, 3)});
    write("lib/Default.zelk", f);
    library.dataFiles = {"lib\\Default.zelk"};
    loadLessonLibrary(library, dir.appDir(), {});
    fs::path speed = dir.root() / "lib/Default.zelks";
    ASSERT_FALSE(fileExists(speed));

    OpenLesson open;
    std::string message;
    ASSERT_TRUE(loadLesson(library, dir.appDir(), 1, open, &message)) << message;
    // Lessons are numbered from 1 here: number 1 opens library.lessons[0], and a lessonIndex of 0
    // means that no lesson is open.
    EXPECT_EQ(open.lessonIndex, 1);
    EXPECT_EQ(open.sentences.size(), 3u);
    auto data = readFile(speed);
    ASSERT_TRUE(data);
    ByteReader r(*data);
    // The file starts with the number of marks, then the marks themselves, each a 32-bit value,
    // and then the tag.
    ASSERT_EQ(r.i32(), static_cast<std::int32_t>(f.marks.size()));
    for (std::int32_t m : f.marks) EXPECT_EQ(r.i32(), m);
    EXPECT_EQ(r.bytes(4), "ZSPD") << "the marks are followed by what they were made for";

    // Kept once made: a second load of the same data file does not rewrite it.
    const auto before = fs::last_write_time(speed);
    releaseLesson(library, open);
    ASSERT_TRUE(loadLesson(library, dir.appDir(), 1, open, &message));
    // Equal bytes alone would not show a rewrite with the same content, so the time of the last
    // write is compared as well.
    EXPECT_EQ(fs::last_write_time(speed), before);
    EXPECT_EQ(readFile(speed), data);
}

// A lesson converted or downloaded again under the same name comes with other
// marks; the speed data file made for the old one must not be used with it.
TEST_F(LessonLibraryTest, SpeedDataMadeForAnotherVersionOfTheFileIsMadeAnew) {
    // Gives an empty list for a missing file and stops when the reader runs out of bytes, so a
    // wrong count cannot make it run on.
    auto marksIn = [&](const fs::path& speed) {
        std::vector<std::int32_t> marks;
        auto data = readFile(speed);
        if (!data) return marks;
        ByteReader r(*data);
        std::int32_t n = r.i32();
        for (std::int32_t i = 0; i < n && r.ok(); ++i) marks.push_back(r.i32());
        return marks;
    };
    DataFileSource first = makeDataFile({makeLesson(5, 3)});
    DataFileSource second = makeDataFile({makeLesson(5, 3)});
    // Marks at 100, 280 and so on become 102, 282 and so on. Their number and the file length stay
    // as they were, so neither can tell the two versions apart.
    for (auto& m : second.marks) m += 2;  // same length, marks moved
    ASSERT_NE(first.marks, second.marks);
    // Keeps the moved marks of the second version and differs from it by 4000 more samples of
    // sound.
    DataFileSource longer = second;
    longer.samples.resize(longer.samples.size() + 4000);

    const fs::path speed = dir.root() / "Download/BA0005a.zelks";
    // Flips one bit of the last byte, which lies behind the marks, so the count and the marks
    // themselves stay readable.
    auto damageTag = [&] {
        auto b = readFile(speed).value();
        b.back() ^= 1;
        ASSERT_TRUE(writeFile(speed, b));
    };
    // The steps build on each other: all use one data folder, so each finds the speed data file
    // left by the step before. The lambdas refer to local variables and are run only within this
    // test.
    struct Step {
        const char* name;
        const DataFileSource* file;
        std::function<void()> before;  // done to the speed data file first
    } steps[] = {
        {"first download", &first, {}},
        {"downloaded again with other marks", &second, {}},
        {"converted again, longer sound", &longer, {}},
        {"a speed data file of an older client (no tag)", &longer, [&] { writeFile(speed, Bytes{1, 0, 0, 0, 9, 9, 9, 9}); }},
        {"a damaged tag", &longer, damageTag},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        write("Download/BA0005a.zelk", *step.file);
        // The change to the speed data comes after the new data file is written and before the
        // lesson is opened, since opening is when the speed data is checked. Steps with an empty
        // function leave the file as it is.
        if (step.before) step.before();
        // A fresh library stands for a new start of the program; only the files on disk carry over
        // between the steps.
        library = LessonLibrary{};
        library.dataFiles = {"Download\\BA0005a.zelk"};
        loadLessonLibrary(library, dir.appDir(), {});
        OpenLesson open;
        ASSERT_TRUE(loadLesson(library, dir.appDir(), 1, open));
        EXPECT_EQ(marksIn(speed), step.file->marks);
    }
}

// Opening must fail in the same way for a number out of range, for content that cannot be read and
// for a data file that has gone since the library was loaded.
TEST_F(LessonLibraryTest, LoadLessonFailsWithTheMessage) {
    write("Download/a.zelk", makeDataFile({makeLesson(1, 2)}));
    DataFileLayout layout;
    Bytes shortContent = buildLessonDataFile(makeDataFile({makeLesson(2, 2)}), &layout);
    putU16(shortContent, layout.recordPos[0] + 4, 801);  // more sentences than allowed
    ASSERT_TRUE(writeFile(dir.root() / "Download/b.zelk", shortContent));
    library.dataFiles = {"Download\\a.zelk", "Download\\b.zelk"};
    loadLessonLibrary(library, dir.appDir(), {});
    // The wrong sentence count does not keep the second lesson out of the list; it shows only when
    // the lesson is opened.
    ASSERT_EQ(library.lessons.size(), 2u);

    OpenLesson open;
    std::string message;
    // With two lessons the valid numbers are 1 and 2, so 0 and 3 are the nearest values outside on
    // either side.
    EXPECT_FALSE(loadLesson(library, dir.appDir(), 0, open, &message));
    EXPECT_EQ(message, "无法打开数据文件");
    EXPECT_FALSE(loadLesson(library, dir.appDir(), 3, open, &message));

    // Cleared so that the text checked next can only come from this call and not from the one
    // before.
    message.clear();
    EXPECT_FALSE(loadLesson(library, dir.appDir(), 2, open, &message));
    EXPECT_EQ(message, "无法打开数据文件");
    // A failed load leaves the OpenLesson empty, with no half-read sentences for a caller to use.
    EXPECT_EQ(open.lessonIndex, 0);
    EXPECT_TRUE(open.sentences.empty());

    // The library entry outlives its file, so the failure comes from opening the file and not from
    // looking up the lesson number.
    fs::remove(dir.root() / "Download/a.zelk");
    message.clear();
    EXPECT_FALSE(loadLesson(library, dir.appDir(), 1, open, &message));
    EXPECT_EQ(message, "无法打开数据文件");
}

TEST_F(LessonLibraryTest, EachLessonOfAFileOpensItsOwnContent) {
    // The sentence counts 2, 4 and 3 all differ, so content read from a neighbouring lesson would
    // be noticed at once.
    LessonSource a = makeLesson(1, 2, "A"), b = makeLesson(2, 4, "B"), c = makeLesson(3, 3, "C");
    c.roleNames = {"R1", "R2"};
    c.sentences[0].number = 2;
    write("lib/Default.zelk", makeDataFile({a, b, c}));
    library.dataFiles = {"lib\\Default.zelk"};
    loadLessonLibrary(library, dir.appDir(), {});
    ASSERT_EQ(fileIndexes(), (std::vector<int>{0, 0, 0}));
    OpenLesson open;
    ASSERT_TRUE(loadLesson(library, dir.appDir(), 2, open));
    EXPECT_EQ(open.sentences.size(), 4u);
    EXPECT_EQ(open.textList, b.textList);
    // Only the third lesson has role names. Lesson 2 must show none, and lesson 3, opened into the
    // same OpenLesson after the release, must show its own.
    EXPECT_TRUE(open.roleNames.empty());
    releaseLesson(library, open);
    ASSERT_TRUE(loadLesson(library, dir.appDir(), 3, open));
    EXPECT_EQ(open.textList, c.textList);
    EXPECT_EQ(open.roleNames, c.roleNames);
    EXPECT_EQ(open.roleCount, 2);
}

TEST_F(LessonLibraryTest, ReleaseFreesContentAndLayoutTotalsButKeepsTheRecord) {
    LessonSource a = makeLesson(5, 2);
    a.pictures = {jpegOf(10, 10)};
    write("lib/Default.zelk", makeDataFile({a}));
    library.dataFiles = {"lib\\Default.zelk"};
    loadLessonLibrary(library, dir.appDir(), {});
    OpenLesson open;
    ASSERT_TRUE(loadLesson(library, dir.appDir(), 1, open));
    // Filled in by hand with values other than zero, so that the zeros after the release show a
    // real reset.
    library.lessons[0].layout.runCount = {12, 9};
    library.lessons[0].layout.height = {300, 200};
    library.lessons[0].study.points = 40;
    releaseLesson(library, open);
    EXPECT_EQ(open.lessonIndex, 0);
    EXPECT_TRUE(open.sentences.empty());
    EXPECT_TRUE(open.pictures.empty());
    EXPECT_TRUE(open.textList.empty());
    EXPECT_EQ(library.lessons[0].layout.runCount, (std::array<int, 2>{0, 0}));
    EXPECT_EQ(library.lessons[0].layout.height, (std::array<int, 2>{0, 0}));
    EXPECT_EQ(library.lessons[0].record.lessonId, 5);
    // The points were changed while the lesson was open. They belong to the library entry and not
    // to the open content, so the release must not throw them away.
    EXPECT_EQ(library.lessons[0].study.points, 40);
}

}  // namespace
}  // namespace zelk::lessontest
