// A lesson written as a data file and loaded back lays out as the same lesson
// built in memory.
#include <gtest/gtest.h>

#include <filesystem>

#include "LessonFixture.h"
#include "library/LessonDataFile.h"
#include "library/LessonLibrary.h"

namespace zelk::test {
namespace {

// Builds the same three sentences twice, once as a lesson source written to disk and opened
// through the library, once directly in a LessonFixture, and lays both out at equal pane widths.
// The file route runs from source to data file to library entry to opened lesson, and each step
// needs the one before it, so the test stops at the first that fails. The two layouts are then
// compared run by run and by height.
TEST(LoadedLessonTest, DataFileLessonLaysOutLikeTheSameLessonInMemory) {
    LessonSource source;
    source.record.lessonId = 7;
    source.record.englishTitle = "Lesson Seven";
    source.record.chineseTitle = gbk("第七课");
    source.record.lessonStart = 0;
    source.record.lessonLength = 8000;
    const std::pair<const char*, const char*> texts[] = {
        {"{Good morning}(早上好), Tom.", "早上好，汤姆。"}, {"How are you today?", "你今天好吗？"}, {"Fine, thanks.", "很好，谢谢。"}};
    int i = 0;
    for (const auto& [en, zh] : texts) {
        Sentence s;
        s.kind = i == 2 ? 1 : 3;
        s.start = 1000 + i * 2000;
        s.length = 1500;
        addSentence(source, s, gbk(en), gbk(zh));
        ++i;
    }
    DataFileSource file;
    file.samples.assign(4000, 0);
    file.title = "test";
    file.lessons.push_back(source);
    // The process number in the folder name keeps two test runs at the same time from overwriting
    // or removing each other's file.
    auto dir = std::filesystem::temp_directory_path() / ("zelk-layout-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = dir / "L7a.zelk";
    ASSERT_TRUE(writeLessonDataFile(path, file));

    LessonLibrary library;
    library.dataFiles.push_back(path.string());
    ASSERT_EQ(appendDataFileLessons(library, path, 0), 1);
    OpenLesson loaded;
    std::string message;
    ASSERT_TRUE(loadLesson(library, AppDir(dir), 1, loaded, &message)) << message;
    const LessonRecord& rec = library.lessons[0].record;

    FixedMetrics metrics;
    TextLayout fromFile(metrics);
    // The third title value is the end of the lesson, 0 + 8000 = 8000, which has to equal the
    // literal given to the fixture below.
    fromFile.setLesson(&loaded, {rec.englishTitle, rec.chineseTitle, rec.lessonStart + rec.lessonLength});
    fromFile.layoutPane(PaneEnglish, 300);
    fromFile.layoutPane(PaneChinese, 220);

    LessonFixture f;
    f.titles = {"Lesson Seven", gbk("第七课"), 8000};
    i = 0;
    for (const auto& [en, zh] : texts) {
        f.add(i == 2 ? 1 : 3, gbk(en), gbk(zh));
        // The fixture would put sentence 2 at 2000 with length 800; the file has it at 1000 + 1 *
        // 2000 = 3000 with length 1500, so both values are replaced.
        f.sentence(i + 1).start = 1000 + i * 2000;
        f.sentence(i + 1).length = 1500;
        ++i;
    }
    TextLayout inMemory(metrics);
    inMemory.setLesson(&f.lesson, f.titles);
    inMemory.layoutPane(PaneEnglish, 300);
    inMemory.layoutPane(PaneChinese, 220);

    for (Pane pane : {PaneEnglish, PaneChinese}) {
        EXPECT_EQ(boxesOf(fromFile.pane(pane)), boxesOf(inMemory.pane(pane)));
        EXPECT_EQ(fromFile.pane(pane).height, inMemory.pane(pane).height);
    }
    ASSERT_EQ(fromFile.annotations().size(), 1u);
    EXPECT_EQ(gbkToUtf8(fromFile.annotations()[0]), "早上好");
    EXPECT_EQ(fromFile.pane(PaneEnglish).run(2).text, "Good morning");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zelk::test
