// The order in which a save reaches the disk, seen through a shim of fsync
// and rename (the test binary is linked with --wrap for both): the new
// file's bytes are synced, it is renamed over the old one, and then the
// folder is synced, so a power loss after the save cannot bring the old
// file back. A failing sync of the folder does not undo a save that is in place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "common/Files.h"

namespace {

std::vector<std::string> events;
bool recording = false;
bool failFolderSync = false;

std::string pathOfFd(int fd) {
    char buf[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string("?");
}

}  // namespace

extern "C" int __real_fsync(int fd);
extern "C" int __real_rename(const char* from, const char* to);

extern "C" int __wrap_fsync(int fd) {
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (recording) events.push_back((folder ? "sync folder " : "sync ") + pathOfFd(fd));
    if (recording && folder && failFolderSync) {
        errno = EIO;
        return -1;
    }
    return __real_fsync(fd);
}

extern "C" int __wrap_rename(const char* from, const char* to) {
    const int rc = __real_rename(from, to);
    if (recording) events.push_back(std::string("rename ") + from + " " + to + (rc == 0 ? "" : " failed"));
    return rc;
}

namespace zelk {
namespace {

class DurableSave : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = fs::canonical(dir_.path().toStdString());
        events.clear();
        failFolderSync = false;
        recording = true;
    }
    void TearDown() override { recording = false; }
    QTemporaryDir dir_;
    fs::path root_;
};

TEST_F(DurableSave, TheFolderIsSyncedAfterTheRenameOfEachSave) {
    const fs::path file = root_ / "user.ini";
    for (const char* text : {"first", "second"}) {
        events.clear();
        ASSERT_TRUE(writeFileAtomic(file, std::string_view(text)));
        const std::vector<std::string> want = {"sync " + file.string() + ".part",
                                               "rename " + file.string() + ".part " + file.string(),
                                               "sync folder " + root_.string()};
        EXPECT_EQ(events, want) << text;
    }
    EXPECT_EQ(readFile(file), Bytes({'s', 'e', 'c', 'o', 'n', 'd'}));
}

TEST_F(DurableSave, AFolderThatCannotBeSyncedKeepsTheSaveInPlace) {
    const fs::path file = root_ / "user.whr";
    failFolderSync = true;
    EXPECT_TRUE(writeFileAtomic(file, std::string_view("new")));
    EXPECT_EQ(readFile(file), Bytes({'n', 'e', 'w'}));
    EXPECT_FALSE(fileExists(fs::path(file) += ".part"));
}

TEST_F(DurableSave, AFailedRenameIsNoSaveAndSyncsNothingMore) {
    // The target is a folder: rename refuses, the part file goes, errno stays.
    const fs::path target = root_ / "taken";
    fs::create_directory(target);
    fs::path part = root_ / "x.part";
    writeFile(part, Bytes{1});
    events.clear();
    errno = 0;
    EXPECT_FALSE(renameDurably(part, target));
    EXPECT_NE(errno, 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find(" failed"), std::string::npos);
}

}  // namespace
}  // namespace zelk
