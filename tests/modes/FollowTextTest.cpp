// Screen 7, full-text follow-reading, in the real client over the simulated
// sound device: the whole text read (lesson voice, take, score, next), the
// takes making the upload panel's second set complete, Compare and Play
// after a run, headings without sound skipped, the lead voice and the
// accompaniment under the take, Stop, the fill and the screen's layout.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>

#include <cstdlib>
#include <map>

#include "ScreenDriver.h"
#include "controls/SkinScrollBar.h"
#include "modes/FollowTextRules.h"
#include "modes/FollowTextScreen.h"
#include "waveform/Chart.h"
#include "waveform/WaveView.h"

namespace zelk::modestest {
namespace {

// The screen's states as the shell stores them.
constexpr int kFollowTextLesson = static_cast<int>(FollowTextState::LessonVoice);
constexpr int kFollowTextWaiting = static_cast<int>(FollowTextState::Waiting);
constexpr int kFollowTextSpeaking = static_cast<int>(FollowTextState::Speaking);
constexpr int kFollowTextPlayTakes = static_cast<int>(FollowTextState::PlayTakes);

// Screen 7 in front of a client, driven through its buttons.
struct FollowText : ScreenDriver<FollowTextScreen> {
    // Binds the shared driver to screen 7 with its own take slot and upload row, so segment(k),
    // take(k) and rowComplete() called without a slot refer to this screen's takes.
    explicit FollowText(ModesClient& client)
        : ScreenDriver(client, ModeFollowText, {7}, kFollowTextSlot, kFollowTextUploadRow) {}
    // Steps until the run has ended, noting each (sentence, state) the run
    // passes through between device steps (the idle end not included).
    std::vector<std::pair<int, int>> runToEnd(int maxSteps = 12000) {
        std::vector<std::pair<int, int>> seen;
        auto note = [&] {
            if (!c.state().RunActive) return;
            const std::pair<int, int> now{cursor(), state()};
            // A state lasting many device steps is kept once. A sentence that starts and ends
            // inside one step leaves no entry, so the list holds what was visible between steps.
            if (seen.empty() || seen.back() != now) seen.push_back(now);
        };
        // Notes the state the click itself has set, in case the first step already leaves it. The
        // check against the last entry makes a repeated note harmless.
        note();
        // EXPECT rather than ASSERT: an ASSERT returns without a value and does not compile in a
        // function that returns one. On a timeout the failure is recorded and the pairs gathered
        // so far are still returned.
        EXPECT_TRUE(c.runUntil([&] {
            note();
            return !c.state().RunActive;
        }, maxSteps));
        return seen;
    }
    // Idle after a run: no state, nothing current, Timer7 off, no take under way.
    void expectStopped() const {
        EXPECT_EQ(state(), kStoppedState);
        EXPECT_FALSE(c.state().RunActive);
        EXPECT_TRUE(c.engine().run().PlaybackHalted);
        EXPECT_EQ(c.engine().sentenceStartPos(), -1);
        EXPECT_FALSE(c.window->timer(WindowTimer::FollowTextProgress)->isActive());
        EXPECT_FALSE(c.voiceHost().recorder()->Recording());
    }
    // The two song buttons are left out because a lesson without an accompaniment hides them.
    // While a run is active they are checked too, since all choices must be locked then.
    void expectIdleLights() const {
        for (const char* name : {"Sti_Start_7", "Sti_Compare_7", "Sti_Play_7", "Sti_RecLead_7"})
            EXPECT_TRUE(button(name)->isEnabled()) << name;
        EXPECT_FALSE(button("Sti_Stop_7")->isEnabled());
    }
    void expectRunLights() const {
        for (const char* name : {"Sti_Start_7", "Sti_Compare_7", "Sti_Play_7", "Sti_RecLead_7", "Sti_SongLead_7",
                                 "Sti_SongMusic_7"})
            EXPECT_FALSE(button(name)->isEnabled()) << name;
        EXPECT_TRUE(button("Sti_Stop_7")->isEnabled());
    }
};

// Builds the expected trace with the sentences in the outer loop: {1, 3} with {4, 5} gives (1,4),
// (1,5), (3,4), (3,5), the order in which a run goes through them.
std::vector<std::pair<int, int>> sentenceStates(std::initializer_list<int> sentences, std::initializer_list<int> states) {
    std::vector<std::pair<int, int>> v;
    for (int s : sentences)
        for (int st : states) v.emplace_back(s, st);
    return v;
}

// ---- Start: the whole text read --------------------------------------------------------

TEST(FollowTextScreen, StartReadsEverySentenceTakesScoresAndFinishes) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    FollowText f(c);
    ASSERT_TRUE(f.s);
    EXPECT_EQ(c.state().HintPage, ModeFollowText);
    EXPECT_EQ(c.learnerView().chart(), f.s->WavChart_7());
    f.expectIdleLights();
    EXPECT_FALSE(f.rowComplete());

    // The learner's points before the run. Each sentence's award is added below, so the final
    // comparison also fails if something is awarded twice or for anything else.
    int expectPoints = f.record().points;
    std::map<int, int> scores;  // sentence -> score of its take
    std::map<int, std::int32_t> references;
    std::map<int, std::pair<std::int32_t, std::int32_t>> lessonRanges;
    bool filledWhileVoice = false, filledWhileSpeaking = false;
    // Drops whatever sounded earlier, so that the rates and byte counts checked at the end belong
    // to this run alone.
    c.played.clear();
    f.click("Sti_Start_7");
    EXPECT_EQ(f.clearedRows, std::vector<int>{kFollowTextUploadRow});
    EXPECT_TRUE(c.window->timer(WindowTimer::FollowTextProgress)->isActive());
    f.expectRunLights();
    std::vector<std::pair<int, int>> seen;
    // Start leaves sentence 1 in the lesson state, so -1 differs from both values and the first
    // poll counts as a change.
    int lastState = -1, lastCursor = -1;
    // The condition doubles as a probe: it is called between device steps and takes each value at
    // the one moment it is valid, on entering or leaving a state.
    ASSERT_TRUE(c.runUntil([&] {
        const int st = f.state(), k = f.cursor();
        if (st != lastState || k != lastCursor) {
            seen.emplace_back(k, st);
            if (st == kFollowTextLesson) lessonRanges[k] = {c.voiceHost().player()->PlayStart(), c.voiceHost().player()->PlayEnd()};
            // Read on entering Waiting, when this sentence's lesson voice has ended and the
            // reference is complete. The next sentence replaces the value.
            if (st == kFollowTextWaiting) references[k] = c.voiceHost().values().ReferenceLength;
            // Stored under lastCursor, because the step that ends a take may already have moved
            // the cursor to the next sentence. LastScore holds only the latest take, so it must be
            // fetched before another one is scored.
            if (lastState == kFollowTextSpeaking) scores[lastCursor] = c.engine().run().LastScore;
        }
        lastState = st;
        lastCursor = k;
        // Sampled on every poll, not just on a change, because the fill may begin some steps after
        // the state does.
        const bool filled = f.s->filling();
        filledWhileVoice |= st == kFollowTextLesson && filled;
        filledWhileSpeaking |= st == kFollowTextSpeaking && filled;
        // Tested after the noting above, so the stopped state gets into the list as well. That is
        // why the expected trace has 3 x 3 pairs plus one, unlike a trace from runToEnd.
        return !c.state().RunActive;
    }, 12000));
    auto expected = sentenceStates({1, 2, 3}, {1, 2, 3});
    expected.emplace_back(3, kStoppedState);  // finished at the last sentence
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(filledWhileVoice);
    EXPECT_TRUE(filledWhileSpeaking);

    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const Sentence& st = f.sentences()[static_cast<std::size_t>(k - 1)];
        // Positions and lengths are byte offsets into the lesson sound, with the end exclusive:
        // start + length.
        EXPECT_EQ(lessonRanges[k], std::make_pair(st.start, st.start + st.length));
        // The reference is the lesson voice as drawn: about the sentence's length.
        EXPECT_NEAR(double(references[k]), double(st.length), 0.1 * st.length);
        const SentenceStudy& done = f.study()[static_cast<std::size_t>(k - 1)];
        const int score = scores[k];
        EXPECT_GE(score, 1);
        EXPECT_LE(score, 120);
        // Best score and score agree because this is the sentence's only take; takeCount below
        // confirms it.
        EXPECT_EQ(done.bestScore, score);
        EXPECT_EQ(done.takeCount, 1);
        EXPECT_EQ(done.screenTakes[6], 1);  // screen 7's counter
        // The first false means that no lead voice played under the take. The award must be
        // computed from the score seen during the run, not from the stored record.
        expectPoints += pointsMultiplier(3) * followTextPoints(score, false, false);
        // The take went to the screen-7 segment, no other.
        EXPECT_GT(f.take(k).end - f.take(k).start, 11025);
        EXPECT_FALSE(f.hasTake(f.segment(k, 0)));
        EXPECT_FALSE(f.hasTake(f.segment(k, 3)));
    }
    EXPECT_EQ(f.record().points, expectPoints);
    // Only the lesson voice was heard, each sentence once.
    EXPECT_EQ(f.rateRuns(), std::vector<std::uint32_t>{22050});
    std::size_t sentenceBytes = 0;
    for (const Sentence& st : f.sentences()) sentenceBytes += static_cast<std::size_t>(st.length);
    // The tolerance allows 8192 bytes for each of the three sentences, as sound reaches the device
    // in blocks and need not match the byte count exactly.
    EXPECT_NEAR(double(f.playedBytes(22050)), double(sentenceBytes), 3 * 8192);

    // The run finishes after the last sentence.
    f.expectStopped();
    EXPECT_FALSE(f.s->filling());
    f.expectIdleLights();
    EXPECT_TRUE(f.rowComplete());
}

// ---- Compare and Play after a run -----------------------------------------------------

TEST(FollowTextScreen, CompareHearsLessonVoiceThenTakeForEverySentence) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    FollowText f(c);
    f.click("Sti_Start_7");
    f.runToEnd();
    ASSERT_TRUE(f.rowComplete());
    // A copy, so the points can be compared after the run has had its chance to change the record.
    const StudyRecord before = f.record();
    c.played.clear();
    f.click("Sti_Compare_7");
    EXPECT_EQ(f.clearedRows.size(), 1u);  // only Start clears the uploaded mark
    f.expectRunLights();
    // State 4 plays the lesson voice and state 5 the learner's take, and both must finish for a
    // sentence before the next one starts.
    EXPECT_EQ(f.runToEnd(), sentenceStates({1, 2, 3}, {4, 5}));
    // The rate tells the two sources apart: lesson sound is 22050 and takes are 11025. Strict
    // alternation shows that no sentence lost either half.
    const std::vector<std::uint32_t> expected = {22050, 11025, 22050, 11025, 22050, 11025};
    EXPECT_EQ(f.rateRuns(), expected);
    std::size_t takeBytes = 0;
    for (int k = 1; k <= 3; ++k) takeBytes += static_cast<std::size_t>(f.take(k).end - f.take(k).start);
    EXPECT_NEAR(double(f.playedBytes(11025)), double(takeBytes), 3 * 4096);
    // Listening scores nothing.
    EXPECT_EQ(f.record().points, before.points);
    for (const SentenceStudy& st : f.study()) EXPECT_EQ(st.takeCount, 1);
    EXPECT_EQ(f.state(), kStoppedState);
    f.expectIdleLights();
}

// Play has to work on an incomplete text: first with no takes at all, then with a gap in the
// middle.
TEST(FollowTextScreen, PlayHearsOnlyTheTakesAndPassesASentenceWithoutOne) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    FollowText f(c);
    // Before any take: every sentence passes at once and nothing is heard.
    f.click("Sti_Play_7");
    EXPECT_EQ(f.state(), kFollowTextPlayTakes);
    EXPECT_LE(SimulatedAudio::run(20, [&] { return !c.state().RunActive; }), 3);
    EXPECT_FALSE(c.state().RunActive);
    // The cursor still reached the last sentence, so the run went through the text and did not
    // give up at the first missing take.
    EXPECT_EQ(f.cursor(), 3);
    EXPECT_TRUE(c.played.empty());
    EXPECT_EQ(f.state(), kStoppedState);

    f.click("Sti_Start_7");
    f.runToEnd();
    // Removes only the middle take after a full run, so sentences 1 and 3 can show that the run
    // carries on past the gap.
    c.voiceHost().recorder()->ClearSegment(f.segment(2));
    EXPECT_FALSE(f.rowComplete());  // every sentence with sound needs its take
    c.played.clear();
    f.click("Sti_Play_7");
    EXPECT_EQ(f.state(), kFollowTextPlayTakes);
    // Sentence 2 passes within the step that ends sentence 1's take.
    const std::vector<std::pair<int, int>> expected = {{1, 6}, {3, 6}};
    EXPECT_EQ(f.runToEnd(), expected);
    EXPECT_EQ(f.rateRuns(), std::vector<std::uint32_t>{11025});
    const std::size_t takes = static_cast<std::size_t>(f.take(1).end - f.take(1).start + f.take(3).end - f.take(3).start);
    EXPECT_NEAR(double(f.playedBytes(11025)), double(takes), 2 * 4096);
    EXPECT_FALSE(c.state().RunActive);
    f.expectIdleLights();
}

// A heading has text but a length of 0. It must be passed over by Start, Compare and Play alike,
// and must not be demanded for a complete set.
TEST(FollowTextScreen, HeadingsWithoutSoundAreSkippedByAllThreeRuns) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    FollowText f(c);
    // Changed after the screen was opened: the runs have to look at the length when they choose a
    // sentence.
    f.sentences()[1].length = 0;  // sentence 2 becomes a heading: text, no sound
    f.click("Sti_Start_7");
    EXPECT_EQ(f.runToEnd(), sentenceStates({1, 3}, {1, 2, 3}));
    EXPECT_FALSE(f.hasTake(f.segment(2)));
    EXPECT_EQ(f.study()[1].takeCount, 0);
    // Two takes are enough here, since a sentence without sound needs none.
    EXPECT_TRUE(f.rowComplete());
    f.click("Sti_Compare_7");
    EXPECT_EQ(f.runToEnd(), sentenceStates({1, 3}, {4, 5}));
    f.click("Sti_Play_7");
    EXPECT_EQ(f.runToEnd(), sentenceStates({1, 3}, {6}));
}

// ---- Lead voice and accompaniment ------------------------------------------------------

TEST(FollowTextScreen, LeadOptionsDecideWhatPlaysUnderTheTake) {
    enum class Heard { Nothing, Sentence, Accompaniment };
    const struct {
        const char* name;
        bool song;
        // Clicked in this order. The first two cases press the same two buttons in opposite
        // orders, and the last one pressed decides what is heard.
        std::vector<const char*> clicks;
        bool leadMusicOption;  // on from an earlier song lesson (its button is hidden here)
        Heard heard;
    } cases[] = {
        {"song, accompaniment", true, {"Sti_SongLead_7", "Sti_SongMusic_7"}, false, Heard::Accompaniment},
        {"song, lead voice", true, {"Sti_SongMusic_7", "Sti_SongLead_7"}, false, Heard::Sentence},
        {"lesson, lead voice", false, {"Sti_RecLead_7"}, false, Heard::Sentence},
        {"lesson, lead music without an accompaniment", false, {}, true, Heard::Nothing},
        {"no lead", false, {}, false, Heard::Nothing},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        LessonShape shape;
        shape.accompaniment = k.song;
        ModesClient c(1, 3.5, QSize(800, 600), shape);
        REQUIRE_CLIENT(c);
        // Set before the screen is opened, so the screen meets the option already on, though this
        // lesson has no accompaniment to play.
        if (k.leadMusicOption) c.engine().options().TextLeadMusic = true;
        FollowText f(c);
        EXPECT_EQ(f.button("Sti_SongMusic_7")->isVisible(), k.song);
        EXPECT_EQ(f.button("Sti_RecLead_7")->isVisible(), !k.song);
        EXPECT_EQ(f.s->Sti_English_7()->isVisible(), !k.song);
        for (const char* name : k.clicks) f.click(name);
        const ModeOptions& o = c.engine().options();
        const bool voice = k.heard == Heard::Sentence;
        EXPECT_EQ(o.TextLeadVoice, voice);
        EXPECT_EQ(f.button("Sti_SongLead_7")->activeLight(), voice);
        // Both lead voice buttons show the same option, so the one hidden for this kind of lesson
        // must agree with the visible one.
        EXPECT_EQ(f.button("Sti_RecLead_7")->activeLight(), voice);
        EXPECT_EQ(f.button("Sti_SongMusic_7")->activeLight(), o.TextLeadMusic);

        const int points = f.record().points;
        f.click("Sti_Start_7");
        ASSERT_TRUE(c.runUntil([&] { return f.state() == kFollowTextSpeaking; }));
        const Sentence& first = f.sentences()[0];
        const LessonRecord& r = c.model->library.lessons[0].record;
        if (k.heard == Heard::Nothing) {
            EXPECT_FALSE(c.voiceHost().player()->Playing());
        } else {
            // The expected range comes from the same rule the screen's play-along should follow.
            // With the lead voice it begins at the sentence itself, otherwise inside the
            // accompaniment part of the lesson sound.
            const auto range = playAlongRange(voice, !voice, r, first.start, first.start + first.length);
            ASSERT_TRUE(range);
            if (voice) EXPECT_EQ(range->from, first.start);
            else EXPECT_GE(range->from, r.accompStart);
            EXPECT_TRUE(c.voiceHost().player()->Playing());
            EXPECT_EQ(c.voiceHost().player()->PlayStart(), range->from);
            EXPECT_EQ(c.voiceHost().player()->PlayEnd(), range->to);
        }
        // What is heard while the learner speaks.
        const std::size_t from = c.listen.size();
        ASSERT_TRUE(c.runUntil([&] { return f.state() != kFollowTextSpeaking; }, 4000));
        int peak = 0;
        for (std::size_t i = from; i < c.listen.size(); ++i) peak = std::max(peak, std::abs(int(c.listen[i])));
        switch (k.heard) {
            // No samples may be added at all; silence sent to the device would fail too.
            case Heard::Nothing: EXPECT_EQ(c.listen.size(), from); break;
            case Heard::Accompaniment:  // the quiet tone alone, no voice in it
                EXPECT_GT(peak, 1000);
                EXPECT_LE(peak, 1600);
                break;
            case Heard::Sentence: EXPECT_GT(peak, 4000); break;
        }
        // The take after the lead voice gets no bonus.
        const int score = c.engine().run().LastScore;
        // Passing voice makes the expected award depend on the lead voice alone; the accompaniment
        // leaves it as it is without any lead.
        EXPECT_EQ(f.record().points, points + pointsMultiplier(3) * followTextPoints(score, voice, false));
        EXPECT_EQ(f.state(), kFollowTextLesson);
        EXPECT_EQ(f.cursor(), 2);
        f.click("Sti_Stop_7");
    }
}

// ---- Stop, fill, layout ----------------------------------------------------------------

TEST(FollowTextScreen, StopEndsTheRunMidTakeAndStartBeginsAgain) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    FollowText f(c);
    f.click("Sti_Start_7");
    ASSERT_TRUE(c.runUntil([&] { return f.state() == kFollowTextSpeaking; }));
    EXPECT_EQ(c.engine().run().ChartState, 2);
    f.click("Sti_Stop_7");
    f.expectStopped();
    EXPECT_FALSE(c.voiceHost().player()->Playing());
    f.expectIdleLights();
    // Nothing more happens: no score for the cut take, no next sentence.
    SimulatedAudio::run(200);
    EXPECT_EQ(f.state(), kStoppedState);
    EXPECT_EQ(f.study()[0].takeCount, 0);
    f.click("Sti_Start_7");
    EXPECT_EQ(f.cursor(), 1);
    EXPECT_EQ(f.state(), kFollowTextLesson);
    EXPECT_EQ(c.voiceHost().player()->PlayStart(), f.sentences()[0].start);
    // One entry for each press of Start, even though the first run was cut before it scored
    // anything.
    EXPECT_EQ(f.clearedRows.size(), 2u);
}

TEST(FollowTextScreen, OnlyTheEnglishTextIsFilled) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    FollowText f(c);
    apptest::click(f.s->Sti_Chinese_7());
    EXPECT_FALSE(c.state().Display.english);
    EXPECT_TRUE(c.state().Display.chinese);
    EXPECT_TRUE(f.s->displaysChinese());
    EXPECT_FALSE(f.s->Sti_English_7()->activeLight());
    EXPECT_TRUE(f.s->Sti_Chinese_7()->activeLight());
    f.click("Sti_Start_7");
    bool filled = false;
    ASSERT_TRUE(c.runUntil([&] {
        // Gathered over the whole of sentence 1, its lesson voice and its take, until sentence 2
        // begins. One fill at any poll would fail the test.
        filled |= f.s->filling();
        return f.state() == kFollowTextLesson && f.cursor() == 2;
    }, 6000));
    EXPECT_FALSE(filled);
    // Back to English in the run: the fill follows the voice again.
    apptest::click(f.s->Sti_English_7());
    EXPECT_FALSE(f.s->displaysChinese());
    // The same run goes on, so the choice of language must be looked at as the fill advances, not
    // only when Start is pressed.
    ASSERT_TRUE(c.runUntil([&] { return f.s->filling(); }, 400));
    f.click("Sti_Stop_7");
}

TEST(FollowTextScreen, ControlsSitAtTheirPlacesInBothLayouts) {
    const struct {
        QSize screen;
        // The tall layout gives all its extra 168 pixels (768 - 600) to the text box, and the rest
        // moves down by as much: the chart sits 5 below the box height and the main buttons 100
        // below the chart top.
        int boxHeight, chartTop, mainTop;
        const char* shot;
    } cases[] = {{QSize(800, 600), 258, 263, 363, "modes-screen7-reading.png"},
                 {QSize(1024, 768), 426, 431, 531, "modes-screen7-reading-tall.png"}};
    for (const auto& k : cases) {
        ModesClient c(1, 3.5, k.screen);
        REQUIRE_CLIENT(c);
        FollowText f(c);
        EXPECT_EQ(f.s->PBDisplay_7()->objectName(), QStringLiteral("PBDisplay_7"));
        EXPECT_EQ(f.s->PBDisplay_7()->geometry(), QRect(6, 4, 550, k.boxHeight));
        EXPECT_EQ(f.s->StiScrollbar_7()->objectName(), QStringLiteral("StiScrollbar_7"));
        EXPECT_EQ(f.s->StiScrollbar_7()->pos(), QPoint(556, 5));
        EXPECT_EQ(f.s->PnlWavChart_7()->geometry().top(), k.chartTop);
        // QRect::right() is x + width - 1, so the box at 6 with width 550 ends at 555. The chart
        // may not reach past it into the scroll bar's column, which begins at 556.
        EXPECT_LE(f.s->PnlWavChart_7()->geometry().right(), 555);
        EXPECT_EQ(f.button("Sti_Start_7")->y(), k.mainTop);
        EXPECT_EQ(f.button("Sti_Play_7")->caption(), QStringLiteral("回放"));
        // Nothing of the panel lies over another control.
        QWidget* panel = c.engine().host().panel(7);
        std::vector<QWidget*> shown{f.s->PBDisplay_7(), f.s->PnlWavChart_7(), f.s->Sti_English_7(), f.s->Sti_Chinese_7()};
        for (const char* name : {"Sti_Start_7", "Sti_Stop_7", "Sti_Compare_7", "Sti_Play_7", "Sti_RecLead_7"})
            shown.push_back(f.button(name));
        // Starting j at i + 1 compares each pair once and never a control with itself: 36 pairs
        // for the 9 controls.
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_LE(shown[i]->geometry().bottom(), panel->height()) << shown[i]->objectName().toStdString();
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << shown[i]->objectName().toStdString() << " " << shown[j]->objectName().toStdString();
        }
        // Mid-run: the second sentence being read by the learner.
        f.click("Sti_Start_7");
        ASSERT_TRUE(c.runUntil([&] { return f.cursor() == 2 && f.state() == kFollowTextSpeaking; }, 6000));
        SimulatedAudio::run(6);
        // The progress tick is called directly, so the fill in the picture does not depend on when
        // the window's timer last fired.
        c.engine().timerTick(WindowTimer::FollowTextProgress);
        c.learnerView().Redraw();
        EXPECT_GT(c.learnerView().Total(), 0);
        c.window->hideHint();
        saveShot(*c.window, k.shot);
        f.click("Sti_Stop_7");
    }
}

}  // namespace
}  // namespace zelk::modestest
