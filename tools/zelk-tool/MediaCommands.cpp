// convert and merge: the media conversion of a downloaded package and the
// upload merge, run synchronously without a window, as the client runs them.
#include <QJsonArray>
#include <chrono>

#include "Tool.h"
#include "audio/MediaConversion.h"
#include "audio/Mp3Encoder.h"
#include "audio/UploadMerge.h"
#include "common/Files.h"
#include "library/LessonDataFile.h"
#include "library/StudyRecords.h"

namespace zelk::tool {
namespace {

std::string requireValue(const Args& args, const std::string& key) {
    auto v = args.value(key);
    if (!v || v->empty()) throw UsageError(key + " is required");
    return *v;
}

long long requireNumber(const Args& args, const std::string& key) {
    auto v = args.number(key);
    if (!v) throw UsageError(key + " is required");
    return *v;
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int runConvert(const Args& args) {
    // Converts one package in the calling thread and reports the lessons it added. The library is
    // a local, empty one, so its entries come from this conversion alone.
    if (args.positional().size() != 1) throw UsageError("one PACKAGE expected");
    fs::path package = args.positional()[0];
    LessonLibrary library;
    ConversionContext context;
    if (auto dir = args.value("--data-dir")) context.appDir = AppDir(*dir);
    // The context keeps only a pointer, so the library must outlive the conversion; it is read
    // again below for the results.
    context.library = &library;
    auto t0 = std::chrono::steady_clock::now();
    ConversionResult r = convertPackageNow(package, context);
    double seconds = secondsSince(t0);
    if (!r.converted) throw ToolError("not converted: " + r.why);

    QJsonObject out;
    out["dataFile"] = QString::fromStdString(convertedDataFilePath(package).string());
    // An empty list is tested first, because back() on an empty vector is undefined.
    out["entry"] = QString::fromStdString(library.dataFiles.empty() ? std::string() : library.dataFiles.back());
    out["audioLength"] = r.audioLength;
    out["decodedBytes"] = static_cast<double>(r.decodedBytes);
    // Compares the length given for the audio with the bytes really decoded, so a mismatch is
    // shown in the output and does not fail the command.
    out["lengthsAgree"] = r.decodedBytes == r.audioLength;
    // audioLength is in bytes, so 441000 gives 10 seconds. "seconds" below is the time the
    // conversion took.
    out["audioSeconds"] = r.audioLength / 44100.0;
    out["seconds"] = seconds;
    QJsonArray lessons;
    for (const LessonTableEntry& e : library.lessons) {
        QJsonObject l;
        l["lessonId"] = e.record.lessonId;
        l["title"] = jsonText(e.record.englishTitle);
        l["sentences"] = e.record.sentenceCount;
        lessons.append(l);
    }
    out["lessons"] = lessons;
    printJson(out);
    return 0;
}

// The take segments of the lesson in slot `index` of the study record file.
struct StudyTakes {
    StudyRecord record;
    std::vector<SentenceStudy> sentences;
};

// Reads the record in the given slot, then the block of sentences it points to. A missing record
// is an error; a record without a readable block is returned with no sentences.
StudyTakes readStudyTakes(const fs::path& studyFile, long long index) {
    if (index < 1 || index > static_cast<long long>(kStudyRecordSlots)) throw UsageError("--index takes 1..20000");
    // Slots count from 1: slot 1 lies at the start of the table, slot 3 two record sizes further.
    // The arithmetic is done in 64 bits.
    std::uint64_t at = kStudyRecordsOffset + kStudyRecordSize * static_cast<std::uint64_t>(index - 1);
    auto bytes = readFileAt(studyFile, at, kStudyRecordSize);
    if (!bytes || bytes->size() < kStudyRecordSize) throw ToolError("no study record " + std::to_string(index) + " in " + studyFile.string());
    ByteReader r(*bytes);
    StudyTakes t;
    t.record = readStudyRecord(r);
    if (t.record.level == 0 || t.record.blockOffset == 0) return t;  // never entered: no takes
    // The count comes from the file, so it is capped before it decides how much is read.
    std::size_t n = std::min<std::size_t>(t.record.blockSentenceCount, kMaxSentences);
    auto block = readFileAt(studyFile, t.record.blockOffset, n * kSentenceStudySize);
    if (!block) return t;
    ByteReader br(*block);
    // The block may come back shorter than asked, at the end of the file for instance, so only
    // whole entries are taken.
    for (std::size_t i = 0; i < n && br.remaining() >= kSentenceStudySize; ++i) t.sentences.push_back(readSentenceStudy(br));
    return t;
}

int runMerge(const Args& args) {
    // Brings three files together: the lesson gives the sentences and reference sound, the study
    // file says where each take lies, and the recording file holds the takes. The study record's
    // lesson id links the first two.
    fs::path lessonFile = requireValue(args, "--lesson");
    long long index = requireNumber(args, "--index");
    fs::path recordFile = requireValue(args, "--record-file");
    long long slot = requireNumber(args, "--slot");
    fs::path studyFile = requireValue(args, "--study");
    fs::path outFile = requireValue(args, "--out");
    if (slot < 1 || slot > 4) throw UsageError("--slot takes 1..4");

    std::string why;
    auto trailer = readDataFileTrailer(lessonFile, &why);
    if (!trailer) throw ToolError(lessonFile.string() + ": " + why);
    StudyTakes takes = readStudyTakes(studyFile, index);
    // A position counted from 1, with 0 meaning not found. The loop does not stop at a match, so
    // if an id occurred twice the last one would win.
    int number = 0;
    for (std::size_t i = 0; i < trailer->lessons.size(); ++i)
        if (trailer->lessons[i].lessonId == takes.record.lessonId) number = static_cast<int>(i) + 1;
    if (number == 0)
        throw ToolError("study record " + std::to_string(index) + " is of lesson " + std::to_string(takes.record.lessonId) +
                        ", which " + lessonFile.string() + " does not hold");
    OpenLesson content;
    if (!readLessonContent(lessonFile, *trailer, number, content, &why)) throw ToolError(why);

    UploadLesson lesson;
    // Back from the number counted from 1 to a vector index; the test for 0 above keeps this from
    // going below the start.
    lesson.record = trailer->lessons[static_cast<std::size_t>(number - 1)];
    lesson.sentences = content.sentences;
    // One entry per stored sentence study, in file order. There may be fewer than the lesson has
    // sentences, or none for a lesson never entered.
    for (const SentenceStudy& s : takes.sentences) lesson.segments.push_back(s.segments);
    FileUploadSource source;
    if (!source.open(lessonFile, recordFile)) throw ToolError(lessonFile.string() + " is not a 16-bit mono wave file");

    // The clock starts after all reading of tables, so "seconds" covers the merge and encoding
    // alone.
    auto t0 = std::chrono::steady_clock::now();
    UploadMergeStats stats;
    try {
        stats = BuildUploadMp3(outFile, static_cast<int>(slot), lesson, source);
    } catch (const Mp3EncoderError& e) {
        // Encoder failures are passed on as ToolError, the same type the other failures of this
        // command use.
        throw ToolError(e.what());
    }
    QJsonObject out;
    out["out"] = QString::fromStdString(outFile.string());
    out["lessonId"] = lesson.record.lessonId;
    out["sentences"] = static_cast<int>(lesson.sentences.size());
    out["takes"] = stats.takes;
    out["pcmBytes"] = static_cast<double>(stats.pcmBytes);
    // Two bytes per sample at the lesson's own rate: 88200 bytes at 22050 Hz are 2 seconds.
    out["audioSeconds"] = stats.pcmBytes / (2.0 * source.lessonSampleRate());
    out["mp3Bytes"] = static_cast<double>(fileSizeOf(outFile));
    out["seconds"] = secondsSince(t0);
    printJson(out);
    return 0;
}

// Both commands are entered at program start by this initialiser; merge is registered only if
// registering convert returned true.
const bool registered =
    registerCommand({"convert", "convert PACKAGE [--data-dir DIR]  decode a lesson package into its lesson data file",
                     runConvert}) &&
    registerCommand({"merge",
                     "merge --lesson LESSON --index N --record-file FILE --slot K --study STUDYFILE --out OUT.mp3  "
                     "build the upload MP3 from stored takes",
                     runMerge});

}  // namespace
}  // namespace zelk::tool
