/*
 * Maps the formats' relative paths onto a disk where case matters, and picks the folder they hang
 * from. AppDir::path hands its root to resolveNoCase, which walks the path one component at a
 * time; ensureDataFolders uses the same lookup, so a folder present under another case is reused
 * instead of doubled. The name check, the separator change and the choice of the data folder stand
 * on their own.
 */
#include "common/AppDir.h"

#include <cstdlib>
#include <system_error>

#include "common/Gbk.h"

namespace zelk {

fs::path resolveNoCase(const fs::path& base, std::string_view relative) {
    fs::path result = base;
    std::string part;
    auto flush = [&]() {
        if (part.empty() || part == ".") {
            part.clear();
            return;
        }
        fs::path exact = result / part;
        std::error_code ec;
        // The folder is listed only when the exact spelling is absent, so an exact match wins over
        // one that differs in case. Without a match the given spelling stays, which lets callers
        // name files still to be created.
        if (!fs::exists(exact, ec) && fs::is_directory(result, ec)) {
            for (const auto& entry : fs::directory_iterator(result, ec)) {
                std::string name = entry.path().filename().string();
                if (gbkEqualsNoCase(name, part)) {
                    exact = entry.path();
                    break;
                }
            }
        }
        result = exact;
        part.clear();
    };
    for (char c : relative) {
        if (c == '/' || c == '\\')
            flush();
        else
            part += c;
    }
    flush();
    return result;
}

fs::path AppDir::path(std::string_view relative) const { return resolveNoCase(root_, relative); }

bool AppDir::ensureDataFolders() const {
    bool ok = true;
    for (const char* name : {"User", "MyBook", "Download", "temp", "Noise"}) {
        fs::path p = path(name);
        std::error_code ec;
        // The creation stands before "&& ok" so that one folder that fails does not keep the later
        // ones from being tried.
        if (!fs::is_directory(p, ec)) ok = fs::create_directories(p, ec) && ok;
    }
    return ok;
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0' || c == ':') return false;
    }
    return true;
}

std::string normaliseSeparators(std::string_view path) {
    std::string s(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

fs::path chooseDataFolder(const fs::path& executableDir, const fs::path& overrideDir) {
    if (!overrideDir.empty()) return overrideDir;
    std::error_code ec;
    if (fs::is_directory(executableDir / "lib", ec)) return executableDir;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "zelk";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : ".") / ".local" / "share" / "zelk";
}

}  // namespace zelk
