#pragma once
// The learner settings file User/user.ini (a binary file despite its name):
// options, the detection thresholds, the saved sign-in, the media server and
// the list of lesson data files. The member code of the saved sign-in is a
// credential: it is written empty here and kept in the credential store.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/AppDir.h"
#include "common/Bytes.h"
#include "library/LibraryTypes.h"

namespace zelk {

class CredentialStore;
struct FileDamage;

inline constexpr std::size_t kLearnerSettingsFixedSize = 2255;  // the list of data files follows

struct LearnerSettings {
    std::string unusedPath;  // offset 0, at most 200 bytes; kept as read
    std::int32_t discardedRecordingCount = 0;
    std::int32_t voiceThreshold = 500;  // sound energy that starts a take
    std::int32_t silenceTenths = 5;     // silence that ends a take, tenths of a second
    // ModeDisplayFlags for modes 1..8: {English shown, Chinese shown}.
    std::array<std::array<std::uint8_t, 2>, 8> modeDisplayFlags{
        {{1, 1}, {1, 1}, {0, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 0}, {1, 0}}};
    bool loopPlayback = false;
    bool autoFollow = true;
    bool followLeadVoice = false;
    bool useOwnVoice = false;
    bool roleLeadVoice = false;
    bool textLeadVoice = false;
    bool hintsShown = true;
    std::array<std::int32_t, 3> unusedValues{};  // offset 239, written as held
    SignInRecord savedSignIn;                    // SavedSignIn; its code never reaches the file
    std::string mediaServer;                     // at most 199 bytes
    std::vector<std::string> dataFiles;          // DataFileList, paths as stored

    // The thresholds that LoadLearnerSettings hands to the voice components.
    std::int32_t detectionThreshold() const { return voiceThreshold; }
    std::int32_t detectionSilenceTenths() const { return silenceTenths; }
};

// ---- The byte layout (no file system, no credential store) ---------------------

// Parses the fixed part and the text lines behind it. nullopt when the fixed
// part is incomplete. The list is returned as stored (no clean-up); a member
// code found in the file is returned in savedSignIn.memberCode.
std::optional<LearnerSettings> parseLearnerSettings(const Bytes& file);

// A file cut inside its fixed part: the fields it holds whole, defaults for
// the others, no data files.
LearnerSettings salvageLearnerSettings(const Bytes& file);

// The file image; the member code field is always written empty, the reserved
// areas zero, the data file count is the number of lines.
Bytes serializeLearnerSettings(const LearnerSettings& settings);

// Step 3 of loading: drops lines naming missing files, keeps the last of
// duplicate lines, and falls back to lib\Default.zelk when nothing is left.
void cleanDataFileList(std::vector<std::string>& lines, const AppDir& dir);

// ---- The file ---------------------------------------------------------------------

// Reads and writes User/user.ini of a data folder and moves the member code
// between the saved sign-in and the credential store (which may be null: no store).
class LearnerSettingsFile {
public:
    LearnerSettingsFile(AppDir dir, CredentialStore* store);

    // Steps 1-4: defaults when the file is missing; a damaged file (cut
    // inside its fixed part) gives the fields it holds and is kept aside
    // before the next save writes over it (damage, when given, says so; with
    // no copy the file is never written in this run). The member code comes
    // from the credential store (or from an old file holding one). The
    // thresholds for the voice components are in the result.
    LearnerSettings LoadLearnerSettings(FileDamage* damage = nullptr);

    // Writes the whole file to a temporary file and renames it over the old
    // one only when complete, so a crash or a full disk keeps the last good
    // file. The member code goes to the credential store; when there is none,
    // the code is not kept (the member signs in again). Returns an empty text
    // on success, else the message for the learner.
    std::string SaveLearnerSettings(const LearnerSettings& settings);

    // The last save had a sign-in to keep and no credential store took its code.
    bool signInNotKept() const { return signInNotKept_; }

    fs::path filePath() const;
    // The credential store key of a member's code in this data folder.
    std::string credentialKey(std::int32_t memberId) const;

private:
    AppDir dir_;
    CredentialStore* store_;
    std::optional<std::string> keptKey_;  // key under which the store holds a code of ours
    bool keepFileAsIs_ = false;           // damaged and not kept aside: saves are refused
    bool signInNotKept_ = false;
};

// Said once, at the sign-in, where no credential store answers.
inline constexpr const char* kMsgSignInNotKept =
    "本机没有可用的密码保管服务（Secret Service），登录信息不会保存，下次启动时需要重新登录。";

inline constexpr const char* kMsgCannotInitUserFile = "无法初始化用户信息文件";

// TakeUpLogin: the saved sign-in becomes the current one when it is signed
// in; otherwise a sign-in the web site left in the settings store is taken
// up (PickUpWebLogin without a saved copy and without writing the file), and
// its keys are reset to "null". Returns the new current record.
using ReadSettingFn = std::function<std::string(std::string_view key)>;
using WriteSettingFn = std::function<void(std::string_view key, std::string_view value)>;
SignInRecord TakeUpLogin(const SignInRecord& saved, const ReadSettingFn& readSetting,
                         const WriteSettingFn& writeSetting);

// The web-login keys of the settings store: a record when the web site left a
// member ID >= 1 and a name (the keys are then reset to "null"), else nullopt.
std::optional<SignInRecord> PickUpWebLogin(const ReadSettingFn& readSetting, const WriteSettingFn& writeSetting);

}  // namespace zelk
