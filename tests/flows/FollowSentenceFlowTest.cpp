// Screen 2's rules as tables: a sentence's round (lesson voice, take, its
// playback, the comparison), AutoSpeed and AutoFollow, a chosen part of the
// lesson voice practised on its own, a part of the take played, the fill's
// pace, and what the buttons, the bar and the entry to the screen do.
#include <algorithm>
#include <functional>

#include "FlowFixture.h"
#include "modes/FollowSentenceFlow.h"

namespace zelk {

using FSF = FollowSentenceFlow;
// These effects are nested in the flow's class, so their operators stand in the namespace around
// that class, where argument lookup finds them. Inside the test namespace GoogleTest would not see
// them.
inline std::ostream& operator<<(std::ostream& os, const FSF::ShowHint& e) {
    return os << "ShowHint(" << int(e.hint) << ")";
}
inline std::ostream& operator<<(std::ostream& os, const FSF::ClearHint&) { return os << "ClearHint"; }
inline std::ostream& operator<<(std::ostream& os, const FSF::ExtendHint&) { return os << "ExtendHint"; }
inline std::ostream& operator<<(std::ostream& os, const FSF::ShowScore& e) {
    return os << "ShowScore(" << e.score << ")";
}
inline std::ostream& operator<<(std::ostream& os, const FSF::ShowTakeScore&) { return os << "ShowTakeScore"; }
inline std::ostream& operator<<(std::ostream& os, const FSF::ClearScore&) { return os << "ClearScore"; }
inline std::ostream& operator<<(std::ostream& os, const FSF::PrepareSentence& e) {
    return os << "PrepareSentence(" << e.sentence << ")";
}
inline std::ostream& operator<<(std::ostream& os, const FSF::ShowDisplay&) { return os << "ShowDisplay"; }
inline std::ostream& operator<<(std::ostream& os, const FSF::RefreshDisplay&) { return os << "RefreshDisplay"; }
inline std::ostream& operator<<(std::ostream& os, const FSF::ClearFill&) { return os << "ClearFill"; }
// A position of -1 is a real value here: it asks for no fill, as the table of the fill's pace
// shows.
inline std::ostream& operator<<(std::ostream& os, const FSF::FillAt& e) {
    return os << "FillAt(" << e.position << "," << e.length << ")";
}
inline std::ostream& operator<<(std::ostream& os, const FSF::ShowLanguages& e) {
    return os << "ShowLanguages(" << e.english << "," << e.chinese << ")";
}
inline std::ostream& operator<<(std::ostream& os, const FSF::SetBarPosition& e) {
    return os << "SetBarPosition(" << e.sentence << ")";
}
inline std::ostream& operator<<(std::ostream& os, const FSF::SetBarRange& e) {
    return os << "SetBarRange(" << e.sentence << "," << e.count << ")";
}
inline std::ostream& operator<<(std::ostream& os, const FSF::SetSpeed& e) {
    return os << "SetSpeed(" << e.position << ")";
}
inline std::ostream& operator<<(std::ostream& os, const FSF::DisableCompare&) { return os << "DisableCompare"; }
// Stands before the printers of ResetView, DrawBuffer and StartCursor because they stream a chart
// by name.
inline std::ostream& operator<<(std::ostream& os, FSF::Chart c) {
    return os << (c == FSF::Chart::Lesson ? "Lesson" : "Learner");
}
inline std::ostream& operator<<(std::ostream& os, const FSF::ResetView& e) {
    return os << "ResetView(" << e.chart << "," << e.bytes << ")";
}
inline std::ostream& operator<<(std::ostream& os, const FSF::ClearViews&) { return os << "ClearViews"; }
inline std::ostream& operator<<(std::ostream& os, const FSF::FitLearnerToTake& e) {
    return os << "FitLearnerToTake(" << e.segment << ")";
}
inline std::ostream& operator<<(std::ostream& os, const FSF::RedrawViews&) { return os << "RedrawViews"; }
inline std::ostream& operator<<(std::ostream& os, const FSF::DrawBuffer& e) {
    return os << "DrawBuffer(" << e.chart << ")";
}
inline std::ostream& operator<<(std::ostream& os, const FSF::HoldAlignment&) { return os << "HoldAlignment"; }
inline std::ostream& operator<<(std::ostream& os, const FSF::DrawWaiting&) { return os << "DrawWaiting"; }
inline std::ostream& operator<<(std::ostream& os, const FSF::DrawVoiceStart&) { return os << "DrawVoiceStart"; }
inline std::ostream& operator<<(std::ostream& os, const FSF::AlignLearnerChart&) { return os << "AlignLearnerChart"; }
inline std::ostream& operator<<(std::ostream& os, const FSF::ReleaseAlignment&) { return os << "ReleaseAlignment"; }
inline std::ostream& operator<<(std::ostream& os, const FSF::StartCursor& e) {
    return os << "StartCursor(" << e.chart << ")";
}
inline std::ostream& operator<<(std::ostream& os, const FSF::PlayTakePart& e) {
    return os << "PlayTakePart(" << e.segment << ")";
}

namespace flowtest {
namespace {

using namespace zelk::flow;
using State = FollowSentenceState;
using Effects = FSF::Effects;
using Hint = FSF::Hint;
using Chart = FSF::Chart;
// Runs while a sentence or a take is under way and paces the fill.
constexpr WindowTimer kProgress = WindowTimer::SentenceProgress;
// Limits the wait for a voice under AutoFollow. The coming of the voice stops it; if it runs out,
// the next sentence starts.
constexpr WindowTimer kPause = WindowTimer::StepPause;
// SetState is shared by the flows and carries a bare byte, so the screen's own state is cast here
// and cast back in kept.
SetState to(State s) { return SetState{static_cast<std::uint8_t>(s)}; }

// Sentence n lies at n * 1000 for 800 bytes; its take segment is 20 + n.
constexpr int segmentOf(int n) { return 20 + n; }
constexpr std::int32_t kLength = 800;
// Four view bytes stand for one byte of the sentence: 3200 against 800. A selection from 800 on
// the chart therefore begins 200 bytes into the sentence.
constexpr std::int32_t kDrawn = 3200;  // the lesson chart's length in view bytes

// Plays the part of the shell around one flow. The flow is built on the members of st, so the
// tests read its results there, and st has to be declared before it. The shell's own values change
// through kept, which a test wraps around a call whose effects should last.
struct FollowSentence : ::testing::Test {
    FlowLesson lesson{3};
    FlowState st;
    std::vector<SentenceStudy> study;
    FSF flow{st.run, st.text, st.options, lesson.layout};
    FSF::Shell shell;

    FollowSentence() { reset(); }
    // A fresh start for each case of a table.
    void reset() {
        // Assigned in place, because the flow goes on working on these same objects. The flow
        // itself is not rebuilt, so what it holds outside st outlives a reset.
        st = FlowState{};
        study.clear();
        // One table raises a sentence's kind to 16, so the kinds are put back as well.
        for (Sentence& s : lesson.lesson.sentences) s.kind = 3;
        for (int n = 1; n <= 3; ++n) {
            SentenceStudy s;
            // Taken from the layout so that it is a real run. The tests set it to 0 to make a
            // sentence count as one without text.
            s.firstRunEnglish = static_cast<std::uint16_t>(lesson.layout.firstRun(n, PaneEnglish));
            s.segments[0] = segmentOf(n);
            study.push_back(s);
        }
        shell = FSF::Shell{};
        shell.lesson = &lesson.lesson;
        // The shell points to the vector itself, so a test may change an entry later and the flow
        // sees it.
        shell.study = &study;
        shell.resume = 1;
        // In order: whether there is a speed bar, its position, the slowest and the fastest
        // position.
        shell.speed = {true, 0, -6, 6};
    }
    // What the shell keeps of the effects: its state, RunActive and resume sentence.
    Effects kept(Effects effects) {
        // Goes through the effects in order, so the last of a kind wins: a list with Stopped and
        // later StretchVoice leaves the shell in StretchVoice. Effects of other kinds are passed
        // over, and the list is returned unchanged for the comparison.
        for (const Effect& e : effects) {
            if (auto* s = std::get_if<SetState>(&e)) shell.state = static_cast<State>(s->state);
            if (auto* r = std::get_if<SetRunActive>(&e)) shell.runActive = r->on;
            if (auto* r = std::get_if<SetResumeSentence>(&e)) shell.resume = r->sentence;
        }
        return effects;
    }
    using Effect = FSF::Effect;
    // The voice detected (the engine marks a take as recorded before the screen hears of it).
    Effects voiceCame() {
        // ChartState is 0 when no take is expected, 1 while the voice is awaited and 2 once it has
        // come. The flow does not set the 2 itself, so the helper must.
        st.run.ChartState = 2;
        return kept(flow.voiceStarted(shell));
    }
    // Sentence n started from idle and its lesson voice over: the take is expected.
    void waitingForTake(int n) {
        // Works from idle only. While the run is active, the same press would go back to the
        // sentence before n.
        shell.resume = n;
        // Without kept the shell would not be in LessonVoice, and the end of the voice below would
        // not lead to the take.
        kept(flow.startPressed(shell, false));
        kept(flow.playDone(shell, kDrawn));
        ASSERT_EQ(shell.state, State::Recording);
    }
};

// Effects the start of sentence n gives after its choice (the sentence is practisable).
Effects sentenceStarted(int n) {
    // For sentence 2 the range is 2000 to 2800. Both the Start button and the end of the pause
    // give this same run of effects, so it is written once.
    const std::int32_t start = n * 1000;
    return {FSF::ReleaseAlignment{},
            FSF::PrepareSentence{n},
            to(State::LessonVoice),
            FSF::ResetView{Chart::Lesson, kLength},
            FSF::ResetView{Chart::Learner, kLength},
            FSF::ClearFill{},
            PlayRange{start, start + kLength}};
}

// Strings lists together in the order given, so that shared runs of effects can stand between the
// ones special to a case.
Effects joined(std::initializer_list<Effects> parts) {
    Effects out;
    for (const Effects& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(FollowSentence, StartPlaysTheLessonVoiceOfTheSentenceItChooses) {
    // The full list is checked once here, for the plainest start. The state passes through
    // StretchVoice while the old voice is stopped and ends in LessonVoice.
    EXPECT_EQ(flow.startPressed(shell, false),
              joined({{StopTimer{kPause}, to(State::StretchVoice), StopVoice{}, SetResumeSentence{1}, SetRunActive{true}},
                      sentenceStarted(1),
                      {FSF::SetBarPosition{1}, RefreshLights{}, StartTimer{kProgress}, FSF::ShowDisplay{},
                       FSF::RefreshDisplay{}, FSF::ShowHint{Hint::LessonVoice}, FSF::ShowScore{0}}}));
    EXPECT_EQ(st.run.CurrentSegment, segmentOf(1));
    EXPECT_EQ(st.run.SentenceCursor, 1);
    // The bounds of the sentence stay in the text state, where the selections and the fill later
    // measure from them.
    EXPECT_EQ(st.text.currentSentenceStart, 1000);
    EXPECT_EQ(st.text.nextChangePos, 1800);

    struct Case {
        const char* name;
        // The second argument of startPressed and the shell's run flag. Without next, a running
        // screen goes one back, while an idle one takes the bar's sentence.
        bool next, running;
        int resume, withoutText;  // a sentence without text (0: none)
        int chosen;
    };
    // With three sentences the choice wraps at both ends while running: next after 3 is 1, and
    // back from 1 is 3. An idle start does not wrap a position past the end but takes the last, so
    // 7 becomes 3.
    const Case cases[] = {
        {"start idle: the bar's sentence", false, false, 2, 0, 2},
        {"start idle: a sentence without text is passed", false, false, 2, 2, 3},
        {"start idle: the bar past the end", false, false, 7, 0, 3},
        {"start running: one back", false, true, 2, 0, 1},
        {"start running: back from the first wraps", false, true, 1, 0, 3},
        {"next", true, true, 2, 0, 3},
        {"next wraps to the first", true, true, 3, 0, 1},
        {"next passes a sentence without text", true, true, 1, 2, 3},
    };
    for (const Case& c : cases) {
        reset();
        if (c.withoutText) study[static_cast<std::size_t>(c.withoutText - 1)].firstRunEnglish = 0;
        shell.runActive = c.running;
        shell.resume = c.resume;
        const Effects out = flow.startPressed(shell, c.next);
        // Here the table looks for single effects, as the order is settled above. The resume
        // sentence, the played range, the bar and the segment must all name the same sentence, or
        // a take would be kept under the wrong one.
        const auto resume = std::find(out.begin(), out.end(), Effect{SetResumeSentence{c.chosen}});
        EXPECT_NE(resume, out.end()) << c.name;
        EXPECT_NE(std::find(out.begin(), out.end(), Effect{PlayRange{c.chosen * 1000, c.chosen * 1000 + kLength}}),
                  out.end())
            << c.name;
        EXPECT_NE(std::find(out.begin(), out.end(), Effect{FSF::SetBarPosition{c.chosen}}), out.end()) << c.name;
        EXPECT_EQ(st.run.CurrentSegment, segmentOf(c.chosen)) << c.name;
    }
}

TEST_F(FollowSentence, StartWithoutAPractisableSentenceStaysStoppedAndAutoSpeedStartsSlowest) {
    // With no sentence left to practise, the search must end instead of going round for ever. The
    // resume sentence becomes 0 and the run is never switched on.
    for (auto& s : study) s.firstRunEnglish = 0;
    EXPECT_EQ(flow.startPressed(shell, false),
              (Effects{StopTimer{kPause}, to(State::StretchVoice), StopVoice{}, SetResumeSentence{0}}));
    FSF::Shell none = shell;
    // A shell without a lesson has neither pointer, and the flow must answer just as it does for a
    // lesson without text.
    none.lesson = nullptr;
    none.study = nullptr;
    EXPECT_EQ(flow.startPressed(none, true),
              (Effects{StopTimer{kPause}, to(State::StretchVoice), StopVoice{}, SetResumeSentence{0}}));

    st.options.AutoSpeed = true;
    // No sentence has text yet, but the speed is still set, which shows that this happens before
    // the sentence is chosen.
    const Effects out = flow.startPressed(shell, false);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[3], Effect{FSF::SetSpeed{-6}});
    // Without a speed bar there is nothing to set, so the choice of the sentence moves up to the
    // fourth place.
    shell.speed.present = false;
    EXPECT_EQ(flow.startPressed(shell, false)[3], Effect{SetResumeSentence{0}});
}

// The steps form one chain, LessonVoice, Recording, TakePlayback and Comparison. Each depends on
// the state the one before it left in the shell, so they cannot be reordered or run alone.
TEST_F(FollowSentence, ARoundOfASentenceLessonVoiceTakePlaybackAndComparison) {
    kept(flow.startPressed(shell, false));
    const int seg = segmentOf(1);
    struct Step {
        const char* name;
        // A function rather than a result, so that the event happens when the loop reaches it.
        // Called while the table is built, all events would run before the first check.
        std::function<Effects()> event;
        Effects effects;
        State after;
    };
    // The lesson chart's drawn length goes into StartTake as the reference for the take. The
    // playback that follows is aligned on the learner chart, and the alignment is let go again
    // when that playback ends.
    const Step steps[] = {
        {"the lesson voice ends: the take is expected",
         [&] { return kept(flow.playDone(shell, kDrawn)); },
         {FSF::ReleaseAlignment{}, StopTimer{kProgress}, FSF::ClearFill{}, FSF::ShowHint{Hint::Waiting},
          to(State::Recording), FSF::ResetView{Chart::Learner, kLength}, RefreshLights{}, StartTake{seg, kDrawn},
          FSF::RedrawViews{}},
         State::Recording},
        {"input before the voice: the pre-roll and the latest buffer",
         [&] { return flow.recordedBuffer(shell); },
         {FSF::DrawWaiting{}, FSF::DrawBuffer{Chart::Learner}},
         State::Recording},
        {"the voice comes",
         [&] { return voiceCame(); },
         {FSF::ShowHint{Hint::Recording}, StopTimer{kPause}, FSF::DrawVoiceStart{}, PlayAlong{false, false},
          StartTimer{kProgress}},
         State::Recording},
        {"input of the take", [&] { return flow.recordedBuffer(shell); }, {FSF::DrawBuffer{Chart::Learner}}, State::Recording},
        {"the take ends: scored and played back",
         [&] { return kept(flow.recordDone(shell)); },
         {StopVoice{}, FSF::ShowHint{Hint::Take}, StopTimer{kProgress}, FSF::ClearFill{}, to(State::TakePlayback),
          StartTimer{kProgress}, ScoreTake{2}, FSF::FitLearnerToTake{seg}, PlaySegment{seg}, FSF::AlignLearnerChart{},
          FSF::ShowTakeScore{}},
         State::TakePlayback},
        {"the take's buffers keep the alignment",
         [&] { return flow.playedBuffer(shell); },
         {FSF::DrawBuffer{Chart::Learner}, FSF::HoldAlignment{}},
         State::TakePlayback},
        {"the take played: the lesson voice for comparison",
         [&] { return kept(flow.playDone(shell, kDrawn)); },
         {FSF::ReleaseAlignment{}, FSF::ShowHint{Hint::LessonVoice}, FSF::ClearFill{}, to(State::Comparison),
          FSF::ResetView{Chart::Lesson, kLength}, PlayRange{1000, 1800}, StartTimer{kProgress}, FSF::RedrawViews{}},
         State::Comparison},
        {"its buffers go to the lesson chart",
         [&] { return flow.playedBuffer(shell); },
         {FSF::DrawBuffer{Chart::Lesson}},
         State::Comparison},
        {"the comparison ends: the screen waits for the learner",
         [&] { return kept(flow.playDone(shell, kDrawn)); },
         {FSF::ReleaseAlignment{}, StopTimer{kProgress}, FSF::ClearFill{}, RefreshLights{}, FSF::ClearHint{},
          FSF::RedrawViews{}},
         State::Comparison},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.event(), s.effects) << s.name;
        // Compared after every step, including those that only draw, so a buffer message that
        // changed the state would be noticed.
        EXPECT_EQ(shell.state, s.after) << s.name;
    }
    // The end of the comparison leaves the screen waiting but not stopped: the run is still
    // active, and Next goes on from here.
    EXPECT_TRUE(shell.runActive);
}

TEST_F(FollowSentence, MessagesOutsideTheirStatesDoNothing) {
    // Every state is tried with every message, because a message may come late, after the screen
    // has already moved on.
    const State all[] = {State::LessonVoice,      State::Recording,       State::TakePlayback,
                         State::Comparison,       State::StretchVoice,    State::TakePart,
                         State::StretchRecording, State::StretchPlayback, State::Stopped};
    // Set to 2 so that the state alone decides whether input is drawn; at 0 the flow would draw
    // nothing in any state.
    st.run.ChartState = 2;
    for (State s : all) {
        // The state is set by hand and the effects are not kept, so all the calls of one pass see
        // the same state.
        shell.state = s;
        const bool recording = s == State::Recording || s == State::StretchRecording;
        EXPECT_EQ(flow.voiceStarted(shell).empty(), !recording) << int(s);
        EXPECT_EQ(flow.recordDone(shell).empty(), !recording) << int(s);
        // Input is drawn for the sentence's own take but not for the repeat of a chosen part,
        // although both are recordings.
        EXPECT_EQ(flow.recordedBuffer(shell).empty(), s != State::Recording) << int(s);
        // StretchPlayback is missing on purpose: the repeat of a part plays without being drawn on
        // either chart.
        const bool playing = s == State::LessonVoice || s == State::TakePlayback || s == State::Comparison ||
                             s == State::StretchVoice || s == State::TakePart;
        EXPECT_EQ(flow.playedBuffer(shell).empty(), !playing) << int(s);
    }
    // In these states the end of a playback changes no state and starts nothing; it only lets the
    // alignment go and redraws.
    for (State s : {State::Recording, State::StretchRecording, State::Stopped}) {
        shell.state = s;
        EXPECT_EQ(flow.playDone(shell, kDrawn), (Effects{FSF::ReleaseAlignment{}, FSF::RedrawViews{}})) << int(s);
    }
    // No learner chart expected: input is not drawn even while recording.
    shell.state = State::Recording;
    st.run.ChartState = 0;
    EXPECT_EQ(flow.recordedBuffer(shell), Effects{});
    // When no voice comes in time, the hint is extended and the take stays expected.
    EXPECT_EQ(flow.voiceTimedOut(), (Effects{FSF::ExtendHint{}}));
}

TEST_F(FollowSentence, AfterTheTakeAutoSpeedPlaysTheSentenceOneSpeedFasterUntilTheFastest) {
    struct Case {
        const char* name;
        bool autoSpeed, bar;
        // The speed bar goes from -6 to 6. From 5 the sentence is played again at 6; at 6 nothing
        // faster is left, so the comparison follows.
        int position;
        State from, next;
    };
    const Case cases[] = {
        {"slowest", true, true, -6, State::TakePlayback, State::LessonVoice},
        {"one below the fastest", true, true, 5, State::TakePlayback, State::LessonVoice},
        {"fastest: the comparison", true, true, 6, State::TakePlayback, State::Comparison},
        {"no speed bar", true, false, 0, State::TakePlayback, State::Comparison},
        {"AutoSpeed off", false, true, 0, State::TakePlayback, State::Comparison},
        {"after a part of the take as well", true, true, 0, State::TakePart, State::LessonVoice},
    };
    for (const Case& c : cases) {
        reset();
        waitingForTake(1);
        // The option, the bar and the state are set after the start, so the start itself runs as
        // usual and only the end of the playback sees them.
        st.options.AutoSpeed = c.autoSpeed;
        shell.speed = {c.bar, c.position, -6, 6};
        shell.state = c.from;
        // The voice being played as LessonVoice again, rather than as Comparison, is what marks
        // the faster round.
        const bool faster = c.next == State::LessonVoice;
        // Both ways begin alike and part after the state.
        Effects expected{FSF::ReleaseAlignment{}, FSF::ShowHint{Hint::LessonVoice}, FSF::ClearFill{}, to(c.next)};
        // A faster round will record a new take, so both charts are emptied. For the comparison
        // the learner chart has to stay, as it is what the lesson voice is compared with.
        if (faster)
            expected.insert(expected.end(), {FSF::SetSpeed{c.position + 1}, FSF::ResetView{Chart::Lesson, kLength},
                                             FSF::ResetView{Chart::Learner, kLength}});
        else expected.push_back(FSF::ResetView{Chart::Lesson, kLength});
        expected.insert(expected.end(), {PlayRange{1000, 1800}, StartTimer{kProgress}, FSF::RedrawViews{}});
        EXPECT_EQ(flow.playDone(shell, kDrawn), expected) << c.name;
    }
}

TEST_F(FollowSentence, AutoFollowRecordsAgainAndAfterThePauseGoesOnToTheNextSentence) {
    st.options.AutoFollow = true;
    // A selection would stop the take that AutoFollow has just asked for.
    EXPECT_FALSE(flow.selectionAllowed());  // the charts take no selection meanwhile
    // The last sentence, so that going on has to wrap to the first.
    shell.resume = 3;
    kept(flow.startPressed(shell, false));
    shell.state = State::Comparison;
    // The pause timer starts together with the new take, and whichever comes first decides: a
    // voice stops the timer and the sentence is repeated, while the end of the pause moves on. The
    // last state is Recording, which kept leaves in the shell.
    EXPECT_EQ(kept(flow.playDone(shell, kDrawn)),
              (Effects{FSF::ReleaseAlignment{}, StopTimer{kProgress}, FSF::ClearFill{}, RefreshLights{},
                       StartTimer{kPause}, FSF::ShowHint{Hint::Again}, FSF::RedrawViews{}, to(State::Recording),
                       StartTake{segmentOf(3), kDrawn}, FSF::RedrawViews{}}));
    // A take is expected but no voice has come yet.
    EXPECT_EQ(st.run.ChartState, 1);
    // The pause ends without a take: the next sentence, wrapping to the first.
    EXPECT_EQ(kept(flow.stepPauseEnded(shell)),
              joined({{StopTimer{kPause}, StopVoice{}, SetResumeSentence{1}},
                      sentenceStarted(1),
                      {FSF::SetBarPosition{1}, FSF::RefreshDisplay{}, FSF::ShowHint{Hint::LessonVoice},
                       FSF::ShowScore{0}, StartTimer{kProgress}}}));
    // The segment must move with the sentence, or the next take would overwrite that of sentence
    // 3.
    EXPECT_EQ(st.run.CurrentSegment, segmentOf(1));

    // AutoSpeed starts the next sentence at the slowest speed.
    st.options.AutoSpeed = true;
    // The effects are not kept here; the shell already stands on sentence 1, so the next is 2. The
    // speed is set before the choice, as it is for Start.
    const Effects out = flow.stepPauseEnded(shell);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[2], Effect{FSF::SetSpeed{-6}});
    EXPECT_EQ(out[3], Effect{SetResumeSentence{2}});
}

TEST_F(FollowSentence, APartOfTheLessonVoiceIsPlayedRepeatedAndComparedInTheScratchSegment) {
    // Sentence 2 is used so that a position measured from the start of the lesson instead of the
    // sentence would show.
    waitingForTake(2);
    EXPECT_TRUE(flow.selectionAllowed());
    // Beginning a selection stops the take that was expected.
    EXPECT_EQ(kept(flow.selectionStarted()), (Effects{FSF::ReleaseAlignment{}, to(State::Stopped), StopVoice{},
                                                      StopTimer{kPause}, StopTimer{kProgress}}));
    // The middle half of the chart: the middle half of the sentence.
    const FSF::Selection part{800, 2400, kDrawn};
    // The selection gives from, to and the chart's length. 800 of 3200 is a quarter, so 200 of the
    // sentence's 800 bytes, and 2400 is three quarters, so 600. Added to the start at 2000 this
    // gives 2200 to 2600.
    EXPECT_EQ(kept(flow.lessonSelectionPlayed(part)),
              (Effects{to(State::Stopped), StopVoice{}, StopRecorder{}, FSF::ShowHint{Hint::LessonVoice},
                       to(State::StretchVoice), FSF::StartCursor{Chart::Lesson}, PlayRange{2200, 2600}}));
    // The take that was expected has been given up, so input must no longer be drawn.
    EXPECT_EQ(st.run.ChartState, 0);
    // The part is remembered here, as the later steps need it twice: its length as the reference
    // for the repeat and its range to play it once more.
    EXPECT_EQ(st.text.playFrom, 2200);
    EXPECT_EQ(st.text.playTo, 2600);
    EXPECT_EQ(flow.playedBuffer(shell), (Effects{FSF::DrawBuffer{Chart::Lesson}}));

    struct Step {
        const char* name;
        std::function<Effects()> event;
        Effects effects;
        State after;
    };
    // This chain goes StretchVoice, StretchRecording, StretchPlayback, Stopped. The reference is
    // 2600 - 2200 = 400, the part's own length in lesson bytes and not the length of the chart.
    // The repeat gets no ScoreTake, and the last playing of the part runs in Stopped, so its end
    // leads to nothing further.
    const Step steps[] = {
        {"the part played: its repeat is recorded against its length",
         [&] { return kept(flow.playDone(shell, kDrawn)); },
         {FSF::ReleaseAlignment{}, FSF::ShowHint{Hint::Waiting}, to(State::StretchRecording),
          StartTake{kStretchSegment, 400}, FSF::RedrawViews{}},
         State::StretchRecording},
        {"the voice comes",
         [&] { return voiceCame(); },
         {FSF::ShowHint{Hint::Recording}, StopTimer{kPause}, FSF::DrawVoiceStart{}, PlayAlong{false, false},
          StartTimer{kProgress}},
         State::StretchRecording},
        {"input of the repeat is not drawn", [&] { return flow.recordedBuffer(shell); }, {}, State::StretchRecording},
        {"the repeat ends: it plays back, unscored",
         [&] { return kept(flow.recordDone(shell)); },
         {to(State::StretchPlayback), PlaySegment{kStretchSegment}},
         State::StretchPlayback},
        {"the repeat played: the part once more and the screen idles",
         [&] { return kept(flow.playDone(shell, kDrawn)); },
         {FSF::ReleaseAlignment{}, FSF::ShowHint{Hint::LessonVoice}, to(State::Stopped), PlayRange{2200, 2600},
          FSF::RedrawViews{}},
         State::Stopped},
    };
    for (const Step& s : steps) {
        // The event is run before the shell's state is read, because kept changes that state
        // during the call.
        EXPECT_EQ(s.event(), s.effects) << s.name;
        EXPECT_EQ(shell.state, s.after) << s.name;
    }
    EXPECT_EQ(st.run.ChartState, 0);
    EXPECT_EQ(st.run.CurrentSegment, segmentOf(2));  // the sentence's own take is untouched
    // Stopped is the state of the playback here, not of the run: the learner can still go on to
    // the next sentence.
    EXPECT_TRUE(shell.runActive);
}

// A part and the whole differ in what comes after. All of the lesson chart plays as LessonVoice,
// so a take follows as in a normal round, whereas a part is practised in the scratch segment.
TEST_F(FollowSentence, ThePlayImagesOfBothCharts) {
    waitingForTake(1);
    struct Case {
        const char* name;
        bool learner;
        // From, to and length of the chart. A length of 0 cannot be scaled to the sentence, so it
        // counts as the whole.
        FSF::Selection selection;
        Effects effects;
    };
    // The progress timer starts for a whole sentence or a whole take but not for a part, for which
    // there is no fill to move.
    const Case cases[] = {
        {"all of the lesson chart: the sentence again",
         false,
         {0, kDrawn, kDrawn},
         {to(State::Stopped), StopVoice{}, StopRecorder{}, FSF::ShowHint{Hint::LessonVoice}, to(State::LessonVoice),
          FSF::RefreshDisplay{}, StartTimer{kProgress}, FSF::StartCursor{Chart::Lesson}, PlayRange{1000, 1800}}},
        {"a click without chart length: the sentence",
         false,
         {0, 0, 0},
         {to(State::Stopped), StopVoice{}, StopRecorder{}, FSF::ShowHint{Hint::LessonVoice}, to(State::LessonVoice),
          FSF::RefreshDisplay{}, StartTimer{kProgress}, FSF::StartCursor{Chart::Lesson}, PlayRange{1000, 1800}}},
        {"a part of the take",
         true,
         {100, 900, 2000},
         {to(State::Stopped), StopVoice{}, StopRecorder{}, FSF::ShowHint{Hint::Comparison}, to(State::TakePart),
          FSF::StartCursor{Chart::Learner}, FSF::PlayTakePart{segmentOf(1)}}},
        {"all of the take: played back as after recording",
         true,
         {0, 2000, 2000},
         {to(State::Stopped), StopVoice{}, StopRecorder{}, FSF::ShowHint{Hint::Comparison}, StartTimer{kProgress},
          to(State::TakePlayback), FSF::RefreshDisplay{}, FSF::StartCursor{Chart::Learner},
          FSF::PlayTakePart{segmentOf(1)}}},
    };
    for (const Case& c : cases) {
        // Put back to 1 in every pass, to show that each play image gives up a take that was
        // expected.
        st.run.ChartState = 1;
        EXPECT_EQ(c.learner ? flow.learnerSelectionPlayed(c.selection) : flow.lessonSelectionPlayed(c.selection), c.effects)
            << c.name;
        EXPECT_EQ(st.run.ChartState, 0) << c.name;
    }
    // Without a current sentence neither image does anything.
    st.text.currentSentenceStart = -1;
    // A start of -1 means that no sentence has been started, so there is no range to which a
    // selection could be scaled.
    EXPECT_EQ(flow.lessonSelectionPlayed({0, 10, 20}), Effects{});
    EXPECT_EQ(flow.learnerSelectionPlayed({0, 10, 20}), Effects{});
}

TEST_F(FollowSentence, TheFillFollowsTheLessonVoiceAndTheTakeByItsShareOfTheReference) {
    // Starts sentence 1, which gives the fill its bounds, 1000 to 1800, and so the length of 800
    // in every row.
    kept(flow.startPressed(shell, false));
    using Reading = FSF::Reading;
    struct Case {
        State state;
        // The reference is the length against which a take is measured; the value is the one just
        // read, a position or a recorded length.
        std::int32_t reference, value;
        Reading reading;
        Effects effects;
    };
    // The lesson voice's position is used as it is, so 799 stays 799 whatever the reference. A
    // take is scaled: 800 of 1600 is half, so 400 of 800, and 1600 of 3200 gives 400 as well. At
    // 1600 of 1600 the fill is full; one byte more stops the timer instead of running past the
    // end.
    const Case cases[] = {
        {State::LessonVoice, 0, 300, Reading::PlayPosition, {FSF::FillAt{300, kLength}}},
        {State::Comparison, 1600, 799, Reading::PlayPosition, {FSF::FillAt{799, kLength}}},
        {State::Recording, 1600, 800, Reading::RecordLength, {FSF::FillAt{400, kLength}}},
        {State::Recording, 1600, 1600, Reading::RecordLength, {FSF::FillAt{800, kLength}}},
        {State::Recording, 1600, 1601, Reading::RecordLength, {StopTimer{kProgress}}},  // longer than the voice
        {State::Recording, 0, 500, Reading::RecordLength, {FSF::FillAt{-1, kLength}}},  // no reference: no fill
        {State::TakePlayback, 3200, 1600, Reading::PlayPosition, {FSF::FillAt{400, kLength}}},
        {State::TakePlayback, 0, 1600, Reading::PlayPosition, {FSF::FillAt{-1, kLength}}},
        {State::StretchVoice, 1600, 100, Reading::None, {FSF::FillAt{-1, kLength}}},
        {State::Stopped, 1600, 100, Reading::None, {FSF::FillAt{-1, kLength}}},
    };
    for (const Case& c : cases) {
        shell.state = c.state;
        // The reading names the quantity that tick is to be given, so both must go by the same
        // state. With None the value is ignored and no fill is drawn.
        EXPECT_EQ(flow.reading(shell), c.reading) << int(c.state) << " " << c.value;
        EXPECT_EQ(flow.tick(shell, c.reference, c.value), c.effects) << int(c.state) << " " << c.value;
    }
    // A sentence without length reads nothing and fills nothing.
    st.text.nextChangePos = st.text.currentSentenceStart;
    shell.state = State::LessonVoice;
    // Start and end are equal now, and a fill has no length to share out.
    EXPECT_EQ(flow.reading(shell), Reading::None);
    EXPECT_EQ(flow.tick(shell, 1600, 100), Effects{});
}

TEST_F(FollowSentence, StopCompareAndTheShellsStop) {
    waitingForTake(1);
    // Stop clears the charts, the fill, the hint and the score, and ends the run. The current
    // segment is left alone, which the comparison below relies on.
    EXPECT_EQ(kept(flow.stopPressed()),
              (Effects{FSF::ReleaseAlignment{}, StopTimer{kPause}, SetRunActive{false}, RefreshLights{},
                       StopTimer{kProgress}, to(State::Stopped), StopVoice{}, FSF::ClearViews{}, FSF::ClearFill{},
                       FSF::ClearHint{}, FSF::ClearScore{}, RefreshLights{}}));
    EXPECT_EQ(st.run.ChartState, 0);

    // Compare also works after Stop, since the take of sentence 1 is still the current one. It
    // joins the round at TakePlayback, so the comparison with the lesson voice follows, and it
    // does not score the take again.
    EXPECT_EQ(kept(flow.comparePressed()),
              (Effects{FSF::ReleaseAlignment{}, StopTimer{kPause}, StopTimer{kProgress}, FSF::DisableCompare{},
                       to(State::Stopped), StopVoice{}, FSF::ShowHint{Hint::Comparison}, FSF::ClearFill{},
                       to(State::TakePlayback), RefreshLights{}, StartTimer{kProgress},
                       FSF::FitLearnerToTake{segmentOf(1)}, PlaySegment{segmentOf(1)}}));

    st.run.ChartState = 2;
    // Here the flow sends no state, no timers and no StopVoice; it only clears its own display and
    // gives up the take.
    EXPECT_EQ(flow.stoppedByShell(), (Effects{FSF::ReleaseAlignment{}, FSF::ClearViews{}, FSF::ClearFill{},
                                              FSF::ClearHint{}, FSF::ClearScore{}}));
    EXPECT_EQ(st.run.ChartState, 0);
    // Both timers are stopped on leaving, or a late tick would reach the flow after the screen is
    // gone.
    EXPECT_EQ(flow.left(), (Effects{StopTimer{kProgress}, StopTimer{kPause}}));
}

TEST_F(FollowSentence, TheLightsFollowTheRunTheOptionsAndTheTake) {
    struct Case {
        const char* name;
        // Whether the lesson chart has been drawn, and whether there is a take for the current
        // sentence.
        bool running, drawn, take, chineseText;
        bool stopEnabled, compareEnabled, leadEnabled, chineseEnabled;
    };
    // Compare needs the run, a drawn lesson chart and a take all at once, so the rows take away
    // one at a time. The lead buttons work the other way and are enabled only while idle.
    const Case cases[] = {
        {"idle", false, true, true, true, false, false, true, true},
        {"running, nothing recorded", true, true, false, true, true, false, false, true},
        {"running with a take", true, true, true, true, true, true, false, true},
        {"running, the lesson chart empty", true, false, true, true, true, false, false, true},
        {"a lesson without Chinese", false, false, false, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        // The first sentence decides for the lesson: any text index other than 0 counts as Chinese
        // being there.
        lesson.lesson.sentences.front().chineseText = c.chineseText ? 2 : 0;
        shell.runActive = c.running;
        const FSF::Lights l = flow.lights(shell, c.drawn, c.take);
        EXPECT_EQ(l.stopEnabled, c.stopEnabled) << c.name;
        EXPECT_EQ(l.compareEnabled, c.compareEnabled) << c.name;
        EXPECT_EQ(l.leadEnabled, c.leadEnabled) << c.name;
        EXPECT_EQ(l.chineseEnabled, c.chineseEnabled) << c.name;
        // The start light and the next button are opposites: one belongs to the idle screen, the
        // other to the run.
        EXPECT_EQ(l.startLit, !c.running) << c.name;
        EXPECT_EQ(l.nextShown, c.running) << c.name;
    }
}

TEST_F(FollowSentence, TheOptionButtonsSwitchTheirOptionAndLight) {
    struct Case {
        const char* name;
        std::function<Effects()> press;
        Effects effects;
        // Picks the light that belongs to the button, so one loop can check all of them.
        std::function<bool(const FSF::Lights&)> lit;
    };
    // The first two also redraw the charts, while the lead options change nothing but the lights.
    const Case cases[] = {
        {"AutoFollow",
         [&] { return flow.autoFollowPressed(); },
         {RefreshLights{}, FSF::RedrawViews{}},
         [](const FSF::Lights& l) { return l.autoFollowLit; }},
        {"AutoSpeed",
         [&] { return flow.autoSpeedPressed(); },
         {RefreshLights{}, FSF::RedrawViews{}},
         [](const FSF::Lights& l) { return l.autoSpeedLit; }},
        {"lead voice",
         [&] { return flow.leadVoicePressed(); },
         {RefreshLights{}},
         [](const FSF::Lights& l) { return l.leadVoiceLit; }},
        {"lead music",
         [&] { return flow.leadMusicPressed(); },
         {RefreshLights{}},
         [](const FSF::Lights& l) { return l.leadMusicLit; }},
    };
    // Pressed twice, so the option is seen to go on and off again, and the next case starts with
    // it off.
    for (const Case& c : cases) {
        EXPECT_EQ(c.press(), c.effects) << c.name;
        EXPECT_TRUE(c.lit(flow.lights(shell, false, false))) << c.name;
        c.press();
        EXPECT_FALSE(c.lit(flow.lights(shell, false, false))) << c.name;
    }
    // The lead voice and the accompaniment exclude each other.
    flow.leadVoicePressed();
    // The second press has to switch the first option off by itself; the lead voice button is not
    // pressed again.
    flow.leadMusicPressed();
    EXPECT_FALSE(flow.lights(shell, false, false).leadVoiceLit);
    EXPECT_TRUE(flow.lights(shell, false, false).leadMusicLit);
    // The voice under the take follows the options.
    shell.state = State::Recording;
    // The fourth effect of the coming of the voice, after the hint, the timer and the mark of the
    // voice's start. The flags are lead voice, then lead music.
    EXPECT_EQ(flow.voiceStarted(shell)[3], Effect(PlayAlong{false, true}));

    shell.showEnglish = true;
    shell.showChinese = false;
    // The flow only asks for the change and the shell's flags stay as they are, so both presses
    // start from English alone: one leaves neither language shown, the other both.
    EXPECT_EQ(flow.englishPressed(shell), (Effects{FSF::ShowLanguages{false, false}, RefreshLights{}}));
    EXPECT_EQ(flow.chinesePressed(shell), (Effects{FSF::ShowLanguages{true, true}, RefreshLights{}}));
}

TEST_F(FollowSentence, TheBarShowsTheChosenSentenceOrStartsItWhileRunning) {
    // While stopped, the bar only chooses: the sentence and its segment are made ready, and
    // nothing plays.
    EXPECT_EQ(flow.barMoved(shell, 3), (Effects{SetResumeSentence{3}, FSF::PrepareSentence{3}}));
    EXPECT_EQ(st.run.CurrentSegment, segmentOf(3));

    shell.runActive = true;
    shell.resume = 1;
    // Uses the path of the next button: the resume sentence is set to 2, one before the chosen 3,
    // and next then leads to 3. The rules for wrapping and for sentences without text apply
    // without being written again.
    const Effects out = flow.barMoved(shell, 3);
    ASSERT_GE(out.size(), 5u);
    // Next from the sentence before the chosen one: the chosen one.
    EXPECT_EQ(out[0], Effect{SetResumeSentence{2}});
    // The fifth effect: after the step back come the stopped pause, the state and the stopped
    // voice, and then the choice.
    EXPECT_EQ(out[4], Effect{SetResumeSentence{3}});
    EXPECT_NE(std::find(out.begin(), out.end(), Effect{PlayRange{3000, 3800}}), out.end());
    // A chosen sentence without text: the next one with it.
    study[2].firstRunEnglish = 0;
    // Sentence 3 is passed over and it is the last, so the search wraps to sentence 1.
    const Effects skipped = flow.barMoved(shell, 3);
    EXPECT_NE(std::find(skipped.begin(), skipped.end(), Effect{PlayRange{1000, 1800}}), skipped.end());
}

TEST_F(FollowSentence, EnteringShowsTheResumeSentenceOrTheNextOneWithText) {
    struct Case {
        const char* name;
        // The last two are sentence numbers, with 0 for none: the sentence whose text is taken
        // away, and the one whose kind is raised to 16.
        int resume, withoutText, kind16;
        int shown;
    };
    // A position outside the lesson is first brought inside it, 0 to 1 and 9 to 3. A sentence that
    // cannot be practised is then passed over forwards, and from 3 this leads round to 1.
    const Case cases[] = {
        {"the resume sentence", 2, 0, 0, 2},
        {"below the first", 0, 0, 0, 1},
        {"past the last", 9, 0, 0, 3},
        {"without text: the next", 2, 2, 0, 3},
        {"a kind of 16 or above: the next, wrapping", 3, 0, 3, 1},
    };
    for (const Case& c : cases) {
        reset();
        if (c.withoutText) study[static_cast<std::size_t>(c.withoutText - 1)].firstRunEnglish = 0;
        if (c.kind16) lesson.lesson.sentences[static_cast<std::size_t>(c.kind16 - 1)].kind = 16;
        shell.resume = c.resume;
        // Entering prepares and shows the sentence but plays nothing and starts no timer; the hint
        // asks for Start.
        EXPECT_EQ(flow.entered(shell),
                  (Effects{SetResumeSentence{c.shown}, FSF::SetBarRange{c.shown, 3}, FSF::PrepareSentence{c.shown},
                           FSF::ClearFill{}, FSF::ShowDisplay{}, FSF::ShowHint{Hint::Start}, FSF::ClearScore{}}))
            << c.name;
        EXPECT_EQ(st.run.CurrentSegment, segmentOf(c.shown)) << c.name;
    }
    // No lesson: sentence 1 of a bar of one.
    shell.lesson = nullptr;
    // Without a lesson the resume sentence of 5 has no meaning, and the bar still needs a valid
    // range, so it gets one sentence and stands on it.
    shell.study = nullptr;
    shell.resume = 5;
    EXPECT_EQ(flow.entered(shell)[1], Effect(FSF::SetBarRange{1, 1}));
}

TEST_F(FollowSentence, TheIntonationSwitchAndAClickOnAContour) {
    // The switch goes on and off, lit as it stands, and the run does not notice.
    EXPECT_FALSE(flow.intonationShown());
    // The switch belongs to the display alone: the effects touch neither the state, nor the voice,
    // nor a timer.
    EXPECT_EQ(flow.intonationPressed(), (Effects{FSF::ShowIntonation{true}, RefreshLights{}}));
    EXPECT_TRUE(flow.lights(shell, true, true).intonationLit);
    waitingForTake(1);
    EXPECT_TRUE(flow.intonationShown()) << "a sentence started keeps the switch";
    // Pressed while a take is expected, it gives the same two effects, so the take is not
    // disturbed.
    EXPECT_EQ(flow.intonationPressed(), (Effects{FSF::ShowIntonation{false}, RefreshLights{}}));
    EXPECT_FALSE(flow.lights(shell, true, true).intonationLit);

    // A click on a contour: whatever runs stops, then the part plays as the
    // chart's play image plays a selection.
    const Effects stop{FSF::ReleaseAlignment{}, to(State::Stopped), StopVoice{}, StopTimer{kPause}, StopTimer{kProgress}};
    struct Case {
        const char* name;
        Chart chart;
        FSF::Selection part;
        Effects then;
    };
    // The part is scaled as on the lesson chart: 800 of 3200 gives 200 and 1600 gives 400, so
    // sentence 1 plays from 1200 to 1400. For the take the flow passes on only the segment and
    // works out no lesson range.
    const Case cases[] = {
        {"a word of the lesson: practised as a chosen part",
         Chart::Lesson,
         {800, 1600, kDrawn},
         {to(State::Stopped), StopVoice{}, StopRecorder{}, FSF::ShowHint{Hint::LessonVoice}, to(State::StretchVoice),
          FSF::StartCursor{Chart::Lesson}, PlayRange{1200, 1400}}},
        {"a word of the take: that part of the take",
         Chart::Learner,
         {100, 900, 2000},
         {to(State::Stopped), StopVoice{}, StopRecorder{}, FSF::ShowHint{Hint::Comparison}, to(State::TakePart),
          FSF::StartCursor{Chart::Learner}, FSF::PlayTakePart{segmentOf(1)}}},
    };
    for (const Case& c : cases) {
        reset();
        waitingForTake(1);
        // The click equals the beginning of a selection followed by its play image, so the
        // stopping effects come first and then those of the part.
        EXPECT_EQ(flow.contourClicked(c.chart, c.part), joined({stop, c.then})) << c.name;
        // waitingForTake left a take expected, and the click must have given it up.
        EXPECT_EQ(st.run.ChartState, 0) << c.name;
    }
    // Before any sentence has started nothing plays, and nothing is stopped either.
    st.text.currentSentenceStart = -1;
    EXPECT_EQ(flow.contourClicked(Chart::Lesson, {0, 10, 20}), Effects{});
}

}  // namespace
}  // namespace flowtest
}  // namespace zelk
