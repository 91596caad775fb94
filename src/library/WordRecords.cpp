/*
 * Turns the learner's word table into its file image and back, and keeps a damaged file from being
 * written over. Loading decodes the whole records that are present, derives the book list from
 * them and, on damage, asks for a copy of the file. Without a copy keepFileAsIs is set, and saving
 * that table is refused. A load has to come before a save, because it creates a missing file and
 * sets that flag.
 */
#include "library/WordRecords.h"

#include <algorithm>

#include "common/Files.h"
#include "common/Gbk.h"
#include "common/Log.h"
#include "library/DamagedFiles.h"

namespace zelk {

int WordRecordTable::findBook(std::uint16_t book) const {
    for (std::size_t i = 0; i < books.size(); ++i)
        if (books[i].book == book) return static_cast<int>(i);
    return -1;
}

std::string wordKey(std::string_view word) { return std::string(word.substr(0, std::min(word.size(), kWordKeyLength))); }

int compareWordKeys(std::string_view a, std::string_view b) { return gbkCompareNoCase(a, b); }

std::optional<std::vector<WordEntry>> decodeWordRecords(const Bytes& data, std::string* error) {
    ByteReader r(data);
    std::int32_t count = r.i32();
    if (!r.ok()) {
        if (error) *error = "word record file shorter than its count";
        return std::nullopt;
    }
    // The number of records comes from the bytes left, not from the stored count, so a wrong count
    // neither sizes the vector nor loses records. With count 3 and 50 bytes behind it, 50 / 23
    // gives 2 records with 4 bytes over, and the mismatch is what gets reported.
    std::size_t present = r.remaining() / kWordEntrySize;
    std::size_t n = present;
    if (static_cast<std::int64_t>(n) != count && error)
        *error = "count " + std::to_string(count) + " but " + std::to_string(present) + " records present";
    // Reported just while error is still empty, so a count mismatch noted above is not replaced.
    // Callers have to pass an empty string.
    if (r.remaining() % kWordEntrySize != 0 && error && error->empty())
        *error = "the last record is cut short";
    std::vector<WordEntry> entries(n);
    for (auto& e : entries) {
        e.book = r.u16();
        e.lessonId = r.i32();
        e.recordNumber = r.u16();
        e.inMyBank = r.u8();
        e.spellScore = r.i8();
        e.meaningScore = r.i8();
        e.key = r.pstring(kWordKeyLength);
    }
    return entries;
}

Bytes encodeWordRecords(const std::vector<WordEntry>& entries) {
    ByteWriter w;
    w.i32(static_cast<std::int32_t>(entries.size()));
    for (const auto& e : entries) {
        w.u16(e.book);
        w.i32(e.lessonId);
        w.u16(e.recordNumber);
        w.u8(e.inMyBank);
        w.i8(e.spellScore);
        w.i8(e.meaningScore);
        w.pstring(e.key, kWordKeyLength);
    }
    return w.take();
}

std::vector<WordBook> collectWordBooks(const std::vector<WordEntry>& entries) {
    std::vector<WordBook> books;
    for (const auto& e : entries) {
        bool known = std::any_of(books.begin(), books.end(), [&](const WordBook& b) { return b.book == e.book; });
        if (!known) books.push_back({e.book, e.inMyBank != 0});
    }
    return books;
}

bool LoadWordRecords(const fs::path& file, WordRecordTable& table, FileDamage* damage) {
    table = WordRecordTable{};
    // SaveWordRecords refuses a missing file, so the empty one has to be created here.
    if (!fileExists(file)) return writeFileAtomic(file, encodeWordRecords({}));
    auto data = readFile(file);
    if (!data) {
        logWarning("cannot read ", file.string());
        table.keepFileAsIs = true;
        return false;
    }
    std::string why;
    auto entries = decodeWordRecords(*data, &why);
    if (entries) {
        table.entries = std::move(*entries);
        table.books = collectWordBooks(table.entries);
    }
    // Damage with a readable count still ends in true; false is left for a file without one.
    if (!why.empty() || !entries) {
        logWarning(file.string(), ": ", why.empty() ? "shorter than its count" : why);
        FileDamage d{"单词记录文件", file,
                     table.entries.empty() ? "没有读出单词。"
                                           : "已读出 " + std::to_string(table.entries.size()) + " 个单词并保留。",
                     keepDamagedFile(file)};
        table.keepFileAsIs = d.copy.empty();
        if (damage) *damage = std::move(d);
    }
    return entries.has_value();
}

bool SaveWordRecords(const fs::path& file, const WordRecordTable& table) {
    if (!fileExists(file) || table.keepFileAsIs) return false;
    return writeFileAtomic(file, encodeWordRecords(table.entries));
}

void SetWordListOwned(WordRecordTable& table, std::uint16_t listNumber, bool owned) {
    for (auto& e : table.entries)
        if (e.book == listNumber) e.inMyBank = owned ? 1 : 0;
    // books repeats the flag that collectWordBooks took from the entries, so both are set to stay
    // in step.
    for (auto& b : table.books)
        if (b.book == listNumber) b.owned = owned;
}

}  // namespace zelk
