/*
 * Readies the data folder at start-up and provides the lock that keeps a second client out.
 * prepareDataFolders creates the folders before it clears leftovers and writes the scratch file,
 * and only that last write decides ok. It does not take the DataFolderLock itself, so its caller
 * must already hold one.
 */
#include "library/DataFolders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "common/Files.h"
#include "common/Log.h"

namespace zelk {
namespace {

constexpr std::size_t kOwnerFileReadLimit = 4096;  // one short line is expected

fs::path tempFile(const AppDir& appDir, int n) { return appDir.path("temp\\" + std::to_string(n) + ".tmp"); }

}  // namespace

int removeStaleTempFiles(const AppDir& appDir) {
    // Every file of the unbroken run 1, 2, ... is a leftover; the first gap
    // (after deleting) is the first free number. Deleting only up to the
    // first success would leave the rest of the run behind for ever.
    int firstFree = 0;
    int n = 1;
    // If 1 cannot be deleted but 2 and 3 can, the loop still runs to 4 and the result is 2. With
    // no files at all it is 1.
    for (; fileExists(tempFile(appDir, n)); ++n) {
        if (!removeFile(tempFile(appDir, n))) logWarning("cannot remove stale ", tempFile(appDir, n).string());
        if (firstFree == 0 && !fileExists(tempFile(appDir, n))) firstFree = n;
    }
    return firstFree == 0 ? n : firstFree;
}

std::string readAssociationId(const AppDir& appDir) {
    fs::path owner = appDir.path("lib\\owner.zelk");
    if (!fileExists(owner)) return "0000";
    auto data = readFileAt(owner, 0, kOwnerFileReadLimit);
    if (!data) return "0000";
    std::string text(data->begin(), data->end());
    // Either line break character ends the code. An empty first line gives an empty string, not
    // "0000".
    std::size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

int removeUnfinishedWrites(const AppDir& appDir) {
    int removed = 0;
    for (const char* folder : {"User", "Download", "lib", "MyBook", "Noise"}) {
        // With the error code given, a folder that cannot be opened yields an empty range instead
        // of an exception.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(appDir.path(folder), ec)) {
            const std::string name = e.path().filename().string();
            if (name.size() > 5 && name.ends_with(".part") && e.is_regular_file(ec) && removeFile(e.path())) ++removed;
        }
    }
    if (removed > 0) logInfo("removed ", removed, " unfinished writes of an earlier run");
    return removed;
}

DataFolderLock::DataFolderLock(const AppDir& appDir) {
    const fs::path file = appDir.root() / "instance.lock";
    // O_CLOEXEC keeps the descriptor out of programs this client starts, which could otherwise
    // hold the lock after it has ended.
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);  // an flock needs no write access
    if (fd_ < 0) {
        logWarning("cannot open ", file.string(), ": the data folder is not locked");
        return;
    }
    int rc;
    do {
        // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of blocking
        // the start.
        rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        state_ = State::Held;
        return;
    }
    // errno is read before close, which may change it.
    state_ = errno == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
    ::close(fd_);
    fd_ = -1;
}

DataFolderLock::~DataFolderLock() {
    // Closing the descriptor releases the lock; the file itself stays in the folder.
    if (fd_ >= 0) ::close(fd_);
}

DataFolderSetup prepareDataFolders(const AppDir& appDir) {
    DataFolderSetup setup;
    if (!appDir.ensureDataFolders()) logWarning("cannot create every data folder under ", appDir.root().string());
    setup.firstFreeTempNumber = removeStaleTempFiles(appDir);
    removeUnfinishedWrites(appDir);
    setup.associationId = readAssociationId(appDir);
    setup.ok = writeFile(appDir.path("temp\\temp.zelk"), Bytes{});
    if (!setup.ok) logError("cannot create ", appDir.path("temp\\temp.zelk").string());
    return setup;
}

}  // namespace zelk
