/*
 * Runs a role play over the lesson audio: it changes the shared run and text state itself and
 * returns the remaining work as effects for the caller. While the dialogue plays, ticks move the
 * subtitles along, and when a line of a chosen role comes up the lesson stops and the learner's
 * take is recorded, scored and followed by the rest of the lesson. Replay takes the same path but
 * plays the stored take instead. Both come back through continueAfterLine until playTo is reached.
 * PlaybackBase is the lesson position that a tick's value is added to, so it is set anew whenever
 * playback or a take starts.
 */
#include "modes/RolePlayFlow.h"

#include <algorithm>

#include "modes/ModeEngine.h"
#include "textdisplay/TextHitTest.h"

namespace zelk {

namespace {
using State = RolePlayState;
constexpr WindowTimer kProgress = WindowTimer::RolePlayProgress;
constexpr int kScreen = 6;

flow::SetState to(State s) { return flow::SetState{static_cast<std::uint8_t>(s)}; }
}  // namespace

bool RolePlayFlow::rolesUsable(const Shell& shell) const { return shell.lesson && !shell.lesson->roleNames.empty(); }

// Sentences count from 1, the study table from 0: sentence 1 reads entry 0. Without a table, or
// for a number outside it (6 in a table of 5), the answer is 0, which hasTake treats as no take.
int RolePlayFlow::segmentOf(const Shell& shell, int s) const {
    if (!shell.study || s < 1 || static_cast<std::size_t>(s) > shell.study->size()) return 0;
    return (*shell.study)[static_cast<std::size_t>(s - 1)].segments[kRolePlaySlot];
}

// A segment number alone does not prove a recording, so takeHeld must confirm it. Without that
// callback the answer is false.
bool RolePlayFlow::hasTake(const Shell& shell, int s) const {
    const int seg = segmentOf(shell, s);
    return seg > 0 && shell.takeHeld && shell.takeHeld(seg);
}

// ---- Entering and the roles ------------------------------------------------------------

RolePlayFlow::Effects RolePlayFlow::entered(const Shell& shell) {
    // Choice, label and current sentence are reset before the test for role names, so nothing from
    // an earlier lesson remains even when the screen stays idle.
    run_.PlaybackHalted = true;
    text_.currentSentenceStart = -1;
    roleMask_ = 0;
    Effects out{ClearScore{}, ShowRoleLabel{roleLabelText(0, {}, false)}};
    // A lesson without role names is no dialogue: the screen stays idle.
    if (!rolesUsable(shell)) {
        out.push_back(flow::RefreshLights{});
        return out;
    }
    // playTo is an end position, not a length: a lesson starting at 1000 with length 5000 plays
    // from 1000 to 6000.
    if (shell.record) {
        text_.playFrom = shell.record->lessonStart;
        text_.playTo = shell.record->lessonStart + shell.record->lessonLength;
    }
    out.insert(out.end(), {EnterPanes{}, flow::RefreshLights{}});
    // The question goes last in the list, after the panes have been entered. It is either a
    // ChooseRoles effect, answered later through rolesChosen, or at once the label for no roles.
    const Effects asked = askForRoles(shell);
    out.insert(out.end(), asked.begin(), asked.end());
    return out;
}

RolePlayFlow::Effects RolePlayFlow::askForRoles(const Shell& shell) {
    // Until rolesChosen brings a mask, no line counts as the learner's.
    roleMask_ = 0;
    const OpenLesson* lesson = shell.lesson;
    // Role numbers without names: nothing to choose, nobody asked.
    if (!lesson || lesson->roleCount == 0) return rolesChosen(shell, 0);
    return {ChooseRoles{roleItems(lesson->sentences, lesson->roleNames, lesson->pictureLesson)}};
}

// The mask holds one bit per role, tested with roleBit in tick. With mask 0 the lesson plays
// through without a stop.
RolePlayFlow::Effects RolePlayFlow::rolesChosen(const Shell& shell, std::uint32_t mask) {
    roleMask_ = mask;
    const OpenLesson* lesson = shell.lesson;
    const std::vector<std::string> none;
    return {ShowRoleLabel{roleLabelText(mask, lesson ? lesson->roleNames : none, lesson && lesson->pictureLesson)},
            flow::RefreshPanes{}};
}

RolePlayFlow::Effects RolePlayFlow::labelClicked(const Shell& shell) {
    // tick reads roleMask_ during a run, so the roles can be changed only while idle.
    if (shell.runActive || !rolesUsable(shell)) return {};
    return askForRoles(shell);
}

RolePlayFlow::Effects RolePlayFlow::left() { return {flow::StopTimer{kProgress}}; }

// Unlike stopPressed, this returns no effects for the voice, the timer or the state; it only puts
// the text state right and has the panes repainted.
RolePlayFlow::Effects RolePlayFlow::stoppedByShell() {
    text_.runActive = false;
    text_.currentSentenceStart = -1;
    return {flow::RepaintPanes{}};
}

// ---- Lights and buttons ----------------------------------------------------------------

RolePlayFlow::Lights RolePlayFlow::lights(const Shell& shell) const {
    // Stop is enabled exactly when the run is active. The lead voice switch needs no role names,
    // only an idle screen.
    const bool idle = !shell.runActive, usable = rolesUsable(shell);
    Lights l;
    l.startEnabled = l.playEnabled = l.deleteEnabled = l.labelEnabled = idle && usable;
    l.leadEnabled = idle;
    l.leadLit = options_.RoleLeadVoice;
    l.stopEnabled = shell.runActive;
    return l;
}

RolePlayFlow::Effects RolePlayFlow::startPressed(const Shell& shell) {
    if (!shell.lesson || !rolesUsable(shell) || shell.runActive) return {};
    text_.runActive = true;
    Effects out{flow::SetRunActive{true}, ClearUploadedMark{kRolePlayUploadRow}};  // may be uploaded again
    text_.currentSentenceStart = -1;
    // With 0 here the first tick already reaches the change position, so followPlayback locates
    // the first sentence at once instead of waiting for a boundary.
    text_.nextChangePos = 0;
    // PlaybackBase and the start of PlayRange must be the same position, because ticks report
    // progress relative to where playback began.
    run_.PlaybackBase = rolePlayStart(shell.lesson->sentences, text_.playFrom);
    run_.PlaybackHalted = false;
    out.insert(out.end(), {to(State::Dialogue), flow::PlayRange{run_.PlaybackBase, text_.playTo}, RefreshButtons{},
                           flow::StartTimer{kProgress}, flow::RefreshPanes{}});
    return out;
}

RolePlayFlow::Effects RolePlayFlow::playPressed(const Shell& shell) {
    if (!rolesUsable(shell) || shell.runActive) return {};
    text_.runActive = true;
    text_.currentSentenceStart = -1;
    text_.nextChangePos = 0;
    // A replay begins at playFrom itself, while Start lets rolePlayStart choose the beginning from
    // the sentences.
    run_.PlaybackBase = text_.playFrom;
    run_.PlaybackHalted = false;
    return {flow::SetRunActive{true},    to(State::Replay), flow::PlayRange{text_.playFrom, text_.playTo},
            flow::StartTimer{kProgress}, RefreshButtons{},  flow::RefreshPanes{}};
}

RolePlayFlow::Effects RolePlayFlow::stopPressed() {
    text_.runActive = false;
    run_.PlaybackHalted = true;
    run_.ChartState = 0;
    // The blacken effect takes the sentence's start now, before it is set to -1 below; the other
    // way round the sentence to restore would be lost.
    Effects out{flow::SetRunActive{false}, to(State::Stopped), flow::StopVoice{}, flow::StopTimer{kProgress},
                flow::BlackenSentence{text_.currentSentenceStart}};
    text_.currentSentenceStart = -1;
    out.insert(out.end(), {RefreshButtons{}, flow::RefreshPanes{}});
    return out;
}

RolePlayFlow::Effects RolePlayFlow::deletePressed(const Shell& shell) {
    if (shell.runActive || !shell.study) return {};
    DeleteTakes d;
    // Only the numbers of used segments are collected: slots 0, 12, 0, 14 give 12 and 14. The
    // effect is returned even when the list is empty.
    for (const SentenceStudy& st : *shell.study)
        if (st.segments[kRolePlaySlot] > 0) d.segments.push_back(st.segments[kRolePlaySlot]);
    return {d};
}

RolePlayFlow::Effects RolePlayFlow::leadPressed() {
    // voiceStarted reads this option when it begins the playing along, so a change counts from the
    // next take.
    options_.RoleLeadVoice = !options_.RoleLeadVoice;
    return {flow::RefreshLights{}};
}

// ---- Timer3 ----------------------------------------------------------------------------

RolePlayFlow::Reading RolePlayFlow::reading(const Shell& shell) const {
    // Tells the caller which value to fetch for tick, and so must agree with the cases there. In
    // WaitingForVoice nothing is read, since no voice has started the take yet.
    switch (shell.state) {
        case State::Dialogue:
        case State::Replay:
        case State::ReplayTake:
            return Reading::PlayPosition;
        case State::Recording:
            return Reading::RecordLength;
        default:
            return Reading::None;
    }
}

RolePlayFlow::Effects RolePlayFlow::tick(const Shell& shell, std::int32_t value) {
    Effects out;
    const std::int32_t base = run_.PlaybackBase;
    switch (shell.state) {
        case State::Dialogue:
        case State::Replay: {
            const std::int32_t t = base + value;
            // The subtitles move first, because currentRole looks at the sentence and run that
            // this call leaves current.
            followPlayback(t, out);
            const int r = currentRole();
            if (r <= 0 || !(roleMask_ & roleBit(r))) break;
            if (shell.state == State::Dialogue) learnersTurn(shell, t, out);
            else replayTake(shell, t, out);
            break;
        }
        case State::Recording:
            // During a take PlaybackBase is where the lesson stopped, so the fill runs on from
            // there with the recorded length: base 50000 and value 8000 fill up to 58000. A
            // negative length counts as 0.
            if (text_.currentSentenceStart >= 0) out.push_back(FillTake{base + std::max(0, value)});
            break;
        case State::ReplayTake:
            if (text_.currentSentenceStart >= 0) out.push_back(FillTake{base + value});
            break;
        default:
            break;
    }
    return out;
}

// The subtitles run kSubtitleLead ahead of the voice, so the lesson stops
// just before a chosen line is heard.
void RolePlayFlow::followPlayback(std::int32_t t, Effects& out) {
    if (t + kSubtitleLead >= text_.nextChangePos) {
        // Must come before locatePosition, which moves currentSentenceStart on to the new place;
        // the effect needs the start of the sentence being left.
        out.push_back(flow::BlackenSentence{text_.currentSentenceStart});
        locatePosition(layout_, t + kSubtitleLead, text_);
        // Also between sentences: the role of the line is read from the current run.
        sentenceMetrics(layout_, text_);
        out.push_back(flow::HighlightCurrent{});
    } else if (text_.currentSentenceStart >= 0) {
        // Inside a sentence only the fill advances. Between sentences there is nothing to fill, so
        // the tick adds no effect.
        out.push_back(flow::ProgressFill{t});
    }
}

int RolePlayFlow::currentRole() const {
    const PaneLayout& pane = layout_.pane(PaneEnglish);
    const int k = text_.firstRunOfCurrent;
    // Runs count from 1. Between sentences, or when no valid run is known, the role is 0, which
    // tick takes as nobody's line.
    if (text_.currentSentenceStart < 0 || k < 1 || k > pane.runCount()) return 0;
    return pane.run(k).number;
}

int RolePlayFlow::sentenceAtCurrentStart(const Shell& shell) const {
    const int count = shell.lesson ? static_cast<int>(shell.lesson->sentences.size()) : 0;
    // Searches for the sentence whose range in the layout starts exactly at the current start. If
    // none does, the result is 0, and both callers then let the lesson play on.
    for (int s = 1; s <= count; ++s) {
        std::int32_t start = 0, end = 0;
        if (sentenceRangeIn(layout_, s, start, end) && start == text_.currentSentenceStart) return s;
    }
    return 0;
}

// The lesson stopped where a chosen role speaks: the learner's take goes in its place.
void RolePlayFlow::learnersTurn(const Shell& shell, std::int32_t t, Effects& out) {
    const int s = sentenceAtCurrentStart(shell);
    if (s < 1 || !shell.study || static_cast<std::size_t>(s) > shell.study->size()) return;
    sentenceMetrics(layout_, text_);
    // The stop position becomes the base of the take's fill. The lesson later resumes from
    // nextChangePos instead, so the rest of the original line is skipped.
    run_.PlaybackBase = t;  // where the lesson stopped
    // Idle while the audio stops: a pending end message of the lesson is not the run's end.
    out.insert(out.end(), {to(State::Stopped), flow::StopVoice{}});
    run_.SentenceCursor = s;
    run_.CurrentSegment = segmentOf(shell, s);
    run_.ChartState = 1;
    // The second value is the length of the line in the lesson, as the reference for the take: a
    // start at 40000 and the next change at 52000 give 12000.
    out.insert(out.end(), {to(State::WaitingForVoice),
                           flow::StartTake{run_.CurrentSegment, text_.nextChangePos - text_.currentSentenceStart}});
}

// The replay reached a chosen line: its take plays when there is one, else the lesson goes on.
void RolePlayFlow::replayTake(const Shell& shell, std::int32_t t, Effects& out) {
    const int s = sentenceAtCurrentStart(shell);
    if (s < 1) return;
    run_.SentenceCursor = s;
    // The state stays Replay, so later ticks within the line come here again and leave again, and
    // the lesson's own voice is heard for it.
    if (!hasTake(shell, s)) return;
    sentenceMetrics(layout_, text_);
    run_.PlaybackBase = t;
    out.insert(out.end(), {to(State::Stopped), flow::StopVoice{}});
    run_.CurrentSegment = segmentOf(shell, s);
    // The progress timer keeps running; with the state ReplayTake its ticks now fill the line from
    // the base set above.
    out.insert(out.end(), {to(State::ReplayTake), flow::PlaySegment{run_.CurrentSegment}});
}

// ---- Messages --------------------------------------------------------------------------

RolePlayFlow::Effects RolePlayFlow::voiceStarted(const Shell& shell) const {
    if (shell.state != State::WaitingForVoice) return {};
    return {to(State::Recording), flow::PlayAlong{options_.RoleLeadVoice, false}};
}

RolePlayFlow::Effects RolePlayFlow::recordDone(const Shell& shell) {
    // A take may end while still waiting for a voice, so both states count. After Stop the state
    // is Stopped, and a late message is ignored here.
    if (shell.state != State::WaitingForVoice && shell.state != State::Recording) return {};
    // Scored (also the study time) against the line's range as it stands.
    return {flow::StopTimer{kProgress}, to(State::Stopped), flow::StopVoice{}, flow::ScoreTake{kScreen}, AfterScoring{}};
}

RolePlayFlow::Effects RolePlayFlow::takeScored(const Shell&) {
    // Reads LastScore, so this call belongs after the ScoreTake effect of recordDone has been
    // carried out.
    Effects out{ShowTakeScore{run_.LastScore}};
    continueAfterLine(State::Dialogue, out);
    return out;
}

RolePlayFlow::Effects RolePlayFlow::playDone(const Shell& shell) {
    Effects out{flow::CountStudyTime{}};
    switch (shell.state) {
        // The end of a replayed take ends just that line, while the end of the lesson audio ends
        // the run. An end message arriving in another state, such as Stopped, only counts study
        // time.
        case State::ReplayTake:
            out.push_back(flow::StopTimer{kProgress});
            continueAfterLine(State::Replay, out);
            break;
        case State::Dialogue:
        case State::Replay:
            runEnded(out);
            break;
        default:
            break;
    }
    return out;
}

// After a learner's line (a take recorded, or a take replayed): the lesson
// goes on from the end of that line.
void RolePlayFlow::continueAfterLine(State state, Effects& out) {
    out.push_back(to(state));
    // Taken before locatePosition moves nextChangePos on. With a change at 52000 the lesson
    // resumes at 52000, and the lookup at 52001 lies just past the boundary, so the finished line
    // is not found again.
    run_.PlaybackBase = text_.nextChangePos;
    out.push_back(flow::BlackenSentence{text_.currentSentenceStart});
    locatePosition(layout_, text_.nextChangePos + 1, text_);
    sentenceMetrics(layout_, text_);
    out.push_back(flow::HighlightCurrent{});
    // A line that ends the lesson leaves nothing to play, and no end message would come.
    if (run_.PlaybackBase >= text_.playTo) {
        runEnded(out);
        return;
    }
    out.insert(out.end(), {flow::PlayRange{run_.PlaybackBase, text_.playTo}, flow::StartTimer{kProgress}});
}

void RolePlayFlow::runEnded(Effects& out) {
    // No StopVoice is needed: the audio has either run out or was stopped before the learner's
    // line. The blacken effect again takes the start before it is reset.
    out.insert(out.end(), {flow::StopTimer{kProgress}, flow::BlackenSentence{text_.currentSentenceStart}});
    text_.runActive = false;
    run_.PlaybackHalted = true;
    text_.currentSentenceStart = -1;
    // When continueAfterLine ends the run, its earlier state effect is already in the list, so
    // Stopped has to come later to be the state that remains.
    out.insert(out.end(), {flow::SetRunActive{false}, to(State::Stopped), RefreshButtons{}, flow::RefreshPanes{}});
}

}  // namespace zelk
