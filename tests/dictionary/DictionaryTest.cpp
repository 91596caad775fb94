/*
 * Checks a dictionary made of a sorted index and a scrambled text library, from writing both to
 * looking words up. Entries go through the writer, which yields two byte buffers or files, and a
 * Dictionary then reads them. LookupWord leaves its outcome in the object: a current entry after a
 * hit, a nearby list after a miss, and the text is fetched from the library in a separate call.
 * Some tests damage the index in between to see that reads stay in bounds.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <random>

#include "common/AppDir.h"
#include "common/Files.h"
#include "dictionary/DictFormat.h"
#include "dictionary/DictWriter.h"
#include "dictionary/Dictionary.h"

using namespace zelk;

namespace {

// The closing carriage return ends the only line, so an entry reads back as exactly one line
// without an empty one after it.
std::vector<DictSourceEntry> entriesOf(const std::vector<std::string>& headwords) {
    std::vector<DictSourceEntry> e;
    for (const auto& h : headwords) e.push_back({h, "text of " + h + "\r"});
    return e;
}

DictFiles build(std::vector<DictSourceEntry> entries) {
    DictFiles files;
    EXPECT_TRUE(buildDictionary(std::move(entries), files));
    return files;
}

Dictionary dictionaryOf(const std::vector<std::string>& headwords) {
    DictFiles f = build(entriesOf(headwords));
    return Dictionary::fromMemory(f.index, f.library);
}

std::vector<std::string> headwordsOf(const std::vector<DictIndexEntry>& list) {
    std::vector<std::string> h;
    for (const auto& e : list) h.push_back(e.headword);
    return h;
}

// Writes the value with its lowest byte first. The cast to unsigned makes the shift well defined
// for negative values, so -5 becomes FB FF FF FF. The caller must make sure that four bytes exist
// at the place.
void putI32(Bytes& b, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

// Process id and test name keep the folders of parallel runs apart; the folder goes away when the
// test's scope ends, also after a failed assertion.
struct TempDir {
    fs::path root = fs::temp_directory_path() / ("zelk-dict-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { fs::create_directories(root); }
    ~TempDir() { fs::remove_all(root); }
};

}  // namespace

// Each case: the index, the word, the result and what the learner sees (the hit
// or the nearby list), computed by hand from the binary search's last position.
TEST(LookupWord, FindsWordsStemsAndNearbyLists) {
    // The nearby list starts one entry before the last one the binary search looked at, and at the
    // first entry at the earliest. For "runn" among five words the search looks at run, then at
    // runt, and stops, so the list starts at run. Endings have an order: "happier" loses "ier" and
    // finds happ, although taking "er" would have found happi. An ending is kept if removing it
    // would leave no word.
    struct Case {
        const char* what;
        std::vector<std::string> index;
        std::string word;
        int result;
        std::string hit;
        std::vector<std::string> nearby;
    } cases[] = {
        {"exact hit ignores case", {"apple", "Run", "zoo"}, "rUN", 0, "Run", {}},
        {"ending removed, stem found", {"apple", "run", "zoo"}, "RUNS", 0, "run", {}},
        {"running: runn ends next to run, list starts one before",
         {"ran", "rub", "run", "runt", "rust"}, "running", 1, "", {"run", "runt", "rust"}},
        {"happier takes ier before er", {"happ", "happi", "happy"}, "happier", 0, "happ", {}},
        {"s is not shortened to nothing", {"a", "b", "c", "t", "u", "v", "w"}, "s", 1, "",
         {"b", "c", "t", "u", "v", "w"}},
        {"es loses s, not es", {"d", "e", "f"}, "es", 0, "e", {}},
        {"below the first headword: list from the start", {"b", "c", "d"}, "aaa", 1, "", {"b", "c", "d"}},
        {"beyond the last: the last two, the last included",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}, "zzz", 1, "", {"k", "l"}},
        {"list holds at most 10", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"}, "a0", 1, "",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
        {"one entry", {"only"}, "other", 1, "", {"only"}},
        {"empty index", {}, "word", 1, "", {}},
        // 0x81 0x73 is one GBK character whose second byte is 's': no ending there.
        {"ending never cut inside a GBK character", {"x\x81", "y"}, "x\x81s", 1, "", {"x\x81", "y"}},
        {"GBK second bytes are not case-folded", {"\x81S"}, "\x81s", 1, "", {"\x81S"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dictionary d = dictionaryOf(c.index);
        ASSERT_EQ(d.LookupWord(c.word), c.result);
        if (c.result == kLookupFound) {
            EXPECT_EQ(d.currentEntry().headword, c.hit);
            auto lines = d.currentEntryLines();
            ASSERT_TRUE(lines);
            EXPECT_EQ(*lines, std::vector<std::string>{"text of " + c.hit});
        } else {
            EXPECT_EQ(headwordsOf(d.nearbyList()), c.nearby);
        }
    }
}

// Both words share their first 80 bytes, so both must give the same list. A run of 79 m's sorts
// just after the headword of 30 m's and before the n's, which is why the list starts at the m's.
TEST(LookupWord, UsesOnlyTheFirst80Bytes) {
    std::vector<std::string> index;
    for (char c = 'a'; c <= 'z'; ++c) index.push_back(std::string(30, c));
    Dictionary d = dictionaryOf(index);
    std::string word = std::string(79, 'm') + "s" + std::string(20, 'z');  // the 80 bytes end in "s"
    ASSERT_EQ(d.LookupWord(word), kLookupNotFound);
    auto full = headwordsOf(d.nearbyList());
    ASSERT_EQ(d.LookupWord(word.substr(0, 80)), kLookupNotFound);
    EXPECT_EQ(headwordsOf(d.nearbyList()), full);
    EXPECT_EQ(full.front(), std::string(30, 'm'));
}

// The fixed seed gives the same words on each run. Underscore, hyphen, apostrophe and space are
// included because they sort differently against upper-case and lower-case letters, so the writer
// and the search must fold case the same way. Words can repeat, hence the check that the headwords
// compare equal.
TEST(LookupWord, EveryWrittenHeadwordIsFoundInAnyCase) {
    std::mt19937 rng(7);
    std::vector<std::string> words;
    for (int i = 0; i < 2000; ++i) {
        std::string w;
        int len = 1 + static_cast<int>(rng() % 12);
        for (int k = 0; k < len; ++k) w += "abcdefghijklmnopqrstuvwxyz_-' "[rng() % 30];
        words.push_back(w);
    }
    DictFiles f = build(entriesOf(words));
    Dictionary d = Dictionary::fromMemory(f.index, f.library);
    for (const auto& w : words) {
        std::string upper = w;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_EQ(d.LookupWord(upper), kLookupFound) << w;
        EXPECT_EQ(compareHeadwords(d.currentEntry().headword, w), 0);
    }
}

// The number counts from zero in the list run, runt, rust. An index past the end returns false and
// leaves the earlier choice in place.
TEST(LookupWord, ChoosingANearbyEntryMakesItCurrent) {
    Dictionary d = dictionaryOf({"ran", "rub", "run", "runt", "rust"});
    ASSERT_EQ(d.LookupWord("running"), kLookupNotFound);
    ASSERT_TRUE(d.chooseNearby(1));
    EXPECT_EQ(d.currentEntry().headword, "runt");
    EXPECT_EQ(*d.currentEntryLines(), std::vector<std::string>{"text of runt"});
    EXPECT_FALSE(d.chooseNearby(3));
    EXPECT_EQ(d.currentEntry().headword, "runt");
}

TEST(LookupWord, FilesInTheDataFolderAreFoundWithoutRegardToCase) {
    TempDir dir;
    ASSERT_TRUE(writeDictionary(dir.root / "DICT.IDX", dir.root / "dict.LIB", entriesOf({"cat", "dog"})));
    Dictionary d{AppDir(dir.root)};
    ASSERT_EQ(d.LookupWord("dogs"), kLookupFound);
    EXPECT_EQ(*d.currentEntryLines(), std::vector<std::string>{"text of dog"});

    // The same object must notice that files disappear, so it cannot go on answering from what it
    // read earlier. A lookup needs only the index; the library matters when the text is fetched.
    fs::remove(dir.root / "dict.LIB");
    EXPECT_EQ(d.LookupWord("cat"), kLookupFound);
    EXPECT_FALSE(d.currentEntryLines()) << "no Dict.lib: the panel hides itself";
    fs::remove(dir.root / "DICT.IDX");
    EXPECT_EQ(d.LookupWord("cat"), kLookupNoIndex);
}

// All bytes of an entry are XORed with one key, the low byte of its offset plus a constant. The
// 300-byte entry shows that the key does not change along the text, even past 256 bytes. Moving an
// entry therefore means scrambling it again.
TEST(DictLibrary, ScramblingDependsOnTheOffsetAndRoundTrips) {
    std::string text = "n. \xB9\xB7\r\n\tdog\rlast line";
    DictFiles f = build({{"a", text}, {"b", text}, {"c", std::string(300, 'x')}});
    Dictionary d = Dictionary::fromMemory(f.index, f.library);
    std::vector<std::int32_t> offsets;
    for (const char* w : {"a", "b", "c"}) {
        ASSERT_EQ(d.LookupWord(w), kLookupFound);
        const DictIndexEntry& e = d.currentEntry();
        offsets.push_back(e.offset);
        std::string stored(reinterpret_cast<const char*>(f.library.data()) + e.offset, static_cast<std::size_t>(e.length));
        std::string expect = *d.entryText(e);
        for (std::size_t i = 0; i < stored.size(); ++i)
            ASSERT_EQ(static_cast<std::uint8_t>(stored[i] ^ expect[i]), (e.offset + kDictScrambleConstant) & 0xFF);
    }
    EXPECT_EQ(*d.entryText({"a", offsets[0], static_cast<std::int16_t>(text.size())}), text);
    EXPECT_EQ(*d.entryText({"b", offsets[1], static_cast<std::int16_t>(text.size())}), text);
    EXPECT_NE(dictScrambleKey(offsets[0]), dictScrambleKey(offsets[1]));
    EXPECT_NE(Bytes(f.library.begin(), f.library.begin() + static_cast<long>(text.size())),
              Bytes(f.library.begin() + offsets[1], f.library.begin() + offsets[1] + static_cast<long>(text.size())))
        << "the same text at two offsets is stored differently";
    ASSERT_EQ(d.LookupWord("a"), kLookupFound);
    EXPECT_EQ(*d.currentEntryLines(), (std::vector<std::string>{"n. \xB9\xB7", " dog", "last line"}));
}

// A carriage return ends a line, a line feed is dropped wherever it stands, and a tab becomes one
// space. A return at the very end opens no further line, but two in a row keep an empty one
// between them.
TEST(DictLibrary, EntryTextSplitsIntoLines) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"one\rtwo", {"one", "two"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"a\r\rb", {"a", "", "b"}},
        {"\tx\ty", {" x y"}},
        {"x\n\ny", {"xy"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitEntryLines(c.text), c.lines) << c.text;
}

// Damaged index files: the lookup must stay inside both files whatever the
// count or the offsets say (run under the address sanitizer).
TEST(DictIndex, DamagedCountsAndOffsetsNeverLeaveTheFiles) {
    DictFiles good = build(entriesOf({"alpha", "beta", "gamma"}));
    struct Case {
        const char* what;
        std::function<void(Bytes& index)> damage;
        // The smaller of the stored count and the number of whole records in the file, or 0 for a
        // negative count. Cutting 10 bytes off leaves the count at 3 but only two whole records.
        std::int64_t usable;
    } cases[] = {
        {"count larger than the file", [](Bytes& b) { putI32(b, 0, 1000000); }, 3},
        {"count at the i32 maximum", [](Bytes& b) { putI32(b, 0, 0x7FFFFFFF); }, 3},
        {"negative count", [](Bytes& b) { putI32(b, 0, -5); }, 0},
        {"last record cut short", [](Bytes& b) { b.resize(b.size() - 10); }, 2},
        {"only part of the count", [](Bytes& b) { b.resize(2); }, 0},
        {"empty file", [](Bytes& b) { b.clear(); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes index = good.index;
        c.damage(index);
        Dictionary d = Dictionary::fromMemory(index, good.library);
        auto s = d.summary();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->usableCount, c.usable);
        for (const char* w : {"alpha", "gamma", "zzz", "", "a"}) {
            int r = d.LookupWord(w);
            // Even an index of zero bytes counts as present, so kLookupNoIndex is not accepted
            // here.
            EXPECT_TRUE(r == kLookupFound || r == kLookupNotFound);
            EXPECT_LE(static_cast<std::int64_t>(d.nearbyList().size()), c.usable);
        }
    }
}

// The library holds 10 bytes, so offset 5 with length 10 gives the 5 that are left, while a
// negative offset gives nothing at all. 0x7FFFFFF0 + 0x7FFF does not fit in 32 bits, so the end of
// a range needs wider arithmetic. Only sizes are compared, because another offset also means
// another key and unreadable text.
TEST(DictIndex, EntryRangesOutsideTheLibraryGiveOnlyWhatIsInside) {
    DictFiles f = build({{"word", "0123456789"}});
    Dictionary d = Dictionary::fromMemory(f.index, f.library);
    auto size = static_cast<std::int32_t>(f.library.size());
    struct Case {
        std::int32_t offset;
        std::int16_t length;
        std::size_t expectedSize;
    } cases[] = {
        {0, 10, 10}, {5, 10, 5}, {size, 5, 0}, {0x7FFFFFF0, 0x7FFF, 0}, {-1, 5, 0}, {0, -3, 0}, {0, 0, 0},
    };
    for (const auto& c : cases) {
        auto text = d.entryText({"word", c.offset, c.length});
        ASSERT_TRUE(text);
        EXPECT_EQ(text->size(), c.expectedSize) << c.offset << " " << c.length;
    }

    TempDir dir;  // the same through real files
    Bytes index = f.index;
    // The offset field lies 31 bytes into the record. Pointing it at 10 - 3 = 7 while the length
    // stays 10 leaves three bytes to read.
    putI32(index, static_cast<std::size_t>(dictIndexEntryOffset(1)) + 31, size - 3);
    ASSERT_TRUE(writeFile(dir.root / "Dict.idx", index));
    ASSERT_TRUE(writeFile(dir.root / "Dict.lib", f.library));
    Dictionary onDisk(dir.root / "Dict.idx", dir.root / "Dict.lib");
    ASSERT_EQ(onDisk.LookupWord("word"), kLookupFound);
    EXPECT_EQ(onDisk.entryText(onDisk.currentEntry())->size(), 3u);
}

// The eight entries split into 5 written, 2 refused for a headword of 31 or 0 bytes, and 1
// duplicate, since B and b are the same word and the first one given wins. Lengths are 16-bit with
// a maximum of 32767; a cut there would split a two-byte character in both long texts, so each
// ends at 32766.
TEST(DictWriter, SortsByUpperCaseBytesAndRefusesWhatCannotBeFound) {
    std::string longText;
    for (int i = 0; i < 20000; ++i) longText += "\xB9\xB7";  // 40000 bytes of two-byte characters
    std::string pairAcrossLimit = std::string(32766, 'x') + "\xB9\xB7";
    DictFiles f = build({{"a_", "underscore"},
                         {"ab", "letters"},
                         {"B", "first b"},
                         {"b", "second b"},
                         {std::string(31, 'w'), "too long"},
                         {"", "no headword"},
                         {"long", longText},
                         {"pair", pairAcrossLimit}});
    EXPECT_EQ(f.report.written, 5);
    EXPECT_EQ(f.report.refusedHeadwords, 2);
    EXPECT_EQ(f.report.duplicates, 1);
    EXPECT_EQ(f.report.truncatedTexts, 2);

    Dictionary d = Dictionary::fromMemory(f.index, f.library);
    auto s = d.summary();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->usableCount, 5);
    EXPECT_EQ(s->first->headword, "ab") << "'B' < '_' once upper-cased";
    EXPECT_EQ(s->last->headword, "pair");
    for (const char* w : {"a_", "ab", "b", "long", "pair"}) EXPECT_EQ(d.LookupWord(w), kLookupFound) << w;
    ASSERT_EQ(d.LookupWord("b"), kLookupFound);
    EXPECT_EQ(*d.entryText(d.currentEntry()), "first b");
    ASSERT_EQ(d.LookupWord("long"), kLookupFound);
    EXPECT_EQ(d.currentEntry().length, 32766) << "cut to whole characters";
    ASSERT_EQ(d.LookupWord("pair"), kLookupFound);
    EXPECT_EQ(d.currentEntry().length, 32766) << "a pair across the limit is left out whole";
    // Records are numbered from 1, so the place where a sixth would begin is the file size for
    // five.
    EXPECT_EQ(f.index.size(), dictIndexEntryOffset(6));
}
