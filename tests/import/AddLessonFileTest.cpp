// Adding a lesson data file chosen from disk.
#include <gtest/gtest.h>

#include "common/DateTime.h"
#include "import/AddLessonFile.h"
#include "library/LessonFixtures.h"
#include "library/LessonLibrary.h"

namespace zelk::lessontest {
namespace {

// Each test starts with two data file paths and three lessons, so the first added path gets index
// 2 and the first added lesson index 3. The 9 points on the old lessons show whether adding
// disturbs them.
class AddLessonFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        setAppClock(&clock);
        library.dataFiles = {"lib\\Default.zelk", "Download\\x.zelk"};
        library.lessons.resize(3);
        for (auto& e : library.lessons) e.study.points = 9;
    }
    // The app clock is a pointer to this fixture's member, so it is cleared before the fixture is
    // destroyed.
    void TearDown() override { setAppClock(nullptr); }
    // Uses EXPECT_TRUE because the fatal ASSERT macros cannot be used in a function that returns a
    // value.
    fs::path put(const std::string& name, const Bytes& bytes) {
        fs::path p = dir.root() / name;
        EXPECT_TRUE(writeFile(p, bytes));
        return p;
    }

    FakeClock clock{encodeDateTime(2026, 5, 6, 7, 8, 9)};
    LessonDataDir dir;
    LessonLibrary library;
};

TEST_F(AddLessonFileTest, AppendsTheLessonsAndThenThePath) {
    // A positive, a negative and a zero lesson id, one for each of the three origin flags checked
    // below.
    DataFileSource f = makeDataFile({makeLesson(100, 2), makeLesson(-5, 1), makeLesson(0, 1)});
    f.version = 45555;
    // The file has a .wav name here and .zelk in other tests, and is added either way.
    fs::path file = put("picked.wav", buildLessonDataFile(f));
    AddLessonOutcome out = addLessonFile(library, file);
    EXPECT_EQ(out.result, AddLessonResult::Added);
    EXPECT_EQ(out.lessonsAdded, 3);
    EXPECT_TRUE(out.message.empty());
    EXPECT_FALSE(out.libraryFull);
    ASSERT_EQ(library.dataFiles.size(), 3u);
    EXPECT_EQ(fs::path(library.dataFiles[2]), file);
    ASSERT_EQ(library.lessons.size(), 6u);
    for (std::size_t i = 3; i < 6; ++i) {
        const LessonTableEntry& e = library.lessons[i];
        // fileIndex counts from zero into dataFiles, so 2 is the path appended by this call.
        EXPECT_EQ(e.fileIndex, 2);
        EXPECT_DOUBLE_EQ(e.version, 45555);
        EXPECT_EQ(e.study.lessonId, e.record.lessonId);
        EXPECT_EQ(e.study.resumeSentence, 1);
        EXPECT_EQ(e.study.points, 0);
        EXPECT_EQ(e.study.level, 0);
        // Exact equality relies on the fake clock still giving the time that was used while
        // adding.
        EXPECT_EQ(e.study.studyClock, toTimeStamp(clock.now()));
        EXPECT_EQ(e.study.lastStudy, toTimeStamp(clock.now()));
    }
    EXPECT_EQ(library.lessons[3].study.flags, kOriginDownloaded);
    EXPECT_EQ(library.lessons[4].study.flags, kOriginDownloadedNegative);
    EXPECT_EQ(library.lessons[5].study.flags, kOriginDefault);
    EXPECT_EQ(library.lessons[0].study.points, 9);  // earlier lessons untouched

    // The added lesson opens from its absolute path.
    OpenLesson open;
    // loadLesson counts lessons from 1, so 4 means lessons[3], the first one added, which was made
    // with two sentences.
    ASSERT_TRUE(loadLesson(library, dir.appDir(), 4, open));
    EXPECT_EQ(open.sentences.size(), 2u);
}

TEST_F(AddLessonFileTest, ZeroLessonsStillAppendsThePath) {
    fs::path file = put("empty.zelk", buildLessonDataFile(makeDataFile({})));
    AddLessonOutcome out = addLessonFile(library, file);
    EXPECT_EQ(out.result, AddLessonResult::Added);
    EXPECT_EQ(out.lessonsAdded, 0);
    EXPECT_EQ(library.dataFiles.size(), 3u);
    EXPECT_EQ(library.lessons.size(), 3u);
}

// Nothing is merged by path or lesson id. The first call fills lessons[3] and [4] with fileIndex
// 2, the second fills [5] and [6] with fileIndex 3, so each copy refers to its own path entry.
TEST_F(AddLessonFileTest, SameFileTwiceAddsItTwice) {
    fs::path file = put("twice.zelk", buildLessonDataFile(makeDataFile({makeLesson(1, 1), makeLesson(2, 1)})));
    ASSERT_EQ(addLessonFile(library, file).lessonsAdded, 2);
    ASSERT_EQ(addLessonFile(library, file).lessonsAdded, 2);
    ASSERT_EQ(library.dataFiles.size(), 4u);
    EXPECT_EQ(library.dataFiles[2], library.dataFiles[3]);
    ASSERT_EQ(library.lessons.size(), 7u);
    EXPECT_EQ(library.lessons[3].fileIndex, 2);
    EXPECT_EQ(library.lessons[5].fileIndex, 3);
    EXPECT_EQ(library.lessons[6].record.lessonId, 2);
}

TEST_F(AddLessonFileTest, FailuresLeaveTheLibraryUnchanged) {
    Bytes plainWave = waveHeader(2000);
    // A 44-byte header and 2000 bytes of sound: a complete wave file with no lesson data after it.
    plainWave.resize(44 + 2000, 0);
    DataFileLayout layout;
    Bytes badSignature = buildLessonDataFile(makeDataFile({makeLesson(1, 1)}), &layout);
    // Changes a single signature byte and leaves the rest of a valid file as it was.
    badSignature[layout.signaturePos + 1] = 'X';
    Bytes cut = buildLessonDataFile(makeDataFile({makeLesson(1, 1)}));
    // Ends the file two bytes after the mark count begins, so the trailer breaks off partway.
    cut.resize(static_cast<std::size_t>(layout.markCountPos + 2));
    struct Case {
        const char* name;
        fs::path file;
        AddLessonResult result;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"plain wave", put("plain.wav", plainWave), AddLessonResult::UnknownFormat, "无法识别的文件格式。"},
        {"three bytes", put("tiny.wav", Bytes{'R', 'I', 'F'}), AddLessonResult::UnknownFormat, "无法识别的文件格式。"},
        {"other signature", put("sig.wav", badSignature), AddLessonResult::UnknownFormat, "无法识别的文件格式。"},
        {"short trailer", put("cut.wav", cut), AddLessonResult::UnknownFormat, "无法识别的文件格式。"},
        {"missing", dir.root() / "nothing.wav", AddLessonResult::CannotOpen, "无法打开目标文件。"},
        {"a folder", dir.root() / "lib", AddLessonResult::CannotOpen, "无法打开目标文件。"},
    };
    // All cases share one library, so the sizes must still be 2 and 3 after each failure, with
    // nothing left over from an earlier case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AddLessonOutcome out = addLessonFile(library, c.file);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.message, c.message);
        EXPECT_EQ(out.lessonsAdded, 0);
        EXPECT_EQ(library.dataFiles.size(), 2u);
        EXPECT_EQ(library.lessons.size(), 3u);
    }
}

TEST_F(AddLessonFileTest, FullLibraryTakesWhatFitsAndKeepsThePath) {
    // Leaves one free place for a file with two lessons. One lesson is taken and libraryFull is
    // set, yet the result is still Added, and the path is kept because the lesson taken needs it.
    library.lessons.resize(static_cast<std::size_t>(kMaxLessons) - 1);
    fs::path file = put("full.zelk", buildLessonDataFile(makeDataFile({makeLesson(1, 1), makeLesson(2, 1)})));
    AddLessonOutcome out = addLessonFile(library, file);
    EXPECT_EQ(out.result, AddLessonResult::Added);
    EXPECT_EQ(out.lessonsAdded, 1);
    EXPECT_TRUE(out.libraryFull);
    EXPECT_EQ(library.lessons.size(), static_cast<std::size_t>(kMaxLessons));
    EXPECT_EQ(library.dataFiles.size(), 3u);
}

}  // namespace
}  // namespace zelk::lessontest
