/*
 * Keeps a numbered table of start and end positions in a file: a 32-bit count, then eight bytes
 * per entry, numbered from 1. One window of entries is held in memory, and EnsureWindow writes it
 * back before loading another. Plain changes reach the file when the window moves or is flushed,
 * while Commit syncs one entry at once, guarded by a journal file that Open replays. The file is
 * opened anew for each access, so IsOpen is a flag and not a held handle.
 */
#include "audio/SegmentFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>

#include "common/Bytes.h"
#include "common/Files.h"
#include "common/Log.h"

namespace zelk {
namespace {

QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

bool writeAt(QFile& f, qint64 at, const Bytes& b) {
    return f.seek(at) && f.write(reinterpret_cast<const char*>(b.data()), static_cast<qint64>(b.size())) ==
                             static_cast<qint64>(b.size());
}

Bytes countBytes(std::int32_t count) {
    ByteWriter w;
    w.i32(count);
    return w.take();
}

// The journal of one commit: magic, Count, k, start, end, then a check of
// the 20 bytes before it. Anything else found at start-up is a commit that
// never completed: the table still holds the old entry.
constexpr char kJournalMagic[] = "ZSJ1";
constexpr std::size_t kJournalSize = 24;

Bytes journalImage(std::int32_t count, int k, SegmentFile::Span span) {
    ByteWriter w;
    w.bytes(std::string_view(kJournalMagic, 4));
    w.i32(count);
    w.i32(k);
    w.i32(span.start);
    w.i32(span.end);
    w.u32(static_cast<std::uint32_t>(fnv1a64(w.data())));
    return w.take();
}

bool pwriteAll(int fd, const Bytes& b, std::uint64_t at) {
    const std::uint8_t* p = b.data();
    std::size_t left = b.size();
    while (left > 0) {
        ssize_t n = ::pwrite(fd, p, left, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
        at += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Count at 0 and entry k, written and synced in place.
bool writeEntrySynced(const std::filesystem::path& table, std::int32_t count, int k, SegmentFile::Span span) {
    int fd = ::open(table.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ByteWriter e;
    e.i32(span.start);
    e.i32(span.end);
    // Entry 3 lies at 4 + 8 x 2 = 20. The sync is reached only when both writes succeeded.
    bool ok = pwriteAll(fd, countBytes(count), 0) && pwriteAll(fd, e.data(), 4 + 8 * std::uint64_t(k - 1)) &&
              ::fdatasync(fd) == 0;
    return (::close(fd) == 0) && ok;
}

}  // namespace

SegmentFile::SegmentFile(std::filesystem::path fileName) : FileName(std::move(fileName)) { Open(); }

std::filesystem::path SegmentFile::JournalName() const {
    std::filesystem::path j = FileName;
    j += ".journal";
    return j;
}

// Finishes a commit that was cut off after its journal was complete. Writing the same entry again
// gives the same table, so it does not matter how far the commit had got.
void SegmentFile::replayJournal() {
    const std::filesystem::path journal = JournalName();
    if (!fileExists(journal)) return;
    auto bytes = readFile(journal, 4096);
    bool complete = bytes && bytes->size() == kJournalSize;
    if (complete) {
        ByteReader r(*bytes);
        std::string magic = r.bytes(4);
        std::int32_t count = r.i32(), k = r.i32();
        // Braces evaluate their items from left to right, so start is read before end.
        Span span{r.i32(), r.i32()};
        std::uint32_t check = r.u32();
        complete = magic == std::string_view(kJournalMagic, 4) &&
                   check == static_cast<std::uint32_t>(fnv1a64(std::span(bytes->data(), 20))) && k >= 1 &&
                   k <= count && count <= kMaxCount && fileExists(FileName);
        if (complete) {
            auto head = readFileAt(FileName, 0, 4);
            // The larger count wins: with 12 in the table and 10 in the journal, 12 stays, so
            // entries appended after the journal was written are kept.
            std::int32_t held = head && head->size() == 4 ? ByteReader(*head).i32() : 0;
            if (!writeEntrySynced(FileName, std::max(held, count), k, span)) return;  // tried again next start
            logInfo("segment table: entry ", k, " of an interrupted commit restored");
        }
    }
    if (!complete) logInfo("segment table: an incomplete commit dropped");
    removeFile(journal);
}

SegmentFile::~SegmentFile() {
    Flush();
    IsOpen = false;
}

bool SegmentFile::Open() {
    WindowBase = 0;
    // Must come before the table is read, or the window would hold the old entry and later write
    // it back over the restored one.
    replayJournal();
    QFile f(qpath(FileName));
    if (f.exists()) {
        IsOpen = f.open(QIODevice::ReadWrite);
        if (!IsOpen) return false;
        Bytes head(4 + 8 * kWindow, 0);
        f.read(reinterpret_cast<char*>(head.data()), static_cast<qint64>(head.size()));
        ByteReader r(head);
        Count = std::clamp<std::int32_t>(r.i32(), 0, kMaxCount);
        for (auto& e : window_) {
            e.start = r.i32();
            e.end = r.i32();
        }
        return true;
    }
    IsOpen = f.open(QIODevice::ReadWrite) && writeAt(f, 0, countBytes(kNewCount));
    if (IsOpen) Count = kNewCount;
    return IsOpen;
}

bool SegmentFile::writeBack() {
    QFile f(qpath(FileName));
    if (!f.open(QIODevice::ReadWrite)) return false;
    ByteWriter w;
    for (const auto& e : window_) {
        w.i32(e.start);
        w.i32(e.end);
    }
    return writeAt(f, 0, countBytes(Count)) && writeAt(f, 4 + 8 * static_cast<qint64>(WindowBase), w.data());
}

bool SegmentFile::readWindow() {
    // Cleared first, so that a failed open or seek leaves zeros and not the entries of the
    // previous window.
    window_.fill({});
    QFile f(qpath(FileName));
    if (!f.open(QIODevice::ReadOnly) || !f.seek(4 + 8 * static_cast<qint64>(WindowBase))) return false;
    Bytes b(8 * kWindow, 0);
    f.read(reinterpret_cast<char*>(b.data()), static_cast<qint64>(b.size()));  // short: zero entries
    ByteReader r(b);
    for (auto& e : window_) {
        e.start = r.i32();
        e.end = r.i32();
    }
    return true;
}

void SegmentFile::Flush() {
    if (IsOpen) writeBack();
}

// Zeroes the spans but keeps Count, so numbers already given out by Append stay in range.
void SegmentFile::Reset() {
    window_.fill({});
    if (!IsOpen) return;
    QFile f(qpath(FileName));
    if (!f.open(QIODevice::ReadWrite)) return;
    writeAt(f, 0, countBytes(Count));
    WindowBase = 0;
    Bytes zeros(8 * kWindow, 0);
    for (qint64 covered = 0; covered < Count; covered += kWindow)
        if (!writeAt(f, 4 + 8 * covered, zeros)) break;
}

bool SegmentFile::EnsureWindow(int k) {
    if (!IsOpen || k < 1 || k > Count) return false;
    // The window holds entries WindowBase + 1 to WindowBase + kWindow: with a base of 100, entry
    // 101 has index 0.
    if (k > WindowBase && k <= WindowBase + kWindow) return true;
    // SetSpan changes only memory, so the old window must be written at its old base before that
    // moves.
    writeBack();
    WindowBase = std::max(k - kWindow / 2, 0);
    return readWindow();
}

bool SegmentFile::GetSpan(int k, Span& span) {
    if (!EnsureWindow(k)) return false;
    span = window_[static_cast<std::size_t>(k - WindowBase - 1)];
    return true;
}

bool SegmentFile::SetSpan(int k, Span span) {
    if (!EnsureWindow(k)) return false;
    window_[static_cast<std::size_t>(k - WindowBase - 1)] = span;
    return true;
}

int SegmentFile::Append() {
    if (!IsOpen || Count >= kMaxCount) return 0;
    // Raised first, because EnsureWindow refuses a number above Count.
    Count += 1;
    if (!EnsureWindow(Count)) return 0;
    // The number may be stored in the study records before any take is
    // committed to it, so the count goes to the file at once.
    QFile f(qpath(FileName));
    if (f.open(QIODevice::ReadWrite)) writeAt(f, 0, countBytes(Count));
    return Count;
}

// The journal is synced before the table is touched, so a table write cut short can be repaired
// from it. On a failure after SetSpan the span is already in the window, and a later write-back
// can still store it.
bool SegmentFile::Commit(int k, Span span) {
    if (!SetSpan(k, span)) return false;
    const std::filesystem::path journal = JournalName();
    int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = pwriteAll(fd, journalImage(Count, k, span), 0) && ::fdatasync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // Skipped when the journal failed, so that the table is not changed without a journal to
    // repair it.
    ok = ok && writeEntrySynced(FileName, Count, k, span);
    // A journal left after a failed write is replayed at the next Open.
    if (ok) removeFile(journal);
    return ok;
}

int SegmentFile::DropSpansBeyond(std::int64_t dataEnd) {
    if (!IsOpen) return 0;
    Flush();
    // Only the entries the file holds are looked at (those behind its end
    // read as zero), whatever a damaged Count says; bad ones are zeroed in
    // place and the window read again.
    // A last entry cut short counts too: its missing bytes read as zero.
    const std::int64_t held =
        std::min<std::int64_t>(Count, (std::max<std::int64_t>(fileSizeOf(FileName) - 4, 0) + 7) / 8);
    // A 30-byte file has 26 bytes of entries, and (26 + 7) / 8 = 4: three whole ones and a cut
    // one, which the resize below pads.
    auto bytes = readFileAt(FileName, 4, static_cast<std::size_t>(8 * held));
    if (!bytes) return 0;
    bytes->resize(static_cast<std::size_t>(8 * held), 0);
    QFile f(qpath(FileName));
    if (!f.open(QIODevice::ReadWrite)) return 0;
    const Bytes zero(8, 0);
    ByteReader r(*bytes);
    int dropped = 0;
    for (std::int64_t k = 1; k <= held && r.remaining() >= 8; ++k) {
        const Span s{r.i32(), r.i32()};
        if (s.start == 0 && s.end == 0) continue;
        // With dataEnd at 10000, a span of 9000 to 10000 stays and one of 9000 to 10001 goes. A
        // start below 44 or after the end goes too.
        if (s.start >= 44 && s.start <= s.end && s.end <= dataEnd) continue;
        if (writeAt(f, 4 + 8 * (k - 1), zero)) ++dropped;
    }
    f.close();
    if (dropped > 0) {
        // Without this the window could still hold dropped spans, and its next write-back would
        // restore them.
        readWindow();
        logInfo("segment table: ", dropped, " takes whose bytes never reached the recording dropped");
    }
    return dropped;
}

// Builds the layout that Open reads, 4 + 8 x count bytes. Missing spans become zero entries and
// surplus ones are ignored.
Bytes SegmentFile::Image(std::int32_t count, const std::vector<Span>& spans) {
    ByteWriter w;
    w.i32(count);
    for (std::int32_t k = 0; k < count; ++k) {
        Span s = static_cast<std::size_t>(k) < spans.size() ? spans[static_cast<std::size_t>(k)] : Span{};
        w.i32(s.start);
        w.i32(s.end);
    }
    return w.take();
}

}  // namespace zelk
