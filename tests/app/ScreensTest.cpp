// The grid's cell rules, the my-books box and the review list's add.
#include <gtest/gtest.h>

#include "ShellSupport.h"
#include "common/Files.h"
#include "controls/SkinButton.h"
#include "import/window/ReviewListWindow.h"
#include "library/LessonDataFile.h"
#include "library/screens/BookListScreen.h"
#include "library/screens/MyBooksBox.h"
#include "library/BookList.h"
#include "library/WordRecords.h"

namespace zelk::apptest {

// Rows point into the library by a one-based number: libraryIndex 2 means lib.lessons[1], and 0
// means the lesson is not there. The cases cover one column after another, then the header and the
// mark.
TEST(BookListCells, TextsFollowStateDownloadAndStudy) {
    LessonLibrary lib;
    lib.lessons.resize(2);
    lib.lessons[1].study.blockOffset = 50000;  // lesson 2 has been entered
    BookListRow missing;
    missing.lessonId = 9;
    missing.title = gbk("第五课");
    missing.sizeKb = 321;
    BookListRow ready = missing;
    ready.libraryIndex = 2;
    ready.state = kRowInLibrary;
    ready.points = 17;
    ready.lastStudy = encodeDateTime(2024, 5, 1, 12, 30, 0);
    // This row keeps the study date copied from ready, yet its last column must read "未学习". The
    // text depends on the library entry: lessons[0] has no study block, so the date in the row is
    // ignored.
    BookListRow neverEntered = ready;
    neverEntered.libraryIndex = 1;
    BookListRow converting = ready;
    converting.state = kRowConverting;
    struct Case {
        const BookListRow* row;
        int column;
        // A lesson ID and its percentage. {9, 42} names the row's own lesson 9 and gives "42%",
        // {9, 0} has no progress yet and shows the connecting text, and {8, 42} belongs to another
        // lesson, so the row stays "未下载".
        BookListDownload download;
        std::string text;
    } cases[] = {
        {&missing, 0, {}, "3"},
        {&missing, 1, {}, "第五课"},
        {&missing, 2, {}, "未下载"},
        {&missing, 2, {9, 0}, "连接网络"},
        {&missing, 2, {9, 42}, "42%"},
        {&missing, 2, {8, 42}, "未下载"},
        {&missing, 3, {}, "321KB"},
        {&ready, 2, {}, "已下载"},
        {&converting, 2, {}, "转换格式"},
        {&ready, 4, {}, "17"},
        {&ready, 5, {}, "2024-05-01 12:30"},
        {&neverEntered, 5, {}, "未学习"},
        {&missing, 5, {}, "未学习"},
    };
    // The row number passed is 3 for each case, which is where the "3" of column 0 comes from.
    for (const auto& c : cases) EXPECT_EQ(bookListCellText(*c.row, 3, c.column, lib, c.download), c.text) << c.text;
    EXPECT_EQ(bookListHeader(0), "编号");
    EXPECT_EQ(bookListHeader(5), "上次学习时间");
    LessonEntry entry;
    entry.version = 45001;
    ready.version = 45000;
    // A lesson without a library entry shows the mark. With an entry the versions decide: 45001
    // against the row's 45000 shows it, equal versions do not.
    EXPECT_TRUE(bookListShowsMark(missing, nullptr));
    EXPECT_TRUE(bookListShowsMark(ready, &entry));  // a newer file is offered
    ready.version = 45001;
    EXPECT_FALSE(bookListShowsMark(ready, &entry));
}

TEST(BookListGrid, PressTogglesTheMarkOfTheRowUnderIt) {
    Shell s;
    BookListGrid* grid = s.window->startScreen()->grid();
    // The header takes the first row height, so a press at two heights plus 5 lands in the second
    // book row. That is selectedRow 2, counted from one, but rows[1] in the model.
    click(grid, QPoint(100, kBookListRowHeight * 2 + 5));
    EXPECT_TRUE(s.model.books.rows[1].marked);
    EXPECT_EQ(grid->selectedRow(), 2);
    click(grid, QPoint(100, kBookListRowHeight * 2 + 5));
    EXPECT_FALSE(s.model.books.rows[1].marked);
    click(grid, QPoint(100, 5));  // the header toggles nothing
    for (const auto& r : s.model.books.rows) EXPECT_FALSE(r.marked);
}

TEST(MyBooks, ListsBooksAndTogglesTheCurrentOne) {
    FixtureFolder folder;
    const AppDir dir = folder.appDir();
    dir.ensureDataFolders();
    copyFile(dir.path("lib/DefaultList.zelk"), dir.path("MyBook/List0007.zelk"));
    writeFile(dir.path("MyBook/List9999.zelk"), Bytes(400, 0));  // no magic: left out
    MyBookLists lists = collectMyBooks(dir);
    // Slot 0 stands for the current book and slot 1 for List0007, so real books start at index 1.
    ASSERT_EQ(lists.keys.size(), 2u);
    // Slot 0 carries the list ID as text, not a book title.
    EXPECT_EQ(lists.titles[0], "7");  // the default list is the current book
    EXPECT_EQ(lists.titles[1], gbk("新概念英语 第一册"));
    EXPECT_EQ(lists.keyListId(1), 7);
    // Making it current copies it; a second click makes no book current.
    toggleCurrentBook(dir, lists, 1);
    // The copied book has the same ID as the default list, so titles[0] reads "7" before and
    // after. Only the new CurrentList file shows that the toggle took effect.
    EXPECT_TRUE(fileExists(dir.path("lib/CurrentList.zelk")));
    EXPECT_EQ(lists.titles[0], "7");
    // Toggling the same slot again finds the book already current and removes the file. The title
    // then becomes "0" for no book and does not fall back to the default list's "7".
    toggleCurrentBook(dir, lists, 1);
    EXPECT_FALSE(fileExists(dir.path("lib/CurrentList.zelk")));
    EXPECT_EQ(lists.titles[0], "0");
}

TEST(MyBooks, BoxOpensAndEntersTheChosenList) {
    Shell s;
    copyFile(s.folder.appDir().path("lib/DefaultList.zelk"), s.folder.appDir().path("MyBook/List0007.zelk"));
    BookListScreen* main = s.window->startScreen();
    click(main->button("StiButton_MyBook"));
    MyBooksBox* box = main->myBooks();
    ASSERT_TRUE(box->isVisibleTo(main));
    EXPECT_FALSE(box->wordVariant());
    QString chosen;
    // A connection to a plain lambda runs directly, so chosen is already filled when enterSelected
    // returns.
    QObject::connect(box, &MyBooksBox::listChosen, [&](const QString& p) { chosen = p; });
    box->selectRow(1);
    box->enterSelected();
    EXPECT_FALSE(box->isVisibleTo(main));
    EXPECT_TRUE(chosen.endsWith(QStringLiteral("List0007.zelk")));
    EXPECT_EQ(s.model.books.list.listId, 7);
}

// The word variant of the box: the books of the learner's word table that
// have their word file, each switched out of the word bank and back in, the
// switch kept in User/user.whr at once.
TEST(MyWordBank, ABookSwitchedOutAndBackInIsKeptInTheLearnerFile) {
    Shell s;
    const AppDir dir = s.folder.appDir();
    BookListScreen* main = s.window->startScreen();
    MyBooksBox* box = main->myBooks();
    // Book 7 has its word file; book 8 is in the table without one; book 9 has no list.
    BookList eight = readBookListFile(dir.path("lib/DefaultList.zelk")).list;
    // The copied list still carries ID 7. With its own ID and file name, book 8 lacks nothing but
    // a word file, and that alone must keep it out of the box.
    eight.listId = 8;
    writeFile(dir.path("MyBook/List0008.zelk"), encodeBookList(eight, {}));
    copyFile(dir.path("lib/DefaultList.zelk"), dir.path("MyBook/List0007.zelk"));
    // Twelve zero bytes are enough for book 7 to count as having its word file.
    writeFile(dir.path("MyBook/Word0007.zelk"), Bytes(12, 0));
    // No word book in the learner's table yet: the box stays closed.
    click(main->button("StiButton_MyWordList"));
    EXPECT_FALSE(box->isVisibleTo(main));

    // A reference into the model, not a copy: the box works on this same table, so the loop at the
    // end sees what the clicks changed.
    WordRecordTable& table = s.model.words.table;
    for (std::uint16_t book : {7, 8, 9}) table.entries.push_back(WordEntry{book, 1, 1, 1, 0, 0, "word"});
    // The book table is derived from the entries, so it is filled after them.
    table.books = collectWordBooks(table.entries);

    click(main->button("StiButton_MyWordList"));
    ASSERT_TRUE(box->isVisibleTo(main));
    EXPECT_TRUE(box->wordVariant());
    ASSERT_EQ(box->lists().keys.size(), 2u);  // "Word" and book 7
    EXPECT_EQ(box->lists().keyListId(1), 7);
    EXPECT_TRUE(box->rowMarkedOn(1));

    // Reads the learner file afresh, so the answer comes from disk and not from the model's table.
    // findBook gives a negative index for an unknown book, which counts as not owned; a true
    // answer therefore also proves that the book was stored.
    auto ownedInFile = [&](std::uint16_t book) {
        WordRecordTable stored;
        EXPECT_TRUE(LoadWordRecords(dir.path("User/user.whr"), stored));
        const int b = stored.findBook(book);
        return b >= 0 && stored.books[static_cast<std::size_t>(b)].owned;
    };
    box->clickCell(1, 2);
    EXPECT_FALSE(box->rowMarkedOn(1));
    EXPECT_FALSE(ownedInFile(7));
    // Book 8 is not listed in the box, but saving the switch of book 7 must still write it, and
    // unchanged.
    EXPECT_TRUE(ownedInFile(8));
    box->clickCell(1, 2);
    EXPECT_TRUE(box->rowMarkedOn(1));
    EXPECT_TRUE(ownedInFile(7));
    // Book 7's entry went out of the bank and came back; those of books 8 and 9 must have kept
    // their flag throughout.
    for (const WordEntry& e : table.entries) EXPECT_EQ(e.inMyBank, 1) << e.book;
}

TEST(ReviewList, AddLessonFileReportsAndAppends) {
    // Qt needs its application object before a widget is built, and this test has no Shell to
    // bring one.
    app();
    FixtureFolder folder;
    LessonLibrary lib;
    ReviewListWindow w(lib);
    std::vector<std::string> said;
    w.showMessage = [&](const std::string& m) { said.push_back(m); };
    EXPECT_EQ(w.windowTitle(), "复习会话列表");
    EXPECT_EQ(w.addButton()->geometry(), QRect(174, 450, 82, 30));
    // An empty path stands for a cancelled file dialog. It is reported through lastCancelled and
    // must not raise a message.
    w.chooseFile = [] { return fs::path(); };
    w.AddLessonFile();
    EXPECT_TRUE(w.lastCancelled());
    EXPECT_TRUE(said.empty());
    const fs::path plain = folder.root() / "plain.wav";
    // A bare wave header with no lesson trailer behind it, so the file is refused with a message
    // and the library stays as it was.
    writeFile(plain, waveHeader(100));
    w.chooseFile = [&] { return plain; };
    w.AddLessonFile();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "无法识别的文件格式。");
    w.chooseFile = [&] { return folder.root() / "lib" / "Default.zelk"; };
    EXPECT_EQ(w.AddLessonFile().lessonsAdded, 4);
    EXPECT_EQ(lib.lessons.size(), 4u);
    EXPECT_EQ(lib.dataFiles.size(), 1u);
}

TEST(ReviewList, CtrlDoubleClickOnTheTitleBoxAddsAndOpensTheLastLesson) {
    Shell s;
    // The window works on the shell's own library, so lessons added here appear in s.model at
    // once.
    ReviewListWindow review(s.model.library);
    s.window->setReviewWindow(&review);
    // The copy holds the same lessons as the default file under another path. They are appended as
    // four further entries, not merged with those of the same ID.
    const fs::path copy = s.folder.root() / "again.zelk";
    copyFile(s.folder.root() / "lib" / "Default.zelk", copy);
    review.chooseFile = [&] { return copy; };
    const std::size_t before = s.model.library.lessons.size();
    QWidget* cheat = s.window->startScreen()->cheatBox();
    doubleClick(cheat, QPoint(3, 3));  // without Ctrl: nothing
    EXPECT_EQ(s.model.library.lessons.size(), before);
    doubleClick(cheat, QPoint(3, 3), Qt::ControlModifier);
    ASSERT_EQ(s.model.library.lessons.size(), before + 4);
    // CurrentLesson counts from one, so the last lesson added has the number of the new size: with
    // 4 lessons before, it would be 8.
    EXPECT_EQ(s.window->state().CurrentLesson, static_cast<int>(before + 4));
    EXPECT_EQ(s.window->state().PracticeMode, ModePlayback);
    // review is declared after the shell and is destroyed first, so the main window has to let go
    // of it here.
    s.window->setReviewWindow(nullptr);
}

}  // namespace zelk::apptest
