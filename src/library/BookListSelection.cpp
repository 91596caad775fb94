/*
 * Picks the book list file that becomes current, then derives the media server and the grid rows
 * from it. selectBookList tries its candidate files in order through loadBookList and only
 * afterwards calls chooseMediaServer and buildBookListRows, since both read the list just loaded.
 * The rows hold copied values and an index into the lesson table, so they go stale when the list
 * or the table changes. readDefaultBookList is a separate path that parses the default list into
 * its own result and, when given a damage record, first tries to repair the file on disk.
 */
#include "library/BookListSelection.h"

#include <algorithm>
#include <unordered_map>

#include "common/Files.h"
#include "common/Gbk.h"
#include "common/Log.h"
#include "library/DamagedFiles.h"
#include "library/ServiceDefaults.h"

namespace zelk {
namespace {

// The first max bytes of a GBK text, without splitting a two-byte character.
std::string gbkPrefix(const std::string& text, std::size_t max) {
    // end moves by whole characters, so the result can be shorter than max: 99 single bytes
    // followed by a two-byte character give 99 bytes for a max of 100. A lead byte with nothing
    // after it is dropped too.
    std::size_t end = 0;
    while (end < text.size()) {
        std::size_t step = isGbkLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
        if (end + step > max || end + step > text.size()) break;
        end += step;
    }
    return text.substr(0, end);
}

bool usableServer(const std::string& entry, const std::vector<std::string>& serverLines) {
    // The whole line is compared, so a server with a known label but a different remainder does
    // not count.
    return !serverLabel(entry).empty() && std::find(serverLines.begin(), serverLines.end(), entry) != serverLines.end();
}

bool loadFirst(BookList& list, const BookListEnv& env, bool& hasWords, std::initializer_list<fs::path> paths) {
    for (const fs::path& p : paths)
        if (loadBookList(list, p, env, &hasWords)) return true;
    return false;
}

}  // namespace

std::string serverLabel(const std::string& entry) {
    std::size_t open = entry.find('[');
    if (open == std::string::npos) return {};
    // The search starts behind the "[", so an earlier "]" is ignored: "a]b[c]d" gives "c". "[]x"
    // gives an empty label, which callers treat like none.
    std::size_t close = entry.find(']', open + 1);
    if (close == std::string::npos) return {};
    return entry.substr(open + 1, close - open - 1);
}

std::string chooseMediaServer(const std::string& fastest, const std::string& saved,
                              const std::vector<std::string>& serverLines) {
    std::string chosen;
    if (usableServer(fastest, serverLines))
        chosen = fastest;
    else if (usableServer(saved, serverLines))
        chosen = saved;
    else if (!serverLines.empty() && !serverLabel(serverLines.front()).empty())
        chosen = serverLines.front();
    else
        chosen = builtInFileServerLine(1);
    return chosen.substr(0, kMaxMediaServerBytes);
}

std::vector<BookListRow> buildBookListRows(const BookList& list, const LessonLibrary& library) {
    std::unordered_map<std::int32_t, std::size_t> firstByLessonId;
    firstByLessonId.reserve(library.lessons.size());
    for (std::size_t i = 0; i < library.lessons.size(); ++i)
        firstByLessonId.emplace(library.lessons[i].record.lessonId, i);  // keeps the first match

    std::vector<BookListRow> rows;
    rows.reserve(list.entries.size());
    for (const LessonEntry& entry : list.entries) {
        BookListRow row;
        row.lessonId = entry.lessonId;
        row.listId = list.listId;
        row.title = gbkPrefix(entry.title, kRowTitleBytes);
        row.fileName = entry.fileName;
        row.sizeKb = entry.sizeKb;
        // An entry without a match keeps the row's defaults, which mean not in the library.
        if (auto it = firstByLessonId.find(entry.lessonId); it != firstByLessonId.end()) {
            const LessonTableEntry& lesson = library.lessons[it->second];
            const StudyRecord& study = lesson.study;
            row.libraryIndex = static_cast<int>(it->second) + 1;
            row.state = kRowInLibrary;
            row.version = lesson.version;
            row.points = study.points;
            row.averageScore = study.averageScore;
            // A default TimeStamp becomes 0 directly, the row's value for none, instead of being
            // converted.
            row.lastStudy = study.lastStudy == TimeStamp{} ? 0 : toDateTime(study.lastStudy);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

DefaultBookList readDefaultBookList(const AppDir& appDir, FileDamage* damage) {
    DefaultBookList result;
    const fs::path path = appDir.path("Lib\\DefaultList.zelk");
    BookListParse p = readBookListFile(path);
    // A missing file is not damage and only leaves the result unloaded. Without a damage record
    // the file on disk is not touched.
    if (p.status != BookListStatus::Ok && fileExists(path) && damage) {
        // Damaged: what can be read replaces it (the old bytes kept aside),
        // or, when nothing can, it is moved aside and the start falls back
        // to the other lists.
        logWarning("default book list damaged: ", p.why);
        std::size_t kept = 0;
        auto bytes = readFile(path, kMaxBookListFileBytes);
        auto salvaged = bytes ? salvageBookList(*bytes, &kept) : std::nullopt;
        // The old bytes are copied before the salvaged ones are written, and without a copy
        // nothing is overwritten. Parsing again after the write makes p describe the file now on
        // disk; otherwise p keeps its failed status and the result stays unloaded.
        if (salvaged) {
            *damage = {"默认课程列表", path, "已读出 " + std::to_string(kept) + " 课并保留。", keepDamagedFile(path)};
            if (!damage->copy.empty() && writeFileAtomic(path, *salvaged)) p = readBookListFile(path);
        } else {
            *damage = {"默认课程列表", path, "其中的课程无法读出。", keepDamagedFile(path, true)};
        }
    }
    if (p.status == BookListStatus::Ok) {
        result.loaded = true;
        result.list = std::move(p.list);
        result.list.path = path.string();
    }
    return result;
}

void selectBookList(int mode, const fs::path& path, CurrentBookList& current, const BookListEnv& env,
                    const LessonLibrary& library, MediaServerState& servers) {
    const AppDir& dir = env.appDir;
    const fs::path currentList = dir.path("Lib\\CurrentList.zelk");
    const fs::path myList = dir.path("Lib\\MyList.zelk");
    const fs::path defaultList = dir.path("Lib\\DefaultList.zelk");
    BookList& list = current.list;
    bool& words = current.hasWords;
    // The existence checks only choose where the chain starts. A file that exists but fails to
    // load still passes on to the next, so a broken CurrentList leads to MyList and then to
    // DefaultList.
    if (mode == 0) {
        if (fileExists(currentList))
            loadFirst(list, env, words, {currentList, myList, defaultList});
        else if (fileExists(myList))
            loadFirst(list, env, words, {myList, defaultList});
        else
            loadFirst(list, env, words, {defaultList});
    } else if (mode == 2) {
        loadFirst(list, env, words, {path, defaultList});
    } else {
        loadFirst(list, env, words, {defaultList});
    }
    // The previous media server goes in as the saved choice and is then replaced by the result.
    servers.media = chooseMediaServer(servers.fastest, servers.media, list.fileServerLines);
    current.rows = buildBookListRows(list, library);
}

}  // namespace zelk
