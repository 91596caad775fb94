/*
 * Shows the book lists in the MyBook folder as a three-column grid, or those books whose words are
 * in the word records, and turns clicks into a change of the current book or of word ownership.
 * The collect functions build two parallel vectors, titles and keys, in which entry 0 is reserved
 * and grid row n is entry n. For the books, titles[0] holds the id of the current book as text,
 * and both toggling and painting rely on it. A call to open() rebuilds these vectors before the
 * box appears; a press then goes through rowAt and clickCell, and a double click or the enter
 * button sends the row's path out through listChosen.
 */
#include "library/screens/MyBooksBox.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <charconv>

#include "common/Bytes.h"
#include "common/Files.h"
#include "common/Gbk.h"
#include "controls/SkinPainter.h"
#include "controls/SkinButton.h"
#include "library/BookList.h"
#include "library/WordRecords.h"

namespace zelk {

namespace {

constexpr int kRowHeight = 24;
// Widths in pixels of number, title and mark, 476 together. Painting, hit testing and gridRect all
// add these up, so a change here moves them in step.
constexpr int kColumns[3] = {56, 300, 120};

// The casts to unsigned char matter: std::tolower is undefined for negative values, which bytes
// above 0x7F give where char is signed.
bool iequalsPrefix(const std::string& s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool iequalsSuffix(const std::string& s, std::string_view suffix) {
    // Checked before the subtraction below, which would wrap around for a name shorter than the
    // suffix.
    if (s.size() < suffix.size()) return false;
    return iequalsPrefix(s.substr(s.size() - suffix.size()), suffix);
}

}  // namespace

// Reads just the fixed-size header, so listing a folder doesn't load whole lists. A missing, short
// or foreign file gives a head with ok false, which callers must test before using the id or
// title.
BookListHead readBookListHead(const fs::path& path) {
    BookListHead h;
    auto bytes = readFileAt(path, 0, kBookListHeaderSize);
    if (!bytes || bytes->size() < kBookListHeaderSize) return h;
    ByteReader r(*bytes);
    // The three fields are read in file order, each read moving the reader on, so they can't be
    // swapped. Errors are checked once, after the last.
    const std::string magic = r.pstring(kBookListMagicCapacity);
    const std::int32_t id = r.i32();
    const std::string title = r.pstring(kBookListTitleCapacity);
    if (!r.ok() || !isExactBookListMagic(magic)) return h;
    h.ok = true;
    h.listId = id;
    h.title = title;
    return h;
}

// Takes the id out of a key such as "[12]path", giving 12. A key without the bracketed prefix, an
// index past the end or an unreadable number gives 0, so 0 doesn't prove that a list has that id.
std::int32_t MyBookLists::keyListId(std::size_t n) const {
    if (n >= keys.size()) return 0;
    const std::string& k = keys[n];
    const auto close = k.find(']');
    if (k.empty() || k[0] != '[' || close == std::string::npos) return 0;
    std::int32_t v = 0;
    std::from_chars(k.data() + 1, k.data() + close, v);
    return v;
}

// Returns what follows the first ']', so a later bracket in the path of a prefixed key does no
// harm. A key without any ']' is returned whole.
std::string MyBookLists::keyPath(std::size_t n) const {
    if (n >= keys.size()) return {};
    const std::string& k = keys[n];
    const auto close = k.find(']');
    return close == std::string::npos ? k : k.substr(close + 1);
}

// Entry 0 describes the current book: its id as text in titles, "0" if its head can't be read, and
// its bare path in keys. The entries after it are the readable lists in MyBook.
MyBookLists collectMyBooks(const AppDir& appDir) {
    MyBookLists l;
    fs::path current = appDir.path("Lib/CurrentList.zelk");
    if (!fileExists(current)) current = appDir.path("Lib/DefaultList.zelk");
    const BookListHead head = readBookListHead(current);
    l.titles.push_back(std::to_string(head.ok ? head.listId : 0));
    l.keys.push_back(current.string());
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code passed in, a missing MyBook folder gives an empty loop instead of an
    // exception.
    for (const auto& e : fs::directory_iterator(appDir.path("MyBook"), ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file(ec) && iequalsPrefix(name, "List") && iequalsSuffix(name, ".zelk")) files.push_back(e.path());
    }
    // Directory order is unspecified; sorting keeps the rows in the same order each time the box
    // opens.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        const BookListHead h = readBookListHead(f);
        if (!h.ok) continue;
        l.titles.push_back(h.title);
        l.keys.push_back("[" + std::to_string(h.listId) + "]" + f.string());
    }
    return l;
}

// Entry 0 is a filler so that rows start at 1 as in collectMyBooks. A book gets a row if the word
// records know its id and its word file exists.
MyBookLists collectWordBankBooks(const AppDir& appDir, const WordRecordTable& table) {
    MyBookLists l;
    l.titles.push_back("Word");
    l.keys.push_back("Word");
    auto add = [&](std::int32_t id, const std::string& title, const std::string& path) {
        // The range test must come before the cast to 16 bits: 65537 would otherwise turn into 1
        // and match another book.
        if (id < 0 || id > 0xFFFF || table.findBook(static_cast<std::uint16_t>(id)) < 0) return;
        if (!fileExists(appDir.path("MyBook\\Word" + listIdDigits(id) + ".zelk"))) return;
        // The first entry with an id wins, so the current book isn't repeated when its list is
        // also in MyBook. Starting at 1 skips the filler, whose id reads as 0.
        for (std::size_t n = 1; n < l.keys.size(); ++n)
            if (l.keyListId(n) == id) return;
        l.titles.push_back(title);
        l.keys.push_back("[" + std::to_string(id) + "]" + path);
    };
    // The current book first: the bundled book's words join the word bank
    // on the first start, and its list is not among the downloaded ones.
    const MyBookLists books = collectMyBooks(appDir);
    const BookListHead current = readBookListHead(books.keys[0]);
    if (current.ok) add(current.listId, current.title, books.keys[0]);
    for (std::size_t n = 1; n < books.keys.size(); ++n) add(books.keyListId(n), books.titles[n], books.keyPath(n));
    return l;
}

// Makes row n the current book by copying its list over the current one, or clears the choice if
// it already was. With titles[0] at "12", clicking book 12 removes the file and leaves "0";
// clicking book 15 removes it, copies the new list and leaves "15".
void toggleCurrentBook(const AppDir& appDir, MyBookLists& lists, std::size_t n) {
    if (n < 1 || n >= lists.keys.size()) return;
    const fs::path source = lists.keyPath(n);
    const fs::path target = appDir.path("lib/CurrentList.zelk");
    const std::string rowId = std::to_string(lists.keyListId(n));
    if (fileExists(target)) {
        // Compared before titles[0] is reset below. If the removal fails, nothing changes and the
        // mark still matches the file on disk.
        const bool wasCurrent = rowId == lists.titles[0];
        if (removeFile(target)) {
            lists.titles[0] = "0";
            if (!wasCurrent && copyFile(source, target)) lists.titles[0] = rowId;
        }
    } else if (copyFile(source, target)) {
        lists.titles[0] = rowId;
    }
}

MyBooksBox::MyBooksBox(AppDir appDir, QWidget* parent) : QWidget(parent), appDir_(std::move(appDir)) {
    setObjectName(QStringLiteral("Panel_MyBooks"));
    resize(600, 420);
    enter_ = new SkinButton(this);
    enter_->setObjectName(QStringLiteral("StiButton_EnterMyBook"));
    skin::applyButtonSkin(*enter_, "StiButton_EnterMyBook");
    enter_->move(404, 376);
    // The buttons are children of the box, which deletes them. This one and exit need no member
    // because nothing refers to them after the constructor.
    auto* cancel = new SkinButton(this);
    cancel->setObjectName(QStringLiteral("StiButton_MyBook_Cancel"));
    skin::applyButtonSkin(*cancel, "StiButton_MyBook_Cancel");
    cancel->move(496, 376);
    auto* exit = new SkinButton(this);
    exit->setObjectName(QStringLiteral("StiButton_MyBook_Exit"));
    skin::applyButtonSkin(*exit, "StiButton_MyBook_Exit");
    exit->move(566, 10);
    import_ = new SkinButton(this);
    import_->setObjectName(QStringLiteral("StiButton_MyBook_Import"));
    skin::applyButtonSkin(*import_, "StiButton_MyBook_Import");
    import_->move(62, 376);
    connect(import_, &SkinButton::clicked, this, [this] {
        hide();
        emit importRequested();
    });
    connect(enter_, &SkinButton::clicked, this, &MyBooksBox::enterSelected);
    connect(cancel, &SkinButton::clicked, this, &QWidget::hide);
    connect(exit, &SkinButton::clicked, this, &QWidget::hide);
}

bool MyBooksBox::openBooks() { return open(false); }
bool MyBooksBox::openWordLists() { return open(true); }

// Returns false without showing the box when there is nothing to list, that is, when no word
// records are set or just the reserved entry 0 was collected.
bool MyBooksBox::open(bool words) {
    if (words && (!words_ || words_->books.empty())) return false;
    lists_ = words ? collectWordBankBooks(appDir_, *words_) : collectMyBooks(appDir_);
    wordVariant_ = words;
    import_->setVisible(!words);
    if (lists_.keys.size() <= 1) return false;
    selected_ = 1;
    enter_->setActiveLight(false);
    show();
    raise();
    update();
    return true;
}

void MyBooksBox::selectRow(int row) {
    // The inner max keeps the upper bound at 1 or more even for empty lists, since std::clamp is
    // undefined when the upper bound is below the lower.
    selected_ = std::clamp(row, 1, std::max<int>(1, static_cast<int>(lists_.keys.size()) - 1));
    update();
}

bool MyBooksBox::wordsOwned(std::size_t n) const {
    if (!words_) return false;
    // The cast loses nothing for rows of the word variant, as collectWordBankBooks admits ids from
    // 0 to 0xFFFF.
    const int b = words_->findBook(static_cast<std::uint16_t>(lists_.keyListId(n)));
    return b >= 0 && words_->books[static_cast<std::size_t>(b)].owned;
}

bool MyBooksBox::rowMarkedOn(int row) const {
    if (row < 1 || static_cast<std::size_t>(row) >= lists_.keys.size()) return false;
    const auto n = static_cast<std::size_t>(row);
    return wordVariant_ ? wordsOwned(n) : std::to_string(lists_.keyListId(n)) == lists_.titles[0];
}

// The height of 264 is eleven lines of 24: the header and ten rows.
QRect MyBooksBox::gridRect() const { return QRect(62, 96, kColumns[0] + kColumns[1] + kColumns[2], 264); }

int MyBooksBox::columnLeft(int column) const {
    int x = 0;
    for (int c = 0; c < column && c < 3; ++c) x += kColumns[c];
    return x;
}

int MyBooksBox::rowHeight() const { return kRowHeight; }

// Returns 0 for the header, empty lines and points outside the grid, and leaves column untouched
// then. The point (128, 144) gives row (144 - 96) / 24 = 2 and column 1, as 128 lies between 118
// and 418.
int MyBooksBox::rowAt(QPoint p, int* column) const {
    const QRect g = gridRect();
    if (!g.contains(p) || p.y() < g.y() + kRowHeight) return 0;
    const int r = (p.y() - g.y()) / kRowHeight;
    if (r >= static_cast<int>(lists_.keys.size())) return 0;
    int x = g.x();
    *column = 2;
    for (int c = 0; c < 3; ++c) {
        if (p.x() < x + kColumns[c]) {
            *column = c;
            break;
        }
        x += kColumns[c];
    }
    return r;
}

// A click in any column selects the row; one in the third also flips its mark. The new state isn't
// stored per row: the repaint asks rowMarkedOn again.
void MyBooksBox::clickCell(int row, int column) {
    if (row < 1) return;
    selectRow(row);
    if (column != 2) return;
    const auto n = static_cast<std::size_t>(row);
    if (wordVariant_) {
        if (words_) {
            SetWordListOwned(*words_, static_cast<std::uint16_t>(lists_.keyListId(n)), !wordsOwned(n));
            emit wordBankChanged();
        }
    } else {
        toggleCurrentBook(appDir_, lists_, n);
    }
    update();
}

void MyBooksBox::enterSelected() {
    hide();
    if (selected_ < 1 || static_cast<std::size_t>(selected_) >= lists_.keys.size()) return;
    emit listChosen(QString::fromStdString(lists_.keyPath(static_cast<std::size_t>(selected_))));
}

void MyBooksBox::mousePressEvent(QMouseEvent* e) {
    int column = 0;
    const int r = rowAt(e->position().toPoint(), &column);
    if (r >= 1) clickCell(r, column);
}

void MyBooksBox::mouseDoubleClickEvent(QMouseEvent* e) {
    int column = 0;
    // The first press of the double click has already selected this row through clickCell, so
    // enterSelected opens the right one.
    if (rowAt(e->position().toPoint(), &column) >= 1) enterSelected();
}

void MyBooksBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0xB8, 0xC7, 0xD8));
    // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps its straight
    // edges sharp under antialiasing.
    p.setBrush(QColor(0xF6, 0xF8, 0xFB));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    QFont title(QStringLiteral("黑体"));
    title.setPixelSize(20);
    p.setFont(title);
    p.setPen(QColor(0x22, 0x38, 0x4F));
    p.drawText(QRect(24, 14, 400, 30), Qt::AlignLeft | Qt::AlignVCenter,
               wordVariant_ ? QStringLiteral("我的词库") : QStringLiteral("我的图书"));
    QFont body(QStringLiteral("宋体"), 10);
    p.setFont(body);
    p.setPen(QColor(0x6B, 0x7F, 0x95));
    p.drawText(QRect(24, 52, 540, 30), Qt::AlignLeft | Qt::AlignVCenter,
               wordVariant_ ? QStringLiteral("点击第三列把图书的单词加入或移出我的词库。")
                            : QStringLiteral("双击一本图书即可打开它的课程目录。"));
    const QRect g = gridRect();
    // At least the header and two stripes are drawn, so a single book doesn't leave a stunted
    // grid. Lines without an entry get a background but no text or highlight.
    const int rows = std::max<int>(static_cast<int>(lists_.keys.size()), 3);
    p.fillRect(QRect(g.x(), g.y(), g.width(), kRowHeight), QColor(78, 154, 254));
    const QString headers[3] = {QStringLiteral("编号"), QStringLiteral("图书名称"),
                                wordVariant_ ? QStringLiteral("加入词库") : QStringLiteral("设为当前图书")};
    for (int r = 0; r < rows && r * kRowHeight < g.height(); ++r) {
        const int y = g.y() + r * kRowHeight;
        if (r > 0) {
            const bool sel = r == selected_ && static_cast<std::size_t>(r) < lists_.keys.size();
            p.fillRect(QRect(g.x(), y, g.width(), kRowHeight), sel ? QColor(0xDC, 0xE9, 0xF7) : QColor(221, 238, 255));
        }
        int x = g.x();
        for (int c = 0; c < 3; ++c) {
            const QRect cell(x + 4, y, kColumns[c] - 8, kRowHeight);
            p.setPen(r == 0 ? QColor(Qt::white) : QColor(0x22, 0x38, 0x4F));
            if (r == 0) {
                p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, headers[c]);
            } else if (static_cast<std::size_t>(r) < lists_.keys.size()) {
                const auto n = static_cast<std::size_t>(r);
                if (c == 0) p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, QString::number(r));
                // Titles stay in the GBK bytes of the list file until here, where they are
                // converted for Qt.
                if (c == 1) p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(gbkToUtf8(lists_.titles[n])));
                if (c == 2) {
                    const bool on = rowMarkedOn(r);
                    const skin::Picture pic = wordVariant_ ? (on ? skin::Picture::WordsOwnedOn : skin::Picture::WordsOwnedOff)
                                                           : (on ? skin::Picture::CurrentBookOn : skin::Picture::CurrentBookOff);
                    p.drawImage(x + 4, y + 3, skin::paintPicture(pic, skin::pixelRatioOf(p)));
                }
            }
            x += kColumns[c];
        }
        p.setPen(QColor(0xB8, 0xC7, 0xD8));
        p.drawLine(g.x(), y + kRowHeight - 1, g.right(), y + kRowHeight - 1);
    }
}

}  // namespace zelk
