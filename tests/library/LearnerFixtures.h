#pragma once
// Fixtures of the learner file tests: a scratch data folder and a fake clock
// that the engine reads while a test runs.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "common/AppDir.h"
#include "common/DateTime.h"
#include "common/Files.h"

namespace zelk::learnertest {

namespace fs = std::filesystem;

class ScratchDataFolder {
public:
    ScratchDataFolder() {
        static std::atomic<int> counter{0};
        root_ = fs::temp_directory_path() /
                ("zelk-learner-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(root_);
        fs::create_directories(root_ / "lib");
        AppDir(root_).ensureDataFolders();
    }
    ~ScratchDataFolder() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    ScratchDataFolder(const ScratchDataFolder&) = delete;
    ScratchDataFolder& operator=(const ScratchDataFolder&) = delete;

    AppDir appDir() const { return AppDir(root_); }
    fs::path operator/(const std::string& relative) const { return root_ / relative; }
    void touch(const std::string& relative) const {
        fs::create_directories((root_ / relative).parent_path());
        writeFile(root_ / relative, Bytes{1});
    }

private:
    fs::path root_;
};

// Installs a fake clock for the lifetime of the object.
class ClockGuard {
public:
    explicit ClockGuard(DateTime start = encodeDateTime(2026, 3, 2, 9, 30, 0)) : clock_(start) {
        setAppClock(&clock_);
    }
    ~ClockGuard() { setAppClock(nullptr); }
    FakeClock& clock() { return clock_; }

private:
    FakeClock clock_;
};

}  // namespace zelk::learnertest
