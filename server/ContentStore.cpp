/*
 * Turns a content folder into what the client fetches: the catalogue as tagged lines, the noise
 * list, the banner and the paths of files that may be sent. load fills the categories and the
 * lesson titles, and the reply methods then read them without a lock, so load must come first and
 * must not run beside them. File names pass through resolve, which load uses for the book lists
 * and noiseListReply for its entries. Names from the JSON become one-line GBK before they are
 * stored, because a reply is split by line.
 */
#include "ContentStore.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <set>
#include <system_error>

#include "common/AppDir.h"
#include "common/Bytes.h"
#include "common/Files.h"
#include "common/Gbk.h"
#include "library/BookList.h"

namespace zelk::service {
namespace {

constexpr std::uint64_t kMaxDescription = 4u << 20;
constexpr int kMaxDepth = 16;

// Text for one tagged line: a line break would start a new line in the reply.
std::string oneLine(std::string s) {
    std::replace_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
    return s;
}

// Line breaks are replaced after the conversion, byte by byte; this cannot split a character, as
// the second byte of a GBK pair is 0x40 or higher.
std::string gbkText(const QJsonValue& v) { return oneLine(utf8ToGbkLossy(v.toString().toStdString())); }

// Accepts a JSON number or a string. The number 5.0006 gives "5.0006", but 1.10 gives "1.1", so a
// version whose last zero matters has to be written as a string. Missing, empty or other values
// give the fallback.
std::string numberText(const QJsonValue& v, const char* fallback) {
    if (v.isDouble()) {
        QString s = QString::number(v.toDouble(), 'g', 10);
        return s.toStdString();
    }
    if (v.isString() && !v.toString().isEmpty()) return oneLine(v.toString().toStdString());
    return fallback;
}

// Pads to four digits and never cuts: 42 gives "0042", 12345 stays as it is.
std::string listIdDigits(std::int32_t id) {
    std::string s = std::to_string(id);
    while (s.size() < 4) s.insert(s.begin(), '0');
    return s;
}

// Flattens the nested categories of the JSON into out, a parent before its children. load must
// fill reserved before the first call of category, and after a false return error holds the reason
// while out may hold part of the tree.
struct Parser {
    std::vector<CatalogueCategory>& out;
    std::set<std::int32_t> reserved;  // explicit ids, so that generated ones never collide
    std::set<std::int32_t> ids;       // ids taken so far
    std::int32_t nextId = 1;
    std::string error;

    // With the explicit ids 1 and 3 in the file, categories without an id get 2, then 4. An id
    // that is not a whole number becomes -1, which category refuses.
    std::int32_t takeId(const QJsonObject& o) {
        if (o.contains("id")) return static_cast<std::int32_t>(o.value("id").toInt(-1));
        while (reserved.count(nextId) || ids.count(nextId)) ++nextId;
        return nextId++;
    }

    bool book(const QJsonObject& o, CatalogueBook& b) {
        b.listId = static_cast<std::int32_t>(o.value("listId").toInt(0));
        b.name = gbkText(o.value("title"));
        b.version = numberText(o.value("edition"), "1");
        b.minClient = numberText(o.value("minClient"), "5.0006");
        b.webBook = o.value("webBook").toBool(false);
        std::string list = o.value("list").toString().toStdString();
        // Only the last part of the path is kept, so "lists/List0042.zelk" is stored as
        // "List0042.zelk"; resolve adds the folder again.
        auto slash = list.find_last_of('/');
        b.listFile = slash == std::string::npos ? list : list.substr(slash + 1);
        if (b.listId <= 0 || b.listId > 9999999) return fail("a book needs a positive listId");
        if (!b.webBook && !isServableName(b.listFile)) return fail("book " + std::to_string(b.listId) + ": bad list name");
        return true;
    }

    // Checks and stores one category, then its sub-categories with this one as parent. The first
    // bad entry ends the whole parse, as false is passed up through each level.
    bool category(const QJsonObject& o, std::int32_t parent, int depth) {
        if (depth > kMaxDepth) return fail("categories nested too deeply");
        CatalogueCategory c;
        c.id = takeId(o);
        if (c.id <= 0 || !ids.insert(c.id).second) return fail("category ids must be positive and unique");
        // An explicit "parent" overrides the nesting, so the stored parents need not form a tree;
        // emitLevel limits its depth for that reason.
        c.parent = o.contains("parent") ? static_cast<std::int32_t>(o.value("parent").toInt(0)) : parent;
        c.name = gbkText(o.value("name"));
        for (const QJsonValue& bv : o.value("books").toArray()) {
            CatalogueBook b;
            if (!book(bv.toObject(), b)) return false;
            c.books.push_back(std::move(b));
        }
        out.push_back(std::move(c));
        // Copied as a value because the recursion appends to out, which may move its elements to
        // new memory.
        std::int32_t self = out.back().id;
        for (const QJsonValue& cv : o.value("categories").toArray())
            if (!category(cv.toObject(), self, depth + 1)) return false;
        return true;
    }

    bool fail(std::string why) {
        error = std::move(why);
        return false;
    }
};

// Writes one line such as "<BookID>42" with CR LF and no closing tag. The line end closes the
// value, so value must not contain a line break.
void appendTag(std::string& out, const char* key, const std::string& value) {
    out += '<';
    out += key;
    out += '>';
    out += value;
    out += "\r\n";
}

}  // namespace

bool isServableName(std::string_view name) {
    if (name.empty() || name.size() > 100 || name.front() == '.' || !isPlainFileName(name)) return false;
    // The ranges are spelled out rather than left to isalnum, so the answer does not change with
    // the locale, and bytes of GBK or UTF-8 characters are refused.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' ||
               c == '.';
    });
}

// A new ContentFolder value needs its own case here: with the empty name resolve would search the
// content root itself.
const char* folderName(ContentFolder folder) {
    switch (folder) {
        case ContentFolder::Lists: return "lists";
        case ContentFolder::Lessons: return "lessons";
        case ContentFolder::Words: return "words";
        case ContentFolder::Noise: return "noise";
    }
    return "";
}

bool ContentStore::load(const fs::path& root, std::string* error) {
    std::error_code ec;
    // The stored root is absolute and free of links, so later changes of the working directory do
    // not matter.
    root_ = fs::canonical(root, ec);
    if (ec || !fs::is_directory(root_)) {
        if (error) *error = "content folder not found";
        return false;
    }
    categories_.clear();
    auto data = readFile(root_ / "catalogue.json", kMaxDescription);
    if (!data) return true;  // a folder without a catalogue serves files and an empty catalogue
    QJsonParseError pe;
    QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray(reinterpret_cast<const char*>(data->data()), static_cast<qsizetype>(data->size())), &pe);
    if (!doc.isObject()) {
        if (error) *error = "catalogue.json: " + pe.errorString().toStdString();
        return false;
    }
    Parser p{categories_, {}, {}, 1, {}};
    // First pass: collects the explicit ids of the whole tree before any id is generated. It uses
    // its own stack instead of recursion because the depth is not checked until category runs.
    std::vector<QJsonObject> stack;
    for (const QJsonValue& v : doc.object().value("categories").toArray()) stack.push_back(v.toObject());
    while (!stack.empty()) {
        QJsonObject o = stack.back();
        stack.pop_back();
        if (o.contains("id")) p.reserved.insert(static_cast<std::int32_t>(o.value("id").toInt(-1)));
        for (const QJsonValue& v : o.value("categories").toArray()) stack.push_back(v.toObject());
    }
    for (const QJsonValue& v : doc.object().value("categories").toArray()) {
        if (!p.category(v.toObject(), 0, 0)) {
            if (error) *error = "catalogue.json: " + p.error;
            // Drops the categories parsed before the error, so a failed load does not leave half a
            // catalogue.
            categories_.clear();
            return false;
        }
    }
    // The lessons' titles, for the pages that list recordings by lesson.
    lessonTitles_.clear();
    for (const CatalogueCategory& c : categories_)
        for (const CatalogueBook& b : c.books) {
            if (b.webBook) continue;
            auto path = resolve(ContentFolder::Lists, b.listFile);
            if (!path) continue;
            // A book list that is missing or cannot be read costs only its lesson titles; the load
            // still succeeds.
            BookListParse parsed = readBookListFile(*path);
            if (parsed.status != BookListStatus::Ok) continue;
            // emplace keeps the first title when several lists name the same lesson.
            for (const LessonEntry& e : parsed.list.entries) lessonTitles_.emplace(e.lessonId, oneLine(e.title));
        }
    return true;
}

std::string ContentStore::lessonTitle(std::int32_t lessonId) const {
    auto it = lessonTitles_.find(lessonId);
    return it == lessonTitles_.end() ? std::string() : it->second;
}

// Returns the first match in catalogue order. The pointer leads into categories_ and is void after
// the next load.
const CatalogueBook* ContentStore::book(std::int32_t listId) const {
    for (const CatalogueCategory& c : categories_)
        for (const CatalogueBook& b : c.books)
            if (b.listId == listId) return &b;
    return nullptr;
}

// Writes the categories below parent, then the books of parent itself. The depth limit ends the
// recursion when explicit parents form a loop, such as two categories that name each other.
void ContentStore::emitLevel(std::string& out, std::int32_t parent, const std::string& base, int depth) const {
    if (depth > kMaxDepth) return;
    for (const CatalogueCategory& c : categories_) {
        if (c.parent != parent) continue;
        appendTag(out, "TypeName", c.name);
        appendTag(out, "TypeID", std::to_string(c.id));
        appendTag(out, "ParentID", std::to_string(c.parent));
        // Example: category 1 has a book and a child 2. A request for the top gives the lines of
        // 1, then those of 2, then the book of 1; the books of 2 follow only when the client asks
        // for 2.
        bool hasChildren = std::any_of(categories_.begin(), categories_.end(),
                                       [&](const CatalogueCategory& k) { return k.parent == c.id; });
        // The client opens only nodes without children, so a category that
        // has sub-categories must bring its own books along with them.
        if (hasChildren) emitLevel(out, c.id, base, depth + 1);
    }
    for (const CatalogueCategory& c : categories_) {
        if (c.id != parent) continue;
        for (const CatalogueBook& b : c.books) {
            appendTag(out, "BookID", std::to_string(b.listId));
            appendTag(out, "BookName", b.name);
            appendTag(out, "BookType", std::to_string(c.id));
            appendTag(out, "BookVersion", b.version);
            appendTag(out, "BookCurVersion", b.minClient);
            // Web book 42 leads to base + "/zelk_ForProduct/WebBook0042.asp"; other books lead to
            // their file under /lists/.
            appendTag(out, "BookInfoFile", b.webBook ? base + "/zelk_ForProduct/WebBook" + listIdDigits(b.listId) + ".asp"
                                                     : base + "/lists/" + b.listFile);
        }
    }
}

std::string ContentStore::catalogueReply(std::int32_t typeId, const std::string& base) const {
    std::string out;
    // -1 and 0 both mean the top. No category can have id 0, so the top level itself brings no
    // books.
    emitLevel(out, typeId == -1 ? 0 : typeId, base, 0);
    return out;
}

std::string ContentStore::noiseListReply(const std::string& base) const {
    auto data = readFile(root_ / "noise" / "NoiseList.txt", 1u << 20);
    if (!data) return {};
    std::string out;
    for (const std::string& line : splitLines(std::string(data->begin(), data->end()))) {
        auto close = line.find(']');
        // Skips lines without a label in brackets; close == 1 is the empty label "[]".
        if (line.empty() || line[0] != '[' || close == std::string::npos || close == 1) continue;
        std::string file = line.substr(close + 1);
        if (!resolve(ContentFolder::Noise, file)) continue;  // only files we can actually serve
        // "[rain]rain.wav" becomes "[rain]" + base + "/noise/rain.wav". The name stays as the list
        // spells it, since resolve finds the file again whatever its case.
        out += line.substr(0, close + 1) + base + "/noise/" + file + "\r\n";
    }
    return out;
}

std::optional<fs::path> ContentStore::resolve(ContentFolder folder, std::string_view name) const {
    if (!isServableName(name)) return std::nullopt;
    fs::path dir = root_ / folderName(folder);
    std::error_code ec;
    fs::path candidate = dir / std::string(name);
    if (!fs::exists(candidate, ec)) {
        // The content was written on a case-sensitive disk; the client's names
        // come from a case-insensitive world.
        candidate.clear();
        // An exact name was tried first, so this scan runs only on a miss. If several names differ
        // only in case, the first in directory order is taken. A folder that cannot be read gives
        // an empty loop and so nullopt.
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            std::string n = entry.path().filename().string();
            if (gbkEqualsNoCase(n, name)) {
                candidate = entry.path();
                break;
            }
        }
        if (candidate.empty()) return std::nullopt;
    }
    // A link inside the folder must not lead out of it.
    fs::path real = fs::canonical(candidate, ec);
    // This call overwrites ec, but a failure of the one before is still caught: it leaves real
    // empty, and the parent of an empty path is not realDir. Comparing the direct parent also
    // keeps out files in subfolders.
    fs::path realDir = fs::canonical(dir, ec);
    if (ec || real.parent_path() != realDir || !fs::is_regular_file(real, ec)) return std::nullopt;
    return real;
}

std::string ContentStore::bannerMessage() const {
    auto data = readFile(root_ / "banner.txt", 64u << 10);
    if (!data) return {};
    auto lines = splitLines(std::string(data->begin(), data->end()));
    // Only the first line counts; the rest of the file is ignored.
    return lines.empty() ? std::string() : utf8ToGbkLossy(lines.front());
}

}  // namespace zelk::service
