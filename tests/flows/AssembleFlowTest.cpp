// Screen 5 as tables: Start shows the question's words shuffled; a press
// picks a word up, moves follow it with the drop position, the release puts
// it there; once the order is right the answer is counted and rewarded, the
// words no longer move and the sentence plays again.
#include "QuestionFlowFixture.h"

namespace zelk::flowtest {
namespace {

using namespace zelk::flow;
using F = QuestionFlow;
using Effects = F::Effects;
// The hint that stands while the words are still to be put in order. A successful start is
// expected to show it twice, once at once and once more when the pieces are enabled.
constexpr std::string_view kAsk = "请按句子的正确顺序排列下面的单词(用鼠标把各单词拖到正确位置)。";

struct AssembleFlow : QuestionCase {
    F flow = flowOf(ModeAssemble);
    // Copied into the inputs by withPieces, so a test has to set it before it calls start.
    bool tall = false;

    // Ten pixels a byte, 20 high, lines 25 apart, a 300-pixel display.
    QuestionInputs withPieces(bool runActive = true, QuestionState state = QuestionState::Asked) {
        // The run flag and state are handed in for each call, so a test can put the flow in front
        // of any situation without a shell. The defaults are a running question that waits for its
        // answer.
        QuestionInputs i = in(runActive, state);
        // The width counts bytes, not characters: "sentence " with its trailing space is nine
        // bytes, so 90 pixels. That is why piece 2 reaches from 22 to 112.
        i.pieces.width = [](std::string_view gbk) { return 10 * static_cast<int>(gbk.size()); };
        i.pieces.textHeight = 20;
        i.pieces.lineHeight = 25;
        i.pieces.boxWidth = 300;
        i.pieces.tall = tall;
        return i;
    }
    // Sentence 2 ("sentence 2") asked: the draw reverses its two words, so
    // piece 1 is "2" at x 10..20 and piece 2 "sentence " at 22..112.
    void start() {
        // The sentence has to be arranged before the start, which draws the question. The helper
        // returns void because the ASSERT macros need that, and its last check pins the shuffled
        // order on which the coordinates in the tests rest.
        ask(2);
        ASSERT_FALSE(flow.startPressed(withPieces(false, QuestionState::Stopped)).empty());
        ASSERT_EQ(texts(), (std::vector<std::string>{"2", "sentence "}));
    }
    // Reads the words in their present order on the screen, so comparing the result with a list
    // checks the order as well as the texts.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Piece& p : flow.pieces()) out.emplace_back(flow.pieceTextOf(p));
        return out;
    }
};

TEST_F(AssembleFlow, StartShowsTheWordsShuffledAndLaidOutOrEndsWithNothingToDrag) {
    ask(2);
    // The whole list is compared in order. The pieces are enabled after the redraw, and the
    // buttons are refreshed last.
    EXPECT_EQ(flow.startPressed(withPieces(false, QuestionState::Stopped)),
              (Effects{StopTimer{kPause}, F::ShowRightMark{false}, F::ShowHint{kAsk}, SetRunActive{true}, StopVoice{},
                       SetState{kAsked}, F::ResetChart{800}, PlayRange{2000, 2800}, F::ShowRightMark{false},
                       F::ShowHint{kAsk}, F::HideDraggedWord{}, F::Redraw{}, F::EnablePieces{true},
                       F::RefreshButtons{}}));
    ASSERT_EQ(texts(), (std::vector<std::string>{"2", "sentence "}));
    // The first piece starts at 10 and is one byte wide, so it ends at 20; a gap of 2 puts the
    // next one at 22.
    EXPECT_EQ(flow.pieces()[0].left, 10);
    EXPECT_EQ(flow.pieces()[0].right, 20);
    EXPECT_EQ(flow.pieces()[1].left, 22);
    EXPECT_EQ(flow.pieces()[1].bottom, 20);

    ownVoice = true;  // no take: nothing to ask
    // A start that finds no voice still switches the run on, then takes it back before the
    // message. The pieces end disabled rather than enabled.
    EXPECT_EQ(flow.startPressed(withPieces(false, QuestionState::Stopped)),
              (Effects{StopTimer{kPause}, F::ShowRightMark{false}, F::ShowHint{kAsk}, SetRunActive{true}, StopVoice{},
                       SetState{kAsked}, SetRunActive{false}, F::ShowMessage{"没有找到指定的声音"},
                       F::ShowRightMark{false}, F::ShowHint{""}, F::HideDraggedWord{}, F::RefreshButtons{}, F::Redraw{},
                       F::EnablePieces{false}, F::RefreshButtons{}}));
    // The list from the first start must be gone too, or the press at 15, where piece 1 stood,
    // would still pick up a word.
    EXPECT_TRUE(flow.pieces().empty());
    EXPECT_EQ(flow.piecePressed(withPieces(), true, 15, 5), Effects{});
}

TEST_F(AssembleFlow, TheTallLayoutStartsAShortSentenceLower) {
    tall = true;
    start();
    // The division is between integers, so 10 / 4 gives 2 and the expected top is 178.
    EXPECT_EQ(flow.pieces()[0].top, 180 - 10 / 4);  // "sentence 2": ten bytes
}

// No move is sent between press and release here, so the release has to work out the drop position
// from its own coordinates.
TEST_F(AssembleFlow, AReleasePutsThePieceWhereItFallsAndTheRightOrderIsRewardedOnce) {
    struct Case {
        const char* name;
        int pressX, releaseX, releaseY;
        bool showChinese;
        std::vector<std::string> order;
        // Empty when the order is still wrong: then nothing is judged, and the loop below takes
        // the case as unsolved.
        Effects checked;  // after the piece is put down and drawn
    };
    const Effects replay{StopVoice{}, SetState{kAnswered}, F::ResetChart{800}, PlayRange{2000, 2800}};
    // Builds what follows a right order: the first try is reported for sentence 2, points are
    // given, the pieces are locked and the sentence is replayed. The points are 4, or 2 while the
    // Chinese is shown.
    auto right = [&](int points) {
        Effects e{F::FirstTry{2, true}, F::AwardPoints{points}, F::ShowRightMark{true}, F::ShowHint{"正确"},
                  F::EnablePieces{false}};
        e.insert(e.end(), replay.begin(), replay.end());
        return e;
    };
    const Case cases[] = {
        {"the second before the first", 50, 12, 5, false, {"sentence ", "2"}, right(4)},
        {"the first after the last", 15, 200, 5, false, {"sentence ", "2"}, right(4)},
        {"with Chinese shown", 50, 12, 5, true, {"sentence ", "2"}, right(2)},
        {"back onto itself", 50, 60, 5, false, {"2", "sentence "}, {}},
        {"below the lines", 50, 12, 100, false, {"2", "sentence "}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case shares one flow, so the state, the take count and the question are all set up
        // again; otherwise a solved case would leave its order and count to the next.
        st = {};
        study[1].takeCount = 0;
        flow.entered();
        start();
        EXPECT_EQ(flow.piecePressed(withPieces(), true, c.pressX, 5), (Effects{F::ShowDraggedWord{c.pressX, 5}}));
        // Pieces are numbered from 1, and 0 means that none is held. Piece 1 ends at 20, so a
        // press at 15 takes piece 1 and one at 50 takes piece 2.
        const int picked = c.pressX < 20 ? 1 : 2;
        EXPECT_EQ(flow.draggedPiece(), picked);
        EXPECT_EQ(flow.dropIndex(), picked);
        QuestionInputs i = withPieces();
        i.showChinese = c.showChinese;
        // The dragged word is hidden and the line redrawn first, whether or not the order changed.
        Effects want{F::HideDraggedWord{}, F::Redraw{}};
        want.insert(want.end(), c.checked.begin(), c.checked.end());
        EXPECT_EQ(flow.pieceReleased(i, c.releaseX, c.releaseY), want);
        EXPECT_EQ(texts(), c.order);
        EXPECT_EQ(flow.draggedPiece(), 0);
        EXPECT_EQ(flow.mark(), std::nullopt);
        const bool solved = !c.checked.empty();
        // Index 1 is sentence 2. The count grows on a right order and stays at 0 otherwise.
        EXPECT_EQ(study[1].takeCount, solved ? 1 : 0);
        // Solved, the words stay put until the next question.
        EXPECT_EQ(flow.piecePressed(withPieces(true, solved ? QuestionState::Answered : QuestionState::Asked), true, 15,
                                    5)
                      .empty(),
                  solved);
    }
}

TEST_F(AssembleFlow, MovesFollowTheDraggedPieceWithItsDropPositionAndMark) {
    start();
    EXPECT_EQ(flow.pieceDragged(12, 5), Effects{});  // nothing picked up
    flow.piecePressed(withPieces(), true, 50, 5);
    struct Case {
        int x, y;
        // The place before which the word would go, counted from 1. With two pieces 3 means after
        // the last, and no value means that the point hits no line.
        std::optional<int> drop;
        std::optional<int> markX;
    };
    const Case cases[] = {
        {12, 5, 1, 9},       // before piece 1: the mark at its left less one
        {60, 5, 2, 21},      // before itself
        {200, 5, 3, 113},    // after the last: its right plus one
        {12, 100, std::nullopt, std::nullopt},  // below the lines
    };
    for (const Case& c : cases) {
        // The word follows the mouse even below the lines, where there is no drop position and no
        // mark.
        EXPECT_EQ(flow.pieceDragged(c.x, c.y), (Effects{F::MoveDraggedWord{c.x, c.y}})) << c.x << "," << c.y;
        EXPECT_EQ(flow.dropIndex(), c.drop) << c.x << "," << c.y;
        const auto m = flow.mark();
        EXPECT_EQ(m ? std::optional<int>(m->x) : std::nullopt, c.markX) << c.x << "," << c.y;
    }
}

TEST_F(AssembleFlow, PressesAndReleasesThatMoveNothing) {
    start();
    struct Case {
        const char* name;
        bool left, running;
        int x, y;
    };
    // With the pieces at 10 to 20 and 22 to 112, x 21 falls in the gap. A piece's bottom edge is
    // outside it, so y 20 misses although the height is 20.
    const Case presses[] = {
        {"right button", false, true, 15, 5},
        {"between the pieces", true, true, 21, 5},
        {"below the pieces", true, true, 15, 20},
        {"not running", true, false, 15, 5},
    };
    for (const Case& c : presses) {
        EXPECT_EQ(flow.piecePressed(withPieces(c.running), c.left, c.x, c.y), Effects{}) << c.name;
        EXPECT_EQ(flow.draggedPiece(), 0) << c.name;
    }
    // A release without a drag still hides the dragged word, but it neither redraws nor judges.
    EXPECT_EQ(flow.pieceReleased(withPieces(), 12, 5), (Effects{F::HideDraggedWord{}}));  // no drag
    flow.piecePressed(withPieces(), true, 50, 5);
    // With the run stopped the release does nothing at all, not even hiding the word; the stop
    // below does that.
    EXPECT_EQ(flow.pieceReleased(withPieces(false), 12, 5), Effects{});  // stopped meanwhile
    // Stop drops the drag with the word.
    EXPECT_EQ(flow.stopPressed(), (Effects{StopTimer{kPause}, SetRunActive{false}, StopVoice{}, F::ShowHint{""},
                                           F::HideDraggedWord{}, F::Redraw{}, F::RefreshButtons{}}));
    EXPECT_EQ(flow.draggedPiece(), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"2", "sentence "}));
}

TEST_F(AssembleFlow, ThePauseAfterASolvedQuestionFreesTheWordsOfTheNext) {
    start();
    flow.piecePressed(withPieces(), true, 50, 5);
    // Putting piece 2 before piece 1 solves the question and locks the words, which is the state
    // the pause has to undo.
    ASSERT_FALSE(flow.pieceReleased(withPieces(), 12, 5).empty());
    ask(2);
    const Effects next = flow.pauseOver(withPieces(true, QuestionState::Answered));
    // Guards the index of the last but one effect below.
    ASSERT_GE(next.size(), 2u);
    EXPECT_EQ(next[next.size() - 2], F::Effect{F::EnablePieces{true}});
    EXPECT_EQ(next.back(), F::Effect{RefreshLights{}});
    EXPECT_EQ(texts(), (std::vector<std::string>{"2", "sentence "}));
    // The enabling effect alone would not prove it: the flow itself must accept a press again.
    EXPECT_EQ(flow.piecePressed(withPieces(), true, 50, 5), (Effects{F::ShowDraggedWord{50, 5}}));
}

}  // namespace
}  // namespace zelk::flowtest
