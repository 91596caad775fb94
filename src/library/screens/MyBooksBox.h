#pragma once
// The my-books box Panel_MyBooks: the books the learner has studied
// (MyBook/List*.zelk and the current book), making one of them the current
// book, opening its list; and the same box for the word lists.
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "common/AppDir.h"

namespace zelk {

class SkinButton;
struct WordRecordTable;

// First 390 bytes of a book list: its ListID and title when the magic is
// exactly "zelk_List".
struct BookListHead {
    bool ok = false;
    std::int32_t listId = 0;
    std::string title;  // GBK
};
BookListHead readBookListHead(const fs::path& path);

// The two hidden lists behind the grid. Entry 0: the current book's ListID
// as text and its path; entries 1..: titles and "[ListID]path" keys.
struct MyBookLists {
    std::vector<std::string> titles;
    std::vector<std::string> keys;
    std::int32_t keyListId(std::size_t n) const;  // the ListID of key n
    std::string keyPath(std::size_t n) const;
};
MyBookLists collectMyBooks(const AppDir& appDir);

// The rows of the word variant: entry 0 "Word", then the current book and
// every book of MyBook/List*.zelk whose ListID is in the word table and
// whose MyBook/Word<ListID>.zelk exists (each book once).
MyBookLists collectWordBankBooks(const AppDir& appDir, const WordRecordTable& table);

// A click in column 2 of row n: makes the book current (or, for the current
// book, none). Updates titles[0].
void toggleCurrentBook(const AppDir& appDir, MyBookLists& lists, std::size_t n);

class MyBooksBox : public QWidget {
    Q_OBJECT
public:
    explicit MyBooksBox(AppDir appDir, QWidget* parent = nullptr);

    // StiButton_MyBook: false (box stays hidden) when there is no book.
    bool openBooks();
    // The word-list variant; the table may be null (no word collection).
    bool openWordLists();
    void setWordTable(WordRecordTable* table) { words_ = table; }
    bool wordVariant() const { return wordVariant_; }

    const MyBookLists& lists() const { return lists_; }
    int selectedRow() const { return selected_; }
    void selectRow(int row);
    void clickCell(int row, int column);
    void enterSelected();  // double click or StiButton_EnterMyBook
    // The picture of row n's third column: the current book, or the book's
    // words in the word bank.
    bool rowMarkedOn(int row) const;
    // The grid in the box, a column's left edge in it, and the row height.
    QRect gridRect() const;
    int columnLeft(int column) const;
    int rowHeight() const;

signals:
    void listChosen(const QString& path);
    // "导入素材" in the box (the books variant).
    void importRequested();
    // A book's words were switched into or out of the word bank.
    void wordBankChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool open(bool words);
    int rowAt(QPoint p, int* column) const;
    bool wordsOwned(std::size_t n) const;

    AppDir appDir_;
    MyBookLists lists_;
    WordRecordTable* words_ = nullptr;
    bool wordVariant_ = false;
    int selected_ = 1;
    SkinButton* enter_;
    SkinButton* import_;
};

}  // namespace zelk
