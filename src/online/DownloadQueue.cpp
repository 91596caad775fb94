/*
 * Keeps the queue as plain state that the caller steps through. WaitingCount is both a counter and
 * a mode: -1 means idle, 0 or more means a batch is under way. fill() starts a batch only from -1
 * and writes from slot 1 on, next() pulls one entry at a time into slot 0, and idleAfterArrival()
 * or fail() brings the count back to -1.
 */
#include "online/DownloadQueue.h"

#include "common/AppDir.h"
#include "library/ServiceDefaults.h"
#include "online/ServiceAddresses.h"

namespace zelk {

namespace {

bool olderOrMissing(const BookListRow& row, const LessonEntry* entry, const LessonLibrary& library) {
    // libraryIndex counts from 1, so a value equal to the number of lessons is still in range. A
    // row with a library copy but no list entry has no version to compare with and is not taken.
    if (row.libraryIndex <= 0 || row.state == kRowNotInLibrary) return true;
    if (!entry || static_cast<std::size_t>(row.libraryIndex) > library.lessons.size()) return false;
    return row.version < entry->version;
}

}  // namespace

DownloadQueue::Fill DownloadQueue::fill(const std::vector<BookListRow>& rows, const BookList& list,
                                        const LessonLibrary& library, const std::string& mediaServer) {
    if (WaitingCount >= 0) return Fill::Busy;
    WaitingCount = 0;
    const std::string base = !LabelOf(mediaServer).empty() ? ValueOf(mediaServer) : builtInFileServerBase(1);
    for (std::size_t i = 0; i < rows.size() && WaitingCount < kMaxWaiting; ++i) {
        const BookListRow& row = rows[i];
        const LessonEntry* entry = nullptr;
        for (const LessonEntry& e : list.entries)
            if (e.lessonId == row.lessonId) {
                entry = &e;
                break;
            }
        if (!row.marked || !olderOrMissing(row, entry, library)) continue;
        if (!isPlainFileName(row.fileName) || row.fileName.size() > 50) continue;
        QueueEntry& q = slots_[static_cast<std::size_t>(WaitingCount) + 1];
        q.lessonId = row.lessonId;
        q.listId = row.listId;
        q.fileName = row.fileName;
        q.base = base.substr(0, 100);
        q.progress = -1;
        ++WaitingCount;
    }
    if (WaitingCount == 0) {
        WaitingCount = -1;
        return Fill::NothingTicked;
    }
    return Fill::Started;
}

bool DownloadQueue::next() {
    if (WaitingCount <= 0) return false;
    // With three waiting, slots 1 to 3 move to 0 to 2; slot 3 keeps a stale copy that the lowered
    // count leaves out.
    for (int i = 0; i < WaitingCount; ++i) slots_[static_cast<std::size_t>(i)] = slots_[static_cast<std::size_t>(i) + 1];
    --WaitingCount;
    slots_[0].progress = 0;
    return true;
}

bool DownloadQueue::idleAfterArrival() {
    if (WaitingCount == 0) WaitingCount = -1;
    return WaitingCount < 0;
}

void DownloadQueue::fail() {
    WaitingCount = -1;
    slots_[0].progress = -1;
}

void DownloadQueue::progress(std::int64_t contentLength, std::int64_t remaining) {
    if (contentLength <= 0) return;  // no total: the row keeps showing "连接网络"
    // 1000 bytes with 250 remaining give 75.
    std::int64_t p = (contentLength - remaining) * 100 / contentLength;
    slots_[0].progress = static_cast<int>(p < 0 ? 0 : p > 100 ? 100 : p);
}

std::string packageNameFor(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    return (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + ".zelq";
}

}  // namespace zelk
