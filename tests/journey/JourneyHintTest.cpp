// The help balloon as a learner meets it on the study screens: wherever it
// comes to rest it leaves every button on the screen clickable, at the
// smallest screen and a large one, when it is placed fresh and when it is
// still up from the screen before.
#include <gtest/gtest.h>

#include <QLabel>

#include "ClientJourney.h"
#include "app/HintBalloon.h"
#include "controls/SkinButton.h"

namespace zelk::journey {
namespace {

// The visible skinned buttons the balloon covers, by name: where it is now
// and where it comes to rest (the stretch it still slides over).
QStringList coveredButtons(ClientJourney& j) {
    HintBalloon* hint = j.window().hint();
    const QRect balloon = hint->geometry().united(hint->restingRect());
    QStringList covered;
    for (SkinButton* b : j.window().findChildren<SkinButton*>()) {
        if (!j.window().shownToLearner(b) || hint->isAncestorOf(b)) continue;
        if (QRect(b->mapTo(&j.window(), QPoint(0, 0)), b->size()).intersects(balloon)) covered << b->objectName();
    }
    return covered;
}

// The word trainer's statistics (labels and their captions) the balloon covers.
QStringList coveredStatistics(ClientJourney& j) {
    HintBalloon* hint = j.window().hint();
    const QRect balloon = hint->geometry().united(hint->restingRect());
    QStringList covered;
    for (const char* name : {"Label_WordCount", "Label_Learned", "Label_Mastered", "Label_Answered", "Label_Rate"}) {
        auto* l = j.window().findChild<QLabel*>(QString::fromLatin1(name));
        if (l && l->isVisibleTo(&j.window()) && QRect(l->mapTo(&j.window(), QPoint(0, 0)), l->size()).intersects(balloon))
            covered << l->objectName();
    }
    return covered;
}

TEST(JourneyHint, TheBalloonCoversNoButtonOnAnyStudyScreen) {
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        const std::string tag = std::to_string(size.width()) + "x" + std::to_string(size.height());
        SCOPED_TRACE(tag);
        JourneySetup setup;
        setup.screen = size;
        ClientJourney j(setup);
        REQUIRE_JOURNEY(j);
        HintBalloon* hint = j.window().hint();
        auto check = [&](const std::string& where) {
            SCOPED_TRACE(where);
            ASSERT_TRUE(hint->isVisible()) << "no balloon";
            EXPECT_TRUE(coveredButtons(j).isEmpty()) << coveredButtons(j).join(QStringLiteral(", ")).toStdString();
        };
        // Entering the lesson: the balloon of the first screen, placed while
        // the return button comes up. Then each screen in turn, the balloon
        // still up from the one before.
        j.openLesson(1);
        check("lesson entered");
        for (int mode : {2, 3, 4, 5, 6, 7, 8, 11, 1}) {
            if (!j.visible(QStringLiteral("StiButton_%1_T").arg(mode))) continue;
            j.showScreen(mode);
            ASSERT_EQ(j.window().state().PracticeMode, mode);
            check("screen " + std::to_string(mode));
            if (mode == 11) {
                EXPECT_TRUE(coveredStatistics(j).isEmpty()) << coveredStatistics(j).join(QStringLiteral(", ")).toStdString();
                j.saveShot(QString::fromStdString("hint-screen11-" + tag + ".png"));
            }
        }
        // Placed fresh on each screen: the learner closed the one before.
        for (int mode : {3, 5}) {
            if (!j.visible(QStringLiteral("StiButton_%1_T").arg(mode))) continue;
            j.click(hint->closeButton());
            j.showScreen(mode);
            check("screen " + std::to_string(mode) + " after a close");
        }
        j.saveShot(QString::fromStdString("hint-screen5-" + tag + ".png"));

        // The test paper opens on screen 9; screen 10 follows.
        j.click(QStringLiteral("StiButton_Return"));
        const int row = j.testPaperRow();
        ASSERT_GT(row, 0);
        j.openLesson(row);
        ASSERT_EQ(j.window().state().PracticeMode, 9);
        check("screen 9");
        j.showScreen(10);
        check("screen 10");
        j.saveShot(QString::fromStdString("hint-screen10-" + tag + ".png"));
        j.click(hint->closeButton());
        j.showScreen(9);
        check("screen 9 after a close");
    }
}

}  // namespace
}  // namespace zelk::journey
