#pragma once
// The lesson download queue: one entry under way (slot 0) and up to 300
// waiting behind it. Pure state; the caller starts the transfers.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "library/BookListSelection.h"
#include "library/LibraryTypes.h"

namespace zelk {

inline constexpr int kMaxWaiting = 300;

struct QueueEntry {
    std::int32_t lessonId = 0;
    std::int32_t listId = 0;
    std::string fileName;  // at most 50 bytes, a plain file name
    std::string base;      // at most 100 bytes
    int progress = -1;     // -1 waiting, 0 connecting, 1..99 per cent, 100 done
};

class DownloadQueue {
public:
    enum class Fill { Busy, NothingTicked, Started };
    // Steps 2 to 4 of the download button: takes the ticked rows that have no
    // local copy or an older one. Rows whose file name is not a plain file
    // name are not taken.
    Fill fill(const std::vector<BookListRow>& rows, const BookList& list, const LessonLibrary& library,
              const std::string& mediaServer);
    // Moves the next waiting entry into slot 0; false when none waits.
    bool next();
    // After an arrival: idle when nothing waits.
    bool idleAfterArrival();
    void fail();  // the queue drops everything
    // (ContentLength − remaining) × 100 ÷ ContentLength; 0 without a length.
    void progress(std::int64_t contentLength, std::int64_t remaining);

    int WaitingCount = -1;
    const QueueEntry& current() const { return slots_[0]; }
    QueueEntry& current() { return slots_[0]; }
    const QueueEntry& waiting(int i) const { return slots_[static_cast<std::size_t>(i)]; }

private:
    std::array<QueueEntry, kMaxWaiting + 1> slots_;
};

// "Download/x.zelq" for a lesson file name "x.zelk".
std::string packageNameFor(const std::string& fileName);

}  // namespace zelk
