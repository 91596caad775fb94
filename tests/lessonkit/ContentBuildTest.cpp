/*
 * Builds the real lesson content once into a temporary directory and reads the output back with
 * the client library's own readers. The suite setup fills the tree "a" and the build report, which
 * the tests then share, so a test must leave "a" unchanged. Packages are first converted into wave
 * files with a trailer, and those files go through one common check of sentences, pictures and
 * roles that also counts what it met. The other tests compare book lists, word files, catalogue,
 * resource pack and noises with each other and with the report. The last one builds again into "b"
 * and compares it with "a" byte for byte.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <map>

#include "Build.h"
#include "Lessons.h"
#include "authoring/DecodeMp3.h"
#include "common/Bytes.h"
#include "common/Files.h"
#include "library/BookList.h"
#include "library/LessonLibrary.h"
#include "library/PackageFile.h"
#include "library/ResourcePack.h"
#include "library/WordFile.h"

using namespace zelk;
using zelk::authoring::test::decodeMp3;
namespace fs = std::filesystem;

namespace {

// One build of the real content, shared by the tests of this file (it takes
// a few seconds); a second build checks that the output is the same.
class ContentBuild : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QGuiApplication keeps references to argc and argv, so they are static and outlive this
        // function.
        static int argc = 1;
        static char name[] = "test_lessonkit";
        static char* argv[] = {name, nullptr};
        // The platform is read when the application object is constructed, so it must be set
        // before that; "offscreen" lets the tests run without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QGuiApplication::instance()) app_ = new QGuiApplication(argc, argv);
        // The process id keeps test processes running at the same time out of each other's
        // directories; the remove_all below clears what an earlier process with the same id may
        // have left.
        root_ = fs::temp_directory_path() / ("lessonkit-test-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        report_ = kit::buildAll(options(root_ / "a"));
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    // Two calls differ in the output directories alone. The comparison of the two builds rests on
    // this: any other setting that depended on the path could change the bytes.
    static kit::BuildOptions options(const fs::path& out) {
        kit::BuildOptions o;
        o.contentDir = fs::path(ZELK_SOURCE_DIR) / "content";
        o.appDir = out / "app";
        o.serviceDir = out / "service";
        o.cmuDictionary = fs::path(ZELK_SOURCE_DIR) / "third_party/npm/node_modules/cmu-pronouncing-dictionary/index.js";
        // The book lists carry this address, and the book list test searches for it literally, so
        // both places change together.
        o.serviceUrl = "http://127.0.0.1:9999";
        return o;
    }

    // The conversion of the client, done here with its decoder: decoded samples,
    // the wave header and the trailer copied from TrailerOffset.
    static fs::path unpack(const fs::path& package) {
        auto bytes = readFile(package);
        EXPECT_TRUE(bytes);
        std::string why;
        // On failure the reason lands in why and info is empty, which is why the message prints
        // it.
        auto info = checkPackage(MemorySource(*bytes), &why);
        EXPECT_TRUE(info) << package << ": " << why;
        // The trailer offset counts from the start of the package, so the MP3 data is what lies
        // between the fixed head and that offset.
        auto at = static_cast<std::size_t>(info->header.trailerOffset);
        kit::Pcm pcm = decodeMp3(std::span<const std::uint8_t>(bytes->data() + kPackageHeadSize, at - kPackageHeadSize));
        // The header gives the audio length in bytes of decoded 16-bit samples: 1000 samples must
        // be announced as 2000.
        EXPECT_EQ(pcm.size() * 2, static_cast<std::size_t>(info->header.audioLength)) << package;
        Bytes out = kit::waveFile(pcm);
        out.insert(out.end(), bytes->begin() + static_cast<std::ptrdiff_t>(at), bytes->end());
        // Unpacked files lie beside "a", not inside it, because the second-build test walks "a"
        // and expects each file there to exist in "b".
        fs::path file = root_ / "unpacked" / package.filename();
        fs::create_directories(file.parent_path());
        EXPECT_TRUE(writeFile(file, out));
        return file;
    }

    static inline QGuiApplication* app_ = nullptr;
    static inline fs::path root_;
    static inline kit::BuildReport report_;
};

// Counters add up over the checked lessons. The fields dialogue, song, test, picture and pages
// count lessons; options, annotated and runOn count sentences. One lesson can raise several: a
// picture lesson with role names also counts as a dialogue, and pages is a subset of picture.
struct LessonKinds {
    int dialogue = 0, song = 0, test = 0, picture = 0, pages = 0, options = 0, annotated = 0, runOn = 0;
};

// The fatal assertions leave just this function, so callers wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well. The counters are added to, not reset, which lets a
// caller sum over many files.
void checkLessons(const fs::path& dataFile, LessonKinds& kinds, std::size_t expectedLessons) {
    std::string why;
    auto trailer = readDataFileTrailer(dataFile, &why);
    ASSERT_TRUE(trailer) << dataFile << ": " << why;
    ASSERT_EQ(trailer->lessons.size(), expectedLessons);
    auto marks = readPitchMarks(*FileSource::open(dataFile), *trailer);
    ASSERT_TRUE(marks);
    // Marks must rise strictly, so a repeated mark fails too.
    for (std::size_t i = 1; i < marks->size(); ++i) ASSERT_GT((*marks)[i], (*marks)[i - 1]);
    // A RIFF size leaves out the first 8 bytes of the file, so with a 44-byte header it still
    // includes 36 header bytes: 1036 means 1000 bytes of audio.
    const std::int32_t audioBytes = static_cast<std::int32_t>(trailer->riffSize - 36);
    // Lessons are numbered from 1 for readLessonContent, while the vector starts at 0.
    for (std::size_t n = 1; n <= trailer->lessons.size(); ++n) {
        const LessonRecord& rec = trailer->lessons[n - 1];
        OpenLesson lesson;
        ASSERT_TRUE(readLessonContent(dataFile, *trailer, static_cast<int>(n), lesson, &why)) << why;
        ASSERT_FALSE(lesson.sentences.empty());
        EXPECT_GE(rec.lessonStart, 0);
        EXPECT_LE(rec.lessonStart + rec.lessonLength, audioBytes);
        // Starting from the lesson's own start also keeps the first sentence inside the lesson.
        // Gaps between sentences are allowed, overlaps are not: after a sentence at 1000 with
        // length 400 the next may start at 1400 or later.
        std::int32_t previousEnd = rec.lessonStart;
        for (const Sentence& s : lesson.sentences) {
            // Positions are byte offsets into 16-bit samples; an odd one would begin in the middle
            // of a sample.
            EXPECT_EQ(s.start % 2, 0);
            EXPECT_GE(s.start, previousEnd) << "sentences follow one another";
            EXPECT_GT(s.length, 0);
            EXPECT_LE(s.start + s.length, rec.lessonStart + rec.lessonLength);
            previousEnd = s.start + s.length;
            // Fatal, because the index is used a few lines below. The cast turns a negative index
            // into a huge one, so a single comparison covers both ends.
            ASSERT_LT(static_cast<std::size_t>(s.englishText), lesson.textList.size());
            ASSERT_LT(static_cast<std::size_t>(s.chineseText), lesson.textList.size());
            EXPECT_GE(s.chineseText, 1) << "every sentence has its Chinese text";
            const std::string& en = lesson.textList[static_cast<std::size_t>(s.englishText)];
            if (s.layoutClass() == 4) ++kinds.options;
            if (s.layoutClass() == 1) ++kinds.runOn;
            if (!en.empty() && (en[0] == '{' || en[0] == '[')) ++kinds.annotated;
        }
        // The branches exclude one another, with the test paper asked first; a lesson that is none
        // of the three adds nothing here.
        if (rec.isTestPaper()) {
            ++kinds.test;
            EXPECT_FALSE(lesson.tests.questions.empty());
            EXPECT_FALSE(lesson.tests.items.empty());
            EXPECT_FALSE(lesson.tests.sections.empty());
            EXPECT_EQ(lesson.pictures.size(), 4u) << "the four paper symbols";
            for (const QImage& p : lesson.pictures) EXPECT_FALSE(p.isNull());
        } else if (rec.isSong()) {
            ++kinds.song;
            EXPECT_EQ(rec.accompLength, rec.lessonLength);
            EXPECT_LE(rec.accompStart + rec.accompLength, audioBytes);
        } else if (lesson.pictureLesson) {
            ++kinds.picture;
            if (rec.pagePictureCount > 0) ++kinds.pages;
            for (const QImage& p : lesson.pictures) EXPECT_FALSE(p.isNull());
            EXPECT_GT(lesson.pageHeight, 0);
        }
        // Option numbers share the number field, so only a lesson with role
        // names is a role-play lesson; it must name every role it uses.
        if (!lesson.roleNames.empty()) {
            ++kinds.dialogue;
            EXPECT_GE(lesson.roleCount, 2) << dataFile;
            EXPECT_GE(lesson.roleNames.size(), static_cast<std::size_t>(lesson.roleCount)) << dataFile;
        }
    }
}

}  // namespace

TEST_F(ContentBuild, EveryPackageUnpacksIntoALessonFileTheLibraryReads) {
    LessonKinds kinds;
    int packages = 0;
    for (const auto& e : fs::directory_iterator(root_ / "a/service/lessons")) {
        fs::path file = unpack(e.path());
        // One package holds exactly one lesson. A fatal failure must end the test here, since the
        // next lines use the trailer without testing it.
        ASSERT_NO_FATAL_FAILURE(checkLessons(file, kinds, 1));
        auto trailer = readDataFileTrailer(file);
        EXPECT_EQ(dataFileNameForLessonId(trailer->lessons[0].lessonId), e.path().filename().string());
        ++packages;
    }
    // The number of packages must match the report exactly, while the limits below are minimums,
    // so added content does not break them.
    EXPECT_EQ(packages, report_.lessons);
    EXPECT_GE(packages, 20);
    EXPECT_GE(kinds.dialogue, 8);
    EXPECT_GE(kinds.song, 2);
    EXPECT_GE(kinds.test, 2);
    EXPECT_GE(kinds.picture, 2);
    EXPECT_GE(kinds.pages, 1);
    EXPECT_GE(kinds.options, 3);
    EXPECT_GE(kinds.annotated, 4);
    EXPECT_GE(kinds.runOn, 10);
}

TEST_F(ContentBuild, DefaultLibraryHoldsTheDefaultBookWithEveryKind) {
    fs::path file = unpack(root_ / "a/app/lib/Default.zelkm");
    auto list = readBookListFile(root_ / "a/app/lib/DefaultList.zelk");
    ASSERT_EQ(list.status, BookListStatus::Ok) << list.why;
    LessonKinds kinds;
    // Passing the entry count makes the check fail unless the file has as many lessons as the
    // list, so the loop below can index both with i. That loop then requires the same order.
    ASSERT_NO_FATAL_FAILURE(checkLessons(file, kinds, list.list.entries.size()));
    EXPECT_GE(kinds.song, 1);
    EXPECT_GE(kinds.test, 1);
    EXPECT_GE(kinds.picture, 1);
    EXPECT_GE(kinds.dialogue, 1);
    auto trailer = readDataFileTrailer(file);
    for (std::size_t i = 0; i < list.list.entries.size(); ++i)
        EXPECT_EQ(trailer->lessons[i].lessonId, list.list.entries[i].lessonId);
}

TEST_F(ContentBuild, BookListsNameTheirLessonsServersAndWordFiles) {
    int lists = 0;
    for (const auto& e : fs::directory_iterator(root_ / "a/service/lists")) {
        auto parsed = readBookListFile(e.path());
        ASSERT_EQ(parsed.status, BookListStatus::Ok) << e.path() << parsed.why;
        const BookList& l = parsed.list;
        // The file name is derived from the ID inside the list: ID 1012 belongs in List1012.zelk.
        EXPECT_EQ("List" + listIdDigits(l.listId) + ".zelk", e.path().filename().string());
        EXPECT_FALSE(l.titlePicture.isNull());
        ASSERT_EQ(l.fileServerLines.size(), 1u);
        // The search text starts with the closing bracket, so the address must follow the
        // bracketed part of the line directly.
        EXPECT_NE(l.fileServerLines[0].find("]http://127.0.0.1:9999/lessons/"), std::string::npos);
        ASSERT_EQ(l.serviceUrlLines.size(), 5u);
        for (const LessonEntry& entry : l.entries) {
            EXPECT_TRUE(fs::exists(root_ / "a/service/lessons" / entry.fileName)) << entry.fileName;
            EXPECT_GT(entry.sizeKb, 0);
            EXPECT_GT(entry.version, 0);
        }
        if (l.wordFileFlag == 1) {
            fs::path words = root_ / "a/service/words" / wordFileName(l.listId);
            // With the flag set, the first value of the list is the word file's size in bytes, and
            // it must equal the size on disk.
            EXPECT_EQ(fileSizeOf(words), l.values[0]) << "the expected word file size";
        }
        ++lists;
    }
    EXPECT_EQ(lists, report_.books);
}

TEST_F(ContentBuild, WordFilesCarryPhoneticsMeaningsAndSounds) {
    for (fs::path file : {root_ / "a/app/MyBook/Word1000.zelk", root_ / "a/service/words/Word1001.zelk"}) {
        std::string why;
        auto words = readWordFile(file, &why);
        ASSERT_TRUE(words) << file << why;
        EXPECT_EQ(words->droppedRecords, 0);
        ASSERT_GE(words->records.size(), 30u);
        for (const WordRecord& r : words->records) {
            std::string phonetic = words->line(r.phoneticLine);
            // The size test comes first so that front() and back() are not called on an empty
            // string. More than 2 characters means something stands between the slashes; "//"
            // alone fails.
            EXPECT_TRUE(phonetic.size() > 2 && phonetic.front() == '/' && phonetic.back() == '/')
                << words->line(r.wordLine) << " " << phonetic;
            EXPECT_FALSE(words->line(r.meaningLine).empty());
            auto sound = readWordSound(file, *words, r);
            ASSERT_TRUE(sound);
            kit::Pcm pcm = decodeMp3(*sound);
            EXPECT_GT(pcm.size(), 2000u) << words->line(r.wordLine);
        }
    }
}

TEST_F(ContentBuild, CatalogueTreeOfThreeLevelsWithOtherEditionNewerClientAndWebBook) {
    auto bytes = readFile(root_ / "a/service/catalogue.json");
    ASSERT_TRUE(bytes);
    const QJsonObject root = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(bytes->data()),
                                                                 static_cast<qsizetype>(bytes->size())))
                                 .object();
    std::map<int, int> parentOf;
    std::map<int, QJsonArray> booksOf;
    for (const QJsonValue& v : root.value("categories").toArray()) {
        const QJsonObject c = v.toObject();
        // A missing id reads as 0, and 0 also marks a category without a parent, so real ids must
        // be positive.
        ASSERT_GT(c.value("id").toInt(), 0) << "every category of the tree has its id";
        parentOf[c.value("id").toInt()] = c.value("parent").toInt(0);
        booksOf[c.value("id").toInt()] = c.value("books").toArray();
    }
    // Counts the steps up to a category whose parent is 0: a top category gives 0, its child 1, a
    // grandchild 2. The at() calls throw if a parent is not in the map.
    auto depth = [&](int id) {
        int d = 0;
        for (int p = parentOf.at(id); p != 0; p = parentOf.at(p)) ++d;
        return d;
    };
    int deepest = 0, books = 0;
    std::map<int, QJsonObject> byListId;
    for (const auto& [id, list] : booksOf) {
        for (const QJsonValue& b : list) {
            // A repeated list ID would overwrite the entry here but still raise the book count, so
            // the total below would show it.
            byListId[b.toObject().value("listId").toInt()] = b.toObject();
            ++books;
            deepest = std::max(deepest, depth(id));
        }
        if (parentOf.at(id) != 0) {
            EXPECT_TRUE(parentOf.count(parentOf.at(id))) << "parent of " << id;
        }
    }
    EXPECT_EQ(deepest, 2) << "books on the third level";
    EXPECT_EQ(books, report_.books + 1) << "every book list, and the web book";
    ASSERT_TRUE(byListId.count(1011) && byListId.count(1012) && byListId.count(1020));
    EXPECT_EQ(byListId[1011].value("edition").toInt(), 2);
    EXPECT_GT(byListId[1012].value("minClient").toDouble(), 5.0006);
    EXPECT_TRUE(byListId[1020].value("webBook").toBool());
    EXPECT_FALSE(byListId[1001].contains("edition"));
    // The entries' book lists carry the lessons of the book they name under their own ListID.
    auto same = readBookListFile(root_ / "a/service/lists/List1001.zelk");
    auto plus = readBookListFile(root_ / "a/service/lists/List1012.zelk");
    ASSERT_EQ(plus.status, BookListStatus::Ok);
    EXPECT_EQ(plus.list.listId, 1012);
    ASSERT_EQ(plus.list.entries.size(), same.list.entries.size());
    for (std::size_t i = 0; i < plus.list.entries.size(); ++i)
        EXPECT_EQ(plus.list.entries[i].fileName, same.list.entries[i].fileName);
}

TEST_F(ContentBuild, ResourcePackNoisesAndOwner) {
    ResourcePack pack;
    ASSERT_TRUE(pack.open(root_ / "a/app/lib/DefaultTitle.zelk"));
    for (int pair : {0, 1, 2, 3, 4, 5, 6, 7, 9}) {
        QImage img;
        EXPECT_TRUE(pack.loadPicture(pair, img)) << pair;
    }
    QImage start, tall;
    pack.loadPicture(PackStartBackground, start);
    // The tall version of a picture is found by adding PackTallLayout to its number.
    pack.loadPicture(PackStartBackground + PackTallLayout, tall);
    EXPECT_EQ(start.size(), QSize(800, 600));
    EXPECT_EQ(tall.size(), QSize(800, 768));
    auto intro = pack.read(PackIntroSound);
    ASSERT_TRUE(intro);
    // Samples divided by the rate give seconds; the conversion to double avoids an integer
    // division that would drop the fraction.
    EXPECT_NEAR(double(decodeMp3(*intro).size()) / kit::kSampleRate, 2.6, 0.01);

    // Reads the fixed places of a 44-byte wave header: sample rate at 24, bits per sample at 34,
    // data size at 40.
    auto check = [](const fs::path& f, int rate, int bits) {
        auto b = readFile(f);
        ASSERT_TRUE(b) << f;
        ByteReader r(*b);
        r.seek(24);
        EXPECT_EQ(static_cast<int>(r.u32()), rate) << f;
        r.seek(34);
        EXPECT_EQ(r.u16(), bits) << f;
        r.seek(40);
        // Nothing may follow the samples: 1000 bytes of data require a file of 1044 bytes.
        EXPECT_EQ(r.u32() + 44, b->size()) << f;
    };
    check(root_ / "a/app/lib/noise.zelk", 22050, 16);
    auto noise = pack.read(PackNoise);
    ASSERT_TRUE(noise);
    EXPECT_EQ(*noise, *readFile(root_ / "a/app/lib/noise.zelk"));
    auto list = readFile(root_ / "a/service/noise/NoiseList.txt");
    ASSERT_TRUE(list);
    int eightBit = 0, lines = 0;
    for (const std::string& line : splitLines(std::string(list->begin(), list->end()))) {
        ASSERT_EQ(line.front(), '[');
        // The file name is the rest of the line after the bracket: in "[Rain]rain.wav" the bracket
        // is at 5, so the name starts at 6.
        fs::path f = root_ / "a/service/noise" / line.substr(line.find(']') + 1);
        auto b = readFile(f);
        ASSERT_TRUE(b) << f;
        // Byte 34 is the low byte of the bits per sample, which tells 8-bit files from 16-bit ones
        // and selects the rate to expect.
        if ((*b)[34] == 8) {
            check(f, 11025, 8);
            ++eightBit;
        } else {
            check(f, 22050, 16);
        }
        ++lines;
    }
    EXPECT_EQ(eightBit, 1);
    EXPECT_GE(lines, 4);
    auto owner = readFile(root_ / "a/app/lib/owner.zelk");
    ASSERT_TRUE(owner);
    EXPECT_EQ(splitLines(std::string(owner->begin(), owner->end()))[0], "0000");
}

TEST_F(ContentBuild, ASecondBuildGivesTheSameBytes) {
    kit::buildAll(options(root_ / "b"));
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "a")) {
        if (!e.is_regular_file()) continue;
        fs::path other = root_ / "b" / fs::relative(e.path(), root_ / "a");
        ASSERT_TRUE(fs::exists(other)) << other;
        // Comparing inside EXPECT_TRUE prints the path on a mismatch instead of dumping the
        // contents of both files.
        EXPECT_TRUE(*readFile(e.path()) == *readFile(other)) << e.path();
        ++files;
    }
    // An empty or nearly empty tree would pass the loop with little or nothing compared; this
    // limit catches it.
    EXPECT_GT(files, 30);
}
