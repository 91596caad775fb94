#pragma once
// The start screen Panel_Main: the current book list as a grid of its
// lessons (DrawGrid_BookList) with its skinned scroll bar, the download
// server box, the start-screen buttons and the my-books box. The window
// owns the data; this panel draws it and reports what the learner asked for.
#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/AppDir.h"
#include "library/BookListSelection.h"
#include "library/LibraryTypes.h"

class QListWidget;

namespace zelk {

class SkinButton;
class SkinScrollBar;
class MyBooksBox;

inline constexpr int kBookListRowHeight = 24;
inline constexpr int kBookListGridWide = 695;    // without the scroll bar
inline constexpr int kBookListGridNarrow = 678;  // beside the scroll bar

// What one cell shows; the grid and the tests use the same rules.
struct BookListDownload {
    std::int32_t lessonId = 0;  // the lesson being downloaded, 0 = none
    int progress = 0;           // per cent
};
std::string bookListHeader(int column);  // UTF-8
// UTF-8 text of a cell of data row r (1-based).
std::string bookListCellText(const BookListRow& row, int r, int column, const LessonLibrary& library,
                             const BookListDownload& download);
// Whether column 0 shows the mark picture (not in the library, or a newer file offered).
bool bookListShowsMark(const BookListRow& row, const LessonEntry* entry);
// "2024-05-01 12:30" for a study time.
std::string studyTimeText(DateTime t);

class BookListGrid : public QWidget {
    Q_OBJECT
public:
    explicit BookListGrid(QWidget* parent = nullptr);

    void setData(std::vector<BookListRow>* rows, const LessonLibrary* library, const BookList* list);
    void setDownload(BookListDownload d);

    int rowCount() const;  // max(count, 1) + 1, the fixed header row included
    int visibleRows() const;  // whole data rows that fit
    int topRow() const { return top_; }
    void setTopRow(int row);  // first data row shown, 1-based
    int selectedRow() const { return selected_; }
    void selectRow(int row);
    std::vector<int> columnWidths() const;
    // The data row under a point, 0 for the header or nothing.
    int rowAt(QPoint p) const;

signals:
    void pressed(QPoint pos);
    void doubleClicked(int row);
    void topRowChanged(int top);
    void cellSelected(int row);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    std::vector<BookListRow>* rows_ = nullptr;
    const LessonLibrary* library_ = nullptr;
    const BookList* list_ = nullptr;
    BookListDownload download_;
    int top_ = 1;
    int selected_ = 1;
};

// The start screen's buttons, by what they do.
enum class StartControl {
    Start,       // open the chosen lesson
    Download,
    Catalogue,   // the service's book catalogue
    MyBooks,
    MyWordLists,
    Import,      // the learner's own material made into a lesson
    Review,      // "今日复习 N": today's reviews
    Statistics,  // "学习统计"
    Help,
    Minimise,
    Exit,
    HomeLink,  // the service's home page, and the four partner links
    LinkA,
    LinkB,
    LinkC,
    LinkD,
};
inline constexpr int kStartControlCount = static_cast<int>(StartControl::LinkD) + 1;

class BookListScreen : public QWidget {
    Q_OBJECT
public:
    BookListScreen(AppDir appDir, CurrentBookList& books, const LessonLibrary& library, std::string& mediaServer,
                   QWidget* parent = nullptr);

    void setBackground(const QImage& image);
    // Positions of the normal (600 high) or tall (768 high) layout.
    void applyLayout(bool tall);
    bool tallLayout() const { return tall_; }

    // ShowBookList: refresh the whole screen from the current book list.
    void ShowBookList();
    // After a return from a lesson: rows rebuilt from the library, grid and bar refreshed.
    void refreshRows();
    void hideOverlays();  // catalogue, my-books and download-path overlays
    void setUserName(const QString& name);
    void setVersionText(const QString& text);
    void setAdText(const QString& text);
    void stepAdText();  // Timer11: 5 pixels to the left
    void setAdPicture(const QImage& image);

    // Opens the lesson of data row r (1-based) as a double click on it does.
    void openRow(int row);

    // Start-screen buttons light each other on hover: all lit but the one under the mouse.
    void hoverButton(SkinButton* under);
    // "今日复习 N": the sentences and words due today.
    void setReviewCount(int due);

    BookListGrid* grid() const { return grid_; }
    SkinScrollBar* scrollBar() const { return scroll_; }
    MyBooksBox* myBooks() const { return myBooks_; }
    QWidget* typeListPanel() const { return typeList_; }
    QListWidget* downloadPathList() const { return pathList_; }
    // The screen's control of that kind (every kind is there).
    SkinButton* control(StartControl c) const { return controls_[static_cast<std::size_t>(c)]; }
    // By designed object name, as skins and tests know the buttons.
    SkinButton* button(const char* name) const;
    QWidget* cheatBox() const { return cheat_; }

signals:
    void enterLessonRequested(int libraryIndex);
    void downloadRequested();
    void minimiseRequested();
    void exitRequested();
    void cheatDoubleClicked();
    void loginHideRequested();
    void myBookListChosen(const QString& path);
    void helpRequested();
    // "导入素材", on the start screen or in the my-books box.
    void importRequested();
    void reviewRequested();
    void statisticsRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SkinButton* makeButton(StartControl c);
    void startSelected();
    void onGridPressed(QPoint pos);
    void updateScrollBar();
    void choosePath(int item);

    AppDir appDir_;
    CurrentBookList& books_;
    const LessonLibrary& library_;
    std::string& mediaServer_;
    bool tall_ = false;
    QImage background_;
    QImage adPicture_;
    QString userName_, version_, adText_;
    int adOffset_ = 0;
    BookListGrid* grid_;
    SkinScrollBar* scroll_;
    QWidget* pathBox_;
    QListWidget* pathList_;
    QWidget* cheat_;
    QWidget* adBox_;
    QWidget* typeList_;
    MyBooksBox* myBooks_;
    std::vector<SkinButton*> buttons_;
    std::vector<SkinButton*> menuButtons_;
    std::array<SkinButton*, kStartControlCount> controls_{};
};

}  // namespace zelk
