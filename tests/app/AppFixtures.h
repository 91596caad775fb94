/*
 * Builds a complete data folder on disk for a test and presses widgets in the running client.
 * fixtureLesson makes one lesson of evenly spaced sentences; writeFreshInstall gathers four of
 * them into the lesson file, then writes a book list naming the same IDs plus one more, then the
 * picture pack. FixtureFolder ties such a folder to an object's lifetime, filling it at
 * construction and removing it at the end. The mouse helpers deliver events straight to a widget,
 * so its handlers have run by the time a helper returns.
 */
#pragma once
// Fixtures of the shell tests, all made by the writers: a fresh install's
// data folder (a default library of four lessons of every kind, a default
// book list with a title picture and one lesson still to download, the
// resource pack with our own backgrounds), the QApplication, tones and their
// MP3 files, and helpers to press the real widgets.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "audio/Mp3Encoder.h"
#include "audio/UploadMerge.h"
#include "common/AppDir.h"
#include "common/Files.h"
#include "common/Gbk.h"
#include "controls/SkinPainter.h"
#include "library/BookList.h"
#include "library/Jpeg.h"
#include "library/LessonDataFile.h"
#include "library/ResourcePack.h"

namespace zelk::apptest {

namespace fs = std::filesystem;

QApplication& app();

// Chinese literals are UTF-8 here and pass through this before they go into a title or sentence.
// English text is assigned as it is, since ASCII has the same bytes in GBK.
inline std::string gbk(const char* utf8) { return utf8ToGbkLossy(utf8); }

// A sine tone of n samples at 22050 Hz.
inline std::vector<std::int16_t> toneSamples(std::size_t n, double hz, double amplitude) {
    std::vector<std::int16_t> s(n);
    // One period takes 22050 / hz samples, so 441 Hz repeats every 50. The amplitude must stay
    // within 32767, or the rounded value no longer fits a 16-bit sample.
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * 3.14159265358979 * hz * double(i) / 22050)));
    return s;
}

// 22050 Hz mono PCM as MP3, encoded the way the upload merge does it (VBR with
// the LAME tag) through a passing file in dir.
inline Bytes mp3OfPcm(const fs::path& dir, const std::uint8_t* pcm, std::size_t bytes) {
    // The name is fixed, so two calls must not use the same dir at once.
    const fs::path out = dir / "fixture.mp3";
    {
        Mp3Encoder e;
        e.OverwritePrompt = false;
        e.OpenOutput(out);
        e.SetInputFormat(1, 22050, 16);
        e.SetVbrQuality(kUploadVbrQuality);
        e.SetMaxBitrate(kUploadMaxBitrate);
        e.SetConstantBitrate(kUploadConstantBitrate);
        // Feeds at most 4096 bytes at a time, with a shorter last piece: 10000 bytes go in as
        // 4096, 4096 and 1808.
        for (std::size_t at = 0; at < bytes; at += 4096) e.EncodeBuffer(pcm + at, std::min<std::size_t>(4096, bytes - at));
        e.Finish();
    }
    // An unreadable file becomes an empty result, so a caller has to check for empty bytes itself.
    Bytes mp3 = readFile(out).value_or(Bytes{});
    removeFile(out);
    return mp3;
}
inline Bytes mp3OfSamples(const fs::path& dir, const std::vector<std::int16_t>& s) {
    return mp3OfPcm(dir, reinterpret_cast<const std::uint8_t*>(s.data()), s.size() * 2);
}

// The values must stay consecutive and in this order, because the book list computes its IDs as
// kLessonNormal + i. The first four are in the lesson file, while kLessonMissing appears only in
// the list.
enum FixtureLesson : std::int32_t { kLessonNormal = 101, kLessonSong = 102, kLessonTest = 103, kLessonPlain = 104,
                                    kLessonMissing = 105 };

// Lays the lines end to end from start, 2000 units each. Two lines from 6000 give sentences at
// 6000 and 8000 and a lesson length of 4000, so the next lesson can start at 10000.
inline LessonSource fixtureLesson(std::int32_t id, const char* chinese, const char* english,
                                  std::vector<std::pair<const char*, const char*>> lines, int start) {
    LessonSource l;
    l.record.lessonId = id;
    l.record.chineseTitle = gbk(chinese);
    l.record.englishTitle = english;
    l.record.lessonStart = start;
    l.record.lessonLength = static_cast<std::int32_t>(lines.size()) * 2000;
    int k = 0;
    for (const auto& [en, zh] : lines) {
        Sentence s;
        s.start = start + k * 2000;
        s.length = 2000;
        s.anchorX = 10;
        s.anchorY = static_cast<std::int16_t>(30 * (k + 1));
        s.fontSize = 19;
        s.english[0] = TextBlock{0, static_cast<std::int16_t>(std::string(en).size()), 0, 0, 300, 20};
        // A null translation becomes an empty string and never reaches gbk; the plain lesson
        // relies on this.
        addSentence(l, s, en, zh ? gbk(zh) : std::string());
        ++k;
    }
    return l;
}

// lib/Default.zelk, lib/DefaultList.zelk and lib/DefaultTitle.zelk of a fresh install.
inline void writeFreshInstall(const fs::path& root) {
    app();  // the skin paints with fonts
    fs::create_directories(root / "lib");
    DataFileSource f;
    f.samples.resize(44100);
    // The subtraction runs in unsigned size_t and wraps below zero; narrowing to 16 bits brings it
    // back into -1000..999. Sample 0 is -1000, sample 27 is 999 - 1000 = -1, sample 28 is 36.
    for (std::size_t i = 0; i < f.samples.size(); ++i) f.samples[i] = static_cast<std::int16_t>((i * 37) % 2000 - 1000);
    for (int m = 100; m < 88000; m += 180) f.marks.push_back(m);
    f.title = gbk("新概念英语 第一册");
    f.version = 45000.5;
    f.lessons.push_back(fixtureLesson(kLessonNormal, "第一课 问候", "Lesson 1 Greetings",
                                      {{"Good morning, Mr. Black.", "早上好，布莱克先生。"},
                                       {"How are you today?", "你今天好吗？"},
                                       {"I'm fine, thank you.", "我很好，谢谢。"}},
                                      0));
    LessonSource song = fixtureLesson(kLessonSong, "第二课 英文歌曲", "Lesson 2 A Song",
                                      {{"Twinkle, twinkle, little star,", "一闪一闪小星星，"},
                                       {"How I wonder what you are.", "我多想知道你是什么。"}},
                                      6000);
    // Starts past 16000, where the last lesson ends, so the accompaniment overlaps no sentence.
    song.record.accompStart = 20000;
    song.record.accompLength = 8000;
    f.lessons.push_back(song);
    LessonSource test = fixtureLesson(kLessonTest, "第三课 听力测试", "Lesson 3 Listening Test",
                                      {{"Listen and choose the right answer.", "听录音，选出正确答案。"}}, 10000);
    test.record.accompStart = -1;
    test.tests.items.resize(2);
    test.tests.questions.resize(2);
    test.tests.sections.resize(1);
    f.lessons.push_back(test);
    f.lessons.push_back(fixtureLesson(kLessonPlain, "第四课 在学校", "Lesson 4 At School",
                                      {{"This is my classroom.", nullptr}, {"That is my teacher.", nullptr}}, 12000));
    writeLessonDataFile(root / "lib" / "Default.zelk", f);

    BookList list;
    list.listId = 7;
    list.title = gbk("新概念英语 第一册");
    list.fileServerLines = {gbk("[电信服务器]http://127.0.0.1:8480/zelk_ForProduct/zelkMediaFile/"),
                            gbk("[网通服务器]http://127.0.0.2:8480/zelk_ForProduct/zelkMediaFile/")};
    const char* titles[] = {"第一课 问候", "第二课 英文歌曲", "第三课 听力测试", "第四课 在学校", "第五课 购物"};
    for (int i = 0; i < 5; ++i) {
        LessonEntry e;
        e.lessonId = kLessonNormal + i;
        e.title = gbk(titles[i]);
        e.version = 45000.5;
        e.sizeKb = 120 + 10 * i;
        // Follows the lesson ID: entry 0 has ID 101 and BA0101a.zelk, entry 4 has ID 105 and
        // BA0105a.zelk.
        e.fileName = "BA0" + std::to_string(101 + i) + "a.zelk";
        list.entries.push_back(e);
    }
    QImage title(220, 60, QImage::Format_RGB32);
    title.fill(QColor(0x2F, 0x6F, 0xB2));
    const Bytes jpeg = encodeJpeg(title, 90).value();
    writeFile(root / "lib" / "DefaultList.zelk", encodeBookList(list, jpeg));

    // The resource pack: our own backgrounds (normal set 0..3, tall set 4..7) and the intro picture.
    std::vector<Bytes> items(11);
    const skin::Background kinds[4] = {skin::Background::StartScreen, skin::Background::ToolPanel,
                                       skin::Background::StudyScreen, skin::Background::MonitorDialog};
    for (int k = 0; k < 4; ++k) {
        items[k] = encodeJpeg(skin::paintBackground(kinds[k], false), 92).value();
        items[k + 4] = encodeJpeg(skin::paintBackground(kinds[k], true), 92).value();
    }
    items[PackIntroPicture] = encodeJpeg(skin::paintIntroPicture(), 92).value();
    writeFile(root / "lib" / "DefaultTitle.zelk", ResourcePack::write(items));
}

// Owns the folder from construction to destruction. Both constructors delete whatever is already
// in root, even with keep set: keep only stops the destructor from removing it.
class FixtureFolder {
public:
    explicit FixtureFolder(bool keep = false) : keep_(keep) {
        static std::atomic<int> counter{0};
        // The process ID separates test programs running side by side, the counter several folders
        // within one program.
        root_ = fs::temp_directory_path() / ("zelk-app-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(root_);
        writeFreshInstall(root_);
    }
    FixtureFolder(fs::path root, bool keep) : root_(std::move(root)), keep_(keep) {
        fs::remove_all(root_);
        writeFreshInstall(root_);
    }
    ~FixtureFolder() {
        // With an error code, remove_all reports a failure there instead of throwing, which would
        // end the program from a destructor.
        std::error_code ec;
        if (!keep_) fs::remove_all(root_, ec);
    }
    // A copy would delete the folder while the other object still uses it.
    FixtureFolder(const FixtureFolder&) = delete;
    FixtureFolder& operator=(const FixtureFolder&) = delete;
    const fs::path& root() const { return root_; }
    AppDir appDir() const { return AppDir(root_); }

private:
    fs::path root_;
    bool keep_;
};

inline void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The last button argument is the state after the event, so a release reports no button held.
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, mods);
    QCoreApplication::sendEvent(w, &e);
}

// A left click the way a learner makes it: press and release inside.
inline void click(QWidget* w, QPoint at = QPoint(5, 5)) {
    sendMouse(w, QEvent::MouseButtonPress, at);
    sendMouse(w, QEvent::MouseButtonRelease, at);
}

// Follows Qt's own order, in which the double click takes the place of the second press.
// Single-click handlers therefore see a full click first.
inline void doubleClick(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    sendMouse(w, QEvent::MouseButtonPress, at, mods);
    sendMouse(w, QEvent::MouseButtonRelease, at, mods);
    sendMouse(w, QEvent::MouseButtonDblClick, at, mods);
    sendMouse(w, QEvent::MouseButtonRelease, at, mods);
}

inline std::string screenshotDir() {
    const char* dir = std::getenv("ZELK_SCREENSHOT_DIR");
    return dir && *dir ? std::string(dir) : std::string("screenshots");
}

}  // namespace zelk::apptest
