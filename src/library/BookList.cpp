/*
 * Turns book list files into BookList values and back, and finds the word and lesson files that
 * belong to a list. Loading goes from readBookListFile through parseBookList to loadBookList,
 * which replaces the caller's list only when the whole file parsed. Saving goes through encode,
 * which writes the header first and patches the offsets once the sections are placed. The byte
 * positions 314 to 342 used in encode and salvageBookList must agree with the field order in
 * parseBookList and writeHeader.
 */
#include "library/BookList.h"

#include <algorithm>
#include <cstdio>

#include "common/Files.h"
#include "common/Gbk.h"
#include "common/Log.h"
#include "library/Jpeg.h"
#include "library/ServiceDefaults.h"

namespace zelk {
namespace {

constexpr std::string_view kMagic = "zelk_List";

struct Range {
    std::uint32_t offset = 0, size = 0;
};

// Subtracts instead of adding, so huge values from a file cannot wrap. In a file of 1000 bytes,
// offset 900 with size 100 fits and size 101 does not.
bool rangeInside(std::uint64_t offset, std::uint64_t size, std::size_t fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

BookListParse failed(BookListStatus status, std::string why) {
    BookListParse p;
    p.status = status;
    p.why = std::move(why);
    return p;
}

// Does no bounds check of its own: r must have passed rangeInside for this file.
std::vector<std::string> sectionLines(const Bytes& file, Range r) {
    std::string_view text(reinterpret_cast<const char*>(file.data()) + r.offset, r.size);
    return splitLines(text);
}

// Reads without checking; the caller asks in.ok() once after the last entry. The field order must
// stay the same as in writeEntry.
LessonEntry readEntry(ByteReader& in) {
    LessonEntry e;
    e.lessonId = in.i32();
    e.title = in.pstring(kEntryTitleCapacity);
    e.version = in.f64();
    e.sizeKb = in.i32();
    e.fileName = in.pstring(kEntryFileNameCapacity);
    in.skip(21);  // the constant 1 and 20 zero bytes
    return e;
}

void writeEntry(ByteWriter& out, const LessonEntry& e) {
    out.i32(e.lessonId);
    out.pstring(e.title, kEntryTitleCapacity);
    out.f64(e.version);
    out.i32(e.sizeKb);
    out.pstring(e.fileName, kEntryFileNameCapacity);
    out.u8(1);
    out.zeros(20);
}

// The header as the list holds it; offsets and sizes are patched by the caller.
void writeHeader(ByteWriter& out, const BookList& list) {
    out.pstring(list.magic, kBookListMagicCapacity);
    out.i32(list.listId);
    out.pstring(list.title, kBookListTitleCapacity);
    out.pstring(list.secondText, kBookListSecondTextCapacity);
    out.u32(list.serviceUrlOffset);
    out.u32(list.serviceUrlSize);
    out.u32(list.pictureOffset);
    out.u32(list.pictureSize);
    out.u32(static_cast<std::uint32_t>(list.entries.size()));
    out.u32(list.entriesOffset);
    out.u32(list.fileServerOffset);
    out.u32(list.fileServerSize);
    out.i32(list.wordFileFlag);
    for (std::int32_t v : list.values) out.i32(v);
}

// Appends a text section and returns where it went; absent when empty.
Range writeSection(ByteWriter& out, const std::vector<std::string>& lines) {
    // An empty section gets offset 0 and size 0, and parseBookList takes size 0 as no section.
    if (lines.empty()) return {};
    Range r{static_cast<std::uint32_t>(out.pos()), 0};
    out.bytes(joinCrLf(lines));
    r.size = static_cast<std::uint32_t>(out.pos() - r.offset);
    return r;
}

std::size_t entryCountToWrite(const BookList& list) {
    if (list.entries.size() > static_cast<std::size_t>(kMaxBookListEntries))
        logWarning("book list ", list.listId, ": only the first ", kMaxBookListEntries, " of ",
                   list.entries.size(), " entries are written");
    return std::min(list.entries.size(), static_cast<std::size_t>(kMaxBookListEntries));
}

}  // namespace

// Tolerates another letter case, so "ZELK_LIST" passes here but not in isExactBookListMagic.
bool isBookListMagic(std::string_view magic) { return gbkUpper(magic) == gbkUpper(kMagic); }

bool isExactBookListMagic(std::string_view magic) { return magic == kMagic; }

BookListParse parseBookList(const Bytes& file) {
    if (file.size() < kBookListHeaderSize)
        return failed(BookListStatus::TooShort, "file of " + std::to_string(file.size()) + " bytes is shorter than the header");
    ByteReader in(file);
    BookListParse p;
    BookList& list = p.list;
    list.magic = in.pstring(kBookListMagicCapacity);
    if (!isBookListMagic(list.magic)) return failed(BookListStatus::ForeignMagic, "not a book list (magic)");
    list.listId = in.i32();
    list.title = in.pstring(kBookListTitleCapacity);
    list.secondText = in.pstring(kBookListSecondTextCapacity);
    list.serviceUrlOffset = in.u32();
    list.serviceUrlSize = in.u32();
    list.pictureOffset = in.u32();
    list.pictureSize = in.u32();
    std::int32_t count = in.i32();
    list.entriesOffset = in.u32();
    list.fileServerOffset = in.u32();
    list.fileServerSize = in.u32();
    list.wordFileFlag = in.i32();
    for (std::int32_t& v : list.values) v = in.i32();
    // One check covers all the header reads above; the values are not used before it.
    if (!in.ok()) return failed(BookListStatus::Damaged, in.error());

    // The count is read as signed, so a stored FFFFFFFF arrives as -1 and is refused here.
    if (count < 0 || count > kMaxBookListEntries)
        return failed(BookListStatus::Damaged, "entry count " + std::to_string(count) + " outside 0..300");
    const Range urls{list.serviceUrlOffset, list.serviceUrlSize};
    const Range servers{list.fileServerOffset, list.fileServerSize};
    const Range picture{list.pictureOffset, list.pictureSize};
    for (auto [name, r] : {std::pair{"service address section", urls}, std::pair{"file server section", servers},
                           std::pair{"title picture", picture}}) {
        // The offset of a part with size 0 is not checked, because such a part is never read.
        if (r.size > 0 && !rangeInside(r.offset, r.size, file.size()))
            return failed(BookListStatus::Damaged, std::string(name) + " lies outside the file");
    }
    const std::uint64_t entryBytes = static_cast<std::uint64_t>(count) * kLessonEntrySize;
    if (count > 0 && !rangeInside(list.entriesOffset, entryBytes, file.size()))
        return failed(BookListStatus::Damaged, "entries lie outside the file");

    if (picture.size > 0) {
        list.titlePicture = decodeJpeg(std::span(file).subspan(picture.offset, picture.size));
        // A bad picture costs only the picture; the list still loads.
        if (list.titlePicture.isNull()) logWarning("book list ", list.listId, ": title picture does not decode");
    }
    if (servers.size > 0) list.fileServerLines = sectionLines(file, servers);
    if (urls.size > 0) list.serviceUrlLines = sectionLines(file, urls);

    if (count > 0) {  // an empty list's entries offset is never looked at
        in.seek(list.entriesOffset);
        list.entries.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) list.entries.push_back(readEntry(in));
        if (!in.ok()) return failed(BookListStatus::Damaged, in.error());
    }
    p.status = BookListStatus::Ok;
    return p;
}

// Repairs header fields in a copy of the file and lets parseBookList judge the result, so what it
// returns is known to parse. The copy keeps its length, and entriesKept is set only on success.
std::optional<Bytes> salvageBookList(const Bytes& file, std::size_t* entriesKept) {
    if (file.size() < kBookListHeaderSize) return std::nullopt;
    Bytes image = file;
    ByteReader in(image);
    if (!isBookListMagic(in.pstring(kBookListMagicCapacity))) return std::nullopt;
    auto field = [&](std::size_t at) { return ByteReader(image.data() + at, 4).u32(); };
    auto put = [&](std::size_t at, std::uint32_t v) {
        // Lowest byte first: 300 is stored as 2C 01 00 00.
        for (int i = 0; i < 4; ++i) image[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // A section or picture outside the file is dropped; the entries are
    // those that lie whole inside it, at most 300.
    for (std::size_t at : {314u, 322u, 338u})
        if (!rangeInside(field(at), field(at + 4), image.size())) put(at + 4, 0);
    const std::uint32_t entries = field(334);
    const std::uint64_t present = entries < image.size() ? (image.size() - entries) / kLessonEntrySize : 0;
    // A negative count is replaced by the number of whole entries present, a larger one is cut to
    // it. With 12 present, -1 and 50 both become 12 and 5 stays 5; with 400 present, -1 becomes
    // 300.
    std::int64_t count = static_cast<std::int32_t>(field(330));
    count = std::clamp<std::int64_t>(count < 0 ? static_cast<std::int64_t>(present) : count, 0,
                                     std::min<std::int64_t>(static_cast<std::int64_t>(present), kMaxBookListEntries));
    put(330, static_cast<std::uint32_t>(count));
    BookListParse p = parseBookList(image);
    if (p.status != BookListStatus::Ok) return std::nullopt;
    if (entriesKept) *entriesKept = p.list.entries.size();
    return image;
}

BookListParse readBookListFile(const fs::path& path) {
    std::int64_t size = fileSizeOf(path);
    if (size < 0) return failed(BookListStatus::Unreadable, "missing");
    // Checked before reading, so an oversized file is not loaded into memory first.
    if (static_cast<std::uint64_t>(size) > kMaxBookListFileBytes)
        return failed(BookListStatus::Unreadable, "larger than a book list can be");
    auto data = readFile(path, kMaxBookListFileBytes);
    if (!data) return failed(BookListStatus::Unreadable, "cannot be read");
    return parseBookList(*data);
}

// On failure hasWords is left untouched, and so is the list, except that a foreign file clears its
// ID and entries. Unreadable files, missing ones included, are refused without a log line.
bool loadBookList(BookList& list, const fs::path& path, const BookListEnv& env, bool* hasWords) {
    BookListParse p = readBookListFile(path);
    if (p.status == BookListStatus::ForeignMagic) {
        // The held ListID goes into service requests: a foreign file must not
        // leave the previous book's ID behind.
        list.listId = 0;
        list.entries.clear();
    }
    if (p.status != BookListStatus::Ok) {
        if (p.status != BookListStatus::Unreadable) logInfo("book list ", path.string(), " refused: ", p.why);
        return false;
    }
    if (p.list.serviceUrlLines.empty()) p.list.serviceUrlLines = builtInServiceUrls();
    p.list.path = path.string();
    list = std::move(p.list);

    // A word file of another size than the book announces is a stale copy.
    fs::path word = wordFilePath(env.appDir, list.listId);
    std::int64_t wordSize = fileSizeOf(word);
    // An announced size of 0 turns the check off, and a negative wordSize means there is no file
    // to compare. With 5000 announced, a file of 4800 bytes is deleted.
    if (wordSize >= 0 && list.values[0] != 0 && wordSize != static_cast<std::int64_t>(list.values[0])) {
        logInfo("word file ", word.string(), " is stale (", wordSize, " bytes, expected ", list.values[0], ")");
        removeFile(word);
    }
    // Called even when the word file is absent or was just removed, so the hook decides what that
    // means.
    bool words = env.loadWordFile ? env.loadWordFile(word) : false;
    if (hasWords) *hasWords = words;
    return true;
}

namespace {

// Writes the file; the offsets and sizes it chose go to *layout when given.
Bytes encode(const BookList& list, std::span<const std::uint8_t> pictureJpeg, BookList* layout) {
    // The file order is header, service addresses, file servers, picture, entries. The header goes
    // out with the offsets the list holds, merely to fill the space until the real ones are known.
    ByteWriter out;
    writeHeader(out, list);
    out.padTo(kBookListHeaderSize);
    Range urls = writeSection(out, list.serviceUrlLines);
    Range servers = writeSection(out, list.fileServerLines);
    Range picture{static_cast<std::uint32_t>(pictureJpeg.empty() ? 0 : out.pos()),
                  static_cast<std::uint32_t>(pictureJpeg.size())};
    out.bytes(pictureJpeg);
    const std::size_t count = entryCountToWrite(list);
    const auto entriesOffset = static_cast<std::uint32_t>(out.pos());
    for (std::size_t i = 0; i < count; ++i) writeEntry(out, list.entries[i]);

    // Also replaces the count from writeHeader, which was not limited to 300.
    out.patchU32(314, urls.offset);
    out.patchU32(318, urls.size);
    out.patchU32(322, picture.offset);
    out.patchU32(326, picture.size);
    out.patchU32(330, static_cast<std::uint32_t>(count));
    out.patchU32(334, entriesOffset);
    out.patchU32(338, servers.offset);
    out.patchU32(342, servers.size);
    // Filled in last because layout may be the same object as list, as it is in saveBookList.
    if (layout) {
        layout->serviceUrlOffset = urls.offset;
        layout->serviceUrlSize = urls.size;
        layout->pictureOffset = picture.offset;
        layout->pictureSize = picture.size;
        layout->entriesOffset = entriesOffset;
        layout->fileServerOffset = servers.offset;
        layout->fileServerSize = servers.size;
    }
    return out.take();
}

}  // namespace

// The picture comes from pictureJpeg alone; list.titlePicture is not encoded.
Bytes encodeBookList(const BookList& list, std::span<const std::uint8_t> pictureJpeg) {
    return encode(list, pictureJpeg, nullptr);
}

bool saveBookList(BookList& list, const fs::path& path) {
    // The learner's list carries no picture and no servers: writing the held
    // offsets of another file's picture would point into the entries.
    BookList saved = list;
    saved.titlePicture = QImage();
    saved.fileServerLines.clear();
    saved.serviceUrlLines = clientServiceUrls();
    // Cut before encoding, so that the list in memory ends up with the same entries as the file.
    if (saved.entries.size() > static_cast<std::size_t>(kMaxBookListEntries))
        saved.entries.resize(kMaxBookListEntries);
    // Works on the copy until the write succeeds, so a failed save leaves the caller's list as it
    // was.
    if (!writeFileAtomic(path, encode(saved, {}, &saved))) {
        logWarning("cannot save book list ", path.string());
        return false;
    }
    list = std::move(saved);
    return true;
}

BookList emptyLearnerList() {
    BookList list;
    list.magic = std::string(kMagic);
    list.listId = 0;
    list.title = utf8ToGbkLossy("我的列表");
    return list;
}

// Pads to at least four digits: 7 gives "0007", -7 gives "-0007", 12345 stays whole. The wider
// type lets the smallest 32-bit ID be negated without overflow.
std::string listIdDigits(std::int32_t listId) {
    char buf[16];
    long long v = listId;
    std::snprintf(buf, sizeof buf, "%s%04lld", v < 0 ? "-" : "", v < 0 ? -v : v);
    return buf;
}

// A copy in temp wins over one in MyBook. The MyBook path is returned without a check, so the file
// may not exist; ID 7 gives Word0007.zelk.
fs::path wordFilePath(const AppDir& appDir, std::int32_t listId) {
    const std::string name = "Word" + listIdDigits(listId) + ".zelk";
    fs::path temp = appDir.path("temp\\" + name);
    if (fileExists(temp)) return temp;
    return appDir.path("MyBook\\" + name);
}

std::optional<fs::path> entryDataFilePath(const AppDir& appDir, const LessonEntry& entry) {
    // The name comes from the list file and is joined to a folder path, so one that is not a plain
    // file name gets no path at all.
    if (!isPlainFileName(entry.fileName)) return std::nullopt;
    return appDir.path("Download\\" + entry.fileName);
}

}  // namespace zelk
