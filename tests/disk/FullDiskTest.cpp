// Saves on a disk that fills up, fails in the middle of a write or turns
// read-only: the old files stay whole, the learner is told why, and the
// client goes on (a later save succeeds once there is room). The tests mount
// small tmpfs file systems of their own inside a private mount namespace,
// so the machine's disks are never filled; without the right to make one
// (not root) they are skipped.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstring>
#include <map>

#include "app/ClientModel.h"
#include "app/VoicePort.h"
#include "audio/MediaConversion.h"
#include "audio/WaveRecorder.h"
#include "audio/VoiceHost.h"
#include "common/Files.h"
#include "library/LessonDataFile.h"
#include "library/LessonLibrary.h"
#include "library/WordRecords.h"
#include "media/MediaFixtures.h"
#include "platform/SimulatedAudio.h"
#include "platform/WaveDevice.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;

// Before main, while the process has one thread: a mount namespace of its
// own, with mounts that do not travel back to the machine.
const bool gPrivateMounts = [] {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

class SmallDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gPrivateMounts) GTEST_SKIP() << "no private mount namespace (needs root): the small disks cannot be made";
        mediatest::app();
        setAudioBackend(AudioBackend::Simulated);
        setAppClock(&clock_);
        mountPoint_ = fs::temp_directory_path() / ("zelk-disk-" + std::to_string(::getpid()));
        fs::create_directories(mountPoint_);
        ASSERT_EQ(::mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, "size=8m"), 0) << std::strerror(errno);
        mounted_ = true;
        install();
        model_ = std::make_unique<ClientModel>(AppDir(data()), nullptr);
        ASSERT_TRUE(model_->setUp());
        ASSERT_TRUE(loadLesson(model_->library, AppDir(data()), 1, model_->lesson));
        ASSERT_EQ(model_->studyFile.LoadLessonStudy(model_->library, model_->lesson, model_->lessonStudy), "");
        study().points = 100;
        ASSERT_EQ(model_->saveSettingsAndStudy(), "");
        ASSERT_TRUE(model_->saveWordRecords());
        before_ = snapshot();
    }
    void TearDown() override {
        model_.reset();
        setAppClock(nullptr);
        if (mounted_) ::umount2(mountPoint_.c_str(), MNT_DETACH);
        std::error_code ec;
        fs::remove(mountPoint_, ec);
    }

    fs::path data() const { return mountPoint_ / "data"; }
    StudyRecord& study() { return model_->library.lessons[0].study; }

    void install() {
        fs::create_directories(data() / "lib");
        AppDir(data()).ensureDataFolders();
        DataFileSource f;
        f.samples = mediatest::speechLike(22050);
        for (int m = 100; m < 44000; m += 160) f.marks.push_back(m);
        LessonSource lesson;
        lesson.record.lessonId = 1;
        lesson.record.lessonLength = 44100;
        Sentence s;
        s.length = 44100;
        addSentence(lesson, s, "A sentence.", "");
        f.lessons.push_back(lesson);
        ASSERT_TRUE(writeLessonDataFile(data() / "lib/Default.zelk", f));
        std::vector<WordEntry> words(5);
        for (std::size_t i = 0; i < words.size(); ++i) words[i].key = "w" + std::to_string(i);
        ASSERT_TRUE(writeFile(data() / "User/user.whr", encodeWordRecords(words)));
    }

    std::map<std::string, Bytes> snapshot() const {
        std::map<std::string, Bytes> files;
        for (const char* name : {"User/user.ini", "User/user.EHR", "User/user.whr"})
            files[name] = readFile(data() / name).value_or(Bytes{});
        return files;
    }
    void expectUnchangedAndNoLeftovers() {
        EXPECT_EQ(snapshot(), before_) << "a failed save changed a learner file";
        for (const auto& e : fs::recursive_directory_iterator(data()))
            EXPECT_FALSE(e.path().string().ends_with(".part")) << "left behind: " << e.path();
    }
    // Fills the small disk up to `leave` bytes with a file of its own.
    void fill(std::uint64_t leave = 0) {
        const fs::path filler = mountPoint_ / "filler";
        Bytes block(4096, 0xAB);
        const std::uint64_t room = fs::space(mountPoint_).available;
        std::uint64_t want = room > leave ? room - leave : 0;
        FILE* f = std::fopen(filler.c_str(), "ab");
        ASSERT_TRUE(f);
        while (want > 0) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(want, block.size()));
            if (std::fwrite(block.data(), 1, n, f) != n) break;
            want -= n;
        }
        std::fclose(f);
    }
    void makeRoom() { removeFile(mountPoint_ / "filler"); }
    void changeSomething() {
        study().points = 250;
        model_->words.table.entries[0].spellScore = 42;
        model_->settings.voiceThreshold = 777;
    }
    // Once there is room again, the same client saves what it held.
    void expectALaterSaveSucceeds() {
        EXPECT_EQ(model_->saveSettingsAndStudy(), "");
        EXPECT_TRUE(model_->saveWordRecords());
        ClientModel again(AppDir(data()), nullptr);
        ASSERT_TRUE(again.setUp());
        EXPECT_EQ(again.library.lessons[0].study.points, 250);
        EXPECT_EQ(again.words.table.entries[0].spellScore, 42);
        EXPECT_EQ(again.settings.voiceThreshold, 777);
        EXPECT_TRUE(again.startNotices.empty());
    }

    FakeClock clock_{encodeDateTime(2026, 6, 1, 9, 0, 0)};
    fs::path mountPoint_;
    bool mounted_ = false;
    std::unique_ptr<ClientModel> model_;
    std::map<std::string, Bytes> before_;
};

TEST_F(SmallDisk, AFullDiskKeepsTheOldFilesAndSaysSo) {
    fill();
    changeSomething();
    const std::string message = model_->saveSettingsAndStudy();
    EXPECT_NE(message.find("磁盘空间不足"), std::string::npos) << message;
    EXPECT_FALSE(model_->saveWordRecords());
    EXPECT_NE(model_->wordSaveMessage.find("磁盘空间不足"), std::string::npos) << model_->wordSaveMessage;
    expectUnchangedAndNoLeftovers();
    makeRoom();
    expectALaterSaveSucceeds();
}

// The study record file is copied whole into its replacement: with room for
// the small files but not for it, its write fails half-way.
TEST_F(SmallDisk, AWriteFailingHalfWayKeepsTheOldFile) {
    fill(300 * 1024);
    changeSomething();
    const std::string message = model_->saveSettingsAndStudy();
    EXPECT_NE(message.find("磁盘空间不足"), std::string::npos) << message;
    EXPECT_EQ(readFile(data() / "User/user.EHR"), before_["User/user.EHR"]);
    for (const auto& e : fs::recursive_directory_iterator(data()))
        EXPECT_FALSE(e.path().string().ends_with(".part")) << "left behind: " << e.path();
    makeRoom();
    expectALaterSaveSucceeds();
}

TEST_F(SmallDisk, AReadOnlyDataFolderKeepsTheOldFilesAndSaysSo) {
    ASSERT_EQ(::mount(nullptr, mountPoint_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    changeSomething();
    const std::string message = model_->saveSettingsAndStudy();
    EXPECT_NE(message.find("无法写入"), std::string::npos) << message;
    EXPECT_FALSE(model_->saveWordRecords());
    EXPECT_NE(model_->wordSaveMessage.find("无法写入"), std::string::npos);
    expectUnchangedAndNoLeftovers();
    ASSERT_EQ(::mount(nullptr, mountPoint_.c_str(), nullptr, MS_REMOUNT, nullptr), 0);
    expectALaterSaveSucceeds();
}

// A microphone that says something for a few buffers, then is quiet.
void speakIntoTheMicrophone() {
    std::vector<std::int16_t> s(2048 * 2);
    for (int i = 0; i < 2048 * 6; ++i) s.push_back(static_cast<std::int16_t>(i % 4 < 2 ? 6000 : -6000));
    s.resize(s.size() + 2048 * 12);
    Bytes b(s.size() * 2);
    for (std::size_t i = 0; i < s.size(); ++i) {
        b[2 * i] = static_cast<std::uint8_t>(s[i]);
        b[2 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(s[i]) >> 8);
    }
    SimulatedAudioConfig c;
    c.inputData = b;
    SimulatedAudio::configure(c);
}

// Takes made before the disk filled stay listed and whole; a take tried on
// the full disk damages nothing, is not listed half, and says why.
TEST_F(SmallDisk, TakesSurviveAFullDisk) {
    WaveRecorder rec;
    rec.Filename = data() / "User/user.zelk";
    rec.SegName = data() / "User/user.zelks";
    auto take = [&](int k) {
        speakIntoTheMicrophone();
        rec.SetCurSegNo(k);
        rec.StartRecording();
        SimulatedAudio::run(200, [&] { return !rec.Recording(); });
    };
    auto bytesOf = [&](WaveRecorder& r, int k) {
        SegmentFile::Span s;
        r.GetSegment(k, s);
        Bytes b(static_cast<std::size_t>(std::max(0, s.end - s.start)));
        b.resize(r.ReadRecording(s.start, b.data(), b.size()));
        return b;
    };
    rec.OpenDevice();
    ASSERT_TRUE(rec.Opened());
    take(1);
    const Bytes first = bytesOf(rec, 1);
    ASSERT_GT(first.size(), 4096u);
    EXPECT_EQ(rec.TakeSaveError(), 0);
    fill();
    take(2);
    EXPECT_EQ(rec.TakeSaveError(), ENOSPC);
    EXPECT_NE(takeSaveFailureMessage(rec.TakeSaveError()).find("磁盘空间不足，录音没有保存"), std::string::npos);
    rec.CloseDevice();
    makeRoom();

    WaveRecorder after;
    after.Filename = rec.Filename;
    after.SegName = rec.SegName;
    after.OpenDevice();
    ASSERT_TRUE(after.Opened());
    EXPECT_EQ(bytesOf(after, 1), first);
    SegmentFile::Span two;
    ASSERT_TRUE(after.GetSegment(2, two));
    EXPECT_LE(two.end, static_cast<std::int32_t>(fileSizeOf(after.Filename))) << "a take listed beyond its bytes";
    EXPECT_EQ(two.end, 0) << "the take not written whole is listed";
    EXPECT_FALSE(fileExists(data() / "User/user.zelks.journal"));
}

// What the main window asks when a take has ended: the voice port of the
// running client gives the learner's message of a take lost to the full
// disk, and nothing once a take is saved again.
TEST_F(SmallDisk, ATakeLostToAFullDiskReachesTheWindowsVoicePort) {
    auto port = makeAudioVoicePort();
    port->create(data() / "User/user.zelk", data() / "lib/Default.zelk", data() / "Noise/none.zelk");
    ASSERT_TRUE(port->recorderReady());
    VoiceHost& host = port->study().host;
    const int k = port->newSegment();
    ASSERT_GT(k, 0);
    auto take = [&] {
        speakIntoTheMicrophone();
        host.startRecording(k, 0);
        SimulatedAudio::run(200, [&] { return !host.recorder()->Recording(); });
    };
    fill();
    take();
    EXPECT_EQ(port->takeSaveFailure(), "磁盘空间不足，录音没有保存。以前的录音没有改变。");
    SegmentFile::Span span;
    ASSERT_TRUE(host.recorder()->GetSegment(k, span));
    EXPECT_EQ(span.end, 0);
    makeRoom();
    take();
    EXPECT_EQ(port->takeSaveFailure(), "");
    ASSERT_TRUE(host.recorder()->GetSegment(k, span));
    EXPECT_GT(span.end, span.start);
    port->closeAll();
}

TEST_F(SmallDisk, ADownloadOnAFullDiskLeavesTheLessonAsItWas) {
    const Bytes lesson = readFile(data() / "lib/Default.zelk").value();
    Bytes mp3 = mediatest::encodeMp3(mountPoint_, mediatest::speechLike(4 * 22050));
    auto package = buildPackage(lesson, mp3);
    ASSERT_TRUE(package);
    const fs::path pkg = data() / "Download/BA0001a.zelq";
    ASSERT_TRUE(writeFile(pkg, *package));
    ASSERT_TRUE(copyFile(data() / "lib/Default.zelk", data() / "Download/BA0001a.zelk"));
    const Bytes working = readFile(data() / "Download/BA0001a.zelk").value();
    fill(8 * 1024);
    ConversionContext context;
    context.appDir = AppDir(data());
    context.library = &model_->library;
    EXPECT_FALSE(convertPackageNow(pkg, context).converted);
    EXPECT_EQ(readFile(data() / "Download/BA0001a.zelk"), working);
    EXPECT_FALSE(fileExists(convertingDataFilePath(pkg)));
    EXPECT_TRUE(fileExists(pkg)) << "the package is kept for another try";
}

}  // namespace
}  // namespace zelk
