// Start-up set-up of the data folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "BookListFixtures.h"
#include "library/DataFolders.h"

namespace zelk {
namespace {

using test::ScratchDataDir;

TEST(DataFolders, CreatesFoldersAndTheScratchFile) {
    ScratchDataDir dir;
    // Two of the expected folders are removed first, so that finding them afterwards shows that
    // the set-up made them.
    fs::remove_all(dir.root() / "User");
    fs::remove_all(dir.root() / "temp");
    DataFolderSetup setup = prepareDataFolders(dir.appDir());
    EXPECT_TRUE(setup.ok);
    for (const char* name : {"User", "MyBook", "Download", "temp", "Noise"})
        EXPECT_TRUE(fs::is_directory(dir.root() / name)) << name;
    EXPECT_EQ(fileSizeOf(dir / "temp/temp.zelk"), 0);
    EXPECT_EQ(setup.firstFreeTempNumber, 1);
    // "0000" is the value used when there is no owner file; an owner file that is empty gives an
    // empty ID instead.
    EXPECT_EQ(setup.associationId, "0000");
}

// The lock is another process's while it runs, also before that process
// has done anything else, and free again the moment it dies (a kill leaves
// no stale lock behind).
TEST(DataFolderLock, IsOneClientsWhileItRunsAndFreeWhenItDies) {
    ScratchDataDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DataFolderLock lock(dir.appDir());
        const char state = lock.state() == DataFolderLock::State::Held ? 'H' : 'x';
        (void)!::write(ready[1], &state, 1);
        for (;;) ::pause();
    }
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    EXPECT_EQ(state, 'H');
    EXPECT_EQ(DataFolderLock(dir.appDir()).state(), DataFolderLock::State::HeldElsewhere);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    {
        DataFolderLock mine(dir.appDir());
        EXPECT_EQ(mine.state(), DataFolderLock::State::Held);
        // A second holder inside one process is refused as well.
        EXPECT_EQ(DataFolderLock(dir.appDir()).state(), DataFolderLock::State::HeldElsewhere);
    }
    EXPECT_EQ(DataFolderLock(dir.appDir()).state(), DataFolderLock::State::Held);
    ::close(ready[0]);
    ::close(ready[1]);
    // A folder the lock file cannot be made in locks nobody out.
    EXPECT_EQ(DataFolderLock(AppDir(dir.root() / "missing")).state(), DataFolderLock::State::Unavailable);
}

TEST(DataFolders, FailsWhenTheScratchFileCannotBeMade) {
    ScratchDataDir dir;
    fs::create_directories(dir.root() / "temp" / "temp.zelk");  // a folder in its place
    EXPECT_FALSE(prepareDataFolders(dir.appDir()).ok);
}

// Files are removed from 1.tmp upwards until a number is missing. With 1, 2, 3 and 5 present the
// run ends at 4, so 5.tmp stays, and the return value 1 is the first number that is free again.
TEST(DataFolders, StaleTempFilesOfTheRunAreRemoved) {
    ScratchDataDir dir;
    for (int n : {1, 2, 3, 5}) ASSERT_TRUE(writeFile(dir / ("temp/" + std::to_string(n) + ".tmp"), Bytes{1}));
    EXPECT_EQ(removeStaleTempFiles(dir.appDir()), 1);
    for (int n : {1, 2, 3}) EXPECT_FALSE(fileExists(dir / ("temp/" + std::to_string(n) + ".tmp"))) << n;
    EXPECT_TRUE(fileExists(dir / "temp/5.tmp"));  // behind the gap: not part of the run
}

TEST(DataFolders, AssociationIdIsTheFirstLineOfTheOwnerFile) {
    struct Case {
        const char* what;
        std::string content;
        std::string expected;
    };
    // The line ends at a CR or an LF, whichever comes first, and the break is not part of the ID.
    // An empty first line is taken as it is; the second line does not replace it.
    const Case cases[] = {
        {"one line", "A17\r\nsecond\r\n", "A17"},
        {"no line break", "B2", "B2"},
        {"LF only", "C3\nx", "C3"},
        {"empty first line", "\r\nD4", ""},
        {"empty file", "", ""},
    };
    for (const Case& c : cases) {
        ScratchDataDir dir;
        ASSERT_TRUE(writeFile(dir / "lib/owner.zelk", Bytes(c.content.begin(), c.content.end())));
        EXPECT_EQ(readAssociationId(dir.appDir()), c.expected) << c.what;
        EXPECT_EQ(prepareDataFolders(dir.appDir()).associationId, c.expected) << c.what;
    }
}

}  // namespace
}  // namespace zelk
