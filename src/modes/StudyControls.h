#pragma once
// The command buttons of the study screens, named for what they do. Each
// screen's controls are declared once, in one table: the panel creates the
// buttons from it, and screens, the shell and the keyboard reach them by
// this enum. The designed object names stay (skins and tests use them).
#include <span>

namespace zelk {

enum class StudyControl {
    English,  // show the English text
    Chinese,  // show the Chinese text
    AutoFollow,
    AutoSpeed,
    SongLead,   // sing along over the singer's voice
    SongMusic,  // sing along over the accompaniment
    RecLead,    // the lesson's voice leads the take
    UserVoice,  // play the learner's take
    FilmVoice,  // play the lesson's voice
    Start,
    Stop,
    Play,
    Replay,
    Compare,
    Delete,
    Circle,  // repeat the current sentence
    Handle,  // hand the paper in
    Answer,  // show the answer key
    Intonation,  // the pitch contours over the wave charts
    // The word trainer's.
    ShowSpell,
    ShowExplain,
    ShowPhonetic,
    Spell,
    Explain,
    PlayWord,
    NextWord,
};
inline constexpr int kStudyControlCount = static_cast<int>(StudyControl::NextWord) + 1;

struct ControlPlace {
    StudyControl control;
    const char* objectName;  // as designed, with its screen's number: "Sti_Start_6"
    int x;                   // from the panel's left
    int tallTop;             // top in the tall layout
};

// The controls of a study screen (1..10, 11 for the word trainer) in creation order.
std::span<const ControlPlace> screenControls(int mode);
// The place of one control, or null when the screen has none of that kind.
const ControlPlace* findControl(int mode, StudyControl control);

}  // namespace zelk
