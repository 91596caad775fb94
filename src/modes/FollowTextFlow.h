#pragma once
// The rules of screen 7 (whole-text follow-reading) without its widgets: the
// lesson is read sentence by sentence, the lesson voice first and then the
// learner's take (started by the voice, scored), to the end of the text, with
// the lead voice or music under the take as the options say. Compare plays
// lesson voice and take of every sentence in turn, Play the takes alone.
#include <cstdint>
#include <variant>
#include <vector>

#include "modes/FollowTextRules.h"
#include "modes/ScreenFlow.h"

namespace zelk {

struct ModeOptions;
struct ModeRun;
struct OpenLesson;
struct SentenceStudy;
struct TextState;
class TextLayout;

class FollowTextFlow {
public:
    // What the screen reads from the shell (and its panes) for each event.
    struct Shell {
        FollowTextState state = FollowTextState::Stopped;
        bool runActive = false;
        bool englishShown = true;  // the panes show the English text
        const OpenLesson* lesson = nullptr;
        std::vector<SentenceStudy>* study = nullptr;
    };
    // What a tick reads from the voice first.
    enum class Reading { PlayPosition, RecordLength };

    // Every sentence back in the text colour (no colour left over from a run).
    struct ClearColours {
        bool operator==(const ClearColours&) const = default;
    };
    // The fill cleared and the sentence starting at `start` red.
    struct RedSentence {
        std::int32_t start;
        bool operator==(const RedSentence&) const = default;
    };
    // The played buffer of the message at hand drawn at this ratio.
    struct DrawPlayed {
        int ratio;
        bool operator==(const DrawPlayed&) const = default;
    };
    // While no voice has come, the recorded buffer at hand is kept as the
    // latest; when it comes, that buffer is drawn after the pre-roll (it
    // carried the voice before the recorder noticed it).
    struct KeepLatestBuffer {
        bool operator==(const KeepLatestBuffer&) const = default;
    };
    struct DrawLatestBuffer {
        bool operator==(const DrawLatestBuffer&) const = default;
    };

    using Effect =
        std::variant<flow::SetState, flow::SetRunActive, flow::PlayRange, flow::StopVoice, flow::StartTimer,
                     flow::StopTimer, flow::RefreshLights, flow::StartTake, flow::PlaySegment, flow::ScoreTake,
                     flow::PlayAlong, flow::BlackenSentence, flow::HighlightCurrent, flow::ProgressFill,
                     flow::RepaintPanes, flow::RefreshPanes, flow::ClearUploadedMark, flow::RefreshScreenButtons,
                     flow::RedrawWaveViews, flow::ResetLearnerChart, flow::FitLearnerChart, flow::DrawPreRoll,
                     flow::DrawLearnerBuffer, flow::ClearFill, flow::ForgetFill, ClearColours, RedSentence,
                     DrawPlayed, KeepLatestBuffer, DrawLatestBuffer>;
    using Effects = std::vector<Effect>;

    struct Lights {
        bool leadEnabled = false, leadVoiceLit = false, leadMusicLit = false;  // Sti_RecLead_7, Sti_SongLead_7, Sti_SongMusic_7
        bool startEnabled = false, compareEnabled = false, playEnabled = false, stopEnabled = false;
        bool operator==(const Lights&) const = default;
    };

    FollowTextFlow(ModeRun& run, TextState& text, ModeOptions& options, const TextLayout& layout)
        : run_(run), text_(text), options_(options), layout_(layout) {}

    // The screen came to the front (idle at the lesson start), went, or the shell stopped its run.
    Effects entered();
    Effects left();
    Effects stoppedByShell();
    // The learner switched the language shown; english: the English text shows now.
    Effects languagesChanged(bool english) const;

    Effects startPressed(const Shell& shell);
    Effects comparePressed(const Shell& shell);
    Effects playPressed(const Shell& shell);
    Effects stopPressed();
    Effects leadVoicePressed();
    Effects leadMusicPressed();

    // The voice's messages: a played buffer back (rateRatio: the recorder's),
    // a recorded one, the learner's voice detected, the played range at its
    // end (drawn: the learner chart's length in view bytes, the lesson voice
    // as it was drawn). A take ended: recordDone stops and scores it, and
    // once the score is in, takeScored goes on to the next sentence.
    Effects playedBuffer(const Shell& shell, int rateRatio) const;
    Effects recordedBuffer(const Shell& shell) const;
    Effects voiceStarted(const Shell& shell);
    Effects recordDone(const Shell& shell);
    Effects takeScored(const Shell& shell);
    Effects playDone(const Shell& shell, std::int32_t drawn);

    // Timer7 (FollowTextProgress): what the screen reads first, then the
    // tick with the voice's play position and recorded length.
    Reading reading(const Shell& shell) const;
    Effects tick(const Shell& shell, std::int32_t playPosition, std::int32_t recordLength) const;

    Lights lights(bool runActive) const;

private:
    Effects startRun(const Shell& shell, FollowTextState run);
    int nextSentence(const Shell& shell, int after) const;
    bool beginAt(const Shell& shell, int sentence, Effects& out);
    void playCurrent(Effects& out) const;
    void moveToNext(const Shell& shell, Effects& out);
    void finish(Effects& out);
    void set(FollowTextState s, Effects& out);

    ModeRun& run_;
    TextState& text_;
    ModeOptions& options_;
    const TextLayout& layout_;
    // The state as the effects so far leave it (the shell's at each event's start).
    FollowTextState now_ = FollowTextState::Stopped;
    bool scored_ = false;  // recordDone scored a take: takeScored goes on
};

}  // namespace zelk
