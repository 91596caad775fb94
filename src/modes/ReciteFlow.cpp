/*
 * Decides what the recitation screen does on each button, voice message and timer tick, and
 * returns it as a list of effects for the caller to carry out. Handlers that steer the run first
 * copy the shell's state into now_, then update text_, run_ and positions_, which the next event
 * reads. A plain lesson goes sentence by sentence: record, score, then the next from takeScored. A
 * lesson with accompaniment is recorded as one continuous take while tick follows the music, and
 * is cut into sentence takes at the end.
 */
#include "modes/ReciteFlow.h"

#include <algorithm>

#include "modes/ModeEngine.h"
#include "textdisplay/TextHitTest.h"

namespace zelk {

namespace {
using State = ReciteState;
constexpr WindowTimer kProgress = WindowTimer::PlaybackProgress;
constexpr int kScreen = 8;
}  // namespace

// ---- Helpers -----------------------------------------------------------------------------

void ReciteFlow::set(State s, Effects& out) {
    // now_ changes at once, while shell.state keeps the old value for the rest of the handler. A
    // hint built after this call therefore already sees the new state.
    now_ = s;
    out.push_back(flow::SetState{static_cast<std::uint8_t>(s)});
}

bool ReciteFlow::song(const Shell& shell) const { return shell.record && hasAccompaniment(*shell.record); }

int ReciteFlow::sentenceCount(const Shell& shell) const {
    return shell.lesson ? static_cast<int>(shell.lesson->sentences.size()) : 0;
}

int ReciteFlow::nextSentence(const Shell& shell, int after) const {
    // Returns 0 without a lesson or its study data; callers treat anything below 1 as nothing left
    // to recite.
    return shell.lesson && shell.study ? nextReciteSentence(after, shell.lesson->sentences, *shell.study) : 0;
}

int ReciteFlow::takeSegment(const Shell& shell, int sentence) const {
    // Sentences count from 1 and the vector from 0, so sentence 3 reads element 2. A result of 0
    // means there is no segment, and callers skip it.
    if (!shell.study || sentence < 1 || static_cast<std::size_t>(sentence) > shell.study->size()) return 0;
    return (*shell.study)[static_cast<std::size_t>(sentence - 1)].segments[kTakeSlot];
}

// While a sentence waits to be recited with English shown, its first word
// only, every run of it underlined.
ReciteFlow::SetHint ReciteFlow::hint(const Shell& shell) const {
    // Reads now_ and the current sentence, so both must be up to date before the hint is built. A
    // start of 0 is a real position; only a negative one means nothing is current.
    const bool on = !song(shell) && now_ == State::Reciting && text_.currentSentenceStart >= 0;
    return {on ? text_.currentSentenceStart : -1};
}

void ReciteFlow::repaint(const Shell& shell, Effects& out) const {
    // The hint goes ahead of the refresh so that the panes are drawn with the new one.
    out.push_back(hint(shell));
    out.push_back(flow::RefreshPanes{});
}

void ReciteFlow::highlight(const Shell& shell, Effects& out) const {
    out.push_back(hint(shell));
    out.push_back(flow::HighlightCurrent{});
}

// The sentence becomes current (its take segment, range and pace) and the chart is scaled to it.
bool ReciteFlow::startSentence(const Shell& shell, int sentence, Effects& out) {
    // On failure no chart reset is added, and the callers end the run with finish. On success the
    // chart gets the sentence's length: from 44000 to 110000 that is 66000.
    if (!beginSentenceIn(layout_, text_, run_, shell.study, sentence, kTakeSlot)) return false;
    out.push_back(flow::ResetLearnerChart{text_.nextChangePos - text_.currentSentenceStart});
    return true;
}

// The run is over: idle, halted, nothing current, the voice stopped, the buttons as when idle.
void ReciteFlow::finish(const Shell& shell, Effects& out) {
    out.push_back(flow::StopTimer{kProgress});
    out.push_back(flow::SetRunActive{false});
    run_.PlaybackHalted = true;
    set(State::Stopped, out);
    // Cleared before repaint below, so the hint sent there is -1.
    text_.currentSentenceStart = -1;
    out.push_back(flow::StopVoice{});
    out.push_back(flow::RefreshScreenButtons{});
    // With 0 here recordedBuffer draws nothing, so buffers that still arrive after the end leave
    // the chart alone.
    run_.ChartState = 0;
    out.push_back(flow::ForgetFill{});
    repaint(shell, out);
}

// The subtitles follow the music from the lesson start, nothing current until the first tick.
void ReciteFlow::followMusic(const LessonRecord& record) {
    text_.currentSentenceStart = -1;
    text_.nextChangePos = 0;  // the first tick locates the sentence
    // tick converts the music's position into lesson time from this base.
    run_.PlaybackBase = record.lessonStart;
    text_.playFrom = record.accompStart;
    // The range lies in the accompaniment, not in the lesson text: start 1000 and length 5000 give
    // 1000 to 6000. startPressed plays exactly this range, so it calls followMusic first.
    text_.playTo = record.accompStart + record.accompLength;
}

// ---- Entering ----------------------------------------------------------------------------

ReciteFlow::Effects ReciteFlow::entered(const Shell& shell) {
    now_ = shell.state;
    Effects out{flow::ClearLearnerChart{}};
    repaint(shell, out);
    return out;
}

// Only the tick timer is stopped; the voice and the run's fields are left as they are.
ReciteFlow::Effects ReciteFlow::left() const { return {flow::StopTimer{kProgress}}; }

ReciteFlow::Effects ReciteFlow::stoppedByShell(const Shell& shell) {
    // The shell has already settled the state, so no SetState is sent back; only the text's own
    // run marks are cleared before the hint is built.
    now_ = shell.state;
    text_.runActive = false;
    text_.currentSentenceStart = -1;
    return {hint(shell), flow::RepaintPanes{}};
}

ReciteFlow::Effects ReciteFlow::languagesChanged(const Shell& shell) {
    now_ = shell.state;
    Effects out;
    repaint(shell, out);
    return out;
}

// The first three lights are on while idle, the last one only during a run.
ReciteFlow::Lights ReciteFlow::lights(bool runActive) const { return {!runActive, !runActive, !runActive, runActive}; }

// ---- Buttons -----------------------------------------------------------------------------

ReciteFlow::Effects ReciteFlow::startPressed(const Shell& shell) {
    now_ = shell.state;
    if (!shell.record) return {};
    const LessonRecord& record = *shell.record;
    // Whatever was running is ended first, timer and voice included, before a new run is set up.
    Effects out{flow::ClearUploadedMark{kUploadRow}, flow::StopTimer{kProgress}};
    set(State::Stopped, out);
    out.push_back(flow::StopVoice{});
    if (song(shell)) {
        // Old sentence takes go before the new recording begins; sentences without a segment are
        // passed over.
        for (int s = 1; s <= sentenceCount(shell); ++s)
            if (const int seg = takeSegment(shell, s); seg > 0) out.push_back(ClearTake{seg});
        out.push_back(flow::SetRunActive{true});
        run_.PlaybackHalted = false;
        set(State::SongTake, out);
        followMusic(record);
        // The positions of an earlier take must be gone before the first tick, since cutSongTake
        // cuts by them.
        positions_.reset();
        run_.SentenceCursor = 0;
        out.push_back(flow::ResetLearnerChart{record.accompLength});
        out.push_back(flow::PlayRange{text_.playFrom, text_.playTo});
        out.push_back(ForceStartOnce{});  // the take runs with the music from its first buffer
        run_.ChartState = 1;
        // The recording is limited to the accompaniment's length, all in one segment that is
        // divided later.
        out.push_back(flow::StartTake{kWholeTakeSegment, record.accompLength});
        out.insert(out.end(), {flow::RefreshScreenButtons{}, flow::StartTimer{kProgress}});
        repaint(shell, out);
        highlight(shell, out);
        return out;
    }
    const int s = nextSentence(shell, 0);
    // With nothing to recite the effects so far still go out, so the old sound stops but no run
    // begins.
    if (s < 1) return out;
    out.push_back(flow::SetRunActive{true});
    run_.PlaybackHalted = false;
    set(State::Reciting, out);
    if (!startSentence(shell, s, out)) {
        finish(shell, out);
        return out;
    }
    // No lesson voice: the learner recites.
    run_.ChartState = 1;
    // The learner gets as much time as the sentence takes in the lesson voice.
    out.push_back(flow::StartTake{run_.CurrentSegment, text_.nextChangePos - text_.currentSentenceStart});
    highlight(shell, out);
    out.push_back(flow::RefreshScreenButtons{});
    repaint(shell, out);
    return out;
}

ReciteFlow::Effects ReciteFlow::comparePressed(const Shell& shell) {
    now_ = shell.state;
    const int s = nextSentence(shell, 0);
    // Leaves before any effect is added, so a press with nothing to compare disturbs nothing that
    // is playing.
    if (s < 1) return {};
    Effects out;
    set(State::Stopped, out);
    out.insert(out.end(), {flow::StopVoice{}, flow::SetRunActive{true}});
    run_.PlaybackHalted = false;
    set(State::CompareVoice, out);
    if (!startSentence(shell, s, out)) {
        finish(shell, out);
        return out;
    }
    // Starts with the lesson voice; playDone then plays the take and goes on to the next sentence,
    // alternating between the two states.
    out.push_back(flow::PlayRange{text_.currentSentenceStart, text_.nextChangePos});
    highlight(shell, out);
    out.push_back(flow::RefreshScreenButtons{});
    repaint(shell, out);
    return out;
}

ReciteFlow::Effects ReciteFlow::playPressed(const Shell& shell, const std::vector<SpanPair>& takes) {
    now_ = shell.state;
    if (!shell.record) return {};
    Effects out;
    if (song(shell)) {
        // The continuous take again: from the first sentence's take to the last one's.
        std::optional<SpanPair> first, last;
        // Empty spans are ignored, the outer ends of the rest are kept. Takes (0, 0), (100, 300),
        // (300, 300) and (300, 700) give 100 to 700, including any gaps between them.
        for (const SpanPair& span : takes) {
            if (span.end <= span.start) continue;
            if (!first) first = span;
            last = span;
        }
        // last is set whenever first is, so testing first is enough. Nothing has been queued yet,
        // so a lesson without takes leaves the screen as it was.
        if (!first || last->end <= first->start) return {};
        set(State::Stopped, out);
        // The whole-take segment is defined here, ahead of the effects below that fit the chart to
        // it and play it.
        out.insert(out.end(), {flow::StopVoice{}, SetTake{kWholeTakeSegment, first->start, last->end},
                               flow::SetRunActive{true}});
        run_.PlaybackHalted = false;
        set(State::SongPlayback, out);
        out.insert(out.end(), {flow::FitLearnerChart{kWholeTakeSegment}, flow::PlaySegment{kWholeTakeSegment}});
        // Resets the subtitle position, so the first tick finds the sentence anew, just as during
        // recording.
        followMusic(*shell.record);
        run_.SentenceCursor = 1;
        out.push_back(flow::StartTimer{kProgress});
        repaint(shell, out);
        out.push_back(flow::RefreshScreenButtons{});
        highlight(shell, out);
        return out;
    }
    const int s = nextSentence(shell, 0);
    if (s < 1) return {};
    set(State::Stopped, out);
    out.insert(out.end(), {flow::StopVoice{}, flow::SetRunActive{true}});
    run_.PlaybackHalted = false;
    set(State::PlayTakes, out);
    if (!startSentence(shell, s, out)) {
        finish(shell, out);
        return out;
    }
    out.insert(out.end(), {flow::FitLearnerChart{run_.CurrentSegment}, flow::PlaySegment{run_.CurrentSegment}});
    highlight(shell, out);
    out.push_back(flow::RefreshScreenButtons{});
    repaint(shell, out);
    return out;
}

ReciteFlow::Effects ReciteFlow::stopPressed(const Shell& shell) {
    now_ = shell.state;
    Effects out{flow::StopTimer{kProgress}, flow::SetRunActive{false}};
    run_.PlaybackHalted = true;
    set(State::Stopped, out);
    out.push_back(flow::StopVoice{});
    run_.ChartState = 0;
    // Must come before repaint, which would otherwise build its hint from the old sentence.
    text_.currentSentenceStart = -1;
    out.insert(out.end(), {flow::ForgetFill{}, flow::RefreshScreenButtons{}});
    repaint(shell, out);
    return out;
}

// ---- The voice's messages ----------------------------------------------------------------

ReciteFlow::Effects ReciteFlow::playedBuffer(const Shell& shell) const {
    // The song's take draws the recitation itself, not the music under it.
    if (shell.state == State::CompareTake || shell.state == State::SongTake) return {};
    // The flag is true when the sound is the learner's recording and false for the lesson voice,
    // as in CompareVoice.
    return {flow::DrawLearnerBuffer{shell.state == State::PlayTakes || shell.state == State::SongPlayback}};
}

ReciteFlow::Effects ReciteFlow::recordedBuffer(const Shell& shell) const {
    // 0 means no drawing, 1 means the take has not begun, and any other value adds just the new
    // buffer.
    const int chart = run_.ChartState;
    if (chart == 0 || (shell.state != State::Reciting && shell.state != State::SongTake)) return {};
    // Until the take begins the chart shows the pre-roll and the latest buffer.
    if (chart == 1) return {flow::DrawPreRoll{}, flow::DrawLearnerBuffer{true}};
    return {flow::DrawLearnerBuffer{true}};
}

ReciteFlow::Effects ReciteFlow::recordDone(const Shell& shell, bool recorder, std::optional<SpanPair> whole) {
    now_ = shell.state;
    if (shell.state == State::SongTake) return cutSongTake(shell, recorder, whole);
    if (shell.state != State::Reciting) return {};
    // The run pauses here: the next sentence is not started until takeScored is called with the
    // state still Reciting.
    Effects out{flow::StopVoice{}, flow::ScoreTake{kScreen}};
    set(State::Reciting, out);
    return out;
}

ReciteFlow::Effects ReciteFlow::takeScored(const Shell& shell) {
    now_ = shell.state;
    // If the run was stopped while the take was being scored, the late result must not start
    // another sentence.
    if (shell.state != State::Reciting) return {};
    Effects out;
    // The search goes on after the cursor; when no sentence is left, or the next cannot be
    // started, the run ends.
    const int s = nextSentence(shell, run_.SentenceCursor);
    if (s < 1 || !startSentence(shell, s, out)) {
        finish(shell, out);
        return out;
    }
    run_.ChartState = 1;
    out.push_back(flow::StartTake{run_.CurrentSegment, text_.nextChangePos - text_.currentSentenceStart});
    highlight(shell, out);
    repaint(shell, out);
    return out;
}

// The song's take ended: cut it into the sentences' takes where the
// subtitles moved on and mix the music under them.
ReciteFlow::Effects ReciteFlow::cutSongTake(const Shell& shell, bool recorder, std::optional<SpanPair> whole) {
    Effects out;
    // Without a recorder, record or lesson there is nothing to cut, but the run must still be
    // closed.
    if (!recorder || !shell.record || !shell.lesson) {
        finish(shell, out);
        return out;
    }
    const std::vector<Sentence>& list = shell.lesson->sentences;
    // The positions were noted while ticking, so they are held within what was really recorded
    // before they are used as cuts.
    if (whole) positions_.clampTo(whole->start, whole->end);
    // The table of spans has a fixed size; sentences beyond it are neither cut nor mixed.
    const int count = std::min<int>(static_cast<int>(list.size()), kMaxSpanTable);
    for (int s = 1; s <= count; ++s) {
        const int seg = takeSegment(shell, s);
        if (seg < 1) continue;
        const SpanPair span = positions_.span(s);
        // A sentence the music never reached has an empty span; its segment is then cleared
        // instead of being given a take of no length.
        if (span.end > span.start) out.push_back(SetTake{seg, span.start, span.end});
        else out.push_back(ClearTake{seg});
    }
    const std::vector<AudioRange> ranges = accompanimentRanges(*shell.record, list);
    // The list of ranges may be shorter than the count, so both limits are tested; range s - 1
    // belongs to sentence s.
    for (int s = 1; s <= count && static_cast<std::size_t>(s) <= ranges.size(); ++s) {
        const AudioRange& r = ranges[static_cast<std::size_t>(s - 1)];
        out.push_back(SetMusicSpan{s, r.from, r.to});
    }
    // Stops the voice and the timer ahead of the mixing, which needs the takes and music spans
    // queued above.
    finish(shell, out);
    out.push_back(MixTakes{count});
    repaint(shell, out);
    return out;
}

ReciteFlow::Effects ReciteFlow::playDone(const Shell& shell) {
    now_ = shell.state;
    Effects out;
    // The switch and the test inside it use shell.state, which set() does not change, so they
    // still see the state that has just ended.
    switch (shell.state) {
        case State::CompareVoice:  // the lesson voice was heard: now the take
            set(State::CompareTake, out);
            out.insert(out.end(), {flow::FitLearnerChart{run_.CurrentSegment}, flow::PlaySegment{run_.CurrentSegment}});
            repaint(shell, out);
            break;
        case State::CompareTake:
        case State::PlayTakes: {
            const int s = nextSentence(shell, run_.SentenceCursor);
            if (s < 1 || !startSentence(shell, s, out)) {
                finish(shell, out);
                return out;
            }
            // After a compared take the lesson voice leads the next sentence; plain playback goes
            // straight to its take.
            if (shell.state == State::CompareTake) {
                set(State::CompareVoice, out);
                out.push_back(flow::PlayRange{text_.currentSentenceStart, text_.nextChangePos});
            } else {
                out.insert(out.end(),
                           {flow::FitLearnerChart{run_.CurrentSegment}, flow::PlaySegment{run_.CurrentSegment}});
            }
            highlight(shell, out);
            repaint(shell, out);
            break;
        }
        case State::SongPlayback: finish(shell, out); break;
        default: break;  // the song's take: the music ended, the take goes on until the learner stops
    }
    out.push_back(flow::RedrawWaveViews{});
    return out;
}

// ---- Timer1 ------------------------------------------------------------------------------

bool ReciteFlow::ticking(const Shell& shell) const {
    // True only with a record present, which is what lets tick dereference it without a test of
    // its own.
    return shell.record && (shell.state == State::SongTake || shell.state == State::SongPlayback);
}

ReciteFlow::Effects ReciteFlow::tick(const Shell& shell, std::int32_t playPosition, const std::function<TakeAt()>& take) {
    now_ = shell.state;
    if (!ticking(shell)) return {};
    const bool recording = shell.state == State::SongTake;
    // Sentence limits are in lesson time, so the position in the music is converted before it is
    // compared.
    const std::int32_t t = lessonTimeOfAccompaniment(run_.PlaybackBase, playPosition, *shell.record);
    // Before the next change only the fill moves on. With followMusic's 0 as the limit, a first t
    // of 0 or more falls through and locates the sentence.
    if (t < text_.nextChangePos) {
        // take is called only while recording, and follow only once a sentence has been located.
        if (recording && positions_.cursor() >= 1) positions_.follow(take().position);
        if (text_.currentSentenceStart >= 0) return {flow::ProgressFill{t}};
        return {};
    }
    // The old sentence's fill is cleared before the text position moves on.
    Effects out{flow::ClearFill{}};
    locatePosition(layout_, t, text_);
    // Metrics need a current sentence; between sentences the number is set to 0 so that the
    // previous one does not linger.
    if (text_.currentSentenceStart >= 0) sentenceMetrics(layout_, text_);
    else text_.currentSentenceNo = 0;
    if (recording) {
        const TakeAt at = take();
        // Notes where in the recording the subtitles moved on; cutSongTake later turns these notes
        // into the sentences' takes.
        positions_.located(text_.currentSentenceNo, at.base, at.position);
        run_.SentenceCursor = positions_.cursor();
    }
    highlight(shell, out);
    return out;
}

}  // namespace zelk
