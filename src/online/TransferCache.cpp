/*
 * Stores reply bodies on disk by URL and gives them back only when the file's first line matches
 * that URL. Writing and reading share cacheFileName, so both reach the same file.
 */
#include "online/TransferCache.h"

#include <cstdio>

#include "common/Files.h"

namespace zelk {
namespace {

// The largest valid image: for a URL of 30 bytes, 1048576 + 30 + 1 = 1048607.
std::uint64_t cacheFileLimit(const std::string& url) { return kCacheableBytes + url.size() + 1; }

}  // namespace

std::string cacheFileName(const std::string& url) {
    std::uint64_t h = kFnvOffset;
    for (unsigned char c : url) h = (h ^ c) * 1099511628211ull;
    char buf[40];
    std::snprintf(buf, sizeof buf, "cache-%016llx.bin", static_cast<unsigned long long>(h));
    return buf;
}

Bytes cacheFileImage(const std::string& url, std::string_view body) {
    Bytes out(url.begin(), url.end());
    out.push_back('\n');
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::optional<std::string> cachedBody(const std::string& url, std::span<const std::uint8_t> file) {
    // The lower bound must be tested first, as the comparison and file[url.size()] below read that
    // many bytes. An empty body passes and returns an empty string, not nullopt.
    if (file.size() > cacheFileLimit(url) || file.size() < url.size() + 1) return std::nullopt;
    if (!std::equal(url.begin(), url.end(), file.begin()) || file[url.size()] != '\n') return std::nullopt;
    return std::string(file.begin() + static_cast<std::ptrdiff_t>(url.size() + 1), file.end());
}

bool storeCachedReply(const std::filesystem::path& dir, const std::string& url, std::string_view body) {
    return writeFileAtomic(dir / cacheFileName(url), cacheFileImage(url, body));
}

std::optional<std::string> readCachedReply(const std::filesystem::path& dir, const std::string& url) {
    auto data = readFile(dir / cacheFileName(url), cacheFileLimit(url));
    if (!data) return std::nullopt;
    return cachedBody(url, *data);
}

}  // namespace zelk
