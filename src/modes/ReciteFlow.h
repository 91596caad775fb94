#pragma once
// The rules of screen 8 (recitation) without its widgets: one take per
// sentence recited without the lesson voice (the first word as the hint) and
// scored; Compare plays lesson voice and take of each sentence in turn, Play
// the takes. A song is recited in one take over the accompaniment: the ticks
// follow the music with the subtitles and note where each sentence lies in the
// take, which is then cut into the sentences' takes and mixed with the music.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "modes/ModeStates.h"
#include "modes/ReciteRules.h"
#include "modes/ScreenFlow.h"

namespace zelk {

struct LessonRecord;
struct ModeRun;
struct OpenLesson;
struct SentenceStudy;
struct TextState;
class TextLayout;

enum class ReciteState : std::uint8_t {
    Reciting = 1,      // the learner recites the current sentence (its take records)
    CompareVoice = 2,  // Compare: the sentence's lesson voice
    CompareTake = 3,   // Compare: then its take
    PlayTakes = 4,     // Play: the takes one after another
    SongTake = 7,      // a song: one take over the accompaniment
    SongPlayback = 8,  // a song: that take again
    Stopped = kStoppedState,
};

class ReciteFlow {
public:
    // The whole-take segment of the recorder.
    static constexpr int kWholeTakeSegment = 3;
    // The recitation take slot of SentenceStudy (offset 16) and the upload panel's row of the takes.
    static constexpr int kTakeSlot = 3;
    static constexpr int kUploadRow = 3;

    // What the screen reads from the shell for each event.
    struct Shell {
        ReciteState state = ReciteState::Stopped;
        bool runActive = false;
        const LessonRecord* record = nullptr;
        const OpenLesson* lesson = nullptr;
        std::vector<SentenceStudy>* study = nullptr;
    };
    // Where the song's take is at a tick: its start and its position now (recorder bytes).
    struct TakeAt {
        std::int32_t base = 0, position = 0;
    };

    // The first-word hint of the sentence starting at `start` (-1: no hint).
    struct SetHint {
        std::int32_t start;
        bool operator==(const SetHint&) const = default;
    };
    // The recorder's segment emptied; set to start..end (recorder bytes).
    struct ClearTake {
        int segment;
        bool operator==(const ClearTake&) const = default;
    };
    struct SetTake {
        int segment;
        std::int32_t start, end;
        bool operator==(const SetTake&) const = default;
    };
    // The next take starts with its first buffer (the music does not wait for a voice).
    struct ForceStartOnce {
        bool operator==(const ForceStartOnce&) const = default;
    };
    // The part of the music under a sentence, for mixing; the first `count`
    // sentences' takes mixed with their music.
    struct SetMusicSpan {
        int sentence;
        std::int32_t from, to;
        bool operator==(const SetMusicSpan&) const = default;
    };
    struct MixTakes {
        int count;
        bool operator==(const MixTakes&) const = default;
    };

    using Effect =
        std::variant<flow::SetState, flow::SetRunActive, flow::PlayRange, flow::StopVoice, flow::StartTimer,
                     flow::StopTimer, flow::StartTake, flow::PlaySegment, flow::ScoreTake, flow::HighlightCurrent,
                     flow::ProgressFill, flow::RepaintPanes, flow::RefreshPanes, flow::ClearUploadedMark,
                     flow::RefreshScreenButtons, flow::RedrawWaveViews, flow::ResetLearnerChart, flow::FitLearnerChart,
                     flow::ClearLearnerChart, flow::DrawPreRoll, flow::DrawLearnerBuffer, flow::ClearFill,
                     flow::ForgetFill, SetHint, ClearTake, SetTake, ForceStartOnce, SetMusicSpan, MixTakes>;
    using Effects = std::vector<Effect>;

    struct Lights {
        bool startEnabled = false, compareEnabled = false, playEnabled = false, stopEnabled = false;
        bool operator==(const Lights&) const = default;
    };

    // positions: the table the song's take is cut along (the voice's RecSpanTable).
    ReciteFlow(ModeRun& run, TextState& text, const TextLayout& layout, std::array<SpanPair, kMaxSpanTable>& positions)
        : run_(run), text_(text), layout_(layout), positions_(positions) {}

    // The screen came to the front (idle at the lesson start).
    Effects entered(const Shell& shell);
    Effects left() const;
    // The shell stopped the run: no sentence is current any more.
    Effects stoppedByShell(const Shell& shell);
    // The learner switched the language shown.
    Effects languagesChanged(const Shell& shell);

    Effects startPressed(const Shell& shell);
    Effects comparePressed(const Shell& shell);
    // takes: per sentence (1 first) the span the recorder holds of its take
    // (empty where none), for a song's whole take again.
    Effects playPressed(const Shell& shell, const std::vector<SpanPair>& takes);
    Effects stopPressed(const Shell& shell);

    // The voice's messages: a played buffer back, a recorded one, the played
    // range at its end. A take ended: recordDone stops and scores a
    // sentence's take, and once the score is in, takeScored goes on to the
    // next sentence; the song's take is cut into the sentences' takes along
    // the subtitles (recorder: false without one; whole: what it holds of
    // the take).
    Effects playedBuffer(const Shell& shell) const;
    Effects recordedBuffer(const Shell& shell) const;
    Effects recordDone(const Shell& shell, bool recorder, std::optional<SpanPair> whole);
    Effects takeScored(const Shell& shell);
    Effects playDone(const Shell& shell);

    // Timer1 (PlaybackProgress): whether a tick reads the voice's play
    // position; the tick with it, asking where the song's take is only when
    // the cut needs it.
    bool ticking(const Shell& shell) const;
    Effects tick(const Shell& shell, std::int32_t playPosition, const std::function<TakeAt()>& take);

    // The segment of a sentence's take (0: none).
    int takeSegment(const Shell& shell, int sentence) const;
    int sentenceCount(const Shell& shell) const;
    Lights lights(bool runActive) const;
    const RecitePositionTable& positions() const { return positions_; }

private:
    bool song(const Shell& shell) const;
    int nextSentence(const Shell& shell, int after) const;
    bool startSentence(const Shell& shell, int sentence, Effects& out);
    void set(ReciteState s, Effects& out);
    void repaint(const Shell& shell, Effects& out) const;
    void highlight(const Shell& shell, Effects& out) const;
    SetHint hint(const Shell& shell) const;
    void finish(const Shell& shell, Effects& out);
    Effects cutSongTake(const Shell& shell, bool recorder, std::optional<SpanPair> whole);
    void followMusic(const LessonRecord& record);

    ModeRun& run_;
    TextState& text_;
    const TextLayout& layout_;
    RecitePositionTable positions_;
    // The state as the effects so far leave it (the shell's at each event's start).
    ReciteState now_ = ReciteState::Stopped;
};

}  // namespace zelk
