#include "audio/MediaConversion.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "audio/Mp3Decode.h"
#include "common/Files.h"
#include "common/Log.h"
#include "library/LessonLibrary.h"

namespace zelk {

namespace {

constexpr std::size_t kCopyBlock = 4096;
// MP3 at its lowest bit rates packs about 48 bytes of 16-bit PCM into one.
constexpr std::uint64_t kMaxPcmBytesPerMp3Byte = 64;
// How far the decoded sound may differ from AudioLength (encoder delay and
// padding): 64 KiB or a sixteenth, whichever is more.
constexpr std::int64_t kDecodedLengthSlack = 65536;
constexpr std::size_t kMaxFileIndex = 0xFFFF;  // LessonFileIndex is 16-bit

class Fd {
public:
    // The mode matters only with O_CREAT: without it the new file's permissions would be undefined.
    Fd(const std::filesystem::path& p, int flags) : fd_(::open(p.c_str(), flags | O_CLOEXEC, 0666)) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    bool ok() const { return fd_ >= 0; }
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads exactly n bytes or fails. pread may deliver less than asked, so the loop moves on by what
// arrived; a signal only repeats the call, while the end of the file before n bytes counts as
// failure. The bytes read up to then stay in out.
bool preadAll(int fd, std::uint64_t at, std::uint8_t* out, std::size_t n) {
    while (n > 0) {
        ssize_t got = ::pread(fd, out, n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        at += static_cast<std::uint64_t>(got);
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool pwriteAll(int fd, std::uint64_t at, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        ssize_t put = ::pwrite(fd, data, n, static_cast<off_t>(at));
        if (put < 0 && errno == EINTR) continue;
        // A write that makes no progress counts as failure too, otherwise the loop would spin with
        // n unchanged.
        if (put <= 0) return false;
        data += put;
        at += static_cast<std::uint64_t>(put);
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// Stores v with the lowest byte first, as RIFF requires, whatever the byte order of the machine:
// 0x01020304 is written as 04 03 02 01.
bool writeU32At(int fd, std::uint64_t at, std::uint32_t v) {
    std::array<std::uint8_t, 4> b{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                  static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    return pwriteAll(fd, at, b.data(), b.size());
}

std::optional<PackageHeader> readPackageHeader(int fd, std::string* why) {
    std::array<std::uint8_t, kPackageHeadSize> head{};
    if (!preadAll(fd, 0, head.data(), head.size())) {
        if (why) *why = "package shorter than 1024 bytes";
        return std::nullopt;
    }
    return parsePackageHeader(head, why);
}

// Step 6: the rows of the book list in memory that show one of the file's
// lessons, each with the first lesson of the table carrying its ID (as the
// rows are built).
void updateRows(ConversionContext& c, const std::vector<LessonRecord>& fileLessons) {
    // Both the rows and the library are optional in the context; without either there is nothing
    // to bring up to date.
    if (!c.rows || !c.library) return;
    const auto& lessons = c.library->lessons;
    for (BookListRow& row : *c.rows) {
        bool ofFile = std::any_of(fileLessons.begin(), fileLessons.end(),
                                  [&](const LessonRecord& r) { return r.lessonId == row.lessonId; });
        if (!ofFile) continue;
        for (std::size_t i = 0; i < lessons.size(); ++i) {
            const LessonTableEntry& lesson = lessons[i];
            if (lesson.record.lessonId != row.lessonId) continue;
            // libraryIndex counts from 1, so the first entry of the lesson table gives 1 and not
            // 0.
            row.libraryIndex = static_cast<int>(i) + 1;
            row.points = lesson.study.points;
            row.averageScore = lesson.study.averageScore;
            row.version = lesson.version;
            // A default TimeStamp means that no study time is recorded; it becomes 0 instead of
            // being put through the date conversion.
            row.lastStudy = lesson.study.lastStudy == TimeStamp{} ? 0 : toDateTime(lesson.study.lastStudy);
            row.state = kRowInLibrary;
            if (c.rowChanged) c.rowChanged(row.lessonId, row.state);
            break;
        }
    }
}

// Steps 4 to 6 for a file whose trailer lies at RIFF size + 8. A file that
// is listed already (the default library converted at first start) keeps
// its index, and its lessons already in the table are refreshed rather than
// added a second time.
int joinLibrary(const std::filesystem::path& file, ConversionContext& c) {
    if (!c.library) return -1;
    LessonLibrary& lib = *c.library;
    std::string entry = dataFileEntryFor(c.appDir, file);
    // Starts as the position a new entry would take. It keeps that value unless the loop finds the
    // file in the list, so index == dataFiles.size() later means "not listed yet".
    std::size_t index = lib.dataFiles.size();
    for (std::size_t i = 0; i < lib.dataFiles.size(); ++i)
        if (sameDataFileEntry(c.appDir, lib.dataFiles[i], entry)) index = i;
    // With 65536 files listed, the next index would be 65536, which the 16-bit cast below would
    // turn into 0 and so tie the lessons to the first file. Files already listed have a smaller
    // index and pass.
    if (index > kMaxFileIndex) {
        logWarning("data file left out of the library: more files than a lesson can refer to: ", entry);
        return -1;
    }
    std::string why;
    auto trailer = readDataFileTrailer(file, &why);
    int added = -1;
    if (trailer) {
        // The copy keeps the trailer's header but starts without lessons. Only records that have
        // no table entry for this file are put back, so appendTrailerLessons does not add the
        // others a second time.
        DataFileTrailer fresh = *trailer;
        fresh.lessons.clear();
        for (const LessonRecord& rec : trailer->lessons) {
            bool refreshed = false;
            for (LessonTableEntry& e : lib.lessons) {
                // The file index is part of the match: a lesson with the same ID from another data
                // file is a separate entry and stays as it is. A match takes the new record and
                // version but keeps its study data.
                if (e.fileIndex == index && e.record.lessonId == rec.lessonId) {
                    e.record = rec;
                    e.version = trailer->header.version;
                    refreshed = true;
                    break;
                }
            }
            if (!refreshed) fresh.lessons.push_back(rec);
        }
        added = appendTrailerLessons(lib, fresh, static_cast<std::uint16_t>(index));
    } else {
        logWarning("data file without a readable trailer: ", file.string(), ": ", why);
    }
    // The lessons appended above already carry this index, which is the position the push gives
    // the file. A new file is listed even when its trailer could not be read, and the result is
    // then -1.
    if (index == lib.dataFiles.size()) lib.dataFiles.push_back(entry);
    if (trailer) updateRows(c, trailer->lessons);
    return added;
}

}  // namespace

std::filesystem::path convertedDataFilePath(const std::filesystem::path& packagePath) {
    std::filesystem::path out = packagePath;
    out.replace_extension(".zelk");
    return out;
}

// The comparison is by path text only; symbolic links are not resolved. With the root /data/app,
// the file /data/app/Download/x.zelk gives "Download\x.zelk", while /data/other/x.zelk would be
// "../other/x.zelk" and so keeps its absolute path.
std::string dataFileEntryFor(const AppDir& appDir, const std::filesystem::path& file) {
    std::filesystem::path abs = std::filesystem::absolute(file).lexically_normal();
    if (!appDir.empty()) {
        std::filesystem::path root = std::filesystem::absolute(appDir.root()).lexically_normal();
        std::filesystem::path rel = abs.lexically_relative(root);
        // Looks at the first component, not at the first characters, so a folder whose name merely
        // begins with two dots still counts as lying inside.
        if (!rel.empty() && *rel.begin() != "..") {
            std::string text = rel.generic_string();
            for (char& ch : text)
                if (ch == '/') ch = '\\';
            return text;
        }
    }
    return abs.string();
}

std::filesystem::path convertingDataFilePath(const std::filesystem::path& packagePath) {
    std::filesystem::path part = convertedDataFilePath(packagePath);
    part += ".part";
    return part;
}

std::optional<PackageHeader> prepareConversion(const std::filesystem::path& packagePath, std::string* why) {
    std::filesystem::path out = convertedDataFilePath(packagePath);
    if (out == packagePath) {
        if (why) *why = "the package already has the data file extension";
        return std::nullopt;
    }
    // The old data file stays until the new one is complete and checked;
    // only something that can never be replaced by a file stops us here.
    std::error_code ec;
    if (std::filesystem::exists(out, ec) && !std::filesystem::is_regular_file(out, ec)) {
        if (why) *why = "the old data file cannot be replaced (in use): " + out.string();
        return std::nullopt;
    }
    removeFile(convertingDataFilePath(packagePath));
    auto info = checkPackageFile(packagePath, why);
    if (!info) return std::nullopt;
    const PackageHeader& h = info->header;
    if (h.audioLength < 0 || static_cast<std::uint64_t>(h.trailerOffset) < h.fieldsPos + 12) {
        if (why) *why = "package header fields out of range";
        return std::nullopt;
    }
    // The declared sound must be one the MP3 bytes can hold: a length the
    // stream cannot decode to would make a large, mostly empty data file.
    const std::uint64_t mp3Bytes = static_cast<std::uint64_t>(h.trailerOffset) - (h.fieldsPos + 12);
    if (static_cast<std::uint64_t>(h.audioLength) > kMaxPcmBytesPerMp3Byte * mp3Bytes) {
        if (why) *why = "AudioLength " + std::to_string(h.audioLength) + " is more than " +
                        std::to_string(mp3Bytes) + " bytes of MP3 can hold";
        return std::nullopt;
    }
    if (!info->library || info->library->lessonCount <= 0 ||
        info->lessons.size() != static_cast<std::size_t>(info->library->lessonCount)) {
        if (why) *why = "the package's trailer does not hold its lessons whole";
        return std::nullopt;
    }
    return h;
}

bool decodedLengthAcceptable(std::int64_t decoded, std::int64_t announced) {
    const std::int64_t tolerance = std::max<std::int64_t>(kDecodedLengthSlack, announced / 16);
    return decoded > 0 && decoded >= announced - tolerance && decoded <= announced + tolerance;
}

namespace {

// Steps 3 of FinishConversion on the decoded file part: the sizes into its
// header, the trailer behind the sound, the file cut after it.
bool placeTrailer(const std::filesystem::path& packagePath, const std::filesystem::path& part, std::string* why) {
    Fd package(packagePath, O_RDONLY);
    Fd data(part, O_RDWR);
    if (!package.ok() || !data.ok()) {
        *why = "cannot open the package or the decoded sound";
        return false;
    }
    auto header = readPackageHeader(package.get(), why);
    if (!header || header->audioLength < 0 || header->trailerOffset < 0) return false;
    const std::int64_t decoded = fileSizeOf(part) - static_cast<std::int64_t>(kWaveHeaderSize);
    if (!decodedLengthAcceptable(decoded, header->audioLength)) {
        *why = "decoded " + std::to_string(decoded) + " bytes of sound, the package announced " +
               std::to_string(header->audioLength);
        return false;
    }
    if (decoded != header->audioLength)
        logInfo("decoded length ", decoded, " differs from AudioLength ", header->audioLength, ": ",
                packagePath.string());
    const std::uint64_t audioLength = static_cast<std::uint64_t>(header->audioLength);
    if (!writeU32At(data.get(), 4, static_cast<std::uint32_t>(audioLength + 36)) ||
        !writeU32At(data.get(), 40, static_cast<std::uint32_t>(audioLength))) {
        *why = "cannot write the wave header";
        return false;
    }
    std::array<std::uint8_t, kCopyBlock> block{};
    std::uint64_t from = static_cast<std::uint64_t>(header->trailerOffset);
    std::uint64_t to = audioLength + kWaveHeaderSize;
    for (;;) {
        ssize_t got = ::pread(package.get(), block.data(), block.size(), static_cast<off_t>(from));
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) break;
        if (got < 0 || !pwriteAll(data.get(), to, block.data(), static_cast<std::size_t>(got))) {
            *why = "cannot copy the trailer";
            return false;
        }
        from += static_cast<std::uint64_t>(got);
        to += static_cast<std::uint64_t>(got);
    }
    // Decoded sound longer than AudioLength would otherwise stay behind
    // the trailer, where the last lesson's text list would take it in.
    if (::ftruncate(data.get(), static_cast<off_t>(to)) != 0 || ::fsync(data.get()) != 0) {
        *why = "cannot complete the data file";
        return false;
    }
    return true;
}

// The new data file must read as the library and the lessons read it:
// its trailer, and every lesson's content.
bool checkConvertedFile(const std::filesystem::path& part, std::string* why) {
    auto source = FileSource::open(part);
    if (!source) {
        *why = "cannot open the converted file";
        return false;
    }
    auto trailer = readDataFileTrailer(*source, why);
    if (!trailer) return false;
    if (trailer->lessons.empty()) {
        *why = "the converted file holds no lesson";
        return false;
    }
    const auto boundaries = contentBoundaries(trailer->lessons);
    for (const LessonRecord& record : trailer->lessons) {
        OpenLesson lesson;
        if (!readLessonContent(*source, record, boundaries, lesson, why)) return false;
    }
    return true;
}

}  // namespace

bool FinishConversion(const std::filesystem::path& packagePath, ConversionContext& context, std::string* why) {
    const std::filesystem::path out = convertedDataFilePath(packagePath), part = convertingDataFilePath(packagePath);
    std::string reason;
    bool ok = placeTrailer(packagePath, part, &reason) && checkConvertedFile(part, &reason);
    if (ok) {
        // The old lesson is replaced only here, by a complete and checked file.
        ok = renameDurably(part, out);
        if (!ok) reason = "cannot replace " + out.string() + ": " + std::strerror(errno);
    }
    if (!ok) {
        removeFile(part);
        logWarning("package not converted: ", packagePath.string(), ": ", reason);
        if (why) *why = reason;
        return false;
    }
    removeFile(packagePath);
    joinLibrary(out, context);
    return true;
}

int RegisterDataFile(const std::filesystem::path& path, ConversionContext& context) {
    // joinLibrary lists a file even if its trailer is unreadable, so a path that cannot be opened
    // at all has to be turned away before that.
    if (!FileSource::open(path)) return -1;
    return joinLibrary(path, context);
}

ConversionResult convertPackageNow(const std::filesystem::path& packagePath, ConversionContext& context) {
    ConversionResult r;
    auto header = prepareConversion(packagePath, &r.why);
    if (!header) return r;
    r.audioLength = header->audioLength;
    const std::filesystem::path part = convertingDataFilePath(packagePath);
    r.decodedBytes = decodeToWaveFile(packagePath, header->fieldsPos + 12,
                                      static_cast<std::uint64_t>(header->trailerOffset), part, &r.why);
    if (r.decodedBytes < 0) {
        removeFile(part);
        return r;
    }
    std::size_t before = context.library ? context.library->lessons.size() : 0;
    if (!FinishConversion(packagePath, context, &r.why)) return r;
    r.converted = true;
    r.lessonsAdded = context.library ? static_cast<int>(context.library->lessons.size() - before) : 0;
    return r;
}

}  // namespace zelk
