/*
 * Reads the JSON files of the content folder into plain structures and refuses what breaks the
 * rules. loadContent goes through the books in name order, where a voice passes down from book to
 * lesson to role, then checks the catalogue against the books, and last indexes the lessons by
 * code. Faults are thrown as exceptions, and the file name is put in front on the way out.
 * lessonsOf uses that index, so it needs a Content that loadContent has finished.
 */
#include "Content.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "common/DateTime.h"

namespace zelk::kit {

namespace {

// An absent key or a value that is no string gives the fallback, whereas an empty string that is
// present is returned as empty.
std::string str(const QJsonObject& o, const char* key, const std::string& fallback = {}) {
    QJsonValue v = o.value(key);
    return v.isString() ? v.toString().toStdString() : fallback;
}

QJsonObject readJson(const fs::path& path) {
    QFile f(QString::fromStdString(path.string()));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.string());
    QJsonParseError err;
    QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    // The top level must be an object; a file holding just an array is refused as well.
    if (doc.isNull() || !doc.isObject())
        throw std::runtime_error(path.string() + ": " + err.errorString().toStdString());
    return doc.object();
}

// Fields that are not given keep the fallback's value. With speed 150 in the book and 120 in the
// lesson, a role without a speed speaks at 120.
Voice voiceOf(const QJsonObject& o, const Voice& fallback) {
    Voice v = fallback;
    v.name = str(o, "voice", v.name);
    v.speed = o.value("speed").toInt(v.speed);
    v.pitch = o.value("pitch").toInt(v.pitch);
    return v;
}

SourceSentence sentenceOf(const QJsonObject& o) {
    SourceSentence s;
    s.cls = str(o, "class", "paragraph");
    // The role wins when both are given: role 2 with number 5 gives 2, and neither gives 0.
    s.number = o.value("role").toInt(o.value("number").toInt(0));
    s.en = str(o, "en");
    s.zh = str(o, "zh");
    s.page = o.value("page").toInt(0);
    QJsonArray at = o.value("at").toArray();
    // A position with any other count of numbers is passed over and the default stays.
    if (at.size() == 2) s.at = {at[0].toInt(), at[1].toInt()};
    s.picture = str(o, "picture");
    if (s.en.empty()) throw std::runtime_error("a sentence without English text");
    return s;
}

SourceLesson lessonOf(const QJsonObject& o, const Voice& bookVoice) {
    SourceLesson l;
    l.code = str(o, "id");
    // The id is checked first, so the later messages can name the lesson by a well-formed code.
    auto id = lessonIdOf(l.code);
    if (!id) throw std::runtime_error("bad lesson id \"" + l.code + "\"");
    l.id = *id;
    l.type = str(o, "type", "dialogue");
    l.en = str(o, "en");
    l.zh = str(o, "zh");
    // The lesson's voice must be set before the roles are read, because it is their fallback.
    l.voice = voiceOf(o, bookVoice);
    for (const QJsonValue& r : o.value("roles").toArray())
        l.roles.push_back({str(r.toObject(), "name"), voiceOf(r.toObject(), l.voice)});
    for (const QJsonValue& s : o.value("sentences").toArray()) l.sentences.push_back(sentenceOf(s.toObject()));
    for (const QJsonValue& p : o.value("pages").toArray()) l.pages.push_back(str(p.toObject(), "scene"));
    l.tempo = o.value("tempo").toInt(100);
    for (const QJsonValue& c : o.value("chords").toArray()) l.chords.push_back(c.toString().toStdString());
    for (const QJsonValue& sv : o.value("sections").toArray()) {
        QJsonObject so = sv.toObject();
        SourceSection sec;
        sec.heading = str(so, "heading");
        sec.answerSeconds = so.value("answerSeconds").toInt(0);
        for (const QJsonValue& s : so.value("sentences").toArray()) sec.sentences.push_back(sentenceOf(s.toObject()));
        // Without this test a section with no prompt would fail, since sentenceOf throws on an
        // object that has no English text.
        if (so.contains("prompt")) sec.prompt = sentenceOf(so.value("prompt").toObject());
        for (const QJsonValue& qv : so.value("questions").toArray()) {
            QJsonObject qo = qv.toObject();
            SourceQuestion q;
            q.text = str(qo, "text");
            for (const QJsonValue& c : qo.value("choices").toArray()) q.choices.push_back(c.toString().toStdString());
            q.after = str(qo, "after");
            q.key = str(qo, "key");
            // A question without points counts for one.
            q.points = qo.value("points").toInt(1);
            q.hideWrong = qo.value("hideWrong").toBool(false);
            if (q.choices.size() > 5) throw std::runtime_error(l.code + ": more than five choices");
            sec.questions.push_back(q);
        }
        l.sections.push_back(sec);
    }
    if (l.roles.size() > 4) throw std::runtime_error(l.code + ": more than four roles");
    return l;
}

// Takes an ISO date such as 2025-01-01 and gives the number encodeDate makes of it. Text that is
// no real date, like 2025-02-30, throws.
double versionOf(const std::string& text) {
    QDate d = QDate::fromString(QString::fromStdString(text), Qt::ISODate);
    if (!d.isValid()) throw std::runtime_error("bad version date \"" + text + "\"");
    return encodeDate(d.year(), d.month(), d.day());
}

}  // namespace

// Packs two capitals and four digits into one number: the letters fill the two upper bytes, the
// digits the lower half. "AB0012" gives 0x4142000C, from 0x41, 0x42 and 12. The highest number,
// 9999, is below 65536, so the digits cannot reach the letters. Any other form gives nullopt.
std::optional<std::int32_t> lessonIdOf(const std::string& code) {
    if (code.size() != 6 || !std::isupper(static_cast<unsigned char>(code[0])) ||
        !std::isupper(static_cast<unsigned char>(code[1])))
        return std::nullopt;
    if (!std::all_of(code.begin() + 2, code.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    // The checks above leave exactly four digits, so stoi can neither fail nor overflow.
    int number = std::stoi(code.substr(2));
    return static_cast<std::int32_t>((std::uint32_t(code[0]) << 24) | (std::uint32_t(code[1]) << 16) |
                                     std::uint32_t(number));
}

// The book's own lessons come first, then the included ones in the order given. The pointers lead
// into the loaded books and hold as long as those do. An unknown code throws.
std::vector<const SourceLesson*> Content::lessonsOf(const SourceBook& book) const {
    std::vector<const SourceLesson*> out;
    for (const SourceLesson& l : book.lessons) out.push_back(&l);
    for (const std::string& code : book.include) {
        auto it = lessonsByCode.find(code);
        if (it == lessonsByCode.end()) throw std::runtime_error(book.file + ": no lesson " + code);
        out.push_back(it->second);
    }
    return out;
}

namespace {

// The tree must be one: unique ids and names, parents defined before their
// children, and every book's category in it.
void loadCatalogue(const QJsonObject& o, Content& content) {
    // Names by id serve the parent check, and the set of names serves the books' categories.
    std::map<int, std::string> names;
    std::set<std::string> used;
    for (const QJsonValue& v : o.value("categories").toArray()) {
        const QJsonObject c = v.toObject();
        SourceCategory cat;
        cat.id = c.value("id").toInt(0);
        cat.name = str(c, "name");
        cat.parent = c.value("parent").toInt(0);
        // A missing id, or one that is no number, reads as 0 and is refused here.
        if (cat.id <= 0 || cat.name.empty()) throw std::runtime_error("a category needs an id above 0 and a name");
        if (names.count(cat.id) || used.count(cat.name)) throw std::runtime_error("category " + cat.name + " given twice");
        // The category itself is entered after this test, so it cannot be its own parent, and no
        // loop can arise.
        if (cat.parent != 0 && !names.count(cat.parent))
            throw std::runtime_error("category " + cat.name + ": parent " + std::to_string(cat.parent) + " not defined before it");
        names[cat.id] = cat.name;
        used.insert(cat.name);
        content.categories.push_back(cat);
    }
    // Starts with the ids of the books, so that an entry can take neither a book's id nor that of
    // an earlier entry.
    std::set<std::int32_t> listIds;
    for (const SourceBook& b : content.books) listIds.insert(b.listId);
    for (const SourceBook& b : content.books)
        if (!used.count(b.category)) throw std::runtime_error(b.file + ": category " + b.category + " is not in the tree");
    for (const QJsonValue& v : o.value("books").toArray()) {
        const QJsonObject b = v.toObject();
        CatalogueEntry e;
        e.listId = b.value("listId").toInt(0);
        e.title = str(b, "title");
        e.category = str(b, "category");
        e.edition = b.value("edition").toInt(1);
        e.minClient = b.value("minClient").toDouble(0);
        e.webBook = b.value("webBook").toBool(false);
        e.sameAs = b.value("sameAs").toInt(0);
        if (e.listId <= 0 || e.listId > 9999 || e.title.empty()) throw std::runtime_error("a book needs a listId of 1..9999 and a title");
        // insert reports false for an id that is already in the set, so testing and entering are
        // one step.
        if (!listIds.insert(e.listId).second) throw std::runtime_error("listId " + std::to_string(e.listId) + " given twice");
        if (!used.count(e.category)) throw std::runtime_error(e.title + ": category " + e.category + " is not in the tree");
        // A web book has no list of its own. Other entries must name a real book, not another
        // entry, because buildAll copies that book's list.
        if (!e.webBook) {
            bool found = false;
            for (const SourceBook& sb : content.books) found = found || sb.listId == e.sameAs;
            if (!found) throw std::runtime_error(e.title + ": sameAs names no book");
        }
        content.catalogueEntries.push_back(e);
    }
}

}  // namespace

Content loadContent(const fs::path& contentDir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(contentDir / "books"))
        if (e.path().extension() == ".json") files.push_back(e.path());
    // The directory gives its files in no fixed order; sorting makes the order of the books the
    // same on each run.
    std::sort(files.begin(), files.end());
    Content content;
    for (const fs::path& f : files) {
        try {
            QJsonObject o = readJson(f);
            SourceBook b;
            b.file = f.filename().string();
            b.listId = o.value("listId").toInt(0);
            b.title = str(o, "title");
            b.category = str(o, "category");
            b.colour = str(o, "colour", "#2f6db5");
            b.version = versionOf(str(o, "version", "2025-01-01"));
            b.isDefault = o.value("default").toBool(false);
            // The book's voice starts from the defaults of Voice and must be known before the
            // lessons are read.
            Voice bookVoice = voiceOf(o, Voice{});
            for (const QJsonValue& c : o.value("include").toArray()) b.include.push_back(c.toString().toStdString());
            for (const QJsonValue& l : o.value("lessons").toArray()) b.lessons.push_back(lessonOf(l.toObject(), bookVoice));
            std::string words = str(o, "words");
            if (!words.empty()) {
                // The words are in a file of their own, but a fault in it is reported under the
                // book's name as well.
                QJsonObject w = readJson(contentDir / "words" / words);
                for (const QJsonValue& wv : w.value("words").toArray()) {
                    QJsonObject wo = wv.toObject();
                    b.words.push_back({str(wo, "lesson"), str(wo, "word"), str(wo, "zh")});
                }
            }
            content.books.push_back(std::move(b));
        } catch (const std::exception& e) {
            throw std::runtime_error(f.filename().string() + ": " + e.what());
        }
    }
    // The catalogue is optional. It is read after the last book, because its checks compare
    // categories and ids with all of them.
    if (fs::exists(contentDir / "catalogue.json")) {
        try {
            loadCatalogue(readJson(contentDir / "catalogue.json"), content);
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("catalogue.json: ") + e.what());
        }
    }
    // The index points into content.books, so it is filled when no more books are added; growing
    // the vectors later could leave the pointers dangling. emplace refuses a code that is already
    // there, which finds duplicates across books too.
    for (const SourceBook& b : content.books)
        for (const SourceLesson& l : b.lessons)
            if (!content.lessonsByCode.emplace(l.code, &l).second)
                throw std::runtime_error("lesson " + l.code + " defined twice");
    return content;
}

}  // namespace zelk::kit
