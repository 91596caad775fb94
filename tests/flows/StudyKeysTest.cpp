// The study keys: defaults a media-player user knows, one action per key,
// the learner's file read back, damaged lines skipped.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <set>

#include "common/Files.h"
#include "modes/StudyKeys.h"

using namespace zelk;

namespace {

QKeySequence key(const char* text) { return QKeySequence::fromString(text, QKeySequence::PortableText); }

}  // namespace

TEST(StudyKeys, DefaultsTable) {
    StudyKeyMap map;
    struct Case {
        const char* key;
        StudyAction action;
    } cases[] = {
        {"Space", StudyAction::PlayPause},     {"Left", StudyAction::PreviousSentence},
        {"Right", StudyAction::NextSentence},  {"R", StudyAction::RecordTake},
        {"[", StudyAction::SpeedDown},         {"]", StudyAction::SpeedUp},
        {"Up", StudyAction::NoiseUp},          {"1", StudyAction::Answer1},
        {"F3", StudyAction::Screen2},          {"F12", StudyAction::Screen11},
        {"F1", StudyAction::ShowKeys},         {"?", StudyAction::ShowKeys},
    };
    for (const auto& c : cases) EXPECT_EQ(map.actionOf(key(c.key)), c.action) << c.key;
    // Every action has a key, an id and a label, and no key serves two actions.
    std::set<std::string> ids, keys;
    for (const auto& info : studyActions()) {
        EXPECT_FALSE(map.keysOf(info.action).empty()) << info.id;
        EXPECT_TRUE(ids.insert(info.id).second) << info.id;
        EXPECT_EQ(studyActionById(info.id), info.action);
        for (const auto& k : map.keysOf(info.action))
            EXPECT_TRUE(keys.insert(k.toString().toStdString()).second) << k.toString().toStdString();
    }
    EXPECT_FALSE(studyActionById("fly"));
}

TEST(StudyKeys, KeyPressesMapToTheTableKeys) {
    StudyKeyMap map;
    // "?" is typed with Shift; the keypad's digits carry the keypad flag.
    EXPECT_EQ(map.actionOf(studyKeyOf(Qt::Key_Question, Qt::ShiftModifier)), StudyAction::ShowKeys);
    EXPECT_EQ(map.actionOf(studyKeyOf(Qt::Key_2, Qt::KeypadModifier)), StudyAction::Answer2);
    EXPECT_EQ(map.actionOf(studyKeyOf(Qt::Key_Space, Qt::NoModifier)), StudyAction::PlayPause);
    // Shift with a letter or an arrow is another key.
    EXPECT_FALSE(map.actionOf(studyKeyOf(Qt::Key_R, Qt::ShiftModifier)));
    EXPECT_FALSE(map.actionOf(studyKeyOf(Qt::Key_Left, Qt::ControlModifier)));
    // A modifier pressed alone is no key at all (the settings wait for the real one).
    for (int modifierKey : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta})
        EXPECT_TRUE(studyKeyOf(modifierKey, Qt::ShiftModifier | Qt::ControlModifier).isEmpty()) << modifierKey;
}

TEST(StudyKeys, LabelsForTheLearner) {
    struct Case {
        const char* key;
        const char* label;
    } cases[] = {
        {"Space", "空格"}, {"Left", "←"}, {"Ctrl+Right", "Ctrl+→"}, {"Down", "↓"}, {"F3", "F3"}, {"[", "["},
        {"Ctrl+Shift+R", "Ctrl+Shift+R"},
    };
    for (const auto& c : cases) EXPECT_EQ(studyKeyLabel(key(c.key)).toStdString(), c.label) << c.key;
    StudyKeyMap map;
    EXPECT_EQ(studyKeysLabel(map.keysOf(StudyAction::ShowKeys)).toStdString(), "F1 / ?");
    map.clear(StudyAction::Loop);
    EXPECT_EQ(studyKeysLabel(map.keysOf(StudyAction::Loop)).toStdString(), "（无）");
}

TEST(StudyKeys, BindingMovesAKeyFromItsOldAction) {
    StudyKeyMap map;
    EXPECT_EQ(map.bind(StudyAction::Loop, key("Space")), StudyAction::PlayPause);
    EXPECT_EQ(map.actionOf(key("Space")), StudyAction::Loop);
    EXPECT_TRUE(map.keysOf(StudyAction::PlayPause).empty());
    EXPECT_EQ(map.keysOf(StudyAction::Loop).size(), 2u);  // L and Space
    EXPECT_FALSE(map.bind(StudyAction::Loop, key("Space")));
    map.clear(StudyAction::Loop);
    EXPECT_FALSE(map.actionOf(key("L")));
    map.resetToDefaults();
    EXPECT_EQ(map, StudyKeyMap{});
    // The same keys bound in another order make the same map.
    StudyKeyMap a, b;
    a.bind(StudyAction::Stop, key("Esc"));
    a.bind(StudyAction::PlayPause, key("K"));
    b.bind(StudyAction::PlayPause, key("K"));
    b.bind(StudyAction::Stop, key("Esc"));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, StudyKeyMap{});
}

TEST(StudyKeys, FileKeepsTheLearnersMap) {
    StudyKeyMap map;
    map.bind(StudyAction::RecordTake, key("Ctrl+R"));
    map.bind(StudyAction::Stop, key("Esc"));
    map.clear(StudyAction::Loop);
    map.bind(StudyAction::Answer1, key("="));  // the separator as a key
    EXPECT_EQ(decodeStudyKeys(encodeStudyKeys(map)), map);

    QTemporaryDir dir;
    fs::path file = fs::path(dir.path().toStdString()) / "keys.txt";
    EXPECT_EQ(loadStudyKeys(file), StudyKeyMap{});  // no file: the defaults
    ASSERT_TRUE(saveStudyKeys(file, map));
    EXPECT_EQ(loadStudyKeys(file), map);
}

TEST(StudyKeys, DamagedLinesAreSkippedAndMissingActionsKeepTheirDefaults) {
    std::vector<std::string> skipped;
    StudyKeyMap map = decodeStudyKeys(
        "# a comment\r\n"
        "play-pause=Ctrl+P\r\n"
        "play-pause=Media Play\r\n"
        "fly=F5\r\n"
        "stop=NotAKey\r\n"
        "no equals sign\r\n"
        "loop=\r\n"
        "replay-take=Shift\r\n"
        "compare = Alt+C \r\n"
        "show-keys=Shift+?\n",
        &skipped);
    EXPECT_EQ(skipped.size(), 4u);
    EXPECT_EQ(map.keysOf(StudyAction::PlayPause).size(), 2u);
    EXPECT_FALSE(map.actionOf(key("Space")));  // the file's lines replaced the default
    // A key that does not parse leaves the action as if its line were not there.
    EXPECT_EQ(map.actionOf(key("S")), StudyAction::Stop);
    EXPECT_EQ(map.actionOf(key("P")), StudyAction::ReplayTake);
    EXPECT_EQ(map.actionOf(key("?")), StudyAction::ShowKeys);  // Shift that typing "?" needs is dropped
    EXPECT_FALSE(map.actionOf(key("F1")));
    EXPECT_TRUE(map.keysOf(StudyAction::Loop).empty());
    EXPECT_EQ(map.actionOf(key("Alt+C")), StudyAction::Compare);
    EXPECT_EQ(map.actionOf(key("F5")), StudyAction::Screen4);  // not in the file: default
}

TEST(StudyKeys, WhatTheActionsDoOnTheScreens) {
    using K = StudyKeyTarget::Kind;
    using C = StudyControl;
    struct Case {
        int mode;
        StudyAction action;
        StudyKeyTarget target;
    } cases[] = {
        {1, StudyAction::PlayPause, {K::Click, C::Play}},
        {1, StudyAction::Loop, {K::Click, C::Circle}},
        {1, StudyAction::NextSentence, {K::Sentence, {}, {}, +1}},
        {2, StudyAction::PreviousSentence, {K::Sentence, {}, {}, -1}},
        {2, StudyAction::RecordTake, {K::Click, C::Start, C::Stop}},
        {2, StudyAction::ReplayTake, {K::Click, C::Replay}},
        {3, StudyAction::PlayPause, {K::Click, C::Start, C::Replay}},
        {3, StudyAction::ShowTranslation, {}},  // screen 3 shows no text to translate
        {4, StudyAction::Answer1, {}},          // typed, not picked
        {6, StudyAction::ReplayTake, {K::Click, C::Play}},
        {7, StudyAction::SpeedDown, {K::SpeedBar, {}, {}, -1}},
        {8, StudyAction::NoiseUp, {K::NoiseBar, {}, {}, +1}},
        {9, StudyAction::Answer3, {K::Answer, {}, {}, 3}},
        {10, StudyAction::NextSentence, {}},
        {11, StudyAction::NextSentence, {K::Click, C::NextWord}},
        {11, StudyAction::Answer4, {K::Answer, {}, {}, 4}},
        {5, StudyAction::Screen11, {K::Screen, {}, {}, 11}},
        {0, StudyAction::PlayPause, {}},  // the start screen
        {0, StudyAction::Screen1, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(studyKeyTarget(c.mode, c.action), c.target) << c.mode << " " << studyActionInfo(c.action).id;
}

TEST(StudyKeys, EveryActionHasAControlOnSomeScreenAndEveryClickedControlExists) {
    for (const auto& info : studyActions()) {
        int screens = 0;
        for (int mode = 1; mode <= 11; ++mode) {
            const StudyKeyTarget t = studyKeyTarget(mode, info.action);
            if (t.kind == StudyKeyTarget::Kind::None) continue;
            ++screens;
            if (t.kind != StudyKeyTarget::Kind::Click) continue;
            // The key clicks what the screen's panel has; a control of another screen would do nothing.
            EXPECT_NE(findControl(mode, t.control), nullptr) << mode << " " << info.id;
            if (t.otherwise) {
                EXPECT_NE(findControl(mode, *t.otherwise), nullptr) << mode << " " << info.id;
            }
        }
        EXPECT_GT(screens, 0) << info.id << " means nothing anywhere";
    }
}
