/*
 * Decides what happens when a learner repeats a lesson sentence by sentence, as a state machine
 * whose handlers return lists of effects for the caller to carry out in order. A normal round runs
 * from the lesson voice to a recording, the take played back and the lesson voice again for
 * comparison; playDone and recordDone make these steps, and stepPauseEnded goes on to the next
 * sentence. A selected part of the lesson voice has its own shorter round through the Stretch
 * states. The current state comes in with the Shell, while run_, text_ and options_ carry data
 * from one call to the next.
 */
#include "modes/FollowSentenceFlow.h"

#include <algorithm>

#include "modes/ModeEngine.h"
#include "textdisplay/TextHitTest.h"
#include "waveform/WaveEnvelope.h"

namespace zelk {

namespace {
using State = FollowSentenceState;
using Flow = FollowSentenceFlow;
// kProgress accompanies the moving fill computed in tick; kPause is the wait after which
// stepPauseEnded moves on.
constexpr WindowTimer kProgress = WindowTimer::SentenceProgress;
constexpr WindowTimer kPause = WindowTimer::StepPause;
constexpr int kScreen = 2;

// A state change is itself an effect, so shell.state keeps its old value for the whole of a
// handler and its place in the list matters.
flow::SetState to(State s) { return flow::SetState{static_cast<std::uint8_t>(s)}; }
}  // namespace

const char* FollowSentenceFlow::hintText(Hint hint) {
    switch (hint) {
        case Hint::Start:
            return "请点击“开始”按钮。";
        case Hint::LessonVoice:
            return "正在播放原声";
        case Hint::Waiting:
            return "等待您的录音";
        case Hint::Recording:
            return "开始录音";
        case Hint::Take:
            return "正在播用户录音";
        case Hint::Again:
            return "您可以重录本句声音";
        case Hint::Comparison:
            return "正在播放用户录音";
    }
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // can warn when a new Hint has no text.
    return "";
}

// A missing lesson counts as empty, which makes the range test in startFrom turn down every
// sentence.
int FollowSentenceFlow::sentenceCount(const Shell& shell) const {
    return shell.lesson ? static_cast<int>(shell.lesson->sentences.size()) : 0;
}

// Zero or less means there is no sentence to measure; reading and tick then do nothing.
std::int32_t FollowSentenceFlow::sentenceLength() const { return text_.nextChangePos - text_.currentSentenceStart; }

// The display shows the sentence's texts; its first take segment becomes current.
void FollowSentenceFlow::prepare(const Shell& shell, int s, Effects& out) {
    // Sent for any number, even one outside the study data; in that case CurrentSegment keeps its
    // earlier value.
    out.push_back(PrepareSentence{s});
    if (shell.study && s >= 1 && static_cast<std::size_t>(s) <= shell.study->size())
        run_.CurrentSegment = (*shell.study)[static_cast<std::size_t>(s - 1)].segments[0];
}

// The resume sentence (wrapped into the lesson) is shown and its lesson
// voice plays. Returns the sentence wrapped.
int FollowSentenceFlow::startSentence(const Shell& shell, int s, Effects& out) {
    out.push_back(ReleaseAlignment{});
    const int count = sentenceCount(shell);
    const int asked = s;
    // Wraps both ways: in a lesson of 12 sentences, 13 becomes 1 and 0 becomes 12.
    if (s > count) s = 1;
    if (s < 1) s = count;
    // Both callers have already sent the number they asked for, so it is sent again only if
    // wrapping changed it.
    if (s != asked) out.push_back(flow::SetResumeSentence{s});
    prepare(shell, s, out);
    out.push_back(to(State::LessonVoice));
    // Must come before the list below is built, because sentenceLength and the play range are read
    // from text_ at that moment. If it fails, no playback is requested.
    if (!beginSentenceIn(layout_, text_, run_, shell.study, s, 0)) return s;
    out.insert(out.end(), {ResetView{Chart::Lesson, sentenceLength()}, ResetView{Chart::Learner, sentenceLength()},
                           ClearFill{}, flow::PlayRange{text_.currentSentenceStart, text_.nextChangePos}});
    return s;
}

FollowSentenceFlow::Effects FollowSentenceFlow::entered(const Shell& shell) {
    const int count = sentenceCount(shell);
    // std::clamp needs its upper bound not to lie below the lower one, so an empty lesson still
    // uses 1 to 1.
    int resume = std::clamp(shell.resume, 1, std::max(1, count));
    if (shell.lesson && shell.study) {
        // The first sentence with text and a kind below 16, wrapping to 1 once.
        const auto& sentences = shell.lesson->sentences;
        const auto& study = *shell.study;
        // Sentences count from 1 and the vectors from 0. Both sizes are checked, so lists of
        // different length cause no access past the end.
        auto ok = [&](int s) {
            const auto i = static_cast<std::size_t>(s - 1);
            return i < sentences.size() && i < study.size() && study[i].firstRunEnglish != 0 && sentences[i].kind < 16;
        };
        // With 3 sentences of which only the second qualifies, a start at 3 goes 3, 1, 2. If none
        // qualifies, count steps lead back to the starting number, so the loop ends and the old
        // choice stands.
        for (int tries = 0; tries < count && !ok(resume); ++tries) resume = resume >= count ? 1 : resume + 1;
    }
    Effects out{flow::SetResumeSentence{resume}, SetBarRange{resume, std::max(1, count)}};
    prepare(shell, resume, out);
    out.insert(out.end(), {ClearFill{}, ShowDisplay{}, ShowHint{Hint::Start}, ClearScore{}});
    return out;
}

FollowSentenceFlow::Effects FollowSentenceFlow::left() { return {flow::StopTimer{kProgress}, flow::StopTimer{kPause}}; }

FollowSentenceFlow::Effects FollowSentenceFlow::stoppedByShell() {
    // With ChartState at 0, recordedBuffer ignores buffers that still arrive. Unlike stopPressed,
    // this returns no effects for the timers, the state or the voice.
    run_.ChartState = 0;
    return {ReleaseAlignment{}, ClearViews{}, ClearFill{}, ClearHint{}, ClearScore{}};
}

FollowSentenceFlow::Effects FollowSentenceFlow::startPressed(const Shell& shell, bool next) {
    return startFrom(shell, next, shell.resume);
}

// Takes the sentence as an argument because barMoved needs a start that differs from shell.resume,
// which still has its old value during the call.
FollowSentenceFlow::Effects FollowSentenceFlow::startFrom(const Shell& shell, bool next, int s) {
    // Until the sentence starts, an end message of what is stopped here is
    // taken for the end of a chosen part.
    Effects out{flow::StopTimer{kPause}, to(State::StretchVoice), flow::StopVoice{}};
    // Every sentence begins at the slowest speed; playDone raises it again round by round.
    if (options_.AutoSpeed && shell.speed.present) out.push_back(SetSpeed{shell.speed.min});
    // Next searches forwards from s, a start during a run searches backwards, and a start from
    // rest takes s itself if it can be practised. Missing lesson data gives 0, which the range
    // test below rejects.
    if (!shell.lesson || !shell.study) s = 0;
    else if (next) s = nextPractisableSentence(s, 1, shell.lesson->sentences, *shell.study);
    else if (shell.runActive) s = nextPractisableSentence(s, -1, shell.lesson->sentences, *shell.study);
    // The bar may have chosen a sentence without text or audio: nothing
    // would play and the screen would wait for it for ever.
    else s = firstPractisableFrom(s, shell.lesson->sentences, *shell.study);
    out.push_back(flow::SetResumeSentence{s});
    // With nothing to practise the list ends here, before the effects that switch the run on and
    // start the timer.
    if (s < 1 || s > sentenceCount(shell)) return out;
    out.push_back(flow::SetRunActive{true});
    // startSentence may wrap the number, and the bar has to show the wrapped one.
    s = startSentence(shell, s, out);
    out.insert(out.end(), {SetBarPosition{s}, flow::RefreshLights{}, flow::StartTimer{kProgress}, ShowDisplay{},
                           RefreshDisplay{}, ShowHint{Hint::LessonVoice}, ShowScore{0}});
    return out;
}

// The state becomes Stopped before the voice is stopped, so an end message caused by the stop
// finds no step to continue in playDone.
FollowSentenceFlow::Effects FollowSentenceFlow::stopPressed() {
    run_.ChartState = 0;
    return {ReleaseAlignment{},
            flow::StopTimer{kPause},
            flow::SetRunActive{false},
            flow::RefreshLights{},
            flow::StopTimer{kProgress},
            to(State::Stopped),
            flow::StopVoice{},
            ClearViews{},
            ClearFill{},
            ClearHint{},
            ClearScore{},
            flow::RefreshLights{}};
}

// Passes through Stopped while the old sound is cut off, then enters TakePlayback before the take
// starts. When the take ends, playDone therefore carries on as after a fresh recording.
FollowSentenceFlow::Effects FollowSentenceFlow::comparePressed() {
    const int segment = run_.CurrentSegment;
    return {ReleaseAlignment{},        flow::StopTimer{kPause}, flow::StopTimer{kProgress},  DisableCompare{},
            to(State::Stopped),        flow::StopVoice{},       ShowHint{Hint::Comparison},  ClearFill{},
            to(State::TakePlayback),   flow::RefreshLights{},   flow::StartTimer{kProgress}, FitLearnerToTake{segment},
            flow::PlaySegment{segment}};
}

// Besides deciding what follows a comparison, this option governs selecting in the charts, see
// selectionAllowed.
FollowSentenceFlow::Effects FollowSentenceFlow::autoFollowPressed() {
    options_.toggleAutoFollow();
    return {flow::RefreshLights{}, RedrawViews{}};
}

FollowSentenceFlow::Effects FollowSentenceFlow::autoSpeedPressed() {
    options_.toggleAutoSpeed();
    return {flow::RefreshLights{}, RedrawViews{}};
}

// The option is read in voiceStarted, so a change counts from the next time the learner begins to
// speak.
FollowSentenceFlow::Effects FollowSentenceFlow::leadVoicePressed() {
    options_.toggleFollowLeadVoice();
    return {flow::RefreshLights{}};
}

FollowSentenceFlow::Effects FollowSentenceFlow::leadMusicPressed() {
    options_.toggleFollowLeadMusic();
    return {flow::RefreshLights{}};
}

FollowSentenceFlow::Effects FollowSentenceFlow::englishPressed(const Shell& shell) {
    // The shell still holds the old switches, so the effect carries the complete new pair with one
    // of them flipped.
    return {ShowLanguages{!shell.showEnglish, shell.showChinese}, flow::RefreshLights{}};
}

FollowSentenceFlow::Effects FollowSentenceFlow::chinesePressed(const Shell& shell) {
    return {ShowLanguages{shell.showEnglish, !shell.showChinese}, flow::RefreshLights{}};
}

FollowSentenceFlow::Effects FollowSentenceFlow::barMoved(const Shell& shell, int sentence) {
    // Without a run the chosen sentence is only displayed; no sound starts.
    if (!shell.runActive) {
        Effects out{flow::SetResumeSentence{sentence}};
        prepare(shell, sentence, out);
        return out;
    }
    // As after Next: its forward step lands on the chosen sentence when it is practisable.
    Effects out{flow::SetResumeSentence{sentence - 1}};
    const Effects started = startFrom(shell, true, sentence - 1);
    out.insert(out.end(), started.begin(), started.end());
    return out;
}

// ---- The voice's messages ----------------------------------------------------------------

FollowSentenceFlow::Effects FollowSentenceFlow::playedBuffer(const Shell& shell) const {
    // Playback of a stretch take falls to the default and draws nothing. HoldAlignment belongs to
    // the complete take alone and is released in playDone.
    switch (shell.state) {
        case State::LessonVoice:
        case State::Comparison:
        case State::StretchVoice:
            return {DrawBuffer{Chart::Lesson}};
        case State::TakePlayback:
            return {DrawBuffer{Chart::Learner}, HoldAlignment{}};
        case State::TakePart:
            return {DrawBuffer{Chart::Learner}};
        default:
            return {};
    }
}

FollowSentenceFlow::Effects FollowSentenceFlow::recordedBuffer(const Shell& shell) const {
    // Takes of a selected part are not drawn, because StretchRecording is turned away here.
    if (run_.ChartState == 0 || shell.state != State::Recording) return {};
    // Until voice comes the chart shows the pre-roll and the latest buffer.
    if (run_.ChartState == 1) return {DrawWaiting{}, DrawBuffer{Chart::Learner}};
    return {DrawBuffer{Chart::Learner}};
}

FollowSentenceFlow::Effects FollowSentenceFlow::voiceStarted(const Shell& shell) const {
    if (shell.state != State::Recording && shell.state != State::StretchRecording) return {};
    // Stopping kPause matters after a comparison with AutoFollow: a learner who speaks before the
    // pause ends repeats the sentence instead of being moved on.
    return {ShowHint{Hint::Recording}, flow::StopTimer{kPause}, DrawVoiceStart{},
            flow::PlayAlong{options_.FollowLeadVoice, options_.FollowLeadMusic}, flow::StartTimer{kProgress}};
}

FollowSentenceFlow::Effects FollowSentenceFlow::recordDone(const Shell& shell) {
    // A stretch take is played back at once, without a score or an alignment.
    if (shell.state == State::StretchRecording) return {to(State::StretchPlayback), flow::PlaySegment{kStretchSegment}};
    if (shell.state != State::Recording) return {};
    const int segment = run_.CurrentSegment;
    // Ends the lead voice or music that PlayAlong may have started. Scoring comes before
    // ShowTakeScore, which needs its result, and the state changes before the take is played so
    // that its buffers reach the learner's chart.
    return {flow::StopVoice{},
            ShowHint{Hint::Take},
            flow::StopTimer{kProgress},
            ClearFill{},
            to(State::TakePlayback),
            flow::StartTimer{kProgress},
            flow::ScoreTake{kScreen},
            FitLearnerToTake{segment},
            flow::PlaySegment{segment},
            AlignLearnerChart{},
            ShowTakeScore{}};
}

// Only the hint changes; the recording state and the timers are left as they are.
FollowSentenceFlow::Effects FollowSentenceFlow::voiceTimedOut() const { return {ExtendHint{}}; }

FollowSentenceFlow::Effects FollowSentenceFlow::playDone(const Shell& shell, std::int32_t lessonDrawn) {
    Effects out{ReleaseAlignment{}};  // the take has been drawn
    switch (shell.state) {
        case State::LessonVoice:
            // 1 marks a take still waiting for the voice, which makes recordedBuffer draw the
            // waiting picture.
            run_.ChartState = 1;
            out.insert(out.end(), {flow::StopTimer{kProgress}, ClearFill{}, ShowHint{Hint::Waiting},
                                   to(State::Recording), ResetView{Chart::Learner, sentenceLength()},
                                   flow::RefreshLights{}, flow::StartTake{run_.CurrentSegment, lessonDrawn}});
            break;
        case State::TakePlayback:
        case State::TakePart: {
            out.insert(out.end(), {ShowHint{Hint::LessonVoice}, ClearFill{}});
            // AutoSpeed plays the sentence again one speed faster until the fastest.
            const bool faster = options_.AutoSpeed && shell.speed.present && shell.speed.position < shell.speed.max;
            // With speeds from 1 to 3 the learner repeats the sentence at 1, 2 and 3; after the
            // third take 3 < 3 fails and the comparison follows at speed 3.
            out.push_back(to(faster ? State::LessonVoice : State::Comparison));
            if (faster) {
                out.insert(out.end(), {SetSpeed{shell.speed.position + 1}, ResetView{Chart::Lesson, sentenceLength()},
                                       ResetView{Chart::Learner, sentenceLength()}});
                sentenceMetrics(layout_, text_);
            } else {
                out.push_back(ResetView{Chart::Lesson, sentenceLength()});
            }
            // Both branches play the whole sentence; the state sent above decides whether another
            // recording or the end of the round comes next.
            out.insert(out.end(),
                       {flow::PlayRange{text_.currentSentenceStart, text_.nextChangePos}, flow::StartTimer{kProgress}});
            break;
        }
        case State::Comparison:
            out.insert(out.end(), {flow::StopTimer{kProgress}, ClearFill{}, flow::RefreshLights{}});
            // With AutoFollow a new take and the pause start together. If the learner speaks
            // first, voiceStarted stops the pause; otherwise stepPauseEnded goes to the next
            // sentence. Without it, nothing more is started here.
            if (options_.AutoFollow) {
                run_.ChartState = 1;
                // One by one: GCC 12 at -O3 reports a false array bound in the list's copy.
                out.push_back(flow::StartTimer{kPause});
                out.push_back(ShowHint{Hint::Again});
                out.push_back(RedrawViews{});
                out.push_back(to(State::Recording));
                out.push_back(flow::StartTake{run_.CurrentSegment, lessonDrawn});
            } else {
                out.push_back(ClearHint{});
            }
            break;
        case State::StretchVoice:
            // The selected part has finished playing; the take is given the length of that part,
            // playTo - playFrom.
            run_.ChartState = 1;
            out.insert(out.end(), {ShowHint{Hint::Waiting}, to(State::StretchRecording),
                                   flow::StartTake{kStretchSegment, text_.playTo - text_.playFrom}});
            break;
        case State::StretchPlayback:
            // The part is heard once more under Stopped, so the end of this playback meets the
            // default case and the stretch round is over.
            run_.ChartState = 0;
            out.insert(out.end(),
                       {ShowHint{Hint::LessonVoice}, to(State::Stopped), flow::PlayRange{text_.playFrom, text_.playTo}});
            break;
        default:
            break;
    }
    out.push_back(RedrawViews{});
    return out;
}

// ---- Timers --------------------------------------------------------------------------------

FollowSentenceFlow::Reading FollowSentenceFlow::reading(const Shell& shell) const {
    // Tells which value tick expects for the state: the length recorded so far or the play
    // position. The stretch states have no moving fill.
    if (sentenceLength() <= 0) return Reading::None;
    switch (shell.state) {
        case State::Recording:
            return Reading::RecordLength;
        case State::TakePlayback:
        case State::LessonVoice:
        case State::Comparison:
            return Reading::PlayPosition;
        default:
            return Reading::None;
    }
}

// The fill follows the sound: the lesson voice by its position, the take by
// its share of the reference length.
FollowSentenceFlow::Effects FollowSentenceFlow::tick(const Shell& shell, std::int32_t reference, std::int32_t value) {
    // Held as a double so that length / reference below keeps its fraction. With length 40000,
    // reference 50000 and value 25000 the fill stands at 20000, half way.
    const double length = sentenceLength();
    if (length <= 0) return {};
    // Stays -1 when the state has no fill or no reference is known, and FillAt receives it like
    // that.
    double pos = -1;
    switch (shell.state) {
        case State::Recording:
            // A take longer than the lesson voice leaves the fill complete.
            if (reference > 0 && value > reference) return {flow::StopTimer{kProgress}};
            if (reference > 0) pos = length / reference * value;
            break;
        case State::TakePlayback:
            if (reference > 0) pos = length / reference * value;
            break;
        case State::LessonVoice:
        case State::Comparison:
            // The lesson voice needs no scaling, because its position is already in the units of
            // the sentence length.
            pos = value;
            break;
        default:
            break;
    }
    return {FillAt{pos, length}};
}

FollowSentenceFlow::Effects FollowSentenceFlow::stepPauseEnded(const Shell& shell) {
    // A pause timer left running could fire again in the middle of the sentence started here.
    Effects out{flow::StopTimer{kPause}, flow::StopVoice{}};
    if (options_.AutoSpeed && shell.speed.present) out.push_back(SetSpeed{shell.speed.min});
    const int next = shell.lesson && shell.study
                         ? nextPractisableSentence(shell.resume, 1, shell.lesson->sentences, *shell.study)
                         : 0;
    out.push_back(flow::SetResumeSentence{next});
    // The run is already active, so unlike startFrom this neither sets it nor shows the display
    // again.
    const int s = startSentence(shell, next, out);
    out.insert(out.end(), {SetBarPosition{s}, RefreshDisplay{}, ShowHint{Hint::LessonVoice}, ShowScore{0},
                           flow::StartTimer{kProgress}});
    return out;
}

// ---- The wave charts -----------------------------------------------------------------------

bool FollowSentenceFlow::selectionAllowed() const { return !options_.AutoFollow; }

// Stopped precedes StopVoice, so the end of the interrupted sound does not trigger the next step.
// The run itself stays active.
FollowSentenceFlow::Effects FollowSentenceFlow::selectionStarted() {
    return {ReleaseAlignment{}, to(State::Stopped), flow::StopVoice{}, flow::StopTimer{kPause},
            flow::StopTimer{kProgress}};
}

FollowSentenceFlow::Effects FollowSentenceFlow::lessonSelectionPlayed(const Selection& sel) {
    // A negative start means no sentence has begun. contourClicked relies on the empty list to
    // recognise this.
    if (text_.currentSentenceStart < 0) return {};
    // The recorder is stopped as well, since a take may be waiting or running when the selection
    // is made.
    Effects out{to(State::Stopped), flow::StopVoice{}, flow::StopRecorder{}, ShowHint{Hint::LessonVoice}};
    // All of it selected is the sentence started again; a part is practised on its own.
    if (sel.whole()) out.insert(out.end(), {to(State::LessonVoice), RefreshDisplay{}, flow::StartTimer{kProgress}});
    else out.push_back(to(State::StretchVoice));
    run_.ChartState = 0;
    const LessonRange r =
        selectionToLesson(text_.currentSentenceStart, text_.nextChangePos, sel.total, sel.start, sel.end);
    // Kept beyond this call: playDone takes the length of the learner's recording from these two
    // and later replays the same range.
    text_.playFrom = r.from;
    text_.playTo = r.to;
    out.insert(out.end(), {StartCursor{Chart::Lesson}, flow::PlayRange{r.from, r.to}});
    return out;
}

FollowSentenceFlow::Effects FollowSentenceFlow::learnerSelectionPlayed(const Selection& sel) {
    // Tested before ChartState is touched, so a refused selection changes nothing.
    if (text_.currentSentenceStart < 0) return {};
    Effects out{to(State::Stopped), flow::StopVoice{}, flow::StopRecorder{}, ShowHint{Hint::Comparison}};
    if (sel.whole()) out.insert(out.end(), {flow::StartTimer{kProgress}, to(State::TakePlayback), RefreshDisplay{}});
    else out.push_back(to(State::TakePart));
    // Both states lead playDone back to the lesson voice; they differ while playing, as TakePart
    // moves no fill and holds no alignment.
    run_.ChartState = 0;
    // The effect names the segment but not the selected bounds; whoever carries it out has to know
    // those from elsewhere.
    out.insert(out.end(), {StartCursor{Chart::Learner}, PlayTakePart{run_.CurrentSegment}});
    return out;
}

FollowSentenceFlow::Effects FollowSentenceFlow::contourClicked(Chart chart, const Selection& part) {
    // selectionStarted changes no members, so its list can be dropped if nothing is to be played.
    // Otherwise its stops must come first, or they would cut off the new sound.
    Effects out = selectionStarted();
    const Effects play = chart == Chart::Lesson ? lessonSelectionPlayed(part) : learnerSelectionPlayed(part);
    if (play.empty()) return {};  // no sentence under way: nothing stops either
    out.insert(out.end(), play.begin(), play.end());
    return out;
}

FollowSentenceFlow::Effects FollowSentenceFlow::intonationPressed() {
    intonation_ = !intonation_;
    return {ShowIntonation{intonation_}, flow::RefreshLights{}};
}

FollowSentenceFlow::Lights FollowSentenceFlow::lights(const Shell& shell, bool lessonDrawn, bool takeHeld) const {
    const bool run = shell.runActive;
    // The first sentence speaks for the whole lesson: if it has no Chinese, the switch is disabled
    // even if later ones have some.
    const bool chinese =
        shell.lesson && !shell.lesson->sentences.empty() && shell.lesson->sentences.front().chineseText >= 1;
    Lights l;
    l.englishLit = shell.showEnglish;
    l.chineseEnabled = chinese;
    l.chineseLit = shell.showChinese;
    // The lead options can be switched only between runs.
    l.leadEnabled = !run;
    l.leadVoiceLit = options_.FollowLeadVoice;
    l.leadMusicLit = options_.FollowLeadMusic;
    l.autoSpeedLit = options_.AutoSpeed;
    l.autoFollowLit = options_.AutoFollow;
    l.startLit = !run;
    l.stopEnabled = run;
    // Comparing plays the current take, so it needs one that is held, a lesson voice already drawn
    // and an active run.
    l.compareEnabled = run && lessonDrawn && takeHeld;
    l.nextShown = run;
    l.intonationLit = intonation_;
    return l;
}

}  // namespace zelk
