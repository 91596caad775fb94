#pragma once
// The data folder and the designed relative paths inside it. Paths in the
// formats use "\" and were written on a case-insensitive file system, so each
// component is matched here without regard to case.
#include <filesystem>
#include <string>
#include <string_view>

namespace zelk {

namespace fs = std::filesystem;

class AppDir {
public:
    AppDir() = default;
    explicit AppDir(fs::path root) : root_(std::move(root)) {}

    const fs::path& root() const { return root_; }
    bool empty() const { return root_.empty(); }

    // "lib\\Default.zelk", "User/user.ini": every component that exists under
    // another case is taken with its real spelling; missing ones keep theirs.
    fs::path path(std::string_view relative) const;

    // Creates User, MyBook, Download, temp and Noise when missing.
    bool ensureDataFolders() const;

private:
    fs::path root_;
};

// Resolves relative (separators "/" or "\") under base, case-insensitively.
fs::path resolveNoCase(const fs::path& base, std::string_view relative);

// A name read from a file or a reply may only name a file inside its folder:
// not empty, no "/" or "\", not "." or "..", no NUL, no drive colon.
bool isPlainFileName(std::string_view name);

// The designed path as text with "/" separators (for comparisons of list entries).
std::string normaliseSeparators(std::string_view path);

// Chooses the data folder: an explicit override; else the executable's folder
// when it holds lib/; else $XDG_DATA_HOME/zelk (~/.local/share/zelk).
fs::path chooseDataFolder(const fs::path& executableDir, const fs::path& overrideDir);

}  // namespace zelk
