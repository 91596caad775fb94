// The learner's own material as a learner brings it: an MKV episode with a
// bilingual SRT picked in the box "导入素材" (and dropped on the window), the
// sentences read, one played, a boundary moved, the import run, and the new
// lesson studied on screens 1, 2, 4 and 8. The headless zelk-tool import of
// the same files gives the same sentences. Fixtures are made by espeak-ng,
// sox and the ffmpeg program, as the engine's tests make them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QUrl>

#include <cmath>

#include "ClientJourney.h"
#include "app/ImportHookup.h"
#include "common/Gbk.h"
#include "import/MaterialFixtures.h"
#include "import/window/ImportPanel.h"

namespace zelk::journey {
namespace {

using namespace importer::test;
using importer::Range;
using importer::samplesOfMs;

// The current sentence's red (223, 47, 47), allowing for the glyphs' edges.
int redPixels(const QImage& img) { return countColour(img, QColor(223, 47, 47), 40); }
// Text drawn in black or near it.
int inkPixels(const QImage& img) { return countColour(img, QColor(0, 0, 0), 60); }

bool haveFixturePrograms() {
    for (const char* p : {"espeak-ng", "sox", "ffmpeg"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(p)).isEmpty()) return false;
    return true;
}

// An episode of three bilingual sentences: navy video, AAC stereo, in Matroska.
struct Episode {
    // Named here: the default template takes the application's (Chinese) name,
    // which the key clicks of a test cannot type.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/zelk-import-journey-XXXXXX")};
    Spoken spoken;
    fs::path mkv, srt;
    fs::path path(const std::string& name) const { return fs::path(dir.path().toStdString()) / name; }
};

std::unique_ptr<Episode> makeEpisode() {
    auto e = std::make_unique<Episode>();
    e->spoken = speakDialogue();
    e->mkv = e->path("episode.mkv");
    e->srt = e->path("episode.srt");
    const fs::path wav = e->path("talk.wav");
    if (!writeFile(wav, authoring::waveFile(e->spoken.pcm)) || !writeText(e->srt, bilingualSrt(e->spoken))) return nullptr;
    if (!ffmpeg({"-i", q(wav), "-f", "lavfi", "-i", "color=c=navy:s=64x48:r=10", "-map", "1:v", "-map", "0:a", "-c:v",
                 "mpeg4", "-c:a", "aac", "-ac", "2", "-shortest", q(e->mkv)}))
        return nullptr;
    return e;
}

struct Drafted {
    std::int64_t start, end;
    std::string english, chinese;
};

// The box as the learner works it.
struct ImportBox {
    ClientJourney& j;
    ImportPanel& panel() { return j.client().importHookup().panel(); }
    QTableWidget* table() { return panel().table(); }
    QString cell(int row, int column) {
        const QTableWidgetItem* item = table()->item(row, column);
        return item ? item->text() : QString();
    }
    bool waitReady() {
        return j.waitUntil([&] { return panel().step() != ImportPanel::Step::Reading; }, 120000) &&
               panel().step() == ImportPanel::Step::Ready;
    }
    void read(const fs::path& media, const fs::path& companion) {
        auto* m = j.find<QLineEdit>(QStringLiteral("Edit_ImportMedia"));
        auto* t = j.find<QLineEdit>(QStringLiteral("Edit_ImportText"));
        m->clear();
        t->clear();
        j.type(m, q(media));
        j.type(t, q(companion));
        j.click(QStringLiteral("Button_ImportRead"));
    }
    void selectRow(int row) {
        const QRect r = table()->visualItemRect(table()->item(row, 3));
        j.click(table()->viewport(), r.center());
    }
    std::vector<Drafted> drafted() {
        std::vector<Drafted> out;
        for (const auto& s : panel().draft()->sentences) out.push_back({s.start, s.end, s.english, s.chinese});
        return out;
    }
};

// The sentences zelk-tool import prints for the same files.
std::vector<Drafted> headlessImport(const Episode& e) {
    QString output;
    const fs::path out = e.path("headless");
    if (!runProgram(QStringLiteral(ZELK_TOOL_PATH), {"import", q(e.mkv), "--subtitles", q(e.srt), "--out", q(out)}, &output))
        return {};
    std::vector<Drafted> sentences;
    const QJsonObject o = QJsonDocument::fromJson(output.toUtf8()).object();
    for (const QJsonValue& v : o.value("sentences").toArray()) {
        const QJsonObject s = v.toObject();
        sentences.push_back({s.value("start").toInteger() / 2, s.value("end").toInteger() / 2,
                             s.value("english").toString().toStdString(), s.value("chinese").toString().toStdString()});
    }
    return sentences;
}

TEST(JourneyImport, AnEpisodeWithBilingualSubtitlesIsReadCorrectedImportedAndStudiedOnFourScreens) {
    if (!haveFixturePrograms()) GTEST_SKIP() << "espeak-ng, sox or ffmpeg is missing";
    const auto episode = makeEpisode();
    ASSERT_TRUE(episode) << "the fixture episode could not be made";
    const auto voice = learnerVoice("Good morning, how are you today?");
    JourneySetup setup;
    if (voice) setup.microphone = *voice;
    ClientJourney j(setup);
    REQUIRE_JOURNEY(j);
    ImportBox box{j};

    // The start screen's button opens the box; the files are typed in and read.
    j.click(QStringLiteral("StiButton_Import"));
    ASSERT_TRUE(j.visible(QStringLiteral("Panel_Import")));
    box.read(episode->mkv, episode->srt);
    ASSERT_TRUE(box.waitReady()) << j.textOf(QStringLiteral("Label_ImportStatus")).toStdString();
    j.saveShot(QStringLiteral("import-sentences-1024x768.png"));

    // Every sentence is shown with its times and both languages; its range
    // holds the true speech.
    const std::vector<Drafted> before = box.drafted();
    ASSERT_EQ(box.table()->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        const Drafted& d = before[static_cast<std::size_t>(r)];
        EXPECT_EQ(box.cell(r, 0), QString::number(r + 1));
        EXPECT_EQ(box.cell(r, 1), importClockText(d.start));
        EXPECT_EQ(box.cell(r, 2), importClockText(d.end));
        EXPECT_EQ(box.cell(r, 3).toStdString(), dialogue()[static_cast<std::size_t>(r)].first);
        EXPECT_EQ(box.cell(r, 4).toStdString(), dialogue()[static_cast<std::size_t>(r)].second);
        const Range truth = episode->spoken.truth[static_cast<std::size_t>(r)];
        // The AAC in Matroska is heard 1024 samples late (see the engine's tests).
        EXPECT_LE(d.start, truth.start + samplesOfMs(70));
        EXPECT_GE(d.end, truth.end - samplesOfMs(15));
    }

    // The second sentence played through the client's voice: its length heard, not silence.
    box.selectRow(1);
    j.clearHeard();
    j.click(QStringLiteral("Button_ImportPlay"));
    const double seconds = double(before[1].end - before[1].start) / importer::kLessonRate;
    j.playUntil([&] { return j.heardSeconds() >= seconds; }, seconds + 2);
    j.play(0.5);
    EXPECT_NEAR(j.heardSeconds(), seconds, 0.2);
    EXPECT_GT(j.heardRms(), 300.0);

    // A start moved onto the previous sentence is refused and said why.
    auto* startBox = j.find<QDoubleSpinBox>(QStringLiteral("Spin_ImportStart"));
    startBox->selectAll();
    j.type(startBox, QStringLiteral("0"));
    j.key(startBox, Qt::Key_Return);
    EXPECT_EQ(box.panel().draft()->sentences[1].start, before[1].start);
    EXPECT_TRUE(j.textOf(QStringLiteral("Label_ImportStatus")).contains(QStringLiteral("不能越过"))) << j.textOf(QStringLiteral("Label_ImportStatus")).toStdString();

    // Its end moved 0.1 s earlier with two presses of the arrow key.
    auto* endBox = j.find<QDoubleSpinBox>(QStringLiteral("Spin_ImportEnd"));
    const double shownEnd = endBox->value();
    j.key(endBox, Qt::Key_Down);
    j.key(endBox, Qt::Key_Down);
    const std::int64_t movedEnd = std::llround((shownEnd - 0.1) * importer::kLessonRate);
    EXPECT_EQ(box.panel().draft()->sentences[1].end, movedEnd);
    EXPECT_EQ(box.cell(1, 2), importClockText(movedEnd));

    // Imported with the progress bar; the lesson opens on screen 1 in the learner's book.
    j.click(QStringLiteral("Button_ImportStart"));
    EXPECT_FALSE(box.panel().importButton()->isEnabled());
    ASSERT_TRUE(j.waitUntil([&] { return j.window().state().PracticeMode == 1; }, 120000))
        << j.textOf(QStringLiteral("Label_ImportStatus")).toStdString();
    EXPECT_FALSE(j.visible(QStringLiteral("Panel_Import")));
    EXPECT_EQ(gbkToUtf8(j.model().books.list.title), importer::kOwnBookTitle);
    const std::int32_t importedId =
        j.model().library.lessons.at(static_cast<std::size_t>(j.window().state().CurrentLesson) - 1).record.lessonId;
    const std::vector<Sentence> lesson = j.model().lesson.sentences;
    ASSERT_EQ(lesson.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lesson[i].start, 2 * before[i].start);
        EXPECT_EQ(lesson[i].start + lesson[i].length, 2 * (i == 1 ? movedEnd : before[i].end));
        EXPECT_EQ(gbkToUtf8(j.model().lesson.textList[static_cast<std::size_t>(lesson[i].englishText)]), dialogue()[i].first);
        EXPECT_EQ(gbkToUtf8(j.model().lesson.textList[static_cast<std::size_t>(lesson[i].chineseText)]), dialogue()[i].second);
    }

    // Screen 1: the whole lesson heard, each sentence red in both panes as it plays.
    j.clearHeard();
    j.click(QStringLiteral("Sti_Play_1"));
    int redEnglish = 0, redChinese = 0;
    j.playUntil([&] {
        redEnglish = std::max(redEnglish, redPixels(j.grab(QStringLiteral("PbEnglish_1"))));
        redChinese = std::max(redChinese, redPixels(j.grab(QStringLiteral("PbChinese_1"))));
        return !j.window().state().RunActive;
    }, 30.0);
    j.saveShot(QStringLiteral("import-screen1-1024x768.png"));
    EXPECT_GT(redEnglish, 20);
    EXPECT_GT(redChinese, 20);
    const double lessonSeconds = double(lesson.back().start + lesson.back().length - lesson.front().start) / 44100.0;
    EXPECT_GT(j.heardSeconds(), lessonSeconds - 0.5);
    EXPECT_GT(j.heardRms(), 300.0);

    // Screen 2: the first sentence's voice, then (with a learner's voice) a scored take.
    j.showScreen(2);
    ASSERT_EQ(j.window().state().PracticeMode, 2);
    j.clearHeard();
    j.click(QStringLiteral("Sti_Start_2"));
    EXPECT_EQ(j.find<QPlainTextEdit>(QStringLiteral("MemoHint_2"))->toPlainText(), QStringLiteral("正在播放原声"));
    EXPECT_GT(inkPixels(j.grab(QStringLiteral("PbSentenDisp_2"))) + redPixels(j.grab(QStringLiteral("PbSentenDisp_2"))), 20);
    if (voice) {
        EXPECT_TRUE(j.playUntil([&] { return j.window().state().ModeState == 2; }, 30.0));
        EXPECT_GE(j.engine().run().LastScore, 1);
    } else {
        j.play(3.0);
    }
    j.saveShot(QStringLiteral("import-screen2-1024x768.png"));
    EXPECT_GT(j.heardSeconds(), double(lesson[0].length) / 44100 - 0.3);
    EXPECT_GT(j.heardRms(), 300.0);
    j.click(QStringLiteral("Sti_Stop_2"));

    // Screen 4: a dictation question on the lesson's text, its sentence heard.
    j.showScreen(4);
    ASSERT_EQ(j.window().state().PracticeMode, 4);
    j.clearHeard();
    j.click(QStringLiteral("Sti_Start_4"));
    j.play(3.0);
    j.saveShot(QStringLiteral("import-screen4-1024x768.png"));
    EXPECT_GT(inkPixels(j.grab(QStringLiteral("PbDisplay_4"))), 50);
    EXPECT_GT(j.heardRms(), 300.0);
    j.click(QStringLiteral("Sti_Stop_4"));

    // Screen 8: the comparison plays the first sentence's voice, which is drawn red.
    j.showScreen(8);
    ASSERT_EQ(j.window().state().PracticeMode, 8);
    j.clearHeard();
    j.click(QStringLiteral("Sti_Compare_8"));
    int red8 = 0;
    j.playUntil([&] {
        red8 = std::max(red8, redPixels(j.grab(QStringLiteral("PbDisplay_8"))));
        return j.heardSeconds() > double(lesson[0].length) / 44100;
    }, 10.0);
    j.saveShot(QStringLiteral("import-screen8-1024x768.png"));
    EXPECT_GT(red8, 20);
    EXPECT_GT(inkPixels(j.grab(QStringLiteral("PbDisplay_8"))), 50);
    EXPECT_GT(j.heardRms(), 300.0);
    j.click(QStringLiteral("Sti_Stop_8"));

    // The headless import of the same files reads the same sentences as the
    // box did before the learner moved a boundary.
    const std::vector<Drafted> headless = headlessImport(*episode);
    ASSERT_EQ(headless.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(headless[i].start, before[i].start);
        EXPECT_EQ(headless[i].end, before[i].end);
        EXPECT_EQ(headless[i].english, before[i].english);
        EXPECT_EQ(headless[i].chinese, before[i].chinese);
    }

    // The lesson stays in the learner's book after a new start.
    j.click(QStringLiteral("StiButton_Return"));
    j.restart();
    REQUIRE_JOURNEY(j);
    bool listed = false;
    for (const LessonTableEntry& e : j.model().library.lessons) listed = listed || e.record.lessonId == importedId;
    EXPECT_TRUE(listed);
    // 我的图书 lists 我的素材 now, and offers the import there too.
    j.click(QStringLiteral("StiButton_MyBook"));
    ASSERT_TRUE(j.visible(QStringLiteral("Panel_MyBooks")));
    j.click(QStringLiteral("StiButton_MyBook_Import"));
    EXPECT_FALSE(j.visible(QStringLiteral("Panel_MyBooks")));
    EXPECT_TRUE(j.visible(QStringLiteral("Panel_Import")));
}

// A video that carries its subtitles: without a file named, the streams are
// offered, the first is read, and choosing the other reads that one.
TEST(JourneyImport, EmbeddedSubtitleStreamsAreOfferedAndTheChosenOneIsRead) {
    if (!haveFixturePrograms()) GTEST_SKIP() << "espeak-ng, sox or ffmpeg is missing";
    const auto episode = makeEpisode();
    ASSERT_TRUE(episode);
    std::string second;
    for (std::size_t i = 0; i < episode->spoken.truth.size(); ++i)
        second += std::to_string(i + 1) + "\n" + srtClock(importer::msOfSamples(episode->spoken.truth[i].start)) + " --> " +
                  srtClock(importer::msOfSamples(episode->spoken.truth[i].end)) + "\nSecond track, line " +
                  std::to_string(i + 1) + ".\n\n";
    ASSERT_TRUE(writeText(episode->path("second.srt"), second));
    const fs::path mkv = episode->path("tracks.mkv");
    ASSERT_TRUE(ffmpeg({"-i", q(episode->path("talk.wav")), "-i", q(episode->srt), "-i", q(episode->path("second.srt")), "-map",
                        "0:a", "-map", "1", "-map", "2", "-c:a", "aac", "-c:s", "srt", "-metadata:s:s:0", "language=chi",
                        "-metadata:s:s:1", "language=eng", q(mkv)}));
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    ImportBox box{j};
    j.click(QStringLiteral("StiButton_Import"));
    box.read(mkv, {});
    ASSERT_TRUE(box.waitReady()) << j.textOf(QStringLiteral("Label_ImportStatus")).toStdString();
    auto* streams = j.find<QComboBox>(QStringLiteral("Combo_ImportStream"));
    ASSERT_NE(streams, nullptr);
    ASSERT_EQ(streams->count(), 2);
    EXPECT_TRUE(streams->itemText(0).contains(QStringLiteral("chi")));
    EXPECT_EQ(streams->currentIndex(), 0);
    ASSERT_EQ(box.table()->rowCount(), 3);
    EXPECT_EQ(box.cell(0, 3).toStdString(), dialogue()[0].first);
    EXPECT_EQ(box.cell(0, 4).toStdString(), dialogue()[0].second);

    j.key(streams, Qt::Key_Down);
    ASSERT_TRUE(box.waitReady());
    EXPECT_EQ(streams->currentIndex(), 1);
    ASSERT_EQ(box.table()->rowCount(), 3);
    EXPECT_EQ(box.cell(2, 3), QStringLiteral("Second track, line 3."));
    EXPECT_EQ(box.cell(2, 4), QString());
    j.saveShot(QStringLiteral("import-embedded-streams-1024x768.png"));

    // A subtitle file named takes their place.
    box.read(mkv, episode->srt);
    ASSERT_TRUE(box.waitReady());
    EXPECT_FALSE(j.visible(QStringLiteral("Combo_ImportStream")));
    EXPECT_EQ(box.cell(2, 4).toStdString(), dialogue()[2].second);
}

// Files dropped on the window open the box with them sorted and filled in;
// files that cannot be used are told in Chinese, with the line of the subtitle.
TEST(JourneyImport, DroppedFilesAreFilledInAndBadFilesAreToldWithTheirLine) {
    if (!haveFixturePrograms()) GTEST_SKIP() << "espeak-ng, sox or ffmpeg is missing";
    const auto episode = makeEpisode();
    ASSERT_TRUE(episode);
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    ImportBox box{j};

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(q(episode->srt)), QUrl::fromLocalFile(q(episode->mkv))});
    const QPoint at(300, 300);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&j.window(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&j.window(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(j.visible(QStringLiteral("Panel_Import")));
    EXPECT_EQ(j.textOf(QStringLiteral("Edit_ImportMedia")), q(episode->mkv));
    EXPECT_EQ(j.textOf(QStringLiteral("Edit_ImportText")), q(episode->srt));
    ASSERT_TRUE(box.waitReady());
    EXPECT_EQ(box.table()->rowCount(), 3);

    ASSERT_TRUE(writeText(episode->path("noise.mp4"), std::string(6000, '\x5a')));
    ASSERT_TRUE(writeText(episode->path("broken.srt"),
                          "1\n00:00:01,000 --> 00:00:02,000\nGood.\n\n2\n00:00:03,000 -> 00:00:04,000\nBad.\n"));
    ASSERT_TRUE(writeText(episode->path("late.srt"),
                          bilingualSrt(episode->spoken) + "4\n00:00:40,000 --> 00:00:41,000\nToo late.\n太晚了。\n"));
    struct Case {
        fs::path media, subtitles;
        std::vector<QString> told;
    } cases[] = {
        {episode->path("noise.mp4"), episode->srt, {QString::fromUtf8(importer::kCannotOpenMedia), "noise.mp4"}},
        {episode->mkv, episode->path("broken.srt"), {"字幕文件无法解析", "第 6 行"}},
        {episode->mkv, episode->path("late.srt"), {"字幕比媒体长", "第 16 行"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtitles.filename().string());
        j.messages.clear();
        box.read(c.media, c.subtitles);
        EXPECT_FALSE(box.waitReady());
        EXPECT_EQ(box.table()->rowCount(), 0);
        EXPECT_FALSE(box.panel().importButton()->isEnabled());
        ASSERT_EQ(j.messages.size(), 1u);
        for (const QString& part : c.told) {
            EXPECT_TRUE(j.messages[0].contains(part)) << j.messages[0].toStdString();
            EXPECT_TRUE(j.textOf(QStringLiteral("Label_ImportStatus")).contains(part));
        }
    }
    j.saveShot(QStringLiteral("import-late-subtitle-1024x768.png"));
    // Closing leaves no lesson behind.
    j.click(QStringLiteral("Button_ImportCancel"));
    EXPECT_FALSE(j.visible(QStringLiteral("Panel_Import")));
    EXPECT_FALSE(fs::exists(j.dataDir() / "MyBook" / "List99999.zelk"));
}

// Making a long lesson runs beside the window: the progress bar moves while
// the window answers, and cancelling leaves nothing written.
TEST(JourneyImport, CancellingALongImportWritesNoLesson) {
    if (!haveFixturePrograms()) GTEST_SKIP() << "espeak-ng, sox or ffmpeg is missing";
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zelk-import-journey-XXXXXX"));
    const fs::path wav = fs::path(dir.path().toStdString()) / "lecture.wav";
    const fs::path srt = fs::path(dir.path().toStdString()) / "lecture.srt";
    // Twenty minutes of a quiet hum: enough work for the pitch marker to be cancelled in.
    ASSERT_TRUE(runProgram("sox", {"-n", "-r", "22050", "-c", "1", "-b", "16", q(wav), "synth", "1200", "sine", "180", "vol", "0.2"}));
    ASSERT_TRUE(writeText(srt, "1\n00:00:01,000 --> 00:00:05,000\nA long talk begins.\n\n2\n00:19:00,000 --> 00:19:04,000\nIt ends.\n"));
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    ImportBox box{j};
    j.click(QStringLiteral("StiButton_Import"));
    box.read(wav, srt);
    ASSERT_TRUE(box.waitReady()) << j.textOf(QStringLiteral("Label_ImportStatus")).toStdString();
    ASSERT_EQ(box.table()->rowCount(), 2);

    j.click(QStringLiteral("Button_ImportStart"));
    ASSERT_EQ(box.panel().step(), ImportPanel::Step::Installing);
    EXPECT_EQ(j.textOf(QStringLiteral("Button_ImportCancel")), QStringLiteral("取消"));
    // The window keeps answering: the bar moves while the lesson is made.
    EXPECT_TRUE(j.waitUntil([&] { return box.panel().progressBar()->value() > 0; }, 60000));
    j.click(QStringLiteral("Button_ImportCancel"));
    ASSERT_TRUE(j.waitUntil([&] { return box.panel().step() != ImportPanel::Step::Installing; }, 60000));
    EXPECT_EQ(box.panel().step(), ImportPanel::Step::Ready);
    EXPECT_TRUE(j.textOf(QStringLiteral("Label_ImportStatus")).contains(QStringLiteral("已取消导入")));
    EXPECT_EQ(j.window().state().PracticeMode, 0);
    EXPECT_FALSE(fs::exists(j.dataDir() / "MyBook" / "List99999.zelk"));
    EXPECT_FALSE(fs::exists(j.dataDir() / "Download" / "MY0001a.zelk"));
    // The draft is kept: the learner can still import it.
    EXPECT_TRUE(box.panel().importButton()->isEnabled());
}

}  // namespace
}  // namespace zelk::journey
