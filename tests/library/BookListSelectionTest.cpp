// Choosing the current book list, its download server, and the grid rows.
#include <gtest/gtest.h>

#include "BookListFixtures.h"
#include "library/BookListSelection.h"
#include "library/ServiceDefaults.h"

namespace zelk {
namespace {

using test::makeBookList;
using test::ScratchDataDir;

// The order is the fastest server, then the saved one, then the first line of the list, then the
// built-in line. Fastest and saved count only if they equal a listed line in full and carry a
// label. The first line is the only one tried by position: with {unlabelled, a} the result is the
// built-in line, although a would have a label.
TEST(MediaServerChoice, FollowsFastestThenSavedThenTheListsFirstLine) {
    const std::string a = "[A]http://a.example/m/";
    const std::string b = "[B]http://b.example/m/";
    const std::string unlabelled = "http://c.example/m/";
    // Taken from the function rather than spelled out, so the expected value follows whatever
    // hosts are currently set.
    const std::string builtIn = builtInFileServerLine(1);
    struct Case {
        const char* what;
        std::string fastest, saved;
        std::vector<std::string> lines;
        std::string expected;
    };
    const Case cases[] = {
        {"fastest listed", b, a, {a, b}, b},
        {"fastest not listed, saved listed", "[X]http://x/", b, {a, b}, b},
        {"fastest without label", "[]http://a.example/m/", b, {"[]http://a.example/m/", b}, b},
        {"fastest only a prefix of a line", "[A]http://a.example", "", {a}, a},
        {"neither listed: first line with label", "[X]http://x/", "[Y]http://y/", {a, b}, a},
        {"nothing known: first line", "", "", {b, a}, b},
        {"first line unlabelled: built-in", "", "", {unlabelled, a}, builtIn},
        {"no server lines: built-in", "", a, {}, builtIn},
        {"saved without label, listed", "", unlabelled, {unlabelled, a}, builtIn},
        {"label without closing bracket", "", "[A http://a/", {"[A http://a/"}, builtIn},
        {"label after text", "", "x[L]http://l/", {"x[L]http://l/"}, "x[L]http://l/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseMediaServer(c.fastest, c.saved, c.lines), c.expected) << c.what;

    // The settings store keeps at most 199 bytes.
    const std::string longLine = "[L]http://l.example/" + std::string(300, 'p');
    // The line has 320 bytes, 20 of address and 300 of 'p', and the result keeps the 20 and 179 of
    // the 'p'. Matching it as fastest or taking it as first line gives the same text, so this pins
    // the length and not the order.
    EXPECT_EQ(chooseMediaServer(longLine, "", {longLine}), longLine.substr(0, 199));
}

// The label is the text between a '[' and the next ']' behind it. In "a]b[c]d" the earlier ']' is
// skipped, which gives "c". A missing bracket and an empty label both give an empty string, and
// chooseMediaServer treats the two alike.
TEST(MediaServerChoice, LabelRules) {
    EXPECT_EQ(serverLabel("[zelk]http://x"), "zelk");
    EXPECT_EQ(serverLabel("http://x"), "");
    EXPECT_EQ(serverLabel("[open"), "");
    EXPECT_EQ(serverLabel("a]b[c]d"), "c");
    EXPECT_EQ(serverLabel("[]x"), "");
}

TEST(MediaServerChoice, BuiltInLinesFollowTheHostSettings) {
    // The hosts are shared by the whole process, so the old values are kept here and put back at
    // the end.
    ServiceHosts saved = serviceHosts();
    ServiceHosts hosts = saved;
    hosts.fileServers[0] = "media.test";
    setServiceHosts(hosts);
    EXPECT_EQ(builtInFileServerLine(1), utf8ToGbkLossy("[zelk北京联通]") + "http://media.test/zelk_ForProduct/zelkMediaFile/");
    EXPECT_EQ(builtInServiceUrls()[0], "http://media.test/zelk_ForProduct/zelk_Check_Upload.asp");
    EXPECT_EQ(builtInServiceUrls().size(), 5u);
    EXPECT_EQ(clientServiceUrls().size(), 5u);
    // The checks above are EXPECT, which go on after a failure, so this line is still reached. An
    // ASSERT among them would return early and leave media.test set for later tests.
    setServiceHosts(saved);
}

class SelectBookListTest : public ::testing::Test {
protected:
    // Writes Lib/<name> as a list with this ListID, or a damaged one for -1.
    void put(const std::string& name, std::int32_t listId) {
        // A hundred zero bytes are fewer than the 390 of a list header, so the reader refuses such
        // a file and the selection moves on.
        Bytes data = listId >= 0 ? encodeBookList(makeBookList(listId, 1)) : Bytes(100, 0);
        // ASSERT_TRUE returns from this helper only; the calling test carries on after a failed
        // write, with the failure recorded.
        ASSERT_TRUE(writeFile(dir / ("lib/" + name), data));
    }
    std::int32_t select(int mode, const fs::path& path = {}) {
        // The -99 is a marker: if it comes back, no file was loaded and the held list was left as
        // it was.
        current.list.listId = -99;
        selectBookList(mode, path, current, {dir.appDir(), {}}, library, servers);
        return current.list.listId;
    }
    ScratchDataDir dir;
    // These three persist between select() calls within one test, so a second call sees the server
    // and list chosen by the first. Each TEST_F gets a fresh fixture.
    CurrentBookList current;
    LessonLibrary library;
    MediaServerState servers;
};

// Mode 0 tries CurrentList, MyList and DefaultList in that order. An absent file and a damaged one
// are handled the same way: the next file gets its turn.
TEST_F(SelectBookListTest, StartUpChainFallsBackInOrder) {
    struct Case {
        const char* what;
        std::int32_t currentList, myList, defaultList;  // -2 absent, -1 damaged
        std::int32_t expected;
    };
    const Case cases[] = {
        {"current list", 1, 2, 3, 1},
        {"current damaged: mine", -1, 2, 3, 2},
        {"current and mine damaged: default", -1, -1, 3, 3},
        {"current damaged, no mine: default", -1, -2, 3, 3},
        {"no current: mine", -2, 2, 3, 2},
        {"no current, mine damaged: default", -2, -1, 3, 3},
        {"only default", -2, -2, 3, 3},
        {"nothing loads: the held list stays", -2, -2, -2, -99},
    };
    for (const Case& c : cases) {
        // The folder is shared by all rows, so files left by the row before would otherwise stand
        // in for ones this row declares absent.
        for (const char* name : {"CurrentList.zelk", "MyList.zelk", "DefaultList.zelk"}) removeFile(dir / ("lib/" + std::string(name)));
        if (c.currentList != -2) put("CurrentList.zelk", c.currentList);
        if (c.myList != -2) put("MyList.zelk", c.myList);
        if (c.defaultList != -2) put("DefaultList.zelk", c.defaultList);
        EXPECT_EQ(select(0), c.expected) << c.what;
    }
}

// Mode 2 loads the given path and falls back to the default list. CurrentList is present with ID 1
// to show that it is not part of this fallback; modes 1 and 7 also end at the default list.
TEST_F(SelectBookListTest, NamedFileThenDefault) {
    put("DefaultList.zelk", 3);
    put("CurrentList.zelk", 1);
    fs::path named = dir / "temp/List0044.zelk";
    ASSERT_TRUE(writeFile(named, encodeBookList(makeBookList(44, 2))));
    EXPECT_EQ(select(2, named), 44);
    EXPECT_EQ(current.list.path, named.string());
    EXPECT_EQ(current.rows.size(), 2u);
    EXPECT_EQ(select(2, dir / "temp/none.zelk"), 3);
    EXPECT_EQ(select(1), 3);
    EXPECT_EQ(select(7), 3);
}

TEST_F(SelectBookListTest, ChoosesTheServerOfTheNewList) {
    put("DefaultList.zelk", 3);
    // No line of the list matches this address, so the first line has to replace it.
    servers.media = "[gone]http://gone/";
    select(1);
    EXPECT_EQ(servers.media, current.list.fileServerLines.front());
    // The server chosen by the first call is still listed, yet the fastest one takes precedence
    // over it.
    servers.fastest = current.list.fileServerLines[1];
    select(1);
    EXPECT_EQ(servers.media, current.list.fileServerLines[1]);
}

// Rows are matched to the library by lesson ID, and the first lesson with that ID supplies all the
// study values, even if a later duplicate has a newer version.
TEST_F(SelectBookListTest, RowsTakeLibraryIndexVersionAndStudyOfTheFirstMatch) {
    BookList list = makeBookList(5, 3);
    list.entries[0].title = std::string(99, 'a') + utf8ToGbkLossy("中文");  // the character straddles byte 100
    list.entries[2].title = std::string(150, 'b');
    fs::path file = dir / "temp/List0005.zelk";
    ASSERT_TRUE(writeFile(file, encodeBookList(list)));

    auto lesson = [](std::int32_t id, DateTime version, std::uint16_t points) {
        LessonTableEntry l;
        l.record.lessonId = id;
        l.version = version;
        l.study = freshStudyRecord(id, encodeDateTime(2026, 3, 4, 10, 0, 0));
        l.study.points = points;
        l.study.averageScore = 77;
        return l;
    };
    // An unrelated lesson goes first so that the match sits at vector index 1 and its row number,
    // 2, can be told from the index.
    library.lessons.push_back(lesson(1, 1, 1));
    library.lessons.push_back(lesson(list.entries[1].lessonId, 45100, 12));
    library.lessons.push_back(lesson(list.entries[1].lessonId, 46000, 99));  // a later duplicate
    // A zeroed time stamp marks a lesson that is in the library but was not studied; its row shows
    // 0 as last study.
    library.lessons[1].study.lastStudy = TimeStamp{};

    select(2, file);
    ASSERT_EQ(current.rows.size(), 3u);
    const BookListRow& missing = current.rows[0];
    // libraryIndex counts from 1, which leaves 0 free to mean that the lesson is not in the
    // library.
    EXPECT_EQ(missing.libraryIndex, 0);
    EXPECT_EQ(missing.state, kRowNotInLibrary);
    EXPECT_EQ(missing.points, 0);
    EXPECT_EQ(missing.version, 0);
    // The title has 103 bytes, 99 letters and two GBK characters of two bytes. A plain cut at 100
    // would keep half a character, so the row stops at 99; the 150 single-byte letters of the
    // third title are cut to exactly 100.
    EXPECT_EQ(missing.title, std::string(99, 'a'));
    EXPECT_EQ(missing.listId, 5);
    EXPECT_EQ(missing.fileName, list.entries[0].fileName);
    EXPECT_EQ(missing.sizeKb, list.entries[0].sizeKb);

    const BookListRow& found = current.rows[1];
    EXPECT_EQ(found.libraryIndex, 2);
    EXPECT_NE(found.state, kRowNotInLibrary);
    EXPECT_EQ(found.version, 45100);
    EXPECT_EQ(found.points, 12);
    EXPECT_EQ(found.averageScore, 77);
    EXPECT_EQ(found.lastStudy, 0);  // never studied
    EXPECT_EQ(current.rows[2].title.size(), 100u);

    library.lessons[1].study.lastStudy = toTimeStamp(encodeDateTime(2026, 3, 5, 8, 30, 0));
    // The rows are built anew from the changed library; current.rows still holds what the last
    // select() produced.
    auto rows = buildBookListRows(current.list, library);
    EXPECT_NEAR(rows[1].lastStudy, encodeDateTime(2026, 3, 5, 8, 30, 0), 1e-6);
}

// A missing and a damaged default list both give product ID 0, so callers that need to know
// whether a list was read have to look at loaded.
TEST_F(SelectBookListTest, DefaultProductIdIsTheDefaultListsId) {
    EXPECT_FALSE(readDefaultBookList(dir.appDir()).loaded);
    EXPECT_EQ(readDefaultBookList(dir.appDir()).productId(), 0);
    put("DefaultList.zelk", -1);
    EXPECT_EQ(readDefaultBookList(dir.appDir()).productId(), 0);
    put("DefaultList.zelk", 1234);
    DefaultBookList found = readDefaultBookList(dir.appDir());
    EXPECT_TRUE(found.loaded);
    EXPECT_EQ(found.productId(), 1234);
    EXPECT_EQ(found.list.entries.size(), 1u);
}

}  // namespace
}  // namespace zelk
