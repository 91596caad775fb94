// Inspectors of the dictionary index, the word files and the learner's word table.
#include <QJsonArray>
#include <algorithm>
#include <cctype>

#include "Tool.h"
#include "common/AppDir.h"
#include "common/Files.h"
#include "common/Gbk.h"
#include "dictionary/Dictionary.h"
#include "library/WordFile.h"
#include "library/WordRecords.h"

namespace zelk::tool {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 can be as plain char. Only the file name is used, so folder names cannot affect
// the result.
std::string lowerName(const fs::path& p) {
    std::string s = p.filename().string();
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The length is compared first; for a string shorter than the tail, the subtraction would wrap
// around to a huge position.
bool endsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

QJsonObject indexEntryJson(const DictIndexEntry& e) {
    return {{"headword", jsonText(e.headword)}, {"offset", e.offset}, {"length", e.length}};
}

QJsonArray linesJson(const std::vector<std::string>& lines) {
    QJsonArray a;
    for (const auto& l : lines) a.append(jsonText(l));
    return a;
}

// ---- dictionary ---------------------------------------------------------------

QJsonObject inspectDictionary(const fs::path& file, const Args& args) {
    // The library is expected beside the index under the same base name: words.idx leads to
    // words.lib.
    fs::path library = file;
    library.replace_extension(".lib");
    // A bare file name has an empty parent path, so the current folder is put in its place for the
    // search.
    fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    library = resolveNoCase(folder, library.filename().string());
    Dictionary dict(file, library);
    auto summary = dict.summary();
    if (!summary) throw ToolError("cannot open " + file.string());

    QJsonObject out;
    out.insert("count", summary->storedCount);
    out.insert("usableCount", static_cast<qint64>(summary->usableCount));
    out.insert("library", QString::fromStdString(library.filename().string()));
    // A library that is not there does not end the inspection at this point; it is only reported.
    out.insert("libraryPresent", fileExists(library));
    // Either key is left out when the summary has no such entry.
    if (summary->first) out.insert("first", indexEntryJson(*summary->first));
    if (summary->last) out.insert("last", indexEntryJson(*summary->last));

    if (auto word = args.value("--lookup")) {
        // The argument is UTF-8 but the lookup works on GBK. A word that cannot be converted could
        // not be looked up at all, hence a usage error and not a plain miss.
        auto gbk = utf8ToGbk(*word);
        if (!gbk) throw UsageError("--lookup WORD has no GBK form");
        QJsonObject lookup;
        // Has to run before currentEntry, currentEntryLines and nearbyList, which are read from
        // the same object to describe its result.
        int result = dict.LookupWord(*gbk);
        lookup.insert("word", QString::fromStdString(*word));
        lookup.insert("result", result);
        if (result == kLookupFound) {
            lookup.insert("entry", indexEntryJson(dict.currentEntry()));
            // When the entry's text cannot be had, the text key is missing while the entry is
            // still shown.
            if (auto lines = dict.currentEntryLines()) lookup.insert("text", linesJson(*lines));
        } else {
            // Any other result lists the neighbouring entries instead, so a miss still shows where
            // the search ended up.
            QJsonArray nearby;
            for (const auto& e : dict.nearbyList()) nearby.append(indexEntryJson(e));
            lookup.insert("nearby", nearby);
        }
        out.insert("lookup", lookup);
    }
    return out;
}

// ---- word file ------------------------------------------------------------------

QJsonObject inspectWordFile(const fs::path& file, const Args&) {
    std::string why;
    auto words = readWordFile(file, &why);
    if (!words) throw ToolError(file.string() + ": " + why);
    // The header is read once more in raw form, so the stored figures can be set against what
    // readWordFile made of the file.
    auto head = readFileAt(file, 0, kWordFileHeaderSize);
    ByteReader h(*head);
    QJsonObject out;
    // The next three reads depend on their order: count at byte 0, text offset at 4, text size at
    // 8. Swapping the lines would swap the values.
    out.insert("storedCount", h.i32());
    out.insert("textOffset", static_cast<qint64>(h.u32()));
    out.insert("textSize", static_cast<qint64>(h.u32()));
    out.insert("fileSize", static_cast<qint64>(words->fileSize));
    out.insert("lineCount", static_cast<qint64>(words->lines.size()));
    out.insert("droppedRecords", words->droppedRecords);
    QJsonArray records;
    for (std::size_t k = 0; k < words->records.size(); ++k) {
        const WordRecord& r = words->records[k];
        // Records are numbered from 1, so index 0 appears as record 1. The lines array gives the
        // line numbers from which the three texts above it were fetched.
        records.append(QJsonObject{{"record", static_cast<qint64>(k + 1)},
                                   {"lessonId", r.lessonId},
                                   {"word", jsonText(words->line(r.wordLine))},
                                   {"phonetic", jsonText(words->line(r.phoneticLine))},
                                   {"meaning", jsonText(words->line(r.meaningLine))},
                                   {"lines", QJsonArray{r.wordLine, r.phoneticLine, r.meaningLine}},
                                   {"soundOffset", r.soundOffset},
                                   {"soundSize", r.soundLength},
                                   {"soundInFile", words->soundInFile(r)}});
    }
    out.insert("records", records);
    return out;
}

// ---- word records -----------------------------------------------------------------

QJsonObject inspectWordRecords(const fs::path& file, const Args&) {
    auto data = readFile(file);
    if (!data) throw ToolError("cannot read " + file.string());
    // Serves two purposes: without entries it holds the reason for the error, and with entries a
    // text left in it is passed on as a warning.
    std::string why;
    auto entries = decodeWordRecords(*data, &why);
    if (!entries) throw ToolError(file.string() + ": " + why);
    QJsonObject out;
    out.insert("count", static_cast<qint64>(entries->size()));
    if (!why.empty()) out.insert("warning", QString::fromStdString(why));
    QJsonArray list;
    for (const auto& e : *entries)
        list.append(QJsonObject{{"book", e.book},
                                {"lessonId", e.lessonId},
                                {"record", e.recordNumber},
                                {"inMyBank", e.inMyBank},
                                {"spellScore", e.spellScore},
                                {"meaningScore", e.meaningScore},
                                {"key", jsonText(e.key)}});
    out.insert("entries", list);
    QJsonArray books;
    // The books are gathered from the decoded entries, not read from the file separately.
    for (const auto& b : collectWordBooks(*entries)) books.append(QJsonObject{{"book", b.book}, {"owned", b.owned}});
    out.insert("wordBooks", books);
    return out;
}

// A lambda called on the spot during static initialisation. The results of the calls are not
// tested, so all three registrations are attempted whatever each one returns.
const bool registered = [] {
    // Goes by the extension alone and does not look at the content, as does the word record
    // inspector below.
    registerInspector({"dictionary", 10,
                       [](const fs::path& f, const Bytes&) { return endsWith(lowerName(f), ".idx"); },
                       inspectDictionary});
    // Word files share ".zelk" with lesson data files (RIFF) and book lists.
    registerInspector({"wordfile", 10,
                       [](const fs::path& f, const Bytes& head) {
                           // Compared in lower case, so Word01.ZELK matches too. Searching with
                           // rfind from position 0 tests the start of the name only.
                           std::string n = lowerName(f);
                           // The length test comes first, so the four bytes are read only if they
                           // exist. A lesson file whose name happens to begin with word is kept
                           // out by its RIFF tag.
                           bool riff = head.size() >= 4 && head[0] == 'R' && head[1] == 'I' && head[2] == 'F' && head[3] == 'F';
                           return n.rfind("word", 0) == 0 && endsWith(n, ".zelk") && !riff;
                       },
                       inspectWordFile});
    registerInspector({"wordrecords", 10,
                       [](const fs::path& f, const Bytes&) { return endsWith(lowerName(f), ".whr"); },
                       inspectWordRecords});
    return true;
}();

}  // namespace
}  // namespace zelk::tool
