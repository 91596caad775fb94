/*
 * Runs three question exercises: clicking the heard sentence in the text, typing a missing word
 * and dragging words into order. askNext picks a sentence through pick, which plays it;
 * textPressed, judge or checkOrder then decides the answer, rewards a right one, sets Answered and
 * replays the sentence. When that replay ends playDone starts the pause, and pauseOver asks the
 * next question. Methods change question_, text_ and run_ at once but return the outside work as
 * effects, so the caller must carry them out in order.
 */
#include "modes/QuestionFlow.h"

#include <algorithm>

#include "common/Gbk.h"
#include "modes/ModeEngine.h"
#include "review/ReviewGrades.h"
#include "textdisplay/TextHitTest.h"
#include "textdisplay/TextLayout.h"

namespace zelk {

namespace {

constexpr auto kAsked = static_cast<std::uint8_t>(QuestionState::Asked);
constexpr auto kAnswered = static_cast<std::uint8_t>(QuestionState::Answered);
constexpr WindowTimer kPause = WindowTimer::StepPause;

constexpr std::string_view kNoVoice = "没有找到指定的声音";
constexpr std::string_view kRight = "正确";

struct Hints {
    std::string_view idle, ask;
};
Hints hintsOf(PracticeMode screen) {
    switch (screen) {
        case ModeListenPick: return {"请点击“开始”按钮开始听辨句子。", "请在下面字幕上点选您所听到的句子"};
        case ModeDictation: return {"请点击“开始”按钮开始听写填空。", "请在空白处填写所缺的单词"};
        default: return {"请点击“开始”按钮开始拼句练习。", "请按句子的正确顺序排列下面的单词(用鼠标把各单词拖到正确位置)。"};
    }
}
constexpr std::string_view kPickMissed = "不对，请再听一遍，然后点选您听到的句子。";
constexpr std::string_view kWrong = "错误";

std::string toGbk(const QString& s) { return utf8ToGbkLossy(s.toStdString()); }
// The first byte alone decides, and with it who judges on screen 4: keyPressed takes the other
// answers, answerEdited the Chinese ones.
bool chineseAnswer(const std::string& answer) {
    return !answer.empty() && isGbkLeadByte(static_cast<unsigned char>(answer[0]));
}

}  // namespace

QuestionFlow::Lights QuestionFlow::lights(bool runActive) const {
    Lights l;
    // Screen 3 lights Start while it waits; the others while they run.
    l.startLit = screen_ == ModeListenPick ? !runActive : runActive;
    l.voiceSwitchesEnabled = !runActive;
    l.ownVoiceLit = useOwnVoice_;
    l.stopEnabled = l.replayEnabled = runActive;
    l.deleteEnabled = runActive && useOwnVoice_;
    return l;
}

// A right answer earns 2, with 2 more for hiding the other language and 2 more for the learner's
// own voice, so the result is 2, 4 or 6.
int QuestionFlow::points(bool otherLanguageHidden) const {
    return 2 + (otherLanguageHidden ? 2 : 0) + (useOwnVoice_ ? 2 : 0);
}

// ---- The shared steps --------------------------------------------------------------------

QuestionFlow::Effect QuestionFlow::hint(std::string_view text) {
    // asking_ is true just while the screen's question hint is up. Any other text, the empty one
    // included, turns it off, and answerEdited then judges nothing.
    asking_ = !text.empty() && text == hintsOf(screen_).ask;
    return ShowHint{text};
}

QuestionFlow::Effects QuestionFlow::entered() {
    run_.ChartState = 0;
    text_.runActive = false;
    // Cleared so that play, firstTry and textPressed, which need a sentence of 1 or more, do
    // nothing until a question is picked.
    question_ = {};
    pieces_.clear();
    Effects out{ShowRightMark{false}, hint(hintsOf(screen_).idle)};
    afterStop(out);
    return out;
}

// The display drawn again after a stop; a drag in progress is dropped.
void QuestionFlow::afterStop(Effects& out) {
    if (screen_ == ModeAssemble) {
        dragged_ = 0;
        drop_.reset();
        out.push_back(HideDraggedWord{});
    }
    out.push_back(Redraw{});
}

void QuestionFlow::stopVoice(Effects& out) {
    out.push_back(flow::StopVoice{});
    // Set at once, though the voice stops when the effect is carried out. A following play()
    // clears it again, so stopVoice has to come first.
    run_.PlaybackHalted = true;
}

// Returns 0 for no take: no study records, or a sentence number outside 1 to their count.
int QuestionFlow::takeSegment(const QuestionInputs& in, int sentence) const {
    if (!in.study || sentence < 1 || static_cast<std::size_t>(sentence) > in.study->size()) return 0;
    return (*in.study)[static_cast<std::size_t>(sentence - 1)].segments[kQuestionSlot];
}

// Chooses the next sentence and starts it playing. On failure it ends the run, shows the message
// and leaves question_ empty, so callers can test either the result or question_.sentence.
bool QuestionFlow::pick(const QuestionInputs& in, Effects& out) {
    stopVoice(out);
    // -1 stands for no sentence coloured; textPressed relies on it so that a miss does not redden
    // the answer.
    text_.currentSentenceStart = -1;
    out.push_back(flow::SetState{kAsked});
    question_ = {};
    std::optional<QuestionChoice> choice;
    if (in.lesson && in.study) {
        std::vector<int> candidates;
        // The smaller size keeps s valid in both lists: 30 sentences with 28 study records give
        // candidates from 1 to 28.
        const int n = static_cast<int>(std::min(in.lesson->sentences.size(), in.study->size()));
        for (int s = 1; s <= n; ++s) {
            const int seg = takeSegment(in, s);
            // With the lesson's voice each of these sentences qualifies. With the learner's own
            // voice it needs a segment above 0 that takeRecorded confirms; without that callback
            // there are no candidates.
            if (!useOwnVoice_ || (seg > 0 && in.takeRecorded && in.takeRecorded(seg))) candidates.push_back(s);
        }
        choice = pickQuestionSentence(
            screen_, candidates, in.lesson->sentences, *in.study,
            [this](int s) { return sentenceDisplayText(layout_, s, true); }, in.now, questionRandom());
    }
    std::int32_t from = 0, to = 0;
    if (!choice || !sentenceRangeIn(layout_, choice->sentence, from, to)) {
        out.push_back(flow::SetRunActive{false});
        text_.runActive = false;
        out.push_back(ShowMessage{kNoVoice});
        return false;
    }
    question_ = std::move(*choice);
    // The first try and the count of drops belong to one question, so both start afresh here.
    tried_ = false;
    drops_ = 0;
    run_.SentenceCursor = question_.sentence;
    text_.playFrom = from;
    text_.playTo = to;
    play(in, out);
    return true;
}

QuestionFlow::Effects QuestionFlow::ask(const QuestionInputs& in) {
    Effects out;
    pick(in, out);
    return out;
}

void QuestionFlow::play(const QuestionInputs& in, Effects& out) {
    if (question_.sentence < 1) return;
    run_.PlaybackHalted = false;
    // Remembers which voice this playback uses, since useOwnVoice_ can be switched later.
    playingOwn_ = useOwnVoice_;
    if (!playingOwn_) {
        // Widened to 64 bits before subtracting, so the length cannot overflow 32 bits.
        out.push_back(ResetChart{std::int64_t(text_.playTo) - text_.playFrom});
        out.push_back(flow::PlayRange{text_.playFrom, text_.playTo});
        return;
    }
    run_.CurrentSegment = takeSegment(in, question_.sentence);
    out.push_back(PlayOwnTake{run_.CurrentSegment});
}

void QuestionFlow::countAnswer(const QuestionInputs& in) {
    const int s = question_.sentence;
    if (in.study && s >= 1 && static_cast<std::size_t>(s) <= in.study->size())
        countTake((*in.study)[static_cast<std::size_t>(s - 1)], screen_);
}

// Picks a question and prepares the screen for it. If none is found the hint is emptied and the
// buttons are refreshed, because pick has ended the run.
QuestionFlow::Effects QuestionFlow::askNext(const QuestionInputs& in) {
    Effects out;
    const Hints hints = hintsOf(screen_);
    if (screen_ == ModeListenPick) {
        // The last answer's red goes: the text gives nothing away.
        out.push_back(ClearAnswerColours{});
        const bool asked = pick(in, out);
        if (asked) out.push_back(ScrollAtRandom{});
        out.insert(out.end(), {ShowRightMark{false}, hint(asked ? hints.ask : ""), Redraw{}});
        if (!asked) out.push_back(RefreshButtons{});
    } else if (screen_ == ModeDictation) {
        const bool asked = pick(in, out);
        out.insert(out.end(), {ResetAnswerBox{asked}, ShowRightMark{false}, hint(asked ? hints.ask : "")});
        if (!asked) out.push_back(RefreshButtons{});
        out.push_back(Redraw{});
    } else {
        const bool asked = pick(in, out);
        out.insert(out.end(), {ShowRightMark{false}, hint(asked ? hints.ask : "")});
        pieces_.clear();
        std::vector<int> places;
        // After a failed pick question_ has no words, so pieces_ stays empty.
        for (const QuestionWord& w : question_.words.entries) {
            pieces_.push_back(Piece{w});
            places.push_back(w.position);
        }
        // The starting order sets how many drops checkOrder still accepts as a first-try success.
        fewestDrops_ = fewestAssemblyDrops(places);
        dragged_ = 0;
        drop_.reset();
        out.push_back(HideDraggedWord{});
        if (!asked) out.push_back(RefreshButtons{});
        layOutPieces(in);
        out.push_back(Redraw{});
        // asked serves as the run flag, so nothing is checked when no question was found.
        checkOrder(in, asked, out);
    }
    return out;
}

// Run active is set before askNext adds its effects, so that a failed pick's SetRunActive{false}
// comes later and holds. The pause timer is stopped so that a pause still pending cannot ask a
// second question.
QuestionFlow::Effects QuestionFlow::startPressed(const QuestionInputs& in) {
    Effects out;
    if (screen_ == ModeListenPick) {
        out.push_back(flow::SetRunActive{true});
        text_.runActive = true;
        out.push_back(flow::StopTimer{kPause});
    } else if (screen_ == ModeDictation) {
        out.insert(out.end(), {flow::StopTimer{kPause}, flow::SetRunActive{true}});
    } else {
        out.insert(out.end(), {flow::StopTimer{kPause}, ShowRightMark{false}, hint(hintsOf(ModeAssemble).ask),
                               flow::SetRunActive{true}});
    }
    const Effects next = askNext(in);
    out.insert(out.end(), next.begin(), next.end());
    if (screen_ == ModeAssemble) {
        // Without a question the run has ended: nothing to drag.
        piecesMovable_ = question_.sentence >= 1;
        out.push_back(EnablePieces{piecesMovable_});
    }
    out.push_back(RefreshButtons{});
    return out;
}

// Plays the same question again without touching its state. Stopping the timer holds back the next
// question; if this one is answered, playDone starts the pause anew.
QuestionFlow::Effects QuestionFlow::replayPressed(const QuestionInputs& in) {
    Effects out{flow::StopTimer{kPause}};
    stopVoice(out);
    if (screen_ == ModeDictation) out.push_back(FocusAnswerBox{});
    play(in, out);
    return out;
}

QuestionFlow::Effects QuestionFlow::stopPressed() {
    Effects out{flow::StopTimer{kPause}, flow::SetRunActive{false}};
    text_.runActive = false;
    stopVoice(out);
    // Also turns asking_ off, so edits in the answer box after the stop are not judged.
    out.push_back(hint(""));
    afterStop(out);
    out.push_back(RefreshButtons{});
    return out;
}

QuestionFlow::Effects QuestionFlow::deletePressed(const QuestionInputs& in) {
    Effects out{flow::StopTimer{kPause}};
    // The voice is stopped ahead of DeleteTake, so the take is not playing when it is deleted.
    stopVoice(out);
    out.insert(out.end(), {flow::SetRunActive{false}, hint("")});
    text_.runActive = false;
    if (question_.sentence >= 1)
        if (const int seg = takeSegment(in, question_.sentence); seg > 0) out.push_back(DeleteTake{seg});
    out.push_back(CountDiscarded{});
    afterStop(out);
    out.push_back(RefreshButtons{});
    return out;
}

QuestionFlow::Effects QuestionFlow::voiceSwitched() {
    useOwnVoice_ = !useOwnVoice_;
    return {flow::RefreshLights{}};
}

QuestionFlow::Effects QuestionFlow::playDone(const QuestionInputs& in) {
    run_.PlaybackHalted = true;
    Effects out;
    // An answered question moves on two seconds after its replay.
    if (in.state != QuestionState::Asked) out.push_back(flow::StartTimer{kPause});
    out.push_back(RedrawWaveViews{});
    return out;
}

// Stopping the timer first makes the pause fire once per question. If the run has ended meanwhile,
// no further question is asked.
QuestionFlow::Effects QuestionFlow::pauseOver(const QuestionInputs& in) {
    Effects out{flow::StopTimer{kPause}};
    if (!in.runActive) return out;
    const Effects next = askNext(in);
    out.insert(out.end(), next.begin(), next.end());
    if (screen_ == ModeAssemble) {
        piecesMovable_ = true;
        out.push_back(EnablePieces{true});
    }
    if (screen_ != ModeListenPick) out.push_back(flow::RefreshLights{});
    return out;
}

QuestionFlow::Effects QuestionFlow::stoppedByShell() { return {hint("")}; }

QuestionFlow::Effects QuestionFlow::chineseSwitched(bool showChinese) {
    return {SetShown{true, !showChinese}, flow::RefreshLights{}, Redraw{}};
}

QuestionFlow::Effects QuestionFlow::screensReset() { return {ShowRightMark{false}}; }

// ---- Screen 3: the question clicked in the text ------------------------------------------

bool QuestionFlow::hitQuestion(bool chinesePane, int x, int y) const {
    const Pane pane = chinesePane ? PaneChinese : PaneEnglish;
    const PaneLayout& p = layout_.pane(pane);
    const int first = layout_.firstRun(question_.sentence, pane);
    if (first < 1) return false;
    // The question's runs share its start: the play range's in English, the
    // Chinese runs' own under Chinese timing.
    const std::int32_t key = pane == PaneChinese ? p.run(first).start : text_.playFrom;
    // Runs count from 1, so runCount() is itself a valid index. A sentence may have several runs
    // in a row; the loop ends at the first one with another start.
    for (int k = first; k <= p.runCount() && p.run(k).start == key; ++k)
        if (p.run(k).contains(x, y)) return true;
    return false;
}

std::optional<std::pair<int, int>> QuestionFlow::questionPoint(bool chinesePane) const {
    const Pane pane = chinesePane ? PaneChinese : PaneEnglish;
    const int first = layout_.firstRun(question_.sentence, pane);
    if (first < 1) return std::nullopt;
    const TextRun& r = layout_.pane(pane).run(first);
    // Two units in from the corner of the first run: a run at 40, 100 gives 42, 102.
    return std::pair{r.x + 2, r.y + 2};
}

// Judges a click on the text. A miss leaves the state at Asked, so the learner can click again; a
// later hit still earns points, but the first try stays recorded as wrong.
QuestionFlow::Effects QuestionFlow::textPressed(const QuestionInputs& in, bool leftButton, bool chinesePane, int x,
                                                int y) {
    if (!leftButton || !in.runActive || in.state != QuestionState::Asked || question_.sentence < 1) return {};
    Effects out;
    const bool hit = hitQuestion(chinesePane, x, y);
    firstTry(hit, out);
    if (hit) {
        // The question becomes the current sentence before sentenceMetrics and HighlightCurrent,
        // which work from the text state.
        text_.currentSentenceStart = text_.playFrom;
        text_.nextChangePos = text_.playTo;
        sentenceMetrics(layout_, text_);
        out.insert(out.end(), {hint(kRight), ShowRightMark{true}, flow::SetState{kAnswered}});
        countAnswer(in);
        // English counts as the other language here, while screens 4 and 5 pass Chinese. With
        // English hidden and the own voice in use the award is 2 + 2 + 2 = 6.
        out.push_back(AwardPoints{points(!in.showEnglish)});
        out.push_back(flow::HighlightCurrent{});
    } else {
        // A miss is told: the sentence plays again and the learner may click once more.
        out.push_back(hint(kPickMissed));
    }
    if (text_.currentSentenceStart >= 0) out.push_back(RedSentence{text_.currentSentenceStart});
    out.push_back(flow::StopTimer{kPause});
    stopVoice(out);
    play(in, out);
    return out;
}

// ---- Screen 4: the missing word typed --------------------------------------------------------

QuestionFlow::Effects QuestionFlow::keyPressed(const QuestionInputs& in, const AnswerKey& key) {
    const std::string& answer = question_.words.answer;
    if (answer.empty() || chineseAnswer(answer) || in.state != QuestionState::Asked) return {};
    const QString typed = key.enter ? QStringLiteral(" ") : key.text;
    // Codes up to 31 are control characters such as Backspace, which add no letter.
    if (!key.enter && (typed.isEmpty() || typed.at(0).unicode() <= 31)) return {};
    const std::string box = toGbk(key.box);
    if (gbkEqualsNoCase(box, answer)) return {};
    // A letter is judged when it fills the box: with maxLength 6, a box of 5 bytes is judged and
    // one of 4 is not.
    if (!key.enter && static_cast<int>(box.size()) < key.maxLength - 1) return {};
    QString candidate = key.box;
    candidate.insert(key.cursor, typed);
    return judge(in, gbkEqualsNoCase(toGbk(candidate), typedFormOfAnswer(answer)));
}

// Judges once the box is as long as the answer in GBK bytes: a two-character answer takes 4.
// ShowJudgedAnswer is carried out before the state becomes Answered, and asking_, already off by
// then, keeps an edit in between from being judged again.
QuestionFlow::Effects QuestionFlow::answerEdited(const QuestionInputs& in, const QString& box) {
    const std::string& answer = question_.words.answer;
    if (!chineseAnswer(answer) || in.state != QuestionState::Asked || !asking_) return {};
    const std::string typed = toGbk(box);
    if (typed.size() != answer.size()) return {};
    return judge(in, typed == typedFormOfAnswer(answer));
}

void QuestionFlow::firstTry(bool right, Effects& out) {
    // Later attempts at the same question add no second FirstTry; pick resets tried_.
    if (tried_ || question_.sentence < 1) return;
    tried_ = true;
    out.push_back(FirstTry{question_.sentence, right});
}

// Right or wrong, the question becomes Answered, so the typed word gets one attempt, unlike a
// click on screen 3. Points and the take count go to a right answer alone.
QuestionFlow::Effects QuestionFlow::judge(const QuestionInputs& in, bool right) {
    Effects out;
    firstTry(right, out);
    if (right) {
        out.insert(out.end(), {hint(kRight), ShowRightMark{true}});
        countAnswer(in);
        out.push_back(AwardPoints{points(!in.showChinese)});
    } else {
        out.push_back(hint(kWrong));
    }
    out.insert(out.end(), {ShowJudgedAnswer{right}, flow::StopTimer{kPause}, flow::SetState{kAnswered}});
    stopVoice(out);
    play(in, out);
    return out;
}

// ---- Screen 5: the words dragged into order ------------------------------------------------

void QuestionFlow::layOutPieces(const QuestionInputs& in) {
    const PieceMetrics& m = in.pieces;
    std::vector<int> widths;
    // Without a width callback the pieces are laid out with width 0.
    for (const Piece& p : pieces_) widths.push_back(m.width ? m.width(pieceTextOf(p)) : 0);
    // The tall layout starts a short sentence lower than a long one.
    const int top = m.tall ? std::max(0, 180 - static_cast<int>(question_.english.size()) / 4) : 0;
    layoutPieces(pieces_, widths, m.textHeight, m.boxWidth, top, m.lineHeight);
}

// The right order reached: rewarded once, no more dragging, the sentence again.
void QuestionFlow::checkOrder(const QuestionInputs& in, bool runActive, Effects& out) {
    if (!runActive || pieces_.empty() || !piecesMovable_ || !piecesInOrder(pieces_)) return;
    // With fewestDrops_ at 2, an order reached in 2 drops counts as right at the first try and one
    // reached in 3 does not.
    firstTry(drops_ <= fewestDrops_, out);
    countAnswer(in);
    out.insert(out.end(), {AwardPoints{points(!in.showChinese)}, ShowRightMark{true}, hint(kRight)});
    // Cleared together with the reward, so a second check of the same order stops at the guard
    // above.
    piecesMovable_ = false;
    out.push_back(EnablePieces{false});
    stopVoice(out);
    out.push_back(flow::SetState{kAnswered});
    play(in, out);
}

std::optional<InsertMark> QuestionFlow::mark() const {
    if (!dragged_ || !drop_) return std::nullopt;
    return insertMark(pieces_, *drop_);
}

QuestionFlow::Effects QuestionFlow::piecePressed(const QuestionInputs& in, bool leftButton, int x, int y) {
    if (!leftButton || !in.runActive || !piecesMovable_) return {};
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        const Piece& p = pieces_[i];
        // Right and bottom edges lie outside the piece, so a point on the border of two touching
        // pieces belongs to one of them.
        if (x < p.left || x >= p.right || y < p.top || y >= p.bottom) continue;
        // Counted from 1, because 0 means that nothing is dragged. The drop place starts as the
        // piece's own.
        dragged_ = static_cast<int>(i) + 1;
        drop_ = dragged_;
        return {ShowDraggedWord{x, y}};
    }
    return {};
}

QuestionFlow::Effects QuestionFlow::pieceDragged(int x, int y) {
    if (!dragged_) return {};
    drop_ = dropPosition(pieces_, x, y);
    return {MoveDraggedWord{x, y}};
}

QuestionFlow::Effects QuestionFlow::pieceReleased(const QuestionInputs& in, int x, int y) {
    if (!in.runActive) return {};
    Effects out{HideDraggedWord{}};
    if (!dragged_) return out;
    const int from = dragged_;
    // The release point decides, as the last move would have.
    const std::optional<int> drop = dropPosition(pieces_, x, y);
    dragged_ = 0;
    drop_.reset();
    if (drop) {
        // A drop counts when it changed the order (the review's first try).
        std::vector<int> before;
        // The order is noted before the move and compared after it, so putting a word back where
        // it was does not use up a drop.
        for (const Piece& p : pieces_) before.push_back(p.word.position);
        movePiece(pieces_, from, *drop, question_.english);
        for (std::size_t k = 0; k < pieces_.size(); ++k)
            if (pieces_[k].word.position != before[k]) {
                ++drops_;
                break;
            }
    }
    // Laid out again even without a drop place, then checked, since this release may have
    // completed the sentence.
    layOutPieces(in);
    out.push_back(Redraw{});
    checkOrder(in, in.runActive, out);
    return out;
}

}  // namespace zelk
