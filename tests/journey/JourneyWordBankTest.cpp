// The word bank box of "我的词库" as a learner uses it: the bundled book's
// words switched out of the word bank and back in by clicks in the box, the
// picture following the flag, and the learner's word file keeping each
// switch across restarts of the client.
#include <gtest/gtest.h>

#include "ClientJourney.h"
#include "controls/SkinButton.h"
#include "library/WordRecords.h"
#include "library/screens/BookListScreen.h"
#include "library/screens/MyBooksBox.h"

namespace zelk::journey {
namespace {

// The book's flag as User/user.whr holds it.
std::optional<bool> ownedInFile(const fs::path& dataDir, std::uint16_t book) {
    WordRecordTable t;
    if (!LoadWordRecords(dataDir / "User" / "user.whr", t)) return std::nullopt;
    const int b = t.findBook(book);
    if (b < 0) return std::nullopt;
    return t.books[static_cast<std::size_t>(b)].owned;
}

MyBooksBox* openWordBank(ClientJourney& j) {
    j.click(QStringLiteral("StiButton_MyWordList"));
    MyBooksBox* box = j.window().startScreen()->myBooks();
    return box->isVisible() ? box : nullptr;
}

// The centre of row r's third column (the box's own coordinates).
QPoint switchCell(const MyBooksBox& box, int row) {
    const QRect g = box.gridRect();
    return QPoint(g.left() + box.columnLeft(2) + 20, g.top() + row * box.rowHeight() + box.rowHeight() / 2);
}

TEST(JourneyWordBank, TheBundledBookIsSwitchedOutAndBackInAndEachSwitchOutlivesARestart) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    const std::uint16_t book = static_cast<std::uint16_t>(j.model().books.list.listId);
    ASSERT_EQ(ownedInFile(j.dataDir(), book), true) << "the bundled words are not in the word bank";

    MyBooksBox* box = openWordBank(j);
    ASSERT_NE(box, nullptr) << "the word bank box did not open";
    ASSERT_TRUE(box->wordVariant());
    ASSERT_EQ(box->lists().keys.size(), 2u);  // entry 0 and the bundled book
    EXPECT_EQ(box->lists().keyListId(1), book);
    EXPECT_TRUE(box->rowMarkedOn(1));
    j.saveShot(QStringLiteral("word-bank-on-1024x768.png"));

    // Out: the picture, the table and the file follow at once.
    j.click(box, switchCell(*box, 1));
    EXPECT_FALSE(box->rowMarkedOn(1));
    EXPECT_EQ(ownedInFile(j.dataDir(), book), false);
    j.saveShot(QStringLiteral("word-bank-off-1024x768.png"));

    j.restart();
    REQUIRE_JOURNEY(j);
    box = openWordBank(j);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->rowMarkedOn(1)) << "switched out, then back in by the restart";

    // Back in, and kept after another restart.
    j.click(box, switchCell(*box, 1));
    EXPECT_TRUE(box->rowMarkedOn(1));
    j.restart();
    REQUIRE_JOURNEY(j);
    EXPECT_EQ(ownedInFile(j.dataDir(), book), true);
    box = openWordBank(j);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->rowMarkedOn(1));
    // Every entry of the book carries the flag again (the drill of "我的词库" reads them).
    for (const WordEntry& e : j.model().words.table.entries)
        if (e.book == book) {
            EXPECT_EQ(e.inMyBank, 1);
        }
}

}  // namespace
}  // namespace zelk::journey
