// The study record file on arbitrary content: loading, entering each lesson
// and saving must never read or write outside the file's regions, and a save
// must never grow the file by more than the blocks it places.
//
// The input is a compact form of the file, so the fuzzer works on the bytes
// that matter instead of a megabyte of zeros: byte 0 chooses a truncation,
// then 64 bytes of RecentLessons, the first three record slots, and the tail
// placed at the start of the block area. The file lives in memory (the
// record file's own image seam): a megabyte written and synced per input
// kept the fuzzer at some twenty inputs a second.
#include <cstdlib>

#include "FuzzSupport.h"
#include "common/Files.h"
#include "library/StudyRecords.h"

using namespace zelk;

namespace {

constexpr std::size_t kRecentBytes = 64;
constexpr std::size_t kRecordBytes = 3 * kStudyRecordSize;

LessonLibrary library() {
    LessonLibrary lib;
    const std::int32_t ids[] = {1, -2, 3};
    const std::uint16_t sentences[] = {2, 0, 3};
    for (int k = 0; k < 3; ++k) {
        LessonTableEntry e;
        e.record.lessonId = ids[k];
        e.record.sentenceCount = sentences[k];
        if (k == 2) e.record.accompStart = -1;  // a test paper
        e.fileIndex = static_cast<std::uint16_t>(k);
        e.study = freshStudyRecord(ids[k], now());
        lib.lessons.push_back(e);
    }
    return lib;
}

OpenLesson lessonOf(int index) {
    OpenLesson o;
    o.lessonIndex = index;
    if (index == 3) o.tests.items.resize(2);
    return o;
}

// Into file, whose memory is kept from input to input: a fresh megabyte
// each time costs more in page faults than the reader's work.
void expand(const Bytes& input, Bytes& file) {
    file.assign(kStudyBlocksOffset, 0);
    std::size_t pos = 1;
    auto copy = [&](std::size_t at, std::size_t n) {
        for (std::size_t i = 0; i < n && pos < input.size(); ++i) file[at + i] = input[pos++];
    };
    copy(kRecentLessonsOffset, kRecentBytes);
    copy(kStudyRecordsOffset, kRecordBytes);
    if (pos < input.size()) file.insert(file.end(), input.begin() + static_cast<std::ptrdiff_t>(pos), input.end());
    std::uint8_t cut = input.empty() ? 0 : input[0];
    if (cut == 0xFF) file.resize(1000);
    else if (cut & 1) file.resize(kStudyRecordsOffset + (cut >> 1) * 3);
}

Bytes compact(const Bytes& file) {
    Bytes out{0};
    out.insert(out.end(), file.begin() + kRecentLessonsOffset, file.begin() + kRecentLessonsOffset + kRecentBytes);
    out.insert(out.end(), file.begin() + kStudyRecordsOffset, file.begin() + kStudyRecordsOffset + kRecordBytes);
    out.insert(out.end(), file.begin() + kStudyBlocksOffset, file.end());
    return out;
}

}  // namespace

std::vector<Bytes> zelkFuzzSeeds() {
    static FakeClock clock(encodeDate(2026, 5, 1));
    setAppClock(&clock);
    Bytes image;
    StudyRecordFile file{AppDir{}};
    file.UseMemoryImage(&image);
    LessonLibrary lib = library();
    std::vector<Bytes> seeds;
    file.CreateStudyRecordFile(lib);
    seeds.push_back(compact(image));
    for (int index : {1, 3, 2}) {
        LessonStudyData study;
        file.LoadLessonStudy(lib, lessonOf(index), study);
        if (!study.sentences.empty()) study.sentences[0].bestScore = 88;
        if (!study.answers.empty()) study.answers[0].current = "abc";
        lib.lessons[static_cast<std::size_t>(index) - 1].study.flags |= 1;
        file.SaveStudyRecords(lib, study);
        seeds.push_back(compact(image));
    }
    return seeds;
}

void zelkFuzzOne(const Bytes& input) {
    static FakeClock clock(encodeDate(2026, 5, 1));
    setAppClock(&clock);
    static Bytes image;
    expand(input, image);
    StudyRecordFile file{AppDir{}};
    file.UseMemoryImage(&image);
    LessonLibrary lib = library();
    file.LoadStudyRecords(lib);
    for (int index = 1; index <= 3; ++index) {
        const std::int64_t before = static_cast<std::int64_t>(image.size());
        LessonStudyData study;
        if (!file.LoadLessonStudy(lib, lessonOf(index), study).empty()) continue;
        const StudyRecord& rec = lib.lessons[static_cast<std::size_t>(index) - 1].study;
        if (rec.blockOffset != 0 && rec.blockOffset < kStudyBlocksOffset) std::abort();
        if (study.sentences.size() != rec.blockSentenceCount) std::abort();
        file.SaveStudyRecords(lib, study);
        const std::int64_t limit = std::max<std::int64_t>(before, kStudyBlocksOffset) + 3 * 65 + 2 * 412;
        if (static_cast<std::int64_t>(image.size()) > limit) std::abort();
    }
    LessonLibrary again = library();
    file.LoadStudyRecords(again);
}
