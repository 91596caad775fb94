// Builds complete lesson data files from records in memory. The layout of a
// lesson's content is the one the reader expects: the text list directly
// after the sentence table (and the test tables) unless a text picture block
// sits between them; role names last, so that the next lesson's bytes begin
// where they end.
#include <QBuffer>

#include "common/Files.h"
#include "library/LessonDataFile.h"

namespace zelk {

// The RIFF size leaves out its own first 8 bytes, so it is 36 plus the audio: 1000 audio bytes
// give 1036, and 1036 + 8 = 1044 is where the trailer starts. The trailer itself is not counted,
// so players stop at the end of the audio.
Bytes waveHeader(std::uint32_t dataBytes, std::uint32_t sampleRate) {
    ByteWriter w;
    w.bytes("RIFF");
    w.u32(dataBytes + 36);
    w.bytes("WAVE");
    w.bytes("fmt ");
    w.u32(16);
    w.u16(1);  // PCM
    w.u16(1);  // mono
    w.u32(sampleRate);
    // Bytes per second: one channel of 2-byte samples, so 22050 gives 44100.
    w.u32(sampleRate * 2);
    w.u16(2);
    w.u16(16);
    w.bytes("data");
    w.u32(dataBytes);
    return w.take();
}

Bytes bmpBytes(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file name to tell it from. If nothing can be
    // written, the result is empty, which writeTextPictures stores as no picture.
    image.save(&buffer, "BMP");
    return Bytes(data.begin(), data.end());
}

void addSentence(LessonSource& lesson, Sentence sentence, const std::string& englishGbk, const std::string& chineseGbk) {
    // The index is the line number the text is about to get: two sentences with both texts get 0
    // and 1, then 2 and 3. Indexes are signed 16-bit, so the list must stay within 32768 lines.
    sentence.englishText = static_cast<std::int16_t>(lesson.textList.size());
    lesson.textList.push_back(englishGbk);
    sentence.chineseText = 0;
    if (!chineseGbk.empty()) {
        sentence.chineseText = static_cast<std::int16_t>(lesson.textList.size());  // >= 1: English came first
        lesson.textList.push_back(chineseGbk);
    }
    lesson.sentences.push_back(sentence);
}

namespace {

// The three counts, the colour and the zeros make 6 + 4 + 4 = 14 bytes, kTestBlockSize, and the
// tables follow in the order of their counts.
void writeTests(ByteWriter& w, const TestTables& t) {
    w.u16(static_cast<std::uint16_t>(t.questions.size()));
    w.u16(static_cast<std::uint16_t>(t.items.size()));
    w.u16(static_cast<std::uint16_t>(t.sections.size()));
    w.u32(t.backgroundColour);
    w.zeros(4);
    for (const auto& r : t.questions) w.bytes(std::span<const std::uint8_t>(r));
    for (const auto& r : t.items) w.bytes(std::span<const std::uint8_t>(r));
    for (const auto& r : t.sections) w.bytes(std::span<const std::uint8_t>(r));
}

// Offsets stored in the tables are file offsets: base + the writer's position.
void writePictures(ByteWriter& w, const std::vector<Bytes>& pictures, std::uint64_t base) {
    // The directory is reserved first and patched as each picture's position becomes known. With
    // base 1000, position 100 and pictures of 50 and 70 bytes, the directory takes 24 bytes and
    // the entries say 1124, 50 and 1174, 70. The last 4 bytes of an entry stay zero.
    std::size_t dir = w.pos();
    w.zeros(pictures.size() * kPictureEntrySize);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        std::size_t entry = dir + i * kPictureEntrySize;
        w.patchU32(entry, static_cast<std::uint32_t>(base + w.pos()));
        w.patchU32(entry + 4, static_cast<std::uint32_t>(pictures[i].size()));
        w.bytes(std::span<const std::uint8_t>(pictures[i]));
    }
}

// All records first, then the bitmaps in the same order.
void writeTextPictures(ByteWriter& w, const LessonSource& lesson, std::uint64_t base) {
    std::size_t n = lesson.sentences.size();
    // The first bitmap follows two 22-byte records per sentence: with one sentence and records
    // starting at file offset 5000, that is 5044. A 100-byte bitmap there is stored as 5044 and
    // 5144, its start and the offset just past its end.
    auto next = static_cast<std::uint32_t>(base + w.pos() + n * 2 * kTextPictureRecordSize);
    std::vector<const Bytes*> bitmaps;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t pane = 0; pane < 2; ++pane) {
            TextPictureSource none;
            const TextPictureSource& tp = i < lesson.textPictures.size() ? lesson.textPictures[i][pane] : none;
            for (std::int16_t v : tp.splits) w.i16(v);
            w.zeros(6);
            if (tp.bitmap.empty()) {
                w.u32(0);
                w.u32(0);
                continue;
            }
            w.u32(next);
            next += static_cast<std::uint32_t>(tp.bitmap.size());
            w.u32(next);
            // The pointer leads into lesson, which outlives the loop; the local none has an empty
            // bitmap and never gets this far.
            bitmaps.push_back(&tp.bitmap);
        }
    }
    for (const Bytes* b : bitmaps) w.bytes(std::span<const std::uint8_t>(*b));
}

bool hasTextPictureBlock(const LessonSource& l) {
    return l.textPictureBlock || !l.textPictures.empty() || l.textAsPicture != 0;
}

// The trailer as it follows base bytes of header and audio: positions in w
// are relative to the trailer, every stored offset and layout position is
// absolute (base + position).
Bytes buildTrailerAt(const DataFileSource& src, std::uint64_t base, DataFileLayout* layout) {
    DataFileLayout lay;
    ByteWriter w;
    // Stored offsets are 32 bits wide, so the complete file, audio included, must stay below 4
    // GiB.
    auto here = [&](const ByteWriter& bw) { return static_cast<std::uint32_t>(base + bw.pos()); };

    lay.trailerPos = base;
    Bytes reserved = src.reserved;
    reserved.resize(kReservedBlockSize, 0);
    w.bytes(std::span<const std::uint8_t>(reserved));
    lay.markCountPos = here(w);
    w.i32(static_cast<std::int32_t>(src.marks.size()));
    for (std::int32_t m : src.marks) w.i32(m);

    lay.signaturePos = here(w);
    const std::size_t signatureAt = w.pos();
    w.u8(static_cast<std::uint8_t>(dataFileSignature().size()));
    w.bytes(dataFileSignature());
    // The padding fixes the field at 20 bytes, whatever the text's length, so the header's place
    // depends on the mark count alone.
    w.padTo(signatureAt + kSignatureSize);

    lay.headerPos = here(w);
    LibraryHeader header;
    header.lessonCount = static_cast<std::int32_t>(src.lessons.size());
    header.title = src.title;
    header.version = src.version;
    writeLibraryHeader(w, header);
    std::vector<std::size_t> recordAt;
    for (std::size_t i = 0; i < src.lessons.size(); ++i) {
        recordAt.push_back(w.pos());
        lay.recordPos.push_back(here(w));
        // The records must stand together before the content whose offsets they hold, so zeros
        // keep their places until those offsets are known.
        w.zeros(kLessonRecordSize);
    }

    std::vector<std::size_t> emptyRoleLists;
    for (const LessonSource& lesson : src.lessons) {
        LessonRecord rec = lesson.record;
        rec.sentenceCount = static_cast<std::uint16_t>(lesson.sentences.size());
        rec.pictureCount = static_cast<std::uint8_t>(lesson.pictures.size());
        rec.sentenceTableOffset = here(w);
        for (const Sentence& s : lesson.sentences) writeSentence(w, s);
        lay.testBlockPos.push_back(rec.isTestPaper() ? here(w) : 0);
        if (rec.isTestPaper()) writeTests(w, lesson.tests);

        // 0 can stand for no block, because position 0 of the trailer belongs to the reserved
        // block.
        std::size_t block = 0;
        lay.textPictureBlockPos.push_back(hasTextPictureBlock(lesson) ? here(w) : 0);
        if (hasTextPictureBlock(lesson)) {
            block = w.pos();
            w.zeros(kTextPictureBlockSize);
            w.patchU32(block + 25, static_cast<std::uint32_t>(lesson.textAsPicture));
        }
        rec.textListOffset = here(w);
        w.bytes(joinCrLf(lesson.textList));
        // Set even without pictures: this offset is one of the boundaries at which a reader ends
        // the text list before it.
        rec.pictureDirOffset = here(w);
        writePictures(w, lesson.pictures, base);
        lay.textPictureRecordsPos.push_back(block ? here(w) : 0);
        if (block) {
            // The block precedes the text list but its records come after the pictures, so their
            // offset is patched in here, just before the 4 bytes at 25.
            w.patchU32(block + 21, here(w));
            writeTextPictures(w, lesson, base);
        }
        rec.roleNameOffset = here(w);
        w.bytes(joinCrLf(lesson.roleNames));
        // An empty role name list must read as empty: it points at the end
        // of the file, not at the next lesson's sentence table.
        if (lesson.roleNames.empty()) emptyRoleLists.push_back(lay.records.size());
        lay.records.push_back(rec);
    }
    // The end of the file is known only after the last lesson, and this must happen before the
    // records are written out below.
    for (std::size_t i : emptyRoleLists) lay.records[i].roleNameOffset = here(w);

    Bytes out = w.take();
    for (std::size_t i = 0; i < lay.records.size(); ++i) {
        ByteWriter r;
        writeLessonRecord(r, lay.records[i]);
        // recordAt counts from the start of the trailer, as out does; the absolute recordPos would
        // miss by base. Each record must fill exactly its reserved kLessonRecordSize bytes.
        std::copy(r.data().begin(), r.data().end(), out.begin() + static_cast<std::ptrdiff_t>(recordAt[i]));
    }
    if (layout) *layout = std::move(lay);
    return out;
}

}  // namespace

// audioBytes must be the number given to waveHeader, since every stored offset builds on it: 1000
// bytes put the trailer at 1044.
Bytes buildLessonTrailer(const DataFileSource& source, std::uint32_t audioBytes, DataFileLayout* layout) {
    return buildTrailerAt(source, kWaveHeaderSize + audioBytes, layout);
}

Bytes buildLessonDataFile(const DataFileSource& src, DataFileLayout* layout) {
    ByteWriter w;
    auto audioBytes = static_cast<std::uint32_t>(src.samples.size() * 2);
    w.bytes(std::span<const std::uint8_t>(waveHeader(audioBytes, src.sampleRate)));
    for (std::int16_t s : src.samples) w.i16(s);
    Bytes out = w.take();
    // out holds header and audio here, so its size is the trailer's absolute start: 3 samples give
    // 44 + 6 = 50.
    Bytes trailer = buildTrailerAt(src, out.size(), layout);
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

// The layout is filled while the bytes are built, so it is set even when the write then fails.
bool writeLessonDataFile(const fs::path& path, const DataFileSource& source, DataFileLayout* layout) {
    return writeFileAtomic(path, buildLessonDataFile(source, layout));
}

}  // namespace zelk
