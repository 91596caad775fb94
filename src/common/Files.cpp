/*
 * Reads, writes, copies and removes files, reporting file errors through return values. An atomic
 * save has a fixed order: the bytes go to a .part file beside the target, that file is synced and
 * closed, it is renamed over the target, and then the folder is synced. Both writeFileAtomic
 * overloads share this path, and installPartDurably joins it at the sync for a part already
 * written. saveFailureMessage turns the errno of a failed save into text for the learner.
 */
#include "common/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "common/Log.h"

namespace zelk {

std::optional<Bytes> readFile(const fs::path& path, std::uint64_t maxBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    std::streamoff len = in.tellg();
    // Checked before the buffer is allocated, so an oversized file costs no memory. tellg gives -1
    // on failure.
    if (len < 0 || static_cast<std::uint64_t>(len) > maxBytes) return std::nullopt;
    in.seekg(0);
    Bytes data(static_cast<std::size_t>(len));
    if (len > 0 && !in.read(reinterpret_cast<char*>(data.data()), len)) return std::nullopt;
    return data;
}

std::optional<Bytes> readFileAt(const fs::path& path, std::uint64_t offset, std::size_t size) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    std::streamoff len = in.tellg();
    if (len < 0) return std::nullopt;
    // An offset at or past the end is an empty result, not a failure, and leaving here keeps len -
    // offset from wrapping. With len 100, offset 90 and size 20, n becomes 10.
    if (offset >= static_cast<std::uint64_t>(len)) return Bytes{};
    std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>(size, static_cast<std::uint64_t>(len) - offset));
    in.seekg(static_cast<std::streamoff>(offset));
    Bytes data(n);
    if (n > 0 && !in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(n)))
        return std::nullopt;
    return data;
}

std::int64_t fileSizeOf(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return -1;
    auto s = fs::file_size(path, ec);
    return ec ? -1 : static_cast<std::int64_t>(s);
}

bool fileExists(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool syncFolder(const fs::path& folder) {
    // The parent_path of a bare file name is empty, which open would reject; such a file lies in
    // the current folder.
    const fs::path dir = folder.empty() ? fs::path(".") : folder;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    // close may overwrite errno, and the caller reports the error of fsync.
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

bool renameDurably(const fs::path& from, const fs::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return false;
    if (!syncFolder(to.parent_path())) logWarning("cannot sync the folder of ", to.string(), ": ", std::strerror(errno));
    return true;
}

bool installPartDurably(const fs::path& part, const fs::path& to) {
    int fd = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    errno = err;
    // The sync must come before the rename, or a power loss could leave the final name on
    // incomplete bytes.
    return ok && renameDurably(part, to);
}

namespace {

bool writeAtomicRaw(const fs::path& path, const void* data, std::size_t size) {
    // Kept in the target's folder because rename cannot cross file systems.
    fs::path part = path;
    part += ".part";
    // O_TRUNC discards whatever an interrupted save left under this name.
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, data, size) && ::fsync(fd) == 0;
    // close stands first so that it runs even after a failed write; its own failure fails the save
    // too.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = renameDurably(part, path);
    if (!ok) {
        const int err = errno;  // kept for the caller's message
        ::unlink(part.c_str());
        errno = err;
    }
    return ok;
}

}  // namespace

bool writeFileAtomic(const fs::path& path, const Bytes& data) {
    return writeAtomicRaw(path, data.data(), data.size());
}

bool writeFileAtomic(const fs::path& path, std::string_view data) {
    return writeAtomicRaw(path, data.data(), data.size());
}

std::string saveFailureMessage(int err, std::string_view fallback) {
    switch (err) {
        case ENOSPC:
        case EDQUOT: return "磁盘空间不足，无法保存。已保存的内容没有改变。";
        case EROFS:
        case EACCES:
        case EPERM: return "数据文件夹无法写入，无法保存。已保存的内容没有改变。";
        default: return std::string(fallback);
    }
}

bool writeFile(const fs::path& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // The flush brings errors of buffered writes into the result. Nothing is synced here, unlike
    // in writeFileAtomic.
    return static_cast<bool>(out.flush());
}

bool copyFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // Copying a file onto itself is refused. A target that does not exist yet is not equivalent,
    // so the copy goes on.
    if (fs::equivalent(from, to, ec)) return false;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

bool removeFile(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    // fs::remove returns false for a file that was never there, so the answer comes from looking
    // again.
    return !fs::exists(path, ec);
}

}  // namespace zelk
