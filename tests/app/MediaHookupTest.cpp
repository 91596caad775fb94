// The shell with its media conversion window: a fresh install whose default
// library comes packed (lib/Default.zelkm) is unpacked at first activation
// and its lessons show in the grid and open; the intro's sound plays through
// the simulated device; downloaded packages and lesson files handed in join
// the library; closing stops the MP3 player; quitting waits for a decoding
// package instead of deleting it.
#include <QEvent>
#include <gtest/gtest.h>

#include <algorithm>

#include "ShellSupport.h"
#include "app/HintBalloon.h"
#include "app/StudyPanel.h"
#include "app/MediaHookup.h"
#include "audio/MediaConversion.h"
#include "audio/Mp3PlayerThread.h"
#include "audio/Mp3Player.h"
#include "library/BookListSelection.h"
#include "library/LearnerSettings.h"
#include "library/LessonLibrary.h"
#include "library/PackageFile.h"
#include "library/screens/BookListScreen.h"
#include "platform/SimulatedAudio.h"

namespace zelk::apptest {

namespace {

std::vector<std::int16_t> tone(std::size_t n, double hz) { return toneSamples(n, hz, 8000); }

std::uint32_t u32At(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// A data file as it is downloaded: the package of its sound as MP3 and its trailer.
void packDataFile(const fs::path& dataFile, const fs::path& package) {
    const Bytes data = readFile(dataFile).value();
    const Bytes mp3 = mp3OfPcm(package.parent_path(), data.data() + 44, u32At(data, 40));
    ASSERT_TRUE(writeFile(package, buildPackage(data, mp3).value()));
}

// The pack of the fixture with an intro sound of `samples` samples.
void addIntroSound(const fs::path& packPath, std::size_t samples) {
    ResourcePack pack;
    ASSERT_TRUE(pack.open(packPath));
    std::vector<Bytes> items(PackIntroSound + 1);
    for (int i = 0; i < PackIntroSound; ++i) {
        const ResourceRange r = pack.range(i);
        items[static_cast<std::size_t>(i)] = readFileAt(packPath, r.offset, r.size).value_or(Bytes{});
    }
    const auto s = tone(samples, 440);
    items[PackIntroSound] = mp3OfSamples(packPath.parent_path(), s);
    ASSERT_TRUE(writeFile(packPath, ResourcePack::write(items)));
}

constexpr std::size_t kIntroSamples = 11025;  // half a second

// The client as main() puts it together, on a fresh install whose default
// library is packed, with the simulated device stepped by the test.
struct MediaShell {
    explicit MediaShell(StartArgument argument = {}) : model(folder.appDir(), nullptr) {
        app();
        const fs::path lib = folder.root() / "lib";
        packDataFile(lib / "Default.zelk", lib / "Default.zelkm");
        originalAudioLength = u32At(readFile(lib / "Default.zelk").value(), 40);
        removeFile(lib / "Default.zelk");
        addIntroSound(lib / "DefaultTitle.zelk", kIntroSamples);

        setAudioBackend(AudioBackend::Simulated);
        SimulatedAudio::configure({});
        SimulatedAudio::setPlayTap([this](const WaveFormat&, const std::uint8_t*, std::size_t n) { played += n; });

        setUpOk = model.setUp();
        window = std::make_unique<MainWindow>(model, voice);
        window->screenSizeOverride = QSize(800, 600);
        window->startArgument = std::move(argument);
        window->showMessage = [this](const QString& t) { messages.push_back(t); };
        window->askQuestion = [](const QString&, const QString&) { return false; };
        window->askYesNo = window->askQuestion;
        media = std::make_unique<MediaHookup>(*window, model);
        media->showStartFailure = [this](const std::string& t) { messages.push_back(QString::fromStdString(t)); };
        media->conversion().IntroTailMs = 0;
        window->setMedia(media.get());
    }
    ~MediaShell() {
        if (window) window->close();
        media.reset();
        window.reset();
        SimulatedAudio::setPlayTap({});
        SimulatedAudio::configure({});
    }

    // Runs the event loop with the device ticking until cond holds.
    template <typename F>
    bool pump(F cond, int ms = 20000) {
        return waitFor([&] {
            SimulatedAudio::step();
            return cond();
        }, ms);
    }
    bool defaultLibraryIn() const {
        return model.library.lessons.size() == 4 && fileExists(folder.root() / "lib" / "Default.zelk") &&
               !fileExists(folder.root() / "lib" / "Default.zelkm");
    }
    int rowOf(std::int32_t id) const {
        for (std::size_t r = 0; r < model.books.rows.size(); ++r)
            if (model.books.rows[r].lessonId == id) return static_cast<int>(r) + 1;
        return 0;
    }
    std::string stateText(int row) const {
        return bookListCellText(model.books.rows[static_cast<std::size_t>(row) - 1], row, 2, model.library, {});
    }

    FixtureFolder folder;
    ClientModel model;
    NullVoicePort voice;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MediaHookup> media;
    bool setUpOk = false;
    std::uint32_t originalAudioLength = 0;
    std::uint64_t played = 0;
    std::vector<QString> messages;
};

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

TEST(MediaHookup, FirstStartUnpacksTheDefaultLibraryIntoTheGridAndALessonOpens) {
    MediaShell s;
    ASSERT_TRUE(s.setUpOk);
    EXPECT_TRUE(s.model.library.lessons.empty());  // nothing to study before the unpacking
    s.window->show();
    ASSERT_TRUE(s.pump([&] { return s.defaultLibraryIn(); })) << s.model.library.lessons.size();

    // The data file: the decoded sound exactly as long as before packing, then the trailer.
    const Bytes data = readFile(s.folder.root() / "lib" / "Default.zelk").value();
    EXPECT_EQ(u32At(data, 40), s.originalAudioLength);
    EXPECT_EQ(u32At(data, 4), s.originalAudioLength + 36);
    ASSERT_EQ(s.model.library.dataFiles.size(), 1u);
    EXPECT_EQ(s.model.library.dataFiles[0], "lib\\Default.zelk");

    // The rows of the default list show what is in the library now; lesson 5 is still to download.
    ASSERT_EQ(s.model.books.rows.size(), 5u);
    for (std::int32_t id : {kLessonNormal, kLessonSong, kLessonTest, kLessonPlain}) {
        const int row = s.rowOf(id);
        EXPECT_EQ(s.stateText(row), "已下载") << id;
        const int index = s.model.books.rows[static_cast<std::size_t>(row) - 1].libraryIndex;
        ASSERT_GE(index, 1);
        EXPECT_EQ(s.model.library.lessons[static_cast<std::size_t>(index) - 1].record.lessonId, id);
    }
    EXPECT_EQ(s.stateText(s.rowOf(kLessonMissing)), "未下载");

    // Entering the first lesson opens screen 1 with its sentences.
    ASSERT_TRUE(s.pump([&] { return !s.window->introShowing(); }));
    BookListGrid* grid = s.window->startScreen()->grid();
    const int row = s.rowOf(kLessonNormal);
    doubleClick(grid, QPoint(100, kBookListRowHeight * (row - grid->topRow() + 1) + 5));
    ASSERT_EQ(s.window->state().PracticeMode, ModePlayback) << (s.messages.empty() ? "" : s.messages[0].toStdString());
    EXPECT_TRUE(s.window->studyPanel(ModePlayback)->isVisibleTo(s.window.get()));
    ASSERT_EQ(s.model.lesson.sentences.size(), 3u);
    const auto& texts = s.model.lesson.textList;
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Good morning, Mr. Black."), texts.end());
    EXPECT_EQ(s.voice.lessonAudio(), s.folder.appDir().path("lib\\Default.zelk"));

    // What the learner settings keep: the data file list with the unpacked library.
    s.window->close();
    LearnerSettingsFile again(s.folder.appDir(), nullptr);
    const LearnerSettings saved = again.LoadLearnerSettings();
    ASSERT_EQ(saved.dataFiles.size(), 1u);
    EXPECT_EQ(saved.dataFiles[0], "lib\\Default.zelk");
}

TEST(MediaHookup, IntroSoundPlaysThroughTheDeviceAndTheIntroEndsAfterIt) {
    MediaShell s;
    s.window->show();
    EXPECT_TRUE(s.window->introShowing());
    EXPECT_TRUE(s.media->introRunning());
    auto* label = s.window->introPanel()->findChild<QWidget*>(QStringLiteral("Image_Intro"));
    ASSERT_NE(label, nullptr);
    EXPECT_GT(label->width(), 0);
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(s.window->hint()->isVisibleTo(s.window.get()));

    ASSERT_TRUE(s.pump([&] { return !s.window->introShowing(); }));
    // The whole sound reached the device (gapless: as many samples as encoded).
    EXPECT_EQ(s.played, kIntroSamples * 2);
    EXPECT_FALSE(s.media->introRunning());
    EXPECT_FALSE(fileExists(s.folder.appDir().path("temp/A$.zelk")));
    EXPECT_TRUE(s.window->timer(WindowTimer::TempFileCleanup)->isActive());
    EXPECT_TRUE(s.window->hint()->isVisibleTo(s.window.get()));
    EXPECT_EQ(s.window->hint()->page(), 0);
}

TEST(MediaHookup, AClickEndsTheIntroAtOnceAndStopsItsSound) {
    MediaShell s;
    s.window->show();
    ASSERT_TRUE(s.media->introRunning());
    click(s.window->introPanel());
    EXPECT_FALSE(s.media->introRunning());
    EXPECT_FALSE(s.window->introShowing());
    EXPECT_TRUE(s.window->hint()->isVisibleTo(s.window.get()));
    EXPECT_FALSE(fileExists(s.folder.appDir().path("temp/A$.zelk")));
    const std::uint64_t atClick = s.played;
    s.pump([] { return false; }, 300);
    EXPECT_EQ(s.played, atClick);
    EXPECT_LT(s.played, kIntroSamples * 2);
}

TEST(MediaHookup, ADownloadedPackageConvertsAndItsRowIsRepainted) {
    MediaShell s;
    s.window->show();
    ASSERT_TRUE(s.pump([&] { return s.defaultLibraryIn() && !s.window->introShowing(); }));

    // Lesson 5 arrives as a download: its own data file, packed.
    FixtureFolder other;
    DataFileSource f;
    f.samples = tone(22050, 300);
    f.title = gbk("新概念英语 第一册");
    f.version = 45000.5;
    f.lessons.push_back(fixtureLesson(kLessonMissing, "第五课 购物", "Lesson 5 Shopping", {{"How much is it?", "多少钱？"}}, 0));
    const fs::path source = other.root() / "BA0105a.zelk";
    writeLessonDataFile(source, f);
    const fs::path package = s.folder.appDir().path("Download/BA0105a.zelq");
    packDataFile(source, package);

    const int row = s.rowOf(kLessonMissing);
    s.model.books.rows[static_cast<std::size_t>(row) - 1].state = kRowConverting;  // as the download marks it

    PaintCounter counter;
    BookListGrid* grid = s.window->startScreen()->grid();
    s.pump([] { return false; }, 100);  // what was pending is painted
    grid->installEventFilter(&counter);
    s.media->convertPackage(package);
    ASSERT_TRUE(s.pump([&] { return s.model.library.lessons.size() == 5 && counter.paints > 0; }));
    grid->removeEventFilter(&counter);
    EXPECT_FALSE(fileExists(package));
    EXPECT_TRUE(fileExists(s.folder.appDir().path("Download/BA0105a.zelk")));
    EXPECT_EQ(s.stateText(row), "已下载");
    EXPECT_EQ(s.model.books.rows[static_cast<std::size_t>(row) - 1].libraryIndex, 5);
    ASSERT_EQ(s.model.library.dataFiles.size(), 2u);
    EXPECT_EQ(s.model.library.dataFiles[1], "Download\\BA0105a.zelk");
}

TEST(MediaHookup, ALessonFileNamedAtStartJoinsTheLibraryThroughTheConversionWindow) {
    // Its data file is named from the ID's bytes: "BA0205a.zelk".
    constexpr std::int32_t kOutsideLesson = ('B' << 24) | ('A' << 16) | 205;
    FixtureFolder other;
    DataFileSource f;
    f.samples = tone(22050, 300);
    f.title = gbk("我的课程");
    f.version = 45001.5;
    f.lessons.push_back(fixtureLesson(kOutsideLesson, "第五课 购物", "Lesson 5 Shopping", {{"How much is it?", "多少钱？"}}, 0));
    const fs::path source = other.root() / "lesson.zelk";
    writeLessonDataFile(source, f);

    MediaShell s(StartArgument{ArgumentKind::File, source.string()});
    s.window->show();
    ASSERT_TRUE(s.pump([&] { return s.model.library.lessons.size() == 5; }));
    const auto& lessons = s.model.library.lessons;
    const auto it = std::find_if(lessons.begin(), lessons.end(), [](const LessonTableEntry& e) { return e.record.lessonId == kOutsideLesson; });
    ASSERT_NE(it, lessons.end());
    ASSERT_LT(it->fileIndex, s.model.library.dataFiles.size());
    const fs::path installed = resolveDataFile(s.folder.appDir(), s.model.library.dataFiles[it->fileIndex]);
    EXPECT_EQ(installed, s.folder.appDir().path("Download/BA0205a.zelk"));
    EXPECT_TRUE(fileExists(installed));
    // The learner's own list is shown, with the lesson present.
    const int row = s.rowOf(kOutsideLesson);
    ASSERT_GE(row, 1);
    EXPECT_EQ(s.stateText(row), "已下载");
}

TEST(MediaHookup, ClosingStopsTheMp3PlayerAndQuittingFinishesADecodingPackage) {
    MediaShell s;
    s.window->show();
    ASSERT_TRUE(s.pump([&] { return s.defaultLibraryIn() && !s.window->introShowing(); }));

    // The window's own player plays a word sound; closing stops it.
    const fs::path word = s.folder.appDir().path("temp/1.tmp");
    const auto w = tone(22050 * 4, 500);
    writeFile(word, mp3OfSamples(word.parent_path(), w));
    // The intro's sound was played before: the word's bytes are counted from here.
    const std::uint64_t beforeWord = s.played;
    s.media->conversion().PlayFile(word);
    ASSERT_TRUE(s.pump([&] { return s.played > beforeWord + 8192; }));
    s.window->close();
    const std::uint64_t atClose = s.played;
    s.pump([] { return false; }, 300);
    EXPECT_EQ(s.played, atClose);
    EXPECT_LT(s.played - beforeWord, w.size() * 2);

    // A package still decoding when the program ends is finished, not thrown away.
    FixtureFolder other;
    DataFileSource f;
    f.samples = tone(22050 * 3, 300);
    f.version = 45000.5;
    f.lessons.push_back(fixtureLesson(kLessonMissing, "第五课 购物", "Lesson 5 Shopping", {{"How much is it?", nullptr}}, 0));
    writeLessonDataFile(other.root() / "BA0105a.zelk", f);
    const fs::path package = s.folder.appDir().path("Download/BA0105a.zelq");
    packDataFile(other.root() / "BA0105a.zelk", package);
    s.media->convertPackage(package);
    EXPECT_EQ(s.media->conversion().ConversionsRunning(), 1);
    s.window->setMedia(nullptr);
    s.media.reset();
    EXPECT_FALSE(fileExists(package));
    EXPECT_TRUE(fileExists(s.folder.appDir().path("Download/BA0105a.zelk")));
    EXPECT_EQ(s.model.library.lessons.size(), 5u);
}

}  // namespace zelk::apptest
