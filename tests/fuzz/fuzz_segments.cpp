// The recorder's segment table with what a crash may leave beside it: a
// journal of a commit. Opening replays a whole journal and drops anything
// else; dropping entries past the recording leaves only spans inside it;
// a commit is read back as written.
//
// Input: byte 0 = journal length (0..40), then the journal, then the table.
#include <cstdlib>

#include "FuzzScratch.h"
#include "FuzzSupport.h"
#include "audio/SegmentFile.h"
#include "common/Files.h"

using namespace zelk;

namespace {

Bytes journal(std::int32_t count, int k, SegmentFile::Span s) {
    ByteWriter w;
    w.bytes("ZSJ1");
    w.i32(count);
    w.i32(k);
    w.i32(s.start);
    w.i32(s.end);
    w.u32(static_cast<std::uint32_t>(fnv1a64(w.data())));
    return w.take();
}

Bytes input(const Bytes& j, const Bytes& table) {
    Bytes b{static_cast<std::uint8_t>(j.size())};
    b.insert(b.end(), j.begin(), j.end());
    b.insert(b.end(), table.begin(), table.end());
    return b;
}

}  // namespace

std::vector<Bytes> zelkFuzzSeeds() {
    std::vector<SegmentFile::Span> spans = {{44, 9000}, {}, {9000, 20000}, {20000, 20100}};
    Bytes torn = journal(10, 2, {44, 50});
    torn.resize(13);
    return {input({}, SegmentFile::Image(10, spans)), input(journal(12, 11, {20100, 30000}), SegmentFile::Image(12, spans)),
            input(torn, SegmentFile::Image(4, spans)), input({}, Bytes{})};
}

void zelkFuzzOne(const Bytes& in) {
    const std::filesystem::path table = fuzzScratch() / "user.zelks";
    const std::size_t jl = in.empty() ? 0 : std::min<std::size_t>(in[0] % 41, in.size() - 1);
    removeFile(table);
    writeFile(table, Bytes(in.begin() + std::min<std::size_t>(1 + jl, in.size()), in.end()));
    std::filesystem::path j = table;
    j += ".journal";
    if (jl > 0) writeFile(j, Bytes(in.begin() + 1, in.begin() + 1 + static_cast<std::ptrdiff_t>(jl)));
    else removeFile(j);

    SegmentFile t(table);
    if (!t.IsOpen) return;
    if (fileExists(j)) std::abort();  // a journal outlives its Open only when it could not be applied
    if (t.Count < 0 || t.Count > SegmentFile::kMaxCount) std::abort();
    const std::int64_t dataEnd = 44 + 4096 * static_cast<std::int64_t>(in.size() % 7);
    t.DropSpansBeyond(dataEnd);
    for (int k = 1; k <= std::min(t.Count, 300); ++k) {
        SegmentFile::Span s;
        if (!t.GetSpan(k, s)) std::abort();
        if ((s.start != 0 || s.end != 0) && (s.start < 44 || s.end < s.start || s.end > dataEnd)) std::abort();
    }
    if (t.Count >= 1) {
        const SegmentFile::Span s{44, static_cast<std::int32_t>(dataEnd)};
        if (t.Commit(1, s)) {
            SegmentFile again(table);
            SegmentFile::Span back;
            if (!again.GetSpan(1, back) || back.start != s.start || back.end != s.end) std::abort();
        }
    }
}
