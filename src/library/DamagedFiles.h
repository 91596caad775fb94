#pragma once
// A learner file that cannot be read whole is never written over: before the
// client writes a new one (keeping what could be read), the old bytes are
// kept beside it as "name.damaged-YYYYMMDD-HHMMSS", and the learner is told
// once, in Chinese, what happened and where the copy is.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/AppDir.h"
#include "common/DateTime.h"

namespace zelk {

namespace fs = std::filesystem;

// A damaged file found while reading: what it is, what the client kept of
// it (both in Chinese, for the learner) and where its old bytes are now.
struct FileDamage {
    std::string kind;     // "单词记录文件"
    fs::path file;
    std::string outcome;  // "只读出了 12 个单词。"
    fs::path copy;        // empty: no copy could be made, the file must stay as it is
};

// "user.whr.damaged-20260304-103000" for the time given.
fs::path damagedCopyPath(const fs::path& file, DateTime when);

// Keeps the damaged file under damagedCopyPath(file, now()) (a number is
// added when that name is taken). move: renamed instead of copied (a file
// the client will not rewrite, which must stop being read). Returns the
// copy's path, empty when it could not be made.
fs::path keepDamagedFile(const fs::path& file, bool move = false);

// What the learner reads: what the file is (kind: "单词记录文件"), its path in
// the data folder, what happened to its content, and where the copy is (or
// that the file was left as it is when no copy could be made).
std::string damagedFileNotice(const AppDir& dir, const FileDamage& damage);

}  // namespace zelk
