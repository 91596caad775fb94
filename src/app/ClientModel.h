#pragma once
// What the client holds besides its windows: the data folder, the learner's
// settings, word and study records, the lesson library, the current book
// list and the open lesson. setUp() is the module set-up of a program start
// (before any window); saveAll() is what closing and returning to the book
// list write. No widgets here, so tests drive it directly.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/SettingsStore.h"
#include "common/AppDir.h"
#include "common/RandomSource.h"
#include "dictionary/Dictionary.h"
#include "library/BookListSelection.h"
#include "library/DataFolders.h"
#include "library/LearnerSettings.h"
#include "library/LibraryTypes.h"
#include "library/ResourcePack.h"
#include "library/StudyRecords.h"
#include "library/WordFile.h"
#include "prosody/BestSubScores.h"
#include "review/ReviewService.h"

namespace zelk {

class CredentialStore;

// The service's web site host: the main window's fixed caption and the
// address the settings store keeps its values under.
std::string mainWindowCaption();

inline constexpr const char* kMsgCannotSaveWordRecords = "无法保存单词记录";
inline constexpr const char* kMsgCannotSaveReviews = "无法保存复习记录";

class ClientModel {
public:
    // credentials may be null (no store: the member signs in again).
    ClientModel(AppDir appDir, CredentialStore* credentials);

    // Program start step 1, in the designed order. False when the client
    // cannot run (temp/temp.zelk could not be created).
    bool setUp();

    // Learner settings (with the data file list and the display flags
    // given), study records and word records. Returns the first message of
    // a failed save, empty when all were written.
    std::string saveSettingsAndStudy();
    // False when the word records were not written; wordSaveMessage then
    // holds what the learner is to read when the write itself failed (empty
    // when there was nothing to write to).
    bool saveWordRecords();
    std::string wordSaveMessage;

    BookListEnv bookListEnv();
    // selectBookList with this model's library and servers.
    void selectList(int mode, const fs::path& path = {});

    std::string readSetting(std::string_view key) const { return store.ReadSetting(key); }
    void writeSetting(std::string_view key, std::string_view value) { store.WriteSetting(key, value); }

    // The web-login pick-up: a member the web site signed in becomes the
    // current and saved sign-in, and the settings file is written.
    bool pickUpWebLogin();

    AppDir appDir;
    DataFolderSetup folders;
    LearnerSettingsFile settingsFile;
    LearnerSettings settings;
    WordTrainerData words;
    DefaultBookList defaultList;
    ResourcePack pack;
    StudyRecordFile studyFile;
    LessonLibrary library;
    SignInRecord signIn;
    SettingsStore store;
    CurrentBookList books;
    MediaServerState servers;
    OpenLesson lesson;
    LessonStudyData lessonStudy;
    prosody::BestSubScoreFile bestSubScores;  // beside the study records, saved with them
    Dictionary dictionary;  // Dict.idx / Dict.lib of the data folder, opened at each lookup
    // The review schedule of sentences and words (User/review.dat), on the
    // engine's clock, read in setUp() and written with the study records.
    SystemRandom reviewRandom;
    ReviewService review;
    std::string lastMessage;  // the latest failure text of set-up or saving (UTF-8)
    // What the learner must be told about the start (a damaged file kept
    // aside, a file that could not be made), in Chinese, UTF-8. Gathered
    // before any window exists; the main window shows each once.
    std::vector<std::string> startNotices;
};

}  // namespace zelk
