// A learner's first minutes: the client started on an empty data folder,
// the bundled book, the dictionary, the devices, start-up problems and a
// restart with the progress kept.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "ClientJourney.h"
#include "QtTestApp.h"
#include "common/AppDir.h"
#include "common/Files.h"
#include "common/Gbk.h"
#include "app/HandOff.h"
#include "app/SettingsStore.h"
#include "library/DataFolders.h"
#include "library/ServiceDefaults.h"
#include "controls/SkinButton.h"
#include "library/screens/BookListScreen.h"
#include "modes/DictationScreen.h"
#include "textdisplay/DictPanel.h"
#include "textdisplay/SubtitlePanes.h"

namespace zelk::journey {
namespace {

bool ink(QRgb p) { return qRed(p) < 90 && qGreen(p) < 90 && qBlue(p) < 90; }

// A point on the first word of the n-th line of text (0-based) of a pane,
// the frame's few pixels left out.
std::optional<QPoint> wordOnLine(const QImage& pane, int n) {
    constexpr int kMargin = 4;
    int line = -1;
    bool inLine = false;
    for (int y = kMargin; y < pane.height() - kMargin; ++y) {
        int first = -1;
        for (int x = kMargin; x < pane.width() - kMargin && first < 0; ++x)
            if (ink(pane.pixel(x, y))) first = x;
        if (first >= 0 && !inLine) ++line;
        inLine = first >= 0;
        if (inLine && line == n) return QPoint(first + 4, y + 6);
    }
    return std::nullopt;
}

TEST(JourneyStart, AnEmptyDataFolderIsSeededFromThePortableBuildAndShowsTheBundledBook) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    for (const char* f : {"lib/DefaultList.zelk", "lib/DefaultTitle.zelk", "Dict.idx", "Dict.lib"})
        EXPECT_TRUE(fileExists(j.dataDir() / f)) << f;
    // The bundled library was unpacked at the first start: the starter book's lessons are there.
    EXPECT_EQ(j.model().library.lessons.size(), 8u);
    BookListScreen* start = j.window().startScreen();
    ASSERT_TRUE(start->isVisible());
    EXPECT_EQ(start->grid()->rowCount(), 9);  // 8 lessons and the header row
    EXPECT_FALSE(j.told(QStringLiteral("您未联接网络")));
    j.saveShot(QStringLiteral("start-1024x768.png"));
}

TEST(JourneyStart, RightClickOnAWordOfThePlaybackTextShowsItsDictionaryEntry) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    ASSERT_EQ(j.window().state().PracticeMode, 1);
    QWidget* english = j.findWidget(QStringLiteral("PbEnglish_1"));
    ASSERT_NE(english, nullptr);
    const auto word = wordOnLine(j.grab(english), 1);  // line 0 is the title
    ASSERT_TRUE(word) << "no text in the English pane";
    j.rightClick(english, *word);

    DictPanel* dict = j.window().dictPanel();
    ASSERT_TRUE(dict->isVisible()) << "the right click opened no dictionary panel";
    const QString headword = dict->label()->text();
    EXPECT_FALSE(headword.isEmpty());
    // The first word of the dialogue is "Good": its entry has a phonetic line and a Chinese meaning.
    EXPECT_EQ(headword.toLower(), QStringLiteral("good"));
    const auto lines = j.model().dictionary.currentEntryLines();
    ASSERT_TRUE(lines.has_value());
    bool phonetic = false, chinese = false;
    for (const std::string& l : *lines) {
        if (l.size() > 2 && l.front() == '/') phonetic = true;
        for (unsigned char c : l)
            if (c >= 0x80) chinese = true;
    }
    EXPECT_TRUE(phonetic);
    EXPECT_TRUE(chinese);
    // The entry is drawn: the text box holds dark pixels.
    EXPECT_GT(countColour(j.grab(dict->textBox()), QColor(0, 0, 0), 60), 20);
    j.saveShot(QStringLiteral("dictionary-1024x768.png"));

    // A left click elsewhere on the screen hides it again.
    j.click(j.findWidget(QStringLiteral("Panel_1")), QPoint(5, 5));
    EXPECT_FALSE(dict->isVisible());
}

TEST(JourneyStart, RightClickWorksOnTheRolePlayTextToo) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    j.showScreen(6);
    ASSERT_EQ(j.window().state().PracticeMode, 6);
    QWidget* english = j.findWidget(QStringLiteral("PbEnglish_6"));
    ASSERT_NE(english, nullptr);
    const auto word = wordOnLine(j.grab(english), 1);  // line 0 is the title
    ASSERT_TRUE(word);
    j.rightClick(english, *word);
    EXPECT_TRUE(j.window().dictPanel()->isVisible());
}

TEST(JourneyStart, WithoutAMicrophoneTheLearnerIsToldAndLessonsStillPlay) {
    JourneySetup s;
    AudioChoice noInput;
    noInput.output = noInput.input = AudioBackend::Simulated;
    noInput.inputMissing = true;
    s.audio = noInput;
    ClientJourney j(s);
    REQUIRE_JOURNEY(j);
    EXPECT_TRUE(j.told(QString::fromUtf8(kMsgRecorderInitError)));
    j.openLesson(1);
    j.click(QStringLiteral("Sti_Play_1"));
    j.play(3.0);
    EXPECT_GT(j.heardSeconds(22050), 2.0);
    EXPECT_GT(j.heardRms(22050), 100.0) << "the lesson was silent";
}

TEST(JourneyStart, ProgressIsKeptAcrossARestart) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    j.click(QStringLiteral("Sti_Play_1"));
    j.play(4.0);
    j.click(QStringLiteral("StiButton_Return"));
    ASSERT_EQ(j.window().state().PracticeMode, 0);
    const auto studied = j.model().library.lessons[0].study;
    j.restart();
    REQUIRE_JOURNEY(j);
    const auto again = j.model().library.lessons[0].study;
    EXPECT_EQ(again.level, studied.level);
    EXPECT_EQ(again.firstEntry, studied.firstEntry);
    EXPECT_EQ(again.points, studied.points);
    EXPECT_TRUE(j.messages.empty()) << j.messages.front().toStdString();
}

// The program ends with the window still open (the desktop session ends):
// the client closes it itself, saving as closing saves, without a crash.
TEST(JourneyStart, ProgressIsKeptWhenTheClientEndsWithItsWindowOpen) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    j.click(QStringLiteral("Sti_Play_1"));
    j.play(4.0);
    j.click(QStringLiteral("StiButton_Return"));
    const auto studied = j.model().library.lessons[0].study;
    j.dropWithWindowOpen();
    j.restart();
    REQUIRE_JOURNEY(j);
    const auto again = j.model().library.lessons[0].study;
    EXPECT_EQ(again.firstEntry, studied.firstEntry);
    EXPECT_EQ(again.points, studied.points);
}

// Points earned on the dictation screen: the first gap filled right.
void earnPoints(ClientJourney& j) {
    j.openLesson(1);
    j.showScreen(4);
    auto* s = j.engine().screenAs<DictationScreen>(4);
    ASSERT_NE(s, nullptr);
    j.click(QStringLiteral("Sti_Start_4"));
    j.type(j.find<QLineEdit>(QStringLiteral("EditFill_4")), QString::fromStdString(gbkToUtf8(s->question().words.answer)));
    ASSERT_EQ(j.textOf(QStringLiteral("LblHint_4")), QStringLiteral("正确"));
    j.click(QStringLiteral("Sti_Stop_4"));
    j.click(QStringLiteral("StiButton_Return"));
}

std::vector<fs::path> damagedCopies(const fs::path& file) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        if (e.path().filename().string().starts_with(file.filename().string() + ".damaged-")) found.push_back(e.path());
    return found;
}

// The study record file damaged while the client was closed: the learner
// is told once at the next start, the damaged bytes are kept beside it
// under a dated name, what could be read is kept, and what is studied
// afterwards is saved as before.
TEST(JourneyStart, ADamagedStudyRecordFileIsToldOnceKeptAsADatedCopyAndProgressIsSavedAfterwards) {
    struct Case {
        const char* name;
        std::size_t keep;        // bytes of the file left
        const char* told;        // part of the notice
        bool earlierPointsKept;  // lesson 1's record is among the bytes left
    };
    const Case cases[] = {
        {"cut inside the header", 100, "已新建学习记录文件", false},
        {"cut inside the lesson records", 40288 + 3 * 52 + 10, "课的学习记录并保留", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientJourney j;
        REQUIRE_JOURNEY(j);
        earnPoints(j);
        const std::uint16_t earned = j.model().library.lessons[0].study.points;
        ASSERT_GT(earned, 0);
        j.close();
        const fs::path file = AppDir(j.dataDir()).path("User/user.EHR");
        Bytes bytes = readFile(file).value_or(Bytes{});
        ASSERT_GT(bytes.size(), c.keep);
        bytes.resize(c.keep);
        if (c.keep < 288) std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xA5});
        writeFile(file, bytes);

        j.restart();
        REQUIRE_JOURNEY(j);
        int notices = 0;
        for (const QString& m : j.messages)
            if (m.contains(QStringLiteral("学习记录文件"))) {
                ++notices;
                EXPECT_TRUE(m.contains(QString::fromUtf8(c.told))) << m.toStdString();
                EXPECT_TRUE(m.contains(QStringLiteral("已损坏"))) << m.toStdString();
            }
        EXPECT_EQ(notices, 1);
        const auto copies = damagedCopies(file);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(readFile(copies[0]).value_or(Bytes{}), bytes) << "the copy is not the damaged file";
        EXPECT_EQ(j.model().library.lessons[0].study.points, c.earlierPointsKept ? earned : 0);

        // Studied again, closed, started: saved, and nothing more to tell.
        earnPoints(j);
        const std::uint16_t now = j.model().library.lessons[0].study.points;
        EXPECT_GT(now, c.earlierPointsKept ? earned : 0);
        j.messages.clear();
        j.restart();
        REQUIRE_JOURNEY(j);
        EXPECT_TRUE(j.messages.empty()) << j.messages.front().toStdString();
        EXPECT_EQ(j.model().library.lessons[0].study.points, now);
        EXPECT_EQ(damagedCopies(file).size(), 1u);
    }
}

TEST(JourneyStart, ADataFolderThatCannotHoldTemporaryFilesIsToldAndTheClientDoesNotStart) {
    const fs::path root = fs::temp_directory_path() / ("zelk-journey-ro-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "data" / "lib");
    // temp/ is a file: temp/temp.zelk cannot be made.
    writeFile(root / "data" / "temp", Bytes{1});
    JourneySetup s;
    s.dataDir = root / "data";
    ClientJourney j(s);
    EXPECT_FALSE(j.running());
    ASSERT_EQ(j.messages.size(), 1u);
    EXPECT_TRUE(j.messages[0].contains(QStringLiteral("无法"))) << j.messages[0].toStdString();
    fs::remove_all(root);
}


// The web site leaves a book link in the settings store under the service's
// host; a second start (no argument) hands it to the running client. It must
// read the store under the host of lib/service.ini, not the built-in one.
TEST(JourneyStart, ASecondStartHandsTheWebSitesLinkOverUnderTheServiceHostOfServiceIni) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    const AppDir appDir(j.dataDir());
    writeFile(appDir.path("lib/service.ini"),
              Bytes(std::string_view("[service]\nUserService=books.school.example\n").begin(),
                    std::string_view("[service]\nUserService=books.school.example\n").end()));
    {
        SettingsStore web(appDir.path("User/cookies.txt"), "books.school.example");
        web.WriteSetting("zelkClient_ListLink", "http://books.school.example/lists/one.zelk");
    }
    ClientEnvironment env;
    env.exeDir = appBuildDir();
    AudioChoice simulated;
    simulated.output = simulated.input = AudioBackend::Simulated;
    env.audio = simulated;
    env.showMessage = [](const QString&) {};
    ClientAssembly second(ClientOptions::parse({"zelk", "--data-dir", QString::fromStdString(j.dataDir().string())}), env);
    ASSERT_EQ(second.start(), ClientAssembly::Outcome::HandedOver);
    const fs::path handOff = handOffFilePath(j.dataDir(), QCoreApplication::applicationFilePath().toStdString());
    const auto text = readFile(handOff);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(std::string(text->begin(), text->end()).find("books.school.example/lists/one.zelk"), std::string::npos);
    setServiceHosts(ServiceHosts{});
}

// A start while another client holds the data folder but does not listen
// yet (between its set-up and its first activation) cleans nothing up: the
// part file of a save the other is making stays, and the learner is told
// why this start gives way. With the folder free, a start cleans up as
// before and holds the folder while it runs.
TEST(JourneyStart, AStartNeverCleansUpADataFolderAnotherClientHolds) {
    testsupport::qtTestApp();
    const fs::path root = fs::temp_directory_path() / ("zelk-journey-lock-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "User");
    const fs::path part = root / "User" / "user.ini.part";
    writeFile(part, Bytes{1, 2, 3});
    std::vector<QString> messages;
    ClientEnvironment env;
    env.exeDir = appBuildDir();
    AudioChoice simulated;
    simulated.output = simulated.input = AudioBackend::Simulated;
    env.audio = simulated;
    env.showMessage = [&](const QString& text) { messages.push_back(text); };
    env.lockedFolderWaitMs = 300;
    const ClientOptions options = ClientOptions::parse({"zelk", "--data-dir", QString::fromStdString(root.string())});

    auto other = std::make_unique<DataFolderLock>(AppDir(root));
    ASSERT_EQ(other->state(), DataFolderLock::State::Held);
    {
        ClientAssembly second(options, env);
        EXPECT_EQ(second.start(), ClientAssembly::Outcome::Failed);
    }
    EXPECT_TRUE(fileExists(part));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("正在使用这个数据文件夹"))) << messages[0].toStdString();

    other.reset();
    {
        ClientAssembly first(options, env);
        ASSERT_EQ(first.start(), ClientAssembly::Outcome::Running) << first.failure();
        EXPECT_FALSE(fileExists(part));
        EXPECT_EQ(DataFolderLock(AppDir(root)).state(), DataFolderLock::State::HeldElsewhere);
        first.window().close();  // as the learner ends it
    }
    EXPECT_EQ(DataFolderLock(AppDir(root)).state(), DataFolderLock::State::Held);
    fs::remove_all(root);
}

}  // namespace
}  // namespace zelk::journey
