// Packages become lesson data files: the decoded sound at its place, the
// trailer at AudioLength + 44, the package gone, the lessons in the library
// and in the book list rows. Packages that fail a check are left alone.
#include <gtest/gtest.h>

#include "MediaFixtures.h"
#include "audio/MediaConversion.h"
#include "audio/Mp3PlayerThread.h"
#include "audio/Mp3Player.h"
#include "library/LessonLibrary.h"
#include "library/ResourcePack.h"
#include "platform/SimulatedAudio.h"

#include <QBuffer>

namespace zelk {
namespace {

using namespace mediatest;

// Each test gets its own data folder with a library, book list rows and a conversion context that
// ties them together. Packages are written to disk, converted directly or through an
// Mp3PlayerThread window, and then checked both in the files and in the library and rows.
class MediaConversionTest : public ::testing::Test {
protected:
    // The folder must exist before the context is used. The context holds pointers to library_ and
    // rows_, so a test may still fill the rows after SetUp and the conversion sees them.
    void SetUp() override {
        app();
        ASSERT_TRUE(dir_.isValid());
        appDir_ = AppDir(root());
        appDir_.ensureDataFolders();
        fs::create_directories(root() / "lib");
        // Listed but not written. It takes position 0, so the first converted file gets index 1
        // and the list grows to two.
        library_.dataFiles = {"lib\\Default.zelk"};
        context_.appDir = appDir_;
        context_.library = &library_;
        context_.rows = &rows_;
        // Records the row changes in the order of the calls, so that a test can check both which
        // rows were reported and when.
        context_.rowChanged = [this](std::int32_t id, int state) { changed_.emplace_back(id, state); };
    }
    fs::path root() const { return fs::path(dir_.path().toStdString()); }
    fs::path download() const { return root() / "Download"; }

    // Starts in the converting state, so a row that the conversion passes over can be told from
    // one it has finished.
    BookListRow row(std::int32_t id) {
        BookListRow r;
        r.lessonId = id;
        r.state = kRowConverting;
        return r;
    }

    // The converted file is a lesson data file whose sound is the source's.
    void expectConverted(const PackageFixture& p, const fs::path& out) {
        EXPECT_FALSE(fileExists(p.path)) << "the package stays after the conversion";
        auto file = readFile(out).value();
        MemorySource source(file);
        auto trailer = readDataFileTrailer(source);
        ASSERT_TRUE(trailer);
        // The RIFF size leaves out the first 8 bytes of the 44-byte header, hence 36, and each
        // sample takes 2 bytes.
        EXPECT_EQ(trailer->riffSize, 36 + 2 * p.samples.size());
        EXPECT_EQ(file.size(), p.dataFile.size()) << "the file must end with the trailer";
        // The trailer is compared byte for byte from its position to the end of the file, since it
        // is copied and not encoded.
        EXPECT_TRUE(std::equal(file.begin() + static_cast<std::ptrdiff_t>(p.layout.trailerPos), file.end(),
                               p.dataFile.begin() + static_cast<std::ptrdiff_t>(p.layout.trailerPos)));
        auto decoded = pcmSamples(file.data() + 44, 2 * p.samples.size());
        // MP3 loses detail, so the sound cannot be compared byte for byte; a signal-to-noise ratio
        // above 12 dB shows that it is the same sound at the same place.
        EXPECT_GT(snrDb(p.samples, decoded), 12.0);
        // Every sentence's range addresses the same sound as in the source.
        for (const Sentence& s : OpenLessonOf(file, *trailer).sentences) {
            // Sentence ranges count bytes while the vectors hold 16-bit samples, so both ends are
            // halved. A start of 2000 bytes is sample 1000.
            std::vector<std::int16_t> a(p.samples.begin() + s.start / 2, p.samples.begin() + (s.start + s.length) / 2);
            std::vector<std::int16_t> b(decoded.begin() + s.start / 2, decoded.begin() + (s.start + s.length) / 2);
            EXPECT_GT(snrDb(a, b), 10.0) << "sentence at " << s.start;
        }
    }

    // Reads the content of the first lesson only. The boundaries are worked out from all lessons
    // of the trailer, because one lesson's content ends where other content begins.
    static OpenLesson OpenLessonOf(const Bytes& file, const DataFileTrailer& trailer) {
        OpenLesson lesson;
        MemorySource source(file);
        EXPECT_TRUE(readLessonContent(source, trailer.lessons.at(0), contentBoundaries(trailer.lessons), lesson));
        return lesson;
    }

    QTemporaryDir dir_;
    AppDir appDir_;
    LessonLibrary library_;
    std::vector<BookListRow> rows_;
    std::vector<std::pair<std::int32_t, int>> changed_;
    ConversionContext context_;
};

TEST_F(MediaConversionTest, SynchronousConversionMakesAPlayableLessonInTheLibrary) {
    auto p = writePackage(download(), "BA7001a.zelq", 3 * 22050 + 333, 2);
    // The rows stand in another order than the lessons, with a foreign one between them, to show
    // that they are matched by lesson ID and not by position.
    rows_ = {row(7002), row(1), row(7001)};
    ConversionResult r = convertPackageNow(p.path, context_);
    ASSERT_TRUE(r.converted) << r.why;
    // Here the decoder produces exactly the announced length, so no gap lies between the sound and
    // the trailer.
    EXPECT_EQ(r.decodedBytes, r.audioLength);
    EXPECT_EQ(r.lessonsAdded, 2);
    expectConverted(p, download() / "BA7001a.zelk");

    ASSERT_EQ(library_.dataFiles.size(), 2u);
    EXPECT_EQ(library_.dataFiles[1], "Download\\BA7001a.zelk");
    ASSERT_EQ(library_.lessons.size(), 2u);
    EXPECT_EQ(library_.lessons[0].fileIndex, 1);
    EXPECT_EQ(library_.lessons[1].record.lessonId, 7002);
    EXPECT_EQ(library_.lessons[0].version, 45123.25);
    // libraryIndex counts from 1, with the lesson's place in the library: 7002 is the second
    // lesson and gets 2, though its row is the first.
    EXPECT_EQ(rows_[0].libraryIndex, 2);
    EXPECT_EQ(rows_[0].state, kRowInLibrary);
    EXPECT_EQ(rows_[0].version, 45123.25);
    EXPECT_NE(rows_[0].lastStudy, 0);
    EXPECT_EQ(rows_[1].state, kRowConverting) << "a row of another lesson changed";
    EXPECT_EQ(rows_[2].libraryIndex, 1);
    // The changes are reported in the order of the rows, 7002 before 7001, and not in the order of
    // the lessons.
    EXPECT_EQ(changed_, (std::vector<std::pair<std::int32_t, int>>{{7002, kRowInLibrary}, {7001, kRowInLibrary}}));

    // The library reads the new file like any other at the next start.
    LessonLibrary again;
    // A second library loaded from disk stands for the next start. Default.zelk is listed but
    // missing, so the two lessons come from the converted file alone.
    again.dataFiles = library_.dataFiles;
    loadLessonLibrary(again, appDir_, {});
    EXPECT_EQ(again.lessons.size(), 2u);
    OpenLesson lesson;
    EXPECT_TRUE(loadLesson(again, appDir_, 1, lesson));
    EXPECT_EQ(lesson.sentences.size(), 4u);
}

TEST_F(MediaConversionTest, WindowConvertsInTheBackgroundAndRepaintsTheGrid) {
    auto p = writePackage(download(), "BA7001a.zelq", 2 * 22050);
    rows_ = {row(7001)};
    Mp3PlayerThread window(context_);
    int repaints = 0, finished = 0;
    QObject::connect(&window, &Mp3PlayerThread::conversionFinished, [&](QString, int added) {
        ++finished;
        EXPECT_EQ(added, 1);
    });
    // The second argument is the repaint callback of the grid; it must run once for the whole
    // conversion, not once for each step of decoding.
    window.ConvertPackage(p.path, [&] { ++repaints; });
    EXPECT_EQ(window.PendingPackage(), p.path);
    // Library and rows are left alone until the conversion finishes, which happens while pumpUntil
    // waits and not inside ConvertPackage.
    EXPECT_EQ(library_.lessons.size(), 0u) << "the conversion must not block the caller";
    ASSERT_TRUE(pumpUntil([&] { return finished == 1; }));
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(window.ConversionsRunning(), 0);
    expectConverted(p, download() / "BA7001a.zelk");
    EXPECT_EQ(rows_[0].state, kRowInLibrary);
    EXPECT_EQ(library_.lessons.size(), 1u);
}

// The first package has three times the sound of the second, so the two may finish in either
// order. Each must still end up with its own sound, trailer and file name.
TEST_F(MediaConversionTest, OverlappingConversionsEachFinishTheirOwnPackage) {
    auto a = writePackage(download(), "BA7001a.zelq", 3 * 22050, 1, 7001);
    auto b = writePackage(download(), "BA7101a.zelq", 1 * 22050, 1, 7101);
    Mp3PlayerThread window(context_);
    int finished = 0;
    QObject::connect(&window, &Mp3PlayerThread::conversionFinished, [&] { ++finished; });
    window.ConvertPackage(a.path);
    window.ConvertPackage(b.path);
    // PendingPackage names the package given last, while the earlier conversion goes on.
    EXPECT_EQ(window.PendingPackage(), b.path);
    ASSERT_TRUE(pumpUntil([&] { return finished == 2; }));
    expectConverted(a, download() / "BA7001a.zelk");
    expectConverted(b, download() / "BA7101a.zelk");
    // The default entry and the two converted files.
    EXPECT_EQ(library_.dataFiles.size(), 3u);
}

// Each damaged package is made from one good package by changing a single thing, so a refusal can
// only come from the check named. Both the direct conversion and the window must refuse it.
TEST_F(MediaConversionTest, PackagesFailingACheckAreLeftAlone) {
    auto good = writePackage(download(), "good.zelq", 22050);
    const Bytes pkg = readFile(good.path).value();
    // Builds a copy of the package with its header fields at another place. The run and the fields
    // are 10 + 12 = 22 bytes; they are saved first and the old place is cleared before the copy,
    // so that an overlap does not wipe the moved run.
    auto starsAt = [&](std::size_t at) {
        Bytes b = pkg;
        Bytes head(b.begin(), b.begin() + 1024);
        // Move the run of ten "*" and its fields to `at`.
        std::size_t old = std::search(head.begin(), head.end(), "**********", "**********" + 10) - head.begin();
        Bytes fields(b.begin() + static_cast<std::ptrdiff_t>(old), b.begin() + static_cast<std::ptrdiff_t>(old) + 22);
        std::fill(b.begin() + static_cast<std::ptrdiff_t>(old), b.begin() + static_cast<std::ptrdiff_t>(old) + 22, 0);
        std::copy(fields.begin(), fields.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    Bytes badSignature = pkg;
    // The package ends with the same trailer bytes as the data file, so the trailer's length
    // there, taken off the package size, gives its start.
    const std::size_t trailerOffset = pkg.size() - (good.dataFile.size() - good.layout.trailerPos);
    // The signature position is known for the data file; its distance from the trailer start is
    // the same in the package. One changed byte is enough to make it wrong.
    badSignature[trailerOffset + (good.layout.signaturePos - good.layout.trailerPos) + 3] ^= 0x55;
    Bytes trailerBeyond = pkg;
    // The fields start right behind the ten stars: first the 32-bit trailer offset and 4 bytes
    // later the 32-bit audio length.
    std::size_t fields = std::search(pkg.begin(), pkg.end(), "**********", "**********" + 10) - pkg.begin() + 10;
    ByteWriter w;
    // An offset 10 bytes beyond the end of the package, so no trailer can be read there.
    w.u32(static_cast<std::uint32_t>(pkg.size() + 10));
    std::copy(w.data().begin(), w.data().end(), trailerBeyond.begin() + static_cast<std::ptrdiff_t>(fields));
    Bytes negativeLength = pkg;
    // Byte 7 of the fields is the top byte of the audio length, stored low byte first, so 0x80
    // sets the sign bit.
    negativeLength[fields + 7] = 0x80;

    // The run of stars may end at byte 1000 at the latest. Starting at 991 it ends at 1001, one
    // byte too far, which tests the limit itself.
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"shorter than 1024 bytes", Bytes(pkg.begin(), pkg.begin() + 1000)},
        {"stars end after byte 1000", starsAt(991)},
        {"stars far out", starsAt(1001)},
        {"signature damaged", badSignature},
        {"trailer offset beyond the end", trailerBeyond},
        {"negative audio length", negativeLength},
        {"a plain MP3", encodeMp3(download(), speechLike(5000))},
    };
    for (const Case& c : cases) {
        fs::path path = download() / "foreign.zelq";
        writeFile(path, c.bytes);
        ConversionResult r = convertPackageNow(path, context_);
        EXPECT_FALSE(r.converted) << c.name;
        EXPECT_TRUE(fileExists(path)) << c.name;
        EXPECT_FALSE(fileExists(download() / "foreign.zelk")) << c.name;
        EXPECT_TRUE(library_.lessons.empty()) << c.name;
        EXPECT_EQ(library_.dataFiles.size(), 1u) << c.name;

        Mp3PlayerThread window(context_);
        // The window makes the same checks before it takes a package, so nothing becomes pending
        // and no decoding starts.
        window.ConvertPackage(path);
        EXPECT_TRUE(window.PendingPackage().empty()) << c.name;
    }
    // The run ending exactly at byte 1000 is still found.
    fs::path edge = download() / "edge.zelq";
    // Starting at 990 the run ends at 1000, and its 22 bytes still lie before byte 1024, so the
    // sound behind the header is not touched.
    writeFile(edge, starsAt(990));
    EXPECT_TRUE(convertPackageNow(edge, context_).converted);
}

// A folder with a file in it stands where the output should go, so an ordinary delete fails. The
// package must survive, because it is then the only copy of the lesson.
TEST_F(MediaConversionTest, AnOutputInUseStopsTheConversion) {
    auto p = writePackage(download(), "busy.zelq", 22050);
    fs::create_directories(download() / "busy.zelk");  // cannot be deleted like a file
    writeFile(download() / "busy.zelk" / "x", Bytes{1});
    EXPECT_FALSE(convertPackageNow(p.path, context_).converted);
    EXPECT_TRUE(fileExists(p.path));
}

// The trailer goes at AudioLength + 44 whatever the decoder made; the file
// then ends with the trailer. A package whose AudioLength does not fit its
// own trailer (the records' tables then lie elsewhere) is not converted.
TEST_F(MediaConversionTest, DecodedLengthMismatchStillPlacesTheTrailer) {
    // The delta is added to the announced audio length in bytes while the sound stays as it was:
    // 3000 too many must convert, 3000 too few must not.
    struct Case {
        std::int32_t delta;
        bool converted;
    } cases[] = {{+3000, true}, {-3000, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.delta);
        // Written anew in each round, because a successful conversion deletes its package.
        auto p = writePackage(download(), "odd.zelq", 22050);
        auto bytes = readFile(p.path).value();
        std::size_t fields = std::search(bytes.begin(), bytes.end(), "**********", "**********" + 10) - bytes.begin() + 10;
        // The audio length is the second 32-bit field, so it is read and later replaced 4 bytes
        // behind the trailer offset.
        ByteReader r(bytes.data() + fields + 4, 4);
        std::int32_t announced = r.i32() + k.delta;
        ByteWriter w;
        w.i32(announced);
        std::copy(w.data().begin(), w.data().end(), bytes.begin() + static_cast<std::ptrdiff_t>(fields + 4));
        writeFile(p.path, bytes);

        ConversionResult c = convertPackageNow(p.path, context_);
        ASSERT_EQ(c.converted, k.converted) << c.why;
        // The conversion writes to a working file of its own first; that must be gone after
        // success and failure alike.
        EXPECT_FALSE(fileExists(convertingDataFilePath(p.path)));
        if (!k.converted) {
            EXPECT_FALSE(fileExists(download() / "odd.zelk"));
            continue;
        }
        // The decoder's count is the true length of the sound, which is the announced one less the
        // delta.
        EXPECT_EQ(c.decodedBytes, announced - k.delta);
        auto file = readFile(download() / "odd.zelk").value();
        std::uint64_t trailerBytes = p.dataFile.size() - p.layout.trailerPos;
        // The size follows the announced length and not the decoded one: with +3000 there are 3000
        // bytes more between the header and the trailer than the decoder made.
        EXPECT_EQ(file.size(), 44 + static_cast<std::uint64_t>(announced) + trailerBytes);
        auto trailer = readDataFileTrailer(download() / "odd.zelk");
        ASSERT_TRUE(trailer);
        EXPECT_EQ(trailer->riffSize, static_cast<std::uint32_t>(announced + 36));
        // Removed so that the next round, which expects no output, does not find the file of this
        // one.
        removeFile(download() / "odd.zelk");
    }
}

// A download of a lesson the learner already has: the working data file is
// replaced only by a complete, checked new one. Damaged packages leave the
// old lesson as it was, whether converted here or by the window.
TEST_F(MediaConversionTest, ADamagedDownloadNeverReplacesTheWorkingLesson) {
    const fs::path out = download() / "BA7001a.zelk";
    auto good = writePackage(download(), "BA7001a.zelq", 22050);
    ASSERT_TRUE(convertPackageNow(good.path, context_).converted);
    // The bytes of the working lesson; each later round is compared with them.
    const Bytes working = readFile(out).value();

    // The first conversion deleted its package, so the same name is free for a second download
    // that would write to the same output.
    auto fresh = writePackage(download(), "BA7001a.zelq", 22050);
    const Bytes pkg = readFile(fresh.path).value();
    const std::size_t fields = std::search(pkg.begin(), pkg.end(), "**********", "**********" + 10) - pkg.begin() + 10;
    const std::size_t trailerOffset = ByteReader(pkg.data() + fields, 4).u32();
    Bytes badSignature = pkg;
    badSignature[trailerOffset + (fresh.layout.signaturePos - fresh.layout.trailerPos) + 3] ^= 0x55;
    Bytes silentMp3 = pkg;  // the stream wiped: it decodes to (almost) nothing
    std::fill(silentMp3.begin() + 1024, silentMp3.begin() + static_cast<std::ptrdiff_t>(trailerOffset), 0);
    Bytes cutRecords = pkg;  // the lesson records announced but not there
    // The cut lies a fixed distance behind the signature, so the signature itself stays whole and
    // this package gets past that check.
    cutRecords.resize(trailerOffset + (fresh.layout.signaturePos - fresh.layout.trailerPos) + 20 + 200 + 100);
    Bytes hugeLength = pkg;  // about 2 GB of sound announced
    ByteWriter w;
    // Still fits a signed 32-bit value, whose limit is 2,147,483,647, so it is not refused merely
    // as a negative length.
    w.i32(2'000'000'000);
    std::copy(w.data().begin(), w.data().end(), hugeLength.begin() + static_cast<std::ptrdiff_t>(fields + 4));

    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"signature damaged", badSignature},
        {"MP3 stream wiped", silentMp3},
        {"lesson records cut off", cutRecords},
        {"2 GB of sound announced", hugeLength},
    };
    for (const Case& c : cases) {
        // Every damaged package goes through both ways of converting, eight rounds in all, and the
        // package is written again each time because a round may have deleted it.
        for (bool background : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (background ? " (window)" : ""));
            writeFile(fresh.path, c.bytes);
            bool givenUp = false;
            if (background) {
                // The window lives only inside this branch, so it is already destroyed when the
                // checks below look at the files.
                Mp3PlayerThread window(context_);
                int finished = 0;
                QObject::connect(&window, &Mp3PlayerThread::conversionFinished, [&] { ++finished; });
                window.ConvertPackage(fresh.path);
                EXPECT_EQ(readFile(out), working) << "replaced while the new package was still decoding";
                // A stream the decoder cannot play may never be acknowledged:
                // the package is then given up when the window goes.
                givenUp = window.ConversionsRunning() > 0 && !pumpUntil([&] { return finished == 1; }, 3000);
            } else {
                EXPECT_FALSE(convertPackageNow(fresh.path, context_).converted);
            }
            EXPECT_EQ(readFile(out), working);
            EXPECT_FALSE(fileExists(convertingDataFilePath(fresh.path)));
            if (!givenUp) {
                // Checked only when the conversion came to an end: a window destroyed with a
                // conversion still open deletes the package.
                EXPECT_TRUE(fileExists(fresh.path)) << "a package that fails its checks stays";
            }
            // The lesson is also opened through a newly loaded library, which shows that the list
            // and the file still fit together.
            LessonLibrary again;
            again.dataFiles = library_.dataFiles;
            loadLessonLibrary(again, appDir_, {});
            OpenLesson lesson;
            EXPECT_TRUE(loadLesson(again, appDir_, 1, lesson));
        }
    }
    // None of the eight failed rounds may have added a lesson or removed the first one.
    EXPECT_EQ(library_.lessons.size(), 1u);

    // A sound package replaces it, and its lessons are not listed twice.
    auto newer = writePackage(download(), "BA7001a.zelq", 2 * 22050);
    ASSERT_TRUE(convertPackageNow(newer.path, context_).converted);
    // The new package has twice the sound, so the size tells that the old file was really
    // replaced.
    EXPECT_EQ(readFile(out).value().size(), newer.dataFile.size());
    EXPECT_EQ(library_.lessons.size(), 1u);
    // The entry for the same output file is used again: the default entry and this one make two.
    EXPECT_EQ(library_.dataFiles.size(), 2u);
}

// The default library comes as a package in lib and is unpacked to Default.zelk, which the list
// already names. Its lessons must join under that entry instead of adding a second one.
TEST_F(MediaConversionTest, DefaultLibraryIsUnpackedOnceAndKeepsItsEntry) {
    auto p = writePackage(root() / "lib", "Default.zelkm", 22050, 3, 0);
    // Leftover speed data belongs to an older default library and would not fit the new sound.
    writeFile(root() / "lib" / "Default.zelks", Bytes{1, 2, 3});
    Mp3PlayerThread window(context_);
    int finished = 0;
    QObject::connect(&window, &Mp3PlayerThread::conversionFinished, [&] { ++finished; });
    window.ConvertDefaultLibrary();
    // Checked before any waiting: the deletion happens inside the call and not at the end of the
    // conversion.
    EXPECT_FALSE(fileExists(root() / "lib" / "Default.zelks")) << "the old speed data must go";
    ASSERT_TRUE(pumpUntil([&] { return finished == 1; }));
    EXPECT_TRUE(fileExists(root() / "lib" / "Default.zelk"));
    EXPECT_EQ(library_.dataFiles, std::vector<std::string>{"lib\\Default.zelk"});
    ASSERT_EQ(library_.lessons.size(), 3u);
    // Position 0 is the entry set in SetUp, before the file existed.
    EXPECT_EQ(library_.lessons[0].fileIndex, 0);

    // Present now: nothing more happens.
    writeFile(root() / "lib" / "Default.zelkm", Bytes(2000, '*'));
    // Default.zelk now exists, so the call returns without looking at the new package. The pending
    // name is still that of the first call and no conversion is running.
    window.ConvertDefaultLibrary();
    EXPECT_TRUE(window.PendingPackage() == p.path);
    EXPECT_EQ(window.ConversionsRunning(), 0);
}

TEST_F(MediaConversionTest, RegisterDataFileJoinsItsLessonsAndListsUnreadableFiles) {
    auto samples = speechLike(5000);
    Bytes file = buildLessonDataFile(lessonFile(samples, 2, 3, 8001));
    writeFile(download() / "BA8001a.zelk", file);
    rows_ = {row(8002)};
    // Returns the number of lessons added. The row for 8002 gets index 2 because it is the second
    // lesson of the file, counted from 1.
    EXPECT_EQ(RegisterDataFile(download() / "BA8001a.zelk", context_), 2);
    EXPECT_EQ(library_.lessons.size(), 2u);
    EXPECT_EQ(rows_[0].libraryIndex, 2);

    // 5000 samples take 10000 bytes, so the first 2000 bytes hold only the start of the sound and
    // no trailer.
    writeFile(download() / "broken.zelk", Bytes(file.begin(), file.begin() + 2000));
    // -1 stands for a file that could not be read. It is listed all the same, so the list keeps it
    // as loadLessonLibrary does.
    EXPECT_EQ(RegisterDataFile(download() / "broken.zelk", context_), -1);
    EXPECT_EQ(library_.dataFiles.back(), "Download\\broken.zelk");
    EXPECT_EQ(library_.lessons.size(), 2u);
    EXPECT_EQ(RegisterDataFile(download() / "missing.zelk", context_), -1);
    // The default entry, the good file and the broken one. A file that does not exist also gives
    // -1 but is not listed.
    EXPECT_EQ(library_.dataFiles.size(), 3u);
}

// A window closed in the middle of a conversion deletes the package it was working on and adds no
// lesson.
TEST_F(MediaConversionTest, PendingPackageIsDeletedAtExit) {
    auto p = writePackage(download(), "late.zelq", 22050);
    {
        Mp3PlayerThread window(context_);
        window.ConvertPackage(p.path);
        // Destroyed before the decoder's events are handled.
    }
    EXPECT_FALSE(fileExists(p.path));
    EXPECT_TRUE(library_.lessons.empty());
}

// The intro: picture shown, sound played through the device, the end handler
// after the pause, or at once on a click.
TEST_F(MediaConversionTest, IntroPlaysAndEndsByItselfOrOnClick) {
    setAudioBackend(AudioBackend::Simulated);
    Bytes intro = encodeMp3(root(), speechLike(8000));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    Bytes jpeg;
    {
        // The buffer writes into this array and refers to it, so the array is declared first and
        // outlives it.
        QByteArray a;
        QBuffer buffer(&a);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPG");
        jpeg.assign(a.begin(), a.end());
    }
    // Only the picture and the sound are filled in; the other items of the pack stay empty.
    std::vector<Bytes> items(11);
    items[PackIntroPicture] = jpeg;
    items[PackIntroSound] = intro;
    fs::path pack = root() / "lib" / "DefaultTitle.zelk";
    writeFile(pack, ResourcePack::write(items));
    fs::path temp = root() / "temp" / "intro.mp3";

    // The first round waits for the intro to end by itself, the second ends it by EndIntro as a
    // click would. Both use the same pack and the same temporary path.
    for (bool click : {false, true}) {
        Mp3PlayerThread window(context_);
        // A short pause after the sound keeps the test quick.
        window.IntroTailMs = 3;
        bool visible = false, ended = false;
        QSize shown;
        // The view is three callbacks: show the picture, tell whether it is still visible, and
        // hide it. The player needs no real window this way.
        IntroView view{[&](const QImage& img) {
                           visible = true;
                           shown = img.size();
                       },
                       [&] { return visible; }, [&] { visible = false; }};
        window.PlayIntro(pack, temp, view, [&] { ended = true; });
        EXPECT_TRUE(visible);
        EXPECT_EQ(shown, QSize(40, 30));
        // The sound is unpacked unchanged to the temporary file, and this is done before PlayIntro
        // returns.
        EXPECT_EQ(readFile(temp).value_or(Bytes{}), intro);
        if (click) window.EndIntro();
        ASSERT_TRUE(pumpUntil([&] {
            // The simulated device is moved on at each poll, so the sound can play to its end
            // while the events are handled.
            SimulatedAudio::step();
            return ended;
        })) << click;
        EXPECT_FALSE(visible);
        EXPECT_FALSE(window.IntroRunning());
        // The temporary file must go after either ending, with the picture hidden and the intro no
        // longer running.
        EXPECT_FALSE(fileExists(temp));
    }
}

}  // namespace
}  // namespace zelk
