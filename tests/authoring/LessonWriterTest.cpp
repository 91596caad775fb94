// The streamed data file writer against the in-memory one: every offset of
// the trailer (tables, pictures, text pictures, a test paper) must come out
// the same when the audio goes to the file in pieces.
#include <gtest/gtest.h>

#include "authoring/LessonWriter.h"
#include "common/Files.h"
#include "library/LessonFixtures.h"

using namespace zelk;
using namespace zelk::lessontest;

TEST(LessonWriter, StreamedFileEqualsTheWholeFileWriter) {
    LessonSource pictures = makeLesson(7, 3, "P");
    pictures.pictures = {jpegOf(8, 8), jpegOf(5, 9)};
    pictures.textPictures.resize(3);
    pictures.textPictures[1][0].bitmap = Bytes(70, 0x42);
    pictures.textPictures[2][1].bitmap = Bytes(33, 0x17);
    LessonSource paper = makeLesson(8, 2, "T");
    paper.record.accompStart = -1;
    paper.tests.questions.resize(2);
    paper.tests.questions[1][5] = 9;
    // More samples than one write buffer holds, an odd count of pieces.
    DataFileSource source = makeDataFile({pictures, makeLesson(9, 1), paper}, 100001);
    Bytes whole = buildLessonDataFile(source);

    LessonDataDir dir;
    fs::path path = dir.root() / "streamed.zelk";
    std::vector<std::int16_t> samples = std::move(source.samples);
    source.samples.clear();
    ASSERT_TRUE(authoring::writeDataFileStreamed(path, source, samples));
    auto written = readFile(path);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, whole);
    EXPECT_FALSE(fileExists(fs::path(path.string() + ".part")));
}

TEST(LessonWriter, AFolderThatCannotBeWrittenLeavesNothing) {
    LessonDataDir dir;
    fs::path path = dir.root() / "missing" / "x.zelk";
    DataFileSource source = makeDataFile({makeLesson(1, 1)});
    EXPECT_FALSE(authoring::writeDataFileStreamed(path, source, source.samples));
    EXPECT_FALSE(fs::exists(path.parent_path()));
}
