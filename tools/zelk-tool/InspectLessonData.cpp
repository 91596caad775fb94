// Inspectors of lesson data files and of lesson packages.
#include <QJsonArray>
#include <cctype>
#include <cstring>

#include "Tool.h"
#include "common/DateTime.h"
#include "common/Files.h"
#include "library/LessonDataFile.h"
#include "library/LessonLibrary.h"
#include "library/PackageFile.h"

namespace zelk::tool {
namespace {

// Reports lesson data files, which are waves with a trailer behind the audio, and lesson packages
// as JSON. The recognition tests look at leading bytes, trailer or extension; the inspectors then
// read the file again from its path and turn a failure into a ToolError with the library's reason.
// Header and lesson table are printed for both kinds through the same helpers. Sentences, pictures
// and test tables of a data file are loaded when --lesson names one lesson. Both inspectors are
// registered during static initialisation.
qint64 n64(std::uint64_t v) { return static_cast<qint64>(v); }

// Gives two lower-case digits per byte, without separators.
QString hex(std::span<const std::uint8_t> bytes) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()))
                                   .toHex());
}

// For example, 0x00332211 becomes #112233. The top byte is ignored.
QString colourText(std::uint32_t c) {
    // Stored with red in the lowest byte; shown as #RRGGBB.
    return QString::asprintf("#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The test paper check comes first, so a record that answers yes to both questions is reported as
// "testPaper".
QString lessonKind(const LessonRecord& r) {
    if (r.isTestPaper()) return "testPaper";
    if (r.isSong()) return "song";
    return "normal";
}

// The installed-file name is only meaningful when the ID's top bytes are letters.
QJsonValue installedName(std::int32_t id) {
    // The unsigned copy makes the shift by 24 yield 0 to 255; a negative ID would otherwise carry
    // its sign into the result.
    auto u = static_cast<std::uint32_t>(id);
    auto printable = [](std::uint32_t c) { return c > 0x20 && c < 0x7F; };
    // The test takes visible ASCII characters, digits and punctuation included, but not the space.
    // ID 0x41420001 passes with 'A' and 'B'; ID 0x00010002 has a zero top byte and gives null.
    if (!printable(u >> 24) || !printable((u >> 16) & 0xFF)) return QJsonValue();
    return QString::fromStdString(dataFileNameForLessonId(id));
}

// Shared by both inspectors; number is the lesson's place in the table, counted from 1. A
// background colour of 0 gets null as its text, while the raw value is still printed.
QJsonObject recordJson(const LessonRecord& r, int number) {
    return {{"number", number},
            {"lessonId", r.lessonId},
            {"installedName", installedName(r.lessonId)},
            {"kind", lessonKind(r)},
            {"sentenceCount", r.sentenceCount},
            {"pictureCount", r.pictureCount},
            {"pagePictureCount", r.pagePictureCount},
            {"sentenceTableOffset", n64(r.sentenceTableOffset)},
            {"textListOffset", n64(r.textListOffset)},
            {"roleNameOffset", n64(r.roleNameOffset)},
            {"pictureDirOffset", n64(r.pictureDirOffset)},
            {"backgroundColour", n64(r.backgroundColour)},
            {"backgroundColourText", r.backgroundColour ? QJsonValue(colourText(r.backgroundColour)) : QJsonValue()},
            {"lessonStart", r.lessonStart},
            {"lessonLength", r.lessonLength},
            {"accompStart", r.accompStart},
            {"accompLength", r.accompLength},
            {"chineseTitle", jsonText(r.chineseTitle)},
            {"englishTitle", jsonText(r.englishTitle)}};
}

// The version is a date-time number, so it is printed raw and as formatted text.
QJsonObject libraryJson(const LibraryHeader& h) {
    return {{"lessonCount", h.lessonCount},
            {"title", jsonText(h.title)},
            {"version", h.version},
            {"versionText", QString::fromStdString(formatDateTime(h.version))}};
}

QJsonArray blocksJson(const std::array<TextBlock, 4>& blocks) {
    QJsonArray a;
    for (const auto& b : blocks) {
        // The first block of length 0 ends the list, whatever follows it: lengths 5, 3, 0, 4 give
        // two entries.
        if (b.length == 0) break;
        a.append(QJsonObject{{"offset", b.offset}, {"length", b.length}, {"x", b.x}, {"y", b.y},
                             {"width", b.width}, {"height", b.height}});
    }
    return a;
}

// Indexes count from 0. One outside the list gives null instead of an error, so a lesson with bad
// text references can still be printed.
QJsonValue textAt(const std::vector<std::string>& list, int index) {
    if (index < 0 || index >= static_cast<int>(list.size())) return QJsonValue();
    return jsonText(list[static_cast<std::size_t>(index)]);
}

QJsonObject textPictureJson(const TextPicture& tp) {
    QJsonObject o{{"splits", QJsonArray{tp.splits[0], tp.splits[1], tp.splits[2], tp.splits[3]}},
                  {"pictureOffset", n64(tp.pictureOffset)},
                  {"pictureEnd", n64(tp.pictureEnd)},
                  {"decodes", !tp.image.isNull()}};
    // Size keys are present just for a picture that decoded; "decodes" tells the two cases apart.
    if (!tp.image.isNull()) {
        o.insert("width", tp.image.width());
        o.insert("height", tp.image.height());
    }
    return o;
}

// "number" is the position counted from 1, while the sentence's own number field goes out as
// "optionOrRole". The two languages differ at index 0: for English it is the first line of the
// text list, for Chinese any index below 1 means no text and gives null.
QJsonObject sentenceJson(const OpenLesson& l, std::size_t i) {
    const Sentence& s = l.sentences[i];
    QJsonObject o{{"number", static_cast<int>(i + 1)},
                  {"kind", s.kind},
                  {"heading", s.isHeading()},
                  {"layoutClass", s.layoutClass()},
                  {"optionOrRole", s.number},
                  {"start", s.start},
                  {"length", s.length},
                  {"chineseStart", s.chineseStart},
                  {"chineseLength", s.chineseLength},
                  {"englishIndex", s.englishText},
                  {"chineseIndex", s.chineseText},
                  {"english", textAt(l.textList, s.englishText)},
                  {"chinese", s.chineseText < 1 ? QJsonValue() : textAt(l.textList, s.chineseText)},
                  {"anchorX", s.anchorX},
                  {"anchorY", s.anchorY},
                  {"fontSize", s.fontSize},
                  {"style", s.style},
                  {"face", s.face},
                  {"markerY", s.markerY},
                  {"markerHeight", s.markerHeight},
                  {"englishBlocks", blocksJson(s.english)},
                  {"chineseBlocks", blocksJson(s.chinese)}};
    // Picture number 0 means the sentence has no picture, and the key is then left out.
    if (s.pictureNumber != 0) {
        o.insert("picture", QJsonObject{{"number", s.pictureNumber}, {"x", s.pictureX}, {"y", s.pictureY},
                                        {"width", s.pictureWidth}, {"height", s.pictureHeight}});
    }
    // The text picture list may be shorter than the sentence list, so the index is checked before
    // use; sentences beyond it lack the key.
    if (i < l.textPictures.size())
        o.insert("textPictures", QJsonArray{textPictureJson(l.textPictures[i][0]), textPictureJson(l.textPictures[i][1])});
    return o;
}

// The record size N is deduced from the array type, so one template serves questions, items and
// sections. The records stay undecoded, as strings of 2N hex digits.
template <std::size_t N>
QJsonArray rawRecords(const std::vector<std::array<std::uint8_t, N>>& records) {
    QJsonArray a;
    for (const auto& r : records) a.append(hex(r));
    return a;
}

QJsonObject contentJson(const OpenLesson& l) {
    QJsonArray sentences;
    for (std::size_t i = 0; i < l.sentences.size(); ++i) sentences.append(sentenceJson(l, i));
    QJsonArray roles;
    for (const auto& r : l.roleNames) roles.append(jsonText(r));
    QJsonArray pictures;
    for (const auto& p : l.pictures) {
        // A picture that did not decode still takes an entry, which keeps positions in the output
        // equal to positions in l.pictures.
        QJsonObject o{{"decodes", !p.isNull()}};
        if (!p.isNull()) {
            o.insert("width", p.width());
            o.insert("height", p.height());
        }
        pictures.append(o);
    }
    QJsonObject tests{{"questionCount", static_cast<int>(l.tests.questions.size())},
                      {"itemCount", static_cast<int>(l.tests.items.size())},
                      {"sectionCount", static_cast<int>(l.tests.sections.size())},
                      {"backgroundColour", n64(l.tests.backgroundColour)},
                      {"questions", rawRecords(l.tests.questions)},
                      {"items", rawRecords(l.tests.items)},
                      {"sections", rawRecords(l.tests.sections)}};
    return {{"number", l.lessonIndex},
            {"roleCount", l.roleCount},
            {"pictureLesson", l.pictureLesson},
            {"pageHeight", l.pageHeight},
            {"textPictureBlock", l.hasTextPictureBlock},
            {"textPictureRecordsOffset", n64(l.textPictureRecordsOffset)},
            {"textAsPicture", l.textAsPicture},
            {"textListLines", static_cast<int>(l.textList.size())},
            {"roleNames", roles},
            {"sentences", sentences},
            {"tests", tests},
            {"pictures", pictures}};
}

// ---- lessondata -----------------------------------------------------------------------

bool looksLikeLessonData(const fs::path& file, const Bytes& head) {
    // The size check must stay first: the second comparison reads bytes 8 to 11, so fewer than 12
    // bytes would be overrun.
    if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 || std::memcmp(head.data() + 8, "WAVE", 4) != 0)
        return false;
    return readDataFileTrailer(file).has_value();  // a plain wave is left to other inspectors
}

QJsonObject waveJson(const Bytes& head, const DataFileTrailer& t) {
    ByteReader r(head);
    // Offset 20 skips the 12-byte RIFF/WAVE start and the 8-byte head of the format chunk.
    r.seek(20);
    QJsonObject o;
    o.insert("riffSize", n64(t.riffSize));
    // The RIFF size counts everything after its own field, of which 36 bytes are header: 1036
    // means 1000 bytes of audio. Sizes below 36 give 0 instead of a subtraction that passes below
    // zero.
    o.insert("audioBytes", t.riffSize >= 36 ? n64(t.riffSize - 36) : 0);
    o.insert("formatTag", r.u16());
    o.insert("channels", r.u16());
    o.insert("sampleRate", n64(r.u32()));
    o.insert("bytesPerSecond", n64(r.u32()));
    o.insert("blockAlign", r.u16());
    o.insert("bitsPerSample", r.u16());
    // The six reads above took 16 bytes, up to offset 36. The four skipped are the data chunk's
    // name; its length follows at 40. This relies on a 16-byte format chunk with the data chunk
    // directly behind it.
    r.skip(4);
    o.insert("dataLength", n64(r.u32()));
    // The reader is asked once, after all reads. If the header was too short, the partly filled
    // object is dropped and just the RIFF size is reported.
    if (!r.ok()) return {{"riffSize", n64(t.riffSize)}};
    return o;
}

QJsonObject inspectLessonData(const fs::path& file, const Args& args) {
    std::string why;
    auto trailer = readDataFileTrailer(file, &why);
    if (!trailer) throw ToolError("not a readable lesson data file: " + why);
    // A failed read becomes an empty header, which waveJson handles through its reader check, so
    // the rest of the report still appears.
    auto head = readFileAt(file, 0, kWaveHeaderSize).value_or(Bytes{});
    QJsonObject out;
    out.insert("fileSize", n64(trailer->fileSize));
    out.insert("wave", waveJson(head, *trailer));
    out.insert("trailerPos", n64(trailer->trailerPos));
    out.insert("markCount", trailer->markCount);
    out.insert("marksOffset", n64(trailer->marksOffset));
    out.insert("signaturePos", n64(trailer->signaturePos));
    out.insert("library", libraryJson(trailer->header));
    QJsonArray lessons;
    for (std::size_t i = 0; i < trailer->lessons.size(); ++i)
        lessons.append(recordJson(trailer->lessons[i], static_cast<int>(i + 1)));
    out.insert("lessons", lessons);
    // The number counts from 1 and is not range-checked here; one that readLessonContent refuses
    // ends in a ToolError with its reason.
    if (auto n = args.number("--lesson")) {
        OpenLesson lesson;
        if (!readLessonContent(file, *trailer, static_cast<int>(*n), lesson, &why))
            throw ToolError("lesson " + std::to_string(*n) + " does not load: " + why);
        out.insert("lesson", contentJson(lesson));
    }
    return out;
}

// ---- package ------------------------------------------------------------------------------

bool looksLikePackage(const fs::path& file, const Bytes& head) {
    std::string ext = file.extension().string();
    // The cast to unsigned char is required: std::tolower has undefined behaviour for negative
    // values, which non-ASCII characters can have where char is signed.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The extension alone is enough here; whether the contents hold up is decided later by
    // checkPackageFile.
    if (ext == ".zelq" || ext == ".zelkm") return true;
    // Under another extension the head must parse as a package header. The size check goes first
    // because the span covers kPackageHeadSize bytes, and a RIFF start is excluded, which leaves
    // waves to the other inspector.
    return head.size() >= kPackageHeadSize && std::memcmp(head.data(), "RIFF", 4) != 0 &&
           parsePackageHeader(std::span<const std::uint8_t>(head.data(), kPackageHeadSize)).has_value();
}

QJsonObject inspectPackage(const fs::path& file, const Args&) {
    std::string why;
    auto info = checkPackageFile(file, &why);
    if (!info) throw ToolError("not a convertible package: " + why);
    QJsonObject out;
    out.insert("fileSize", n64(info->fileSize));
    out.insert("header", QJsonObject{{"fieldsPos", n64(info->header.fieldsPos)},
                                     {"trailerOffset", info->header.trailerOffset},
                                     {"audioLength", info->header.audioLength},
                                     {"closingStars", info->header.closingStars}});
    // The MP3 data fills the space between head and trailer. Both operands are made signed, so a
    // trailer offset smaller than the head shows as a negative number instead of wrapping round.
    out.insert("mp3Bytes", static_cast<qint64>(info->header.trailerOffset) - static_cast<qint64>(kPackageHeadSize));
    out.insert("markCount", info->markCount);
    out.insert("signaturePos", n64(info->signaturePos));
    // A package without library information gets null here.
    out.insert("library", info->library ? QJsonValue(libraryJson(*info->library)) : QJsonValue());
    QJsonArray lessons;
    for (std::size_t i = 0; i < info->lessons.size(); ++i)
        lessons.append(recordJson(info->lessons[i], static_cast<int>(i + 1)));
    out.insert("lessons", lessons);
    return out;
}

// Because of &&, "package" is registered only after "lessondata" has been registered successfully.
const bool registered = registerInspector({"lessondata", 20, looksLikeLessonData, inspectLessonData}) &&
                        registerInspector({"package", 10, looksLikePackage, inspectPackage});

}  // namespace
}  // namespace zelk::tool
