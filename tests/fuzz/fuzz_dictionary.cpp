// Dict.idx and Dict.lib from one input: a 4-byte split point, then the index
// bytes, then the library bytes. Lookups must stay inside both.
#include "FuzzSupport.h"
#include "common/Bytes.h"
#include "dictionary/DictWriter.h"
#include "dictionary/Dictionary.h"

using namespace zelk;

std::vector<Bytes> zelkFuzzSeeds() {
    std::vector<Bytes> seeds;
    std::vector<std::vector<DictSourceEntry>> sets = {
        {{"run", "v. \xC5\xDC\r\n"}, {"runt", "n.\r"}, {"rust", "n. \xD0\xE2\r\tmore"}},
        {{"happy", "adj."}, {"happ", ""}, {"a", std::string(300, 'x')}},
        {},
    };
    for (auto& set : sets) {
        DictFiles f;
        buildDictionary(set, f);
        ByteWriter w;
        // The split point is the index size, stored ahead of both parts, so zelkFuzzOne cuts a
        // seed back into exactly the files built here.
        w.u32(static_cast<std::uint32_t>(f.index.size()));
        w.bytes(f.index);
        w.bytes(f.library);
        seeds.push_back(w.take());
    }
    return seeds;
}

void zelkFuzzOne(const Bytes& input) {
    ByteReader r(input);
    std::size_t split = r.u32();
    if (!r.ok()) return;
    // The stored split can be any 32-bit value, so it is held to the bytes left after it. A
    // 10-byte input claiming 100 gives a 6-byte index and an empty library, and the iterators
    // below stay in range.
    split = std::min(split, r.remaining());
    Bytes index(input.begin() + 4, input.begin() + 4 + static_cast<std::ptrdiff_t>(split));
    Bytes library(input.begin() + 4 + static_cast<std::ptrdiff_t>(split), input.end());
    Dictionary d = Dictionary::fromMemory(std::move(index), std::move(library));
    for (const char* word : {"running", "happier", "s", "", "zzzzzz", "a"}) {
        d.LookupWord(word);
        (void)d.currentEntryLines();
        for (std::size_t i = 0; i < d.nearbyList().size(); ++i) {
            (void)d.entryText(d.nearbyList()[i]);
        }
        // Picks the last neighbour, so the next word is looked up from the state this choice
        // leaves. On an empty list size() - 1 would wrap around.
        if (!d.nearbyList().empty()) d.chooseNearby(d.nearbyList().size() - 1);
    }
    (void)d.summary();
}
