#pragma once
// A scratch folder in memory (/dev/shm when there is one) for the targets
// whose readers take a path; removed when the fuzzer exits.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::filesystem::path& fuzzScratch() {
    static const std::filesystem::path dir = [] {
        namespace fs = std::filesystem;
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        static fs::path d = base / ("zelk-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(d, ec);
        });
        return d;
    }();
    return dir;
}
