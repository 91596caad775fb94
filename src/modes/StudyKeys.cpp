/*
 * Keeps the keyboard shortcuts of the study screens: which keys stand for an action, how that is
 * stored as text, and what an action does on a given screen. studyKeyOf brings a key press into a
 * normal form that actionOf can look up, and studyKeyTarget turns the action and the screen number
 * into a target for the caller to carry out. Keys read from the table or the file pass through the
 * same normalising, so stored and pressed keys compare equal. StudyKeyMap keeps a key with one
 * action at most; loading starts from the defaults and lets the file's lines replace them.
 */
#include "modes/StudyKeys.h"

#include <QStringList>

#include <algorithm>

#include "common/Bytes.h"
#include "common/Files.h"
#include "common/Log.h"

namespace zelk {

namespace {

// The ids are what the key file stores, so renaming one makes saved lines for it be skipped.
// Defaults are bound from the top row down, and bind takes a key from its earlier holder, so a
// default listed twice would end up with the lower row.
constexpr StudyActionInfo kActions[] = {
    {StudyAction::PlayPause, "play-pause", "播放/暂停", "Space"},
    {StudyAction::Stop, "stop", "停止", "S"},
    {StudyAction::PreviousSentence, "previous-sentence", "上一句", "Left"},
    {StudyAction::NextSentence, "next-sentence", "下一句", "Right"},
    {StudyAction::RecordTake, "record-take", "开始/结束录音", "R"},
    {StudyAction::ReplayTake, "replay-take", "回放录音", "P"},
    {StudyAction::Compare, "compare", "对比原声", "C"},
    {StudyAction::SpeedDown, "speed-down", "减慢语速", "["},
    {StudyAction::SpeedUp, "speed-up", "加快语速", "]"},
    {StudyAction::NoiseDown, "noise-down", "减小噪音", "Down"},
    {StudyAction::NoiseUp, "noise-up", "加大噪音", "Up"},
    {StudyAction::Loop, "loop", "循环播放", "L"},
    {StudyAction::ShowTranslation, "show-translation", "显示译文", "T"},
    {StudyAction::Answer1, "answer-1", "选项 1", "1"},
    {StudyAction::Answer2, "answer-2", "选项 2", "2"},
    {StudyAction::Answer3, "answer-3", "选项 3", "3"},
    {StudyAction::Answer4, "answer-4", "选项 4", "4"},
    {StudyAction::Screen1, "screen-1", "连续播放", "F2"},
    {StudyAction::Screen2, "screen-2", "句子跟读", "F3"},
    {StudyAction::Screen3, "screen-3", "听辨句子", "F4"},
    {StudyAction::Screen4, "screen-4", "听写填空", "F5"},
    {StudyAction::Screen5, "screen-5", "拼句练习", "F6"},
    {StudyAction::Screen6, "screen-6", "角色扮演", "F7"},
    {StudyAction::Screen7, "screen-7", "全文跟读", "F8"},
    {StudyAction::Screen8, "screen-8", "全文背诵", "F9"},
    {StudyAction::Screen9, "screen-9", "模拟测试", "F10"},
    {StudyAction::Screen10, "screen-10", "逐题练习", "F11"},
    {StudyAction::Screen11, "screen-11", "单词训练", "F12"},
    {StudyAction::ShowKeys, "show-keys", "快捷键一览", "F1 | ?"},
};

// The spaces belong to the separator, so a lone "|" can still be a key in the table.
constexpr std::string_view kKeySeparator = " | ";

// A key text of the file or the table; nullopt when Qt does not know it.
std::optional<QKeySequence> parseKey(std::string_view text) {
    QKeySequence key = QKeySequence::fromString(QString::fromUtf8(text.data(), static_cast<int>(text.size())).trimmed(),
                                                QKeySequence::PortableText);
    // Text with several chords, such as "Ctrl+K, Ctrl+C", has a count of 2 and is refused, since a
    // binding is compared with one key press.
    if (key.isEmpty() || key.count() != 1) return std::nullopt;
    // As a key press would give it: "Shift+?" is "?", Shift alone no key.
    QKeySequence pressed = studyKeyOf(key[0].key(), key[0].keyboardModifiers());
    if (pressed.isEmpty()) return std::nullopt;
    return pressed;
}

std::string keyText(const QKeySequence& key) { return key.toString(QKeySequence::PortableText).toStdString(); }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::span<const StudyActionInfo> studyActions() { return kActions; }

const StudyActionInfo& studyActionInfo(StudyAction action) {
    for (const auto& info : kActions)
        if (info.action == action) return info;
    return kActions[0];
}

std::optional<StudyAction> studyActionById(std::string_view id) {
    for (const auto& info : kActions)
        if (id == info.id) return info.action;
    return std::nullopt;
}

QKeySequence studyKeyOf(int key, Qt::KeyboardModifiers modifiers) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_unknown:
        case 0: return {};
    }
    // Drops the other flags, above all the keypad one, so that 1 on the number pad equals 1 in the
    // main row.
    modifiers &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Symbols are the range '!' to '~' without letters and digits. Space lies just below it, so
    // Shift+Space keeps its Shift, as does Shift with a letter or digit.
    bool printableSymbol = key >= Qt::Key_Exclam && key <= Qt::Key_AsciiTilde && !(key >= Qt::Key_A && key <= Qt::Key_Z) &&
                           !(key >= Qt::Key_0 && key <= Qt::Key_9);
    // Which symbols need Shift depends on the keyboard layout, and the key code already names the
    // symbol, so Shift would only stop equal keys from matching.
    if (printableSymbol) modifiers &= ~Qt::ShiftModifier;
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
}

QString studyKeyLabel(const QKeySequence& key) {
    if (key.isEmpty()) return {};
    const QKeyCombination k = key[0];
    // The letter A is borrowed to let Qt spell the modifiers; without modifiers the text is "A"
    // and the chop leaves an empty prefix.
    QString prefix = QKeySequence(QKeyCombination(k.keyboardModifiers(), Qt::Key_A)).toString(QKeySequence::PortableText);
    prefix.chop(1);  // "Ctrl+" of "Ctrl+A"
    switch (k.key()) {
        case Qt::Key_Space: return prefix + QStringLiteral("空格");
        case Qt::Key_Left: return prefix + QStringLiteral("←");
        case Qt::Key_Right: return prefix + QStringLiteral("→");
        case Qt::Key_Up: return prefix + QStringLiteral("↑");
        case Qt::Key_Down: return prefix + QStringLiteral("↓");
        default: return key.toString(QKeySequence::PortableText);
    }
}

QString studyKeysLabel(const std::vector<QKeySequence>& keys) {
    if (keys.empty()) return QStringLiteral("（无）");
    QStringList parts;
    for (const auto& key : keys) parts << studyKeyLabel(key);
    return parts.join(QStringLiteral(" / "));
}

StudyKeyMap::StudyKeyMap() { resetToDefaults(); }

void StudyKeyMap::resetToDefaults() {
    bindings_.clear();
    for (const auto& info : kActions) {
        std::string_view keys = info.defaultKeys;
        // For "F1 | ?" the first cut is 2: F1 is bound, and the rest starts at 2 + 3 = 5 with "?".
        // The next find gives npos, substr takes all that is left, and the loop ends on the empty
        // view.
        while (!keys.empty()) {
            auto cut = keys.find(kKeySeparator);
            if (auto key = parseKey(keys.substr(0, cut))) bind(info.action, *key);
            keys = cut == std::string_view::npos ? std::string_view{} : keys.substr(cut + kKeySeparator.size());
        }
    }
}

std::vector<QKeySequence> StudyKeyMap::keysOf(StudyAction action) const {
    std::vector<QKeySequence> keys;
    for (const auto& b : bindings_)
        if (b.action == action) keys.push_back(b.key);
    return keys;
}

std::optional<StudyAction> StudyKeyMap::actionOf(const QKeySequence& key) const {
    for (const auto& b : bindings_)
        if (b.key == key) return b.action;
    return std::nullopt;
}

// Returns the action that lost the key, so the caller can report it. nullopt means that the key
// was free or already belonged to this action; in the latter case the bindings stay untouched.
std::optional<StudyAction> StudyKeyMap::bind(StudyAction action, const QKeySequence& key) {
    std::optional<StudyAction> taken = actionOf(key);
    if (taken == action) return std::nullopt;
    // Has to come before the search for the place, because erasing from bindings_ can move its
    // elements and invalidate `at`.
    unbind(key);
    // After the last key of the action or of an action before it in the table.
    auto at = std::find_if(bindings_.begin(), bindings_.end(),
                           [&](const Binding& b) { return static_cast<int>(b.action) > static_cast<int>(action); });
    bindings_.insert(at, {action, key});
    return taken;
}

void StudyKeyMap::unbind(const QKeySequence& key) {
    std::erase_if(bindings_, [&](const Binding& b) { return b.key == key; });
}

void StudyKeyMap::clear(StudyAction action) {
    std::erase_if(bindings_, [&](const Binding& b) { return b.action == action; });
}

std::string encodeStudyKeys(const StudyKeyMap& map) {
    std::vector<std::string> lines{"# zelk study keys: one line per key, \"action=\" for an action without keys"};
    for (const auto& info : kActions) {
        auto keys = map.keysOf(info.action);
        // The line without a key is needed: if it were left out, decoding would bring the default
        // keys back.
        if (keys.empty()) lines.push_back(std::string(info.id) + "=");
        for (const auto& key : keys) lines.push_back(std::string(info.id) + "=" + keyText(key));
    }
    return joinCrLf(lines);
}

StudyKeyMap decodeStudyKeys(std::string_view text, std::vector<std::string>* skipped) {
    // Starts with the defaults, so an action that the file does not name keeps its keys, except
    // those another line takes over.
    StudyKeyMap map;
    std::vector<StudyAction> seen;
    auto skip = [&](std::string_view line) {
        if (skipped) skipped->emplace_back(line);
    };
    for (const auto& raw : splitLines(text)) {
        std::string_view line = trimmed(raw);
        if (line.empty() || line.front() == '#') continue;
        // The first '=' divides the line, so the key may itself be '=': "speed-up==" gives the key
        // part "=".
        auto eq = line.find('=');
        auto action = eq == std::string_view::npos ? std::nullopt : studyActionById(trimmed(line.substr(0, eq)));
        if (!action) {
            skip(line);
            continue;
        }
        std::string_view keyPart = trimmed(line.substr(eq + 1));
        std::optional<QKeySequence> key;
        // An empty key part is valid and leaves the action without keys. A bad key is skipped
        // before the action counts as seen, so a lone bad line leaves the defaults in place.
        if (!keyPart.empty() && !(key = parseKey(keyPart))) {
            skip(line);
            continue;
        }
        // The first good line of an action in the file replaces its default keys.
        if (std::find(seen.begin(), seen.end(), *action) == seen.end()) {
            map.clear(*action);
            seen.push_back(*action);
        }
        // A key given to two actions ends up with the later line, since bind takes it from the
        // earlier one: after "stop=X" and then "loop=X", stop is left without keys.
        if (key) map.bind(*action, *key);
    }
    return map;
}

StudyKeyMap loadStudyKeys(const fs::path& file) {
    auto data = readFile(file, 1u << 20);
    if (!data) return StudyKeyMap{};
    std::vector<std::string> skipped;
    StudyKeyMap map = decodeStudyKeys(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()), &skipped);
    for (const auto& line : skipped) logWarning("keys.txt: skipped \"", line, "\"");
    return map;
}

// ---- What the actions do on each screen ------------------------------------------------

namespace {

using C = StudyControl;
using A = StudyAction;

// `control` is the button to click and `otherwise` an optional second choice. studyKeyTarget
// passes both on and does not choose between them.
struct ScreenKey {
    StudyAction action;
    StudyControl control;
    std::optional<StudyControl> otherwise = std::nullopt;
};

// Space plays what the screen plays first (Start on the practising
// screens; on 3-5 a question asked is heard again with it); R starts the
// take and finishes it with Stop; P plays the take back.
constexpr ScreenKey kPlayback[] = {
    {A::PlayPause, C::Play}, {A::Stop, C::Stop}, {A::Loop, C::Circle}, {A::ShowTranslation, C::Chinese}};
constexpr ScreenKey kFollowSentence[] = {
    {A::PlayPause, C::Start},      {A::Stop, C::Stop},       {A::RecordTake, C::Start, C::Stop},
    {A::ReplayTake, C::Replay},    {A::Compare, C::Compare}, {A::ShowTranslation, C::Chinese}};
constexpr ScreenKey kListenPick[] = {{A::PlayPause, C::Start, C::Replay}, {A::Stop, C::Stop}};
constexpr ScreenKey kQuestions[] = {
    {A::PlayPause, C::Start, C::Replay}, {A::Stop, C::Stop}, {A::ShowTranslation, C::Chinese}};
constexpr ScreenKey kRolePlay[] = {
    {A::PlayPause, C::Start}, {A::Stop, C::Stop}, {A::RecordTake, C::Start, C::Stop}, {A::ReplayTake, C::Play}};
constexpr ScreenKey kFollowText[] = {{A::PlayPause, C::Start},
                                     {A::Stop, C::Stop},
                                     {A::RecordTake, C::Start, C::Stop},
                                     {A::ReplayTake, C::Play},
                                     {A::Compare, C::Compare}};
constexpr ScreenKey kRecite[] = {{A::PlayPause, C::Start},        {A::Stop, C::Stop},       {A::RecordTake, C::Start, C::Stop},
                                 {A::ReplayTake, C::Play},        {A::Compare, C::Compare}, {A::ShowTranslation, C::Chinese}};
constexpr ScreenKey kTestPaper[] = {{A::PlayPause, C::Start}, {A::Stop, C::Stop}};
// The word trainer: space plays the word, the right arrow asks the next one,
// T shows the meaning.
constexpr ScreenKey kWords[] = {
    {A::PlayPause, C::PlayWord}, {A::NextSentence, C::NextWord}, {A::ShowTranslation, C::ShowExplain}};

std::span<const ScreenKey> screenKeys(int mode) {
    switch (mode) {
        case 1: return kPlayback;
        case 2: return kFollowSentence;
        case 3: return kListenPick;
        case 4:
        case 5: return kQuestions;
        case 6: return kRolePlay;
        case 7: return kFollowText;
        case 8: return kRecite;
        case 9:
        case 10: return kTestPaper;
        case 11: return kWords;
    }
    return {};
}

// Screens whose sentence the arrows choose (1: played as a click on it plays
// it; 2: the sentence bar) and screens with answers to pick by number.
bool stepsSentences(int mode) { return mode == 1 || mode == 2; }
bool picksAnswers(int mode) { return mode == 9 || mode == 10 || mode == 11; }

}  // namespace

// Actions that work alike on all screens are settled first, then the answers, then the screen's
// own button table, and the sentence steps last. A default target is returned when nothing
// matches.
StudyKeyTarget studyKeyTarget(int mode, StudyAction action) {
    using K = StudyKeyTarget::Kind;
    if (mode < 1 || mode > 11) return {};
    const int a = static_cast<int>(action);
    switch (action) {
        case A::ShowKeys: return {K::ShowKeys};
        case A::SpeedDown: return {K::SpeedBar, {}, {}, -1};
        case A::SpeedUp: return {K::SpeedBar, {}, {}, +1};
        case A::NoiseDown: return {K::NoiseBar, {}, {}, -1};
        case A::NoiseUp: return {K::NoiseBar, {}, {}, +1};
        default: break;
    }
    // Relies on Screen1 to Screen11 being consecutive in the enum: Screen3 gives 2 + 1 = 3. The
    // answers below are counted the same way.
    if (action >= A::Screen1 && action <= A::Screen11) return {K::Screen, {}, {}, a - static_cast<int>(A::Screen1) + 1};
    if (action >= A::Answer1 && action <= A::Answer4)
        return picksAnswers(mode) ? StudyKeyTarget{K::Answer, {}, {}, a - static_cast<int>(A::Answer1) + 1} : StudyKeyTarget{};
    // Comes before the sentence step, so a screen's table can claim an arrow's action: on screen
    // 11 NextSentence clicks NextWord, while PreviousSentence finds nothing.
    for (const ScreenKey& k : screenKeys(mode))
        if (k.action == action) return {K::Click, k.control, k.otherwise};
    if ((action == A::PreviousSentence || action == A::NextSentence) && stepsSentences(mode))
        return {K::Sentence, {}, {}, action == A::PreviousSentence ? -1 : +1};
    return {};
}

// The whole text is built anew from the map, so hand-written comments and skipped lines of an
// earlier file are not carried over.
bool saveStudyKeys(const fs::path& file, const StudyKeyMap& map) { return writeFileAtomic(file, encodeStudyKeys(map)); }

}  // namespace zelk
