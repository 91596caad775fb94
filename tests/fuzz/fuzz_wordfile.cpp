// A word file merged into a word table: the reader must refuse or bound every
// count, line and sound, and the table must stay sorted with valid links.
#include <cstdlib>

#include "FuzzSupport.h"
#include "library/WordFile.h"

using namespace zelk;

std::vector<Bytes> zelkFuzzSeeds() {
    std::vector<Bytes> seeds;
    std::vector<std::vector<WordFileWord>> sets = {
        {{"apple", "/'{p@l/", "n. \xC6\xBB\xB9\xFB", 1, Bytes(8, 0xFF)},
         {"international", "", "adj.", 2, Bytes(3, 0x11)},
         {"Zero", "", "", 2, {}}},
        {},
    };
    for (const auto& set : sets)
        if (auto b = buildWordFile(set)) seeds.push_back(*b);
    return seeds;
}

void zelkFuzzOne(const Bytes& input) {
    auto file = parseWordFile(input);
    if (!file) return;
    for (const auto& r : file->records) {
        (void)file->line(r.wordLine);
        (void)file->line(r.phoneticLine);
        (void)file->line(r.meaningLine);
        // Both values are widened to 64 bits before adding, so a large offset plus length cannot
        // wrap to a small sum and pass the check.
        if (file->soundInFile(r) &&
            static_cast<std::uint64_t>(r.soundOffset) + static_cast<std::uint64_t>(r.soundLength) > input.size())
            std::abort();
    }
    WordTrainerData data;
    // The table starts with two spellings that the first seed also holds, so merging meets
    // existing words as well as new ones.
    data.table.entries = {WordEntry{3, 1, 1, 1, 10, 20, "apple"}, WordEntry{3, 1, 2, 0, 0, 0, "Zero"}};
    data.table.books = collectWordBooks(data.table.entries);
    mergeWordFile(data, *file, 3);
    // Merging the same file again runs the merge against a table that the first pass has already
    // changed.
    mergeWordFile(data, *file, 3);
    const auto& entries = data.table.entries;
    // Only a descending pair aborts; neighbours with equal keys are accepted. Starting at 1 lets
    // an empty table through.
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (compareWordKeys(entries[i - 1].key, entries[i].key) > 0) std::abort();
    // The size is cast to signed so that a negative index compares as below it instead of turning
    // into a huge unsigned number.
    for (const auto& r : data.wordFile.records)
        if (r.entryIndex >= static_cast<std::int32_t>(entries.size())) std::abort();
    for (int range : {kRangeMyWordBank, kRangeThisBook, 2}) (void)buildDrillList(range, data.table, data.wordFile);
}
