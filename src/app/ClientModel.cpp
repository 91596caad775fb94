#include "app/ClientModel.h"

#include <utility>

#include "common/Files.h"
#include "common/Log.h"
#include "library/DamagedFiles.h"
#include "library/LessonLibrary.h"
#include "library/ServiceDefaults.h"
#include "library/WordRecords.h"
#include "review/ReviewFile.h"

namespace zelk {

std::string mainWindowCaption() { return serviceHosts().userService; }

namespace {
// The engine's clock as it is at each reading: tests install theirs after
// the model exists.
class EngineClock final : public Clock {
public:
    DateTime now() const override { return appClock().now(); }
};
const EngineClock kEngineClock;
}  // namespace

ClientModel::ClientModel(AppDir dir, CredentialStore* credentials)
    : appDir(dir), settingsFile(dir, credentials), studyFile(dir),
      store(dir.path("User/cookies.txt"), serviceHosts().userService), dictionary(dir),
      review(dir.path(kReviewFileName), kEngineClock, reviewRandom) {}

bool ClientModel::setUp() {
    folders = prepareDataFolders(appDir);
    if (!folders.ok) {
        lastMessage = "cannot create temp/temp.zelk";
        return false;
    }
    // Damaged learner files are kept aside by their readers; the learner
    // is told of each once, at the first activation.
    std::vector<FileDamage> damages;
    auto note = [&damages](FileDamage d) {
        if (!d.file.empty()) damages.push_back(std::move(d));
    };
    FileDamage damage;
    settings = settingsFile.LoadLearnerSettings(&damage);
    note(std::exchange(damage, {}));

    words.recordsFile = appDir.path("User/user.whr");
    if (!LoadWordRecords(words.recordsFile, words.table, &damage)) logWarning("word records unreadable; started empty");
    note(std::exchange(damage, {}));

    defaultList = readDefaultBookList(appDir, &damage);
    note(std::exchange(damage, {}));
    if (pack.open(appDir.path("lib/DefaultTitle.zelk"))) extractNoiseIfMissing(appDir, pack);

    library.dataFiles = settings.dataFiles;
    loadLessonLibrary(library, appDir, defaultList.loaded ? defaultList.list.entries : std::vector<LessonEntry>{},
                      &damages);
    settings.dataFiles = library.dataFiles;
    const std::string studyMessage = studyFile.LoadStudyRecords(library, &damage);
    note(std::exchange(damage, {}));
    // A damaged file keeps the records read before the damage; the next save writes them whole.
    if (bestSubScores.load(appDir.path(prosody::kBestSubScoresFile)) == prosody::BestSubScoreFile::Load::Damaged)
        logWarning("best sub-scores partly unreadable; the readable ones kept");
    if (!review.load()) {
        logWarning("review file unreadable (", review.error(), "); started empty");
        startNotices.push_back("复习记录文件已损坏，已另存为 review.dat.damaged，复习计划重新开始。");
    }
    for (const FileDamage& d : damages) startNotices.push_back(damagedFileNotice(appDir, d));
    if (!studyMessage.empty()) {
        lastMessage = studyMessage;
        startNotices.push_back(studyMessage);
    }

    const ReadSettingFn read = [this](std::string_view k) { return store.ReadSetting(k); };
    const WriteSettingFn write = [this](std::string_view k, std::string_view v) { store.WriteSetting(k, v); };
    signIn = TakeUpLogin(settings.savedSignIn, read, write);
    return true;
}

// The callback captures this model, so the returned environment must not outlive it. The list id
// is read when the callback runs, not when the environment is made.
BookListEnv ClientModel::bookListEnv() {
    BookListEnv env;
    env.appDir = appDir;
    env.loadWordFile = [this](const fs::path& file) {
        return LoadWordFile(words, file, static_cast<std::uint16_t>(books.list.listId));
    };
    return env;
}

void ClientModel::selectList(int mode, const fs::path& path) {
    // selectBookList works on servers, so the saved media server goes in before the call and
    // whatever it holds afterwards goes back to the settings.
    servers.media = settings.mediaServer;
    selectBookList(mode, path, books, bookListEnv(), library, servers);
    settings.mediaServer = servers.media;
}

std::string ClientModel::saveSettingsAndStudy() {
    settings.dataFiles = library.dataFiles;
    std::string first = settingsFile.SaveLearnerSettings(settings);
    std::string study = studyFile.SaveStudyRecords(library, lessonStudy);
    // Written once there is something to keep (a learner who never took a
    // sentence gets no file).
    const fs::path bests = appDir.path(prosody::kBestSubScoresFile);
    if ((bestSubScores.size() > 0 || fileExists(bests)) && !bestSubScores.save(bests))
        logWarning("saving the best sub-scores failed");
    if (first.empty()) first = study;
    // The day's points and average of every lesson studied: the statistics
    // draw them over time (the study records hold only today's).
    for (const LessonTableEntry& lesson : library.lessons)
        if (lesson.study.level != 0)
            review.snapshotLesson(lesson.record.lessonId, lesson.study.points, lesson.study.averageScore);
    if (!review.save() && first.empty()) first = saveFailureMessage(errno, kMsgCannotSaveReviews);
    if (!first.empty()) {
        lastMessage = first;
        logWarning("saving learner files failed");
    }
    return first;
}

bool ClientModel::saveWordRecords() {
    if (SaveWordRecords(words.recordsFile, words.table)) return true;
    // A missing file or one kept as it is was never to be written: no message.
    if (fileExists(words.recordsFile) && !words.table.keepFileAsIs) {
        lastMessage = saveFailureMessage(errno, kMsgCannotSaveWordRecords);
        wordSaveMessage = lastMessage;
    }
    return false;
}

// Returns false and changes nothing in the model when no web login is waiting.
bool ClientModel::pickUpWebLogin() {
    const ReadSettingFn read = [this](std::string_view k) { return store.ReadSetting(k); };
    const WriteSettingFn write = [this](std::string_view k, std::string_view v) { store.WriteSetting(k, v); };
    auto record = PickUpWebLogin(read, write);
    if (!record) return false;
    signIn = *record;
    settings.savedSignIn = *record;
    settings.dataFiles = library.dataFiles;
    // A failed write only leaves its message: the member is signed in for this run, so the result
    // is still true.
    if (auto m = settingsFile.SaveLearnerSettings(settings); !m.empty()) lastMessage = m;
    return true;
}

}  // namespace zelk
