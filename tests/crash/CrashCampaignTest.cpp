// The crash campaign: the scripted session (session/CrashSession.cpp) runs
// on one data folder and is killed with SIGKILL at random moments, again and
// again. After each kill the client starts again on the folder, and then
// every learner file must read without damage, nothing the session had
// acknowledged may be lost (only the take in progress may be), and no
// temporary file may be left. ZELK_CRASH_KILLS sets the number of kills
// (30 by default), ZELK_CRASH_SEED the random moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "app/ClientModel.h"
#include "audio/WaveRecorder.h"
#include "common/Files.h"
#include "library/BookList.h"
#include "library/LessonDataFile.h"
#include "library/LessonLibrary.h"
#include "library/PackageFile.h"
#include "library/WordRecords.h"
#include "media/MediaFixtures.h"
#include "platform/WaveDevice.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;

// An unset or empty variable gives the fallback. Text that is no number becomes 0 through atoi, so
// ZELK_CRASH_KILLS=abc runs no kill at all and the test then fails on its last expectation.
int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// What the session acknowledged, the latest of each.
struct Acknowledged {
    std::map<int, std::pair<std::int64_t, std::uint64_t>> takes;  // segment -> length, hash
    std::map<std::int32_t, int> points;                            // lesson ID -> points
    // The key is the 0-based index into the word table, not the record number, which starts at 1.
    std::map<std::size_t, int> words;                              // entry -> spell score
    std::set<std::string> downloads;
    // These counts go only into the printed summary; no expectation depends on them.
    int lines = 0, starts = 0, compactions = 0;

    // The session opens its log for appending, so the log covers all runs so far. Each call starts
    // from empty and reads it whole, and a later line for the same key replaces the earlier one.
    // If a kill came before the log was created, nothing is read and nothing is demanded of the
    // folder.
    void read(const fs::path& log) {
        *this = {};
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            // getline sets eof only when it runs out of text before a newline. Without this test
            // "points 1 12", torn from "points 1 120", would parse as a valid line.
            if (in.eof()) break;  // the last line may be torn: only lines ended by a newline count
            std::istringstream s(line);
            std::string kind;
            s >> kind;
            ++lines;
            if (kind == "take") {
                int k;
                std::int64_t length;
                std::uint64_t hash;
                if (s >> k >> length >> hash) takes[k] = {length, hash};
            } else if (kind == "points") {
                std::int32_t id;
                int p;
                if (s >> id >> p) points[id] = p;
            } else if (kind == "word") {
                std::size_t i;
                int score;
                if (s >> i >> score) words[i] = score;
            } else if (kind == "download") {
                std::string name;
                if (s >> name) downloads.insert(name);
            } else if (kind == "start") {
                ++starts;
            } else if (kind == "compact") {
                ++compactions;
            }
        }
    }
};

// The folder is made once and lives through all the kills, so each session starts from what the
// kills before it left behind.
class CrashCampaign : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::app();
        setAudioBackend(AudioBackend::Simulated);
        setAppClock(&clock_);
        // The process ID keeps runs at the same time apart; a folder left by an earlier process
        // with the same ID is removed first.
        root_ = fs::temp_directory_path() / ("zelk-crash-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        makeFolder();
    }
    void TearDown() override {
        // The clock is a member of the fixture, so the pointer to it is withdrawn before the
        // fixture goes.
        setAppClock(nullptr);
        // After a failure the folder and the log stay on disk for study.
        if (!HasFailure()) fs::remove_all(root_);
    }
    fs::path data() const { return root_ / "data"; }

    // A fresh install: the default library and book list, a word table, and
    // beside the folder the package the session downloads again and again.
    void makeFolder() {
        fs::create_directories(data() / "lib");
        AppDir(data()).ensureDataFolders();
        auto lessons = [](std::int32_t firstId, int n) {
            DataFileSource f;
            f.samples = mediatest::speechLike(22050);
            for (int m = 100; m < 44000; m += 160) f.marks.push_back(m);
            for (int l = 0; l < n; ++l) {
                LessonSource lesson;
                lesson.record.lessonId = firstId + l;
                lesson.record.lessonStart = 0;
                lesson.record.lessonLength = 44100;
                lesson.record.englishTitle = "Lesson " + std::to_string(l + 1);
                // The sentences start at 0, 14000 and 28000; the last ends at 42000, inside the
                // lesson's 44100.
                for (int s = 0; s < 3; ++s) {
                    Sentence sentence;
                    sentence.start = 14000 * s;
                    sentence.length = 14000;
                    addSentence(lesson, sentence, "Sentence " + std::to_string(s) + ".", "");
                }
                f.lessons.push_back(lesson);
            }
            return f;
        };
        ASSERT_TRUE(writeLessonDataFile(data() / "lib/Default.zelk", lessons(1, 2)));
        // Lesson 7001 cannot collide with lessons 1 and 2 of the default library.
        Bytes dataFile = buildLessonDataFile(lessons(7001, 1));
        Bytes mp3 = mediatest::encodeMp3(root_, mediatest::speechLike(22050));
        auto package = buildPackage(dataFile, mp3);
        ASSERT_TRUE(package);
        // The package lies beside the data folder, so the search for leftovers does not meet it.
        ASSERT_TRUE(writeFile(root_ / "BA7001a.zelq", *package));
        std::vector<WordEntry> words(12);
        for (std::size_t i = 0; i < words.size(); ++i) {
            words[i].book = 1;
            words[i].recordNumber = static_cast<std::uint16_t>(i + 1);
            words[i].key = "word" + std::to_string(10 + i);
        }
        ASSERT_TRUE(writeFile(data() / "User/user.whr", encodeWordRecords(words)));
    }

    pid_t startSession() {
        pid_t pid = ::fork();
        // The child becomes the session program. If exec fails, _exit ends it at once, without
        // running the exit handlers or flushing the output buffers copied from the test; the
        // campaign then sees a session that ended by itself.
        if (pid == 0) {
            ::setenv("ZELK_LOG", "error", 1);
            const std::string dir = data().string(), log = (root_ / "ack.log").string(),
                              pkg = (root_ / "BA7001a.zelq").string();
            ::execl(ZELK_CRASH_SESSION, "crash_session", dir.c_str(), log.c_str(), pkg.c_str(), nullptr);
            ::_exit(127);
        }
        return pid;
    }

    // The client starts again on the folder; then everything acknowledged
    // must be there and nothing may be damaged or left over.
    void checkAfterRestart(const Acknowledged& ack, int kill) {
        SCOPED_TRACE("after kill " + std::to_string(kill));
        const AppDir dir(data());
        ClientModel model(dir, nullptr);
        ASSERT_TRUE(model.setUp());
        for (const auto& notice : model.startNotices) ADD_FAILURE() << "start notice: " << notice;
        EXPECT_TRUE(model.lastMessage.empty()) << model.lastMessage;

        // The file may be ahead of the log, because the kill can fall between a save and its line:
        // 8 points saved with only "points 1 7" logged is no loss. Points only grow in the
        // session, so fewer than logged means a lost save.
        for (const auto& [id, points] : ack.points) {
            auto it = std::find_if(model.library.lessons.begin(), model.library.lessons.end(),
                                   [&](const LessonTableEntry& e) { return e.record.lessonId == id; });
            ASSERT_NE(it, model.library.lessons.end()) << "lesson " << id << " left the library";
            EXPECT_GE(it->study.points, points) << "points of lesson " << id << " lost";
        }
        for (const auto& [i, score] : ack.words) {
            ASSERT_LT(i, model.words.table.entries.size()) << "words lost";
            EXPECT_GE(model.words.table.entries[i].spellScore, score) << "word " << i;
        }
        for (const auto& name : ack.downloads)
            EXPECT_TRUE(readDataFileTrailer(data() / "Download" / name)) << name << " unreadable";

        // The names must be the ones the session gives its recorder, or other files would be
        // checked.
        WaveRecorder rec;
        rec.Filename = dir.path("User/user.zelk");
        rec.SegName = rec.Filename;
        rec.SegName += "s";
        rec.OpenDevice();
        ASSERT_TRUE(rec.Opened());
        // Takes must match exactly in length and hash. Their position is not compared, since the
        // session logs none and also compacts the file.
        for (const auto& [k, want] : ack.takes) {
            SegmentFile::Span s;
            ASSERT_TRUE(rec.GetSegment(k, s)) << "segment " << k << " unknown";
            // A span that ends before it starts gives an empty buffer here, not a huge size from a
            // negative number.
            Bytes b(static_cast<std::size_t>(std::max(0, s.end - s.start)));
            // Cut to the bytes really read, so a short read shows up as a wrong length.
            b.resize(rec.ReadRecording(s.start, b.data(), b.size()));
            EXPECT_EQ(static_cast<std::int64_t>(b.size()), want.first) << "take " << k;
            EXPECT_EQ(fnv1a64(b), want.second) << "take " << k;
            ++takesChecked_;
        }
        rec.CloseDevice();

        // This search comes after the model and the recorder have opened the folder, so it sees
        // what remains once both have started.
        for (const auto& e : fs::recursive_directory_iterator(data())) {
            const std::string name = e.path().filename().string();
            for (const char* temp : {".part", ".journal", "$$$"})
                EXPECT_FALSE(name.ends_with(temp)) << "temporary file left: " << e.path();
            // Searched for anywhere in the name, not only at its end like the suffixes above.
            EXPECT_EQ(name.find(".damaged-"), std::string::npos) << "a file was found damaged: " << e.path();
        }
    }

    // The same moment as the session's clock, so no study time passes between a run and its check.
    FakeClock clock_{encodeDateTime(2026, 5, 4, 10, 0, 0)};
    fs::path root_;
    // Summed over all kills: a take still in the log is counted again after each one.
    int takesChecked_ = 0;
};

TEST_F(CrashCampaign, KilledAtRandomMomentsLosesNothingAcknowledged) {
    const int kills = envInt("ZELK_CRASH_KILLS", 30);
    // A seed repeats the delays, but not the exact step a kill hits, which depends on the
    // machine's speed.
    std::mt19937 random(static_cast<unsigned>(envInt("ZELK_CRASH_SEED", 15)));
    // Early kills hit the start and the first saves; later ones anywhere in the loop.
    std::uniform_int_distribution<int> delayMs(5, 400);
    Acknowledged ack;
    int previousLines = 0;
    // An ASSERT in checkAfterRestart leaves only that function, so the loop itself must look for
    // fatal failures.
    for (int kill = 1; kill <= kills && !HasFatalFailure(); ++kill) {
        pid_t pid = startSession();
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        int status = 0;
        // WNOHANG returns 0 while the session still runs. The session loops without end, so having
        // ended means an error. The status printed is the raw wait status: on Linux exit code 3
        // reads 768 and 127 reads 32512.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            FAIL() << "the session ended by itself with status " << status;
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        // Read only after the killed session has been reaped, so nothing is still being appended.
        ack.read(root_ / "ack.log");
        checkAfterRestart(ack, kill);
        previousLines = ack.lines;
    }
    std::printf("crash campaign: %d kills, %d starts acknowledged, %d lines, %zu takes (%d checks), %zu lessons "
                "with points, %zu words, %zu downloads, %d compactions\n",
                kills, ack.starts, previousLines, ack.takes.size(), takesChecked_, ack.points.size(),
                ack.words.size(), ack.downloads.size(), ack.compactions);
    EXPECT_GT(ack.takes.size(), 0u) << "the kills came before any take: the campaign tested nothing";
}

}  // namespace
}  // namespace zelk
