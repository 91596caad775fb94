/*
 * Checks how the learner's word table is turned into bytes and back, how damaged bytes are read,
 * and how the table is loaded from and saved to its file. The tests without files work directly on
 * encodeWordRecords and decodeWordRecords; the others go through LoadWordRecords and
 * SaveWordRecords in a scratch folder. Loading has to come first for a new learner, because it
 * creates the file that saving needs. Beside the entries the table keeps a list of books, derived
 * from the entries, whose owned flags must change together with theirs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/Files.h"
#include "library/WordRecords.h"

using namespace zelk;

namespace {

// The folder name joins the process ID and the name of the running test, so tests run side by side
// do not share a file. It can be built only inside a running test, since current_test_info() gives
// null outside one.
struct WordTempDir {
    fs::path root = fs::temp_directory_path() / ("zelk-whr-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    WordTempDir() { fs::create_directories(root); }
    ~WordTempDir() { fs::remove_all(root); }
    fs::path file() const { return root / "user.whr"; }
};

// The lesson ID is derived from the book, 7 giving 107, so entries of one book share it.
WordEntry entry(std::uint16_t book, std::string key, std::uint8_t owned = 0, std::uint16_t record = 1) {
    WordEntry e;
    e.book = book;
    e.lessonId = 100 + book;
    e.recordNumber = record;
    e.inMyBank = owned;
    e.key = std::move(key);
    return e;
}

}  // namespace

TEST(WordRecordFile, RecordLayoutIs23Bytes) {
    WordEntry e{0x1234, -2, 0x0506, 1, 95, -1, "internation"};
    Bytes b = encodeWordRecords({e});
    // A record takes 2 bytes for the book, 4 for the lesson ID, 2 for the record number, 3 for the
    // flag and scores, 1 for the key length and 11 for the key: 23 in all, after the 4-byte count.
    ASSERT_EQ(b.size(), 4u + 23u);
    // Numbers are stored with the low byte first and negative ones in two's complement, so -2
    // becomes FE FF FF FF. The key has exactly 11 letters and fills its field.
    Bytes expected = {1, 0, 0, 0,                           // count
                      0x34, 0x12,                           // book
                      0xFE, 0xFF, 0xFF, 0xFF,               // lesson ID
                      0x06, 0x05,                           // record number
                      1, 95, 0xFF,                          // flag, scores
                      11, 'i', 'n', 't', 'e', 'r', 'n', 'a', 't', 'i', 'o', 'n'};
    EXPECT_EQ(b, expected);
    auto back = decodeWordRecords(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, std::vector<WordEntry>{e});
}

// Every whole record present is kept whatever the count says: a damaged
// count must not empty the learner's word table.
TEST(WordRecordFile, DamagedCountsReadTheRecordsPresent) {
    Bytes three = encodeWordRecords({entry(1, "a"), entry(1, "b"), entry(2, "c")});
    // Three records make 4 + 69 = 73 bytes. Cutting 5 leaves 64 bytes behind the count: two whole
    // records of 46 bytes and 18 bytes of a third, which is dropped.
    struct Case {
        const char* what;
        std::int32_t count;
        std::size_t cut;  // bytes removed from the end
        std::size_t expected;
    } cases[] = {
        {"as written", 3, 0, 3},
        {"count above the records", 1000000, 0, 3},
        {"negative count", -1, 0, 3},
        {"count below the records", 1, 0, 3},
        {"count zero", 0, 0, 3},
        {"last record cut", 3, 5, 2},
    };
    for (const auto& c : cases) {
        Bytes b = three;
        for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(c.count) >> (8 * i));
        b.resize(b.size() - c.cut);
        std::string why;
        auto entries = decodeWordRecords(b, &why);
        ASSERT_TRUE(entries) << c.what;
        EXPECT_EQ(entries->size(), c.expected) << c.what;
        // The reason is filled in for each kind of damage although the decoding succeeds, and
        // stays empty only when the count and the length both fit.
        EXPECT_EQ(why.empty(), c.count == 3 && c.cut == 0) << c.what << ": damage not reported";
    }
    Bytes key = encodeWordRecords({entry(1, "abc")});
    // The length byte comes after the 4-byte count and the 11 bytes of fixed fields, at offset 15.
    // A value of 200 is read as 11, the size of the key field.
    key[4 + 11] = 200;  // key length byte above 11
    EXPECT_EQ(decodeWordRecords(key)->at(0).key.size(), 11u);
    // Two bytes cannot even hold the count; this is the case where there is no result at all.
    EXPECT_FALSE(decodeWordRecords(Bytes{1, 0}));
}

TEST(WordRecordFile, MissingFileIsCreatedEmptyAndSavesGoIntoTheExistingFile) {
    WordTempDir dir;
    WordRecordTable table;
    // Saving does not create the file; that is left to LoadWordRecords, which writes a count of
    // zero.
    EXPECT_FALSE(SaveWordRecords(dir.file(), table)) << "no file, nothing written";
    EXPECT_FALSE(fileExists(dir.file()));

    ASSERT_TRUE(LoadWordRecords(dir.file(), table));
    EXPECT_EQ(*readFile(dir.file()), (Bytes{0, 0, 0, 0}));
    EXPECT_TRUE(table.entries.empty());

    table.entries = {entry(7, "apple", 1), entry(9, "banana"), entry(7, "cherry", 0)};
    ASSERT_TRUE(SaveWordRecords(dir.file(), table));
    EXPECT_EQ(fileSizeOf(dir.file()), 4 + 3 * 23);
    EXPECT_FALSE(fileExists(dir.root / "user.whr.part"));

    WordRecordTable again;
    ASSERT_TRUE(LoadWordRecords(dir.file(), again));
    // The books stand in the order in which they first appear. Book 7 counts as owned because
    // "apple" is, although "cherry" of the same book is not.
    EXPECT_EQ(again.entries, table.entries);
    // A book's flag is that of its first entry.
    EXPECT_EQ(again.books, (std::vector<WordBook>{{7, true}, {9, false}}));

    table.entries.resize(1);  // a shorter table leaves no old records behind
    ASSERT_TRUE(SaveWordRecords(dir.file(), table));
    EXPECT_EQ(fileSizeOf(dir.file()), 4 + 23);
}

TEST(WordRecordFile, UnreadableFileGivesAnEmptyTable) {
    WordTempDir dir;
    ASSERT_TRUE(writeFile(dir.file(), Bytes{1, 2}));
    WordRecordTable table;
    // Filled beforehand to show that a failed load clears old entries instead of leaving them in
    // the table.
    table.entries = {entry(1, "x")};
    EXPECT_FALSE(LoadWordRecords(dir.file(), table));
    EXPECT_TRUE(table.entries.empty());
    EXPECT_TRUE(table.books.empty());
}

TEST(WordRecordFile, SetWordListOwnedSwitchesTheBookAndAllItsEntries) {
    WordRecordTable t;
    t.entries = {entry(7, "a", 0), entry(9, "b", 1), entry(7, "c", 1)};
    // Book 7 starts as not owned, taken from its first entry "a", although "c" has the flag set.
    // Switching the book on must bring both entries and the book into line.
    t.books = collectWordBooks(t.entries);
    SetWordListOwned(t, 7, true);
    EXPECT_EQ(t.entries[0].inMyBank, 1);
    EXPECT_EQ(t.entries[2].inMyBank, 1);
    EXPECT_EQ(t.books[0], (WordBook{7, true}));
    SetWordListOwned(t, 9, false);
    EXPECT_EQ(t.entries[1].inMyBank, 0);
    EXPECT_EQ(t.books[1], (WordBook{9, false}));
    EXPECT_EQ(t.entries[0].inMyBank, 1) << "other books keep their flags";
}
