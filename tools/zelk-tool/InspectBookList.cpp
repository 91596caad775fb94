// Inspectors of book list files and of the interface resource pack.
#include <QJsonArray>
#include <QImage>

#include "Tool.h"
#include "common/DateTime.h"
#include "common/Files.h"
#include "common/Gbk.h"
#include "library/BookList.h"
#include "library/Jpeg.h"
#include "library/ResourcePack.h"

namespace zelk::tool {
namespace {

QJsonArray textLines(const std::vector<std::string>& lines) {
    QJsonArray a;
    for (const auto& l : lines) a.append(jsonText(l));
    return a;
}

// Widened to qint64, which holds every 32-bit offset and size; QJsonValue has no unsigned
// constructor.
QJsonObject rangeJson(std::uint32_t offset, std::uint32_t size) {
    return {{"offset", static_cast<qint64>(offset)}, {"size", static_cast<qint64>(size)}};
}

// A null image gives only decodes: false, without width and height, so the missing keys are not
// mistaken for a size of zero.
QJsonObject pictureJson(const QImage& image) {
    QJsonObject o;
    o.insert("decodes", !image.isNull());
    if (!image.isNull()) {
        o.insert("width", image.width());
        o.insert("height", image.height());
    }
    return o;
}

// ---- booklist -------------------------------------------------------------------

bool looksLikeBookList(const fs::path&, const Bytes& head) {
    // Byte 0 is the length of the magic text, which begins at byte 1: a first byte of 5 makes
    // bytes 1 to 5 the candidate.
    if (head.size() < 16 || head[0] > kBookListMagicCapacity) return false;
    return isBookListMagic(std::string(reinterpret_cast<const char*>(head.data()) + 1, head[0]));
}

// The version appears raw and formatted. A file name that fails isPlainFileName is still shown,
// with the result beside it.
QJsonObject entryJson(const LessonEntry& e) {
    return {{"lessonId", e.lessonId},
            {"title", jsonText(e.title)},
            {"version", e.version},
            {"versionText", QString::fromStdString(formatDateTime(e.version))},
            {"sizeKb", e.sizeKb},
            {"fileName", jsonText(e.fileName)},
            {"fileNameUsable", isPlainFileName(e.fileName)}};
}

QJsonObject inspectBookList(const fs::path& file, const Args&) {
    BookListParse p = readBookListFile(file);
    if (p.status != BookListStatus::Ok) throw ToolError("not a readable book list: " + p.why);
    // Refers into p, which therefore has to live until the JSON is complete.
    const BookList& list = p.list;
    QJsonObject out;
    out.insert("magic", jsonText(list.magic));
    out.insert("magicExact", isExactBookListMagic(list.magic));
    out.insert("listId", list.listId);
    out.insert("title", jsonText(list.title));
    out.insert("entryCount", static_cast<qint64>(list.entries.size()));
    out.insert("entriesOffset", static_cast<qint64>(list.entriesOffset));
    out.insert("wordFileFlag", list.wordFileFlag);
    out.insert("expectedWordFileSize", list.values[0]);
    QJsonObject picture = pictureJson(list.titlePicture);
    picture.insert("offset", static_cast<qint64>(list.pictureOffset));
    picture.insert("size", static_cast<qint64>(list.pictureSize));
    // A default QJsonValue is null. So picture: null means the list stores no picture, while an
    // object with decodes: false means that bytes are there but give no image.
    out.insert("picture", list.pictureSize > 0 ? QJsonValue(picture) : QJsonValue());
    out.insert("fileServerSection", rangeJson(list.fileServerOffset, list.fileServerSize));
    out.insert("fileServers", textLines(list.fileServerLines));
    out.insert("serviceUrlSection", rangeJson(list.serviceUrlOffset, list.serviceUrlSize));
    out.insert("serviceUrls", textLines(list.serviceUrlLines));
    QJsonArray entries;
    for (const auto& e : list.entries) entries.append(entryJson(e));
    out.insert("entries", entries);
    return out;
}

// ---- resourcepack ---------------------------------------------------------------

const char* pairName(int pair) {
    // Indexed by pair number, so the order must follow the Pack constants, and PackIntroSound has
    // to be the index of the last name.
    static const char* names[] = {"startBackground", "toolPanel", "studyBackground", "monitorBackground",
                                  "tallStartBackground", "tallToolPanel", "tallStudyBackground",
                                  "tallMonitorBackground", "noise", "introPicture", "introSound"};
    return pair >= 0 && pair <= PackIntroSound ? names[pair] : "unused";
}

// The pictures are the pairs below PackNoise and, apart from them, the intro picture; the sounds
// are excluded.
bool isPicturePair(int pair) { return (pair >= 0 && pair < PackNoise) || pair == PackIntroPicture; }

// No magic: a pack is recognised by its name, or by a directory whose used
// pairs all point behind it and inside the file.
bool looksLikeResourcePack(const fs::path& file, const Bytes& head) {
    // The name alone is enough, even for a file too short for a directory. inspectResourcePack
    // then gives the reason it cannot be read.
    if (gbkEqualsNoCase(file.filename().string(), "DefaultTitle.zelk")) return true;
    std::int64_t size = fileSizeOf(file);
    if (size < static_cast<std::int64_t>(kResourcePackDirectorySize) || head.size() < kResourcePackDirectorySize)
        return false;
    // Built from the directory bytes only: enough for range(), which is all this test asks for.
    ResourcePack pack = ResourcePack::fromBytes(Bytes(head.begin(), head.begin() + kResourcePackDirectorySize));
    int used = 0;
    for (int pair = 0; pair < kResourcePackPairs; ++pair) {
        ResourceRange r = pack.range(pair);
        // An unused pair is skipped first, because its offset of 0 would fail the next test.
        if (r.size == 0) continue;
        // Added in 64 bits: offset 4294967000 plus size 1000 would wrap to 704 in 32 bits and seem
        // to lie inside the file.
        if (r.offset < kResourcePackDirectorySize || static_cast<std::uint64_t>(r.offset) + r.size > static_cast<std::uint64_t>(size))
            return false;
        ++used;
    }
    // A directory of nothing but zeros skips every pair and breaks no rule, so at least one used
    // pair is required.
    return used > 0;
}

QJsonObject inspectResourcePack(const fs::path& file, const Args&) {
    ResourcePack pack;
    if (!pack.open(file)) throw ToolError("shorter than the 888-byte directory: a missing pack");
    QJsonObject out;
    out.insert("size", static_cast<qint64>(fileSizeOf(file)));
    QJsonArray pairs;
    for (int pair = 0; pair < kResourcePackPairs; ++pair) {
        ResourceRange r = pack.range(pair);
        // Stricter than the size test in looksLikeResourcePack: a pair with an offset but no size
        // is still listed, which makes odd entries visible.
        if (r.offset == 0 && r.size == 0) continue;
        QJsonObject o = rangeJson(r.offset, r.size);
        o.insert("pair", pair);
        o.insert("content", pairName(pair));
        // Found out by actually reading the pair, not by comparing its offset and size here.
        o.insert("inside", pack.read(pair).has_value());
        if (isPicturePair(pair)) {
            QImage image;
            // The image stays null when nothing could be loaded, and pictureJson then reports
            // decodes: false.
            pack.loadPicture(pair, image);
            o.insert("picture", pictureJson(image));
        }
        pairs.append(o);
    }
    out.insert("pairs", pairs);
    return out;
}

// Static initialisation makes both kinds known before runInspect searches the list. The second is
// registered only if the first call returned true.
const bool registered = registerInspector({"booklist", 10, looksLikeBookList, inspectBookList}) &&
                        registerInspector({"resourcepack", -10, looksLikeResourcePack, inspectResourcePack});

}  // namespace
}  // namespace zelk::tool
