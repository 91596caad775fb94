/*
 * Turns a sorted map from lesson and sentence to three scores into bytes and back. load reads a
 * file and hands its bytes to parse, which replaces the map; save writes what serialise builds
 * from it. In between, offer raises entries and best looks them up, both in memory, so a rise
 * reaches the disk only with a later save.
 */
#include "prosody/BestSubScores.h"

#include <algorithm>
#include <string_view>

#include "common/Files.h"

namespace zelk::prosody {
namespace {

constexpr std::string_view kMagic = "ZELKPROS";
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 16, kRecordBytes = 9;
// 20000 lessons of 800 sentences each, at most.
constexpr std::uint64_t kMaxRecords = 20000ull * 800;

// Clamps before narrowing: 300 becomes 100, where a bare cast would give 44.
std::uint8_t clamp100(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 100)); }

}  // namespace

Bytes BestSubScoreFile::serialise() const {
    ByteWriter w;
    w.bytes(kMagic);
    w.u16(kVersion);
    w.u16(0);
    w.u32(static_cast<std::uint32_t>(entries_.size()));
    for (const auto& [key, s] : entries_) {
        w.i32(key.first);
        w.u16(key.second);
        w.u8(s.intonation);
        w.u8(s.rhythm);
        w.u8(s.fluency);
    }
    return w.data();
}

BestSubScoreFile::Load BestSubScoreFile::parse(const Bytes& data) {
    entries_.clear();
    ByteReader r(data);
    if (r.bytes(kMagic.size()) != kMagic || r.u16() != kVersion || !r.ok()) return Load::Damaged;
    r.u16();
    const std::uint32_t count = r.u32();
    if (!r.ok()) return Load::Damaged;
    // The header was read in full, so the size is at least 16 and the subtraction can't wrap. With
    // a count of 5 and 40 bytes of records, whole is 4: four records are read and the result is
    // Damaged.
    const std::uint64_t whole = (data.size() - kHeaderBytes) / kRecordBytes;
    const std::uint64_t n = std::min<std::uint64_t>({count, whole, kMaxRecords});
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::int32_t lesson = r.i32();
        const std::uint16_t sentence = r.u16();
        BestSubScores s{r.u8(), r.u8(), r.u8()};
        if (s.intonation > 100 || s.rhythm > 100 || s.fluency > 100) return Load::Damaged;
        entries_[{lesson, sentence}] = s;
    }
    return n == count ? Load::Loaded : Load::Damaged;
}

BestSubScoreFile::Load BestSubScoreFile::load(const std::filesystem::path& path) {
    entries_.clear();
    if (!fileExists(path)) return Load::Missing;
    auto data = readFile(path, kHeaderBytes + kRecordBytes * kMaxRecords);
    if (!data) return Load::Damaged;
    return parse(*data);
}

bool BestSubScoreFile::save(const std::filesystem::path& path) const { return writeFileAtomic(path, serialise()); }

BestSubScores BestSubScoreFile::best(std::int32_t lessonId, std::uint16_t sentence) const {
    auto it = entries_.find({lessonId, sentence});
    return it == entries_.end() ? BestSubScores{} : it->second;
}

bool BestSubScoreFile::offer(std::int32_t lessonId, std::uint16_t sentence, int intonation, int rhythm, int fluency) {
    // operator[] adds an entry of zeros for a new sentence, so size() grows even when nothing
    // rises and the result is false.
    BestSubScores& s = entries_[{lessonId, sentence}];
    const BestSubScores before = s;
    s.intonation = std::max(s.intonation, clamp100(intonation));
    s.rhythm = std::max(s.rhythm, clamp100(rhythm));
    s.fluency = std::max(s.fluency, clamp100(fluency));
    return !(s == before);
}

}  // namespace zelk::prosody
