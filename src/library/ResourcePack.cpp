/*
 * Gives access to the numbered items of a resource pack, held either in a file or in memory.
 * Opening loads only the directory; an item's bytes are fetched when asked for, and reading,
 * decoding and copying all pass through the one range check in readRange. A pack that failed to
 * open keeps a zero directory, so its reads give nothing and callers need no separate test.
 */
#include "library/ResourcePack.h"

#include "common/Files.h"
#include "common/Log.h"
#include "library/Jpeg.h"

namespace zelk {
namespace {

std::array<ResourceRange, kResourcePackPairs> readDirectory(const Bytes& head) {
    std::array<ResourceRange, kResourcePackPairs> dir{};
    ByteReader in(head);
    for (auto& r : dir) {
        r.offset = in.u32();
        r.size = in.u32();
    }
    return dir;
}

}  // namespace

bool ResourcePack::open(const fs::path& path) {
    *this = ResourcePack();
    std::int64_t size = fileSizeOf(path);
    // The comparison is signed, so a negative size from fileSizeOf also counts as too short.
    if (size < static_cast<std::int64_t>(kResourcePackDirectorySize)) return false;
    auto head = readFileAt(path, 0, kResourcePackDirectorySize);
    if (!head || head->size() != kResourcePackDirectorySize) return false;
    directory_ = readDirectory(*head);
    path_ = path;
    size_ = static_cast<std::uint64_t>(size);
    return true;
}

ResourcePack ResourcePack::fromBytes(Bytes data) {
    ResourcePack pack;
    pack.inMemory_ = true;
    // Data too short for a directory is dropped, which leaves the pack empty.
    if (data.size() >= kResourcePackDirectorySize) {
        pack.directory_ = readDirectory(data);
        pack.size_ = data.size();
        pack.memory_ = std::move(data);
    }
    return pack;
}

ResourceRange ResourcePack::range(int pair) const {
    if (pair < 0 || pair >= kResourcePackPairs) return {};
    return directory_[static_cast<std::size_t>(pair)];
}

std::optional<Bytes> ResourcePack::readRange(ResourceRange r) const {
    // The offset is tested first so that the subtraction cannot wrap, and no 32-bit sum of offset
    // and size is formed. In a pack of 1000 bytes, offset 900 with size 100 passes and size 101
    // does not.
    if (r.size == 0 || r.offset > size_ || r.size > size_ - r.offset) return std::nullopt;
    if (inMemory_) return Bytes(memory_.begin() + r.offset, memory_.begin() + r.offset + r.size);
    auto data = readFileAt(path_, r.offset, r.size);
    if (!data || data->size() != r.size) return std::nullopt;  // the file changed under us
    return data;
}

std::optional<Bytes> ResourcePack::read(int pair) const { return readRange(range(pair)); }

bool ResourcePack::loadPicture(int pair, QImage& image) const {
    auto data = read(pair);
    if (!data) return false;
    QImage decoded = decodeJpeg(*data);
    // Decoding goes to a local picture, so the caller's image is replaced only on success.
    if (decoded.isNull()) {
        logWarning("resource pack picture ", pair, " does not decode");
        return false;
    }
    image = std::move(decoded);
    return true;
}

bool ResourcePack::copyToFile(int pair, const fs::path& target) const {
    auto data = read(pair);
    return data && writeFileAtomic(target, *data);
}

Bytes ResourcePack::write(const std::vector<Bytes>& items) {
    ByteWriter out;
    out.zeros(kResourcePackDirectorySize);
    const std::size_t n = std::min(items.size(), static_cast<std::size_t>(kResourcePackPairs));
    for (std::size_t i = 0; i < n; ++i) {
        // An empty item keeps its zero pair, which read reports as none. Pair 2 has its offset at
        // byte 16 and its size at byte 20.
        if (items[i].empty()) continue;
        out.patchU32(i * 8, static_cast<std::uint32_t>(out.pos()));
        out.patchU32(i * 8 + 4, static_cast<std::uint32_t>(items[i].size()));
        out.bytes(items[i]);
    }
    return out.take();
}

bool extractNoiseIfMissing(const AppDir& appDir, const ResourcePack& pack) {
    fs::path noise = appDir.path("noise\\noise.zelk");
    // An existing file is kept whatever it holds.
    if (fileExists(noise)) return true;
    return pack.copyToFile(PackNoise, noise);
}

}  // namespace zelk
