/*
 * Checks the helpers that turn text, times and file names into their stored forms, and the ones
 * that replace files on disk. The GBK and date cases are mostly tables of input and exact result,
 * often run in both directions. The file tests work in a temporary folder that the fixture builds
 * and removes around each test. The application clock is shared by the whole process, so the test
 * that swaps it must also put it back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/AppDir.h"
#include "common/DateTime.h"
#include "common/Files.h"
#include "common/Gbk.h"

using namespace zelk;

TEST(Gbk, RoundTripsChineseAndReplacesBrokenBytes) {
    const std::string utf8 = "程序员：Mofu3";
    auto gbk = utf8ToGbk(utf8);
    ASSERT_TRUE(gbk);
    // Four full-width characters at two bytes each plus five ASCII letters: 8 + 5 = 13.
    EXPECT_EQ(gbk->size(), 13u);  // the signature of the lesson data file is 13 GBK bytes
    EXPECT_EQ(gbkToUtf8(*gbk), utf8);
    EXPECT_EQ(gbkToUtf8("ab\x81"), "ab\xEF\xBF\xBD");  // truncated lead byte
    EXPECT_FALSE(utf8ToGbk("\xC3\xA6\xCA\x83"));        // IPA has no GBK form
    // One question mark stands for the whole two-byte UTF-8 character, not one for each byte.
    EXPECT_EQ(utf8ToGbkLossy("a\xCA\x83z"), "a?z");
}

TEST(Gbk, UpperCasesAsciiButLeavesTrailBytes) {
    // 0xB0 0x61 is a GBK pair whose trail byte is 'a'.
    EXPECT_EQ(gbkUpper("ab\xB0\x61z"), "AB\xB0\x61Z");
    EXPECT_TRUE(gbkEqualsNoCase("zelk_List", "ZELK_LIST"));
}

// The order of the dictionary index and the word record table.
TEST(Gbk, ComparesUpperCasedBytesUnsigned) {
    // Bytes must compare as unsigned: 'Z' is 0x5A and sorts before 0xB0, which as a signed char
    // would be -80 and come first.
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"Apple", "APPLE", 0},
        {"app", "apple", -1},            // a prefix first
        {"zebra", "\xB0\xA1", -1},       // bytes above 0x7F after ASCII, not before
        {"\xB0\x61", "\xB0\x41", 1},     // a trail byte keeps its case
        {"b", "A", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gbkCompareNoCase(c.a, c.b), c.expected) << c.a << " / " << c.b;
        // Swapping the arguments must flip the sign exactly, so the result is -1, 0 or 1 and not
        // just any negative or positive number.
        EXPECT_EQ(gbkCompareNoCase(c.b, c.a), -c.expected) << c.b << " / " << c.a;
    }
}

// A TimeStamp counts days with 0001-01-01 as day 1, and milliseconds since midnight; DateTime day
// 0 is its day 693594. Noon on 2026-12-18 is 46374.5, which gives date 739968 and time 43,200,000.
TEST(DateTime, TimeStampConversionsMatchTheFormats) {
    struct Case {
        DateTime dt;
        std::int32_t date;
        std::int32_t time;
    } cases[] = {
        {0.0, 693594, 0},                  // 1899-12-30
        {encodeDate(1, 1, 1), 1, 0},       // day 1
        {encodeDate(2026, 12, 18) + 0.5, 693594 + 46374, 43200000},
    };
    for (const auto& c : cases) {
        TimeStamp ts = toTimeStamp(c.dt);
        EXPECT_EQ(ts.date, c.date);
        EXPECT_EQ(ts.time, c.time);
        EXPECT_DOUBLE_EQ(toDateTime(ts), c.dt);
    }
    EXPECT_DOUBLE_EQ(encodeDate(2026, 12, 18), 46374.0);
    EXPECT_EQ(dayOfWeek(encodeDate(2026, 12, 18)), 5);  // a Friday
    int y, m, d;
    // The fraction must be dropped, not rounded: 0.99 of a day past 29 February is still the 29th.
    decodeDate(encodeDate(2000, 2, 29) + 0.99, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20000229);
}

// A time 0.4 ms short of midnight already prints as the next day, and the carry must reach the
// month and year too, while 499 ms past 23:59:59 stays in its second. For -1.25 the day is -1 and
// the remaining 0.25 counts forward to 06:00.
TEST(DateTime, FormatsTheTimeOfDayAndRoundsIntoTheNextDay) {
    const DateTime day = encodeDate(2026, 12, 18);
    const struct {
        DateTime dt;
        const char* text;
    } cases[] = {
        {day, "2026-12-18 00:00:00"},
        {encodeDateTime(2026, 12, 18, 12, 30, 5), "2026-12-18 12:30:05"},
        {encodeDateTime(2026, 12, 18, 23, 59, 59, 499), "2026-12-18 23:59:59"},
        {day + 1 - 0.4 / kMsPerDay, "2026-12-19 00:00:00"},  // a hair before midnight
        {encodeDateTime(2026, 12, 31, 23, 59, 59, 999) + 0.6 / kMsPerDay, "2027-01-01 00:00:00"},
        {-1.25, "1899-12-29 06:00:00"},  // before the epoch the fraction counts forward
    };
    for (const auto& c : cases) EXPECT_EQ(formatDateTime(c.dt), c.text) << c.text;
}

TEST(DateTime, InjectedClockIsWhatTheEngineReads) {
    FakeClock fake(encodeDate(2026, 3, 1));
    setAppClock(&fake);
    fake.advanceSeconds(90);
    EXPECT_NEAR(now(), encodeDate(2026, 3, 1) + 90 * kOneSecond, 1e-9);
    // The clock is held by pointer and the fake lives on this stack frame, so it has to be
    // detached before the test returns.
    setAppClock(nullptr);
    EXPECT_GT(now(), encodeDate(2020, 1, 1));
}

class AppDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test binaries running side by side out of each other's
        // folder; the remove_all that follows clears what an aborted run may have left.
        root = fs::temp_directory_path() / ("zelk-appdir-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Lib");
        std::ofstream(root / "Lib" / "DefaultList.zelk") << "x";
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(AppDirTest, ResolvesDesignedPathsWithoutRegardToCase) {
    AppDir dir(root);
    EXPECT_EQ(dir.path("lib\\defaultlist.zelk"), root / "Lib" / "DefaultList.zelk");
    // For a file that does not exist, the folder still takes its on-disk spelling and the last
    // part stays as given.
    EXPECT_EQ(dir.path("lib/missing.zelk"), root / "Lib" / "missing.zelk");
    EXPECT_TRUE(dir.ensureDataFolders());
    for (const char* name : {"User", "MyBook", "Download", "temp", "Noise"}) EXPECT_TRUE(fs::is_directory(root / name));
}

TEST_F(AppDirTest, AtomicWriteReplacesOnlyWhenComplete) {
    fs::path f = root / "user.ini";
    ASSERT_TRUE(writeFileAtomic(f, std::string_view("old")));
    ASSERT_TRUE(writeFileAtomic(f, std::string_view("new content")));
    EXPECT_EQ(fileSizeOf(f), 11);
    EXPECT_FALSE(fs::exists(root / "user.ini.part"));
    // A folder that cannot take the file leaves nothing behind and reports it.
    EXPECT_FALSE(writeFileAtomic(root / "nofolder" / "x", std::string_view("y")));
}

TEST_F(AppDirTest, AFinishedPartReplacesTheFileAndAMissingOneChangesNothing) {
    const fs::path f = root / "words.zelk";
    ASSERT_TRUE(writeFileAtomic(f, std::string_view("old")));
    // The temporary stream closes at the end of the statement, so the part is fully written before
    // it is installed.
    std::ofstream(root / "words.zelk$") << "newer words";
    EXPECT_TRUE(installPartDurably(root / "words.zelk$", f));
    // "newer words" is 11 bytes and "old" is 3, so the size alone tells which content is in place.
    EXPECT_EQ(fileSizeOf(f), 11);
    EXPECT_FALSE(fs::exists(root / "words.zelk$"));
    EXPECT_FALSE(installPartDurably(root / "gone.part", f));
    EXPECT_EQ(fileSizeOf(f), 11);
}

// Both kinds of slash, the parent folder, a drive-style colon and the empty name are refused,
// since joined to a folder they could name something other than a file in it.
TEST(FileNames, OnlyPlainNamesStayInTheirFolder) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {{"BA0007a.zelk", true}, {"../user.ini", false}, {"a/b", false}, {"a\\b", false},
                 {"..", false},          {"", false},            {"c:x", false}};
    for (const auto& c : cases) EXPECT_EQ(isPlainFileName(c.name), c.ok) << c.name;
}
