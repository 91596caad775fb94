// Screen 8's rules as tables: a recitation sentence by sentence (the take,
// its score, the first-word hint), Compare and Play through the takes, the
// buffers drawn in each state, and a song recited in one take over the music:
// the ticks follow the subtitles and note where each sentence lies in the
// take, which is then cut into the sentences' takes and mixed with the music.
#include <array>

#include "FlowFixture.h"
#include "modes/ReciteFlow.h"

namespace zelk {

using RF = ReciteFlow;
inline std::ostream& operator<<(std::ostream& os, const RF::SetHint& e) { return os << "SetHint(" << e.start << ")"; }
inline std::ostream& operator<<(std::ostream& os, const RF::ClearTake& e) {
    return os << "ClearTake(" << e.segment << ")";
}
inline std::ostream& operator<<(std::ostream& os, const RF::SetTake& e) {
    return os << "SetTake(" << e.segment << "," << e.start << "," << e.end << ")";
}
inline std::ostream& operator<<(std::ostream& os, const RF::ForceStartOnce&) { return os << "ForceStartOnce"; }
inline std::ostream& operator<<(std::ostream& os, const RF::SetMusicSpan& e) {
    return os << "SetMusicSpan(" << e.sentence << "," << e.from << "," << e.to << ")";
}
inline std::ostream& operator<<(std::ostream& os, const RF::MixTakes& e) { return os << "MixTakes(" << e.count << ")"; }

namespace flowtest {
namespace {

using namespace zelk::flow;
using State = ReciteState;
using Effects = RF::Effects;
using Effect = RF::Effect;
using Hint = RF::SetHint;
using ClearTake = RF::ClearTake;
using SetTake = RF::SetTake;
using ForceStartOnce = RF::ForceStartOnce;
using SetMusicSpan = RF::SetMusicSpan;
using MixTakes = RF::MixTakes;
constexpr WindowTimer kProgress = WindowTimer::PlaybackProgress;
SetState to(State s) { return SetState{static_cast<std::uint8_t>(s)}; }

// Sentence n lies at n * 1000 for 800 bytes; its recitation take is segment 30 + n.
constexpr int segmentOf(int n) { return 30 + n; }
constexpr int kWhole = RF::kWholeTakeSegment;

// What a finished run asks for, after whatever came before.
Effects finished() {
    return {StopTimer{kProgress},     SetRunActive{false}, to(State::Stopped), StopVoice{},
            RefreshScreenButtons{},   ForgetFill{},        Hint{-1},           RefreshPanes{}};
}
Effects operator+(Effects a, const Effects& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Recite : ::testing::Test {
    FlowLesson lesson{3};
    FlowState st;
    std::vector<SentenceStudy> study;
    LessonRecord record;
    std::array<SpanPair, kMaxSpanTable> spans{};
    RF flow{st.run, st.text, lesson.layout, spans};
    RF::Shell shell;

    Recite() {
        for (int n = 1; n <= 3; ++n) {
            SentenceStudy s;
            s.firstRunEnglish = static_cast<std::uint16_t>(lesson.layout.firstRun(n, PaneEnglish));
            s.segments[RF::kTakeSlot] = segmentOf(n);
            study.push_back(s);
        }
        record.lessonStart = 0;
        record.lessonLength = lesson.end();
        shell.record = &record;
        shell.lesson = &lesson.lesson;
        shell.study = &study;
    }
    // A song: the music at 10000 for twice the lesson's length.
    void makeSong() {
        record.accompStart = 10000;
        record.accompLength = 2 * lesson.end();
    }
    // What the shell keeps of the effects: its state and RunActive.
    Effects kept(Effects effects) {
        for (const Effect& e : effects) {
            if (auto* s = std::get_if<SetState>(&e)) shell.state = static_cast<State>(s->state);
            if (auto* r = std::get_if<SetRunActive>(&e)) shell.runActive = r->on;
        }
        return effects;
    }
    // A take ended: scored, then the next sentence.
    Effects takeEnded() {
        Effects out = kept(flow.recordDone(shell, true, std::nullopt));
        return out + kept(flow.takeScored(shell));
    }
};

TEST_F(Recite, StartRecitesTheFirstSentenceWithoutTheLessonVoiceAndHintsItsFirstWord) {
    st.run.PlaybackHalted = true;
    EXPECT_EQ(kept(flow.startPressed(shell)),
              (Effects{ClearUploadedMark{RF::kUploadRow}, StopTimer{kProgress}, to(State::Stopped), StopVoice{},
                       SetRunActive{true}, to(State::Reciting), ResetLearnerChart{800}, StartTake{segmentOf(1), 800},
                       Hint{1000}, HighlightCurrent{}, RefreshScreenButtons{}, Hint{1000}, RefreshPanes{}}));
    EXPECT_EQ(st.run.SentenceCursor, 1);
    EXPECT_EQ(st.run.CurrentSegment, segmentOf(1));
    EXPECT_EQ(st.run.ChartState, 1);  // a take is expected
    EXPECT_FALSE(st.run.PlaybackHalted);
    EXPECT_EQ(st.text.currentSentenceStart, 1000);
    EXPECT_EQ(st.text.nextChangePos, 1800);
}

TEST_F(Recite, EachTakeIsScoredThenTheNextSentenceIsRecitedUntilTheTextEnds) {
    kept(flow.startPressed(shell));
    struct Case {
        Effects effects;
        int cursor;
    };
    const Effects scored{StopVoice{}, ScoreTake{8}, to(State::Reciting)};
    auto next = [&](int n) {
        const std::int32_t start = n * 1000;
        return scored + Effects{ResetLearnerChart{800}, StartTake{segmentOf(n), 800}, Hint{start},
                                HighlightCurrent{},     Hint{start},                  RefreshPanes{}};
    };
    const Case cases[] = {{next(2), 2}, {next(3), 3}, {scored + finished(), 3}};
    for (const Case& c : cases) {
        st.run.ChartState = 0;  // the shell's dispatch clears it with the end of a take
        EXPECT_EQ(takeEnded(), c.effects) << c.cursor;
        EXPECT_EQ(st.run.SentenceCursor, c.cursor);
    }
    EXPECT_EQ(shell.state, State::Stopped);
    EXPECT_FALSE(shell.runActive);
    EXPECT_TRUE(st.run.PlaybackHalted);
    EXPECT_EQ(st.run.ChartState, 0);
    EXPECT_EQ(st.text.currentSentenceStart, -1);
}

TEST_F(Recite, SentencesWithoutTextOrLengthAreLeftOut) {
    struct Case {
        const char* name;
        int noText, noLength;
        std::vector<int> recited;  // empty: Start only stops what ran
    };
    const Case cases[] = {
        {"all", 0, 0, {1, 2, 3}},
        {"no text in 2", 2, 0, {1, 3}},
        {"no length in 1", 0, 1, {2, 3}},
        {"only 2", 1, 3, {2}},
    };
    for (const Case& c : cases) {
        FlowState s;
        std::array<SpanPair, kMaxSpanTable> table{};
        RF f{s.run, s.text, lesson.layout, table};
        std::vector<SentenceStudy> st2 = study;
        OpenLesson l = lesson.lesson;
        if (c.noText) st2[static_cast<std::size_t>(c.noText - 1)].firstRunEnglish = 0;
        if (c.noLength) l.sentences[static_cast<std::size_t>(c.noLength - 1)].length = 0;
        RF::Shell sh = shell;
        sh.lesson = &l;
        sh.study = &st2;
        std::vector<int> recited;
        f.startPressed(sh);
        sh.state = State::Reciting;
        while (s.text.currentSentenceStart >= 0) {
            recited.push_back(s.run.SentenceCursor);
            f.recordDone(sh, true, std::nullopt);
            f.takeScored(sh);
        }
        EXPECT_EQ(recited, c.recited) << c.name;
    }
    // Nothing to recite: Start stops what ran and starts no run.
    for (SentenceStudy& s : study) s.firstRunEnglish = 0;
    EXPECT_EQ(flow.startPressed(shell),
              (Effects{ClearUploadedMark{RF::kUploadRow}, StopTimer{kProgress}, to(State::Stopped), StopVoice{}}));
    EXPECT_EQ(flow.comparePressed(shell), Effects{});
    EXPECT_EQ(flow.playPressed(shell, {}), Effects{});
    // No lesson record: the buttons that need it do nothing.
    shell.record = nullptr;
    EXPECT_EQ(flow.startPressed(shell), Effects{});
    EXPECT_EQ(flow.playPressed(shell, {}), Effects{});
}

TEST_F(Recite, CompareAlternatesLessonVoiceAndTakeSentenceBySentence) {
    EXPECT_EQ(kept(flow.comparePressed(shell)),
              (Effects{to(State::Stopped), StopVoice{}, SetRunActive{true}, to(State::CompareVoice),
                       ResetLearnerChart{800}, PlayRange{1000, 1800}, Hint{-1}, HighlightCurrent{},
                       RefreshScreenButtons{}, Hint{-1}, RefreshPanes{}}));
    struct Case {
        State before;
        Effects effects;
    };
    auto take = [](int n) {
        return Effects{to(State::CompareTake), FitLearnerChart{segmentOf(n)}, PlaySegment{segmentOf(n)}, Hint{-1},
                       RefreshPanes{},         RedrawWaveViews{}};
    };
    auto voice = [](int n) {
        const std::int32_t start = n * 1000;
        return Effects{ResetLearnerChart{800}, to(State::CompareVoice), PlayRange{start, start + 800}, Hint{-1},
                       HighlightCurrent{},     Hint{-1},                RefreshPanes{},               RedrawWaveViews{}};
    };
    const Case cases[] = {
        {State::CompareVoice, take(1)}, {State::CompareTake, voice(2)}, {State::CompareVoice, take(2)},
        {State::CompareTake, voice(3)}, {State::CompareVoice, take(3)},
        {State::CompareTake, finished()},  // past the last sentence: no redraw of the charts
    };
    for (const Case& c : cases) {
        ASSERT_EQ(shell.state, c.before);
        EXPECT_EQ(kept(flow.playDone(shell)), c.effects) << int(c.before) << " at " << st.run.SentenceCursor;
    }
    EXPECT_FALSE(shell.runActive);
}

TEST_F(Recite, PlayGoesThroughTheTakes) {
    EXPECT_EQ(kept(flow.playPressed(shell, {})),
              (Effects{to(State::Stopped), StopVoice{}, SetRunActive{true}, to(State::PlayTakes), ResetLearnerChart{800},
                       FitLearnerChart{segmentOf(1)}, PlaySegment{segmentOf(1)}, Hint{-1}, HighlightCurrent{},
                       RefreshScreenButtons{}, Hint{-1}, RefreshPanes{}}));
    for (int n = 2; n <= 3; ++n)
        EXPECT_EQ(kept(flow.playDone(shell)),
                  (Effects{ResetLearnerChart{800}, FitLearnerChart{segmentOf(n)}, PlaySegment{segmentOf(n)}, Hint{-1},
                           HighlightCurrent{}, Hint{-1}, RefreshPanes{}, RedrawWaveViews{}}))
            << n;
    EXPECT_EQ(kept(flow.playDone(shell)), finished());
}

TEST_F(Recite, StopAndTheShellsStopLeaveNothingCurrentAndNoHint) {
    kept(flow.startPressed(shell));
    EXPECT_EQ(kept(flow.stopPressed(shell)),
              (Effects{StopTimer{kProgress}, SetRunActive{false}, to(State::Stopped), StopVoice{}, ForgetFill{},
                       RefreshScreenButtons{}, Hint{-1}, RefreshPanes{}}));
    EXPECT_TRUE(st.run.PlaybackHalted);
    EXPECT_EQ(st.run.ChartState, 0);
    EXPECT_EQ(st.text.currentSentenceStart, -1);

    kept(flow.startPressed(shell));
    st.text.runActive = true;
    shell.state = State::Stopped;  // the shell stopped everything first
    EXPECT_EQ(flow.stoppedByShell(shell), (Effects{Hint{-1}, RepaintPanes{}}));
    EXPECT_FALSE(st.text.runActive);
    EXPECT_EQ(st.text.currentSentenceStart, -1);
}

TEST_F(Recite, TheHintIsOnlyThereWhileASentenceWaitsToBeRecited) {
    struct Case {
        const char* name;
        State state;
        bool song;
        std::int32_t current, hint;
    };
    const Case cases[] = {
        {"reciting", State::Reciting, false, 2000, 2000},
        {"reciting, nothing current", State::Reciting, false, -1, -1},
        {"comparing", State::CompareVoice, false, 2000, -1},
        {"playing takes", State::PlayTakes, false, 2000, -1},
        {"stopped", State::Stopped, false, 2000, -1},
        {"a song", State::Reciting, true, 2000, -1},
    };
    for (const Case& c : cases) {
        record.accompStart = c.song ? 10000 : 0;
        record.accompLength = c.song ? 8000 : 0;
        shell.state = c.state;
        st.text.currentSentenceStart = c.current;
        // A language switch repaints with the hint; entering clears the chart first.
        EXPECT_EQ(flow.languagesChanged(shell), (Effects{Hint{c.hint}, RefreshPanes{}})) << c.name;
        EXPECT_EQ(flow.entered(shell), (Effects{ClearLearnerChart{}, Hint{c.hint}, RefreshPanes{}})) << c.name;
    }
}

TEST_F(Recite, BuffersAreDrawnAsEachStateShowsThem) {
    struct Case {
        State state;
        int chart;
        Effects played, recorded;
    };
    const Effects none{};
    const Effects lesson{DrawLearnerBuffer{false}}, take{DrawLearnerBuffer{true}};
    const Effects waiting{DrawPreRoll{}, DrawLearnerBuffer{true}};
    const Case cases[] = {
        {State::Reciting, 0, lesson, none},      // no take expected: nothing recorded is drawn
        {State::Reciting, 1, lesson, waiting},   // until the take begins: the pre-roll and the latest buffer
        {State::Reciting, 2, lesson, take},      // the voice came: the take goes on
        {State::CompareVoice, 1, lesson, none},  // the lesson voice at its own pace
        {State::CompareTake, 1, none, none},
        {State::PlayTakes, 1, take, none},  // a take at the recorder's rate
        {State::SongTake, 1, none, waiting},  // the recitation is drawn, not the music under it
        {State::SongTake, 2, none, take},
        {State::SongPlayback, 1, take, none},
    };
    for (const Case& c : cases) {
        shell.state = c.state;
        st.run.ChartState = c.chart;
        EXPECT_EQ(flow.playedBuffer(shell), c.played) << int(c.state) << "/" << c.chart;
        EXPECT_EQ(flow.recordedBuffer(shell), c.recorded) << int(c.state) << "/" << c.chart;
    }
}

TEST_F(Recite, OnlyASentencesTakeOrTheSongsTakeEndsARecitation) {
    for (State s : {State::CompareVoice, State::CompareTake, State::PlayTakes, State::SongPlayback, State::Stopped}) {
        shell.state = s;
        EXPECT_EQ(flow.recordDone(shell, true, std::nullopt), Effects{}) << int(s);
        EXPECT_EQ(flow.takeScored(shell), Effects{}) << int(s);
    }
    // The music under the song's take ended: the take goes on.
    shell.state = State::SongTake;
    EXPECT_EQ(flow.playDone(shell), (Effects{RedrawWaveViews{}}));
    shell.state = State::Reciting;
    EXPECT_EQ(flow.playDone(shell), (Effects{RedrawWaveViews{}}));
}

TEST_F(Recite, ASongIsOneTakeOverTheMusicCutWhereTheSubtitlesMoveOn) {
    makeSong();
    spans[0] = {7, 9};  // left from an earlier take
    EXPECT_EQ(kept(flow.startPressed(shell)),
              (Effects{ClearUploadedMark{RF::kUploadRow}, StopTimer{kProgress}, to(State::Stopped), StopVoice{},
                       ClearTake{segmentOf(1)}, ClearTake{segmentOf(2)}, ClearTake{segmentOf(3)}, SetRunActive{true},
                       to(State::SongTake), ResetLearnerChart{8000}, PlayRange{10000, 18000}, ForceStartOnce{},
                       StartTake{kWhole, 8000}, RefreshScreenButtons{}, StartTimer{kProgress}, Hint{-1},
                       RefreshPanes{}, Hint{-1}, HighlightCurrent{}}));
    EXPECT_EQ(st.run.PlaybackBase, 0);
    EXPECT_EQ(st.run.SentenceCursor, 0);
    EXPECT_EQ(spans[0].end, 0);
    EXPECT_TRUE(flow.ticking(shell));

    // The music plays at half the lesson's pace; the take started at 5000.
    struct Case {
        std::int32_t play, take;
        Effects effects;
        bool askedTake;
        int cursor;
    };
    const Effects moved{ClearFill{}, Hint{-1}, HighlightCurrent{}};
    const Case cases[] = {
        {0, 5000, moved, true, 1},               // the first tick: sentence 1 starts with the take
        {1000, 5400, {}, true, 1},               // before sentence 1's text: the take part grows
        {2000, 5800, moved, true, 1},            // sentence 1 highlighted
        {2400, 6000, {ProgressFill{1200}}, true, 1},
        {4000, 6600, moved, true, 2},            // sentence 2: the cut
        {6000, 7400, moved, true, 3},
        {6800, 7900, {ProgressFill{3400}}, true, 3},
    };
    int asked = 0;
    std::int32_t take = 0;
    for (const Case& c : cases) {
        take = c.take;
        const int before = asked;
        EXPECT_EQ(flow.tick(shell, c.play, [&] { return ++asked, RF::TakeAt{5000, take}; }), c.effects) << c.play;
        EXPECT_EQ(asked > before, c.askedTake) << c.play;
        EXPECT_EQ(st.run.SentenceCursor, c.cursor) << c.play;
    }
    EXPECT_EQ(flow.positions().span(1).start, 5000);
    EXPECT_EQ(flow.positions().span(1).end, 6600);
    EXPECT_EQ(flow.positions().span(2).start, 6600);
    EXPECT_EQ(flow.positions().span(3).start, 7400);
    EXPECT_EQ(flow.positions().span(3).end, 7900);

    // The take ended (it holds 5000..7800): cut, the music's parts noted, mixed.
    st.run.ChartState = 0;
    EXPECT_EQ(kept(flow.recordDone(shell, true, SpanPair{5000, 7800})),
              (Effects{SetTake{segmentOf(1), 5000, 6600}, SetTake{segmentOf(2), 6600, 7400},
                       SetTake{segmentOf(3), 7400, 7800}, SetMusicSpan{1, 10000, 14000}, SetMusicSpan{2, 14000, 16000},
                       SetMusicSpan{3, 16000, 18000}} +
               finished() + Effects{MixTakes{3}, Hint{-1}, RefreshPanes{}}));
    EXPECT_EQ(flow.takeScored(shell), Effects{});  // nothing scored: the song's takes are not
}

TEST_F(Recite, ASentenceTheSubtitlesPassedOverKeepsNoTakeAndNoRecorderCutsNothing) {
    makeSong();
    const Effects music{SetMusicSpan{1, 10000, 14000}, SetMusicSpan{2, 14000, 16000}, SetMusicSpan{3, 16000, 18000}};
    auto at = [](std::int32_t p) { return [p] { return RF::TakeAt{5000, p}; }; };
    kept(flow.startPressed(shell));
    flow.tick(shell, 0, at(5000));
    flow.tick(shell, 2000, at(5800));  // sentence 1
    flow.tick(shell, 6000, at(7000));  // straight on to sentence 3
    flow.tick(shell, 6400, at(7600));
    // The last position ran past what the recorder kept: cut down to the take.
    EXPECT_EQ(kept(flow.recordDone(shell, true, SpanPair{5000, 7500})),
              (Effects{SetTake{segmentOf(1), 5000, 7000}, ClearTake{segmentOf(2)}, SetTake{segmentOf(3), 7000, 7500}} +
               music + finished() + Effects{MixTakes{3}, Hint{-1}, RefreshPanes{}}));

    // Without a recorder the run only ends.
    kept(flow.startPressed(shell));
    EXPECT_EQ(kept(flow.recordDone(shell, false, std::nullopt)), finished());
}

TEST_F(Recite, PlayInASongPlaysTheWholeTakeFromTheFirstSentencesTakeToTheLastOnes) {
    makeSong();
    const std::vector<SpanPair> held{{0, 0}, {5200, 6000}, {6000, 6900}};  // sentence 1 kept no take
    EXPECT_EQ(kept(flow.playPressed(shell, held)),
              (Effects{to(State::Stopped), StopVoice{}, SetTake{kWhole, 5200, 6900}, SetRunActive{true},
                       to(State::SongPlayback), FitLearnerChart{kWhole}, PlaySegment{kWhole}, StartTimer{kProgress},
                       Hint{-1}, RefreshPanes{}, RefreshScreenButtons{}, Hint{-1}, HighlightCurrent{}}));
    EXPECT_EQ(st.run.SentenceCursor, 1);
    EXPECT_EQ(st.text.currentSentenceStart, -1);
    EXPECT_EQ(st.text.nextChangePos, 0);
    EXPECT_EQ(st.text.playFrom, 10000);
    EXPECT_EQ(st.text.playTo, 18000);
    // Its ticks follow the subtitles without asking where a take is.
    flow.tick(shell, 2000, [] {
        ADD_FAILURE() << "no take is recorded";
        return RF::TakeAt{};
    });
    EXPECT_EQ(st.text.currentSentenceStart, 1000);
    EXPECT_EQ(kept(flow.playDone(shell)), finished() + Effects{RedrawWaveViews{}});

    // No take held, or nothing between the first and the last: nothing happens.
    for (const std::vector<SpanPair>& none : {std::vector<SpanPair>{}, std::vector<SpanPair>{{0, 0}, {6000, 6000}}})
        EXPECT_EQ(flow.playPressed(shell, none), Effects{});
}

TEST_F(Recite, TicksOnlyFollowTheMusic) {
    for (State s : {State::Reciting, State::CompareVoice, State::CompareTake, State::PlayTakes, State::Stopped}) {
        shell.state = s;
        EXPECT_FALSE(flow.ticking(shell)) << int(s);
        EXPECT_EQ(flow.tick(shell, 2000, [] { return RF::TakeAt{}; }), Effects{}) << int(s);
    }
    shell.state = State::SongTake;
    EXPECT_TRUE(flow.ticking(shell));
    shell.record = nullptr;
    EXPECT_FALSE(flow.ticking(shell));
    EXPECT_EQ(flow.left(), (Effects{StopTimer{kProgress}}));
}

TEST_F(Recite, TheButtonsWaitForTheRunToEnd) {
    EXPECT_EQ(flow.lights(false), (RF::Lights{true, true, true, false}));
    EXPECT_EQ(flow.lights(true), (RF::Lights{false, false, false, true}));
}

}  // namespace
}  // namespace flowtest
}  // namespace zelk
