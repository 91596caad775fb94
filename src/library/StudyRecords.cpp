/*
 * Keeps the learner's progress in one binary file: a header, a list of recently studied lessons, a
 * fixed array of record slots, and then blocks of sentence and answer data whose offsets the
 * records hold. LoadStudyRecords comes first, because it fills the header, recent list and
 * end-of-file mark the other methods rely on, and pairs the slots with the lesson library by ID.
 * LoadLessonStudy then reads or reserves the block of one lesson, and SaveStudyRecords writes that
 * lesson's changes back. File access goes through readAt, size, replaceWhole, patch and keepAside,
 * which work on the real file or on an image in memory.
 */
#include "library/StudyRecords.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <queue>
#include <unordered_map>

#include "common/Files.h"
#include "common/Log.h"
#include "library/DamagedFiles.h"
#include "library/LearnerSettings.h"

namespace zelk {
namespace {

constexpr std::int64_t kMsPerDayInt = 86400000;
// A lesson starts at 3000 and each raise adds 1000, so seven raises bring it to the top level of
// 10000.
constexpr std::uint16_t kFirstLevel = 3000;
constexpr std::uint16_t kTopLevel = 10000;

// Lessons beyond the number of slots in the file have no study record on disk, so loops over
// records use this count and not the size of the library.
std::size_t lessonCount(const LessonLibrary& library) {
    return std::min<std::size_t>(library.lessons.size(), kStudyRecordSlots);
}

// The time of day comes before the date on disk; writeTimeStamp keeps the same order.
TimeStamp readTimeStamp(ByteReader& r) {
    TimeStamp ts;
    ts.time = r.i32();
    ts.date = r.i32();
    return ts;
}

void writeTimeStamp(ByteWriter& w, const TimeStamp& ts) {
    w.i32(ts.time);
    w.i32(ts.date);
}

// The image has the same length for any list, because unused places are filled with zeros. The
// first zero is also the end mark for readRecentLessons, which works because lesson numbers start
// at 1.
Bytes recentLessonsImage(const std::vector<std::uint16_t>& recent) {
    ByteWriter w;
    const std::size_t n = std::min(recent.size(), kRecentLessonsCount);
    for (std::size_t i = 0; i < n; ++i) w.u16(recent[i]);
    w.zeros(2 * (kRecentLessonsCount - n));
    return w.take();
}

// Covers only the slots of current lessons. A patch with this image leaves the slots behind them
// as they are on disk, where a later load can still find records of lessons that left the list.
Bytes recordsImage(const LessonLibrary& library) {
    ByteWriter w;
    for (std::size_t k = 0; k < lessonCount(library); ++k) writeStudyRecord(w, library.lessons[k].study);
    return w.take();
}

// pwrite may store fewer bytes than asked or be interrupted by a signal, so the loop advances data
// and offset by what was really written until nothing is left.
bool writeAllAt(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}


// Copies the file to "<path>.part", writes the patches into the copy and
// renames it over the original only when every byte reached the disk. The
// original is never written, so a crash at any point leaves it whole.
bool patchFileAtomic(const fs::path& path, const std::vector<StudyRecordFile::Patch>& patches) {
    int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    fs::path part = path;
    part += ".part";
    int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint64_t copied = 0;
    while (ok) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A read result of 0 is the normal end of the file; a negative one is an error, and
            // the incomplete copy must not replace the original.
            ok = n == 0;
            break;
        }
        ok = writeAllAt(out, buffer.data(), static_cast<std::size_t>(n), copied);
        copied += static_cast<std::uint64_t>(n);
    }
    ::close(in);
    for (const auto& p : patches) {
        if (!ok) break;
        // An offset beyond the end of the copy makes it longer, which is how a newly reserved
        // block gets into the file. Bytes skipped on the way read as zeros.
        ok = writeAllAt(out, p.data.data(), p.data.size(), p.offset);
    }
    ok = ok && ::fsync(out) == 0;
    // The close stands first so that it runs even after an earlier failure; otherwise the
    // descriptor would leak. Its own error also counts, as some file systems report a failed write
    // only here.
    ok = (::close(out) == 0) && ok;
    if (ok) ok = renameDurably(part, path);
    if (!ok) {
        // unlink can overwrite errno, and SaveStudyRecords builds its message from the value left
        // by the step that failed.
        const int err = errno;  // kept for the learner's message
        ::unlink(part.c_str());
        errno = err;
    }
    return ok;
}

}  // namespace

// ---- Record layouts -------------------------------------------------------------

StudyRecord readStudyRecord(ByteReader& r) {
    // The fields follow the disk order without padding, 52 bytes in all: 17 up to
    // blockSentenceCount, 32 for the four time stamps, 3 for the rest. Any change here must be
    // made in writeStudyRecord too, or every later slot is read from the wrong place.
    StudyRecord s;
    s.lessonId = r.i32();
    s.points = r.u16();
    s.averageScore = r.u8();
    s.scoreSum = r.u16();
    s.level = r.u16();
    s.blockOffset = r.u32();
    s.blockSentenceCount = r.u16();
    s.firstEntry = readTimeStamp(r);
    s.studyClock = readTimeStamp(r);
    s.lastStudy = readTimeStamp(r);
    s.lastDecayCheck = readTimeStamp(r);
    s.flags = r.u8();
    s.resumeSentence = r.u16();
    return s;
}

void writeStudyRecord(ByteWriter& w, const StudyRecord& s) {
    w.i32(s.lessonId);
    w.u16(s.points);
    w.u8(s.averageScore);
    w.u16(s.scoreSum);
    w.u16(s.level);
    w.u32(s.blockOffset);
    w.u16(s.blockSentenceCount);
    writeTimeStamp(w, s.firstEntry);
    writeTimeStamp(w, s.studyClock);
    writeTimeStamp(w, s.lastStudy);
    writeTimeStamp(w, s.lastDecayCheck);
    w.u8(s.flags);
    w.u16(s.resumeSentence);
}

SentenceStudy readSentenceStudy(ByteReader& r) {
    // Must consume exactly what writeSentenceStudy produces, since the sentences of a block lie
    // end to end and an error in one shifts all that follow.
    SentenceStudy s;
    s.firstRunEnglish = r.u16();
    s.firstRunChinese = r.u16();
    for (auto& seg : s.segments) seg = r.i32();
    s.lastChoice = readTimeStamp(r);
    s.bestScore = r.u8();
    s.takeCount = r.i32();
    for (auto& t : s.screenTakes) t = r.i32();
    return s;
}

void writeSentenceStudy(ByteWriter& w, const SentenceStudy& s) {
    w.u16(s.firstRunEnglish);
    w.u16(s.firstRunChinese);
    for (auto seg : s.segments) w.i32(seg);
    writeTimeStamp(w, s.lastChoice);
    w.u8(s.bestScore);
    w.i32(s.takeCount);
    for (auto t : s.screenTakes) w.i32(t);
}

AnswerRecord readAnswerRecord(ByteReader& r) {
    // Both texts use the same capacity as in writeAnswerRecord, so that the next record of the
    // block begins where this one ends.
    AnswerRecord a;
    for (auto& b : a.head) b = r.u8();
    a.current = r.pstring(kAnswerTextCapacity);
    a.submitted = r.pstring(kAnswerTextCapacity);
    return a;
}

void writeAnswerRecord(ByteWriter& w, const AnswerRecord& a) {
    w.bytes(std::span<const std::uint8_t>(a.head));
    w.pstring(a.current, kAnswerTextCapacity);
    w.pstring(a.submitted, kAnswerTextCapacity);
}

// The creation time goes in three times, at bytes 256, 264 and 280. That makes 288 bytes, which
// kStudyHeaderSize must be able to hold; the array is cleared first, so whatever follows them is
// zero.
std::array<std::uint8_t, kStudyHeaderSize> makeStudyHeader(DateTime created) {
    ByteWriter w;
    TimeStamp ts = toTimeStamp(created);
    w.padTo(256);
    writeTimeStamp(w, ts);
    writeTimeStamp(w, ts);
    w.padTo(280);
    writeTimeStamp(w, ts);
    std::array<std::uint8_t, kStudyHeaderSize> header{};
    std::copy(w.data().begin(), w.data().end(), header.begin());
    return header;
}

std::vector<std::uint16_t> readRecentLessons(ByteReader& r) {
    std::vector<std::uint16_t> recent;
    for (std::size_t i = 0; i < kRecentLessonsCount; ++i) {
        std::uint16_t v = r.u16();
        // The first zero ends the list. The check of r.ok() keeps a value read past the end of the
        // data from being taken for a lesson number.
        if (v == 0 || !r.ok()) break;
        recent.push_back(v);
    }
    return recent;
}

// ---- Rules ------------------------------------------------------------------------

std::int64_t timeStampMs(const TimeStamp& ts) { return std::int64_t{ts.date} * kMsPerDayInt + ts.time; }

// Division in C++ rounds toward zero, so a negative remainder is moved into the day before: -1 ms
// becomes date -1 with time 86399999. The time therefore stays within 0 to 86399999. The date is
// clamped because a damaged stamp could exceed 32 bits.
TimeStamp timeStampFromMs(std::int64_t ms) {
    std::int64_t date = ms / kMsPerDayInt;
    std::int64_t time = ms % kMsPerDayInt;
    if (time < 0) {
        time += kMsPerDayInt;
        --date;
    }
    TimeStamp ts;
    ts.date = static_cast<std::int32_t>(std::clamp<std::int64_t>(date, INT32_MIN, INT32_MAX));
    ts.time = static_cast<std::int32_t>(time);
    return ts;
}

// Takes one day's loss from the points and returns true while another step could still take
// something. The first levels halve the points, higher ones lose a fixed amount that shrinks as
// the level rises.
bool applyDecayStep(StudyRecord& r) {
    auto dropBy = [&](std::uint16_t floor, std::uint16_t step) {
        // The floor is one more than the step, so the unsigned field never wraps and a result of
        // exactly 0 ends the decay. With dropBy(501, 500), 501 points become 1 and 500 become 0.
        if (r.points < floor) {
            r.points = 0;
            return false;
        }
        r.points = static_cast<std::uint16_t>(r.points - step);
        return true;
    };
    switch (r.level) {
        case 3000:
        case 4000: r.points = static_cast<std::uint16_t>(r.points / 2); return r.points > 0;
        case 5000:
        case 6000: return dropBy(501, 500);
        case 7000:
        case 8000:
        case 9000: return dropBy(201, 200);
        case 10000: return dropBy(51, 50);
        // A level outside the known steps loses nothing, and false ends the caller's loop at once.
        default: return false;
    }
}

// Decay runs before the raise, so the days gone by are charged at the old level. For example, 120
// points at level 10000 after 2.5 days go to 70 and then 20. Setting lastDecayCheck to now means a
// second call with the same time takes nothing more.
void applyDailyDecayAndRaise(StudyRecord& r, DateTime now) {
    TimeStamp nowTs = toTimeStamp(now);
    std::int64_t elapsed = timeStampMs(nowTs) - timeStampMs(r.lastDecayCheck);
    r.lastDecayCheck = nowTs;
    // One step per day boundary strictly before now: a gap of exactly one day
    // gives none, 2.5 days give two. Counted, not walked, so a damaged time
    // stamp cannot make the loop run for years.
    std::int64_t steps = elapsed > 0 ? (elapsed - 1) / kMsPerDayInt : 0;
    while (steps-- > 0 && applyDecayStep(r)) {
    }
    // Bit 0 of flags asks for a raise and is cleared once granted, so one request gives one level.
    if (r.level < kTopLevel && (r.flags & 1u)) {
        r.level = static_cast<std::uint16_t>(r.level + 1000);
        r.flags = static_cast<std::uint8_t>(r.flags & ~1u);
    }
}

namespace {

// The records of one pool (later slots, set aside, spare slots) by lesson ID,
// each ID's positions in a min-heap so the first holder comes first. Entries
// go stale when a record moves; they are skipped when met.
class HolderPool {
public:
    explicit HolderPool(std::vector<StudyRecord>& records) : records_(records) {}
    // Files position j under the ID the record has at this moment, so it must be called again
    // whenever another record is put there.
    void add(std::size_t j) { byId_[records_[j].lessonId].push(j); }
    // Positions before first are finished slots and must not be robbed. The value may only grow,
    // because take discards lower positions for good.
    void setFirst(std::size_t first) { first_ = first; }

    // Swaps the first record with id into slot; false when the pool has none.
    bool take(std::int32_t id, StudyRecord& slot) {
        auto it = byId_.find(id);
        if (it == byId_.end()) return false;
        auto& heap = it->second;
        while (!heap.empty() && (heap.top() < first_ || records_[heap.top()].lessonId != id)) heap.pop();
        if (heap.empty()) return false;
        std::size_t j = heap.top();
        heap.pop();
        // A swap and not a copy: the record that stood in the slot now stands at j, so nothing is
        // lost. It is then filed under its own ID for the lesson it belongs to.
        std::swap(slot, records_[j]);
        add(j);
        return true;
    }

private:
    using MinHeap = std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>>;
    // A reference with positions, not pointers, since the list of set-aside records grows while
    // its pool is in use and may move in memory.
    std::vector<StudyRecord>& records_;
    std::unordered_map<std::int32_t, MinHeap> byId_;
    std::size_t first_ = 0;
};

}  // namespace

// Puts each lesson's record at the lesson's own position after the list changed order. With
// lessons A, B, C and held records B, C, A, slot 0 swaps with slot 2 to give A, C, B, then slot 1
// swaps with slot 2 to give A, B, C.
void matchStudyRecords(std::vector<StudyRecord>& held, const std::vector<LessonTableEntry>& lessons, DateTime now,
                       std::vector<StudyRecord> spare) {
    const std::size_t count = std::min(held.size(), lessons.size());
    std::vector<StudyRecord> aside;
    // Where a lesson's record is looked for: later slots, the records set
    // aside on the way, then the slots behind the lesson count.
    HolderPool later(held), asidePool(aside), sparePool(spare);
    for (std::size_t j = 0; j < count; ++j) later.add(j);
    for (std::size_t j = 0; j < spare.size(); ++j) sparePool.add(j);

    for (std::size_t k = 0; k < count; ++k) {
        later.setFirst(k + 1);
        const std::int32_t id = lessons[k].record.lessonId;
        StudyRecord& slot = held[k];
        // The usual case of an unchanged list ends here for each slot, without touching the pools.
        if (slot.lessonId == id) continue;
        if (slot.lessonId != 0) {
            // The pools are tried in this order and the first hit stops the search. The record
            // displaced from the slot goes into the pool that supplied the new one.
            later.take(id, slot) || asidePool.take(id, slot) || sparePool.take(id, slot);
        } else {
            // A record with ID 0 belongs to no lesson yet, so it takes this lesson's ID where it
            // stands.
            slot.lessonId = id;
        }
        // True only when no pool had the ID. The old record must be saved before the slot is
        // overwritten, as a later lesson may still claim it.
        if (slot.lessonId != id) {
            aside.push_back(slot);
            asidePool.add(aside.size() - 1);
            slot = freshStudyRecord(id, now);
        }
    }
}

// The origin sits in the bits from 3 upward. The low three bits, among them the raise request in
// bit 0, carry over unchanged.
void updateOriginFlags(LessonTableEntry& lesson) {
    StudyRecord& s = lesson.study;
    std::uint8_t origin;
    if (lesson.fileIndex == 0) {
        origin = kOriginDefault;
    } else if (lesson.record.lessonId < 0) {
        origin = kOriginDownloadedNegative;
    } else {
        if ((s.flags >> 3) == 3) return;  // an origin this client does not know: kept as it is
        origin = kOriginDownloaded;
    }
    s.flags = static_cast<std::uint8_t>((s.flags & 7u) | origin);
}

// A gap of less than a minute since the last call counts as it is, so 10 seconds add 10. A longer
// gap, or a clock that stood still or went back, counts as a flat 40 seconds. The clock thus
// always moves forward, and long pauses are not counted as study.
double AccountStudyTime(StudyRecord& r, DateTime now) {
    TimeStamp nowTs = toTimeStamp(now);
    std::int64_t last = timeStampMs(r.lastStudy);
    std::int64_t current = timeStampMs(nowTs);
    r.lastStudy = nowTs;
    std::int64_t add = (current < last + 60000 && current > last) ? current - last : 40000;
    r.studyClock = timeStampFromMs(timeStampMs(r.studyClock) + add);
    return static_cast<double>(add) / 1000.0;
}

std::string UpdateAverageScore(StudyRecord& r, const std::vector<SentenceStudy>& sentences) {
    long sum = 0;
    for (const auto& s : sentences) sum += s.bestScore;
    // 800 sentences of 120 points overflow the 16-bit field: it holds at most 65535.
    r.scoreSum = static_cast<std::uint16_t>(std::min<long>(sum, 65535));
    // Uses the full sum, not the capped field: 800 sentences of 120 points give 96000 / 800 = 120,
    // while 65535 would give only 81. The division drops the fraction, and a lesson without
    // sentences gets 0 instead of a division by zero.
    long average = sentences.empty() ? 0 : sum / static_cast<long>(sentences.size());
    r.averageScore = static_cast<std::uint8_t>(std::min<long>(average, 255));
    return averageScoreText(r);
}

std::string lessonPointsText(const StudyRecord& r) { return std::to_string(r.points) + "/" + std::to_string(r.level); }

std::string averageScoreText(const StudyRecord& r) { return "录音平均得分：" + std::to_string(r.averageScore); }

// studyClock starts equal to firstEntry and is moved on only by counted study time, so the
// difference is the time studied and not the time since the first entry.
double lessonStudySeconds(const StudyRecord& r) {
    return static_cast<double>(timeStampMs(r.studyClock) - timeStampMs(r.firstEntry)) / 1000.0;
}

// ---- StudyRecordFile ------------------------------------------------------------

StudyRecordFile::StudyRecordFile(AppDir dir) : dir_(std::move(dir)) {}

fs::path StudyRecordFile::filePath() const { return dir_.path("User\\user.EHR"); }

// ---- Where the bytes live: the file, or the fuzzer's image ---------------------

std::optional<std::span<const std::uint8_t>> StudyRecordFile::readAt(std::uint64_t offset, std::size_t n,
                                                                     Bytes& buffer) const {
    // For the file the returned span points into buffer, which must outlive it; for the image it
    // points into the image itself and is valid only until that is replaced or resized. Callers
    // must check the length, as fewer than n bytes may come back.
    if (!memory_) {
        auto bytes = readFileAt(filePath(), offset, n);
        if (!bytes) return std::nullopt;
        buffer = std::move(*bytes);
        return std::span<const std::uint8_t>(buffer);
    }
    if (offset >= memory_->size()) return std::span<const std::uint8_t>();
    const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(n, memory_->size() - offset));
    return std::span<const std::uint8_t>(memory_->data() + offset, got);
}

// Callers take a negative size to mean that there is no file to read.
std::int64_t StudyRecordFile::size() const {
    return memory_ ? static_cast<std::int64_t>(memory_->size()) : fileSizeOf(filePath());
}

bool StudyRecordFile::replaceWhole(const Bytes& image) {
    if (!memory_) return writeFileAtomic(filePath(), image);
    *memory_ = image;
    return true;
}

bool StudyRecordFile::patch(const std::vector<Patch>& patches) {
    if (!memory_) return patchFileAtomic(filePath(), patches);
    for (const Patch& p : patches) {
        // The image grows to take a patch beyond its end, as the real file does.
        if (memory_->size() < p.offset + p.data.size()) memory_->resize(p.offset + p.data.size());
        std::copy(p.data.begin(), p.data.end(), memory_->begin() + static_cast<std::ptrdiff_t>(p.offset));
    }
    return true;
}

// Callers read an empty path as a copy that could not be made, so the image returns a placeholder
// that counts as kept.
fs::path StudyRecordFile::keepAside() { return memory_ ? fs::path("(image)") : keepDamagedFile(filePath()); }

// Gives each lesson a fresh record and resets the header, recent list and end mark to match an
// empty file. With write false only this state in memory changes and the file is not touched.
std::string StudyRecordFile::CreateStudyRecordFile(LessonLibrary& library, bool write) {
    const DateTime t = now();
    const std::size_t count = lessonCount(library);
    for (std::size_t k = 0; k < count; ++k) {
        LessonTableEntry& lesson = library.lessons[k];
        lesson.study = freshStudyRecord(lesson.record.lessonId, t);
        if (k == 0)
            lesson.study.flags = kOriginDefault;
        else
            lesson.study.flags = lesson.record.lessonId < 0 ? kOriginDownloadedNegative : kOriginDownloaded;
    }
    recent_.clear();
    header_ = makeStudyHeader(t);
    allocatedEnd_ = kStudyBlocksOffset;

    ByteWriter w;
    w.bytes(std::span<const std::uint8_t>(header_));
    w.bytes(recentLessonsImage(recent_));
    // Every slot on disk gets a copy of the first lesson's record, not its own. Loading copes with
    // that: a slot whose ID differs from its lesson's ends up with a fresh record in
    // matchStudyRecords.
    ByteWriter slot;
    if (count > 0) writeStudyRecord(slot, library.lessons[0].study);
    else slot.zeros(kStudyRecordSize);
    for (std::size_t k = 0; k < kStudyRecordSlots; ++k) w.bytes(slot.data());
    if (write && !replaceWhole(w.data())) return saveFailureMessage(errno, kMsgCannotInitUserFile);
    return {};
}

std::string StudyRecordFile::LoadStudyRecords(LessonLibrary& library, FileDamage* damage) {
    const fs::path path = filePath();
    keepFileAsIs_ = false;
    Bytes headBuffer, recordBuffer;
    auto head = readAt(0, kStudyRecordsOffset, headBuffer);
    if (!head || head->size() < kStudyRecordsOffset) {
        // No file at all is a normal first start, so a new one is made without reporting damage. A
        // file that exists but is too short for the header and recent list is handled below.
        if (size() < 0) return CreateStudyRecordFile(library);
        // Damaged: its bytes are kept aside before a new file takes its place.
        logWarning("study record file damaged; starting a new one");
        FileDamage d{"学习记录文件", path, "其中的学习记录无法读出，已新建学习记录文件。", keepAside()};
        // Must be read before d is moved from, because the path in d cannot be relied on
        // afterwards.
        const bool kept = !d.copy.empty();
        if (damage) *damage = std::move(d);
        if (kept) return CreateStudyRecordFile(library);
        keepFileAsIs_ = true;  // no copy: never written over in this run
        std::string message = CreateStudyRecordFile(library, /*write=*/false);
        return message;
    }
    ByteReader r(*head);
    auto headerBytes = r.view(kStudyHeaderSize);
    std::copy(headerBytes.begin(), headerBytes.end(), header_.begin());
    recent_ = readRecentLessons(r);

    const DateTime t = now();
    const std::size_t count = lessonCount(library);
    // All slots the file holds are read: records of lessons that moved
    // behind the lesson count (a data file left the list) are still found.
    auto recordBytes = readAt(kStudyRecordsOffset, kStudyRecordSlots * kStudyRecordSize, recordBuffer);
    std::vector<StudyRecord> held(count), spare;
    // If the slots could not be read, the empty reader makes each lesson below start with a fresh
    // record.
    ByteReader rr = recordBytes ? ByteReader(*recordBytes) : ByteReader();
    for (std::size_t k = 0; k < count; ++k) {
        // Slots the file does not hold whole start afresh.
        if (rr.remaining() >= kStudyRecordSize)
            held[k] = readStudyRecord(rr);
        else
            held[k] = freshStudyRecord(library.lessons[k].record.lessonId, t);
    }
    // A spare record is only ever taken by a lesson with its ID, the first
    // holder first: of each ID no more are kept than lessons carry it. The
    // slots behind the records are mostly the copies creation wrote, so a
    // slot equal to the one before is not parsed again.
    std::unordered_map<std::int32_t, std::size_t> wanted;
    // Lessons may share an ID, so this counts how many spare records of each one are worth
    // keeping.
    for (std::size_t k = 0; k < count; ++k) ++wanted[library.lessons[k].record.lessonId];
    std::span<const std::uint8_t> previous;
    StudyRecord previousRecord;
    while (rr.remaining() >= kStudyRecordSize) {
        const auto raw = rr.view(kStudyRecordSize);
        std::size_t copies = 1;
        if (previous.empty() || !std::equal(raw.begin(), raw.end(), previous.begin())) {
            ByteReader one(raw);
            previousRecord = readStudyRecord(one);
            previous = raw;
            // All slots up to the end repeating this one (the rest of a new
            // file) are taken in one step: n copies of a slot are the bytes
            // that equal themselves shifted by one slot.
            const std::size_t rest = rr.remaining() - rr.remaining() % kStudyRecordSize;
            // With 10 whole slots left, this compares the 10 slots from raw on with the 10 that
            // follow raw. Equality means that all 11 are alike, so copies becomes 11 and the
            // reader jumps to the end.
            if (rest > 0 && std::memcmp(raw.data(), raw.data() + kStudyRecordSize, rest) == 0) {
                copies += rest / kStudyRecordSize;
                rr.view(rest);
            }
        }
        if (auto it = wanted.find(previousRecord.lessonId); it != wanted.end() && it->second > 0) {
            const std::size_t taken = std::min(copies, it->second);
            spare.insert(spare.end(), taken, previousRecord);
            it->second -= taken;
        }
    }
    // A file cut inside the record slots: the lessons whose records are
    // there keep them, the others start afresh, and the old bytes are kept.
    const std::size_t slotsHeld = recordBytes ? recordBytes->size() / kStudyRecordSize : 0;
    if (slotsHeld < kStudyRecordSlots) {
        logWarning("study record file holds ", slotsHeld, " of its record slots");
        FileDamage d{"学习记录文件", path,
                     "已读出 " + std::to_string(std::min(slotsHeld, count)) + " 课的学习记录并保留。", keepAside()};
        // Without a copy of the old bytes the file must stay untouched, so this flag blocks both
        // the repair below and SaveStudyRecords.
        keepFileAsIs_ = d.copy.empty();
        if (damage) *damage = std::move(d);
    }
    matchStudyRecords(held, library.lessons, t, std::move(spare));
    for (std::size_t k = 0; k < count; ++k) library.lessons[k].study = held[k];

    // Numbers behind the lesson count must go before the decay loop uses them as indexes. Zero
    // cannot occur, since readRecentLessons stops at it, so index - 1 stays in range.
    std::erase_if(recent_, [&](std::uint16_t index) { return index > count; });
    for (std::size_t k = 0; k < count; ++k) updateOriginFlags(library.lessons[k]);
    // Only lessons on the recent list lose points here. A number listed twice is not charged
    // twice, because the first pass moved lastDecayCheck to t.
    for (std::uint16_t index : recent_) applyDailyDecayAndRaise(library.lessons[index - 1].study, t);

    if (slotsHeld < kStudyRecordSlots && !keepFileAsIs_) {
        // The old bytes are kept aside: the file is made whole again at once
        // with what was read, so the next start finds it sound.
        ByteWriter w;
        w.bytes(std::span<const std::uint8_t>(header_));
        w.bytes(recentLessonsImage(recent_));
        w.bytes(recordsImage(library));
        // The rebuilt file ends where the sentence blocks begin, so slots without a lesson are
        // filled up and the next load finds the whole slot area.
        w.padTo(kStudyBlocksOffset);
        if (!replaceWhole(w.data())) return saveFailureMessage(errno, kMsgCannotSaveUserFile);
    }
    // A negative size is raised to 0 before the cast, as it would otherwise turn into a huge
    // unsigned offset.
    allocatedEnd_ = std::max<std::uint64_t>(kStudyBlocksOffset, static_cast<std::uint64_t>(std::max<std::int64_t>(size(), 0)));
    return {};
}

// Reserves space at the end without writing anything. If the file ends at E and a 2000-byte block
// is reserved but not yet saved, the next block starts at E + 2000, so two lessons opened in one
// run never share bytes.
std::uint64_t StudyRecordFile::allocateBlock(std::uint64_t bytes) {
    std::uint64_t at = std::max({kStudyBlocksOffset, allocatedEnd_, static_cast<std::uint64_t>(std::max<std::int64_t>(size(), 0))});
    allocatedEnd_ = at + bytes;
    return at;
}

// Prepares cleared data in memory and gives the record a new place in the file; the bytes reach
// the disk only with SaveStudyRecords. The sentence count is stored so that LoadLessonStudy can
// tell later whether the block still fits the lesson.
void StudyRecordFile::startBlock(StudyRecord& rec, LessonStudyData& study, std::size_t sentences,
                                 std::size_t answers, const TimeStamp& now) {
    SentenceStudy cleared;
    cleared.lastChoice = now;
    study.sentences.assign(sentences, cleared);
    study.answers.assign(answers, AnswerRecord{});
    const std::uint64_t bytes = sentences * kSentenceStudySize + answers * kAnswerRecordSize;
    rec.blockOffset = static_cast<std::uint32_t>(allocateBlock(bytes));
    rec.blockSentenceCount = static_cast<std::uint16_t>(sentences);
}

// Returns an empty text on success and a message for the learner otherwise. Lesson numbers start
// at 1, and study is reset first, so no data of the lesson opened before remains after a failure.
std::string StudyRecordFile::LoadLessonStudy(LessonLibrary& library, const OpenLesson& lesson, LessonStudyData& study) {
    study = LessonStudyData{};
    const int index = lesson.lessonIndex;
    if (index < 1 || static_cast<std::size_t>(index) > lessonCount(library)) return kMsgCannotOpenUserFile;
    const fs::path path = filePath();
    const std::int64_t fileSize = size();
    if (fileSize < 0) return kMsgCannotOpenUserFile;

    LessonTableEntry& entry = library.lessons[static_cast<std::size_t>(index) - 1];
    StudyRecord& rec = entry.study;
    const std::size_t sentences = std::min<std::size_t>(entry.record.sentenceCount, kMaxSentences);
    const std::size_t answers =
        entry.record.isTestPaper() ? std::min<std::size_t>(lesson.tests.items.size(), kMaxTestItems) : 0;
    const std::uint64_t blockBytes = sentences * kSentenceStudySize + answers * kAnswerRecordSize;
    const TimeStamp nowTs = toTimeStamp(now());
    study.lessonIndex = index;
    study.answerSlots = answers;

    // An offset of 0 can never be a real block, as blocks lie behind the record slots, so it marks
    // a lesson that was never entered.
    if (rec.blockOffset == 0) {  // first entry
        startBlock(rec, study, sentences, answers, nowTs);
        rec.lessonId = entry.record.lessonId;
        rec.level = kFirstLevel;
        // The same stamp as firstEntry below, so lessonStudySeconds starts from 0.
        rec.studyClock = nowTs;
        rec.resumeSentence = 0;
        rec.lastStudy = rec.lastDecayCheck = rec.firstEntry = nowTs;
        return {};
    }

    // A block is only trusted where the file holds it whole and for the
    // lesson's sentence count; anything else would read, and on saving
    // overwrite, another lesson's block or the record slots.
    const bool fits = rec.blockOffset >= kStudyBlocksOffset && rec.blockSentenceCount == sentences &&
                      rec.blockOffset + blockBytes <= static_cast<std::uint64_t>(fileSize);
    Bytes buffer;
    std::optional<std::span<const std::uint8_t>> bytes;
    if (fits) {
        bytes = readAt(rec.blockOffset, blockBytes, buffer);
        // A failed read is not treated like a block that does not fit: the record keeps its
        // offset, and the data on disk is not replaced by an empty block.
        if (!bytes) {
            study = LessonStudyData{};
            return kMsgCannotOpenUserFile;
        }
    }
    // The length is checked again because readAt may return less than asked. Sentences come first
    // and answers after them, the order in which SaveStudyRecords writes them.
    if (bytes && bytes->size() == blockBytes) {
        ByteReader r(*bytes);
        for (std::size_t i = 0; i < sentences; ++i) study.sentences.push_back(readSentenceStudy(r));
        for (std::size_t i = 0; i < answers; ++i) study.answers.push_back(readAnswerRecord(r));
    } else {
        // The lesson keeps its points and times; only its sentence data starts again.
        logWarning("study block of lesson ", index, " does not fit the file; starting it again");
        startBlock(rec, study, sentences, answers, nowTs);
        // SaveStudyRecords passes over a lesson of level 0, so the restarted block would never be
        // written without this.
        if (rec.level == 0) rec.level = kFirstLevel;
    }
    // Counting starts at the moment of opening, so AccountStudyTime does not see the time since
    // the previous visit.
    rec.lastStudy = nowTs;
    return {};
}

// Collects all changes as patches and applies them in one step, so the records and the block they
// point to reach the file together. Without a valid open lesson only the header is written.
std::string StudyRecordFile::SaveStudyRecords(LessonLibrary& library, const LessonStudyData& open) {
    if (keepFileAsIs_) return kMsgCannotSaveUserFile;
    std::vector<Patch> patches;
    patches.push_back({0, Bytes(header_.begin(), header_.end())});

    const int index = open.lessonIndex;
    if (index >= 1 && static_cast<std::size_t>(index) <= lessonCount(library)) {
        StudyRecord& rec = library.lessons[static_cast<std::size_t>(index) - 1].study;
        // An offset inside the header or slot area would make the block overwrite the records, so
        // such a lesson is left out.
        if (rec.level != 0 && rec.blockOffset >= kStudyBlocksOffset) {
            // Removing the old entry before appending keeps each lesson in the list once, with the
            // latest one at the end.
            auto at = std::find(recent_.begin(), recent_.end(), static_cast<std::uint16_t>(index));
            if (at != recent_.end()) recent_.erase(at);
            if (recent_.size() < kRecentLessonsCount) recent_.push_back(static_cast<std::uint16_t>(index));
            rec.lastStudy = toTimeStamp(now());

            patches.push_back({kRecentLessonsOffset, recentLessonsImage(recent_)});
            patches.push_back({kStudyRecordsOffset, recordsImage(library)});
            ByteWriter block;
            // The loop follows the count stored in the record, filling up with empty entries if
            // the data in memory is shorter, so that the answers start where LoadLessonStudy
            // expects them.
            for (std::size_t i = 0; i < rec.blockSentenceCount; ++i)
                writeSentenceStudy(block, i < open.sentences.size() ? open.sentences[i] : SentenceStudy{});
            for (std::size_t i = 0; i < open.answerSlots; ++i)
                writeAnswerRecord(block, i < open.answers.size() ? open.answers[i] : AnswerRecord{});
            patches.push_back({rec.blockOffset, block.take()});
        }
    }
    // Cleared so that the message cannot be built from an error left over from some earlier call.
    errno = 0;
    if (!patch(patches)) return saveFailureMessage(errno, kMsgCannotSaveUserFile);
    return {};
}

}  // namespace zelk
