// The client's own windows over the main window (the role choice, the sound
// settings, the noise choice) as a learner opens them at 1024x768: each is
// wide enough for its title in the title bar's font with room for a title
// bar's icon and buttons, and lies on the screen.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>

#include "ClientJourney.h"

namespace zelk::journey {
namespace {

// A title bar's icon and its three buttons.
constexpr int kTitleBarControls = 110;

struct SeenDialog {
    QString title;
    int width = 0;
    int titleWidth = 0;
    QRect geometry;
};

SeenDialog look(QWidget* w) {
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    return {w->windowTitle(), w->width(), QFontMetrics(titleFont).horizontalAdvance(w->windowTitle()), w->frameGeometry()};
}

TEST(JourneyDialogs, EveryDialogIsWideEnoughForItsTitleAndOnTheScreen) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    std::vector<SeenDialog> seen;
    j.onModal = [&](QWidget* modal) {
        if (qobject_cast<QDialog*>(modal)) seen.push_back(look(modal));
        return false;  // then closed as a learner's Cancel
    };
    j.openLesson(1);
    // The role choice comes up with the role-play screen.
    j.showScreen(6);
    j.waitUntil([&] { return !QApplication::activeModalWidget(); }, 3000);
    // The sound settings.
    j.click(QStringLiteral("Sti_Set_T"));
    j.waitUntil([&] { return !QApplication::activeModalWidget(); }, 3000);
    // The noise choice, from the link over the noise bar.
    j.click(QStringLiteral("Label_Noise"));
    j.waitUntil([&] { return !QApplication::activeModalWidget(); }, 3000);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(top) && top->isVisible()) seen.push_back(look(top)), top->close();
    j.onModal = nullptr;

    ASSERT_GE(seen.size(), 3u) << "not every dialog came up";
    // The client fills the learner's screen (1024x768 here).
    const QRect screen = j.window().geometry();
    for (const SeenDialog& d : seen) {
        SCOPED_TRACE(d.title.toStdString());
        EXPECT_FALSE(d.title.isEmpty());
        EXPECT_LE(d.titleWidth + kTitleBarControls, d.width) << "title " << d.titleWidth << " px, dialog " << d.width << " px";
        EXPECT_TRUE(screen.contains(d.geometry)) << "off the screen";
    }
}

}  // namespace
}  // namespace zelk::journey
