// The normal and tall layouts: the test is a screen height above 767.
#include <gtest/gtest.h>

#include "ShellSupport.h"
#include "app/StudyPanel.h"
#include "app/ScoreStrip.h"
#include "app/ToolPanel.h"
#include "controls/SkinButton.h"
#include "controls/SkinScrollBar.h"
#include "library/screens/BookListScreen.h"

namespace zelk::apptest {

// The tall layout is the normal one stretched by 768 - 600 = 168 pixels: the grid grows from 328
// to 496 and the buttons below it move down by as much. The main area is centred, so a 767-pixel
// screen leaves (767 - 600) / 2 = 83 above it and an 800-pixel one (800 - 768) / 2 = 16.
TEST(ShellLayout, SwitchesBetween767And768PixelScreens) {
    struct Case {
        QSize screen;
        bool tall;
        int mainTop, gridHeight, startTop, typeListTop, returnTop, toolHeight, studyHeight, mainButtonTop;
    } cases[] = {
        {{1024, 767}, false, 83, 328, 487, 479, 545, 510, 466, 363},
        {{1024, 768}, true, 0, 496, 655, 647, 713, 678, 634, 531},
        {{1280, 800}, true, 16, 496, 655, 647, 713, 678, 634, 531},
        {{800, 600}, false, 0, 328, 487, 479, 545, 510, 466, 363},
    };
    Shell s(QSize(800, 600), false);
    MainWindow& w = *s.window;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen.height());
        // The same window goes through the screens in turn, so a position left over from the
        // layout before would show, also on the way back from tall to normal.
        w.layoutForScreen(c.screen);
        const ShellLayout& l = w.layout();
        EXPECT_EQ(l.tall, c.tall);
        const int left = (c.screen.width() - 800) / 2;
        EXPECT_EQ(l.main, QRect(left, c.mainTop, 800, c.tall ? 768 : 600));
        BookListScreen* main = w.startScreen();
        EXPECT_EQ(main->geometry(), l.main);
        EXPECT_EQ(main->grid()->height(), c.gridHeight);
        EXPECT_EQ(main->button("StiButton_Start")->y(), c.startTop);
        EXPECT_EQ(main->button("StiButton_Download")->y(), c.startTop);
        for (const char* b : {"StiButton_TypeList", "StiButton_MyBook", "StiButton_MyWordList"})
            EXPECT_EQ(main->button(b)->y(), c.typeListTop) << b;
        EXPECT_EQ(main->button("Sti_Net1_M")->y(), c.tall ? 721 : 553);
        EXPECT_EQ(main->button("StiButton_Netb")->y(), c.tall ? 704 : 536);
        EXPECT_EQ(w.returnButton()->y(), c.mainTop + c.returnTop);
        EXPECT_EQ(w.toolPanel()->pos(), QPoint(left, c.mainTop + 90));
        EXPECT_EQ(w.toolPanel()->height(), c.toolHeight);
        EXPECT_EQ(w.scoreStrip()->pos(), QPoint(left + 205, c.mainTop + 90));
        for (int mode = 1; mode <= kStudyModes; ++mode) {
            EXPECT_EQ(w.studyPanel(mode)->pos(), QPoint(left + 205, c.mainTop + 134)) << mode;
            // 134 + 466 = 600 and 134 + 634 = 768, so the panels reach the bottom of the main area
            // in both layouts.
            EXPECT_EQ(w.studyPanel(mode)->height(), c.studyHeight) << mode;
        }
        EXPECT_EQ(w.studyPanel(1)->button("Sti_Play_1")->y(), c.mainButtonTop);
        EXPECT_EQ(w.studyPanel(1)->button("Sti_Circle_1")->y(), c.mainButtonTop + 2);
        EXPECT_EQ(w.studyPanel(1)->button("Sti_English_1")->y(), c.mainButtonTop - 8);
        EXPECT_EQ(w.studyPanel(1)->button("Sti_Chinese_1")->y(), c.mainButtonTop + 12);
        EXPECT_EQ(w.layout().hint.topLeft(), QPoint(left + 205 + 130, c.mainTop + 134 + 230));
        EXPECT_EQ(w.geometry(), QRect(QPoint(0, 0), c.screen));
    }
}

TEST(ShellLayout, ScrollBarAppearsWhenRowsDoNotFit) {
    Shell s;
    BookListScreen* main = s.window->startScreen();
    // Five rows fit: no bar, the wide grid.
    EXPECT_FALSE(main->scrollBar()->isVisibleTo(main));
    EXPECT_EQ(main->grid()->width(), kBookListGridWide);
    // Forty rows do not.
    auto& entries = s.model.books.list.entries;
    while (entries.size() < 40) entries.push_back(entries.back());
    // The rows were added straight to the model, so the screen has to be told.
    main->refreshRows();
    EXPECT_TRUE(main->scrollBar()->isVisibleTo(main));
    EXPECT_EQ(main->grid()->width(), kBookListGridNarrow);
    const int visible = main->grid()->visibleRows();
    // The heading takes 24 pixels and only whole rows count: 304 / 24 rounds down to 12.
    EXPECT_EQ(visible, (328 - 24) / 24);
    // 40 lessons and the heading make 41 rows, so max is 41 - 12 - 1 = 28. There the top row is
    // 29, and rows 29 to 40 fill the grid exactly.
    EXPECT_EQ(main->scrollBar()->max(), 41 - visible - 1);
    // The bar moves the grid and the grid moves the bar.
    main->scrollBar()->setPosition(5);
    // Bar position p stands for top row p + 1, since the heading is row 0: position 5 gives row 6,
    // and row 10 gives position 9 below.
    EXPECT_EQ(main->grid()->topRow(), 6);
    main->grid()->setTopRow(10);
    EXPECT_EQ(main->scrollBar()->position(), 9);
}

}  // namespace zelk::apptest
