/*
 * Reads, builds and merges word files, which hold a 12-byte header, fixed-size records, a text
 * block of lines and the sound data. Parsing keeps the records and lines in memory and leaves the
 * sounds on disk, to be fetched one at a time by the offsets in the records. Merging gives each
 * usable record without a table entry a new one, then ties records to entries by table position.
 * Those positions go stale whenever the table grows, so links are rebuilt after an insertion and
 * the drill list is built last. LoadWordFile runs that whole sequence.
 */
#include "library/WordFile.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "common/Files.h"
#include "common/Log.h"

namespace zelk {
namespace {

// Upper limit of 64 MiB on the text block, checked before the read so that a bad size field cannot
// cause a huge allocation.
constexpr std::uint64_t kMaxTextBlock = 64u << 20;

// Accepts a null error pointer. The constant false result lets a bool function return the call
// directly, while functions returning an optional ignore it and return nullopt.
bool refuse(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

// The reads follow the order of the fields in the file, so even the unused first one has to be
// consumed to keep the rest aligned.
WordRecord readRecord(ByteReader& r) {
    WordRecord rec;
    r.i32();  // not used: in memory the field holds the linked entry
    rec.lessonId = r.i32();
    rec.wordLine = r.i32();
    rec.phoneticLine = r.i32();
    rec.meaningLine = r.i32();
    rec.soundOffset = r.i32();
    rec.soundLength = r.i32();
    return rec;
}

bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

}  // namespace

// A line number out of range gives the same empty text as a blank line, so code that must tell
// them apart asks hasLine first.
std::string WordFile::line(std::int32_t n) const { return hasLine(n) ? lines[static_cast<std::size_t>(n)] : std::string(); }

// The sum is taken in 64 bits because two valid 32-bit values can overflow: 2,000,000,000 +
// 500,000,000 no longer fits an int32. A sound ending exactly at the file size is accepted.
bool WordFile::soundInFile(const WordRecord& r) const {
    return r.soundOffset >= 0 && r.soundLength > 0 &&
           static_cast<std::int64_t>(r.soundOffset) + r.soundLength <= fileSize;
}

// Pads to at least four digits: 7 gives Word0007.zelk, while 12345 keeps all five digits.
std::string wordFileName(std::int32_t listId) {
    char name[32];
    std::snprintf(name, sizeof name, "Word%04d.zelk", static_cast<int>(listId));
    return name;
}

// Gets its bytes through the read callback, so the same checks serve a file on disk and one in
// memory. Each size from the header is checked against the file size before it is used for a read.
std::optional<WordFile> parseWordFile(std::int64_t fileSize, const RangeReader& read, std::string* error) {
    if (fileSize < static_cast<std::int64_t>(kWordFileHeaderSize)) {
        refuse(error, "shorter than the 12-byte header");
        return std::nullopt;
    }
    auto head = read(0, kWordFileHeaderSize);
    if (!head || head->size() != kWordFileHeaderSize) {
        refuse(error, "cannot read the header");
        return std::nullopt;
    }
    ByteReader h(*head);
    std::int32_t count = h.i32();
    std::uint32_t textOffset = h.u32(), textSize = h.u32();
    // Must come before the cast to size_t below, which would turn a negative count into an
    // enormous one.
    if (count < 0 || count > kMaxWordRecords) {
        refuse(error, "record count " + std::to_string(count) + " outside 0.." + std::to_string(kMaxWordRecords));
        return std::nullopt;
    }
    std::size_t recordBytes = kWordRecordSize * static_cast<std::size_t>(count);
    if (kWordFileHeaderSize + recordBytes > static_cast<std::uint64_t>(fileSize)) {
        refuse(error, std::to_string(count) + " records do not fit in the file");
        return std::nullopt;
    }
    // Both fields are unsigned 32-bit, so the sum is widened to keep it from wrapping past the
    // check.
    if (static_cast<std::uint64_t>(textOffset) + textSize > static_cast<std::uint64_t>(fileSize) ||
        textSize > kMaxTextBlock) {
        refuse(error, "text block outside the file");
        return std::nullopt;
    }
    auto records = read(kWordFileHeaderSize, recordBytes);
    auto text = read(textOffset, textSize);
    if (!records || records->size() != recordBytes || !text || text->size() != textSize) {
        refuse(error, "cannot read the records or the text block");
        return std::nullopt;
    }

    WordFile file;
    file.fileSize = fileSize;
    ByteReader r(*records);
    // Records without sound are dropped here, which renumbers those behind them: if the second of
    // three is silent, the third becomes record number 2. Entry record numbers count the kept
    // records, not the positions in the file.
    for (std::int32_t i = 0; i < count; ++i) {
        WordRecord rec = readRecord(r);
        if (rec.soundLength > 0) file.records.push_back(rec);
        else ++file.droppedRecords;
    }
    file.lines = splitLines(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    return file;
}

// Serves ranges from the buffer. Comparing size with what remains after offset avoids an addition
// that could overflow.
std::optional<WordFile> parseWordFile(const Bytes& whole, std::string* error) {
    return parseWordFile(
        static_cast<std::int64_t>(whole.size()),
        [&](std::uint64_t offset, std::size_t size) -> std::optional<Bytes> {
            if (offset > whole.size() || size > whole.size() - offset) return std::nullopt;
            auto begin = whole.begin() + static_cast<std::ptrdiff_t>(offset);
            return Bytes(begin, begin + static_cast<std::ptrdiff_t>(size));
        },
        error);
}

std::optional<WordFile> readWordFile(const fs::path& path, std::string* error) {
    std::int64_t size = fileSizeOf(path);
    if (size < 0) {
        refuse(error, "no such file");
        return std::nullopt;
    }
    return parseWordFile(
        size, [&](std::uint64_t offset, std::size_t n) { return readFileAt(path, offset, n); }, error);
}

// The path must be the file that was parsed into file, since the offsets and the size check belong
// to it. A short read counts as a failure, so no partial sound is returned.
std::optional<Bytes> readWordSound(const fs::path& path, const WordFile& file, const WordRecord& record) {
    if (!file.soundInFile(record)) return std::nullopt;
    auto sound = readFileAt(path, static_cast<std::uint64_t>(record.soundOffset),
                            static_cast<std::size_t>(record.soundLength));
    if (!sound || sound->size() != static_cast<std::size_t>(record.soundLength)) return std::nullopt;
    return sound;
}

// Lays out header, records, text and sounds in that order, computing every offset before anything
// is written.
std::optional<Bytes> buildWordFile(const std::vector<WordFileWord>& words, std::string* error) {
    if (words.size() > static_cast<std::size_t>(kMaxWordRecords)) {
        refuse(error, "more than " + std::to_string(kMaxWordRecords) + " words");
        return std::nullopt;
    }
    std::vector<std::string> lines;
    for (const auto& w : words) {
        // Records find their text by line number, so one extra line break would shift the text of
        // every word after it.
        if (hasLineBreak(w.word) || hasLineBreak(w.phonetic) || hasLineBreak(w.meaning)) {
            refuse(error, "a line break inside the fields of \"" + w.word + "\"");
            return std::nullopt;
        }
        lines.insert(lines.end(), {w.word, w.phonetic, w.meaning});
    }
    std::string text = joinCrLf(lines);
    std::uint64_t textOffset = kWordFileHeaderSize + kWordRecordSize * words.size();
    std::uint64_t total = textOffset + text.size();
    for (const auto& w : words) total += w.sound.size();
    // Sound offsets are stored as signed 32-bit values; checking the total first makes the
    // narrowing casts below lossless.
    if (total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        refuse(error, "word file would exceed 2 GiB");
        return std::nullopt;
    }

    ByteWriter out;
    out.i32(static_cast<std::int32_t>(words.size()));
    out.u32(static_cast<std::uint32_t>(textOffset));
    out.u32(static_cast<std::uint32_t>(text.size()));
    std::uint64_t soundOffset = textOffset + text.size();
    for (std::size_t i = 0; i < words.size(); ++i) {
        auto line = static_cast<std::int32_t>(3 * i);
        out.i32(0);
        out.i32(words[i].lessonId);
        out.i32(line);
        out.i32(line + 1);
        out.i32(line + 2);
        out.i32(static_cast<std::int32_t>(soundOffset));
        out.i32(static_cast<std::int32_t>(words[i].sound.size()));
        // The running offset assumes that the sounds are appended in this same word order at the
        // end.
        soundOffset += words[i].sound.size();
    }
    out.bytes(text);
    for (const auto& w : words) out.bytes(w.sound);
    return out.take();
}

bool writeWordFile(const fs::path& path, const std::vector<WordFileWord>& words, std::string* error) {
    auto bytes = buildWordFile(words, error);
    if (!bytes) return false;
    if (!writeFileAtomic(path, *bytes)) return refuse(error, "cannot write " + path.string());
    return true;
}

// ---- Merging into the word table ---------------------------------------------

namespace {

// Rebuilds every link from scratch. An entry links when its book matches, its 1-based record
// number exists and its key equals the key of the record's word line, so an entry whose number now
// points at a different word stays unlinked.
void linkRecords(WordTrainerData& data) {
    auto& records = data.wordFile.records;
    for (auto& r : records) r.entryIndex = -1;
    const auto& entries = data.table.entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const WordEntry& e = entries[i];
        if (e.book != data.book || e.recordNumber < 1 || e.recordNumber > records.size()) continue;
        WordRecord& r = records[e.recordNumber - 1u];
        if (data.wordFile.hasLine(r.wordLine) && e.key == wordKey(data.wordFile.line(r.wordLine)))
            r.entryIndex = static_cast<std::int32_t>(i);
    }
}

// Puts each new entry after the existing ones whose key is not greater (the
// place the halving search of an insertion finds), keeping the table sorted.
void insertSorted(std::vector<WordEntry>& table, std::vector<WordEntry> added) {
    auto less = [](const WordEntry& a, const WordEntry& b) { return compareWordKeys(a.key, b.key) < 0; };
    // The stable sort keeps new entries with equal keys in record order.
    std::stable_sort(added.begin(), added.end(), less);
    std::vector<WordEntry> merged;
    merged.reserve(table.size() + added.size());
    std::size_t i = 0, j = 0;
    while (i < table.size() || j < added.size()) {
        // The strict comparison lets an existing entry go first on equal keys: merging new a, b
        // into a, c gives old a, new a, b, c. The table must already be sorted.
        bool takeAdded = j < added.size() && (i == table.size() || less(added[j], table[i]));
        merged.push_back(std::move(takeAdded ? added[j++] : table[i++]));
    }
    table = std::move(merged);
}

}  // namespace

// Returns the number of entries added. Links are made first so that records which already have an
// entry are skipped below.
int mergeWordFile(WordTrainerData& data, WordFile file, std::uint16_t book) {
    data.wordFile = std::move(file);
    data.book = book;
    data.loaded = true;
    linkRecords(data);

    // A record whose word line is missing gets no entry: its key could never
    // link, and every load would add another one.
    int bookIndex = data.table.findBook(book);
    std::uint8_t flag = bookIndex >= 0 && data.table.books[static_cast<std::size_t>(bookIndex)].owned ? 1 : 0;
    std::vector<WordEntry> added;
    const auto& records = data.wordFile.records;
    for (std::size_t k = 0; k < records.size(); ++k) {
        const WordRecord& r = records[k];
        if (r.entryIndex >= 0 || !data.wordFile.hasLine(r.wordLine)) continue;
        WordEntry e;
        e.book = book;
        e.lessonId = r.lessonId;
        e.recordNumber = static_cast<std::uint16_t>(k + 1);
        e.inMyBank = flag;  // new words of a book follow the book's flag
        e.key = wordKey(data.wordFile.line(r.wordLine));
        added.push_back(std::move(e));
    }
    int addedCount = static_cast<int>(added.size());
    // With nothing to add, the table and its list of books stay unchanged, even for a book not
    // listed yet.
    if (addedCount == 0) return 0;
    insertSorted(data.table.entries, std::move(added));
    // The insertion moved entries to new positions, so the indexes from the first linking no
    // longer hold.
    linkRecords(data);

    // For an unlisted book the flag above was 0. The book is listed first and then marked as owned
    // through SetWordListOwned.
    if (bookIndex < 0) {
        data.table.books.push_back({book, false});
        SetWordListOwned(data.table, book, true);
    }
    return addedCount;
}

// The result holds positions in table.entries, so it must be rebuilt after the table changes. The
// word bank range takes flagged entries of all books; the other ranges follow the record order of
// the word file, either whole or for the lesson whose ID equals range.
DrillList buildDrillList(int range, const WordRecordTable& table, const WordFile& wordFile) {
    DrillList list;
    auto linked = [&](const WordRecord& r) {
        return r.entryIndex >= 0 && static_cast<std::size_t>(r.entryIndex) < table.entries.size();
    };
    if (range == kRangeMyWordBank) {
        for (std::size_t i = 0; i < table.entries.size(); ++i)
            if (table.entries[i].inMyBank) list.entries.push_back(static_cast<int>(i));
        // Entries of different books can tie on lesson and record number; the stable sort then
        // leaves them in table order.
        std::stable_sort(list.entries.begin(), list.entries.end(), [&](int a, int b) {
            const WordEntry &ea = table.entries[static_cast<std::size_t>(a)], &eb = table.entries[static_cast<std::size_t>(b)];
            if (ea.lessonId != eb.lessonId) return ea.lessonId < eb.lessonId;
            return ea.recordNumber < eb.recordNumber;
        });
    } else {
        for (const auto& r : wordFile.records)
            if (linked(r) && (range == kRangeThisBook || r.lessonId == range)) list.entries.push_back(r.entryIndex);
    }
    for (int i : list.entries) {
        const WordEntry& e = table.entries[static_cast<std::size_t>(i)];
        for (int kind : {kKindSpelling, kKindMeaning}) {
            int score = kind == kKindSpelling ? e.spellScore : e.meaningScore;
            // Learned starts at 10 and mastered at 30, so a mastered word counts in both. Spelling
            // 12 and meaning 31 add one to learned for each kind and one to mastered for meaning.
            list.learned[static_cast<std::size_t>(kind)] += score > 9 ? 1 : 0;
            list.mastered[static_cast<std::size_t>(kind)] += score > 29 ? 1 : 0;
        }
    }
    return list;
}

// A missing or refused file returns false before data is touched, so the previously loaded book
// stays in use.
bool LoadWordFile(WordTrainerData& data, const fs::path& path, std::uint16_t book) {
    if (!fileExists(path)) return false;
    std::string why;
    auto file = readWordFile(path, &why);
    if (!file) {
        logWarning("word file ", path.string(), " refused: ", why);
        return false;
    }
    mergeWordFile(data, std::move(*file), book);
    data.wordFilePath = path;
    // A lesson range chosen for the previous book falls back to the whole book; the word bank
    // range spans books and is kept.
    if (data.range != kRangeMyWordBank) data.range = kRangeThisBook;
    data.drill = buildDrillList(data.range, data.table, data.wordFile);
    // A failed save is only logged: the merged table stays in memory and the load still succeeds.
    if (!data.recordsFile.empty() && !SaveWordRecords(data.recordsFile, data.table))
        logWarning("cannot write ", data.recordsFile.string());
    return true;
}

}  // namespace zelk
