#pragma once
// The rules of screen 6 (role-play) without its widgets: the dialogue plays
// with its subtitles; where a line of a chosen role begins the lesson stops
// and the learner's take is recorded in its place, scored, and the dialogue
// goes on after that line. The replay plays the dialogue with the takes in
// place of the chosen lines (a chosen line without a take is heard from the
// lesson). Which roles are chosen is the flow's; the window that asks is the
// screen's.
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "modes/ModeStates.h"
#include "modes/RolePlayRules.h"
#include "modes/ScreenFlow.h"

namespace zelk {

struct LessonRecord;
struct ModeOptions;
struct ModeRun;
struct OpenLesson;
struct SentenceStudy;
struct TextState;
class TextLayout;

enum class RolePlayState : std::uint8_t {
    Dialogue = 0,         // the dialogue plays until a chosen role's line begins
    WaitingForVoice = 1,  // the take of that line started; the learner has not spoken yet
    Recording = 2,        // the learner speaks the line (the lead voice under it, if chosen)
    Replay = 4,           // the replay: the dialogue plays until a chosen line with a take
    ReplayTake = 5,       // the replay: the learner's take of that line plays
    Stopped = kStoppedState,
};

// The SentenceStudy segment slot of the role-play takes, and the upload
// panel's row of the role-play set.
inline constexpr int kRolePlaySlot = 1;
inline constexpr int kRolePlayUploadRow = 1;

class RolePlayFlow {
public:
    // What the screen reads from the shell and the recorder for each event.
    struct Shell {
        RolePlayState state = RolePlayState::Stopped;
        bool runActive = false;
        const OpenLesson* lesson = nullptr;
        const LessonRecord* record = nullptr;
        std::vector<SentenceStudy>* study = nullptr;
        // Whether the recorder holds a take in a segment (none: no take anywhere).
        std::function<bool(int segment)> takeHeld;
    };

    // The shell's common button rule on the panel, then the screen's lights.
    struct RefreshButtons {
        bool operator==(const RefreshButtons&) const = default;
    };
    // The panes take the lesson's look and the shown languages (entering).
    struct EnterPanes {
        bool operator==(const EnterPanes&) const = default;
    };
    // The role window asks which of these roles the learner speaks; the
    // screen hands the answer back with rolesChosen.
    struct ChooseRoles {
        std::vector<RoleItem> items;
        bool operator==(const ChooseRoles&) const = default;
    };
    // LblAct_6 shows this text (GBK).
    struct ShowRoleLabel {
        std::string text;
        bool operator==(const ShowRoleLabel&) const = default;
    };
    // LblScore_6: the take's score as the scoring left it, or cleared.
    struct ShowTakeScore {
        int score;
        bool operator==(const ShowTakeScore&) const = default;
    };
    struct ClearScore {
        bool operator==(const ClearScore&) const = default;
    };
    // The current line filled up to lesson position t while a take is
    // recorded or replayed, whichever panes show.
    struct FillTake {
        std::int32_t t;
        bool operator==(const FillTake&) const = default;
    };
    // The scoring is done: the screen hands it back with takeScored. The
    // score needs the line's range as it stood; going on moves it.
    struct AfterScoring {
        bool operator==(const AfterScoring&) const = default;
    };
    // The takes in these segments are thrown away (each one that held
    // sound counts towards compacting the recording store).
    struct DeleteTakes {
        std::vector<int> segments;
        bool operator==(const DeleteTakes&) const = default;
    };
    // The upload panel's mark of this row cleared: the set may be uploaded again.
    struct ClearUploadedMark {
        int row;
        bool operator==(const ClearUploadedMark&) const = default;
    };

    using Effect =
        std::variant<flow::SetState, flow::SetRunActive, flow::PlayRange, flow::StopVoice, flow::StartTimer,
                     flow::StopTimer, flow::RefreshLights, flow::CountStudyTime, flow::BlackenSentence,
                     flow::HighlightCurrent, flow::ProgressFill, flow::RepaintPanes, flow::RefreshPanes, flow::StartTake,
                     flow::PlaySegment, flow::ScoreTake, flow::PlayAlong, RefreshButtons, EnterPanes, ChooseRoles,
                     ShowRoleLabel, ShowTakeScore, ClearScore, FillTake, AfterScoring, DeleteTakes, ClearUploadedMark>;
    using Effects = std::vector<Effect>;

    struct Lights {
        bool startEnabled = false, playEnabled = false, deleteEnabled = false;
        bool leadEnabled = false, leadLit = false;
        bool stopEnabled = false;
        bool labelEnabled = false;  // LblAct_6 takes clicks
        bool operator==(const Lights&) const = default;
    };
    // What a tick reads from the voice first.
    enum class Reading { None, RecordLength, PlayPosition };

    RolePlayFlow(ModeRun& run, TextState& text, ModeOptions& options, const TextLayout& layout)
        : run_(run), text_(text), options_(options), layout_(layout) {}

    // The screen came to the front: nothing current, no roles chosen; a
    // dialogue asks for the roles at once.
    Effects entered(const Shell& shell);
    Effects left();
    // The shell stopped the run: the line being heard is no longer marked.
    Effects stoppedByShell();
    // The answer of the role window (0: none chosen or the window closed).
    Effects rolesChosen(const Shell& shell, std::uint32_t mask);

    Effects startPressed(const Shell& shell);   // Sti_Start_6
    Effects playPressed(const Shell& shell);    // Sti_Play_6, the replay
    Effects stopPressed();                      // Sti_Stop_6
    Effects deletePressed(const Shell& shell);  // Sti_Delete_6
    Effects leadPressed();                      // Sti_Reclead_6
    Effects labelClicked(const Shell& shell);   // LblAct_6

    // Timer3 (RolePlayProgress): `reading()` says what the screen reads
    // first; tick gets that value.
    Reading reading(const Shell& shell) const;
    Effects tick(const Shell& shell, std::int32_t value);

    // The voice's messages: the learner's voice detected, the take ended,
    // the played range at its end.
    Effects voiceStarted(const Shell& shell) const;
    Effects recordDone(const Shell& shell);
    Effects takeScored(const Shell& shell);
    Effects playDone(const Shell& shell);

    Lights lights(const Shell& shell) const;
    std::uint32_t roleMask() const { return roleMask_; }
    // Whether sentence s's role-play segment holds a take.
    bool hasTake(const Shell& shell, int sentence) const;
    // The sentence's role-play segment (0: none).
    int segmentOf(const Shell& shell, int sentence) const;

private:
    bool rolesUsable(const Shell& shell) const;
    Effects askForRoles(const Shell& shell);
    void followPlayback(std::int32_t t, Effects& out);
    int currentRole() const;
    int sentenceAtCurrentStart(const Shell& shell) const;
    void learnersTurn(const Shell& shell, std::int32_t t, Effects& out);
    void replayTake(const Shell& shell, std::int32_t t, Effects& out);
    void continueAfterLine(RolePlayState state, Effects& out);
    void runEnded(Effects& out);

    ModeRun& run_;
    TextState& text_;
    ModeOptions& options_;
    const TextLayout& layout_;
    std::uint32_t roleMask_ = 0;
};

}  // namespace zelk
