#pragma once
// The rules of the question screens (3 listening discrimination, 4
// dictation, 5 sentence assembly) without their widgets. Shared: a question
// sentence chosen and played from the lesson voice or from the learner's own
// screen-2 take, replay, stop, delete, the voice switch, and the step pause
// bringing the next question once an answered question's replay has ended.
// Each screen adds its way of answering: a click on the question in the text
// (3), the missing word typed into the gap (4), the shuffled words dragged
// into order (5).
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <QString>

#include "common/DateTime.h"
#include "modes/ModeStates.h"
#include "modes/QuestionRules.h"
#include "modes/ScreenFlow.h"

namespace zelk {

struct ModeRun;
struct TextState;
class TextLayout;

enum class QuestionState : std::uint8_t {
    Asked = 0,     // the question waits for its answer
    Answered = 1,  // answered: the end of its replay starts the step pause
    Stopped = kStoppedState,
};

inline constexpr int kQuestionSlot = 0;  // the question's own-voice take: the screen-2 segment

// How screen 5 measures its pieces: its display's font and width.
struct PieceMetrics {
    std::function<int(std::string_view)> width;  // of GBK text, in pixels
    int textHeight = 0, lineHeight = 0, boxWidth = 0;
    bool tall = false;  // the tall layout starts the pieces lower
};

// What the flow reads of the shell and the recorder when an event comes.
struct QuestionInputs {
    bool runActive = false;
    QuestionState state = QuestionState::Stopped;  // the shell's ModeState
    bool showEnglish = true, showChinese = false;
    const OpenLesson* lesson = nullptr;           // null without a lesson
    std::vector<SentenceStudy>* study = nullptr;  // the lesson's sentence records
    // The recorder holds a take of some length in this segment.
    std::function<bool(int segment)> takeRecorded;
    DateTime now;
    PieceMetrics pieces;  // screen 5
};

class QuestionFlow {
public:
    // The hint line; a verdict ("正确", "错误...", "不对...") is drawn larger in its colour.
    struct ShowHint {
        std::string_view text;  // UTF-8
        bool operator==(const ShowHint&) const = default;
    };
    struct ShowRightMark {
        bool on;
        bool operator==(const ShowRightMark&) const = default;
    };
    struct ShowMessage {
        std::string_view text;  // UTF-8, in a message box
        bool operator==(const ShowMessage&) const = default;
    };
    // The shell's common button rule on the panel, then the screen's lights.
    struct RefreshButtons {
        bool operator==(const RefreshButtons&) const = default;
    };
    // The learner chart made ready for a lesson sound of this many bytes.
    struct ResetChart {
        std::int64_t bytes;
        bool operator==(const ResetChart&) const = default;
    };
    // The chart made ready for the take in this segment (its length is the
    // recorder's), then the take played.
    struct PlayOwnTake {
        int segment;
        bool operator==(const PlayOwnTake&) const = default;
    };
    struct AwardPoints {
        int n;
        bool operator==(const AwardPoints&) const = default;
    };
    // The take in this segment thrown away (its bytes stay in the store until it is compacted).
    struct DeleteTake {
        int segment;
        bool operator==(const DeleteTake&) const = default;
    };
    // The shell counts a discarded recording.
    struct CountDiscarded {
        bool operator==(const CountDiscarded&) const = default;
    };
    // Both wave views brought up to date and repainted.
    struct RedrawWaveViews {
        bool operator==(const RedrawWaveViews&) const = default;
    };
    // The screen's question display drawn again from the flow.
    struct Redraw {
        bool operator==(const Redraw&) const = default;
    };
    // Screen 3: the last answer's colours off the text; the text scrolled so
    // that the question's line lands at a random height; a sentence in red.
    struct ClearAnswerColours {
        bool operator==(const ClearAnswerColours&) const = default;
    };
    struct ScrollAtRandom {
        bool operator==(const ScrollAtRandom&) const = default;
    };
    struct RedSentence {
        std::int32_t start;
        bool operator==(const RedSentence&) const = default;
    };

    // The languages the screen shows, as the shell keeps them.
    struct SetShown {
        bool english, chinese;
        bool operator==(const SetShown&) const = default;
    };
    // Screen 4: the answer box takes the keys again (when it is shown); the
    // box emptied for a new answer in its normal colours, writable, enabled
    // or not; the judged answer shown in it as it should be written (in red
    // when the learner's was wrong), read-only, with the keys.
    struct FocusAnswerBox {
        bool operator==(const FocusAnswerBox&) const = default;
    };
    struct ResetAnswerBox {
        bool enabled;
        bool operator==(const ResetAnswerBox&) const = default;
    };
    struct ShowJudgedAnswer {
        bool right;
        bool operator==(const ShowJudgedAnswer&) const = default;
    };
    // Screen 5: the display takes the mouse or not (no more dragging once
    // the order is right); the dragged piece's word shown at a point of the
    // display (next to the mouse), moved there, hidden.
    struct EnablePieces {
        bool on;
        bool operator==(const EnablePieces&) const = default;
    };
    struct ShowDraggedWord {
        int x, y;
        bool operator==(const ShowDraggedWord&) const = default;
    };
    struct MoveDraggedWord {
        int x, y;
        bool operator==(const MoveDraggedWord&) const = default;
    };
    struct HideDraggedWord {
        bool operator==(const HideDraggedWord&) const = default;
    };
    // The question's first try judged, once a question (for the review
    // schedule): the first click of screen 3, the answer of screen 4, the
    // order of screen 5 reached in no more drops than the fewest possible.
    struct FirstTry {
        int sentence;
        bool right;
        bool operator==(const FirstTry&) const = default;
    };

    using Effect = std::variant<flow::SetState, flow::SetRunActive, flow::PlayRange, flow::StopVoice, flow::StartTimer,
                                flow::StopTimer, flow::RefreshLights, flow::HighlightCurrent, ShowHint, ShowRightMark,
                                ShowMessage, RefreshButtons, ResetChart, PlayOwnTake, AwardPoints, DeleteTake,
                                CountDiscarded, RedrawWaveViews, Redraw, ClearAnswerColours, ScrollAtRandom,
                                RedSentence, SetShown, FocusAnswerBox, ResetAnswerBox, ShowJudgedAnswer,
                                EnablePieces, ShowDraggedWord, MoveDraggedWord, HideDraggedWord, FirstTry>;
    using Effects = std::vector<Effect>;

    struct Lights {
        bool startLit = false;
        bool voiceSwitchesEnabled = false;  // Sti_UserVoice_n / Sti_FilmVoice_n
        bool ownVoiceLit = false;           // the film voice is lit when this is not
        bool stopEnabled = false, replayEnabled = false, deleteEnabled = false;
        bool operator==(const Lights&) const = default;
    };

    // useOwnVoice: the voice switch, one for the three screens and the whole run of the program.
    QuestionFlow(PracticeMode screen, ModeRun& run, TextState& text, const TextLayout& layout, bool& useOwnVoice)
        : screen_(screen), run_(run), text_(text), layout_(layout), useOwnVoice_(useOwnVoice) {}

    PracticeMode screen() const { return screen_; }
    const QuestionChoice& question() const { return question_; }
    // What plays is the learner's take (its buffers are drawn at the rate ratio).
    bool playingOwnTake() const { return playingOwn_; }
    Lights lights(bool runActive) const;

    Effects entered();
    Effects startPressed(const QuestionInputs& in);
    Effects replayPressed(const QuestionInputs& in);
    Effects stopPressed();
    Effects deletePressed(const QuestionInputs& in);
    Effects voiceSwitched();
    // The played sound reached its end.
    Effects playDone(const QuestionInputs& in);
    // The step pause is over: the next question while the run goes on.
    Effects pauseOver(const QuestionInputs& in);
    // The shell stopped the run, or switched screens.
    Effects stoppedByShell();
    Effects screensReset();

    // Screen 3: a press at a point of the shown pane (scroll offset included).
    Effects textPressed(const QuestionInputs& in, bool leftButton, bool chinesePane, int x, int y);
    // A point inside the question's first run in the shown pane.
    std::optional<std::pair<int, int>> questionPoint(bool chinesePane) const;

    // Screens 4 and 5: the Chinese switch (the English always shows).
    Effects chineseSwitched(bool showChinese);

    // Screen 4: a key pressed in the answer box holding `box` with the cursor
    // at `cursor`. An ASCII answer is judged by the key that completes it, or
    // by Enter; no effects: the key is the box's own.
    struct AnswerKey {
        bool enter = false;
        QString text;  // what the key types
        QString box;
        int cursor = 0, maxLength = 0;
    };
    Effects keyPressed(const QuestionInputs& in, const AnswerKey& key);
    // The box's text changed by the learner (or a key released): a Chinese
    // answer is judged once the box holds as many bytes as the answer.
    Effects answerEdited(const QuestionInputs& in, const QString& box);

    // Screen 5: the mouse in the display (display coordinates). A press on
    // a piece picks it up, moves follow it with the drop position, the
    // release puts it there; every drop checks the order.
    Effects piecePressed(const QuestionInputs& in, bool leftButton, int x, int y);
    Effects pieceDragged(int x, int y);
    Effects pieceReleased(const QuestionInputs& in, int x, int y);
    // The pieces in display order with their rectangles, as last laid out.
    const std::vector<Piece>& pieces() const { return pieces_; }
    std::string_view pieceTextOf(const Piece& p) const { return pieceText(question_.english, p.word); }
    int draggedPiece() const { return dragged_; }  // 1-based, 0 none
    std::optional<int> dropIndex() const { return drop_; }
    std::optional<InsertMark> mark() const;

    // A question chosen and played: the part of Start and of the next
    // question the three screens share.
    Effects ask(const QuestionInputs& in);

private:
    void play(const QuestionInputs& in, Effects& out);
    void countAnswer(const QuestionInputs& in);
    int points(bool otherLanguageHidden) const;
    void afterStop(Effects& out);
    void layOutPieces(const QuestionInputs& in);
    void checkOrder(const QuestionInputs& in, bool runActive, Effects& out);
    Effects askNext(const QuestionInputs& in);
    bool pick(const QuestionInputs& in, Effects& out);
    void stopVoice(Effects& out);
    int takeSegment(const QuestionInputs& in, int sentence) const;
    bool hitQuestion(bool chinesePane, int x, int y) const;
    Effect hint(std::string_view text);
    Effects judge(const QuestionInputs& in, bool right);
    void firstTry(bool right, Effects& out);

    PracticeMode screen_;  // ModeListenPick, ModeDictation or ModeAssemble
    ModeRun& run_;
    TextState& text_;
    const TextLayout& layout_;
    bool& useOwnVoice_;
    QuestionChoice question_;
    bool playingOwn_ = false;
    bool asking_ = false;  // the hint asks for the answer
    std::vector<Piece> pieces_;
    int dragged_ = 0;
    std::optional<int> drop_;
    bool piecesMovable_ = true;  // the display takes the mouse
    bool tried_ = false;         // the question's first try was judged
    int drops_ = 0, fewestDrops_ = 0;
};

}  // namespace zelk
