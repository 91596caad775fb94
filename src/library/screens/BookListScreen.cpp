/*
 * Draws the start screen with its grid of a book's lessons and turns clicks, keys and scrolling
 * into signals for the rest of the program. The grid reads rows, library and book list through
 * pointers given to setData, and the cell texts and pictures are worked out from them at each
 * paint. Grid and scroll bar drive each other through signals, the grid counting rows from 1 and
 * the bar from 0. ShowBookList brings up a new book from the top, while refreshRows rebuilds the
 * rows and keeps position, selection and marks. Starting a lesson either enters it or, when it is
 * not in the library, marks it and requests a download.
 */
#include "library/screens/BookListScreen.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>

#include "common/Gbk.h"
#include "common/Log.h"
#include "controls/SkinPainter.h"
#include "controls/SkinButton.h"
#include "controls/SkinScrollBar.h"
#include "library/screens/MyBooksBox.h"

namespace zelk {

namespace {

// The start screen's buttons: designed name and place in the tall layout;
// the bottom rows sit higher by the layouts' difference in the normal one.
struct StartPlace {
    // x and tallTop are the position in the 768-pixel-high layout. applyLayout takes 168 from
    // tallTop in the normal layout when bottom is set. Entries with menu set take part in the
    // light change on hovering.
    StartControl control;
    const char* objectName;
    int x, tallTop;
    bool bottom;  // in the bottom rows
    bool menu;    // one of the lit menu buttons
};
// The constructor builds the buttons from this table, and both the skin and the object name come
// from objectName. A StartControl that is to be used through control() therefore needs an entry
// here.
constexpr StartPlace kStartPlaces[] = {
    {StartControl::Start, "StiButton_Start", 526, 655, true, true},
    {StartControl::Download, "StiButton_Download", 642, 655, true, true},
    {StartControl::Catalogue, "StiButton_TypeList", 52, 647, true, true},
    {StartControl::MyBooks, "StiButton_MyBook", 164, 647, true, true},
    {StartControl::MyWordLists, "StiButton_MyWordList", 276, 647, true, true},
    {StartControl::Import, "StiButton_Import", 586, 12, false, true},
    // Today's review with the other things to start (clear of the start hint
    // above them); the statistics as a link in the free bottom-left corner.
    {StartControl::Review, "StiButton_Review", 414, 655, true, true},
    {StartControl::Statistics, "StiButton_Stats", 20, 699, true, false},
    {StartControl::Help, "Sti_Help_M", 700, 12, false, false},
    {StartControl::Minimise, "Sti_mini_M", 730, 12, false, false},
    {StartControl::Exit, "Sti_Exit_M", 760, 12, false, false},
    {StartControl::HomeLink, "Sti_Net1_M", 20, 721, true, false},
    {StartControl::LinkA, "StiButton_Neta", 648, 741, true, false},
    {StartControl::LinkB, "StiButton_Netb", 716, 704, true, false},
    {StartControl::LinkC, "StiButton_Netc", 716, 722, true, false},
    {StartControl::LinkD, "StiButton_Netd", 716, 741, true, false},
};

// A control without an entry gets the place of the first one, Start, so the returned reference is
// valid in either case.
const StartPlace& placeOf(StartControl c) {
    for (const StartPlace& p : kStartPlaces)
        if (p.control == c) return p;
    return kStartPlaces[0];
}

// Delphi colour values are 0x00BBGGRR.
QColor fromColorValue(unsigned v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }
const QColor kGridBackground = fromColorValue(16772829);
const QColor kGridHeader = fromColorValue(16685390);

QString fromGbk(const std::string& gbk) { return QString::fromStdString(gbkToUtf8(gbk)); }
QString u8(const std::string& s) { return QString::fromStdString(s); }

QFont songFont(int pixels) {
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(pixels);
    return f;
}

// The six columns must all fit the grid's 678 pixels beside the scroll bar;
// the title column takes the 17 pixels more of the wide grid.
constexpr int kColumnWidths[6] = {56, 238, 96, 88, 56, 144};

// Grid rows count from 1 because row 0 is the header, so row r belongs to entries[r - 1]. This
// relies on the rows standing in the same order as the list's entries. A null list or a row
// outside it gives nullptr.
const LessonEntry* entryOf(const BookList* list, int r) {
    if (!list || r < 1 || static_cast<std::size_t>(r) > list->entries.size()) return nullptr;
    return &list->entries[static_cast<std::size_t>(r) - 1];
}

}  // namespace

std::string bookListHeader(int column) {
    static const char* names[6] = {"编号", "课程名称", "使用状态", "文件长度", "积分", "上次学习时间"};
    return column >= 0 && column < 6 ? names[column] : "";
}

// Keeps 16 of the 19 characters, which drops the seconds and the colon before them.
std::string studyTimeText(DateTime t) {
    std::string s = formatDateTime(t);  // "YYYY-MM-DD HH:MM:SS"
    return s.size() > 16 ? s.substr(0, 16) : s;
}

// A mark box is shown where a download makes sense: the lesson is not in the library, or the book
// list offers a higher version than the row has. Equal versions show none, and without an entry
// the versions are not compared.
bool bookListShowsMark(const BookListRow& row, const LessonEntry* entry) {
    if (row.libraryIndex <= 0 || row.state == kRowNotInLibrary) return true;
    return entry && row.version < entry->version;
}

// r is the 1-based grid row and is used just for the number column; an unknown column gives an
// empty text.
std::string bookListCellText(const BookListRow& row, int r, int column, const LessonLibrary& library,
                             const BookListDownload& download) {
    switch (column) {
        case 0: return std::to_string(r);
        case 1: return gbkToUtf8(row.title);
        case 2:
            // A running download takes precedence over the library state: 0 shows the connecting
            // text and 1 to 99 the percentage. Other values, such as 100, fall through to the
            // state texts below. A lessonId of 0 means that no download is running.
            if (download.lessonId != 0 && download.lessonId == row.lessonId) {
                if (download.progress >= 1 && download.progress <= 99) return std::to_string(download.progress) + "%";
                if (download.progress == 0) return "连接网络";
            }
            if (row.libraryIndex <= 0 || row.state == kRowNotInLibrary) return "未下载";
            if (row.state == kRowConverting) return "转换格式";
            return "已下载";
        case 3: return std::to_string(row.sizeKb) + "KB";
        case 4: return std::to_string(row.points);
        case 5: {
            // The time counts as a study time only when the lesson's record has a block in the
            // study file, which it gets on the first entry. libraryIndex is 1-based and checked
            // against the library first, so a row whose index no longer fits reads as not studied.
            bool entered = false;
            if (row.libraryIndex >= 1 && static_cast<std::size_t>(row.libraryIndex) <= library.lessons.size())
                entered = library.lessons[static_cast<std::size_t>(row.libraryIndex) - 1].study.blockOffset != 0;
            if (row.lastStudy != 0 && entered) return studyTimeText(row.lastStudy);
            return "未学习";
        }
    }
    return {};
}

// ---- BookListGrid ---------------------------------------------------------------------

BookListGrid::BookListGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DrawGrid_BookList"));
    setFocusPolicy(Qt::StrongFocus);
    setFont(songFont(16));
}

// The grid keeps these pointers and copies nothing, so the objects must outlive it or be replaced
// by another call. Scroll position and selection go back to row 1, and topRowChanged is not
// emitted, so the caller has to set the scroll bar itself.
void BookListGrid::setData(std::vector<BookListRow>* rows, const LessonLibrary* library, const BookList* list) {
    rows_ = rows;
    library_ = library;
    list_ = list;
    top_ = 1;
    selected_ = 1;
    update();
}

void BookListGrid::setDownload(BookListDownload d) {
    download_ = d;
    update();
}

// Counts the header and at least one row below it: 10 lessons give 11, and an empty list gives 2.
// That keeps the range 1 to rowCount() - 1 valid for the clamping in selectRow.
int BookListGrid::rowCount() const { return std::max<int>(rows_ ? static_cast<int>(rows_->size()) : 0, 1) + 1; }

// Counts whole rows below the header; a row cut off at the bottom edge is painted but not counted.
int BookListGrid::visibleRows() const { return std::max(0, (height() - kBookListRowHeight) / kBookListRowHeight); }

void BookListGrid::setTopRow(int row) {
    // The last top row is the one that puts the last lesson at the bottom. With 30 lessons and 10
    // visible rows, 31 - 10 gives 21, and rows 21 to 30 are shown.
    const int last = std::max(1, rowCount() - visibleRows());
    row = std::clamp(row, 1, last);
    // Leaving early on an unchanged row ends the circle in which the grid moves the scroll bar and
    // the bar's change calls back here.
    if (row == top_) return;
    top_ = row;
    update();
    emit topRowChanged(top_);
}

// Scrolls just far enough to bring the row into view: to the top edge when it lies above, to the
// bottom edge when it lies below. With top row 1 and 10 visible rows, selecting row 12 makes row 3
// the top. cellSelected is emitted even when the row was already selected.
void BookListGrid::selectRow(int row) {
    selected_ = std::clamp(row, 1, rowCount() - 1);
    if (selected_ < top_) setTopRow(selected_);
    else if (selected_ >= top_ + visibleRows()) setTopRow(selected_ - visibleRows() + 1);
    update();
    emit cellSelected(selected_);
}

std::vector<int> BookListGrid::columnWidths() const {
    std::vector<int> w(std::begin(kColumnWidths), std::end(kColumnWidths));
    w[1] += std::max(0, width() - kBookListGridNarrow);
    return w;
}

// Returns 0 for the header, for points outside the grid and for the space below the last row. In
// an empty list the blank row still answers as row 1, so callers must check against the real
// number of rows.
int BookListGrid::rowAt(QPoint p) const {
    if (p.y() < kBookListRowHeight || p.y() >= height() || p.x() < 0 || p.x() >= width()) return 0;
    const int r = top_ + (p.y() - kBookListRowHeight) / kBookListRowHeight;
    return r < rowCount() ? r : 0;
}

void BookListGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kGridBackground);
    const auto widths = columnWidths();
    const int count = rows_ ? static_cast<int>(rows_->size()) : 0;
    // Row 0 is the header. A row beyond count is the blank one of an empty list: it gets its lines
    // but no cell contents and no selection colour, so rows_ is not read for it.
    auto drawRow = [&](int y, int r) {
        int x = 0;
        const bool header = r == 0;
        const bool selected = !header && r == selected_ && r <= count;
        if (header) p.fillRect(QRect(0, y, width(), kBookListRowHeight), kGridHeader);
        else if (selected) p.fillRect(QRect(0, y, width(), kBookListRowHeight), QColor(0x2F, 0x6F, 0xB2));
        for (int c = 0; c < 6; ++c) {
            const QRect cell(x, y, widths[c], kBookListRowHeight);
            p.setPen(QColor(0xB8, 0xC7, 0xD8));
            p.drawLine(cell.topRight(), cell.bottomRight());
            p.setPen(header ? Qt::white : selected ? Qt::white : QColor(0x22, 0x38, 0x4F));
            p.save();
            // Long texts are cut off one pixel before the column line. The save and restore around
            // each cell keep this clip from affecting the next one.
            p.setClipRect(cell.adjusted(0, 0, -1, 0));
            if (header) {
                p.drawText(QRect(x + 1, y + 1, widths[c] - 2, kBookListRowHeight - 2), Qt::AlignLeft | Qt::AlignVCenter,
                           u8(bookListHeader(c)));
            } else if (r <= count) {
                const BookListRow& row = (*rows_)[static_cast<std::size_t>(r) - 1];
                const QString text = u8(bookListCellText(row, r, c, *library_, download_));
                int textX = x + 1;
                if (c == 0) {
                    if (bookListShowsMark(row, entryOf(list_, r)))
                        p.drawImage(x + 1, y + 3, skin::paintPicture(row.marked ? skin::Picture::Marked : skin::Picture::Unmarked, skin::pixelRatioOf(p)));
                    textX = x + 30;
                } else if (c == 2) {
                    skin::Picture state = row.libraryIndex <= 0 || row.state == kRowNotInLibrary ? skin::Picture::StateMissing
                                          : row.state == kRowConverting                         ? skin::Picture::StateConverting
                                                                                                : skin::Picture::StateReady;
                    // The busy picture stays as long as the download names this lesson, whatever
                    // its progress, while the text beside it changes at 0 to 99 only.
                    if (download_.lessonId != 0 && download_.lessonId == row.lessonId) state = skin::Picture::StateBusy;
                    p.drawImage(x + 1, y + 3, skin::paintPicture(state, skin::pixelRatioOf(p)));
                    textX = x + 30;
                }
                p.drawText(QRect(textX, y + 1, widths[c] - (textX - x) - 1, kBookListRowHeight - 2),
                           Qt::AlignLeft | Qt::AlignVCenter, text);
            }
            p.restore();
            x += widths[c];
        }
        p.setPen(QColor(0xB8, 0xC7, 0xD8));
        p.drawLine(0, y + kBookListRowHeight - 1, width(), y + kBookListRowHeight - 1);
    };
    drawRow(0, 0);
    int y = kBookListRowHeight;
    // Runs until y reaches the bottom edge, so a partly visible last row is painted too.
    for (int r = top_; r < rowCount() && y < height(); ++r, y += kBookListRowHeight) drawRow(y, r);
}

void BookListGrid::mousePressEvent(QMouseEvent* e) {
    setFocus();
    const QPoint pos = e->position().toPoint();
    // Sent before the mark changes and also for presses on the header or on free space, so the
    // screen closes its overlays in these cases as well.
    emit pressed(pos);
    // Every row whose cell holds the point toggles its mark.
    const int r = rowAt(pos);
    if (r >= 1 && rows_ && r <= static_cast<int>(rows_->size())) {
        (*rows_)[static_cast<std::size_t>(r) - 1].marked = !(*rows_)[static_cast<std::size_t>(r) - 1].marked;
        selectRow(r);
    }
    update();
}

// Qt sends a double click in place of the second press, and the base handler that would pass it on
// as a press is not called. The mark is therefore toggled once, by the first press, which has also
// selected the row.
void BookListGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    const int r = rowAt(e->position().toPoint());
    if (r >= 1) emit doubleClicked(r);
}

void BookListGrid::wheelEvent(QWheelEvent* e) {
    setTopRow(top_ + (e->angleDelta().y() < 0 ? 3 : -3));
    e->accept();
}

void BookListGrid::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Up: selectRow(selected_ - 1); break;
        case Qt::Key_Down: selectRow(selected_ + 1); break;
        // A page is at least one row, so the key still moves the selection in a grid too low for a
        // whole row. selectRow clamps the target at both ends.
        case Qt::Key_PageUp: selectRow(selected_ - std::max(1, visibleRows())); break;
        case Qt::Key_PageDown: selectRow(selected_ + std::max(1, visibleRows())); break;
        case Qt::Key_Return:
        case Qt::Key_Enter: emit doubleClicked(selected_); break;
        default: QWidget::keyPressEvent(e);
    }
}

// ---- BookListScreen ------------------------------------------------------------------

namespace {

// A small child widget whose painting and mouse reactions are given as functions, so the screen
// needs no class of its own for each such box. The paint function runs on each repaint and reads
// the current values then; changing a value takes just an update() of the box.
class PaintBox : public QWidget {
public:
    PaintBox(const char* name, QWidget* parent, std::function<void(QPainter&, QWidget*)> paint)
        : QWidget(parent), paint_(std::move(paint)) {
        setObjectName(QString::fromLatin1(name));
        setAttribute(Qt::WA_TranslucentBackground);
    }
    std::function<void()> onPress, onDoubleCtrl;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paint_(p, this);
    }
    // The press counts as handled here even without onPress. It does not go on to the screen,
    // whose own handler would hide the overlays that onPress may just have opened.
    void mousePressEvent(QMouseEvent*) override {
        if (onPress) onPress();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (onDoubleCtrl && (e->modifiers() & Qt::ControlModifier)) onDoubleCtrl();
    }

private:
    std::function<void(QPainter&, QWidget*)> paint_;
};

}  // namespace

BookListScreen::BookListScreen(AppDir appDir, CurrentBookList& books, const LessonLibrary& library,
                               std::string& mediaServer, QWidget* parent)
    : QWidget(parent), appDir_(std::move(appDir)), books_(books), library_(library), mediaServer_(mediaServer) {
    setObjectName(QStringLiteral("Panel_Main"));
    // Without tracking, Qt reports moves only while a button is held, and mouseMoveEvent could not
    // light the menu buttons again when the pointer leaves them.
    setMouseTracking(true);
    grid_ = new BookListGrid(this);
    grid_->setData(&books_.rows, &library_, &books_.list);
    scroll_ = new SkinScrollBar(this);
    scroll_->setObjectName(QStringLiteral("StiScrollbar1"));
    scroll_->setKind(sbVertical);
    scroll_->setInterval(100);

    connect(grid_, &BookListGrid::pressed, this, &BookListScreen::onGridPressed);
    // The row in the signal is not needed: startSelected works on the selection, which the first
    // press or the arrow keys have already set.
    connect(grid_, &BookListGrid::doubleClicked, this, [this](int) { startSelected(); });
    connect(grid_, &BookListGrid::cellSelected, this, [this](int) { emit loginHideRequested(); });
    // The bar counts from 0 and the grid from 1, hence the shift by one here and its reverse in
    // the next connection.
    connect(grid_, &BookListGrid::topRowChanged, this, [this](int top) {
        if (scroll_->isVisible()) scroll_->setPosition(top - 1);
    });
    connect(scroll_, &SkinScrollBar::changed, this, [this] { grid_->setTopRow(scroll_->position() + 1); });

    pathBox_ = new PaintBox("PaintBox_DownLoadPath", this, [this](QPainter& p, QWidget* w) {
        p.drawImage(0, 2, skin::paintPicture(skin::Picture::ServerIcon, skin::pixelRatioOf(p)));
        const std::string label = serverLabel(mediaServer_);
        QFont f(QStringLiteral("宋体"), 10);
        p.setFont(f);
        p.setPen(Qt::blue);
        if (!label.empty())
            p.drawText(QRect(22, 0, w->width() - 44, w->height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("下载服务器：") + fromGbk(label));
        p.drawImage(w->width() - 18, 2, skin::paintPicture(skin::Picture::ServerDrop, skin::pixelRatioOf(p)));
    });
    // Qt stacks later children above earlier ones, and the buttons are made after this list, so it
    // has to be raised to lie on top of them.
    static_cast<PaintBox*>(pathBox_)->onPress = [this] {
        pathList_->show();
        pathList_->raise();
    };
    pathList_ = new QListWidget(this);
    pathList_->setObjectName(QStringLiteral("ListBox_DownLoadPath"));
    pathList_->setFont(songFont(13));
    pathList_->hide();
    connect(pathList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choosePath(pathList_->row(item)); });

    // Paints nothing, so it is an invisible area that answers just to a double click with Ctrl
    // held.
    cheat_ = new PaintBox("PBCheat", this, [](QPainter&, QWidget*) {});
    static_cast<PaintBox*>(cheat_)->onDoubleCtrl = [this] { emit cheatDoubleClicked(); };
    cheat_->resize(19, 20);
    adBox_ = new PaintBox("PaintBox_ADMessage", this, [this](QPainter& p, QWidget* w) {
        p.setFont(songFont(13));
        p.setPen(QColor(0x22, 0x56, 0x8E));
        p.drawText(QRect(adOffset_, 0, 4000, w->height()), Qt::AlignLeft | Qt::AlignVCenter, adText_);
    });
    auto* version = new PaintBox("PB_Version", this, [this](QPainter& p, QWidget*) {
        QFont f(QStringLiteral("Times New Roman"), 8);
        p.setFont(f);
        p.setPen(QColor(0xB8, 0xC8, 0xDA));
        p.drawText(QRect(0, 0, 120, 14), Qt::AlignLeft | Qt::AlignTop, version_);
    });
    version->resize(120, 14);
    auto* user = new PaintBox("PaintBox_UserName", this, [this](QPainter& p, QWidget* w) {
        p.drawImage(0, 3, skin::paintPicture(skin::Picture::UserName, skin::pixelRatioOf(p)));
        p.setFont(songFont(14));
        // It sits on the dark title bar: a light pen keeps the name legible.
        p.setPen(QColor(0xE8, 0xF0, 0xFA));
        p.drawText(QRect(24, 0, w->width() - 24, w->height()), Qt::AlignLeft | Qt::AlignVCenter, userName_);
    });
    user->resize(160, 24);

    typeList_ = new QWidget(this);
    typeList_->setObjectName(QStringLiteral("Panel_TypeList"));
    typeList_->hide();
    myBooks_ = new MyBooksBox(appDir_, this);
    myBooks_->hide();
    connect(myBooks_, &MyBooksBox::listChosen, this, [this](const QString& path) { emit myBookListChosen(path); });

    // Must run before the connections below, since makeButton is what fills the table of controls
    // they look up.
    for (const StartPlace& place : kStartPlaces) {
        SkinButton* b = makeButton(place.control);
        if (place.menu) menuButtons_.push_back(b);
    }
    for (auto* b : menuButtons_) b->setActiveLight(true);
    connect(control(StartControl::Start), &SkinButton::clicked, this, &BookListScreen::startSelected);
    connect(control(StartControl::Download), &SkinButton::clicked, this, [this] {
        hideOverlays();
        emit downloadRequested();
    });
    // Hiding comes first, because the box opened at the end is itself one of the overlays and
    // would be closed again.
    connect(control(StartControl::MyBooks), &SkinButton::clicked, this, [this] {
        hideOverlays();
        emit loginHideRequested();
        myBooks_->openBooks();
    });
    connect(control(StartControl::MyWordLists), &SkinButton::clicked, this, [this] {
        hideOverlays();
        emit loginHideRequested();
        myBooks_->openWordLists();
    });
    connect(control(StartControl::Catalogue), &SkinButton::clicked, this, [this] {
        hideOverlays();
        typeList_->show();
        typeList_->raise();
    });
    connect(control(StartControl::Import), &SkinButton::clicked, this, [this] {
        hideOverlays();
        emit loginHideRequested();
        emit importRequested();
    });
    connect(myBooks_, &MyBooksBox::importRequested, this, &BookListScreen::importRequested);
    connect(control(StartControl::Minimise), &SkinButton::clicked, this, &BookListScreen::minimiseRequested);
    connect(control(StartControl::Exit), &SkinButton::clicked, this, &BookListScreen::exitRequested);
    connect(control(StartControl::Help), &SkinButton::clicked, this, &BookListScreen::helpRequested);
    connect(control(StartControl::Review), &SkinButton::clicked, this, [this] {
        hideOverlays();
        emit reviewRequested();
    });
    connect(control(StartControl::Statistics), &SkinButton::clicked, this, [this] {
        hideOverlays();
        emit statisticsRequested();
    });
    // These come last: the count repaints the Review button, and the layout moves the grid, the
    // bar, the boxes and the buttons, so they must all exist by then.
    setReviewCount(0);
    applyLayout(false);
}

// Makes one button from its table entry and enters it in controls_ under the enum value. The event
// filter reports the pointer entering it. The mouseDown connection closes the overlays, as a press
// on a button does not reach the screen's own mousePressEvent.
SkinButton* BookListScreen::makeButton(StartControl c) {
    const char* name = placeOf(c).objectName;
    auto* b = new SkinButton(this);
    b->setObjectName(QString::fromLatin1(name));
    skin::applyButtonSkin(*b, name);
    controls_[static_cast<std::size_t>(c)] = b;
    b->installEventFilter(this);
    connect(b, &SkinButton::mouseDown, this, [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { hideOverlays(); });
    buttons_.push_back(b);
    return b;
}

SkinButton* BookListScreen::button(const char* name) const {
    for (auto* b : buttons_)
        if (b->objectName() == QLatin1String(name)) return b;
    return nullptr;
}

void BookListScreen::setBackground(const QImage& image) {
    background_ = image;
    update();
}

// Places everything for a screen height of 768 or 600. Start, for instance, stands at 655 in the
// tall layout and at 655 - 168 = 487 in the normal one, while the top row stays at 12 in both. The
// grid loses the same 168 pixels, from 496 to 328.
void BookListScreen::applyLayout(bool tall) {
    tall_ = tall;
    const int h = tall ? 768 : 600;
    const int d = tall ? 0 : 168;  // the tall positions are given; the normal ones sit 168 higher
    resize(800, h);
    const int gridTop = 134;
    // The width is kept for now; updateScrollBar at the end picks the narrow or the wide one, and
    // needs the new height for that.
    grid_->setGeometry(52, gridTop, grid_->width() > 0 ? grid_->width() : kBookListGridWide, tall ? 496 : 328);
    skin::applyScrollSkin(*scroll_, skin::ScrollStyle::Vertical, tall ? skin::kPaneTrackTall : skin::kPaneTrackNormal);
    scroll_->move(52 + kBookListGridNarrow, gridTop);
    pathBox_->setGeometry(480, 108, 266, 22);
    pathList_->move(502, 130);
    cheat_->move(49, 49);
    findChild<QWidget*>(QStringLiteral("PB_Version"))->move(82, 70);
    findChild<QWidget*>(QStringLiteral("PaintBox_UserName"))->move(560, 56);
    for (const StartPlace& place : kStartPlaces)
        control(place.control)->move(place.x, place.tallTop - (place.bottom ? d : 0));
    adBox_->setGeometry(96, 722 - d, 420, 18);
    typeList_->setGeometry(100, 50, 600, 420);
    myBooks_->move(100, 50);
    updateScrollBar();
}

void BookListScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!background_.isNull()) p.drawImage(0, 0, background_);
    else p.fillRect(rect(), QColor(0xEE, 0xF3, 0xF9));
    // The title picture of the current book (Image_title_M) beside the product name.
    if (!books_.list.titlePicture.isNull()) {
        const QRect box(330, 8, 220, 74);
        // The picture is fitted into the box without distortion and then centred. One of 440 by 74
        // becomes 220 by 37 and is drawn at x 330 and y 8 + 18 = 26.
        const QImage t = books_.list.titlePicture.scaled(box.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.drawImage(box.x() + (box.width() - t.width()) / 2, box.y() + (box.height() - t.height()) / 2, t);
    }
    p.setPen(QColor(0x22, 0x38, 0x4F));
    p.setFont(songFont(15));
    const QString title = fromGbk(books_.list.title);
    if (!title.isEmpty())
        p.drawText(QRect(54, 108, 420, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("当前图书：") + title);
    // The advertisement picture on both edges of the panel, at its top.
    if (!adPicture_.isNull()) {
        // Each edge shows one half of the picture. At 100 pixels wide on the 800-pixel screen it
        // is drawn at -50 and at 750, so the left edge shows its right half and the right edge its
        // left half.
        p.drawImage(-adPicture_.width() / 2, 0, adPicture_);
        p.drawImage(width() - adPicture_.width() / 2, 0, adPicture_);
    }
}

void BookListScreen::mousePressEvent(QMouseEvent*) {
    hideOverlays();
    emit loginHideRequested();
}

void BookListScreen::mouseMoveEvent(QMouseEvent*) {
    // Away from the buttons every one shows its normal (lit) face.
    for (auto* b : menuButtons_) b->setActiveLight(true);
}

// Watches just for the pointer entering a menu button. The event is passed to the base filter
// rather than swallowed, so the button still handles it itself.
bool BookListScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter)
        if (auto* b = qobject_cast<SkinButton*>(watched); b && std::count(menuButtons_.begin(), menuButtons_.end(), b))
            hoverButton(b);
    return QWidget::eventFilter(watched, event);
}

void BookListScreen::setReviewCount(int due) {
    // The faces carry the caption: they are painted again with the number.
    const skin::ButtonSpec* spec = skin::findButtonSpec("StiButton_Review");
    if (!spec) return;
    // Works on a copy, so the stored caption stays plain and a new count replaces the old one
    // instead of being added behind it. A negative count is shown as 0.
    skin::ButtonSpec look = *spec;
    look.caption = QStringLiteral("%1 %2").arg(spec->caption).arg(std::max(0, due));
    skin::applyButtonSkin(*control(StartControl::Review), look);
}

void BookListScreen::hoverButton(SkinButton* under) {
    for (auto* b : menuButtons_) b->setActiveLight(b != under);
}

void BookListScreen::hideOverlays() {
    typeList_->hide();
    myBooks_->hide();
    pathList_->hide();
}

void BookListScreen::setUserName(const QString& name) {
    userName_ = name;
    update();
    findChild<QWidget*>(QStringLiteral("PaintBox_UserName"))->update();
}

void BookListScreen::setVersionText(const QString& text) {
    version_ = text;
    findChild<QWidget*>(QStringLiteral("PB_Version"))->update();
}

void BookListScreen::setAdText(const QString& text) {
    adText_ = text;
    // The text starts just outside the right edge and moves in with the calls of stepAdText.
    adOffset_ = adBox_->width();
    adBox_->update();
}

void BookListScreen::stepAdText() {
    if (adText_.isEmpty()) return;
    adOffset_ -= 5;
    // Starts over once the text has moved left by more than twice its measured width. In the
    // 420-pixel box a text measured at 100 pixels runs down to -200, and the 125th step, to -205,
    // puts it back at 420.
    if (adOffset_ < -adBox_->fontMetrics().horizontalAdvance(adText_) * 2) adOffset_ = adBox_->width();
    adBox_->update();
}

void BookListScreen::setAdPicture(const QImage& image) {
    adPicture_ = image;
    update();
}

void BookListScreen::updateScrollBar() {
    const int rowCount = grid_->rowCount();
    const int visible = grid_->visibleRows();
    // rowCount includes the header, so one is taken off to compare lessons with whole visible
    // rows. Ten lessons in ten visible rows need no bar.
    const bool needBar = visible < rowCount - 1;
    grid_->resize(needBar ? kBookListGridNarrow : kBookListGridWide, grid_->height());
    const int vis = grid_->visibleRows();
    // The highest position is the last top row less one: 30 lessons with 10 visible rows give 31 -
    // 10 - 1 = 20, which the grid turns into top row 21.
    scroll_->setParams(0, std::max(0, rowCount - vis - 1), 0);
    // isVisibleTo asks whether the grid would show if the screen did, so the answer is right even
    // while the screen itself is still hidden, as in the constructor.
    scroll_->setVisible(needBar && grid_->isVisibleTo(this));
}

// Shows the book now held in books_, from its first row. The caller must have filled list and rows
// before. With no lessons the grid and the Start and Download buttons are hidden.
void BookListScreen::ShowBookList() {
    scroll_->setPosition(0);
    pathList_->clear();
    for (const auto& line : books_.list.fileServerLines) {
        const std::string label = serverLabel(line);
        // Stops at the first line without a label instead of skipping it, so item i of the list
        // stays line i of fileServerLines, which choosePath relies on.
        if (label.empty()) break;
        pathList_->addItem(fromGbk(label));
    }
    const int itemHeight = pathList_->count() ? pathList_->sizeHintForRow(0) : 16;
    pathList_->resize(244, itemHeight * pathList_->count() + 2);
    pathList_->hide();
    grid_->setData(&books_.rows, &library_, &books_.list);
    const bool any = !books_.rows.empty();
    grid_->setVisible(any);
    // The package check and people reading the log see which book came up.
    logInfo("book list shown: ", gbkToUtf8(books_.list.title), ", ", books_.rows.size(), " lessons");
    // Has to follow setData and setVisible, since the bar depends on the new row count and on
    // whether the grid is shown.
    updateScrollBar();
    grid_->update();
    if (any) grid_->setFocus();
    control(StartControl::Start)->setVisible(any);
    control(StartControl::Download)->setVisible(any);
    pathBox_->update();
    update();
}

// Position and selection are read before the rebuild and put back through setters that clamp them
// to the new row count. The grid needs no setData, which would reset both: the new rows go into
// the same vector object it already points to.
void BookListScreen::refreshRows() {
    const int top = grid_->topRow(), selected = grid_->selectedRow();
    auto marks = books_.rows;
    books_.rows = buildBookListRows(books_.list, library_);
    // Marks are carried over by position, not by lesson ID, so this fits a rebuild from the same
    // list in the same order. Rows beyond the old count keep the mark they were built with.
    for (std::size_t i = 0; i < books_.rows.size() && i < marks.size(); ++i) books_.rows[i].marked = marks[i].marked;
    updateScrollBar();
    grid_->setTopRow(top);
    grid_->selectRow(selected);
    grid_->update();
}

void BookListScreen::onGridPressed(QPoint) {
    hideOverlays();
}

// selectRow clamps the number, so a row outside the list starts the nearest one; in an empty list
// startSelected then does nothing.
void BookListScreen::openRow(int row) {
    grid_->selectRow(row);
    startSelected();
}

void BookListScreen::startSelected() {
    hideOverlays();
    emit loginHideRequested();
    const int r = grid_->selectedRow();
    // An empty list still has row 1 selected, so the selection must be checked against the real
    // rows.
    if (r < 1 || static_cast<std::size_t>(r) > books_.rows.size()) return;
    const BookListRow& row = books_.rows[static_cast<std::size_t>(r) - 1];
    if (row.libraryIndex > 0) {
        emit enterLessonRequested(row.libraryIndex);
        return;
    }
    // downloadRequested names no lesson, so the marks are reduced to this one row before it is
    // sent. Marks the learner had set on other rows are lost.
    for (auto& other : books_.rows) other.marked = false;
    books_.rows[static_cast<std::size_t>(r) - 1].marked = true;
    grid_->update();
    emit downloadRequested();
}

void BookListScreen::choosePath(int item) {
    pathList_->hide();
    if (item < 0 || static_cast<std::size_t>(item) >= books_.list.fileServerLines.size()) return;
    // The whole line is stored, not the label shown in the list, and it is cut on a copy so the
    // book's own line stays intact. The path box derives its label from mediaServer_ when it
    // repaints.
    std::string line = books_.list.fileServerLines[static_cast<std::size_t>(item)];
    if (line.size() > kMaxMediaServerBytes) line.resize(kMaxMediaServerBytes);
    mediaServer_ = line;
    pathBox_->update();
}

}  // namespace zelk
