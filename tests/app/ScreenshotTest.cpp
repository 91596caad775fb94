// Screenshots for people to look at: the start screen in both layouts and
// a lesson's screen 1 with its tool panel. The fixture folder is kept beside
// them so the real client can be started on the same data.
#include <gtest/gtest.h>

#include "ShellSupport.h"
#include "app/HintBalloon.h"
#include "app/ToolPanel.h"
#include "library/screens/BookListScreen.h"

namespace zelk::apptest {

namespace {

fs::path shotPath(const char* name) {
    fs::path dir(screenshotDir());
    fs::create_directories(dir);
    return dir / name;
}

// Lets the hint balloon finish its slide.
void settle(MainWindow& w) {
    waitFor([&] { return !w.hint()->sliding(); }, 5000);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

TEST(Screenshots, StartScreenBothLayoutsAndToolPanel) {
    for (bool tall : {false, true}) {
        Shell s(tall ? QSize(1024, 768) : QSize(800, 600));
        settle(*s.window);
        ASSERT_TRUE(s.window->grab().save(QString::fromStdString(
            shotPath(tall ? "start-screen-tall.png" : "start-screen-normal.png").string())));
        const std::int32_t id = kLessonNormal;
        int row = 0;
        for (std::size_t r = 0; r < s.model.books.rows.size(); ++r)
            if (s.model.books.rows[r].lessonId == id) row = static_cast<int>(r) + 1;
        s.window->startScreen()->setFocus();
        s.window->state().CurrentLesson = s.model.books.rows[static_cast<std::size_t>(row) - 1].libraryIndex;
        s.window->EnterLesson();
        settle(*s.window);
        ASSERT_EQ(s.window->state().PracticeMode, ModePlayback);
        ASSERT_TRUE(s.window->grab().save(
            QString::fromStdString(shotPath(tall ? "screen1-tall.png" : "screen1-normal.png").string())));
        if (!tall) {
            ASSERT_TRUE(s.window->toolPanel()->grab().save(QString::fromStdString(shotPath("tool-panel.png").string())));
        }
    }
    // The same data for a run of the real client.
    FixtureFolder keep(fs::absolute(fs::path(screenshotDir()) / "fixture"), true);
    EXPECT_TRUE(fs::exists(keep.root() / "lib" / "Default.zelk"));
}

}  // namespace zelk::apptest
