/*
 * Pins down the learner settings file: its byte layout, its defaults, what is rescued from a short
 * file, and how a save replaces the old one. Settings are written through LearnerSettingsFile or
 * directly as bytes and then loaded, often by a second object so that only the disk and the
 * credential store carry state over. The member code goes to the store under a key made from the
 * member id, while its field in the file stays empty. TakeUpLogin, tested last, chooses between
 * the saved sign-in and the web login.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "LearnerFixtures.h"
#include "common/Files.h"
#include "library/LearnerSettings.h"
#include "platform/CredentialStore.h"

using namespace zelk;
using namespace zelk::learnertest;

namespace {

// Threshold, silence and switches are moved off their defaults (500 becomes 1234, autoFollow turns
// false), so a field lost on the way to the file or back cannot pass as saved.
LearnerSettings nonDefaultSettings() {
    LearnerSettings s;
    s.unusedPath = "C:\\old\\path";
    s.discardedRecordingCount = 7;
    s.voiceThreshold = 1234;
    s.silenceTenths = 9;
    s.modeDisplayFlags[2] = {1, 0};
    s.loopPlayback = true;
    s.autoFollow = false;
    s.followLeadVoice = true;
    s.useOwnVoice = true;
    s.roleLeadVoice = true;
    s.textLeadVoice = true;
    s.hintsShown = false;
    s.unusedValues = {-1, 2, 3};
    s.mediaServer = "http://media.example.test/";
    return s;
}

// A complete sign-in with id 321. Tests pass their own code where they search the file or the
// store for it.
SignInRecord member(std::string code = "CODE42") {
    SignInRecord r;
    r.memberName = "learner_1";
    r.signedInMark = kSignedInMark;
    r.memberId = 321;
    r.memberCode = std::move(code);
    return r;
}

// Searches the raw bytes, so a code left behind in any part of the file is found, not only in its
// own field.
bool contains(const Bytes& haystack, std::string_view needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

}  // namespace

TEST(LearnerSettings, DefaultsWhenTheFileIsMissing) {
    ScratchDataFolder dir;
    LearnerSettingsFile file(dir.appDir(), nullptr);
    LearnerSettings s = file.LoadLearnerSettings();
    EXPECT_EQ(s.voiceThreshold, 500);
    EXPECT_EQ(s.silenceTenths, 5);
    EXPECT_EQ(s.detectionThreshold(), 500);
    EXPECT_EQ(s.discardedRecordingCount, 0);
    const std::array<std::array<std::uint8_t, 2>, 8> flags{
        {{1, 1}, {1, 1}, {0, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 0}, {1, 0}}};
    EXPECT_EQ(s.modeDisplayFlags, flags);
    EXPECT_FALSE(s.loopPlayback);
    EXPECT_TRUE(s.autoFollow);
    EXPECT_FALSE(s.followLeadVoice || s.useOwnVoice || s.roleLeadVoice || s.textLeadVoice);
    EXPECT_TRUE(s.hintsShown);
    EXPECT_FALSE(s.savedSignIn.signedIn());
    EXPECT_TRUE(s.dataFiles.empty());  // no lib/Default.zelk in this folder

    dir.touch("lib/default.ZELK");  // found without regard to case
    EXPECT_EQ(file.LoadLearnerSettings().dataFiles, std::vector<std::string>{"lib\\Default.zelk"});
}

TEST(LearnerSettings, FieldsSitAtTheirOffsets) {
    LearnerSettings s = nonDefaultSettings();
    s.savedSignIn = member();
    s.dataFiles = {"lib\\Default.zelk", "Download\\a.zelk"};
    Bytes b = serializeLearnerSettings(s);
    // Each path in the list ends with CR LF, the last one too; those bytes follow the fixed part
    // directly.
    ASSERT_EQ(b.size(), kLearnerSettingsFixedSize + std::string("lib\\Default.zelk\r\nDownload\\a.zelk\r\n").size());
    ByteReader r(b);
    // Text fields start with a length byte, so offset 0 holds 11 for the old path and 351 holds 26
    // for the media server. The mode flags are pairs from 213 on, which puts pair 2 at 217 and
    // 218. Width 1 reads a byte, 4 a little-endian number. Offset 321 must be 0 because it is the
    // length of the member code.
    struct Field {
        std::size_t offset;
        std::uint32_t value;
        int width;
    } fields[] = {
        {0, 11, 1},       {201, 7, 4},  {205, 1234, 4}, {209, 9, 4},   {217, 1, 1}, {218, 0, 1},
        {229, 1, 1},      {230, 0, 1},  {234, 1, 1},    {235, 0, 4},   {239, 0xFFFFFFFFu, 4},
        {251, 9, 1},      {277, 9, 1},  {317, 321, 4},  {321, 0, 1},   {351, 26, 1},
        {2251, 2, 4},
    };
    for (const auto& f : fields) {
        r.seek(f.offset);
        std::uint32_t got = f.width == 1 ? r.u8() : r.u32();
        EXPECT_EQ(got, f.value) << "offset " << f.offset;
    }
    EXPECT_TRUE(std::all_of(b.begin() + 551, b.begin() + 2251, [](std::uint8_t v) { return v == 0; }));
    // The record held CODE42, so this shows that the serializer itself leaves the code out,
    // whoever writes the bytes.
    EXPECT_FALSE(contains(b, "CODE42"));
}

TEST(LearnerSettings, EveryFieldSurvivesSaveAndLoad) {
    ScratchDataFolder dir;
    dir.touch("Download/a.zelk");
    MemoryCredentialStore store;
    LearnerSettings s = nonDefaultSettings();
    s.savedSignIn = member();
    s.dataFiles = {"Download\\a.zelk"};
    LearnerSettingsFile file(dir.appDir(), &store);
    ASSERT_EQ(file.SaveLearnerSettings(s), "");

    // A new object on the same folder and store, so nothing can be served from the memory of the
    // one that saved.
    LearnerSettings back = LearnerSettingsFile(dir.appDir(), &store).LoadLearnerSettings();
    EXPECT_EQ(back.unusedPath, s.unusedPath);
    EXPECT_EQ(back.discardedRecordingCount, 7);
    EXPECT_EQ(back.voiceThreshold, 1234);
    EXPECT_EQ(back.silenceTenths, 9);
    EXPECT_EQ(back.modeDisplayFlags, s.modeDisplayFlags);
    EXPECT_EQ(std::make_tuple(back.loopPlayback, back.autoFollow, back.followLeadVoice, back.useOwnVoice,
                              back.roleLeadVoice, back.textLeadVoice, back.hintsShown),
              std::make_tuple(true, false, true, true, true, true, false));
    EXPECT_EQ(back.unusedValues, s.unusedValues);
    EXPECT_EQ(back.savedSignIn, s.savedSignIn);  // the code came back from the store
    EXPECT_EQ(back.mediaServer, s.mediaServer);
    EXPECT_EQ(back.dataFiles, s.dataFiles);
}

TEST(LearnerSettings, HintsAreShownForAnOddValue) {
    for (std::uint32_t stored : {0u, 1u, 2u, 3u, 0x80000001u}) {
        Bytes b = serializeLearnerSettings(LearnerSettings{});
        // Puts the value at offset 235 in little-endian order. Only the lowest bit decides: 2
        // hides the hints although it is not zero, and 0x80000001 shows them.
        for (int i = 0; i < 4; ++i) b[235 + i] = static_cast<std::uint8_t>(stored >> (8 * i));
        auto s = parseLearnerSettings(b);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->hintsShown, (stored & 1) != 0) << stored;
    }
}

TEST(LearnerSettings, DataFileListDropsMissingFilesAndKeepsTheLastOfDuplicates) {
    ScratchDataFolder dir;
    dir.touch("Download/a.zelk");
    dir.touch("Download/b.zelk");
    dir.touch("lib/Default.zelk");
    const std::string absolute = (dir / "Download/b.zelk").string();
    // With a, b, a stored, the first a goes and the order becomes b, a. Entries keep the spelling
    // they were stored with, and a list left with nothing falls back to the default data file.
    struct Case {
        std::vector<std::string> stored, expected;
    } cases[] = {
        {{"Download\\a.zelk", "Download\\b.zelk", "Download\\a.zelk"}, {"Download\\b.zelk", "Download\\a.zelk"}},
        {{"Download\\missing.zelk", "", "Download\\b.zelk"}, {"Download\\b.zelk"}},
        {{"download\\A.ZELK", absolute}, {"download\\A.ZELK", absolute}},  // case-blind lookup, absolute entry
        {{"Download\\missing.zelk"}, {"lib\\Default.zelk"}},
        {{}, {"lib\\Default.zelk"}},
    };
    for (const auto& c : cases) {
        LearnerSettings s;
        s.dataFiles = c.stored;
        // Written without the settings object, so the uncleaned list really reaches the load.
        ASSERT_TRUE(writeFileAtomic(dir / "User/user.ini", serializeLearnerSettings(s)));
        LearnerSettingsFile file(dir.appDir(), nullptr);
        LearnerSettings back = file.LoadLearnerSettings();
        EXPECT_EQ(back.dataFiles, c.expected);
        ASSERT_EQ(file.SaveLearnerSettings(back), "");
        auto bytes = readFile(dir / "User/user.ini");
        ByteReader r(*bytes);
        r.seek(2251);
        EXPECT_EQ(r.u32(), c.expected.size());  // the count follows the cleaned list
    }
}

// A file cut inside its fixed part keeps the fields it still holds whole;
// the rest are the defaults (the copy kept aside is tested with the other
// learner files).
TEST(LearnerSettings, ShortFileKeepsTheFieldsItHolds) {
    ScratchDataFolder dir;
    ClockGuard clock;
    Bytes b = serializeLearnerSettings(nonDefaultSettings());
    // The sizes follow the layout: the threshold ends at 208, the silence duration takes 209 to
    // 212, autoFollow sits at 230 and the media server starts at 351. So 211 bytes still give 1234
    // but the default silence of 5, and 300 bytes give autoFollow but no server.
    struct Case {
        std::size_t size;
        std::int32_t threshold, silence;
        bool autoFollow;
        const char* media;
    } cases[] = {
        {kLearnerSettingsFixedSize - 1, 1234, 9, false, "http://media.example.test/"},
        {300, 1234, 9, false, ""},   // cut inside the sign-in
        {211, 1234, 5, true, ""},    // cut inside the silence duration
        {0, 500, 5, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_TRUE(writeFileAtomic(dir / "User/user.ini", Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(c.size))));
        LearnerSettings s = LearnerSettingsFile(dir.appDir(), nullptr).LoadLearnerSettings();
        EXPECT_EQ(s.voiceThreshold, c.threshold);
        EXPECT_EQ(s.silenceTenths, c.silence);
        EXPECT_EQ(s.autoFollow, c.autoFollow);
        EXPECT_EQ(s.mediaServer, c.media);
    }

    // Length bytes above their capacity are clamped, never read past the field.
    Bytes big = serializeLearnerSettings(LearnerSettings{});
    // Offset 0 is the length of the old path, with room for 200, and 251 that of the member name,
    // with room for 25.
    big[0] = 255;
    big[251] = 255;
    auto parsed = parseLearnerSettings(big);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->unusedPath.size(), 200u);
    EXPECT_EQ(parsed->savedSignIn.memberName.size(), 25u);
    // This field starts at 201, right after the path; it must still read 0 and not be shifted by
    // the false length.
    EXPECT_EQ(parsed->discardedRecordingCount, 0);
}

// ---- The member code ----------------------------------------------------------------

TEST(LearnerSettingsMemberCode, NeverReachesTheFile) {
    ScratchDataFolder dir;
    MemoryCredentialStore store;
    LearnerSettings s;
    s.savedSignIn = member("SECRETCODE");
    LearnerSettingsFile file(dir.appDir(), &store);
    ASSERT_EQ(file.SaveLearnerSettings(s), "");
    auto bytes = readFile(dir / "User/user.ini");
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(contains(*bytes, "SECRETCODE"));
    EXPECT_EQ((*bytes)[321], 0);  // the code field's length byte
    ASSERT_EQ(store.entries().size(), 1u);
    EXPECT_EQ(store.entries().begin()->second, "SECRETCODE");
    EXPECT_EQ(store.entries().begin()->first, file.credentialKey(321));
}

TEST(LearnerSettingsMemberCode, ACodeInAnOldFileMovesToTheStoreAtTheNextSave) {
    ScratchDataFolder dir;
    Bytes b = serializeLearnerSettings(LearnerSettings{});
    // Builds the sign-in block by hand, since the serializer would leave the code out. Each text
    // takes one length byte plus its capacity: 26 + 40 + 4 + 30 = 100 bytes, which fills 251 to
    // 350 and stops just before the media server at 351.
    ByteWriter w;
    w.pstring("learner_1", 25);
    w.pstring(kSignedInMark, 39);
    w.i32(321);
    w.pstring("OLDCODE", 29);
    std::copy(w.data().begin(), w.data().end(), b.begin() + 251);
    ASSERT_TRUE(writeFileAtomic(dir / "User/user.ini", b));

    MemoryCredentialStore store;
    LearnerSettingsFile file(dir.appDir(), &store);
    LearnerSettings s = file.LoadLearnerSettings();
    EXPECT_EQ(s.savedSignIn.memberCode, "OLDCODE");
    EXPECT_TRUE(store.entries().empty());

    ASSERT_EQ(file.SaveLearnerSettings(s), "");
    EXPECT_FALSE(contains(*readFile(dir / "User/user.ini"), "OLDCODE"));
    EXPECT_EQ(store.lookup(file.credentialKey(321)).secret, "OLDCODE");
    // The file no longer has the code, so this fresh load can only have it from the store.
    EXPECT_EQ(LearnerSettingsFile(dir.appDir(), &store).LoadLearnerSettings().savedSignIn.memberCode, "OLDCODE");
}

TEST(LearnerSettingsMemberCode, WithoutAStoreTheSavedSignInIsForgotten) {
    ScratchDataFolder dir;
    MemoryCredentialStore absent;
    absent.setAvailable(false);
    // The two kinds of missing store must behave alike. The casts give both list elements the same
    // type, which the braced list needs to compile.
    for (CredentialStore* store : {static_cast<CredentialStore*>(nullptr), static_cast<CredentialStore*>(&absent)}) {
        LearnerSettings s;
        s.savedSignIn = member();
        LearnerSettingsFile file(dir.appDir(), store);
        ASSERT_EQ(file.SaveLearnerSettings(s), "");  // the rest of the settings is still saved
        EXPECT_TRUE(file.signInNotKept());           // the sign-in panel tells the learner
        EXPECT_FALSE(contains(*readFile(dir / "User/user.ini"), "CODE42"));
        // The load does not bring back half a sign-in: without its code the saved member counts as
        // signed out.
        LearnerSettings back = LearnerSettingsFile(dir.appDir(), store).LoadLearnerSettings();
        EXPECT_FALSE(back.savedSignIn.signedIn());  // the member signs in again
    }
}

TEST(LearnerSettingsMemberCode, ASignInIsNotKeptOnlyWhenAStoreWasWantedAndFailed) {
    ScratchDataFolder dir;
    MemoryCredentialStore store;
    LearnerSettingsFile file(dir.appDir(), &store);
    LearnerSettings s;
    s.savedSignIn = member();
    ASSERT_EQ(file.SaveLearnerSettings(s), "");
    EXPECT_FALSE(file.signInNotKept());
    // The flag belongs to the latest save: the same record goes from kept to not kept once the
    // store is gone, and the flag clears again after a save with no sign-in.
    store.setAvailable(false);
    ASSERT_EQ(file.SaveLearnerSettings(s), "");
    EXPECT_TRUE(file.signInNotKept());
    // Nothing to keep (signed out): no store is needed, so nothing is lost.
    s.savedSignIn = SignInRecord{};
    ASSERT_EQ(file.SaveLearnerSettings(s), "");
    EXPECT_FALSE(file.signInNotKept());
}

TEST(LearnerSettingsMemberCode, SignOutAndAnotherMemberClearTheOldCode) {
    ScratchDataFolder dir;
    MemoryCredentialStore store;
    LearnerSettingsFile file(dir.appDir(), &store);
    LearnerSettings s;
    s.savedSignIn = member("FIRST");
    ASSERT_EQ(file.SaveLearnerSettings(s), "");
    s.savedSignIn = member("SECOND");
    // A different id means a different key, so the old entry has to be removed, not just
    // overwritten.
    s.savedSignIn.memberId = 99;
    ASSERT_EQ(file.SaveLearnerSettings(s), "");
    EXPECT_EQ(store.entries(), (std::map<std::string, std::string>{{file.credentialKey(99), "SECOND"}}));
    s.savedSignIn = SignInRecord{};  // sign-out
    ASSERT_EQ(file.SaveLearnerSettings(s), "");
    EXPECT_TRUE(store.entries().empty());
}

// ---- Crash safety ----------------------------------------------------------------------

TEST(LearnerSettings, AFailedSaveLeavesTheOldFileWhole) {
    ScratchDataFolder dir;
    LearnerSettingsFile file(dir.appDir(), nullptr);
    LearnerSettings s = nonDefaultSettings();
    ASSERT_EQ(file.SaveLearnerSettings(s), "");
    Bytes before = *readFile(dir / "User/user.ini");

    // The temporary file cannot be written (a folder stands in its place):
    // the save fails as a crash before the rename would, and nothing is lost.
    fs::create_directories(dir / "User/user.ini.part/x");
    s.voiceThreshold = 999;
    // The message says the user information file could not be set up; a non-empty string is how a
    // save reports failure.
    EXPECT_EQ(file.SaveLearnerSettings(s), "无法初始化用户信息文件");
    EXPECT_EQ(*readFile(dir / "User/user.ini"), before);

    // A half-written temporary file left by a crash does not get in the way.
    fs::remove_all(dir / "User/user.ini.part");
    writeFile(dir / "User/user.ini.part", Bytes(17, 0xEE));
    EXPECT_EQ(file.SaveLearnerSettings(s), "");
    EXPECT_EQ(file.LoadLearnerSettings().voiceThreshold, 999);
    EXPECT_FALSE(fs::exists(dir / "User/user.ini.part"));
}

// ---- TakeUpLogin ------------------------------------------------------------------------

TEST(TakeUpLogin, SavedSignInFirstElseTheWebLogin) {
    // The web login counts only with a name and an id that is a whole number other than 0: 5
    // passes, while null, 0 and 5x do not. A saved sign-in wins outright with id 321, and the web
    // values are then left alone.
    struct Case {
        const char* name;
        bool savedSignedIn;
        std::map<std::string, std::string> web;
        bool expectSignedIn;
        std::int32_t expectId;
        bool expectReset;
    } cases[] = {
        {"saved wins", true, {{"zelkClient_UserName", "web"}, {"zelkClient_UserID", "5"}}, true, 321, false},
        {"web login", false, {{"zelkClient_UserName", "web"}, {"zelkClient_UserID", "5"}, {"zelkClient_UserPass", "P"}},
         true, 5, true},
        {"id null", false, {{"zelkClient_UserName", "web"}, {"zelkClient_UserID", "null"}}, false, 0, false},
        {"id zero", false, {{"zelkClient_UserName", "web"}, {"zelkClient_UserID", "0"}}, false, 0, false},
        {"id junk", false, {{"zelkClient_UserName", "web"}, {"zelkClient_UserID", "5x"}}, false, 0, false},
        {"no name", false, {{"zelkClient_UserID", "5"}}, false, 0, false},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> store = c.web;
        auto read = [&](std::string_view key) {
            auto it = store.find(std::string(key));
            return it == store.end() ? std::string() : it->second;
        };
        auto write = [&](std::string_view key, std::string_view value) { store[std::string(key)] = value; };
        SignInRecord saved;
        if (c.savedSignedIn) saved = member();
        SignInRecord current = TakeUpLogin(saved, read, write);
        EXPECT_EQ(current.signedIn(), c.expectSignedIn) << c.name;
        EXPECT_EQ(current.memberId, c.expectId) << c.name;
        // Once a web login is taken over, all three values must be the text null, so a second call
        // would not take up the same login: the id null case shows that such an id is refused. In
        // the other cases at least one of the three is not null.
        EXPECT_EQ(store["zelkClient_UserID"] == "null" && store["zelkClient_UserName"] == "null" &&
                      store["zelkClient_UserPass"] == "null",
                  c.expectReset)
            << c.name;
        if (std::string(c.name) == "web login") {
            EXPECT_EQ(current.memberName, "web");
            EXPECT_EQ(current.memberCode, "P");
        }
    }
}
