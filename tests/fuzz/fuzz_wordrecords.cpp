// user.whr images: whatever the count says, decoding reads only the records
// present, and what it reads is written back identically.
#include <cstdlib>

#include "FuzzSupport.h"
#include "library/WordRecords.h"

using namespace zelk;

std::vector<Bytes> zelkFuzzSeeds() {
    return {encodeWordRecords({}),
            encodeWordRecords({WordEntry{7, 70, 1, 1, 40, 12, "Apple"}, WordEntry{9, -3, 2, 0, 0, 100, "internation"}})};
}

void zelkFuzzOne(const Bytes& input) {
    auto entries = decodeWordRecords(input);
    if (!entries) return;
    if (entries->size() * kWordEntrySize + 4 > input.size()) std::abort();
    auto again = decodeWordRecords(encodeWordRecords(*entries));
    if (!again || *again != *entries) std::abort();
    WordRecordTable table{*entries, collectWordBooks(*entries)};
    for (const auto& b : std::vector<WordBook>(table.books)) SetWordListOwned(table, b.book, !b.owned);
}
