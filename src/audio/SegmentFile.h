#pragma once
// The segment table: Count at offset 0, then per segment k the start and the
// end (file offsets into the recording, end 0 = no take) at 4 + 8 (k - 1).
// A window of 100 entries is kept in memory; the file is opened and closed
// around every access. Commit enters one take durably through a small
// journal beside the table (FileName + ".journal"): a crash at any point
// leaves the old entry or the new one, and Open replays a complete journal
// and drops a half-written one.
#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/Bytes.h"

namespace zelk {

class SegmentFile {
public:
    struct Span {
        std::int32_t start = 0, end = 0;
    };
    static constexpr int kWindow = 100;
    static constexpr int kNewCount = 10;
    // A count beyond this in a damaged file is cut to it (8 bytes per entry).
    static constexpr std::int32_t kMaxCount = 50'000'000;

    // Create: window zeroed, then Open.
    explicit SegmentFile(std::filesystem::path fileName);
    // Destroy: Flush.
    ~SegmentFile();
    SegmentFile(const SegmentFile&) = delete;
    SegmentFile& operator=(const SegmentFile&) = delete;

    bool Open();
    void Flush();
    void Reset();
    bool EnsureWindow(int k);
    bool GetSpan(int k, Span& span);
    bool SetSpan(int k, Span span);
    bool ClearSpan(int k) { return SetSpan(k, {}); }
    int Append();
    // SetSpan, then the entry (and Count) reach the disk before it returns:
    // journal written and synced, table written and synced, journal removed.
    bool Commit(int k, Span span);
    // Clears every entry that does not lie inside [44, dataEnd] of the
    // recording (a take whose bytes never reached the file); returns how many.
    int DropSpansBeyond(std::int64_t dataEnd);
    // Forgets the table without writing the window back (the file was
    // replaced underneath, as compaction does).
    void Detach() { IsOpen = false; }
    std::filesystem::path JournalName() const;
    // A whole table image: Count, then the entries 1..Count.
    static Bytes Image(std::int32_t count, const std::vector<Span>& spans);

    const std::filesystem::path FileName;
    std::int32_t Count = 0;
    bool IsOpen = false;
    int WindowBase = 0;

private:
    bool writeBack();
    bool readWindow();
    void replayJournal();

    std::array<Span, kWindow> window_{};
};

}  // namespace zelk
