/*
 * Checks the word file format, the linking of a book's words to the learner's word table, and the
 * drill lists made from both. The format tests build a valid file in memory, overwrite single
 * numbers with putI32 and look at what parseWordFile makes of it. The loading tests call
 * LoadWordFile, which ties each record to a table entry through entryIndex, adds entries for new
 * words, saves user.whr and rebuilds the drill list. The table has to be loaded before a book,
 * which SetUp does.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "common/Files.h"
#include "library/WordFile.h"

using namespace zelk;

namespace {

// The process ID and test name keep tests that run side by side out of each other's folders.
// current_test_info() is null outside a running test, so create this only in a test or its
// fixture.
struct WordFileTempDir {
    fs::path root = fs::temp_directory_path() / ("zelk-words-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    WordFileTempDir() { fs::create_directories(root); }
    ~WordFileTempDir() { fs::remove_all(root); }
};

// The sound bytes start at the word's length, so "apple" and "banana" get different sounds and a
// mix-up is noticed. soundBytes of 0 makes a record that the reader drops. The meaning is given as
// raw GBK bytes.
WordFileWord word(std::string w, std::int32_t lesson = 1, std::size_t soundBytes = 16) {
    Bytes sound(soundBytes);
    for (std::size_t i = 0; i < soundBytes; ++i) sound[i] = static_cast<std::uint8_t>(w.size() + i);
    return {w, "/" + w + "/", "\xD2\xE2\xCB\xBC " + w, lesson, sound};  // "意思 <word>"
}

// For words that must be accepted; tests that expect a refusal call buildWordFile directly.
Bytes build(const std::vector<WordFileWord>& words) {
    auto b = buildWordFile(words);
    EXPECT_TRUE(b);
    return b ? *b : Bytes{};
}

void putI32(Bytes& b, std::size_t at, std::int32_t v) {
    // Writes the lowest byte first: 3001 is 0x0BB9 and becomes B9 0B 00 00. The cast to unsigned
    // makes -1 come out as four FF bytes.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}
// Both arguments count from 0. The tests use field 2 for the word line, 3 for the phonetic line, 5
// for the start of the sound and 6 for its size.
std::size_t recordField(int record0, int field) { return kWordFileHeaderSize + kWordRecordSize * record0 + 4 * field; }

std::vector<std::string> keysOf(const WordRecordTable& t) {
    std::vector<std::string> k;
    for (const auto& e : t.entries) k.push_back(e.key);
    return k;
}

// The word table after loading: sorted, and every linked record's entry names it.
void expectConsistent(const WordTrainerData& d) {
    // Equal neighbours are allowed, because several books or records can share a key.
    for (std::size_t i = 1; i < d.table.entries.size(); ++i)
        EXPECT_LE(compareWordKeys(d.table.entries[i - 1].key, d.table.entries[i].key), 0) << i;
    for (std::size_t k = 0; k < d.wordFile.records.size(); ++k) {
        const WordRecord& r = d.wordFile.records[k];
        // A negative index marks a record without an entry, so there is nothing to compare.
        if (r.entryIndex < 0) continue;
        const WordEntry& e = d.table.entries.at(static_cast<std::size_t>(r.entryIndex));
        EXPECT_EQ(e.book, d.book);
        // Record numbers count from 1, while k counts from 0.
        EXPECT_EQ(e.recordNumber, k + 1);
        EXPECT_EQ(e.key, wordKey(d.wordFile.line(r.wordLine)));
    }
}

}  // namespace

TEST(WordFileFormat, WriterAndReaderAgree) {
    std::vector<WordFileWord> words = {word("apple", 3), word("banana", 4, 100)};
    auto file = parseWordFile(build(words));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->records.size(), 2u);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const WordRecord& r = file->records[i];
        EXPECT_EQ(file->line(r.wordLine), words[i].word);
        EXPECT_EQ(file->line(r.phoneticLine), words[i].phonetic);
        EXPECT_EQ(file->line(r.meaningLine), words[i].meaning);
        EXPECT_EQ(r.lessonId, words[i].lessonId);
        // Parsing alone links nothing; entryIndex stays -1 until LoadWordFile has found or added
        // the entry.
        EXPECT_EQ(r.entryIndex, -1);
        EXPECT_TRUE(file->soundInFile(r));
    }

    WordFileTempDir dir;
    fs::path path = dir.root / wordFileName(42);
    EXPECT_EQ(path.filename(), "Word0042.zelk");
    ASSERT_TRUE(writeWordFile(path, words));
    auto onDisk = readWordFile(path);
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(readWordSound(path, *onDisk, onDisk->records[1]), words[1].sound);
}

TEST(WordFileFormat, WriterRefusesWhatWouldShiftOrOverflowTheRecords) {
    std::string why;
    // Records refer to their texts by line number. A line break inside a word would add a line and
    // shift the texts of what follows.
    EXPECT_FALSE(buildWordFile({word("two\r\nlines")}, &why));
    EXPECT_FALSE(why.empty());
    // 3001 is one above the limit and 3000 is just allowed.
    std::vector<WordFileWord> many(3001, word("w", 1, 1));
    EXPECT_FALSE(buildWordFile(many));
    many.resize(3000);
    EXPECT_TRUE(buildWordFile(many));
}

TEST(WordFileFormat, RecordsWithoutSoundAreDroppedAndLaterOnesMoveUp) {
    Bytes b = build({word("zero"), word("one"), word("minus"), word("three")});
    // A sound size of 0 and a negative one are treated alike. The remaining records keep their own
    // line numbers, so "one" and "three" still find their texts after moving up.
    putI32(b, recordField(0, 6), 0);
    putI32(b, recordField(2, 6), -5);
    auto file = parseWordFile(b);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->records.size(), 2u);
    EXPECT_EQ(file->droppedRecords, 2);
    EXPECT_EQ(file->line(file->records[0].wordLine), "one");
    EXPECT_EQ(file->line(file->records[1].wordLine), "three");
}

TEST(WordFileFormat, DamagedHeadersAreRefused) {
    Bytes good = build({word("apple"), word("pear")});
    // The header is twelve bytes: the record count at 0, the start of the text block at 4 and its
    // size at 8. Each case breaks one of them in a fresh copy, or cuts the header to eleven bytes.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"count above 3000", [](Bytes& b) { putI32(b, 0, 3001); }},
        {"negative count", [](Bytes& b) { putI32(b, 0, -1); }},
        {"records beyond the end", [](Bytes& b) { putI32(b, 0, 100); }},
        {"text block beyond the end", [](Bytes& b) { putI32(b, 8, static_cast<std::int32_t>(b.size())); }},
        {"text offset beyond the end", [](Bytes& b) { putI32(b, 4, -16); }},
        {"shorter than the header", [](Bytes& b) { b.resize(11); }},
    };
    for (const auto& c : cases) {
        Bytes b = good;
        c.damage(b);
        std::string why;
        EXPECT_FALSE(parseWordFile(b, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST(WordFileFormat, LinesAndSoundsOutsideTheirBlocksAreEmpty) {
    Bytes b = build({word("apple"), word("pear")});
    putI32(b, recordField(0, 2), 99);           // word line beyond the text block
    putI32(b, recordField(0, 3), -1);           // phonetic line before it
    // The sound is 16 bytes long but now starts 4 bytes before the end, so 12 bytes are missing.
    // Such damage costs one record its sound and doesn't make the whole file unreadable.
    putI32(b, recordField(1, 5), static_cast<std::int32_t>(b.size()) - 4);  // sound runs past the end
    auto file = parseWordFile(b);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->line(file->records[0].wordLine), "");
    EXPECT_EQ(file->line(file->records[0].phoneticLine), "");
    EXPECT_FALSE(file->soundInFile(file->records[1]));

    WordFileTempDir dir;
    ASSERT_TRUE(writeFile(dir.root / "w.zelk", b));
    EXPECT_FALSE(readWordSound(dir.root / "w.zelk", *file, file->records[1]));
}

class LoadWordFileTest : public ::testing::Test {
protected:
    // user.whr doesn't exist yet. LoadWordRecords must accept that as an empty table, as on a
    // first start.
    void SetUp() override {
        fs::create_directories(dir.root / "MyBook");
        data.recordsFile = dir.root / "user.whr";
        ASSERT_TRUE(LoadWordRecords(data.recordsFile, data.table));
    }
    fs::path writeBook(std::uint16_t book, const std::vector<WordFileWord>& words) {
        fs::path p = dir.root / "MyBook" / wordFileName(book);
        EXPECT_TRUE(writeWordFile(p, words));
        return p;
    }
    // Reads user.whr into a separate table, to compare what was saved with what is in memory.
    WordRecordTable reloadRecords() {
        WordRecordTable t;
        EXPECT_TRUE(LoadWordRecords(data.recordsFile, t));
        return t;
    }

    WordFileTempDir dir;
    WordTrainerData data;
};

TEST_F(LoadWordFileTest, MissingOrRefusedFileChangesNothing) {
    // An entry lists book, lesson ID, record number, word bank flag, spelling score, meaning score
    // and key.
    data.table.entries = {WordEntry{1, 1, 1, 0, 0, 0, "old"}};
    EXPECT_FALSE(LoadWordFile(data, dir.root / "MyBook" / "Word0009.zelk", 9));
    // These twelve bytes are a complete header with a count of 2147483647, so the limit on the
    // count has to refuse it.
    ASSERT_TRUE(writeFile(dir.root / "bad.zelk", Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(LoadWordFile(data, dir.root / "bad.zelk", 9));
    EXPECT_FALSE(data.loaded);
    EXPECT_EQ(data.table.entries.size(), 1u);
}

TEST_F(LoadWordFileTest, NewBookEntersSortedWithoutRegardToCaseAndJoinsTheWordBank) {
    data.table.entries = {WordEntry{7, 70, 1, 0, 40, 12, "Apple"}, WordEntry{7, 70, 2, 0, 0, 0, "cherry"}};
    data.table.books = collectWordBooks(data.table.entries);
    data.range = 1234;  // a lesson range
    // "international" has 13 characters and its key keeps the first 11, "internation". The words
    // are out of order on purpose, so that sorting separates table position from record number.
    fs::path p = writeBook(9, {word("zebra", 91), word("banana", 92), word("APPLE", 91), word("international", 92)});

    ASSERT_TRUE(LoadWordFile(data, p, 9));
    // Equal keys: the new entry goes after the existing one.
    EXPECT_EQ(keysOf(data.table), (std::vector<std::string>{"Apple", "APPLE", "banana", "cherry", "internation", "zebra"}));
    expectConsistent(data);
    for (const auto& r : data.wordFile.records) EXPECT_GE(r.entryIndex, 0);
    // A new book enters with its word bank flag set, and so do its entries. Book 7 keeps its
    // cleared flag.
    EXPECT_EQ(data.table.books, (std::vector<WordBook>{{7, false}, {9, true}}));
    for (const auto& e : data.table.entries) EXPECT_EQ(e.inMyBank, e.book == 9 ? 1 : 0) << e.key;
    // "APPLE" stands second in the table but is still record 3 of its file.
    EXPECT_EQ(data.table.entries[1].recordNumber, 3);
    EXPECT_EQ(data.table.entries[1].lessonId, 91);

    // The lesson range set above belonged to another selection, so loading a book switches to the
    // whole book.
    EXPECT_EQ(data.range, kRangeThisBook);
    EXPECT_EQ(data.drill.entries.size(), 4u);
    EXPECT_EQ(reloadRecords().entries, data.table.entries) << "user.whr written";

    // Loading it again adds nothing: every record finds its entry by number and key.
    auto before = data.table.entries;
    ASSERT_TRUE(LoadWordFile(data, p, 9));
    EXPECT_EQ(data.table.entries, before);
    expectConsistent(data);
}

TEST_F(LoadWordFileTest, LinksByRecordNumberAndTheFirst11Characters) {
    // The learner's scores for record 1 "internation..." and record 2 "cat".
    data.table.entries = {WordEntry{9, 1, 2, 1, 33, 44, "cat"}, WordEntry{9, 1, 1, 1, 55, 66, "internation"}};
    data.table.books = collectWordBooks(data.table.entries);
    // The file now has "internationally" at 1 and "dog" in place of "cat" at 2.
    fs::path p = writeBook(9, {word("internationally"), word("dog")});
    ASSERT_TRUE(LoadWordFile(data, p, 9));
    // A link needs both the number and the key to match. "dog" has number 2 like "cat" but another
    // key, so it gets its own entry, and "cat" stays in the table.
    EXPECT_EQ(keysOf(data.table), (std::vector<std::string>{"cat", "dog", "internation"}));
    expectConsistent(data);
    const WordEntry& first = data.table.entries[static_cast<std::size_t>(data.wordFile.records[0].entryIndex)];
    EXPECT_EQ(first.spellScore, 55) << "scores kept for the linked word";
    const WordEntry& dog = data.table.entries[static_cast<std::size_t>(data.wordFile.records[1].entryIndex)];
    EXPECT_EQ(dog.key, "dog");
    EXPECT_EQ(dog.spellScore, 0);
    EXPECT_EQ(dog.inMyBank, 1) << "a new word of a book in the word bank is in it too";
}

TEST_F(LoadWordFileTest, KnownBookKeepsItsFlagAndABookWithoutNewEntriesIsNotAdded) {
    data.table.entries = {WordEntry{9, 1, 1, 0, 0, 0, "apple"}};
    data.table.books = collectWordBooks(data.table.entries);
    ASSERT_TRUE(LoadWordFile(data, writeBook(9, {word("apple"), word("pear")}), 9));
    // The known book is outside the word bank, so its new word "pear" must not be flagged either.
    EXPECT_EQ(data.table.books, (std::vector<WordBook>{{9, false}}));
    for (const auto& e : data.table.entries) EXPECT_EQ(e.inMyBank, 0);

    // Book 5: no record has a sound, so no entry is added and the book stays out.
    ASSERT_TRUE(LoadWordFile(data, writeBook(5, {word("x", 1, 0), word("y", 1, 0)}), 5));
    // The load succeeds although no record is left, and findBook gives -1 for an unlisted book.
    EXPECT_EQ(data.table.findBook(5), -1);
    EXPECT_TRUE(data.wordFile.records.empty());
}

TEST_F(LoadWordFileTest, RecordWithoutWordLineGetsNoEntryAndTheTableDoesNotGrow) {
    fs::path p = writeBook(9, {word("apple"), word("pear")});
    Bytes b = *readFile(p);
    putI32(b, recordField(1, 2), 500);
    ASSERT_TRUE(writeFile(p, b));
    // An entry for the empty word could pile up with each load, which is why the table is checked
    // over three rounds.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(LoadWordFile(data, p, 9));
        EXPECT_EQ(keysOf(data.table), std::vector<std::string>{"apple"});
        EXPECT_EQ(data.wordFile.records[1].entryIndex, -1);
    }
    EXPECT_EQ(data.drill.entries.size(), 1u);
}

TEST_F(LoadWordFileTest, DroppedRecordShiftsTheNumbersOfLaterWords) {
    fs::path p = writeBook(9, {word("apple"), word("quiet", 1, 0), word("river")});
    ASSERT_TRUE(LoadWordFile(data, p, 9));
    ASSERT_EQ(data.wordFile.records.size(), 2u);
    const WordEntry& river = data.table.entries[static_cast<std::size_t>(data.wordFile.records[1].entryIndex)];
    EXPECT_EQ(river.key, "river");
    // "river" is third in the file, but numbers are given after the record without sound is
    // dropped, so it gets 2.
    EXPECT_EQ(river.recordNumber, 2);
}

TEST(DrillList, RangesAndCounters) {
    WordRecordTable t;
    // index: 0      1      2      3      4
    t.entries = {WordEntry{9, 20, 2, 1, 10, 0, "a"}, WordEntry{7, 10, 5, 1, 30, 9, "b"},
                 WordEntry{9, 10, 1, 1, 9, 30, "c"}, WordEntry{9, 20, 3, 0, 29, 10, "d"},
                 WordEntry{7, 10, 4, 1, 0, 0, "e"}};
    WordFile f;  // book 9: records 1..3
    // A record here gives its entry index and then its lesson ID.
    f.records = {WordRecord{2, 10}, WordRecord{0, 20}, WordRecord{3, 20}};

    DrillList book = buildDrillList(kRangeThisBook, t, f);
    // The list holds table indexes in the order of the file's records, not in table order.
    EXPECT_EQ(book.entries, (std::vector<int>{2, 0, 3}));
    // A score counts as learned from 10 and as mastered from 30: spelling 9 and 29 just miss these
    // marks. A mastered word also counts as learned.
    EXPECT_EQ(book.learned, (std::array<int, 2>{2, 2}));  // spelling 10, 29; meaning 30, 10
    EXPECT_EQ(book.mastered, (std::array<int, 2>{0, 1}));
    EXPECT_EQ(book.listPosition, -1);

    // A range that is not one of the named ones is a lesson ID. Lesson 20 has the second and third
    // record, linked to entries 0 and 3.
    EXPECT_EQ(buildDrillList(20, t, f).entries, (std::vector<int>{0, 3}));
    // Word bank: flagged entries by lesson ID, then record number, over all books.
    EXPECT_EQ(buildDrillList(kRangeMyWordBank, t, f).entries, (std::vector<int>{2, 4, 1, 0}));

    // The table has five entries, so index 17 must be checked before it is used. The -1 below is a
    // record that was never linked.
    f.records.push_back(WordRecord{17, 20});  // a link outside the table is skipped
    f.records.push_back(WordRecord{-1, 20});
    EXPECT_EQ(buildDrillList(20, t, f).entries, (std::vector<int>{0, 3}));
}
