#pragma once
// The keys of the study actions: a table of every action with its default
// keys, the learner's own map, and its file User/keys.txt. Widget-free: keys
// are QKeySequence values (QtGui), the screens turn a key press into one and
// ask which action it is. A key belongs to one action at a time.
#include <QKeySequence>
#include <QString>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "modes/StudyControls.h"

namespace zelk {

namespace fs = std::filesystem;

enum class StudyAction {
    PlayPause,
    Stop,
    PreviousSentence,
    NextSentence,
    RecordTake,     // start a take, or finish the one being recorded
    ReplayTake,
    Compare,
    SpeedDown,
    SpeedUp,
    NoiseDown,
    NoiseUp,
    Loop,
    ShowTranslation,
    Answer1,
    Answer2,
    Answer3,
    Answer4,
    Screen1,        // the study screens 1 .. 11 in order
    Screen2,
    Screen3,
    Screen4,
    Screen5,
    Screen6,
    Screen7,
    Screen8,
    Screen9,
    Screen10,
    Screen11,
    ShowKeys,       // the overlay that lists every key
};

struct StudyActionInfo {
    StudyAction action;
    const char* id;           // its name in User/keys.txt
    const char* label;        // what the key list shows (UTF-8)
    const char* defaultKeys;  // portable key texts separated by " | "
};

// Every action once, in the order the key list shows them.
std::span<const StudyActionInfo> studyActions();
const StudyActionInfo& studyActionInfo(StudyAction action);
std::optional<StudyAction> studyActionById(std::string_view id);

inline constexpr char kStudyKeysFileName[] = "User/keys.txt";

// The key of a key press as the map holds it: the Shift that typing a symbol
// such as "?" or "]" needs is dropped, and so is the keypad flag, so "?" is
// "?" on every layout and the keypad's digits answer like the others. A
// press of a modifier alone (Shift, Ctrl ...) is no key: empty.
QKeySequence studyKeyOf(int key, Qt::KeyboardModifiers modifiers);

// How the key list and the settings show a key to the learner: "空格",
// arrows as arrows, the rest as Qt names it ("Ctrl+R", "F3", "[").
QString studyKeyLabel(const QKeySequence& key);
// All keys of an action for the list, "F1 / ?"; "（无）" without one.
QString studyKeysLabel(const std::vector<QKeySequence>& keys);

class StudyKeyMap {
public:
    // The defaults: space plays and pauses, the arrows step through
    // sentences and the noise, as learners know from media players.
    StudyKeyMap();

    std::vector<QKeySequence> keysOf(StudyAction action) const;
    std::optional<StudyAction> actionOf(const QKeySequence& key) const;

    // Binds key to action, taking it from the action that had it (returned).
    std::optional<StudyAction> bind(StudyAction action, const QKeySequence& key);
    void unbind(const QKeySequence& key);
    void clear(StudyAction action);
    void resetToDefaults();

    friend bool operator==(const StudyKeyMap&, const StudyKeyMap&) = default;

private:
    // Grouped by action in the table's order, an action's keys in the order
    // they were bound: two maps with the same keys are equal, however they
    // came about, and the file lists them in that order.
    struct Binding {
        StudyAction action;
        QKeySequence key;
        friend bool operator==(const Binding&, const Binding&) = default;
    };
    std::vector<Binding> bindings_;
};

// What an action does on a study screen (1..11): a click on one of the
// screen's controls (or, when that one is disabled, on another: R starts a
// take and finishes it), a step of the speed or noise bar, the previous or
// next sentence, another screen, an answer, the key list. None: the action
// means nothing there and its key does nothing.
struct StudyKeyTarget {
    enum class Kind { None, Click, SpeedBar, NoiseBar, Sentence, Screen, Answer, ShowKeys };
    Kind kind = Kind::None;
    StudyControl control = StudyControl::Start;  // Click
    std::optional<StudyControl> otherwise;        // Click: when control is disabled
    int value = 0;  // bars and Sentence: -1 or +1; Screen: 1..11; Answer: 1..4
    friend bool operator==(const StudyKeyTarget&, const StudyKeyTarget&) = default;
};
StudyKeyTarget studyKeyTarget(int mode, StudyAction action);

// Text of the file: a comment line, then "id=Key" lines, one per key, and
// "id=" for an action the learner left without a key. Actions not in the file
// keep their default keys; unknown ids and keys that do not parse are skipped
// (listed in *skipped when given) as if the line were not there, so a damaged
// line never takes an action's defaults away; a later line taking a key wins.
std::string encodeStudyKeys(const StudyKeyMap& map);
StudyKeyMap decodeStudyKeys(std::string_view text, std::vector<std::string>* skipped = nullptr);

// A missing or unreadable file gives the defaults.
StudyKeyMap loadStudyKeys(const fs::path& file);
bool saveStudyKeys(const fs::path& file, const StudyKeyMap& map);

}  // namespace zelk
