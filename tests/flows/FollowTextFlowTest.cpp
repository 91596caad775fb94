// Screen 7's rules as tables: a run through the text (the lesson voice, the
// take started by the learner's voice with the lead sound under it, its
// score, the next sentence), Compare and Play, the buffers drawn in each
// state, the fill's position and what the buttons do.
#include "FlowFixture.h"
#include "modes/FollowTextFlow.h"

namespace zelk {

using FTF = FollowTextFlow;
// These printers stand in zelk because the types are nested in a class of that namespace:
// argument-dependent lookup finds them there when a failed comparison is printed, but would not
// look in the unnamed namespace below.
inline std::ostream& operator<<(std::ostream& os, const FTF::ClearColours&) { return os << "ClearColours"; }
inline std::ostream& operator<<(std::ostream& os, const FTF::RedSentence& e) {
    return os << "RedSentence(" << e.start << ")";
}
inline std::ostream& operator<<(std::ostream& os, const FTF::DrawPlayed& e) {
    return os << "DrawPlayed(" << e.ratio << ")";
}
inline std::ostream& operator<<(std::ostream& os, const FTF::KeepLatestBuffer&) { return os << "KeepLatestBuffer"; }
inline std::ostream& operator<<(std::ostream& os, const FTF::DrawLatestBuffer&) { return os << "DrawLatestBuffer"; }

namespace flowtest {
namespace {

using namespace zelk::flow;
using State = FollowTextState;
using Effect = FTF::Effect;
using Effects = FTF::Effects;
using ClearColours = FTF::ClearColours;
using RedSentence = FTF::RedSentence;
using DrawPlayed = FTF::DrawPlayed;
using KeepLatestBuffer = FTF::KeepLatestBuffer;
using DrawLatestBuffer = FTF::DrawLatestBuffer;
constexpr WindowTimer kProgress = WindowTimer::FollowTextProgress;
// SetState carries the state as a byte; kept() casts it back to FollowTextState.
SetState to(State s) { return SetState{static_cast<std::uint8_t>(s)}; }

// Sentence n lies at n * 1000 for 800 bytes; its take is segment 20 + n.
constexpr int segmentOf(int n) { return 20 + n; }
// Handed to playDone() and expected back unchanged in StartTake when a lesson voice ends.
constexpr std::int32_t kDrawn = 3200;  // the chart's length in view bytes after the lesson voice

// Joins expected lists in order. The comparisons are element by element, so the order of effects
// is checked as strictly as their presence.
Effects operator+(Effects a, const Effects& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// What a finished run asks for.
Effects finished() {
    // The blackening of the last sentence is not part of this list; each test puts it in front. A
    // stop by button asks for nearly the same effects in another order, so that test spells out
    // its own list.
    return {ClearFill{},  SetRunActive{false},    to(State::Stopped),       StopVoice{}, StopTimer{kProgress},
            RefreshScreenButtons{}, RefreshPanes{}};
}
// The next sentence n: the one before back in black, n red and played as the run plays it.
Effects nextSentence(int n, Effect play) {
    // Holds only when the run came from sentence n - 1: for n = 2 it blackens 1000 and reddens
    // 2000. A run that skips a sentence needs its list written out.
    return {BlackenSentence{(n - 1) * 1000}, RedSentence{n * 1000}, ResetLearnerChart{800}, play, HighlightCurrent{},
            StartTimer{kProgress}};
}
// The second value is the end, not the length: sentence 2 gives 2000 to 2800.
PlayRange voiceOf(int n) { return PlayRange{n * 1000, n * 1000 + 800}; }

// A new fixture is built for each test, so nothing a run leaves behind reaches the next one. The
// flow is given parts of st and lesson, which must therefore be declared, and so constructed,
// before it.
struct FollowText : ::testing::Test {
    FlowLesson lesson{3};
    FlowState st;
    std::vector<SentenceStudy> study;
    // The flow works on the very objects in st: a test sets an option or a field there and the
    // next call acts on it, and what the flow writes is read back from there.
    FTF flow{st.run, st.text, st.options, lesson.layout};
    FTF::Shell shell;

    FollowText() {
        // Sentences count from 1 but the vector from 0, so sentence n is study[n - 1].
        for (int n = 1; n <= 3; ++n) {
            SentenceStudy s;
            s.firstRunEnglish = static_cast<std::uint16_t>(lesson.layout.firstRun(n, PaneEnglish));
            s.segments[kFollowTextSlot] = segmentOf(n);
            study.push_back(s);
        }
        // The shell points at the fixture's own lesson and study, so a test can change an entry of
        // study midway and the flow sees it on the next call.
        shell.lesson = &lesson.lesson;
        shell.study = &study;
    }
    // What the shell keeps of the effects: its state and RunActive.
    Effects kept(Effects effects) {
        // The flow reads the state from the shell it is passed, so without this step the next call
        // would still see the old one. Later effects win: a start asks for Stopped and then
        // LessonVoice, and LessonVoice remains.
        for (const Effect& e : effects) {
            if (auto* s = std::get_if<SetState>(&e)) shell.state = static_cast<State>(s->state);
            if (auto* r = std::get_if<SetRunActive>(&e)) shell.runActive = r->on;
        }
        return effects;
    }
    // A take ended: scored, then the next sentence.
    Effects takeEnded() {
        // recordDone() comes first and its effects are applied before takeScored() is asked. Tests
        // compare the joined list, so they don't fix where the first call's effects end and the
        // second's begin.
        Effects out = kept(flow.recordDone(shell));
        return out + kept(flow.takeScored(shell));
    }
};

TEST_F(FollowText, StartReadsTheFirstSentenceWithTheLessonVoice) {
    // A value other than 0, so that the reset checked below is visible.
    st.run.ChartState = 2;
    // Whatever was running is stopped first, then the new run begins, hence Stopped before
    // LessonVoice in one list. The extra parentheses keep the macro from splitting the braced list
    // at its commas.
    EXPECT_EQ(kept(flow.startPressed(shell)),
              (Effects{ClearUploadedMark{kFollowTextUploadRow}, StopTimer{kProgress}, to(State::Stopped), StopVoice{},
                       ClearColours{}, ClearFill{}, SetRunActive{true}, to(State::LessonVoice), RedSentence{1000},
                       ResetLearnerChart{800}, voiceOf(1), HighlightCurrent{}, StartTimer{kProgress},
                       RefreshScreenButtons{}, RefreshPanes{}}));
    EXPECT_TRUE(st.text.runActive);
    EXPECT_FALSE(st.run.PlaybackHalted);
    EXPECT_EQ(st.run.ChartState, 0);
    EXPECT_EQ(st.run.SentenceCursor, 1);
    EXPECT_EQ(st.run.CurrentSegment, segmentOf(1));
    // The sentence's start; tick() adds the play position or the take's length to it.
    EXPECT_EQ(st.run.PlaybackBase, 1000);
}

TEST_F(FollowText, EachSentenceIsHeardThenTheLearnersTakeIsRecordedScoredAndTheNextFollows) {
    st.options.TextLeadVoice = true;
    kept(flow.startPressed(shell));
    for (int n = 1; n <= 3; ++n) {
        const std::int32_t start = n * 1000;
        // The lesson voice ended: the sentence stays red and the take waits for the voice.
        EXPECT_EQ(kept(flow.playDone(shell, kDrawn)),
                  (Effects{StopTimer{kProgress}, RedSentence{start}, to(State::Waiting),
                           StartTake{segmentOf(n), kDrawn}, RedrawWaveViews{}}))
            << n;
        // With 1 here, recorded buffers are drawn while waiting; with 0 they are ignored.
        EXPECT_EQ(st.run.ChartState, 1) << n;
        EXPECT_EQ(kept(flow.voiceStarted(shell)),
                  (Effects{to(State::Speaking), DrawPreRoll{}, DrawLatestBuffer{}, StartTimer{kProgress},
                           PlayAlong{true, false}}))
            << n;
        // The sentence is blackened here and once more by what follows: for n = 2,
        // BlackenSentence{2000} comes from the scoring and again from nextSentence(3).
        const Effects scored{StopTimer{kProgress}, StopVoice{}, BlackenSentence{start}, ScoreTake{7},
                             to(State::LessonVoice)};
        // The last take ends the run; the charts are drawn anew after every take.
        const Effects then = n < 3 ? nextSentence(n + 1, voiceOf(n + 1)) : Effects{BlackenSentence{start}} + finished();
        EXPECT_EQ(takeEnded(), scored + then + Effects{RedrawWaveViews{}}) << n;
    }
    EXPECT_FALSE(shell.runActive);
    EXPECT_FALSE(st.text.runActive);
    EXPECT_TRUE(st.run.PlaybackHalted);
    EXPECT_EQ(st.run.ChartState, 0);
    // -1 means no sentence is current, and tick() then gives no fill.
    EXPECT_EQ(st.text.currentSentenceStart, -1);
}

TEST_F(FollowText, ATakeThatEndsBeforeAnyVoiceCameIsScoredToo) {
    kept(flow.startPressed(shell));
    kept(flow.playDone(shell, kDrawn));
    // Makes sure the take really ends in Waiting, with voiceStarted() never called; otherwise the
    // test would pass through the wrong path.
    ASSERT_EQ(shell.state, State::Waiting);
    EXPECT_EQ(takeEnded(), (Effects{StopTimer{kProgress}, StopVoice{}, BlackenSentence{1000}, ScoreTake{7},
                                    to(State::LessonVoice)} +
                            nextSentence(2, voiceOf(2)) + Effects{RedrawWaveViews{}}));
}

TEST_F(FollowText, OnlyTheTakesEndMovesTheRunOn) {
    kept(flow.startPressed(shell));
    // A take's end in any other state (a stray one after a stop, the lead
    // sound's) scores nothing and does not go on to the next sentence.
    for (State s : {State::LessonVoice, State::CompareVoice, State::CompareTake, State::PlayTakes, State::Stopped}) {
        // Set directly, without effects, so each state is tried against the same run, which stands
        // at sentence 1 throughout.
        shell.state = s;
        EXPECT_EQ(flow.recordDone(shell), Effects{}) << int(s);
        EXPECT_EQ(flow.takeScored(shell), Effects{}) << int(s);
        EXPECT_EQ(st.run.SentenceCursor, 1) << int(s);
        EXPECT_EQ(flow.voiceStarted(shell), Effects{}) << int(s);
    }
    // The lead voice or music under the take ended: the take goes on.
    for (State s : {State::Waiting, State::Speaking}) {
        shell.state = s;
        // Only a redraw is asked for: no state change and no stopping of the timer or voice, which
        // would cut into the take.
        EXPECT_EQ(flow.playDone(shell, kDrawn), (Effects{RedrawWaveViews{}})) << int(s);
    }
}

TEST_F(FollowText, TheLeadOptionsChooseWhatPlaysUnderTheTake) {
    // Both options at once are tried too: the buttons can't produce that, but the flow passes the
    // pair on as it stands.
    const struct {
        bool voice, music;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        st.options.TextLeadVoice = c.voice;
        st.options.TextLeadMusic = c.music;
        shell.state = State::Waiting;
        const Effects out = flow.voiceStarted(shell);
        // back() on an empty vector is undefined, so the test must stop here rather than go on.
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), (Effect{PlayAlong{c.voice, c.music}})) << c.voice << c.music;
    }
    // The lead buttons switch the options (one lead at a time) and light up.
    st.options.TextLeadVoice = st.options.TextLeadMusic = false;
    EXPECT_EQ(flow.leadVoicePressed(), (Effects{RefreshLights{}}));
    // The second light follows the voice option and the third the music option: after the music
    // button below, the two have swapped.
    EXPECT_EQ(flow.lights(false), (FTF::Lights{true, true, false, true, true, true, false}));
    EXPECT_EQ(flow.leadMusicPressed(), (Effects{RefreshLights{}}));
    EXPECT_FALSE(st.options.TextLeadVoice);
    EXPECT_EQ(flow.lights(false), (FTF::Lights{true, false, true, true, true, true, false}));
    EXPECT_EQ(flow.lights(true), (FTF::Lights{false, false, true, false, false, false, true}));
}

TEST_F(FollowText, CompareAlternatesLessonVoiceAndTakeOfEverySentence) {
    EXPECT_EQ(kept(flow.comparePressed(shell)),
              (Effects{StopTimer{kProgress}, to(State::Stopped), StopVoice{}, ClearColours{}, ClearFill{},
                       SetRunActive{true}, to(State::CompareVoice), RedSentence{1000}, ResetLearnerChart{800},
                       voiceOf(1), HighlightCurrent{}, StartTimer{kProgress}, RefreshScreenButtons{}, RefreshPanes{}}));
    // Each sentence takes two playDone() calls: the first ends the lesson voice and starts the
    // learner's take, the second ends the take and moves on.
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(kept(flow.playDone(shell, kDrawn)),
                  (Effects{StopTimer{kProgress}, RedSentence{n * 1000}, to(State::CompareTake),
                           FitLearnerChart{segmentOf(n)}, PlaySegment{segmentOf(n)}, StartTimer{kProgress},
                           RedrawWaveViews{}}))
            << n;
        // After sentence 3 the list asks for CompareVoice and then, through finished(), for
        // Stopped, which is the state that remains.
        const Effects then = n < 3 ? nextSentence(n + 1, voiceOf(n + 1)) : Effects{BlackenSentence{3000}} + finished();
        EXPECT_EQ(kept(flow.playDone(shell, kDrawn)),
                  (Effects{StopTimer{kProgress}, to(State::CompareVoice)} + then + Effects{RedrawWaveViews{}}))
            << n;
    }
    EXPECT_EQ(shell.state, State::Stopped);
}

TEST_F(FollowText, PlayPlaysTheTakesOneAfterAnother) {
    EXPECT_EQ(kept(flow.playPressed(shell)),
              (Effects{StopTimer{kProgress}, to(State::Stopped), StopVoice{}, ClearColours{}, ClearFill{},
                       SetRunActive{true}, to(State::PlayTakes), RedSentence{1000}, ResetLearnerChart{800},
                       PlaySegment{segmentOf(1)}, HighlightCurrent{}, StartTimer{kProgress}, RefreshScreenButtons{},
                       RefreshPanes{}}));
    // The state stays PlayTakes from sentence to sentence, so no SetState is expected between
    // them.
    EXPECT_EQ(kept(flow.playDone(shell, kDrawn)),
              (Effects{StopTimer{kProgress}} + nextSentence(2, PlaySegment{segmentOf(2)}) + Effects{RedrawWaveViews{}}));
    // Moves from sentence 2 to 3 unchecked, as it repeats the step above.
    kept(flow.playDone(shell, kDrawn));
    EXPECT_EQ(kept(flow.playDone(shell, kDrawn)),
              (Effects{StopTimer{kProgress}, BlackenSentence{3000}} + finished() + Effects{RedrawWaveViews{}}));
}

TEST_F(FollowText, ARunGoesForwardOverSentencesWithTextAndSoundAndNothingStartsWithoutOne) {
    // A first run of 0 marks a sentence without English text, which the run passes over.
    study[1].firstRunEnglish = 0;  // sentence 2 has no text
    kept(flow.playPressed(shell));
    // Sentence 1 is blackened, not the skipped one; nextSentence(3) would wrongly expect 2000.
    EXPECT_EQ(kept(flow.playDone(shell, kDrawn)),
              (Effects{StopTimer{kProgress}, BlackenSentence{1000}, RedSentence{3000}, ResetLearnerChart{800},
                       PlaySegment{segmentOf(3)}, HighlightCurrent{}, StartTimer{kProgress}, RedrawWaveViews{}}));
    EXPECT_EQ(st.run.SentenceCursor, 3);

    for (SentenceStudy& s : study) s.firstRunEnglish = 0;
    for (auto press : {&FTF::startPressed, &FTF::comparePressed, &FTF::playPressed})
        EXPECT_EQ((flow.*press)(shell), Effects{});  // not even what runs is stopped
    // No study at all is accepted like a study without usable sentences.
    shell.study = nullptr;
    EXPECT_EQ(flow.startPressed(shell), Effects{});
}

TEST_F(FollowText, StopTheShellsStopAndLeavingEndTheRun) {
    kept(flow.startPressed(shell));
    kept(flow.playDone(shell, kDrawn));
    // No sentence is blackened here, and RunActive goes off before the state changes, unlike at
    // the natural end of a run.
    EXPECT_EQ(kept(flow.stopPressed()),
              (Effects{SetRunActive{false}, to(State::Stopped), StopVoice{}, StopTimer{kProgress}, ClearFill{},
                       RefreshScreenButtons{}, RefreshPanes{}}));
    EXPECT_FALSE(st.text.runActive);
    EXPECT_TRUE(st.run.PlaybackHalted);
    EXPECT_EQ(st.run.ChartState, 0);
    EXPECT_EQ(st.text.currentSentenceStart, -1);

    kept(flow.startPressed(shell));
    st.run.ChartState = 1;
    // Here the flow resets its own fields and asks only for a repaint: no effect stops the voice
    // or the timer.
    EXPECT_EQ(flow.stoppedByShell(), (Effects{RepaintPanes{}}));
    EXPECT_EQ(st.run.ChartState, 0);
    EXPECT_FALSE(st.text.runActive);
    EXPECT_EQ(st.text.currentSentenceStart, -1);

    st.run.ChartState = 1;
    EXPECT_EQ(flow.left(), (Effects{StopTimer{kProgress}}));
    EXPECT_EQ(st.run.ChartState, 0);
    // Put back by hand, since the calls above have already cleared both; entering must clear what
    // is left over.
    st.run.ChartState = 1;
    st.text.runActive = true;
    EXPECT_EQ(flow.entered(), (Effects{RefreshPanes{}}));
    EXPECT_EQ(st.run.ChartState, 0);
    EXPECT_FALSE(st.text.runActive);
}

TEST_F(FollowText, BuffersAreDrawnAsEachStateShowsThem) {
    struct Case {
        State state;
        int chart;
        Effects played, recorded;
    };
    const Effects none{};
    const Effects waiting{DrawPreRoll{}, KeepLatestBuffer{}, DrawLearnerBuffer{true}};
    // The ratio passed in is always 2. It reaches DrawPlayed only where a take is played; the
    // lesson voice is drawn with 1 whatever is passed.
    const Case cases[] = {
        {State::LessonVoice, 1, {DrawPlayed{1}}, none},
        {State::Waiting, 0, {DrawPlayed{1}}, none},     // no take expected yet
        {State::Waiting, 1, {DrawPlayed{1}}, waiting},  // the pre-roll and the latest buffer, kept for the voice
        {State::Speaking, 2, none, {DrawLearnerBuffer{true}}},  // the sound played along is not drawn
        {State::CompareVoice, 1, {DrawPlayed{1}}, none},
        {State::CompareTake, 1, {DrawPlayed{2}}, none},  // a take at the recorder's rate
        {State::PlayTakes, 1, {DrawPlayed{2}}, none},
    };
    for (const Case& c : cases) {
        shell.state = c.state;
        st.run.ChartState = c.chart;
        EXPECT_EQ(flow.playedBuffer(shell, 2), c.played) << int(c.state) << "/" << c.chart;
        EXPECT_EQ(flow.recordedBuffer(shell), c.recorded) << int(c.state) << "/" << c.chart;
    }
}

TEST_F(FollowText, TheFillFollowsThePlayedSoundOrTheTakeWhileEnglishShows) {
    kept(flow.startPressed(shell));  // PlaybackBase 1000, sentence 1 current
    struct Case {
        State state;
        bool english;
        FTF::Reading reading;
        Effects effects;
    };
    // With base 1000, a play position of 300 gives 1300 and a take length of 70 gives 1070.
    // Waiting gives no fill even with English shown.
    const Case cases[] = {
        {State::LessonVoice, true, FTF::Reading::PlayPosition, {ProgressFill{1300}}},
        {State::Waiting, true, FTF::Reading::PlayPosition, {}},
        {State::Speaking, true, FTF::Reading::RecordLength, {ProgressFill{1070}}},
        {State::CompareTake, true, FTF::Reading::PlayPosition, {ProgressFill{1300}}},
        {State::PlayTakes, true, FTF::Reading::PlayPosition, {ProgressFill{1300}}},
        {State::LessonVoice, false, FTF::Reading::PlayPosition, {}},
        {State::Speaking, false, FTF::Reading::RecordLength, {}},
    };
    for (const Case& c : cases) {
        shell.state = c.state;
        shell.englishShown = c.english;
        EXPECT_EQ(flow.reading(shell), c.reading) << int(c.state);
        // Both numbers are passed every time, so the result shows which one the state selects.
        EXPECT_EQ(flow.tick(shell, 300, 70), c.effects) << int(c.state) << c.english;
    }
    // Nothing current: no fill.
    shell.state = State::LessonVoice;
    // The last case left this false, which alone would give an empty result; it must be true for
    // the missing sentence to be the reason.
    shell.englishShown = true;
    st.text.currentSentenceStart = -1;
    EXPECT_EQ(flow.tick(shell, 300, 70), Effects{});
    // English hidden: the fill is forgotten and the panes drawn again.
    EXPECT_EQ(flow.languagesChanged(false), (Effects{ForgetFill{}, RefreshPanes{}}));
    EXPECT_EQ(flow.languagesChanged(true), Effects{});
}

}  // namespace
}  // namespace flowtest
}  // namespace zelk
