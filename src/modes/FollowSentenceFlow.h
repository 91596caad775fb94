#pragma once
// The rules of screen 2 (sentence follow-reading) without its widgets: the
// lesson voice of a sentence plays, the learner's take is recorded when the
// voice comes, scored and played back, and the lesson voice follows for
// comparison; AutoSpeed steps a sentence up through the speeds, AutoFollow
// goes on to the next sentence by itself. A part of the lesson wave chosen in
// its chart is practised the same way in a scratch segment, and a part of
// the take plays alone.
#include <cstdint>
#include <variant>
#include <vector>

#include "modes/ModeStates.h"
#include "modes/ScreenFlow.h"

namespace zelk {

struct ModeOptions;
struct ModeRun;
struct OpenLesson;
struct SentenceStudy;
struct TextState;
class TextLayout;

enum class FollowSentenceState : std::uint8_t {
    LessonVoice = 0,       // the sentence's lesson voice plays
    Recording = 1,         // the take: waiting for the learner's voice, then recording it
    TakePlayback = 2,      // the take (all of it) plays back
    Comparison = 3,        // the lesson voice once more after the take
    StretchVoice = 5,      // a chosen part of the lesson voice plays
    TakePart = 6,          // a chosen part of the take plays
    StretchRecording = 7,  // the learner repeats the chosen part (scratch segment)
    StretchPlayback = 8,   // that repeat plays back
    Stopped = kStoppedState,
};

// The scratch segment of the repeat of a chosen part of the lesson voice.
inline constexpr int kStretchSegment = 1;

class FollowSentenceFlow {
public:
    // What the screen reads from the shell for each event.
    struct Shell {
        FollowSentenceState state = FollowSentenceState::Stopped;
        bool runActive = false;
        int resume = 0;  // the resume sentence
        bool showEnglish = true, showChinese = true;
        const OpenLesson* lesson = nullptr;
        std::vector<SentenceStudy>* study = nullptr;
        // StiScrollbar_Speed (present false: none).
        struct Speed {
            bool present = false;
            int position = 0, min = 0, max = 0;
        } speed;
    };
    // A selection in one of the wave charts, in view bytes.
    struct Selection {
        std::int32_t start = 0, end = 0, total = 0;
        bool whole() const { return start == 0 && end == total; }
    };

    enum class Hint { Start, LessonVoice, Waiting, Recording, Take, Again, Comparison };
    enum class Chart { Lesson, Learner };

    // MemoHint_2: a hint, cleared, or "... " added (the voice did not come).
    struct ShowHint {
        Hint hint;
        bool operator==(const ShowHint&) const = default;
    };
    struct ClearHint {
        bool operator==(const ClearHint&) const = default;
    };
    struct ExtendHint {
        bool operator==(const ExtendHint&) const = default;
    };
    // LblScore_2: this score beside the sentence's best; the take's score as
    // ScoreTake left it; cleared.
    struct ShowScore {
        int score;
        bool operator==(const ShowScore&) const = default;
    };
    struct ShowTakeScore {
        bool operator==(const ShowTakeScore&) const = default;
    };
    struct ClearScore {
        bool operator==(const ClearScore&) const = default;
    };
    // PbSentenDisp_2: the sentence's texts (and pictures) shown; shown at
    // all; drawn again; its blue share cleared, or filled for a position of
    // a sound of `length` bytes (a position below 0 clears it).
    struct PrepareSentence {
        int sentence;
        bool operator==(const PrepareSentence&) const = default;
    };
    struct ShowDisplay {
        bool operator==(const ShowDisplay&) const = default;
    };
    struct RefreshDisplay {
        bool operator==(const RefreshDisplay&) const = default;
    };
    struct ClearFill {
        bool operator==(const ClearFill&) const = default;
    };
    struct FillAt {
        double position, length;
        bool operator==(const FillAt&) const = default;
    };
    // The shell's languages and the display's.
    struct ShowLanguages {
        bool english, chinese;
        bool operator==(const ShowLanguages&) const = default;
    };
    // StiScrollbar_CurFollowSent moved to a sentence (without the move
    // counting as the learner's), or set up for the lesson.
    struct SetBarPosition {
        int sentence;
        bool operator==(const SetBarPosition&) const = default;
    };
    struct SetBarRange {
        int sentence, count;
        bool operator==(const SetBarRange&) const = default;
    };
    // The speed bar to this position.
    struct SetSpeed {
        int position;
        bool operator==(const SetSpeed&) const = default;
    };
    struct DisableCompare {
        bool operator==(const DisableCompare&) const = default;
    };
    // The wave charts: a chart emptied for a sound of `bytes` lesson bytes;
    // both emptied keeping their lengths; the learner chart emptied for the
    // take in `segment`; both drawn again.
    struct ResetView {
        Chart chart;
        std::int32_t bytes;
        bool operator==(const ResetView&) const = default;
    };
    struct ClearViews {
        bool operator==(const ClearViews&) const = default;
    };
    struct FitLearnerToTake {
        int segment;
        bool operator==(const FitLearnerToTake&) const = default;
    };
    struct RedrawViews {
        bool operator==(const RedrawViews&) const = default;
    };
    // The buffer of the message at hand drawn in a chart. While the scored
    // take plays back its drawing keeps the learner chart where the alignment
    // put it (HoldAlignment after the buffer).
    struct DrawBuffer {
        Chart chart;
        bool operator==(const DrawBuffer&) const = default;
    };
    struct HoldAlignment {
        bool operator==(const HoldAlignment&) const = default;
    };
    // The learner chart while no voice has come: the recorder's pre-roll and
    // the buffer at hand, which is kept as the latest.
    struct DrawWaiting {
        bool operator==(const DrawWaiting&) const = default;
    };
    // The voice came: the learner chart starts with the pre-roll and the latest buffer.
    struct DrawVoiceStart {
        bool operator==(const DrawVoiceStart&) const = default;
    };
    // The learner chart starts where the sentence lines up in the scored take
    // (the take lies under the lesson voice above it); the hold of that
    // position is released.
    struct AlignLearnerChart {
        bool operator==(const AlignLearnerChart&) const = default;
    };
    struct ReleaseAlignment {
        bool operator==(const ReleaseAlignment&) const = default;
    };
    // A chart's cursor runs from its selection's start while the part plays.
    struct StartCursor {
        Chart chart;
        bool operator==(const StartCursor&) const = default;
    };
    // The learner chart's selection of the take in `segment` plays alone.
    struct PlayTakePart {
        int segment;
        bool operator==(const PlayTakePart&) const = default;
    };
    // The pitch contours over the charts and the sub-scores under the score, shown or not.
    struct ShowIntonation {
        bool on;
        bool operator==(const ShowIntonation&) const = default;
    };

    using Effect =
        std::variant<flow::SetState, flow::SetRunActive, flow::PlayRange, flow::StopVoice, flow::StopRecorder,
                     flow::StartTimer, flow::StopTimer, flow::RefreshLights, flow::StartTake, flow::PlaySegment,
                     flow::ScoreTake, flow::PlayAlong, flow::SetResumeSentence, ShowHint, ClearHint, ExtendHint,
                     ShowScore, ShowTakeScore, ClearScore, PrepareSentence, ShowDisplay, RefreshDisplay, ClearFill,
                     FillAt, ShowLanguages, SetBarPosition, SetBarRange, SetSpeed, DisableCompare, ResetView,
                     ClearViews, FitLearnerToTake, RedrawViews, DrawBuffer, HoldAlignment, DrawWaiting, DrawVoiceStart,
                     AlignLearnerChart, ReleaseAlignment, StartCursor, PlayTakePart, ShowIntonation>;
    using Effects = std::vector<Effect>;

    // The buttons as the flow lights them.
    struct Lights {
        bool englishLit = false;
        bool chineseEnabled = false, chineseLit = false;
        bool leadEnabled = false, leadVoiceLit = false, leadMusicLit = false;
        bool autoSpeedLit = false, autoFollowLit = false;
        bool startLit = false, stopEnabled = false, compareEnabled = false;
        bool nextShown = false;  // Sti_Next_2 shown and enabled
        bool intonationLit = false;  // Sti_Intonation_2: the contours shown
        bool operator==(const Lights&) const = default;
    };
    // What a tick of the fill reads from the voice first.
    enum class Reading { None, RecordLength, PlayPosition };

    FollowSentenceFlow(ModeRun& run, TextState& text, ModeOptions& options, const TextLayout& layout)
        : run_(run), text_(text), options_(options), layout_(layout) {}

    // The screen came to the front: the resume sentence moves on to one with
    // text; it is shown with the start hint.
    Effects entered(const Shell& shell);
    Effects left();
    // The shell stopped the run: charts, fill, hint and score cleared.
    Effects stoppedByShell();

    // Sti_Start_2 (next false) and Sti_Next_2 (next true).
    Effects startPressed(const Shell& shell, bool next);
    Effects stopPressed();
    Effects comparePressed();
    Effects autoFollowPressed();
    Effects autoSpeedPressed();
    Effects leadVoicePressed();
    Effects leadMusicPressed();
    Effects englishPressed(const Shell& shell);
    Effects chinesePressed(const Shell& shell);
    // The learner moved StiScrollbar_CurFollowSent to a sentence.
    Effects barMoved(const Shell& shell, int sentence);

    // The voice's messages: a played buffer back (MM_WOM_DONE), a recorded
    // one (MM_WIM_DATA), the learner's voice detected, the take ended, no
    // voice in time, the played range at its end.
    Effects playedBuffer(const Shell& shell) const;
    Effects recordedBuffer(const Shell& shell) const;
    Effects voiceStarted(const Shell& shell) const;
    Effects recordDone(const Shell& shell);
    Effects voiceTimedOut() const;
    // lessonDrawn: the lesson chart's length in view bytes.
    Effects playDone(const Shell& shell, std::int32_t lessonDrawn);

    // Timer2 (SentenceProgress): `reading()` says what the screen reads
    // first; tick gets the voice's reference length and that value.
    Reading reading(const Shell& shell) const;
    Effects tick(const Shell& shell, std::int32_t referenceLength, std::int32_t value);
    // Timer4 (StepPause): the pause after a comparison is over.
    Effects stepPauseEnded(const Shell& shell);

    // The wave charts: a selection begun with the mouse (where the charts
    // accept one), a chart's play image released.
    bool selectionAllowed() const;
    Effects selectionStarted();
    Effects lessonSelectionPlayed(const Selection& selection);
    Effects learnerSelectionPlayed(const Selection& selection);
    // A click on a chart's contour: the part under it (given as that chart's
    // selection) plays as a selection does when its play image is released.
    Effects contourClicked(Chart chart, const Selection& part);

    // Sti_Intonation_2: the contours and sub-scores on or off; the screen
    // keeps the choice while the client runs.
    Effects intonationPressed();
    bool intonationShown() const { return intonation_; }

    // lessonDrawn: the lesson chart holds sound; takeHeld: the sentence's
    // segment holds a take.
    Lights lights(const Shell& shell, bool lessonDrawn, bool takeHeld) const;

    static const char* hintText(Hint hint);

private:
    int startSentence(const Shell& shell, int sentence, Effects& out);
    void prepare(const Shell& shell, int sentence, Effects& out);
    Effects startFrom(const Shell& shell, bool next, int resume);
    int sentenceCount(const Shell& shell) const;
    std::int32_t sentenceLength() const;

    ModeRun& run_;
    TextState& text_;
    ModeOptions& options_;
    const TextLayout& layout_;
    bool intonation_ = false;
};

}  // namespace zelk
