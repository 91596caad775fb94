/*
 * Finds and decodes the trailer behind the audio of a lesson data file, and converts its
 * fixed-size records between bytes and structs. readDataFileTrailer opens a FileSource for a path
 * and then works on any ByteSource, computing each position from the value read before it. bytesAt
 * checks the range, allocates and calls the source's readAt; a ByteReader then hands the bytes to
 * the parse functions. The resulting DataFileTrailer keeps the offsets and records that later
 * reads, such as readPitchMarks, start from, so it has to be used with the same file. Each parse
 * function has a write counterpart that must keep the same field order and widths.
 */
#include "library/LessonDataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/Log.h"
#include "library/Jpeg.h"

namespace zelk {

// Eight GBK bytes and five ASCII bytes make 13, which is also the value expected in the length
// byte in front of them.
const std::string& dataFileSignature() {
    // "程序员：Mofu3" in GBK: three characters, a full-width colon, five ASCII bytes.
    static const std::string sig("\xB3\xCC\xD0\xF2\xD4\xB1\xA3\xBA" "Mofu3", 13);
    return sig;
}

// ---- Sources -----------------------------------------------------------------------

std::optional<Bytes> ByteSource::bytesAt(std::uint64_t offset, std::size_t n) const {
    // Written as a subtraction because offset + n could wrap. With size 100 and offset 90, a
    // request for 20 fails as 20 > 10. Checking before the allocation keeps a damaged count from
    // claiming more memory than the source is long.
    if (offset > size() || n > size() - offset) return std::nullopt;
    Bytes b(n);
    if (n > 0 && !readAt(offset, b.data(), n)) return std::nullopt;
    return b;
}

std::unique_ptr<FileSource> FileSource::open(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    // The check is made on the open descriptor, so it concerns the very file that will be read.
    // Directories and pipes are turned away, as st_size would not bound their contents.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // The size is fixed here; bytes appended to the file later are out of reach for this source.
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<FileSource>(new FileSource(fd, static_cast<std::uint64_t>(st.st_size)));
}

FileSource::~FileSource() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileSource::readAt(std::uint64_t offset, void* out, std::size_t n) const {
    if (offset > size_ || n > size_ - offset) return false;
    auto* p = static_cast<char*>(out);
    while (n > 0) {
        // pread takes its own offset and leaves the file position alone, so reads do not depend on
        // each other. It may return fewer bytes than asked, hence the loop; after a failure part
        // of out may already be filled and must not be used.
        ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;  // the file shrank under us, or an I/O error
        p += got;
        offset += static_cast<std::uint64_t>(got);
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// The span does not own its bytes, so they have to outlive the source. memcpy is skipped for n = 0
// because the data pointer of an empty span may be null.
bool MemorySource::readAt(std::uint64_t offset, void* out, std::size_t n) const {
    if (offset > data_.size() || n > data_.size() - offset) return false;
    if (n > 0) std::memcpy(out, data_.data() + offset, n);
    return true;
}

// ---- Records -------------------------------------------------------------------------

LibraryHeader parseLibraryHeader(ByteReader& r) {
    LibraryHeader h;
    h.lessonCount = r.i32();
    h.title = r.pstring(187);
    h.version = r.f64();
    return h;
}

void writeLibraryHeader(ByteWriter& w, const LibraryHeader& h) {
    w.i32(h.lessonCount);
    w.pstring(h.title, 187);
    w.f64(h.version);
}

// The numbers take 44 bytes and the two titles 140 each, together the 324 bytes of
// kLessonRecordSize. The offsets are taken as stored; whether they lie within the file shows when
// the content is read.
LessonRecord parseLessonRecord(ByteReader& r) {
    LessonRecord rec;
    rec.lessonId = r.i32();
    rec.sentenceCount = r.u16();
    rec.pictureCount = r.u8();
    rec.pagePictureCount = r.u8();
    rec.sentenceTableOffset = r.u32();
    rec.textListOffset = r.u32();
    rec.roleNameOffset = r.u32();
    rec.pictureDirOffset = r.u32();
    rec.backgroundColour = r.u32();
    rec.lessonStart = r.i32();
    rec.lessonLength = r.i32();
    rec.accompStart = r.i32();
    rec.accompLength = r.i32();
    rec.chineseTitle = r.pstring(139);
    rec.englishTitle = r.pstring(139);
    return rec;
}

void writeLessonRecord(ByteWriter& w, const LessonRecord& rec) {
    w.i32(rec.lessonId);
    w.u16(rec.sentenceCount);
    w.u8(rec.pictureCount);
    w.u8(rec.pagePictureCount);
    w.u32(rec.sentenceTableOffset);
    w.u32(rec.textListOffset);
    w.u32(rec.roleNameOffset);
    w.u32(rec.pictureDirOffset);
    w.u32(rec.backgroundColour);
    w.i32(rec.lessonStart);
    w.i32(rec.lessonLength);
    w.i32(rec.accompStart);
    w.i32(rec.accompLength);
    w.pstring(rec.chineseTitle, 139);
    w.pstring(rec.englishTitle, 139);
}

namespace {

TextBlock parseTextBlock(ByteReader& r) {
    TextBlock b;
    b.offset = r.i16();
    b.length = r.i16();
    b.x = r.i16();
    b.y = r.i16();
    b.width = r.i16();
    b.height = r.i16();
    return b;
}

void writeTextBlock(ByteWriter& w, const TextBlock& b) {
    // The order has to match parseTextBlock: six 16-bit values, 12 bytes a block.
    for (std::int16_t v : {b.offset, b.length, b.x, b.y, b.width, b.height}) w.i16(v);
}

}  // namespace

// The fields before the text blocks take 52 bytes; eight blocks of 12 bytes, English first, bring
// the record to the 148 bytes of kSentenceSize.
Sentence parseSentence(ByteReader& r) {
    Sentence s;
    s.kind = r.i16();
    s.number = r.i16();
    s.start = r.i32();
    s.length = r.i32();
    s.chineseStart = r.i32();
    s.chineseLength = r.i32();
    s.englishText = r.i16();
    s.chineseText = r.i16();
    s.anchorX = r.i16();
    s.anchorY = r.i16();
    s.fontSize = r.i16();
    s.style = r.u8();
    s.face = r.u8();
    s.pictureNumber = r.i32();
    s.pictureX = r.i16();
    s.pictureY = r.i16();
    s.pictureWidth = r.i16();
    s.pictureHeight = r.i16();
    // The unused fields are kept so that the ones behind them are read from their right places and
    // writeSentence can put the same values back.
    s.unused44 = r.i16();
    s.markerY = r.i16();
    s.unused48 = r.i16();
    s.markerHeight = r.i16();
    for (auto& b : s.english) b = parseTextBlock(r);
    for (auto& b : s.chinese) b = parseTextBlock(r);
    return s;
}

void writeSentence(ByteWriter& w, const Sentence& s) {
    w.i16(s.kind);
    w.i16(s.number);
    w.i32(s.start);
    w.i32(s.length);
    w.i32(s.chineseStart);
    w.i32(s.chineseLength);
    w.i16(s.englishText);
    w.i16(s.chineseText);
    w.i16(s.anchorX);
    w.i16(s.anchorY);
    w.i16(s.fontSize);
    w.u8(s.style);
    w.u8(s.face);
    w.i32(s.pictureNumber);
    w.i16(s.pictureX);
    w.i16(s.pictureY);
    w.i16(s.pictureWidth);
    w.i16(s.pictureHeight);
    w.i16(s.unused44);
    w.i16(s.markerY);
    w.i16(s.unused48);
    w.i16(s.markerHeight);
    for (const auto& b : s.english) writeTextBlock(w, b);
    for (const auto& b : s.chinese) writeTextBlock(w, b);
}

// ---- Trailer --------------------------------------------------------------------------------

namespace {

// Fills whichever of the two outputs the caller asked for and returns nullopt, so each check of
// the trailer is a single return.
std::optional<DataFileTrailer> trailerFailure(std::string* why, TrailerError* error, TrailerError kind,
                                              std::string text) {
    if (why) *why = std::move(text);
    if (error) *error = kind;
    return std::nullopt;
}

// Puts the value together from its lowest byte up, independent of the machine's byte order: 24 08
// 00 00 in hex gives 0x824 = 2084. ok tells a stored 0 from a failed read.
std::uint32_t readU32At(const ByteSource& s, std::uint64_t offset, bool& ok) {
    std::uint8_t b[4];
    ok = s.readAt(offset, b, 4);
    if (!ok) return 0;
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

}  // namespace

std::optional<DataFileTrailer> readDataFileTrailer(const ByteSource& source, std::string* why, TrailerError* error) {
    const TrailerError kShort = TrailerError::TooShort;
    DataFileTrailer t;
    t.fileSize = source.size();
    bool ok = false;
    t.riffSize = readU32At(source, 4, ok);
    if (!ok) return trailerFailure(why, error, kShort, "no RIFF size at offset 4");
    // Widened to 64 bits first, so a RIFF size near 4 GiB does not wrap. For R = 100036 the
    // trailer starts at 100044, MarkCount is at 100556 and the marks at 100560; with 10 marks the
    // signature is at 100600, the header at 100620 and the records at 100820.
    t.trailerPos = std::uint64_t{t.riffSize} + 8;
    std::uint64_t markCountPos = t.trailerPos + kReservedBlockSize;
    t.markCount = static_cast<std::int32_t>(readU32At(source, markCountPos, ok));
    if (!ok) return trailerFailure(why, error, kShort, "trailer position " + std::to_string(t.trailerPos) +
                                                           " leaves no MarkCount within the file");
    // Rejected before it enters the position below, where a negative count would turn into a huge
    // unsigned one.
    if (t.markCount < 0) return trailerFailure(why, error, kShort, "negative MarkCount");
    t.marksOffset = markCountPos + 4;
    t.signaturePos = t.marksOffset + 4 * std::uint64_t(t.markCount);

    // Signature, header and the records are read in one go: the one read per
    // file that start-up pays besides the two small ones above.
    std::uint64_t fixedEnd = t.signaturePos + kSignatureSize + kLibraryHeaderSize;
    // Besides giving a clear message, this makes sure that fileSize - fixedEnd further down cannot
    // wrap.
    if (fixedEnd > t.fileSize)
        return trailerFailure(why, error, kShort, "file ends before the signature and library header");
    auto head = source.bytesAt(t.signaturePos, kSignatureSize + kLibraryHeaderSize);
    if (!head) return trailerFailure(why, error, kShort, "signature unreadable");
    const std::string& sig = dataFileSignature();
    // Compares the length byte and the 13 signature bytes; the remaining 6 bytes of the field are
    // not looked at.
    if ((*head)[0] != sig.size() || std::memcmp(head->data() + 1, sig.data(), sig.size()) != 0)
        return trailerFailure(why, error, TrailerError::BadSignature, "signature differs");
    ByteReader hr(head->data() + kSignatureSize, kLibraryHeaderSize);
    t.header = parseLibraryHeader(hr);

    // A count of 0 or less is not an error: the trailer is returned with an empty lesson list.
    if (t.header.lessonCount > 0) {
        std::uint64_t count = static_cast<std::uint64_t>(t.header.lessonCount);
        if (count * kLessonRecordSize > t.fileSize - fixedEnd)
            return trailerFailure(why, error, kShort,
                                  "file ends within the " + std::to_string(count) + " lesson records");
        // Above kMaxLessons the list is shorter than header.lessonCount, so loops over the lessons
        // have to go by lessons.size().
        std::size_t toRead = static_cast<std::size_t>(std::min<std::uint64_t>(count, kMaxLessons));
        auto recs = source.bytesAt(fixedEnd, toRead * kLessonRecordSize);
        if (!recs) return trailerFailure(why, error, kShort, "lesson records unreadable");
        ByteReader rr(*recs);
        t.lessons.reserve(toRead);
        for (std::size_t i = 0; i < toRead; ++i) t.lessons.push_back(parseLessonRecord(rr));
    }
    if (error) *error = TrailerError::None;
    return t;
}

// The file is open only during this call; the trailer holds plain values and does not refer to the
// source.
std::optional<DataFileTrailer> readDataFileTrailer(const fs::path& path, std::string* why, TrailerError* error) {
    auto source = FileSource::open(path);
    if (!source) return trailerFailure(why, error, TrailerError::CannotOpen, "cannot open " + path.string());
    return readDataFileTrailer(*source, why, error);
}

std::optional<std::vector<std::int32_t>> readPitchMarks(const ByteSource& source, const DataFileTrailer& trailer) {
    // Guards trailers that were not filled by readDataFileTrailer, as a negative count would
    // become a huge size below. A count of 0 gives an empty list, not nullopt.
    if (trailer.markCount < 0) return std::nullopt;
    auto raw = source.bytesAt(trailer.marksOffset, 4 * static_cast<std::size_t>(trailer.markCount));
    if (!raw) return std::nullopt;
    ByteReader r(*raw);
    std::vector<std::int32_t> marks(static_cast<std::size_t>(trailer.markCount));
    for (auto& m : marks) m = r.i32();
    return marks;
}

}  // namespace zelk
