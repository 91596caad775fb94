/*
 * Keeps the numbered spans of the recording in a small file and holds a window of them in memory.
 * GetSpan and SetSpan go through EnsureWindow, which saves the present window and loads another
 * when the wanted segment lies outside it. Changes therefore stay in memory until the window moves
 * or Flush runs, and the destructor flushes too. IsOpen means that the table is usable, not that a
 * file handle is held.
 */
#include "audio/TSegFile.h"

#include <QFile>
#include <algorithm>

#include "common/Bytes.h"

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

}  // namespace

TSegFile::TSegFile(std::filesystem::path fileName) : FileName(std::move(fileName)) { Open(); }

TSegFile::~TSegFile() {
    Flush();
    IsOpen = false;
}

bool TSegFile::Open() {
    WindowBase = 0;
    QFile f(qpath(FileName));
    if (f.exists()) {
        IsOpen = f.open(QIODevice::ReadWrite);
        if (!IsOpen) return false;
        // Zero-filled first, so a file shorter than the window yields empty entries.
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
    // Only the 4-byte count is written. The ten entries have no bytes yet and read as zeros, which
    // means no take.
    IsOpen = f.open(QIODevice::ReadWrite) && writeAt(f, 0, countBytes(kNewCount));
    if (IsOpen) Count = kNewCount;
    return IsOpen;
}

bool TSegFile::writeBack() {
    QFile f(qpath(FileName));
    if (!f.open(QIODevice::ReadWrite)) return false;
    ByteWriter w;
    for (const auto& e : window_) {
        w.i32(e.start);
        w.i32(e.end);
    }
    // The window's place follows from WindowBase: base 150 is written at 4 + 8 * 150 = 1204.
    return writeAt(f, 0, countBytes(Count)) && writeAt(f, 4 + 8 * static_cast<qint64>(WindowBase), w.data());
}

bool TSegFile::readWindow() {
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

void TSegFile::Flush() {
    if (IsOpen) writeBack();
}

// Empties the spans but keeps Count, so segment numbers remain valid. A count of 250 takes three
// blocks of 100 entries.
void TSegFile::Reset() {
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

bool TSegFile::EnsureWindow(int k) {
    if (!IsOpen || k < 1 || k > Count) return false;
    if (k > WindowBase && k <= WindowBase + kWindow) return true;
    // Must run before WindowBase changes, as the old base decides where these entries are written.
    writeBack();
    // Puts k near the middle so that neighbours on both sides are loaded: k = 150 gives base 100
    // and segments 101 to 200.
    WindowBase = std::max(k - kWindow / 2, 0);
    return readWindow();
}

bool TSegFile::GetSpan(int k, Span& span) {
    if (!EnsureWindow(k)) return false;
    span = window_[static_cast<std::size_t>(k - WindowBase - 1)];
    return true;
}

bool TSegFile::SetSpan(int k, Span span) {
    if (!EnsureWindow(k)) return false;
    window_[static_cast<std::size_t>(k - WindowBase - 1)] = span;
    return true;
}

// Returns the new segment's number, or 0 on failure, which can't be mistaken for a segment as
// numbers start at 1.
int TSegFile::Append() {
    if (!IsOpen || Count >= kMaxCount) return 0;
    Count += 1;
    return EnsureWindow(Count) ? Count : 0;
}

}  // namespace zelk
