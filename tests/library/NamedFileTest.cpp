// Accepting a named lesson data file or book list file.
#include <gtest/gtest.h>

#include "BookListFixtures.h"
#include "library/LessonLibrary.h"
#include "library/NamedFile.h"

namespace zelk {
namespace {

using test::gbk;
using test::lessonIdOf;
using test::makeDataFile;
using test::ScratchDataDir;

// Checks what happens when a single file is handed to the program: a lesson file is inspected,
// copied into Download under the name its ID gives, converted and entered in the learner's list,
// while a book list file simply becomes the list to show. inspectDataFile is tested alone first,
// then openNamedFile with a context that points at a library, a list and a conversion callback.
// The callback is what puts the lesson into the library, so a second call with the same file sees
// it as already held. Results are read back from disk where possible, and not only from the
// returned outcome.
const std::int32_t kLessonId = lessonIdOf('B', 'A', 7);  // BA0007a.zelk

// The file name in the entry is built from the lesson ID, so "outside.zelk" must not appear in it.
// The size is in whole kilobytes, rounded down: a file of 2047 bytes would count as 1.
TEST(InspectDataFile, BuildsTheEntryFromTheTrailer) {
    ScratchDataDir dir;
    fs::path file = dir.root() / "outside.zelk";
    Bytes data = makeDataFile(kLessonId, 45678.25, gbk("新概念英语"));
    ASSERT_TRUE(writeFile(file, data));
    auto entry = inspectDataFile(file);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->lessonId, kLessonId);
    EXPECT_EQ(entry->title, gbk("新概念英语"));
    EXPECT_EQ(entry->version, 45678.25);
    EXPECT_EQ(entry->sizeKb, static_cast<std::int32_t>(data.size() / 1024));
    EXPECT_EQ(entry->fileName, "BA0007a.zelk");
}

// Two bytes of the ID become letters of the installed file name, so a slash, a backslash or a NUL
// there must be refused before any path is built from it. ID 7 alone has both of those bytes zero.
// The other cases are files that hold no lesson to enter.
TEST(InspectDataFile, RefusesWhatIsNoUsableLessonFile) {
    ScratchDataDir dir;
    struct Case {
        const char* what;
        Bytes data;
    };
    DataFileSource noLessons;
    noLessons.samples.assign(100, 0);
    const Case cases[] = {
        {"a book list", encodeBookList(test::makeBookList(3, 1))},
        {"no lessons", buildLessonDataFile(noLessons)},
        {"ID byte is a slash", makeDataFile(lessonIdOf('/', 'A', 1), 45000)},
        {"ID byte is a backslash", makeDataFile(lessonIdOf('A', '\\', 1), 45000)},
        {"ID bytes are NUL", makeDataFile(7, 45000)},
        {"empty file", Bytes{}},
    };
    for (const Case& c : cases) {
        fs::path file = dir.root() / "candidate.zelk";
        ASSERT_TRUE(writeFile(file, c.data));
        EXPECT_FALSE(inspectDataFile(file)) << c.what;
    }
}

// Wires a context to the members of this fixture and replaces the conversion with a callback that
// records its calls. The context keeps plain pointers to library and list, and the callback
// captures this, so they are valid only while the fixture lives.
class OpenNamedFileTest : public ::testing::Test {
protected:
    OpenNamedFileTest() {
        context.appDir = dir.appDir();
        context.library = &library;
        context.list = &list;
        context.env.appDir = dir.appDir();
        // The assertion inside is possible because the lambda returns nothing; on failure it
        // leaves the lambda only. The file is recorded before it is read, so converted counts the
        // calls even when reading fails.
        context.convertLesson = [this](const fs::path& installed) {
            // Stands in for the media conversion: records the file and adds its lessons.
            converted.push_back(installed);
            auto trailer = readDataFileTrailer(installed);
            ASSERT_TRUE(trailer);
            library.dataFiles.push_back(installed.string());
            for (const LessonRecord& r : trailer->lessons) {
                LessonTableEntry l;
                l.record = r;
                // Indexes count from 0, so the entry just pushed onto dataFiles is size - 1. The
                // version is copied as well, because later calls compare an offered file with it.
                l.fileIndex = static_cast<std::uint16_t>(library.dataFiles.size() - 1);
                l.version = trailer->header.version;
                library.lessons.push_back(l);
            }
        };
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. Calls with the
    // default name overwrite the same file.
    fs::path outsideFile(std::int32_t id, DateTime version, const std::string& name = "outside.zelk") {
        fs::path file = dir.root() / name;
        EXPECT_TRUE(writeFile(file, makeDataFile(id, version)));
        return file;
    }
    // Loads the learner's list from disk each time, so it shows what was saved and not what is in
    // memory. A list that is missing or cannot be read gives the same empty result as one without
    // entries.
    std::vector<LessonEntry> myListEntries() {
        BookList mine;
        if (!loadBookList(mine, dir / "lib/MyList.zelk", {dir.appDir(), {}})) return {};
        return mine.entries;
    }
    fs::path installed() { return dir / "Download/BA0007a.zelk"; }

    ScratchDataDir dir;
    LessonLibrary library;
    BookList list;
    std::vector<fs::path> converted;
    NamedFileContext context;
};

// Covers the whole path for a lesson the library does not hold. The callback must receive the
// installed copy and not the offered file, the copy must be byte for byte the same, and the
// temporary .part file must be gone.
TEST_F(OpenNamedFileTest, InstallsConvertsAndEntersTheLesson) {
    fs::path file = outsideFile(kLessonId, 45000);
    NamedFileOutcome out = openNamedFile(context, true, file);
    EXPECT_TRUE(out.ok);
    EXPECT_TRUE(out.installed);
    EXPECT_TRUE(out.entryAdded);
    EXPECT_TRUE(out.listSaved);
    ASSERT_EQ(converted.size(), 1u);
    EXPECT_EQ(converted[0], installed());
    EXPECT_EQ(readFile(installed()), readFile(file));
    EXPECT_FALSE(fileExists(dir / "Download/BA0007a.zelk.part"));
    EXPECT_EQ(list.path, (dir / "lib/MyList.zelk").string());
    EXPECT_EQ(list.title, gbk("我的列表"));
    auto entries = myListEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].lessonId, kLessonId);
    EXPECT_EQ(entries[0].fileName, "BA0007a.zelk");
}

// The first call leaves version 45000 in the library through the callback, and an equal version is
// not newer, so the second call neither copies nor converts. It still counts as success.
TEST_F(OpenNamedFileTest, SameFileTwiceGivesOneEntry) {
    fs::path file = outsideFile(kLessonId, 45000);
    ASSERT_TRUE(openNamedFile(context, true, file).ok);
    NamedFileOutcome again = openNamedFile(context, true, file);
    EXPECT_TRUE(again.ok);
    EXPECT_FALSE(again.installed);  // the library holds it in this version
    EXPECT_FALSE(again.entryAdded);
    EXPECT_EQ(converted.size(), 1u);
    EXPECT_EQ(myListEntries().size(), 1u);
    EXPECT_EQ(library.lessons.size(), 1u);
}

// The library holds version 46000 and is offered 45000 and then 46000. The three bytes standing in
// for the installed file must survive both rounds, while the list entry takes the version of the
// offered file, not of the held one. The library and the saved list are reset in each round so
// that the counts start from nothing.
TEST_F(OpenNamedFileTest, OlderOrEqualFileIsNotCopiedButEntered) {
    for (DateTime offered : {45000.0, 46000.0}) {
        library.lessons.clear();
        removeFile(dir / "lib/MyList.zelk");
        LessonTableEntry held;
        held.record.lessonId = kLessonId;
        held.version = 46000;
        library.lessons.push_back(held);
        ASSERT_TRUE(writeFile(installed(), Bytes{1, 2, 3}));

        NamedFileOutcome out = openNamedFile(context, true, outsideFile(kLessonId, offered));
        EXPECT_TRUE(out.ok) << offered;
        EXPECT_FALSE(out.installed) << offered;
        EXPECT_TRUE(converted.empty()) << offered;
        EXPECT_EQ(readFile(installed()), (Bytes{1, 2, 3})) << offered;
        EXPECT_EQ(library.lessons.size(), 1u);
        ASSERT_EQ(myListEntries().size(), 1u) << offered;
        EXPECT_EQ(myListEntries()[0].version, offered);
    }
}

// Version 45001 is newer than 45000, so the copy is replaced. The old speed data must go with it:
// loading a lesson keeps a speed file that exists, so marks of the former audio would stay in use.
TEST_F(OpenNamedFileTest, NewerFileReplacesTheInstalledCopyAndItsSpeedData) {
    LessonTableEntry held;
    held.record.lessonId = kLessonId;
    held.version = 45000;
    library.lessons.push_back(held);
    ASSERT_TRUE(writeFile(installed(), Bytes{1, 2, 3}));
    ASSERT_TRUE(writeFile(speedDataFileFor(installed()), Bytes{4, 5}));

    fs::path file = outsideFile(kLessonId, 45001);
    NamedFileOutcome out = openNamedFile(context, true, file);
    EXPECT_TRUE(out.ok);
    EXPECT_TRUE(out.installed);
    EXPECT_EQ(readFile(installed()), readFile(file));
    EXPECT_FALSE(fileExists(speedDataFileFor(installed())));
    EXPECT_EQ(converted.size(), 1u);
}

TEST_F(OpenNamedFileTest, FailedCopyChangesNothing) {
    BookList mine = emptyLearnerList();
    mine.entries.push_back(test::makeEntry(5));
    ASSERT_TRUE(saveBookList(mine, dir / "lib/MyList.zelk"));
    auto myListBefore = readFile(dir / "lib/MyList.zelk");
    ASSERT_TRUE(writeFile(installed(), Bytes{1, 2, 3}));
    ASSERT_TRUE(writeFile(speedDataFileFor(installed()), Bytes{4, 5}));
    // A folder with the name of the temporary file makes the copy fail before the installed file
    // is touched. The list ID 321 and the bytes written above then show that the list in memory,
    // the saved list, the old lesson and its speed data are all as before.
    fs::create_directories(dir / "Download/BA0007a.zelk.part");  // the copy cannot be written
    list.listId = 321;

    NamedFileOutcome out = openNamedFile(context, true, outsideFile(kLessonId, 45000));
    EXPECT_FALSE(out.ok);
    EXPECT_FALSE(out.installed);
    EXPECT_TRUE(converted.empty());
    EXPECT_TRUE(library.lessons.empty());
    EXPECT_EQ(list.listId, 321);
    EXPECT_EQ(readFile(dir / "lib/MyList.zelk"), myListBefore);
    EXPECT_EQ(readFile(installed()), (Bytes{1, 2, 3}));  // the older lesson file survives
    EXPECT_TRUE(fileExists(speedDataFileFor(installed())));
}

// The library is empty here, so the version check cannot be what stops the call; source and target
// being the same file must be refused, and the file must still exist afterwards.
TEST_F(OpenNamedFileTest, TheInstalledFileItselfCannotBeInstalledAgain) {
    fs::path file = installed();
    ASSERT_TRUE(writeFile(file, makeDataFile(kLessonId, 45000)));
    NamedFileOutcome out = openNamedFile(context, true, file);
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(fileExists(file));
    EXPECT_TRUE(converted.empty());
}

// Starting from 299 entries, the first new lesson is appended as number 300 and the oldest entry
// stays in front. The next lesson is still installed and the call succeeds, but it is reported
// through listFull and not entered.
TEST_F(OpenNamedFileTest, LearnerListGrowsTo300AndNoFurther) {
    BookList mine = emptyLearnerList();
    for (int i = 1; i <= 299; ++i) mine.entries.push_back(test::makeEntry(i));
    ASSERT_TRUE(saveBookList(mine, dir / "lib/MyList.zelk"));

    NamedFileOutcome last = openNamedFile(context, true, outsideFile(kLessonId, 45000));
    EXPECT_TRUE(last.entryAdded);
    auto entries = myListEntries();
    ASSERT_EQ(entries.size(), 300u);
    EXPECT_EQ(entries.back().lessonId, kLessonId);
    EXPECT_EQ(entries.front().lessonId, 1);

    NamedFileOutcome full = openNamedFile(context, true, outsideFile(lessonIdOf('B', 'A', 8), 45000));
    EXPECT_TRUE(full.ok);
    EXPECT_TRUE(full.installed);
    EXPECT_TRUE(full.listFull);
    EXPECT_FALSE(full.entryAdded);
    EXPECT_EQ(myListEntries().size(), 300u);
}

// Fifty equal bytes are no readable list. The call must not fail because of them: a new list with
// the standard title replaces the file and holds just the new lesson.
TEST_F(OpenNamedFileTest, DamagedLearnerListStartsAfresh) {
    ASSERT_TRUE(writeFile(dir / "lib/MyList.zelk", Bytes(50, 7)));
    ASSERT_TRUE(openNamedFile(context, true, outsideFile(kLessonId, 45000)).ok);
    EXPECT_EQ(list.title, gbk("我的列表"));
    EXPECT_EQ(myListEntries().size(), 1u);
}

// A book list is shown from where it lies: nothing is installed, the path in list is that of the
// given file, and no learner's list is created.
TEST_F(OpenNamedFileTest, BookListFileBecomesTheListToShow) {
    fs::path file = dir / "temp/List0012.zelk";
    ASSERT_TRUE(writeFile(file, encodeBookList(test::makeBookList(12, 2))));
    NamedFileOutcome out = openNamedFile(context, true, file);
    EXPECT_TRUE(out.ok);
    EXPECT_FALSE(out.installed);
    EXPECT_EQ(list.path, file.string());
    EXPECT_EQ(list.listId, 12);
    EXPECT_FALSE(fileExists(dir / "lib/MyList.zelk"));
}

// A link is refused whatever the case of its scheme, as are a path with no file and a file of
// other content. None of them may reach the conversion.
TEST_F(OpenNamedFileTest, RefusesLinksMissingAndForeignFiles) {
    EXPECT_FALSE(openNamedFile(context, true, "ZELK://host/list").ok);
    EXPECT_FALSE(openNamedFile(context, false, "zelk://host/list").ok);  // no such file either
    EXPECT_FALSE(openNamedFile(context, true, dir.root() / "none.zelk").ok);
    fs::path foreign = dir.root() / "foreign.txt";
    ASSERT_TRUE(writeFile(foreign, Bytes(1000, 'x')));
    EXPECT_FALSE(openNamedFile(context, true, foreign).ok);
    EXPECT_TRUE(converted.empty());
}

}  // namespace
}  // namespace zelk
