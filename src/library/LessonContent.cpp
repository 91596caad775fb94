// Reading one lesson's content from a lesson data file (the LoadLesson reads
// without the library bookkeeping).
#include <QBuffer>
#include <algorithm>

#include "common/Log.h"
#include "library/Jpeg.h"
#include "library/LessonDataFile.h"

namespace zelk {

namespace {

// Stores the text when the caller gave a place for it and returns false, so that a check can
// report and give up in one return statement.
bool fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

// The end of a list that starts at start: the first boundary above it, else
// the end of the file, and never more than maxBytes.
std::uint64_t listEnd(std::uint64_t start, const std::vector<std::uint32_t>& boundaries, std::uint64_t fileSize,
                      std::uint64_t maxBytes) {
    std::uint64_t end = fileSize;
    // start is usually a boundary itself, so the search has to pass over an equal value; finding
    // start again would make the list empty. With boundaries 400, 1000 and 1600 a list at 1000
    // ends at 1600, while one at 1600 runs to the end of the file or the byte cap.
    auto it = std::upper_bound(boundaries.begin(), boundaries.end(), start);
    if (it != boundaries.end()) end = std::min<std::uint64_t>(end, *it);
    return std::min(end, start + maxBytes);
}

std::vector<std::string> readLines(const ByteSource& src, std::uint64_t start,
                                   const std::vector<std::uint32_t>& boundaries, std::size_t maxLines) {
    // A list offset at or behind the end of the file gives an empty list, not a failed lesson.
    // Past this check listEnd returns a value above start, so the subtraction below cannot wrap.
    if (start >= src.size()) return {};
    std::uint64_t end = listEnd(start, boundaries, src.size(), kMaxTextListBytes);
    auto raw = src.bytesAt(start, static_cast<std::size_t>(end - start));
    if (!raw) return {};
    auto lines = splitLines(std::string_view(reinterpret_cast<const char*>(raw->data()), raw->size()));
    if (lines.size() > maxLines) lines.resize(maxLines);
    return lines;
}

bool readSentences(const ByteSource& src, const LessonRecord& rec, OpenLesson& out, std::string* why) {
    // The count is checked before it sizes the read and the reserve; its 16-bit field can ask for
    // up to 65535 sentences.
    if (rec.sentenceCount > kMaxSentences)
        return fail(why, std::to_string(rec.sentenceCount) + " sentences, more than " + std::to_string(kMaxSentences));
    auto raw = src.bytesAt(rec.sentenceTableOffset, rec.sentenceCount * kSentenceSize);
    if (!raw) return fail(why, "sentence table beyond the end of the file");
    ByteReader r(*raw);
    out.sentences.reserve(rec.sentenceCount);
    for (int i = 0; i < rec.sentenceCount; ++i) {
        Sentence s = parseSentence(r);
        // The format keeps numbers in -128..127; role and option numbers
        // beyond it would index past the role tables of the screens.
        s.number = static_cast<std::int16_t>(std::clamp<int>(s.number, -128, 127));
        // Taken after the clamp, so a stored 300 counts as 127. A number below the highest so far
        // changes nothing.
        out.roleCount = std::max<int>(out.roleCount, s.number);
        out.sentences.push_back(s);
    }
    return true;
}

// Copies count records of N bytes without decoding them; N follows from the element type of the
// vector. When the bytes run out, the records not reached stay as resize left them.
template <std::size_t N>
bool readFixedRecords(ByteReader& r, std::size_t count, std::vector<std::array<std::uint8_t, N>>& into) {
    into.resize(count);
    for (auto& rec : into) {
        auto v = r.view(N);
        if (v.size() != N) return false;
        std::copy(v.begin(), v.end(), rec.begin());
    }
    return r.ok();
}

// pos comes in at the test block and goes out behind the last section record, where readContent
// looks for the text picture block. 10 questions, 20 items and 2 sections take 740 + 1200 + 32 =
// 1972 bytes, so pos moves on by 14 + 1972 = 1986.
bool readTests(const ByteSource& src, std::uint64_t& pos, OpenLesson& out, std::string* why) {
    auto block = src.bytesAt(pos, kTestBlockSize);
    if (!block) return fail(why, "test block beyond the end of the file");
    ByteReader b(*block);
    std::size_t questions = b.u16(), items = b.u16(), sections = b.u16();
    out.tests.backgroundColour = b.u32();
    // Checked before the counts size a read. The message spells the limits out, so it has to
    // change together with the constants.
    if (questions > kMaxTestQuestions || items > kMaxTestItems || sections > kMaxTestSections)
        return fail(why, "test tables of " + std::to_string(questions) + "/" + std::to_string(items) + "/" +
                             std::to_string(sections) + " records, above 800/200/100");
    pos += kTestBlockSize;
    std::size_t total = questions * kTestQuestionSize + items * kTestItemSize + sections * kTestSectionSize;
    auto raw = src.bytesAt(pos, total);
    if (!raw) return fail(why, "test records beyond the end of the file");
    ByteReader r(*raw);
    readFixedRecords(r, questions, out.tests.questions);
    readFixedRecords(r, items, out.tests.items);
    readFixedRecords(r, sections, out.tests.sections);
    pos += total;
    return true;
}

bool readTextPictureBlock(const ByteSource& src, std::uint64_t pos, OpenLesson& out, std::string* why) {
    auto block = src.bytesAt(pos, kTextPictureBlockSize);
    if (!block) return fail(why, "text picture block beyond the end of the file");
    ByteReader r(*block);
    // The first 21 of the 29 bytes are passed over; the two 4-byte values read next end exactly
    // with the block.
    r.seek(21);
    out.hasTextPictureBlock = true;
    out.textPictureRecordsOffset = r.u32();
    out.textAsPicture = r.i32();
    return true;
}

// A picture stored between two file offsets; null when the range is not
// within the file or does not decode.
QImage loadPictureBytes(const ByteSource& src, std::uint64_t offset, std::uint64_t size, bool jpeg) {
    // The cap is applied before bytesAt allocates, and it also keeps the size within the int that
    // loadFromData is given.
    if (size == 0 || size > kMaxPictureBytes) return {};
    auto raw = src.bytesAt(offset, static_cast<std::size_t>(size));
    if (!raw) return {};
    if (jpeg) return decodeJpeg(*raw);
    QImage image;
    image.loadFromData(raw->data(), static_cast<int>(raw->size()));
    return image;
}

// Needs the sentences already read, since their number sizes the table: two records of 22 bytes
// each, so 30 sentences take 1320 bytes.
bool readTextPictures(const ByteSource& src, OpenLesson& out, std::string* why) {
    std::size_t n = out.sentences.size();
    auto raw = src.bytesAt(out.textPictureRecordsOffset, n * 2 * kTextPictureRecordSize);
    if (!raw) return fail(why, "text picture records beyond the end of the file");
    ByteReader r(*raw);
    out.textPictures.resize(n);
    for (auto& pair : out.textPictures) {
        for (auto& tp : pair) {
            for (auto& s : tp.splits) s = r.i16();
            r.skip(6);
            tp.pictureOffset = r.u32();
            tp.pictureEnd = r.u32();
            // pictureEnd is a file offset, not a size: 5000 and 7200 mean 2200 bytes. The
            // comparison also keeps the unsigned subtraction from wrapping when the two are out of
            // order.
            if (tp.pictureEnd != 0 && tp.pictureEnd > tp.pictureOffset)
                tp.image = loadPictureBytes(src, tp.pictureOffset, tp.pictureEnd - tp.pictureOffset, false);
        }
    }
    return true;
}

// A directory outside the file fails the lesson, but a single bad picture only leaves a null image
// in its slot, so the pictures behind it keep their positions.
bool readPictures(const ByteSource& src, const LessonRecord& rec, OpenLesson& out, std::string* why) {
    auto dir = src.bytesAt(rec.pictureDirOffset, rec.pictureCount * kPictureEntrySize);
    if (!dir) return fail(why, "picture directory beyond the end of the file");
    ByteReader r(*dir);
    out.pictures.resize(rec.pictureCount);
    for (auto& picture : out.pictures) {
        std::uint32_t offset = r.u32(), size = r.u32();
        r.skip(4);
        picture = loadPictureBytes(src, offset, size, true);
        if (picture.isNull()) logWarning("lesson ", rec.lessonId, ": picture at ", offset, " not loaded");
    }
    // The page pictures are the first ones of the directory. A null image has height 0, so three
    // pages of 800 with one not loaded add up to 1600.
    int pages = std::min<int>(rec.pagePictureCount, rec.pictureCount);
    out.pageHeight = 0;
    for (int i = 0; i < pages; ++i) out.pageHeight += out.pictures[static_cast<std::size_t>(i)].height();
    return true;
}

// An empty list counts as uniform; the comparison is then not run, so front() is not called on it.
bool uniformAnchors(const std::vector<Sentence>& sentences) {
    return std::all_of(sentences.begin(), sentences.end(),
                       [&](const Sentence& s) { return s.anchorX == sentences.front().anchorX; });
}

}  // namespace

// An offset of 0 is not taken as a boundary. The result has to be sorted because listEnd and
// readContent search it by halving; offsets 900, 0, 1200 and 900 give 900 and 1200.
std::vector<std::uint32_t> contentBoundaries(const std::vector<LessonRecord>& recordsOfFile) {
    std::vector<std::uint32_t> b;
    b.reserve(recordsOfFile.size() * 4);
    for (const auto& r : recordsOfFile)
        for (std::uint32_t v : {r.sentenceTableOffset, r.textListOffset, r.roleNameOffset, r.pictureDirOffset})
            if (v != 0) b.push_back(v);
    std::sort(b.begin(), b.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
    return b;
}

// With anchorY 100, a picture at 10 of height 200 reaches 310, a marker at 5 of height 30 reaches
// 135, and the result is 330. Without sentences it is 20.
int computedPageHeight(const std::vector<Sentence>& sentences) {
    int lowest = 0;
    for (const auto& s : sentences) {
        if (s.pictureNumber > 0) lowest = std::max(lowest, s.anchorY + s.pictureY + s.pictureHeight);
        lowest = std::max(lowest, s.anchorY + s.markerY + s.markerHeight);
        for (const auto& b : s.english) {
            // The first block of length 0 ends the sentence's text, so blocks behind it are not
            // measured.
            if (b.length == 0) break;
            lowest = std::max(lowest, s.anchorY + b.y + b.height);
        }
    }
    return lowest + 20;
}

namespace {

bool readContent(const ByteSource& src, const LessonRecord& rec, const std::vector<std::uint32_t>& boundaries,
                 OpenLesson& out, std::string* why) {
    if (rec.pictureCount > kMaxPictures)
        return fail(why, std::to_string(rec.pictureCount) + " pictures, more than " + std::to_string(kMaxPictures));
    if (!readSentences(src, rec, out, why)) return false;

    // The blocks behind the sentence table have no offset in the record; their place follows from
    // the table's size. 50 sentences at 10000 end at 10000 + 7400 = 17400. If the text list starts
    // right there, no text picture block is read; any other offset means there is one.
    std::uint64_t pos = std::uint64_t{rec.sentenceTableOffset} + rec.sentenceCount * kSentenceSize;
    if (rec.isTestPaper() && !readTests(src, pos, out, why)) return false;
    if (pos != rec.textListOffset && !readTextPictureBlock(src, pos, out, why)) return false;

    // The text picture records end the text list as well when they follow it.
    std::vector<std::uint32_t> ends = boundaries;
    // Inserted at its sorted place in a copy, since listEnd relies on the order and the caller's
    // boundaries serve the whole file.
    if (out.hasTextPictureBlock && out.textPictureRecordsOffset != 0) {
        ends.insert(std::upper_bound(ends.begin(), ends.end(), out.textPictureRecordsOffset),
                    out.textPictureRecordsOffset);
    }
    out.textList = readLines(src, rec.textListOffset, ends, kMaxTextListLines);
    out.roleNames = readLines(src, rec.roleNameOffset, ends, kMaxRoleNameLines);

    if (out.hasTextPictureBlock && !readTextPictures(src, out, why)) return false;

    bool uniform = rec.pagePictureCount == 0 && uniformAnchors(out.sentences);
    out.pictureLesson = rec.pagePictureCount > 0;
    // Without pictures the lesson is a picture lesson only by its page picture count, and
    // pageHeight is not computed.
    if (rec.pictureCount == 0) return true;
    if (!readPictures(src, rec, out, why)) return false;
    // With pictures, the lesson is laid out as text only when it has no page pictures and its
    // sentences share one anchorX. The computed height has to come after readPictures, which sets
    // pageHeight to 0 when there are no pages.
    out.pictureLesson = !uniform;
    if (rec.pagePictureCount == 0) out.pageHeight = computedPageHeight(out.sentences);
    return true;
}

}  // namespace

bool readLessonContent(const ByteSource& src, const LessonRecord& rec, const std::vector<std::uint32_t>& boundaries,
                       OpenLesson& out, std::string* why) {
    // The steps below append sentences and only ever switch hasTextPictureBlock on, so values of
    // an earlier lesson would otherwise mix with the new ones.
    out = OpenLesson{};
    if (readContent(src, rec, boundaries, out, why)) return true;
    out = OpenLesson{};  // nothing half-read stays behind
    return false;
}

bool readLessonContent(const fs::path& path, const DataFileTrailer& trailer, int lessonNumber, OpenLesson& out,
                       std::string* why) {
    // A bad number or a file that does not open returns before out is touched, unlike a failure
    // while reading, which empties it.
    if (lessonNumber < 1 || lessonNumber > static_cast<int>(trailer.lessons.size()))
        return fail(why, "no lesson " + std::to_string(lessonNumber) + " in the file");
    auto src = FileSource::open(path);
    if (!src) return fail(why, "cannot open " + path.string());
    // The boundaries come from all lessons of the trailer, not just the one wanted, so the trailer
    // has to belong to this same file.
    bool ok = readLessonContent(*src, trailer.lessons[static_cast<std::size_t>(lessonNumber - 1)],
                                contentBoundaries(trailer.lessons), out, why);
    // Set last because the call above resets out.
    if (ok) out.lessonIndex = lessonNumber;
    return ok;
}

}  // namespace zelk
