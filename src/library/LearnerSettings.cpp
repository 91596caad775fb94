/*
 * Converts the learner's options to and from a 2255-byte binary image followed by a text list of
 * data files, keeping the member code out of the image. Parsing and serializing walk the same
 * fields in the same order, so a layout change must be made in both and in the field ends used for
 * salvage. Loading parses or salvages the file, cleans the list and then looks up the code; saving
 * hands the code to the credential store before writing the file. Load and save share the stored
 * code's key and a flag that blocks saves, so a load belongs before the first save.
 */
#include "library/LearnerSettings.h"

#include <charconv>
#include <set>

#include "common/Files.h"
#include "common/Log.h"
#include "library/DamagedFiles.h"
#include "library/LessonLibrary.h"
#include "platform/CredentialStore.h"

namespace zelk {
namespace {

// A capacity counts text bytes; in the file the field takes one more for its length byte, so the
// 200-byte path ends at offset 201.
constexpr std::size_t kPathCapacity = 200;
constexpr std::size_t kNameCapacity = 25;
constexpr std::size_t kMarkCapacity = 39;
constexpr std::size_t kCodeCapacity = 29;
constexpr std::size_t kMediaServerCapacity = 199;
// The fields before this area end at offset 551, so it runs to 2251, and the 4-byte line count
// then completes the 2255 fixed bytes.
constexpr std::size_t kReservedBytes = 50 + 1650;
constexpr std::uint64_t kMaxSettingsFileBytes = 16u << 20;
constexpr const char* kDefaultDataFile = "lib\\Default.zelk";

// Takes 26 + 40 + 4 + 30 = 100 bytes, offsets 251 to 351, so the reader must stand right behind
// the unused values.
SignInRecord readSignIn(ByteReader& r) {
    SignInRecord s;
    s.memberName = r.pstring(kNameCapacity);
    s.signedInMark = r.pstring(kMarkCapacity);
    s.memberId = r.i32();
    s.memberCode = r.pstring(kCodeCapacity);
    return s;
}

// Delphi-style StrToIntDef: optional leading spaces and sign, then digits only.
std::int32_t parseIntOr(std::string_view text, std::int32_t fallback) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    // std::from_chars accepts a minus sign but no plus, so the plus is dropped first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up and fit 32 bits: "42" gives 42, while "42x", "null", an empty
    // text and "3000000000" give the fallback.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return fallback;
    return value;
}

}  // namespace

std::optional<LearnerSettings> parseLearnerSettings(const Bytes& file) {
    if (file.size() < kLearnerSettingsFixedSize) return std::nullopt;
    ByteReader r(file);
    LearnerSettings s;
    s.unusedPath = r.pstring(kPathCapacity);
    s.discardedRecordingCount = r.i32();
    s.voiceThreshold = r.i32();
    s.silenceTenths = r.i32();
    for (auto& pair : s.modeDisplayFlags) {
        pair[0] = r.u8();
        pair[1] = r.u8();
    }
    for (bool* flag : {&s.loopPlayback, &s.autoFollow, &s.followLeadVoice, &s.useOwnVoice, &s.roleLeadVoice,
                       &s.textLeadVoice})
        *flag = r.u8() != 0;
    // Just the lowest bit counts: a stored 3 reads as shown and a 2 as hidden, and the next save
    // writes a plain 1 or 0.
    s.hintsShown = (r.u32() & 1u) != 0;
    for (auto& v : s.unusedValues) v = r.i32();
    s.savedSignIn = readSignIn(r);
    s.mediaServer = r.pstring(kMediaServerCapacity);
    r.skip(kReservedBytes);
    r.u32();  // the count is recomputed from the lines
    if (!r.ok()) return std::nullopt;
    // Reading the count moved the reader to offset 2255, so everything left is the list.
    auto rest = r.view(r.remaining());
    s.dataFiles = splitLines(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
    return s;
}

// Lays the intact start of the cut file over a serialized set of defaults and parses the result,
// which spares a second reader for partial files.
LearnerSettings salvageLearnerSettings(const Bytes& file) {
    // The fields that end inside the file are taken from it, the rest from
    // the defaults; a field cut in the middle is not half taken.
    static constexpr std::size_t kFieldEnds[] = {201, 205, 209, 213, 215, 217, 219, 221, 223, 225, 227, 229,
                                                 230, 231, 232, 233, 234, 235, 239, 243, 247, 251, 277,
                                                 317, 321, 351, 551};
    // Becomes the last field end inside the file: 300 bytes give 277, so the member name is taken,
    // while the mark, which would end at 317, keeps its default.
    std::size_t whole = 0;
    for (std::size_t end : kFieldEnds)
        if (end <= file.size()) whole = end;
    Bytes image = serializeLearnerSettings(LearnerSettings{});
    // The copy fits: whole is at most 551, and the image holds at least the 2255 fixed bytes.
    std::copy(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(whole), image.begin());
    LearnerSettings s = parseLearnerSettings(image).value_or(LearnerSettings{});
    s.dataFiles.clear();
    return s;
}

Bytes serializeLearnerSettings(const LearnerSettings& s) {
    ByteWriter w;
    w.pstring(s.unusedPath, kPathCapacity);
    w.i32(s.discardedRecordingCount);
    w.i32(s.voiceThreshold);
    w.i32(s.silenceTenths);
    for (const auto& pair : s.modeDisplayFlags) {
        w.u8(pair[0]);
        w.u8(pair[1]);
    }
    for (bool flag : {s.loopPlayback, s.autoFollow, s.followLeadVoice, s.useOwnVoice, s.roleLeadVoice, s.textLeadVoice})
        w.u8(flag ? 1 : 0);
    w.u32(s.hintsShown ? 1 : 0);
    for (auto v : s.unusedValues) w.i32(v);
    w.pstring(s.savedSignIn.memberName, kNameCapacity);
    w.pstring(s.savedSignIn.signedInMark, kMarkCapacity);
    w.i32(s.savedSignIn.memberId);
    // Even empty, the field fills its 30 bytes, which keeps the media server at offset 351.
    w.pstring("", kCodeCapacity);  // the code lives in the credential store
    w.pstring(s.mediaServer, kMediaServerCapacity);
    w.zeros(kReservedBytes);
    w.u32(static_cast<std::uint32_t>(s.dataFiles.size()));
    w.bytes(joinCrLf(s.dataFiles));
    return w.take();
}

void cleanDataFileList(std::vector<std::string>& lines, const AppDir& dir) {
    // Of equal lines the last one stays, so walk from the end.
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->empty() || !fileExists(resolveDataFile(dir, *it))) continue;
        // Lines are compared as stored text, not as resolved paths, so two spellings of one file
        // both stay.
        if (seen.insert(*it).second) kept.push_back(*it);
    }
    // Reversing restores the file's order: A, B, A was collected as A, B and becomes B, A.
    lines.assign(kept.rbegin(), kept.rend());
    if (lines.empty() && fileExists(dir.path(kDefaultDataFile))) lines.push_back(kDefaultDataFile);
}

// ---- LearnerSettingsFile --------------------------------------------------------

LearnerSettingsFile::LearnerSettingsFile(AppDir dir, CredentialStore* store) : dir_(std::move(dir)), store_(store) {}

fs::path LearnerSettingsFile::filePath() const { return dir_.path("User\\user.ini"); }

// The data folder is part of the key, so the same member ID in two folders has two entries.
// Resolving the path first lets different routes to one folder give the same key; if that fails,
// the root is used as given.
std::string LearnerSettingsFile::credentialKey(std::int32_t memberId) const {
    std::error_code ec;
    fs::path root = fs::weakly_canonical(dir_.root(), ec);
    if (ec) root = dir_.root();
    return root.string() + "#" + std::to_string(memberId);
}

LearnerSettings LearnerSettingsFile::LoadLearnerSettings(FileDamage* damage) {
    LearnerSettings settings;
    keepFileAsIs_ = false;
    if (auto bytes = readFile(filePath(), kMaxSettingsFileBytes)) {
        if (auto parsed = parseLearnerSettings(*bytes)) {
            settings = std::move(*parsed);
        } else {
            logWarning("user.ini is shorter than its fixed part; keeping the fields it holds");
            settings = salvageLearnerSettings(*bytes);
            FileDamage d{"用户设置文件", filePath(), "能读出的设置已保留，其余恢复为默认值。", keepDamagedFile(filePath())};
            // Without a copy aside, the damaged file is the sole original, so SaveLearnerSettings
            // refuses to replace it. The copy must be looked at before d is moved out below.
            keepFileAsIs_ = d.copy.empty();
            if (damage) *damage = std::move(d);
        }
    }
    cleanDataFileList(settings.dataFiles, dir_);

    SignInRecord& saved = settings.savedSignIn;
    // Set again below just when the store really returns a code, so a later save clears no entry
    // that this object did not find or write.
    keptKey_.reset();
    // A code still in the file (an older client wrote it) is used as it is and
    // moves to the credential store at the next save.
    if (saved.signedIn() && saved.memberCode.empty() && store_) {
        std::string key = credentialKey(saved.memberId);
        CredentialLookup found = store_->lookup(key);
        if (found.status == CredentialStatus::Ok) {
            saved.memberCode = found.secret.substr(0, kCodeCapacity);
            keptKey_ = key;
        }
    }
    // Without its code the saved sign-in is of no use to the service's pages:
    // forget it, and the member signs in again.
    if (saved.signedIn() && saved.memberCode.empty()) saved = SignInRecord{};
    return settings;
}

std::string LearnerSettingsFile::SaveLearnerSettings(const LearnerSettings& settings) {
    // Checked before the credential store is touched, so a refused save changes neither the store
    // nor the file.
    if (keepFileAsIs_) return kMsgCannotInitUserFile;
    const SignInRecord& saved = settings.savedSignIn;
    std::optional<std::string> wantedKey;
    if (saved.signedIn() && !saved.memberCode.empty()) wantedKey = credentialKey(saved.memberId);

    // After a sign-out or a change of member the old entry is removed: going from member 7 to 9
    // clears the key ending in #7 before #9 is stored. An unchanged key is simply stored again.
    if (keptKey_ && keptKey_ != wantedKey) {
        if (store_) store_->clear(*keptKey_);
        keptKey_.reset();
    }
    signInNotKept_ = false;
    if (wantedKey) {
        CredentialStatus status = store_ ? store_->store(*wantedKey, saved.memberCode.substr(0, kCodeCapacity))
                                         : CredentialStatus::Unavailable;
        if (status == CredentialStatus::Ok) {
            keptKey_ = wantedKey;
        } else {
            // The save still goes on: the other settings are written, and the next load drops the
            // sign-in if it finds no code.
            signInNotKept_ = true;
            logWarning("no credential store: the saved sign-in will ask for the password again");
        }
    }

    if (!writeFileAtomic(filePath(), serializeLearnerSettings(settings)))
        return saveFailureMessage(errno, kMsgCannotInitUserFile);
    return {};
}

// ---- Sign-in take-up ---------------------------------------------------------------

std::optional<SignInRecord> PickUpWebLogin(const ReadSettingFn& readSetting, const WriteSettingFn& writeSetting) {
    std::string name = readSetting("zelkClient_UserName");
    std::int32_t id = parseIntOr(readSetting("zelkClient_UserID"), -1);
    std::string code = readSetting("zelkClient_UserPass");
    // A missing or reset ID parses to -1 and ends here, with the three keys left as they were.
    if (id < 1 || name.empty()) return std::nullopt;
    SignInRecord record;
    record.memberName = name.substr(0, kNameCapacity);
    record.signedInMark = kSignedInMark;
    record.memberId = id;
    record.memberCode = code.substr(0, kCodeCapacity);
    // Resetting the keys makes the take-up happen once: "null" is no number, so the next call
    // finds no valid ID.
    for (const char* key : {"zelkClient_UserName", "zelkClient_UserID", "zelkClient_UserPass"})
        writeSetting(key, "null");
    return record;
}

SignInRecord TakeUpLogin(const SignInRecord& saved, const ReadSettingFn& readSetting,
                         const WriteSettingFn& writeSetting) {
    // A saved sign-in wins, and the web site's keys are then neither read nor reset.
    if (saved.signedIn()) return saved;
    return PickUpWebLogin(readSetting, writeSetting).value_or(SignInRecord{});
}

}  // namespace zelk
