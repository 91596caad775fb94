#include "app/ClientModel.h"

#include "common/Log.h"
#include "library/LessonLibrary.h"
#include "library/ServiceDefaults.h"
#include "library/WordRecords.h"

namespace zelk {

std::string mainWindowCaption() { return serviceHosts().userService; }

ClientModel::ClientModel(AppDir dir, CredentialStore* credentials)
    : appDir(dir), settingsFile(dir, credentials), studyFile(dir),
      store(dir.path("User/cookies.txt"), serviceHosts().userService), dictionary(dir) {}

bool ClientModel::setUp() {
    folders = prepareDataFolders(appDir);
    if (!folders.ok) {
        lastMessage = "cannot create temp/temp.zelk";
        return false;
    }
    settings = settingsFile.LoadLearnerSettings();

    words.recordsFile = appDir.path("User/user.whr");
    if (!LoadWordRecords(words.recordsFile, words.table)) logWarning("word records unreadable; started empty");

    defaultList = readDefaultBookList(appDir);
    if (pack.open(appDir.path("lib/DefaultTitle.zelk"))) extractNoiseIfMissing(appDir, pack);

    library.dataFiles = settings.dataFiles;
    loadLessonLibrary(library, appDir, defaultList.loaded ? defaultList.list.entries : std::vector<LessonEntry>{});
    settings.dataFiles = library.dataFiles;
    if (auto message = studyFile.LoadStudyRecords(library); !message.empty()) {
        lastMessage = message;
        startNotices.push_back(message);
    }

    const ReadSettingFn read = [this](std::string_view k) { return store.ReadSetting(k); };
    const WriteSettingFn write = [this](std::string_view k, std::string_view v) { store.WriteSetting(k, v); };
    signIn = TakeUpLogin(settings.savedSignIn, read, write);
    return true;
}

BookListEnv ClientModel::bookListEnv() {
    BookListEnv env;
    env.appDir = appDir;
    env.loadWordFile = [this](const fs::path& file) {
        return LoadWordFile(words, file, static_cast<std::uint16_t>(books.list.listId));
    };
    return env;
}

void ClientModel::selectList(int mode, const fs::path& path) {
    servers.media = settings.mediaServer;
    selectBookList(mode, path, books, bookListEnv(), library, servers);
    settings.mediaServer = servers.media;
}

std::string ClientModel::saveSettingsAndStudy() {
    settings.dataFiles = library.dataFiles;
    std::string first = settingsFile.SaveLearnerSettings(settings);
    std::string study = studyFile.SaveStudyRecords(library, lessonStudy);
    if (first.empty()) first = study;
    if (!first.empty()) {
        lastMessage = first;
        logWarning("saving learner files failed");
    }
    return first;
}

bool ClientModel::saveWordRecords() { return SaveWordRecords(words.recordsFile, words.table); }

bool ClientModel::pickUpWebLogin() {
    const ReadSettingFn read = [this](std::string_view k) { return store.ReadSetting(k); };
    const WriteSettingFn write = [this](std::string_view k, std::string_view v) { store.WriteSetting(k, v); };
    auto record = PickUpWebLogin(read, write);
    if (!record) return false;
    signIn = *record;
    settings.savedSignIn = *record;
    settings.dataFiles = library.dataFiles;
    if (auto m = settingsFile.SaveLearnerSettings(settings); !m.empty()) lastMessage = m;
    return true;
}

}  // namespace zelk
