#pragma once
// The on-disk cache of small successful GET replies, served when the service
// cannot be reached: one file per URL, "cache-<FNV-1a of the URL>.bin",
// holding the URL, a line feed and the body. The first line names the URL, so
// a hash collision never serves another URL's reply. No Qt and no network here.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/Bytes.h"

namespace zelk {

inline constexpr std::int64_t kCacheableBytes = 1 << 20;

std::string cacheFileName(const std::string& url);
// The bytes of the cache file of url.
Bytes cacheFileImage(const std::string& url, std::string_view body);
// The body a cache file holds for url; nullopt when the file is another
// URL's, has no first line, or is larger than a cached reply can be.
std::optional<std::string> cachedBody(const std::string& url, std::span<const std::uint8_t> file);

// In folder dir (written atomically; false when it could not be).
bool storeCachedReply(const std::filesystem::path& dir, const std::string& url, std::string_view body);
std::optional<std::string> readCachedReply(const std::filesystem::path& dir, const std::string& url);

}  // namespace zelk
