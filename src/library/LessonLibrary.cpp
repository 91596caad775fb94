#include "library/LessonLibrary.h"

#include <cstdio>

#include "common/Files.h"
#include "common/Gbk.h"
#include "common/Log.h"
#include "library/DamagedFiles.h"

namespace zelk {

namespace {

constexpr std::size_t kMaxFileIndex = 0xFFFF;  // LessonFileIndex is 16-bit

bool isAbsoluteEntry(const std::string& stored) { return !stored.empty() && (stored[0] == '/'); }

// The key two entries are compared by: the path under the data folder as
// text, "/" separators, ASCII letters upper-cased. No file system look-ups,
// so comparing against a long list stays cheap.
std::string entryKey(const AppDir& appDir, const std::string& stored) {
    std::string path = normaliseSeparators(stored);
    if (!isAbsoluteEntry(path)) path = appDir.root().lexically_normal().string() + "/" + path;
    return gbkUpper(fs::path(path).lexically_normal().string());
}

bool listed(const AppDir& appDir, const std::vector<std::string>& list, const std::string& candidate) {
    std::string key = entryKey(appDir, candidate);
    for (const auto& e : list)
        if (entryKey(appDir, e) == key) return true;
    return false;
}

// Step 3 and 4 of the start-up: a downloaded file joins the list when it is
// there and not listed yet. Names come from files and must stay in Download/.
void appendDownloaded(LessonLibrary& library, const AppDir& appDir, const std::string& name) {
    if (!isPlainFileName(name)) {
        if (!name.empty()) logWarning("download list names a path, refused: ", name);
        return;
    }
    std::string stored = "Download\\" + name;
    if (!fileExists(appDir.path(stored))) return;
    if (listed(appDir, library.dataFiles, stored)) return;
    library.dataFiles.push_back(stored);
}

void takeUpFileNameList(LessonLibrary& library, const AppDir& appDir) {
    fs::path listFile = appDir.path("Download\\FileNameList.zelk");
    if (!fileExists(listFile)) return;
    if (auto text = readFile(listFile, 4u << 20)) {
        for (const auto& line : splitLines(std::string_view(reinterpret_cast<const char*>(text->data()), text->size())))
            appendDownloaded(library, appDir, line);
    }
    // Deleted also when it could not be read: the downloads it named are
    // in Download/ and are found through the book lists next time.
    removeFile(listFile);
}

// A listed data file that is there but cannot be read is damaged (a
// conversion only ever lists complete files). One inside the data folder is
// moved aside, so its lessons show as not downloaded and a new download
// takes its place; one elsewhere (the learner's own) is left where it is.
void readDataFile(LessonLibrary& library, const AppDir& appDir, std::size_t index, std::vector<FileDamage>* damages) {
    if (index > kMaxFileIndex) {
        logWarning("data file ", index, " left out: more files than a lesson can refer to");
        return;
    }
    fs::path file = resolveDataFile(appDir, library.dataFiles[index]);
    if (appendDataFileLessons(library, file, static_cast<std::uint16_t>(index)) >= 0) return;
    logInfo("data file left out of the library: ", library.dataFiles[index]);
    if (!damages || !fileExists(file)) return;
    const bool ours = !isAbsoluteEntry(library.dataFiles[index]);
    damages->push_back({"课程数据文件", file, "其中的课程无法打开，请重新下载。", ours ? keepDamagedFile(file, true) : fs::path{}});
}

}  // namespace

std::string dataFileNameForLessonId(std::int32_t lessonId) {
    auto id = static_cast<std::uint32_t>(lessonId);
    std::string name;
    name += static_cast<char>(id >> 24);
    name += static_cast<char>((id >> 16) & 0xFF);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04u", id & 0xFFFF);
    return name + digits + "a.zelk";
}

fs::path resolveDataFile(const AppDir& appDir, const std::string& stored) {
    if (isAbsoluteEntry(stored)) return fs::path(stored);
    return appDir.path(stored);
}

bool sameDataFileEntry(const AppDir& appDir, const std::string& a, const std::string& b) {
    return entryKey(appDir, a) == entryKey(appDir, b);
}

fs::path speedDataFileFor(const fs::path& dataFile) {
    fs::path p = dataFile;
    p += "s";
    return p;
}

namespace {

constexpr char kSpeedTagMagic[] = "ZSPD";
constexpr std::size_t kSpeedTagSize = 4 + 8 + 8;
constexpr int kFingerprintSamples = 16;
constexpr std::size_t kFingerprintBlock = 256;

void putMarks(ByteWriter& w, const std::vector<std::int32_t>& marks) {
    for (std::int32_t m : marks) w.i32(m);
}

}  // namespace

SpeedDataTag speedDataTagOf(const ByteSource& dataFile, const std::vector<std::int32_t>& marks) {
    SpeedDataTag tag;
    tag.dataFileSize = dataFile.size();
    // The header, 16 small blocks spread over the file, and the marks: a
    // few kilobytes read, yet a file re-encoded or cut differently differs.
    std::uint64_t h = kFnvOffset;
    if (auto head = dataFile.bytesAt(0, std::min<std::uint64_t>(44, dataFile.size()))) h = fnv1a64(*head, h);
    for (int i = 0; i < kFingerprintSamples && dataFile.size() > kFingerprintBlock; ++i) {
        std::uint64_t at = (dataFile.size() - kFingerprintBlock) * static_cast<std::uint64_t>(i) / (kFingerprintSamples - 1);
        if (auto b = dataFile.bytesAt(at, kFingerprintBlock)) h = fnv1a64(*b, h);
    }
    ByteWriter w;
    putMarks(w, marks);
    tag.fingerprint = fnv1a64(w.data(), h);
    return tag;
}

Bytes speedDataImage(const std::vector<std::int32_t>& marks, const SpeedDataTag& tag) {
    ByteWriter w;
    w.i32(static_cast<std::int32_t>(marks.size()));
    putMarks(w, marks);
    w.bytes(std::string_view(kSpeedTagMagic, 4));
    w.u64(tag.dataFileSize);
    w.u64(tag.fingerprint);
    return w.take();
}

std::optional<SpeedDataTag> readSpeedDataTag(const fs::path& speedFile) {
    auto head = readFileAt(speedFile, 0, 4);
    if (!head || head->size() < 4) return std::nullopt;
    std::int32_t count = ByteReader(*head).i32();
    if (count < 0) return std::nullopt;
    auto tail = readFileAt(speedFile, 4 + 4 * static_cast<std::uint64_t>(count), kSpeedTagSize + 1);
    if (!tail || tail->size() != kSpeedTagSize) return std::nullopt;
    ByteReader r(*tail);
    if (r.bytes(4) != std::string_view(kSpeedTagMagic, 4)) return std::nullopt;
    SpeedDataTag tag;
    tag.dataFileSize = r.u64();
    tag.fingerprint = r.u64();
    return tag;
}

int appendTrailerLessons(LessonLibrary& library, const DataFileTrailer& trailer, std::uint16_t fileIndex,
                         std::uint16_t resumeSentence) {
    int added = 0;
    DateTime stamp = now();
    for (const LessonRecord& rec : trailer.lessons) {
        if (library.lessons.size() >= static_cast<std::size_t>(kMaxLessons)) {
            logWarning("lesson library full (", kMaxLessons, " lessons): ", trailer.lessons.size() - added,
                       " lessons of data file ", fileIndex, " left out");
            break;
        }
        LessonTableEntry entry;
        entry.record = rec;
        entry.fileIndex = fileIndex;
        entry.version = trailer.header.version;
        entry.study = freshStudyRecord(rec.lessonId, stamp, resumeSentence);
        library.lessons.push_back(std::move(entry));
        ++added;
    }
    return added;
}

int appendDataFileLessons(LessonLibrary& library, const fs::path& file, std::uint16_t fileIndex,
                          std::uint16_t resumeSentence) {
    std::string why;
    auto trailer = readDataFileTrailer(file, &why);
    if (!trailer) {
        logDebug(file.string(), ": ", why);
        return -1;
    }
    return appendTrailerLessons(library, *trailer, fileIndex, resumeSentence);
}

void loadLessonLibrary(LessonLibrary& library, const AppDir& appDir, const std::vector<LessonEntry>& defaultListEntries,
                       std::vector<FileDamage>* damages) {
    library.lessons.clear();
    // File 0 first, so the default library keeps the first lessons. With an
    // empty list the first download appended becomes file 0 and is read with
    // the rest instead of being skipped.
    std::size_t read = 0;
    if (!library.dataFiles.empty()) readDataFile(library, appDir, read++, damages);
    for (const LessonEntry& e : defaultListEntries) appendDownloaded(library, appDir, e.fileName);
    takeUpFileNameList(library, appDir);
    for (std::size_t i = read; i < library.dataFiles.size(); ++i) readDataFile(library, appDir, i, damages);
}

namespace {

bool failLoad(std::string* message, const std::string& detail) {
    logWarning("lesson not loaded: ", detail);
    if (message) *message = kOpenDataFileFailed;
    return false;
}

// The pitch marks of the data file, copied into the speed data file the
// player reads. Behind the marks (where the player never reads) the file
// names the data file it was made for; a speed data file made for another
// version of the data file (a lesson downloaded or converted again under the
// same name) is made anew, so its marks never splice the wrong sound. A file
// whose marks cannot be read gets none; the lesson still opens and plays at
// normal speed.
bool writeSpeedDataFor(const ByteSource& source, const fs::path& dataFile) {
    fs::path speed = speedDataFileFor(dataFile);
    auto trailer = readDataFileTrailer(source);
    std::optional<std::vector<std::int32_t>> marks;
    if (trailer) marks = readPitchMarks(source, *trailer);
    if (!marks) {
        logWarning("no pitch marks in ", dataFile.string());
        removeFile(speed);  // marks of an older file would be wrong here
        return false;
    }
    const SpeedDataTag tag = speedDataTagOf(source, *marks);
    if (auto held = readSpeedDataTag(speed); held && *held == tag) return true;
    if (writeFileAtomic(speed, speedDataImage(*marks, tag))) return true;
    logWarning("cannot write ", speed.string());
    return false;
}

}  // namespace

bool loadLesson(const LessonLibrary& library, const AppDir& appDir, int lessonIndex, OpenLesson& out,
                std::string* message) {
    out = OpenLesson{};
    if (lessonIndex < 1 || lessonIndex > static_cast<int>(library.lessons.size()))
        return failLoad(message, "no lesson " + std::to_string(lessonIndex));
    const LessonTableEntry& entry = library.lessons[static_cast<std::size_t>(lessonIndex - 1)];
    if (entry.fileIndex >= library.dataFiles.size())
        return failLoad(message, "lesson " + std::to_string(lessonIndex) + " names no data file");
    fs::path file = resolveDataFile(appDir, library.dataFiles[entry.fileIndex]);
    auto source = FileSource::open(file);
    if (!source) return failLoad(message, "cannot open " + file.string());
    writeSpeedDataFor(*source, file);

    std::vector<LessonRecord> sameFile;
    for (const auto& e : library.lessons)
        if (e.fileIndex == entry.fileIndex) sameFile.push_back(e.record);
    std::string why;
    if (!readLessonContent(*source, entry.record, contentBoundaries(sameFile), out, &why)) {
        out = OpenLesson{};
        return failLoad(message, file.string() + ": " + why);
    }
    out.lessonIndex = lessonIndex;
    return true;
}

void releaseLesson(LessonLibrary& library, OpenLesson& lesson) {
    if (lesson.lessonIndex >= 1 && lesson.lessonIndex <= static_cast<int>(library.lessons.size()))
        library.lessons[static_cast<std::size_t>(lesson.lessonIndex - 1)].layout = LayoutTotals{};
    lesson = OpenLesson{};
}

bool ensureSpeedDataFile(const fs::path& dataFile) {
    auto source = FileSource::open(dataFile);
    return source && writeSpeedDataFor(*source, dataFile);
}

}  // namespace zelk
