#include "library/NamedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "common/Files.h"
#include "common/Gbk.h"
#include "common/Log.h"
#include "library/LessonDataFile.h"
#include "library/LessonLibrary.h"

namespace zelk {
namespace {

constexpr std::string_view kLinkScheme = "zelk://";

bool isLink(const std::string& text) {
    return text.size() >= kLinkScheme.size() && gbkEqualsNoCase(text.substr(0, kLinkScheme.size()), kLinkScheme);
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// The library already has this lesson in this or a newer version.
bool installedCopyIsCurrent(const LessonLibrary& library, const LessonEntry& entry) {
    return std::any_of(library.lessons.begin(), library.lessons.end(), [&](const LessonTableEntry& l) {
        return l.record.lessonId == entry.lessonId && l.version >= entry.version;
    });
}

// Copies the named file to Download/<name>. The copy goes to a side file
// first and replaces the installed one only when complete, so a failed copy
// never costs the learner the older lesson file.
bool installDataFile(const NamedFileContext& context, const fs::path& source, const LessonEntry& entry,
                     fs::path& installed) {
    installed = context.appDir.path("Download\\" + entry.fileName);
    if (sameFile(source, installed)) return false;  // a file cannot replace itself
    fs::path part = installed;
    part += ".part";
    if (!copyFile(source, part)) {
        logWarning("cannot copy ", source.string(), " to ", part.string());
        removeFile(part);
        return false;
    }
    if (!installPartDurably(part, installed)) {
        logWarning("cannot install ", installed.string(), ": ", std::strerror(errno));
        removeFile(part);
        return false;
    }
    // The old speed data belongs to the replaced file; it is made again when
    // the lesson is first opened.
    fs::path speed = speedDataFileFor(installed);
    if (!sameFile(source, speed) && !removeFile(speed)) logWarning("cannot remove stale ", speed.string());
    return true;
}

void enterInLearnerList(NamedFileContext& context, const LessonEntry& entry, NamedFileOutcome& outcome) {
    BookList& list = *context.list;
    const fs::path myList = context.appDir.path("Lib\\MyList.zelk");
    if (!loadBookList(list, myList, context.env)) list = emptyLearnerList();
    const bool present = std::any_of(list.entries.begin(), list.entries.end(),
                                     [&](const LessonEntry& e) { return e.lessonId == entry.lessonId; });
    if (!present) {
        if (list.entries.size() >= static_cast<std::size_t>(kMaxBookListEntries)) {
            outcome.listFull = true;
        } else {
            list.entries.push_back(entry);
            outcome.entryAdded = true;
            outcome.listSaved = saveBookList(list, myList);
        }
    }
    list.path = myList.string();
}

}  // namespace

std::optional<LessonEntry> inspectDataFile(const fs::path& path) {
    std::string why;
    auto trailer = readDataFileTrailer(path, &why);
    if (!trailer) {
        logDebug(path.string(), " is not a lesson data file: ", why);
        return std::nullopt;
    }
    if (trailer->lessons.empty()) return std::nullopt;
    LessonEntry entry;
    entry.lessonId = trailer->lessons.front().lessonId;
    entry.title = trailer->header.title.substr(0, kEntryTitleCapacity);
    entry.version = trailer->header.version;
    entry.sizeKb = static_cast<std::int32_t>(std::min<std::uint64_t>(trailer->fileSize / 1024, INT32_MAX));
    entry.fileName = dataFileNameForLessonId(entry.lessonId);
    // The name is made from ID bytes of an outside file: it must stay a file in Download/.
    if (!isPlainFileName(entry.fileName) || entry.fileName.size() > kEntryFileNameCapacity) {
        logWarning(path.string(), ": lesson ID ", entry.lessonId, " makes no usable file name");
        return std::nullopt;
    }
    return entry;
}

NamedFileOutcome openNamedFile(NamedFileContext& context, bool fromOutside, const fs::path& path) {
    NamedFileOutcome outcome;
    if (fromOutside && isLink(path.string())) return outcome;
    if (!fileExists(path)) return outcome;

    if (auto entry = inspectDataFile(path)) {
        if (!context.library || !installedCopyIsCurrent(*context.library, *entry)) {
            fs::path installed;
            if (!installDataFile(context, path, *entry, installed)) return outcome;
            outcome.installed = true;
            if (context.convertLesson) context.convertLesson(installed);
        }
        enterInLearnerList(context, *entry, outcome);
        outcome.ok = true;
        return outcome;
    }
    outcome.ok = loadBookList(*context.list, path, context.env);
    return outcome;
}

}  // namespace zelk
