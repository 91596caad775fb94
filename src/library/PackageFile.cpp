/*
 * Validates a downloaded lesson package before its audio is decoded, and assembles such a package
 * from a finished data file. Checking follows a chain: the star run locates two numbers, the first
 * of them locates the trailer, and the mark count there locates the signature. A broken link ends
 * the check with a reason. buildPackage lays out the same structure, so its offsets must stay in
 * step with the parser.
 */
#include "library/PackageFile.h"

#include <cstring>

namespace zelk {

namespace {

template <typename T>
std::optional<T> failed(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return std::nullopt;
}

}  // namespace

std::optional<PackageHeader> parsePackageHeader(std::span<const std::uint8_t> head, std::string* why) {
    if (head.size() < kPackageHeadSize) return failed<PackageHeader>(why, "package shorter than 1024 bytes");
    // Counting consecutive stars and stopping at the tenth, as the packer's
    // reader does: with a longer run the fields start inside it.
    int run = 0;
    // Zero can mean that no run was found: the tenth star sits at index 9 at the earliest, so a
    // real position is at least 10.
    std::size_t p = 0;
    for (std::size_t i = 0; i < kPackageStarScan; ++i) {
        run = head[i] == '*' ? run + 1 : 0;
        if (run == 10) {
            p = i + 1;
            break;
        }
    }
    if (p == 0) return failed<PackageHeader>(why, "no ten \"*\" within the first 1000 bytes");
    // p is at most 1000, so the twelve bytes read from here end by 1012, inside the length checked
    // above.
    ByteReader r(head.data(), head.size());
    r.seek(p);
    PackageHeader h;
    h.fieldsPos = p;
    h.trailerOffset = r.i32();
    h.audioLength = r.i32();
    h.closingStars = r.bytes(4) == "****";
    return h;
}

std::optional<PackageInfo> checkPackage(const ByteSource& source, std::string* why) {
    PackageInfo info;
    info.fileSize = source.size();
    auto head = source.bytesAt(0, kPackageHeadSize);
    if (!head) return failed<PackageInfo>(why, "package shorter than 1024 bytes");
    auto header = parsePackageHeader(*head, why);
    if (!header) return std::nullopt;
    info.header = *header;
    if (header->trailerOffset < 0 || static_cast<std::uint64_t>(header->trailerOffset) > info.fileSize)
        return failed<PackageInfo>(why, "TrailerOffset outside the package");

    std::uint64_t markCountPos = static_cast<std::uint64_t>(header->trailerOffset) + kReservedBlockSize;
    auto mc = source.bytesAt(markCountPos, 4);
    if (!mc) return failed<PackageInfo>(why, "package ends before MarkCount");
    ByteReader mr(*mc);
    info.markCount = mr.i32();
    if (info.markCount < 0) return failed<PackageInfo>(why, "negative MarkCount");
    // With TrailerOffset 5000 the count is at 5512, and three marks put the signature at 5512 + 4
    // + 12 = 5528. The count is widened before multiplying so that a huge one cannot wrap.
    info.signaturePos = markCountPos + 4 + 4 * std::uint64_t(info.markCount);
    auto sig = source.bytesAt(info.signaturePos, kSignatureSize);
    if (!sig) return failed<PackageInfo>(why, "package ends before the signature");
    const std::string& expected = dataFileSignature();
    if ((*sig)[0] != expected.size() || std::memcmp(sig->data() + 1, expected.data(), expected.size()) != 0)
        return failed<PackageInfo>(why, "signature differs");

    // For the inspector: the header and records, when the package holds them whole.
    std::uint64_t headerPos = info.signaturePos + kSignatureSize;
    // From here on nothing fails the check: a cut-off header leaves library empty, and cut-off
    // records leave lessons empty.
    if (auto lib = source.bytesAt(headerPos, kLibraryHeaderSize)) {
        ByteReader hr(*lib);
        info.library = parseLibraryHeader(hr);
        // The count comes from the file, so it is bounded before it sizes a read.
        if (info.library->lessonCount > 0 && info.library->lessonCount <= kMaxLessons) {
            auto n = static_cast<std::size_t>(info.library->lessonCount);
            if (auto recs = source.bytesAt(headerPos + kLibraryHeaderSize, n * kLessonRecordSize)) {
                ByteReader rr(*recs);
                for (std::size_t i = 0; i < n; ++i) info.lessons.push_back(parseLessonRecord(rr));
            }
        }
    }
    return info;
}

std::optional<PackageInfo> checkPackageFile(const fs::path& path, std::string* why) {
    auto source = FileSource::open(path);
    if (!source) return failed<PackageInfo>(why, "cannot open " + path.string());
    return checkPackage(*source, why);
}

std::optional<Bytes> buildPackage(const Bytes& dataFile, std::span<const std::uint8_t> mp3) {
    MemorySource source(dataFile);
    auto trailer = readDataFileTrailer(source);
    // AudioLength is written as riffSize less 36, which would wrap for a smaller value.
    if (!trailer || trailer->riffSize < 36 || trailer->trailerPos > dataFile.size()) return std::nullopt;
    ByteWriter w;
    w.bytes("zelk lesson package");
    w.padTo(64);
    w.bytes("**********");
    std::size_t fields = w.pos();
    // Room for the two numbers, at 74 behind the stars in 64 to 73. TrailerOffset is known only
    // once the audio is written: 10000 MP3 bytes give 1024 + 10000 = 11024.
    w.zeros(8);
    w.bytes("****");
    w.padTo(kPackageHeadSize);
    w.bytes(mp3);
    w.patchU32(fields, static_cast<std::uint32_t>(w.pos()));
    w.patchU32(fields + 4, trailer->riffSize - 36);
    w.bytes(std::span<const std::uint8_t>(dataFile).subspan(static_cast<std::size_t>(trailer->trailerPos)));
    return w.take();
}

}  // namespace zelk
