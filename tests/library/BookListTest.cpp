// Book list files: reader limits, the writer, the learner's list and the word file check.
#include <gtest/gtest.h>

#include "BookListFixtures.h"
#include "library/BookList.h"
#include "library/ServiceDefaults.h"

namespace zelk {
namespace {

using test::gbk;
using test::makeBookList;
using test::makeEntry;
using test::ScratchDataDir;

// Writes v in little-endian order over four existing bytes: 300 becomes 2C 01 00 00. There is no
// bounds check, so at + 4 must not exceed the size of the data.
void patch32(Bytes& data, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Reads back what patch32 and the list writer store, through the same ByteReader type the library
// offers, so header fields can be checked by offset without parsing the file.
std::uint32_t read32(const Bytes& data, std::size_t at) {
    ByteReader r(data);
    r.seek(at);
    return r.u32();
}

// The magic is a length byte followed by 15 bytes of text padded with zeros. Passing lengthByte
// stores a length that disagrees with the text; left at -1, the length follows the string.
void setMagic(Bytes& data, const std::string& magic, int lengthByte = -1) {
    data[0] = static_cast<std::uint8_t>(lengthByte >= 0 ? lengthByte : static_cast<int>(magic.size()));
    for (std::size_t i = 0; i < 15; ++i) data[1 + i] = i < magic.size() ? static_cast<std::uint8_t>(magic[i]) : 0;
}

TEST(BookListFile, WriterAndReaderAgreeOnEveryField) {
    BookList list = makeBookList(42, 3);
    list.wordFileFlag = 1;
    list.values[0] = 12345;
    list.entries[1].title = gbk("第二课 问候");
    list.entries[2].version = 46000.5;
    // The picture has to be a real JPEG, because the size check below looks at the decoded image.
    Bytes picture = test::smallJpeg(24, 16);
    ASSERT_FALSE(picture.empty());

    Bytes file = encodeBookList(list, picture);
    BookListParse p = parseBookList(file);
    ASSERT_EQ(p.status, BookListStatus::Ok) << p.why;
    const BookList& got = p.list;
    EXPECT_EQ(got.magic, "zelk_List");
    EXPECT_EQ(got.listId, 42);
    EXPECT_EQ(got.title, list.title);
    EXPECT_EQ(got.wordFileFlag, 1);
    EXPECT_EQ(got.values[0], 12345);
    EXPECT_EQ(got.fileServerLines, list.fileServerLines);
    EXPECT_EQ(got.serviceUrlLines, list.serviceUrlLines);
    ASSERT_EQ(got.entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got.entries[i].lessonId, list.entries[i].lessonId);
        EXPECT_EQ(got.entries[i].title, list.entries[i].title);
        EXPECT_EQ(got.entries[i].version, list.entries[i].version);
        EXPECT_EQ(got.entries[i].sizeKb, list.entries[i].sizeKb);
        EXPECT_EQ(got.entries[i].fileName, list.entries[i].fileName);
    }
    EXPECT_EQ(got.titlePicture.size(), QSize(24, 16));
    // pictureSize counts the encoded bytes in the file, not pixels.
    EXPECT_EQ(got.pictureSize, picture.size());

    // The entry layout: 259 bytes, the constant 1 at 238, zeros behind it.
    const std::size_t e0 = got.entriesOffset;
    // The entries are the last section, so the file ends right behind them: three entries take 777
    // bytes.
    EXPECT_EQ(file.size(), e0 + 3 * kLessonEntrySize);
    EXPECT_EQ(file[e0 + 238], 1);
    for (std::size_t i = 239; i < 259; ++i) EXPECT_EQ(file[e0 + i], 0) << i;
    // Byte 217 of an entry holds the length of its file name, stored in front of the text like the
    // length of the magic.
    EXPECT_EQ(file[e0 + 217], list.entries[0].fileName.size());
}

// Loading ignores case but compares the whole string with its length, so one extra space or one
// missing letter is enough to refuse the file. isExactBookListMagic is the stricter test that also
// looks at case.
TEST(BookListFile, MagicIsComparedWithoutCaseWhenLoading) {
    struct Case {
        std::string magic;
        int lengthByte;
        bool loads;
        bool exact;
    };
    const Case cases[] = {
        {"zelk_List", -1, true, true},  {"ZELK_LIST", -1, true, false}, {"Zelk_list", -1, true, false},
        {"zelk_Lisx", -1, false, false}, {"zelk_List ", -1, false, false}, {"zelk_Lis", -1, false, false},
        {"zelk_List", 0, false, false},  {"zelk_List", 200, false, false},  // clamped to 15 bytes of padding
    };
    Bytes base = encodeBookList(makeBookList(7, 2));
    for (const Case& c : cases) {
        // Each row starts from an untouched copy, so a changed length byte or letter does not
        // carry over to the next row.
        Bytes data = base;
        setMagic(data, c.magic, c.lengthByte);
        BookListParse p = parseBookList(data);
        EXPECT_EQ(p.status == BookListStatus::Ok, c.loads) << c.magic << " / " << c.lengthByte;
        if (c.loads) {
            EXPECT_EQ(isExactBookListMagic(p.list.magic), c.exact) << c.magic;
        } else {
            // A wrong magic has its own status, distinct from Damaged, because loadBookList treats
            // the held list differently in the two cases.
            EXPECT_EQ(p.status, BookListStatus::ForeignMagic) << c.magic;
        }
    }
}

TEST(BookListFile, HeaderOnlyFileIsAnEmptyList) {
    ScratchDataDir dir;
    BookList empty;
    empty.listId = 9;
    empty.title = "Empty";
    Bytes data = encodeBookList(empty);
    // With no addresses, servers, picture or entries the writer adds nothing behind the header, so
    // 390 bytes is the smallest file that loads.
    ASSERT_EQ(data.size(), 390u);
    fs::path file = dir / "temp/List0009.zelk";
    ASSERT_TRUE(writeFile(file, data));

    // The held list starts with four entries and its own servers, so the checks below also show
    // that nothing of the old list survives a successful load.
    BookList held = makeBookList(3, 4);
    ASSERT_TRUE(loadBookList(held, file, {dir.appDir(), {}}));
    EXPECT_EQ(held.listId, 9);
    EXPECT_TRUE(held.entries.empty());
    EXPECT_TRUE(held.fileServerLines.empty());
    EXPECT_TRUE(held.titlePicture.isNull());
    // A file without service addresses does not leave the list without any: loading fills in the
    // built-in ones.
    EXPECT_EQ(held.serviceUrlLines, builtInServiceUrls());
    EXPECT_EQ(held.path, file.string());

    // One byte fewer: refused and nothing changes.
    data.pop_back();
    ASSERT_TRUE(writeFile(file, data));
    BookList before = held;
    EXPECT_FALSE(loadBookList(held, file, {dir.appDir(), {}}));
    EXPECT_EQ(held.listId, 9);
    EXPECT_EQ(held.path, before.path);
    // A missing file is handled like one that is too short: false is returned and the held list
    // keeps its ID.
    EXPECT_FALSE(loadBookList(held, dir / "temp/missing.zelk", {dir.appDir(), {}}));
    EXPECT_EQ(held.listId, 9);
}

// One header field is made wrong at a time. A section that does not fit into the file refuses the
// whole file, even if the other sections could still be read.
TEST(BookListFile, DamagedFilesAreRefusedWholeAndLeaveTheHeldList) {
    const BookList source = makeBookList(5, 3);
    const Bytes good = encodeBookList(source, test::smallJpeg());
    const BookListParse ref = parseBookList(good);
    ASSERT_EQ(ref.status, BookListStatus::Ok);
    const std::uint32_t size = static_cast<std::uint32_t>(good.size());
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    };
    // The fields lie in pairs: 318 is the size of the address section, 322 and 326 are offset and
    // size of the picture, 330 and 334 are count and offset of the entries, and 338 is the server
    // offset. In the third row three entries of 259 bytes would end 260 bytes behind the file. In
    // the last row a 32-bit sum would wrap: 0xffffffff plus a size of 1000 gives 999, which looks
    // as if it fitted.
    const Case cases[] = {
        {"count 301", 330, 301},
        {"count negative", 330, 0xffffffffu},
        {"entries run past the end", 334, size - 2 * 259 + 1},
        {"entries offset beyond the file", 334, size + 10},
        {"address section past the end", 318, size},
        {"server section offset huge", 338, 0xfffffff0u},
        {"picture size past the end", 326, size},
        {"picture offset wraps", 322, 0xffffffffu},
    };
    ScratchDataDir dir;
    for (const Case& c : cases) {
        Bytes data = good;
        patch32(data, c.at, c.value);
        EXPECT_EQ(parseBookList(data).status, BookListStatus::Damaged) << c.what;

        fs::path file = dir / "temp/damaged.zelk";
        ASSERT_TRUE(writeFile(file, data));
        // A recognisable held list, ID 77 with one entry, has to come through the failed load
        // unchanged.
        BookList held = makeBookList(77, 1);
        EXPECT_FALSE(loadBookList(held, file, {dir.appDir(), {}})) << c.what;
        EXPECT_EQ(held.listId, 77) << c.what;
        EXPECT_EQ(held.entries.size(), 1u) << c.what;
    }
    // Exactly 300 entries are fine; a count of 0 ignores the entries offset.
    BookList full = makeBookList(6, 300);
    EXPECT_EQ(parseBookList(encodeBookList(full)).list.entries.size(), 300u);
    Bytes none = encodeBookList(makeBookList(6, 0));
    // The count is 0, so this impossible offset is not used and must not make the file count as
    // damaged.
    patch32(none, 334, 0xfffffff0u);
    EXPECT_EQ(parseBookList(none).status, BookListStatus::Ok);
}

// The reader refuses more than 300 entries, so the writer has to stop there or it would produce
// files that cannot be loaded. Of 305 entries the first 300 are kept, and the last one written is
// entries[299].
TEST(BookListFile, WriterKeepsAtMost300Entries) {
    BookList list = makeBookList(8, 305);
    Bytes data = encodeBookList(list);
    EXPECT_EQ(read32(data, 330), 300u);
    BookListParse p = parseBookList(data);
    ASSERT_EQ(p.status, BookListStatus::Ok);
    EXPECT_EQ(p.list.entries.back().lessonId, list.entries[299].lessonId);
}

// Here the picture section lies properly inside the file and only its content is unusable. That
// costs the picture alone, whereas a picture offset or size outside the file refuses the whole
// list.
TEST(BookListFile, UndecodablePictureLeavesOnlyThePictureOut) {
    Bytes notJpeg(300, 0x5a);
    BookListParse p = parseBookList(encodeBookList(makeBookList(4, 2), notJpeg));
    ASSERT_EQ(p.status, BookListStatus::Ok) << p.why;
    EXPECT_TRUE(p.list.titlePicture.isNull());
    EXPECT_EQ(p.list.entries.size(), 2u);
}

// This failure differs from damage: loadBookList returns false but still resets the ID and empties
// the entries. A caller must therefore not take false to mean that the held list is intact.
TEST(BookListFile, ForeignMagicClearsTheHeldIdAndEntries) {
    ScratchDataDir dir;
    Bytes data = encodeBookList(makeBookList(12, 2));
    setMagic(data, "other_List");
    fs::path file = dir / "temp/foreign.zelk";
    ASSERT_TRUE(writeFile(file, data));
    BookList held = makeBookList(99, 5);
    EXPECT_FALSE(loadBookList(held, file, {dir.appDir(), {}}));
    EXPECT_EQ(held.listId, 0);
    EXPECT_TRUE(held.entries.empty());
}

TEST(BookListFile, SectionLinesAcceptEveryLineBreak) {
    BookList list = makeBookList(3, 0);
    // Without addresses the writer leaves that section out, which lets the last check tell an
    // absent section from one that was filled in by loading.
    list.serviceUrlLines.clear();
    Bytes data = encodeBookList(list);
    // Replace the server section with LF and lone CR breaks and no final break.
    const std::string text = "[a]http://a/\n[b]http://b/\r[c]http://c/";
    // The size is taken before the text is appended, so it is the position where the new section
    // begins.
    const auto offset = static_cast<std::uint32_t>(data.size());
    data.insert(data.end(), text.begin(), text.end());
    patch32(data, 338, offset);
    patch32(data, 342, static_cast<std::uint32_t>(text.size()));
    BookListParse p = parseBookList(data);
    ASSERT_EQ(p.status, BookListStatus::Ok) << p.why;
    // The last address has no line break behind it and still has to come out as a line.
    EXPECT_EQ(p.list.fileServerLines, (std::vector<std::string>{"[a]http://a/", "[b]http://b/", "[c]http://c/"}));
    EXPECT_TRUE(p.list.serviceUrlLines.empty());  // absent in the file; loading supplies the built-in ones
}

// values[0] holds the expected size of the word file in bytes, and 0 switches the check off. Any
// other value has to match exactly: for 64, both 63 and 65 bytes get the file deleted. With -1 no
// size can match, so the file goes as well.
TEST(BookListFile, WordFileOfAnotherSizeThanExpectedIsDeleted) {
    struct Case {
        std::int32_t expected;
        std::size_t actual;
        bool kept;
    };
    const Case cases[] = {{0, 10, true}, {0, 0, true}, {64, 64, true}, {64, 63, false}, {64, 65, false}, {-1, 4, false}};
    for (const Case& c : cases) {
        ScratchDataDir dir;
        BookList list = makeBookList(31, 1);
        list.values[0] = c.expected;
        fs::path file = dir / "temp/List0031.zelk";
        ASSERT_TRUE(writeFile(file, encodeBookList(list)));
        // The name comes from the list ID padded to four digits, so list 31 belongs to Word0031.
        fs::path word = dir / "temp/Word0031.zelk";
        ASSERT_TRUE(writeFile(word, Bytes(c.actual, 1)));

        fs::path asked;
        // The callback records the path it is given, and its answer ends up in hasWords. Since it
        // reports whether the file exists, it returns false once the size check has deleted the
        // file.
        BookListEnv env{dir.appDir(), [&](const fs::path& w) {
                            asked = w;
                            return fileExists(w);
                        }};
        BookList held;
        bool hasWords = false;
        ASSERT_TRUE(loadBookList(held, file, env, &hasWords));
        EXPECT_EQ(fileExists(word), c.kept) << c.expected << " / " << c.actual;
        EXPECT_EQ(hasWords, c.kept);
        // The temp path is asked for even after the file there was deleted, so the place is
        // settled before the size check. Had it been chosen afterwards, the lookup would have
        // ended at MyBook, as it does when neither file exists.
        EXPECT_EQ(asked, word);
    }
}

// The files are added step by step, first none, then the one in MyBook, then the one in temp. When
// both exist, the temp copy wins.
TEST(BookListFile, WordFileIsLookedForInTempThenMyBook) {
    ScratchDataDir dir;
    BookList list = makeBookList(8, 1);
    fs::path file = dir / "temp/List0008.zelk";
    ASSERT_TRUE(writeFile(file, encodeBookList(list)));
    fs::path asked;
    BookListEnv env{dir.appDir(), [&](const fs::path& w) {
                        asked = w;
                        return true;
                    }};
    BookList held;
    ASSERT_TRUE(loadBookList(held, file, env));
    EXPECT_EQ(asked, dir / "MyBook/Word0008.zelk");  // neither exists: the kept copy's place

    ASSERT_TRUE(writeFile(dir / "MyBook/Word0008.zelk", Bytes(4, 0)));
    ASSERT_TRUE(loadBookList(held, file, env));
    EXPECT_EQ(asked, dir / "MyBook/Word0008.zelk");

    ASSERT_TRUE(writeFile(dir / "temp/Word0008.zelk", Bytes(4, 0)));
    ASSERT_TRUE(loadBookList(held, file, env));
    EXPECT_EQ(asked, dir / "temp/Word0008.zelk");
}

TEST(LearnerList, SaveWritesAddressesAndEntriesButNoPictureOrServers) {
    ScratchDataDir dir;
    BookList list = makeBookList(0, 2);  // as if loaded from a list with picture and servers
    // The stale offset and size describe a picture in some other file. Copied into the new header
    // they would point past its end, and the reader would refuse the list.
    list.pictureOffset = 400;
    list.pictureSize = 1000;
    list.titlePicture = QImage(4, 4, QImage::Format_RGB32);
    fs::path myList = dir / "lib/MyList.zelk";
    // Saving also changes the list passed in: addresses, servers and picture are brought in line
    // with what was written, as the checks further down show.
    ASSERT_TRUE(saveBookList(list, myList));

    auto data = readFile(myList);
    ASSERT_TRUE(data);
    EXPECT_EQ(read32(*data, 314), 390u);  // addresses straight after the header
    const std::uint32_t urlSize = read32(*data, 318);
    // The section is the client's own address lines joined with CR LF, whatever addresses the list
    // held before the save.
    EXPECT_EQ(urlSize, joinCrLf(clientServiceUrls()).size());
    EXPECT_EQ(read32(*data, 322), 0u);
    EXPECT_EQ(read32(*data, 326), 0u);
    // With no picture in between, the entries start directly behind the addresses; the total size
    // below rules out a gap or anything behind the entries.
    EXPECT_EQ(read32(*data, 334), 390u + urlSize);
    EXPECT_EQ(read32(*data, 338), 0u);
    EXPECT_EQ(read32(*data, 342), 0u);
    EXPECT_EQ(data->size(), 390u + urlSize + 2 * kLessonEntrySize);

    // The held list now is what the file says.
    EXPECT_EQ(list.serviceUrlLines, clientServiceUrls());
    EXPECT_TRUE(list.fileServerLines.empty());
    EXPECT_TRUE(list.titlePicture.isNull());
    EXPECT_EQ(list.pictureSize, 0u);

    BookList reread;
    ASSERT_TRUE(loadBookList(reread, myList, {dir.appDir(), {}}));
    EXPECT_EQ(reread.entries.size(), 2u);
    EXPECT_EQ(reread.title, list.title);
}

// Two address sets are in play. Loading a list without addresses fills in the built-in ones, with
// the .asp upload script first; saving writes the client's set, with the .php script first, and
// from then on the file itself supplies it.
TEST(LearnerList, UploadGoesToTheAspScriptUntilTheClientSavesAList) {
    ScratchDataDir dir;
    BookList list = makeBookList(1, 1);
    list.serviceUrlLines.clear();
    fs::path file = dir / "temp/List0001.zelk";
    ASSERT_TRUE(writeFile(file, encodeBookList(list)));
    BookList held;
    ASSERT_TRUE(loadBookList(held, file, {dir.appDir(), {}}));
    // This has to be an ASSERT, since the lines below index into the vector and would read past
    // its end if it were short.
    ASSERT_GE(held.serviceUrlLines.size(), 5u);
    EXPECT_EQ(held.serviceUrlLines[0], "http://" + serviceHosts().fileServers[0] + "/zelk_ForProduct/zelk_Check_Upload.asp");

    ASSERT_TRUE(saveBookList(held, dir / "lib/MyList.zelk"));
    ASSERT_TRUE(loadBookList(held, dir / "lib/MyList.zelk", {dir.appDir(), {}}));
    EXPECT_EQ(held.serviceUrlLines[0], "http://" + serviceHosts().fileServers[0] + "/zelk_Check_Upload.php");
    // Saving does not move every address: the word exercise script at index 3 is still an .asp
    // page under zelk_ForProduct.
    EXPECT_EQ(held.serviceUrlLines[3], "http://" + serviceHosts().fileServers[0] + "/zelk_ForProduct/Word_exercise.asp");
}

TEST(LearnerList, SaveFailureKeepsTheOldFile) {
    ScratchDataDir dir;
    BookList list = emptyLearnerList();
    list.entries.push_back(makeEntry(1));
    fs::path myList = dir / "lib/MyList.zelk";
    ASSERT_TRUE(saveBookList(list, myList));
    list.entries.push_back(makeEntry(2));
    // saveBookList does not create missing folders, so this save fails. The list in memory now has
    // two entries while the file from the first save still has one.
    EXPECT_FALSE(saveBookList(list, dir.root() / "no-such-folder" / "MyList.zelk"));
    BookList reread;
    ASSERT_TRUE(loadBookList(reread, myList, {dir.appDir(), {}}));
    EXPECT_EQ(reread.entries.size(), 1u);
}

// ID 0 together with an empty entry list is the state of a learner who has not added any lessons.
// The title is compared as GBK bytes.
TEST(LearnerList, NewListIsTheEmptyMyList) {
    BookList list = emptyLearnerList();
    EXPECT_EQ(list.magic, "zelk_List");
    EXPECT_EQ(list.listId, 0);
    EXPECT_EQ(list.title, gbk("我的列表"));
    EXPECT_TRUE(list.entries.empty());
    EXPECT_TRUE(list.fileServerLines.empty());
}

// Padding applies to the digits and not to the sign, so -5 becomes "-0005" with five characters.
// Longer numbers are not cut. INT32_MIN is listed because its magnitude, 2147483648, does not fit
// into 32 signed bits.
TEST(BookListNames, ListIdHasAtLeastFourDigits) {
    EXPECT_EQ(listIdDigits(0), "0000");
    EXPECT_EQ(listIdDigits(7), "0007");
    EXPECT_EQ(listIdDigits(12345), "12345");
    EXPECT_EQ(listIdDigits(-5), "-0005");
    EXPECT_EQ(listIdDigits(INT32_MIN), "-2147483648");
}

// The file name of an entry is read from a list file and then used to build a path. A name that is
// empty or "..", or that contains a slash, a backslash or a colon, gives no path at all; it is not
// shortened to a harmless part.
TEST(BookListNames, EntryFileNamesThatLeaveDownloadAreRefused) {
    ScratchDataDir dir;
    for (const char* bad : {"../user.ini", "..", "a/b.zelk", "a\\b.zelk", "", "/etc/passwd", "c:x"}) {
        LessonEntry e = makeEntry(1, "x");
        e.fileName = bad;
        // Callers have to test the result before using it, because a refused name comes back as an
        // empty optional.
        EXPECT_FALSE(entryDataFilePath(dir.appDir(), e)) << bad;
    }
    auto ok = entryDataFilePath(dir.appDir(), makeEntry(1, "BA0007a.zelk"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, dir.root() / "Download" / "BA0007a.zelk");
}

}  // namespace
}  // namespace zelk
