// Inspectors of the learner files: "settings" (User/user.ini) and
// "studyrecords" (User/user.EHR). The member code is never printed; only
// whether the settings file still holds one.
#include <QJsonArray>

#include "Tool.h"
#include "common/Files.h"
#include "common/Gbk.h"
#include "library/LearnerSettings.h"
#include "library/StudyRecords.h"

namespace zelk::tool {
namespace {

// Prints the two learner files as JSON. An inspector here pairs a recognition test on file name or
// extension and minimum size with a function that reads the file from its path and throws
// ToolError when it is too short. Settings are parsed in one go, while study records are read in
// stages: header and slot table first, then, on request, the block that a slot points to. The
// decoders advance a ByteReader, so calls follow the order of the bytes in the file. Both
// inspectors register themselves during static initialisation.
bool nameIs(const fs::path& file, std::string_view name) { return gbkEqualsNoCase(file.filename().string(), name); }

bool extensionIs(const fs::path& file, std::string_view ext) {
    return gbkEqualsNoCase(file.extension().string(), ext);
}

// The raw date and millisecond numbers go out beside the text formed from them, so the text can be
// checked against what is stored.
QJsonValue stampJson(const TimeStamp& ts) {
    QJsonObject o;
    o.insert("date", ts.date);
    o.insert("ms", ts.time);
    o.insert("text", QString::fromStdString(formatDateTime(toDateTime(ts))));
    return o;
}

// ---- settings ------------------------------------------------------------------

QJsonObject inspectSettings(const fs::path& file, const Args&) {
    auto bytes = readFile(file, 16u << 20);
    if (!bytes) throw ToolError("cannot read " + file.string());
    auto parsed = parseLearnerSettings(*bytes);
    if (!parsed) throw ToolError("shorter than the fixed part of 2255 bytes");
    const LearnerSettings& s = *parsed;
    ByteReader r(*bytes);
    // The count's four bytes, 2251 to 2254, are the last of the 2255-byte fixed part, so a file
    // that parsed is long enough for this read.
    r.seek(2251);
    const std::uint32_t storedCount = r.u32();

    QJsonObject o;
    o.insert("size", static_cast<qint64>(bytes->size()));
    o.insert("unusedPath", jsonText(s.unusedPath));
    o.insert("discardedRecordingCount", s.discardedRecordingCount);
    o.insert("voiceThreshold", s.voiceThreshold);
    o.insert("silenceTenths", s.silenceTenths);
    QJsonArray flags;
    for (std::size_t m = 0; m < s.modeDisplayFlags.size(); ++m) {
        QJsonObject f;
        // Modes are numbered from 1 in the output: array index 0 is reported as mode 1.
        f.insert("mode", static_cast<int>(m + 1));
        f.insert("english", s.modeDisplayFlags[m][0]);
        f.insert("chinese", s.modeDisplayFlags[m][1]);
        flags.append(f);
    }
    o.insert("modeDisplayFlags", flags);
    o.insert("loopPlayback", s.loopPlayback);
    o.insert("autoFollow", s.autoFollow);
    o.insert("followLeadVoice", s.followLeadVoice);
    o.insert("useOwnVoice", s.useOwnVoice);
    o.insert("roleLeadVoice", s.roleLeadVoice);
    o.insert("textLeadVoice", s.textLeadVoice);
    o.insert("hintsShown", s.hintsShown);
    QJsonArray unused;
    for (auto v : s.unusedValues) unused.append(v);
    o.insert("unusedValues", unused);
    QJsonObject signIn;
    signIn.insert("memberName", jsonText(s.savedSignIn.memberName));
    signIn.insert("signedInMark", jsonText(s.savedSignIn.signedInMark));
    signIn.insert("memberId", s.savedSignIn.memberId);
    signIn.insert("memberCodeInFile", !s.savedSignIn.memberCode.empty());
    o.insert("savedSignIn", signIn);
    o.insert("mediaServer", jsonText(s.mediaServer));
    // This is the count as stored, not the length of the list below, so a disagreement between the
    // two shows in the output.
    o.insert("dataFileCount", static_cast<qint64>(storedCount));
    QJsonArray files;
    for (const auto& line : s.dataFiles) files.append(jsonText(line));
    o.insert("dataFiles", files);
    return o;
}

// ---- studyrecords ------------------------------------------------------------------

QJsonObject recordJson(std::size_t slot, const StudyRecord& s) {
    QJsonObject o;
    // The caller passes slots counted from 1; the matching index into the record table is one
    // less.
    o.insert("slot", static_cast<qint64>(slot));
    o.insert("lessonId", s.lessonId);
    o.insert("points", s.points);
    o.insert("averageScore", s.averageScore);
    o.insert("scoreSum", s.scoreSum);
    o.insert("level", s.level);
    o.insert("blockOffset", static_cast<qint64>(s.blockOffset));
    o.insert("blockSentenceCount", s.blockSentenceCount);
    o.insert("firstEntry", stampJson(s.firstEntry));
    o.insert("studyClock", stampJson(s.studyClock));
    o.insert("studySeconds", lessonStudySeconds(s));
    o.insert("lastStudy", stampJson(s.lastStudy));
    o.insert("lastDecayCheck", stampJson(s.lastDecayCheck));
    o.insert("flags", s.flags);
    // Bit 0 alone decides this. Flags 0x29 (41) give true here and 40 for the origin below.
    o.insert("reachedLevel", (s.flags & 1) != 0);
    // Bits 3 to 5 are masked but not shifted down, so the value is a multiple of 8 from 0 to 56.
    o.insert("origin", s.flags & 0x38);
    o.insert("resumeSentence", s.resumeSentence);
    return o;
}

QJsonObject sentenceJson(std::size_t number, const SentenceStudy& s) {
    QJsonObject o;
    o.insert("sentence", static_cast<qint64>(number));
    o.insert("firstRunEnglish", s.firstRunEnglish);
    o.insert("firstRunChinese", s.firstRunChinese);
    QJsonArray segments;
    for (auto v : s.segments) segments.append(v);
    o.insert("segments", segments);
    o.insert("lastChoice", stampJson(s.lastChoice));
    o.insert("bestScore", s.bestScore);
    o.insert("takeCount", s.takeCount);
    QJsonArray takes;
    for (auto v : s.screenTakes) takes.append(v);
    o.insert("screenTakes", takes);
    return o;
}

// Adds the block's contents to the slot's own fields. The block is read in one piece: sentence
// entries first, answer records straight after. The sentence count comes from the slot, but the
// number of answers is the caller's, taken from --answers.
QJsonObject lessonBlockJson(const fs::path& file, std::size_t slot, const StudyRecord& rec, long long answers) {
    QJsonObject o = recordJson(slot, rec);
    // Offset 0 marks a slot without a block. The result then has an empty sentence list and no
    // "answers" key, even if answers were asked for.
    if (rec.blockOffset == 0) {
        o.insert("sentences", QJsonArray());
        return o;
    }
    const std::size_t bytes = rec.blockSentenceCount * kSentenceStudySize +
                              static_cast<std::size_t>(answers) * kAnswerRecordSize;
    auto block = readFileAt(file, rec.blockOffset, bytes);
    // A short read is refused before decoding, so both loops below have the bytes they ask for.
    if (!block || block->size() < bytes) throw ToolError("the block of slot " + std::to_string(slot) + " lies outside the file");
    ByteReader r(*block);
    QJsonArray sentences;
    // Both loops share r. The sentences have to be consumed first, because the answers start where
    // the last sentence entry ends.
    for (std::size_t i = 0; i < rec.blockSentenceCount; ++i) sentences.append(sentenceJson(i + 1, readSentenceStudy(r)));
    o.insert("sentences", sentences);
    QJsonArray answerList;
    for (long long i = 0; i < answers; ++i) {
        AnswerRecord a = readAnswerRecord(r);
        QJsonObject j;
        j.insert("question", static_cast<qint64>(i + 1));
        j.insert("current", jsonText(a.current));
        j.insert("submitted", jsonText(a.submitted));
        answerList.append(j);
    }
    if (answers > 0) o.insert("answers", answerList);
    return o;
}

QJsonObject inspectStudyRecords(const fs::path& file, const Args& args) {
    // Asks for everything in front of the lesson blocks. A file that ends inside the slot table is
    // still accepted, as long as it reaches the start of that table.
    auto head = readFileAt(file, 0, kStudyBlocksOffset);
    if (!head || head->size() < kStudyRecordsOffset) throw ToolError("shorter than header and RecentLessons");
    ByteReader r(*head);
    QJsonObject o;
    o.insert("size", static_cast<qint64>(fileSizeOf(file)));
    QJsonArray stamps;
    // A stamp takes eight bytes, time before date: the first has its time at 256 and its date at
    // 260. Bytes 272 to 279 are passed over.
    for (std::size_t at : {256u, 264u, 280u}) {
        r.seek(at);
        TimeStamp ts;
        ts.time = r.i32();
        ts.date = r.i32();
        stamps.append(stampJson(ts));
    }
    o.insert("headerStamps", stamps);
    r.seek(kRecentLessonsOffset);
    QJsonArray recent;
    for (auto index : readRecentLessons(r)) recent.append(index);
    o.insert("recentLessons", recent);

    r.seek(kStudyRecordsOffset);
    // Filling stops at the slot limit or when less than a whole record is left, so a truncated
    // file gives fewer slots and its partial last record is dropped.
    std::vector<StudyRecord> records;
    while (records.size() < kStudyRecordSlots && r.remaining() >= kStudyRecordSize) records.push_back(readStudyRecord(r));
    o.insert("slotsInFile", static_cast<qint64>(records.size()));

    // Without --count only the lessons entered at least once are listed.
    const long long count = args.number("--count").value_or(0);
    // The range is checked before the casts to std::size_t below, where a negative count would
    // turn into a huge one.
    if (count < 0 || count > static_cast<long long>(kStudyRecordSlots)) throw UsageError("--count is 0..20000");
    QJsonArray list, blocks;
    for (std::size_t k = 0; k < records.size(); ++k) {
        const StudyRecord& s = records[k];
        // With --count 3, slots 1 to 3 are listed whatever their level. With 0 or no --count, the
        // slots with a nonzero level are.
        if (count > 0 ? k < static_cast<std::size_t>(count) : s.level != 0) list.append(recordJson(k + 1, s));
        // Same selection as above, narrowed to slots that have a block, so "blocks" covers a
        // subset of "records".
        if (s.blockOffset != 0 && (count > 0 ? k < static_cast<std::size_t>(count) : s.level != 0)) {
            QJsonObject b;
            b.insert("slot", static_cast<qint64>(k + 1));
            b.insert("offset", static_cast<qint64>(s.blockOffset));
            b.insert("sentenceCount", s.blockSentenceCount);
            blocks.append(b);
        }
    }
    o.insert("records", list);
    o.insert("blocks", blocks);

    if (auto lesson = args.number("--lesson")) {
        // The limit is the number of slots actually read, so a short file can refuse a number
        // below 20000. This keeps the index into records valid.
        if (*lesson < 1 || *lesson > static_cast<long long>(records.size())) throw UsageError("--lesson is a slot 1..20000");
        const long long answers = args.number("--answers").value_or(0);
        if (answers < 0 || answers > kMaxTestItems) throw UsageError("--answers is 0..200");
        o.insert("lesson", lessonBlockJson(file, static_cast<std::size_t>(*lesson),
                                           records[static_cast<std::size_t>(*lesson) - 1], answers));
    }
    return o;
}

const bool registeredSettings = registerInspector(
    {"settings", 5,
     [](const fs::path& file, const Bytes&) {
         return nameIs(file, "user.ini") && fileSizeOf(file) >= static_cast<std::int64_t>(kLearnerSettingsFixedSize);
     },
     inspectSettings});

// The minimum size equals the one inspectStudyRecords demands. A file that ends right there is
// accepted and yields an empty record list.
const bool registeredStudy = registerInspector(
    {"studyrecords", 5,
     [](const fs::path& file, const Bytes&) {
         return extensionIs(file, ".ehr") && fileSizeOf(file) >= static_cast<std::int64_t>(kStudyRecordsOffset);
     },
     inspectStudyRecords});

}  // namespace
}  // namespace zelk::tool
