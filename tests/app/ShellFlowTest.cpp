// The learner's road: a fresh data folder, the default library in the grid,
// a lesson opened, every screen visited, back to the list, files written.
#include <QCheckBox>
#include <gtest/gtest.h>

#include "ShellSupport.h"
#include <QAbstractButton>
#include <QMessageBox>

#include "app/DialogTexts.h"
#include "app/HintBalloon.h"
#include "app/StudyPanel.h"
#include "app/ScoreStrip.h"
#include "app/ToolPanel.h"
#include "common/Files.h"
#include "controls/SkinButton.h"
#include "library/LearnerSettings.h"
#include "library/StudyRecords.h"
#include "library/LessonLibrary.h"
#include "library/screens/BookListScreen.h"

namespace zelk::apptest {

namespace {

// Grid row of a lesson, counted from 1 because row 0 of the grid is the header. Callers take 1 off
// to index m.books.rows. An id that is not listed gives 0, and taking 1 off that would leave the
// vector, so look up only lessons the fixture library contains.
int rowOfLesson(const ClientModel& m, std::int32_t id) {
    for (std::size_t r = 0; r < m.books.rows.size(); ++r)
        if (m.books.rows[r].lessonId == id) return static_cast<int>(r) + 1;
    return 0;
}

// Double-clicks a row where it is drawn at the current scroll position. The + 1 skips the header
// strip: with topRow 1, row 5 starts five row heights down, and the extra 5 pixels put the click
// inside it. The row has to be scrolled into view already.
void openRow(Shell& s, int row) {
    BookListGrid* grid = s.window->startScreen()->grid();
    doubleClick(grid, QPoint(100, kBookListRowHeight * (row - grid->topRow() + 1) + 5));
}

// Lists the screens whose tab shows. A mode can have several button names, such as StiButton_1_T
// and StiButton_1A_T, and is added once per visible one, so two variants showing together would
// appear as a duplicate and fail the exact comparisons.
std::vector<int> visibleScreens(MainWindow& w) {
    std::vector<int> modes;
    for (int mode = 1; mode <= kStudyModes; ++mode)
        for (const auto& name : toolButtonNames(mode))
            if (w.toolPanel()->button(name)->isVisibleTo(w.toolPanel())) modes.push_back(mode);
    return modes;
}

}  // namespace

TEST(ShellFlow, FreshFolderShowsTheDefaultLibraryInTheGrid) {
    Shell s;
    ASSERT_TRUE(s.setUpOk);
    EXPECT_EQ(s.window->windowTitle().toStdString(), mainWindowCaption());
    // Fatal on a mismatch, because rows[4] is read below.
    ASSERT_EQ(s.model.books.rows.size(), 5u);
    // libraryIndex counts from 1; 0 marks a book that is listed but not in the library.
    for (std::int32_t id : {kLessonNormal, kLessonSong, kLessonTest, kLessonPlain})
        EXPECT_GT(s.model.books.rows[static_cast<std::size_t>(rowOfLesson(s.model, id)) - 1].libraryIndex, 0) << id;
    EXPECT_EQ(s.model.books.rows[4].libraryIndex, 0);  // lesson 5 is still to download
    BookListGrid* grid = s.window->startScreen()->grid();
    EXPECT_TRUE(grid->isVisibleTo(s.window.get()));
    EXPECT_EQ(grid->rowCount(), 6);
    EXPECT_EQ(s.window->state().PracticeMode, ModeStartScreen);
    // The welcome hint of the start screen.
    EXPECT_TRUE(s.window->hint()->isVisibleTo(s.window.get()));
    EXPECT_EQ(s.window->hint()->page(), 0);
    EXPECT_EQ(s.model.readSetting("zelkClient"), "5.00060");
}

TEST(ShellFlow, OpenVisitEveryScreenReturnAndSave) {
    Shell s;
    ASSERT_TRUE(s.setUpOk);
    const int row = rowOfLesson(s.model, kLessonNormal);
    openRow(s, row);
    MainWindow& w = *s.window;
    // On failure the text of the first recorded message box is printed; the empty() test keeps
    // messages[0] from being read when there is none.
    ASSERT_EQ(w.state().PracticeMode, ModePlayback) << (s.messages.empty() ? "" : s.messages[0].toStdString());
    // CurrentLesson holds the one-based library index, not the grid row or the lesson id.
    EXPECT_EQ(w.state().CurrentLesson, s.model.books.rows[static_cast<std::size_t>(row) - 1].libraryIndex);
    EXPECT_TRUE(w.studyPanel(ModePlayback)->isVisibleTo(&w));
    EXPECT_TRUE(w.toolPanel()->isVisibleTo(&w));
    EXPECT_EQ(w.scoreStrip()->currentTitle(), "Image_1");
    EXPECT_TRUE(w.returnButton()->isVisibleTo(&w));
    EXPECT_FALSE(w.toolPanel()->button("StiButton_1_T")->isEnabled());
    EXPECT_FALSE(w.studyPanel(ModePlayback)->button("Sti_Stop_1")->isEnabled());
    EXPECT_TRUE(w.studyPanel(ModePlayback)->button("Sti_Play_1")->isEnabled());
    // A normal lesson: screens 1 to 8, no test paper, no song, no words in this book.
    EXPECT_EQ(visibleScreens(w), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(w.toolPanel()->button("StiButton_1_T")->y(), 65);
    EXPECT_EQ(w.toolPanel()->button("StiButton_7_T")->y(), 137);
    // First entry: every sentence got its four recording segments.
    ASSERT_EQ(s.model.lessonStudy.sentences.size(), 3u);
    for (const auto& st : s.model.lessonStudy.sentences)
        for (int seg : st.segments) EXPECT_GT(seg, 0);
    // 3 sentences with 4 segments each make 12, so no segment was created twice.
    EXPECT_EQ(s.voice.segments, 12);

    // The list is taken once, before the clicks. Its first entry is playback, which is already
    // open, so that pass checks the state left by opening the lesson.
    for (int mode : visibleScreens(w)) {
        const int before = w.state().PracticeMode;
        click(w.toolPanel()->button(toolButtonNames(mode)[0]));
        if (mode == ModeRolePlay && s.model.lesson.roleNames.empty()) {
            // No role names: the role-play tab does nothing.
            EXPECT_EQ(w.state().PracticeMode, before);
            EXPECT_FALSE(w.studyPanel(mode)->isVisibleTo(&w));
            // The earlier screen stays open here, so the checks below, which expect the clicked
            // tab's own screen, do not apply.
            continue;
        }
        EXPECT_EQ(w.state().PracticeMode, mode);
        EXPECT_EQ(w.state().ModeState, kStoppedState);
        EXPECT_EQ(w.state().HintPage, mode);
        EXPECT_FALSE(w.toolPanel()->button(toolButtonNames(mode)[0])->isEnabled()) << mode;
        // Covers also the panels without a visible tab: exactly one panel may show.
        for (int other = 1; other <= kStudyModes; ++other)
            EXPECT_EQ(w.studyPanel(other)->isVisibleTo(&w), other == mode) << mode << " " << other;
        EXPECT_EQ(w.scoreStrip()->currentTitle(), QStringLiteral("Image_%1").arg(mode));
        // A screen takes its English setting from ModeEnglish, except ModeListenPick, where
        // English is the opposite of Chinese.
        EXPECT_EQ(w.state().Display.english, mode == ModeListenPick ? !w.state().Display.chinese : w.state().ModeEnglish[mode]);
    }
    // The count runs on through the whole visit, so only its growth during the return is
    // meaningful.
    const int stopsBefore = s.voice.stops;
    // Has to be set before the click, since returning to the list writes the study record; the 2
    // is read back below.
    w.state().ResumeSentence = 2;
    click(w.toolPanel()->button("Sti_List_T"));
    EXPECT_GT(s.voice.stops, stopsBefore);
    EXPECT_EQ(w.state().PracticeMode, ModeStartScreen);
    EXPECT_EQ(w.state().CurrentLesson, 0);
    EXPECT_FALSE(w.returnButton()->isVisibleTo(&w));
    EXPECT_TRUE(s.model.lesson.sentences.empty());
    // front() is evaluated only when the expectation fails, which means there is a message to
    // print.
    EXPECT_TRUE(s.messages.empty()) << s.messages.front().toStdString();

    // What was written reads back: the settings file and the study record
    // of the lesson with its block and resume sentence.
    EXPECT_TRUE(fileExists(s.folder.appDir().path("User/user.ini")));
    // A second library filled from the files, so the record checked below is the one on disk and
    // not the running client's. It gets the same data files and default entries so that
    // libraryIndex means the same lesson in both.
    LessonLibrary again;
    again.dataFiles = s.model.library.dataFiles;
    loadLessonLibrary(again, s.folder.appDir(), s.model.defaultList.list.entries);
    StudyRecordFile records(s.folder.appDir());
    ASSERT_EQ(records.LoadStudyRecords(again), "");
    const int index = s.model.books.rows[static_cast<std::size_t>(row) - 1].libraryIndex;
    const StudyRecord& rec = again.lessons[static_cast<std::size_t>(index) - 1].study;
    EXPECT_NE(rec.level, 0);
    EXPECT_NE(rec.blockOffset, 0u);
    EXPECT_EQ(rec.resumeSentence, 2);
    // The list row in memory is updated too: it has a study time, and column 5 no longer reads
    // "not studied".
    EXPECT_EQ(s.model.books.rows[static_cast<std::size_t>(row) - 1].lastStudy != 0, true);
    EXPECT_EQ(bookListCellText(s.model.books.rows[static_cast<std::size_t>(row) - 1], row, 5, s.model.library, {}) != "未学习", true);
}

TEST(ShellFlow, ToolPanelFollowsTheLessonKind) {
    {
        // Each Shell has its own block, so the first window is closed before the next client
        // starts.
        Shell s;
        openRow(s, rowOfLesson(s.model, kLessonSong));
        MainWindow& w = *s.window;
        ASSERT_EQ(w.state().PracticeMode, ModePlayback);
        EXPECT_EQ(visibleScreens(w), (std::vector<int>{1, 2, 7, 8}));
        for (const char* name : {"StiButton_1A_T", "StiButton_2A_T", "StiButton_7A_T", "StiButton_8A_T"}) {
            EXPECT_TRUE(w.toolPanel()->button(name)->isVisibleTo(w.toolPanel())) << name;
            // 71 in integer arithmetic, the same for all four, so a song's tabs stand in one
            // column.
            EXPECT_EQ(w.toolPanel()->button(name)->x(), (205 - 62) / 2) << name;
        }
        EXPECT_EQ(w.scoreStrip()->currentTitle(), "Image_1A");
        EXPECT_TRUE(w.studyPanel(2)->button("Sti_SongLead_2")->isVisibleTo(w.studyPanel(2)));
        EXPECT_FALSE(w.studyPanel(2)->button("Sti_RecLead_2")->isVisibleTo(w.studyPanel(2)));
        EXPECT_FALSE(w.studyPanel(1)->button("Sti_English_1")->isVisibleTo(w.studyPanel(1)));
        EXPECT_FALSE(w.studyPanel(8)->button("Sti_Compare_8")->isVisibleTo(w.studyPanel(8)));
        for (int m : {1, 2, 7, 8}) EXPECT_TRUE(w.state().ModeEnglish[m] && !w.state().ModeChinese[m]) << m;
        click(w.toolPanel()->button("StiButton_7A_T"));
        EXPECT_EQ(w.state().PracticeMode, 7);
        EXPECT_EQ(w.scoreStrip()->currentTitle(), "Image_7A");
    }
    {
        Shell s;
        openRow(s, rowOfLesson(s.model, kLessonTest));
        MainWindow& w = *s.window;
        // A test paper goes on to the mock test at once.
        EXPECT_EQ(w.state().PracticeMode, ModeMockTest);
        EXPECT_EQ(w.state().ModeState, 0);
        EXPECT_EQ(w.state().HintPage, 9);
        EXPECT_TRUE(w.studyPanel(ModeMockTest)->isVisibleTo(&w));
        EXPECT_FALSE(w.studyPanel(ModePlayback)->isVisibleTo(&w));
        EXPECT_EQ(visibleScreens(w), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        EXPECT_TRUE(w.toolPanel()->button("StiButton_1_T")->isEnabled());
        EXPECT_FALSE(w.toolPanel()->button("StiButton_9_T")->isEnabled());
        EXPECT_EQ(w.toolPanel()->button("StiButton_1_T")->y(), 57);
        EXPECT_EQ(w.toolPanel()->button("StiButton_10_T")->y(), 150);
        EXPECT_EQ(w.scoreStrip()->currentTitle(), "Image_9");
        click(w.toolPanel()->button("StiButton_10_T"));
        EXPECT_EQ(w.state().PracticeMode, ModeQuestionDrill);
    }
}

TEST(ShellFlow, ChineseButtonNeedsChineseInTheFirstSentence) {
    Shell s;
    openRow(s, rowOfLesson(s.model, kLessonPlain));
    MainWindow& w = *s.window;
    ASSERT_EQ(w.state().PracticeMode, ModePlayback);
    EXPECT_FALSE(w.state().Display.chinese);
    EXPECT_FALSE(w.studyPanel(1)->button("Sti_Chinese_1")->isEnabled());
    EXPECT_TRUE(w.studyPanel(1)->button("Sti_English_1")->isEnabled());
    // Screen 3 shows English exactly when Chinese is not shown.
    click(w.toolPanel()->button("StiButton_3_T"));
    EXPECT_TRUE(w.state().Display.english);
}

TEST(ShellFlow, DoubleClickOnALessonNotInTheLibraryAsksForItsDownload) {
    Shell s;
    int downloads = 0;
    QObject::connect(s.window->startScreen(), &BookListScreen::downloadRequested, [&] { ++downloads; });
    // Marked beforehand to show that the double click clears other marks and leaves only the
    // clicked row, rows[4], marked.
    s.model.books.rows[0].marked = true;
    openRow(s, 5);
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(s.window->state().PracticeMode, ModeStartScreen);
    for (std::size_t r = 0; r < 5; ++r) EXPECT_EQ(s.model.books.rows[r].marked, r == 4) << r;
}

// At 100 no question comes yet, at 101 it does. With 101 and yes the recordings are compacted once
// and both counters drop to 0; with 101 and no both stay at 101; with 100 the answer has no
// effect.
TEST(ShellFlow, CompactionIsAskedAbove100DiscardedRecordings) {
    for (int count : {100, 101}) {
        for (bool answer : {false, true}) {
            Shell s;
            s.answer = answer;
            openRow(s, 1);
            // Set after opening and before the return, which is when the count is tested.
            s.window->state().DiscardedRecordingCount = count;
            click(s.window->returnButton());
            EXPECT_EQ(s.questions.size(), count > 100 ? 1u : 0u) << count;
            if (count > 100) {
                EXPECT_EQ(s.questions[0], "清除无用声音|是否清除无用的录音？");
            }
            const bool compacted = count > 100 && answer;
            EXPECT_EQ(s.voice.compactions, compacted ? 1 : 0);
            EXPECT_EQ(s.window->state().DiscardedRecordingCount, compacted ? 0 : count);
            EXPECT_EQ(s.model.settings.discardedRecordingCount, compacted ? 0 : count);
        }
    }
}

TEST(ShellFlow, HintsSwitchedOffShowNoBalloonAndCancelSwitchesThemBackOn) {
    Shell s;
    MainWindow& w = *s.window;
    ASSERT_TRUE(w.hint()->isVisibleTo(&w));
    w.hint()->dontShowBox()->setChecked(true);
    click(w.hint()->closeButton());
    EXPECT_FALSE(w.hint()->isVisibleTo(&w));
    EXPECT_FALSE(s.model.settings.hintsShown);
    openRow(s, 1);
    click(w.toolPanel()->button("StiButton_2_T"));
    EXPECT_FALSE(w.hint()->isVisibleTo(&w));
    s.model.settings.hintsShown = true;
    w.DisplayHint();
    ASSERT_TRUE(w.hint()->isVisibleTo(&w));
    // HintPage keeps following the screens while hints are off, so the balloon comes back with the
    // page of screen 2.
    EXPECT_EQ(w.hint()->page(), 2);
    w.hint()->dontShowBox()->setChecked(false);
    click(w.hint()->closeButton());
    EXPECT_TRUE(s.model.settings.hintsShown);
}

TEST(ShellFlow, HintBalloonSlidesUpToAPlaceWhereItCoversNoButton) {
    for (QSize screen : {QSize(800, 600), QSize(1024, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(screen.width());
        Shell s(screen);
        MainWindow& w = *s.window;
        HintBalloon* h = w.hint();
        // During the slide the geometry is a passing one; only the resting place has to keep clear
        // of the buttons.
        ASSERT_TRUE(waitFor([&] { return !h->sliding(); }, 5000));
        EXPECT_TRUE(w.timer(WindowTimer::HintHide)->isActive());
        for (SkinButton* b : w.findChildren<SkinButton*>()) {
            // The balloon's own button lies inside it and would intersect it.
            if (!b->isVisibleTo(&w) || h->isAncestorOf(b)) continue;
            // A button's position is relative to its parent, so it is mapped to the window before
            // the comparison.
            EXPECT_FALSE(h->geometry().intersects(QRect(b->mapTo(&w, QPoint(0, 0)), b->size())))
                << b->objectName().toStdString();
        }
        EXPECT_TRUE(w.rect().contains(h->geometry()));
    }
}

TEST(ShellFlow, HintRestingPlaceKeepsTheCornerWhenItIsFree) {
    const QSize balloon(330, 118);
    const QRect area(100, 0, 800, 600), screen(0, 0, 1000, 600);
    // Nothing in the way: the bottom-left corner of the area.
    EXPECT_EQ(hintRestingPlace(balloon, area, screen, {}), QPoint(100, 482));
    // A button in the corner: further along the bottom edge, 10 pixels a step.
    EXPECT_EQ(hintRestingPlace(balloon, area, screen, {QRect(120, 560, 80, 30)}), QPoint(200, 482));
    // A row of buttons along the whole bottom: higher up, above them.
    EXPECT_EQ(hintRestingPlace(balloon, area, screen, {QRect(0, 560, 1000, 30)}), QPoint(100, 442));
    // Nowhere free: the corner.
    EXPECT_EQ(hintRestingPlace(balloon, area, screen, {screen}), QPoint(100, 482));
}

TEST(ShellFlow, QtsOwnDialogButtonsReadChinese) {
    Shell s;
    QMessageBox box(QMessageBox::Question, QStringLiteral("清除无用声音"), QStringLiteral("是否清除无用的录音？"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    // The & makes the letter in brackets the shortcut key and stays part of text().
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));
    EXPECT_TRUE(dialogText("QPlatformTheme", "Unknown text").isNull());  // the rest stays Qt's
}

TEST(ShellFlow, HintBalloonTimerAndTexts) {
    Shell s;
    MainWindow& w = *s.window;
    HintBalloon* h = w.hint();
    ASSERT_TRUE(waitFor([&] { return !h->sliding(); }, 5000));
    EXPECT_TRUE(w.timer(WindowTimer::HintHide)->isActive());
    EXPECT_STREQ(hintText(0), "从课程目录列表中选择一项，用鼠标双击它，即可以开始下载或学习该课。");
    EXPECT_STREQ(hintText(11), "拼写模式下请写出单词的正确拼写，词义模式下请选择正确的词义。");
    EXPECT_STREQ(hintText(12), "");
}

TEST(ShellFlow, TimersHaveTheirIntervalsAndOnlyTimer11Runs) {
    // Never shown: a visible window would start more timers, such as HintHide after the balloon's
    // slide.
    Shell s(QSize(800, 600), false);
    // Entry 0 is unused, so that the index is the timer number.
    const int intervals[13] = {0, 20, 20, 20, 2000, 500, 2000, 20, 10, 100, 20000, 500, 3000};
    for (int n = 1; n <= 12; ++n) {
        ASSERT_NE(s.window->timer(WindowTimer(n)), nullptr);
        EXPECT_EQ(s.window->timer(WindowTimer(n))->interval(), intervals[n]) << n;
        EXPECT_EQ(s.window->timer(WindowTimer(n))->isActive(), n == 11) << n;
    }
}

TEST(ShellFlow, ClosingSavesAndClosesTheVoiceComponents) {
    Shell s;
    openRow(s, 1);
    ASSERT_EQ(s.window->state().PracticeMode, ModePlayback);
    const fs::path ini = s.folder.appDir().path("User/user.ini");
    // Removed first, so the file found after close() must have been written by it.
    removeFile(ini);
    s.window->close();
    EXPECT_TRUE(s.voice.closed);
    EXPECT_TRUE(fileExists(ini));
    EXPECT_EQ(s.window->state().CurrentLesson, 0);
    EXPECT_EQ(s.window->state().ModeState, kStoppedState);
}

TEST(ShellFlow, IntroShowsOnAFirstStartAndEndsOnAClick) {
    // show is false because the Shell would otherwise end the intro itself.
    Shell s(QSize(800, 600), false);
    s.window->show();
    EXPECT_TRUE(s.window->introShowing());
    // The welcome hint waits until the intro is over.
    EXPECT_FALSE(s.window->hint()->isVisibleTo(s.window.get()));
    click(s.window->introPanel());
    EXPECT_FALSE(s.window->introShowing());
    EXPECT_TRUE(s.window->hint()->isVisibleTo(s.window.get()));
    EXPECT_TRUE(s.window->timer(WindowTimer::TempFileCleanup)->isActive());
}

}  // namespace zelk::apptest
