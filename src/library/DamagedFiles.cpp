/*
 * Sets the bytes of a damaged file aside under a time-stamped name and words the notice about it.
 * An empty path from keepDamagedFile means that no copy exists, and damagedFileNotice relies on
 * this to choose its last sentence.
 */
#include "library/DamagedFiles.h"

#include <cmath>
#include <cstdio>
#include <system_error>

#include "common/Files.h"
#include "common/Log.h"

namespace zelk {

fs::path damagedCopyPath(const fs::path& file, DateTime when) {
    int y, mo, d;
    decodeDate(when, y, mo, d);
    // The fraction of a DateTime is the time of day: 0.4375 gives 37,800,000 ms, which is written
    // as 103000.
    const long long ms = std::llround((when - std::floor(when)) * kMsPerDay);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, ".damaged-%04d%02d%02d-%02lld%02lld%02lld", y, mo, d, ms / 3600000,
                  (ms / 60000) % 60, (ms / 1000) % 60);
    fs::path copy = file;
    copy += stamp;
    return copy;
}

fs::path keepDamagedFile(const fs::path& file, bool move) {
    const fs::path base = damagedCopyPath(file, now());
    fs::path copy = base;
    // A second copy within the same second gets "-2", and the numbers go up to "-99".
    for (int n = 2; fs::exists(copy) && n < 100; ++n) copy = fs::path(base.string() + "-" + std::to_string(n));
    std::error_code ec;
    if (move)
        fs::rename(file, copy, ec);
    else
        fs::copy_file(file, copy, fs::copy_options::none, ec);
    if (ec) {
        logWarning("cannot keep the damaged ", file.string(), " as ", copy.string(), ": ", ec.message());
        return {};
    }
    logWarning("damaged ", file.string(), " kept as ", copy.string());
    return copy;
}

namespace {

std::string shown(const AppDir& dir, const fs::path& p) {
    // A path outside the data folder comes out relative with a leading ".." and is shown in full
    // instead.
    if (!dir.empty()) {
        fs::path rel = p.lexically_normal().lexically_relative(dir.root().lexically_normal());
        if (!rel.empty() && *rel.begin() != "..") return rel.generic_string();
    }
    return p.string();
}

}  // namespace

std::string damagedFileNotice(const AppDir& dir, const FileDamage& d) {
    std::string text = d.kind + " " + shown(dir, d.file) + " 已损坏，无法完整读取。" + d.outcome;
    if (d.copy.empty())
        text += "无法另存原文件，原文件保持不变。";
    else
        text += "原文件已另存为 " + shown(dir, d.copy) + "。";
    return text;
}

}  // namespace zelk
