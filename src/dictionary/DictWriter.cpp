/*
 * Builds the sorted index and the scrambled text library side by side in memory, then stores them.
 * Entries are filtered, sorted and stripped of duplicates first, because the record count opens
 * the index and the lookup needs the order. After that one loop appends a text and its index
 * record together, so an offset is the library's length at that moment. The order comes from
 * compareHeadwords, which the lookup's binary search also uses.
 */
#include "dictionary/DictWriter.h"

#include <algorithm>
#include <limits>

#include "common/Files.h"
#include "common/Gbk.h"
#include "dictionary/DictFormat.h"
#include "dictionary/Dictionary.h"

namespace zelk {
namespace {

// The longest prefix of text within limit bytes that does not end inside a pair.
std::size_t wholeCharacterPrefix(const std::string& text, std::size_t limit) {
    // Walks from the start, since a byte near the limit does not show whether it opens or ends a
    // pair. With nothing but pairs and limit 32767 it stops at 32766.
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t step = isGbkLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
        if (i + step > limit) break;
        i += step;
    }
    // A lead byte in last place steps one past the end, hence the min.
    return std::min(i, text.size());
}

}  // namespace

bool buildDictionary(std::vector<DictSourceEntry> entries, DictFiles& out, std::string* error) {
    out = DictFiles{};
    DictWriteReport& report = out.report;

    std::erase_if(entries, [&](const DictSourceEntry& e) {
        bool refuse = e.headword.empty() || e.headword.size() > kDictHeadwordCapacity;
        report.refusedHeadwords += refuse ? 1 : 0;
        return refuse;
    });
    // Stable, so among equal headwords the first one given stays in front and survives
    // std::unique.
    std::stable_sort(entries.begin(), entries.end(), [](const DictSourceEntry& a, const DictSourceEntry& b) {
        return compareHeadwords(a.headword, b.headword) < 0;
    });
    auto dup = std::unique(entries.begin(), entries.end(), [](const DictSourceEntry& a, const DictSourceEntry& b) {
        return compareHeadwords(a.headword, b.headword) == 0;
    });
    report.duplicates = static_cast<int>(entries.end() - dup);
    entries.erase(dup, entries.end());

    ByteWriter index, library;
    index.i32(static_cast<std::int32_t>(entries.size()));
    index.zeros(kDictIndexEntrySize);  // the unused slot before record 1
    for (auto& e : entries) {
        if (e.text.size() > static_cast<std::size_t>(kDictMaxTextLength)) {
            e.text.resize(wholeCharacterPrefix(e.text, kDictMaxTextLength));
            ++report.truncatedTexts;
        }
        if (library.pos() + e.text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            if (error) *error = "Dict.lib would exceed 2 GiB";
            return false;
        }
        // Taken before the text is appended, as the key depends on it: offset 100 gives (100 +
        // 0x3A7) & 0xFF = 0x0B.
        std::int64_t offset = static_cast<std::int64_t>(library.pos());
        std::string scrambled = e.text;
        dictScramble(scrambled, offset);
        library.bytes(scrambled);

        index.pstring(e.headword, kDictHeadwordCapacity);
        index.i32(static_cast<std::int32_t>(offset));
        index.i16(static_cast<std::int16_t>(e.text.size()));
    }
    report.written = static_cast<int>(entries.size());
    out.index = index.take();
    out.library = library.take();
    return true;
}

bool writeDictionary(const fs::path& indexFile, const fs::path& libraryFile, std::vector<DictSourceEntry> entries,
                     DictWriteReport* report, std::string* error) {
    DictFiles files;
    if (!buildDictionary(std::move(entries), files, error)) return false;
    if (report) *report = files.report;
    // The library goes first; if it fails, the index is not touched.
    if (!writeFileAtomic(libraryFile, files.library) || !writeFileAtomic(indexFile, files.index)) {
        if (error) *error = "cannot write " + indexFile.string() + " / " + libraryFile.string();
        return false;
    }
    return true;
}

}  // namespace zelk
