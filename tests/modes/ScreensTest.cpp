// Screens 1 and 2 in the real client over the simulated sound device: the
// whole lesson played, a clicked sentence looping, three sentences followed
// with AutoFollow (recorded, scored, played back and compared), AutoSpeed
// walking the speeds, the settings button's dialog, and screenshots.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QTimer>

#include "ScreenDriver.h"
#include "common/InterfaceScale.h"
#include "controls/SkinScrollBar.h"
#include "library/StudyRecords.h"
#include "modes/FollowSentenceScreen.h"
#include "modes/PlaybackScreen.h"
#include "textdisplay/TextLayout.h"
#include "waveform/WaveView.h"

namespace zelk::modestest {
namespace {

// Runs the playback screen, the follow-reading screen and the sound monitor dialog through their
// buttons and checks engine state, stored records and the buffers played. A test builds a
// ModesClient, skips if it is not ok, opens a screen by its mode number, then clicks and waits
// with runUntil for a state to be reached. On the follow-reading screen ModeState goes from 0
// (lesson voice) to 1 (waiting and recording), 2 (take played back) and 3 (lesson voice again),
// then returns to 1 under AutoFollow. Timer ticks are sometimes sent by hand, so a step happens
// without waiting for its timer.
QString memo(FollowSentenceScreen& s) { return s.MemoHint_2()->toPlainText(); }

TEST(PlaybackScreen, PlaysTheWholeLessonAndEndsWithTheRightLights) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    auto* s = c.engine().screenAs<PlaybackScreen>(1);
    ASSERT_TRUE(s);
    EXPECT_EQ(c.state().PracticeMode, ModePlayback);
    EXPECT_FALSE(s->Sti_Stop_1()->isEnabled());
    s->StiPlay1Click();
    EXPECT_TRUE(c.state().RunActive);
    EXPECT_FALSE(s->Sti_Play_1()->activeLight());
    EXPECT_TRUE(s->Sti_Stop_1()->isEnabled());
    EXPECT_TRUE(c.window->timer(WindowTimer::PlaybackProgress)->isActive());
    std::vector<std::int32_t> current;
    ASSERT_TRUE(c.runUntil([&] {
        const std::int32_t cur = c.engine().sentenceStartPos();
        // Negative positions mean that no sentence is current, and repeats are dropped, so the
        // list gains one entry per change of sentence.
        if (cur >= 0 && (current.empty() || current.back() != cur)) current.push_back(cur);
        return !c.state().RunActive;
    }, 5000));
    // PlayDoneMessage ended it: Play lit, Stop disabled, Timer1 off, resume point back at the start.
    EXPECT_TRUE(s->Sti_Play_1()->activeLight());
    EXPECT_FALSE(s->Sti_Stop_1()->isEnabled());
    EXPECT_FALSE(c.window->timer(WindowTimer::PlaybackProgress)->isActive());
    EXPECT_EQ(c.engine().run().PlaybackBase, 0);
    EXPECT_EQ(c.engine().sentenceStartPos(), -1);
    // Timer1 followed every sentence in order; all of the lesson was played.
    const auto& lesson = c.model->lesson;
    // Equal sizes together with equal starts rule out a skipped, repeated or reordered sentence.
    ASSERT_EQ(current.size(), lesson.sentences.size());
    for (std::size_t i = 0; i < current.size(); ++i) EXPECT_EQ(current[i], lesson.sentences[i].start);
    std::size_t bytes = 0;
    for (const Played& p : c.played) bytes += p.bytes;
    // The played total may differ from the lesson length by up to 8192 bytes.
    EXPECT_NEAR(double(bytes), double(c.model->library.lessons[0].record.lessonLength), 8192);
}

TEST(PlaybackScreen, PauseResumesOnAFourByteBoundary) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    auto* s = c.engine().screenAs<PlaybackScreen>(1);
    s->StiPlay1Click();
    SimulatedAudio::run(7);
    c.engine().timerTick(WindowTimer::PlaybackProgress);
    c.engine().timerTick(WindowTimer::PlaybackProgress);  // a repeated poll adds 1500 bytes: not a multiple of 4
    // The same button pauses a running lesson: RunActive goes off, but PlaybackHalted and a
    // nonzero PlaybackBase keep the place, and Stop stays enabled.
    s->StiPlay1Click();
    EXPECT_FALSE(c.state().RunActive);
    EXPECT_TRUE(c.engine().run().PlaybackHalted);
    EXPECT_GT(c.engine().run().PlaybackBase, 0);
    // The saved position must be a multiple of 4, because the next click hands it to the player
    // unchanged as its start.
    EXPECT_EQ(c.engine().run().PlaybackBase % 4, 0);
    EXPECT_TRUE(s->Sti_Stop_1()->isEnabled());
    const std::int32_t resume = c.engine().run().PlaybackBase;
    s->StiPlay1Click();
    EXPECT_EQ(c.voiceHost().player()->PlayStart(), resume);
    // Unlike a pause, Stop forgets the position, so the base returns to 0 and there is nothing
    // left to stop.
    s->StiStop1Click();
    EXPECT_EQ(c.engine().run().PlaybackBase, 0);
    EXPECT_FALSE(s->Sti_Stop_1()->isEnabled());
}

TEST(PlaybackScreen, AClickedSentenceLoopsUntilLoopIsSwitchedOff) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    auto* s = c.engine().screenAs<PlaybackScreen>(1);
    // Loop goes on before the sentence is clicked, so the run that the click starts already
    // repeats.
    s->StiCircle1Click();
    EXPECT_TRUE(s->Sti_Circle_1()->activeLight());
    QWidget* box = c.window->studyPanel(1)->findChild<QWidget*>(QStringLiteral("PbEnglish_1"));
    ASSERT_TRUE(box);
    const TextLayout& layout = c.engine().layout();
    // firstRun takes the sentence number counted from 1, while the sentences vector counts from 0;
    // sentence 2 here is therefore sentences[1] below.
    const TextRun& run = layout.pane(PaneEnglish).run(layout.firstRun(2, PaneEnglish));
    // Clicks three pixels inside the run's corner so that the hit falls on the sentence's text and
    // not on its border.
    apptest::click(box, QPoint(run.x + 3, run.y + 3));
    const Sentence& second = c.model->lesson.sentences[1];
    EXPECT_EQ(c.engine().playFromPos(), second.start);
    EXPECT_EQ(c.engine().playToPos(), second.start + second.length);
    EXPECT_TRUE(c.state().RunActive);
    EXPECT_EQ(c.voiceHost().player()->PlayStart(), second.start);
    // Three rounds of the sentence and it still plays.
    c.played.clear();
    // Adds up what was played since c.played was last cleared, which measures rounds in sentence
    // lengths.
    auto playedBytes = [&] {
        std::size_t n = 0;
        for (const Played& p : c.played) n += p.bytes;
        return n;
    };
    // A single pass yields about one sentence length, so passing three lengths proves that the
    // sentence was started again.
    ASSERT_TRUE(c.runUntil([&] { return playedBytes() > std::size_t(3 * second.length); }, 3000));
    EXPECT_TRUE(c.state().RunActive);
    EXPECT_EQ(c.state().ModeState, 0);
    s->StiCircle1Click();  // the current round ends, and that is all
    ASSERT_TRUE(c.runUntil([&] { return !c.state().RunActive; }, 3000));
    // Just over three lengths were played when the loop was switched off. Finishing that round
    // gives about four, so five leaves room for buffering but not for further rounds.
    EXPECT_LT(playedBytes(), std::size_t(5 * second.length));
    EXPECT_TRUE(s->Sti_Play_1()->activeLight());
}

TEST(PlaybackScreen, SpeedAndNoiseBarsActOnThePlayerAtOnce) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    SkinScrollBar* speed = c.window->toolPanel()->speed();
    EXPECT_EQ(speed->min(), -6);
    EXPECT_EQ(speed->max(), 6);
    // The bar's ends map to the slowest and fastest player speeds, and the player must show the
    // change without a run being started.
    speed->setPosition(-6);
    EXPECT_EQ(c.voiceHost().player()->PlaySpeed(), psVerySlow);
    speed->setPosition(6);
    EXPECT_EQ(c.voiceHost().player()->PlaySpeed(), psVeryFast);
    c.window->toolPanel()->noise()->setPosition(4);
    EXPECT_EQ(c.voiceHost().player()->NoiseMixVol, nv4);
    // The noise label stops the run and opens the noise window.
    c.engine().screenAs<PlaybackScreen>(1)->StiPlay1Click();
    QLabel* label = c.window->modes()->noiseLabel();
    ASSERT_TRUE(label);
    apptest::click(label);
    EXPECT_FALSE(c.state().RunActive);
    // Opening the noise window leaves the screen in the stopped state, not in the paused one that
    // a second click on Play gives.
    EXPECT_EQ(c.state().ModeState, kStoppedState);
    EXPECT_TRUE(c.window->modes()->noiseWindow()->isVisible());
}

// One sentence of screen 2 from its lesson voice to the comparison.
struct TakeSeen {
    int score = 0;
    QString label;
    bool takeHeld = false;
};

TEST(FollowSentenceScreen, FollowsThreeSentencesWithAutoFollow) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    c.window->ShowStudyScreen(ModeFollowSentence);
    auto* s = c.engine().screenAs<FollowSentenceScreen>(2);
    ASSERT_TRUE(s);
    EXPECT_EQ(memo(*s), QStringLiteral("请点击“开始”按钮。"));
    // Opening the screen attaches the shared lesson and learner views to this screen's own charts;
    // otherwise they would draw into another screen.
    EXPECT_EQ(c.lessonView().chart(), s->WavChart1_2());
    EXPECT_EQ(c.learnerView().chart(), s->WavChart2_2());
    s->toggleAutoFollow();
    s->toggleEnglish();  // English hidden: one more point per take
    // The toggle must reach the shared display state, since the points expected below count on
    // hidden English.
    EXPECT_FALSE(c.state().Display.english);
    emit s->button("Sti_Start_2")->clicked();
    EXPECT_TRUE(c.state().RunActive);
    EXPECT_EQ(c.state().ModeState, 0);
    // Nothing has been recorded yet, so both the current and the best score start at 0.
    EXPECT_EQ(s->LblScore_2()->text(), QStringLiteral("本句录音得分：0/120  最高得分：0/120"));
    EXPECT_EQ(memo(*s), QStringLiteral("正在播放原声"));
    EXPECT_EQ(s->PbSentenDisp_2()->english(), QStringLiteral("Good morning, Mister Black."));
    EXPECT_FALSE(s->button("Sti_Start_2")->activeLight());
    EXPECT_TRUE(s->button("Sti_Next_2")->isVisible());

    auto& study = c.model->lessonStudy.sentences;
    StudyRecord& record = c.model->library.lessons[0].study;
    // Points are compared with a running sum from the record's starting value, so the fixture may
    // begin with points already earned.
    const int pointsBefore = record.points;
    int expectPoints = pointsBefore;
    // Cleared after the start click and before the loop, so the list of rates checked at the end
    // covers this run.
    c.played.clear();
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        // ResumeSentence counts from 1 and must already name sentence k when its round begins.
        EXPECT_EQ(c.state().ResumeSentence, k);
        ASSERT_TRUE(c.runUntil([&] { return c.state().ModeState == 1; }));
        EXPECT_EQ(memo(*s), QStringLiteral("等待您的录音"));
        EXPECT_GT(c.lessonView().Total(), 0);
        // The voice host's reference length must equal the length of the lesson voice just drawn,
        // so that the take is measured against the same sentence.
        EXPECT_EQ(c.voiceHost().values().ReferenceLength, c.lessonView().Total());
        // ModeState 1 covers both waiting and recording; ChartState 2 tells them apart and comes
        // with the change of memo.
        ASSERT_TRUE(c.runUntil([&] { return c.engine().run().ChartState == 2; }));
        EXPECT_EQ(memo(*s), QStringLiteral("开始录音"));
        ASSERT_TRUE(c.runUntil([&] { return c.state().ModeState == 2; }));
        // Read as soon as state 2 is reached: the take has been scored by then, and the next round
        // will overwrite LastScore.
        const int score = c.engine().run().LastScore;
        EXPECT_GE(score, 1);
        EXPECT_LE(score, 120);
        const SentenceStudy& st = study[static_cast<std::size_t>(k - 1)];
        // This is the sentence's first take, so its best score is the score itself.
        EXPECT_EQ(st.bestScore, score);
        EXPECT_EQ(st.takeCount, 1);
        EXPECT_EQ(st.screenTakes[1], 1);
        EXPECT_EQ(s->LblScore_2()->text(), QString::fromStdString(followScoreText(score, score)));
        // Three sentences have multiplier 10, so a score of 80 with hidden English adds 10 * 3 =
        // 30. The sum ignores the cap in awardPoints, so the fixture's level must leave room for
        // three takes.
        expectPoints += pointsMultiplier(3) * followSentencePoints(score, false, true);
        EXPECT_EQ(record.points, expectPoints);
        EXPECT_EQ(memo(*s), QStringLiteral("正在播用户录音"));
        SegmentFile::Span span;
        // Slot 0 of the sentence's segments holds the take of this screen.
        ASSERT_TRUE(c.voiceHost().recorder()->GetSegment(st.segments[0], span));
        EXPECT_GT(span.end - span.start, 11025);  // the take was kept
        // After the take the lesson voice plays once more, so the learner hears both in turn.
        ASSERT_TRUE(c.runUntil([&] { return c.state().ModeState == 3; }));
        EXPECT_EQ(memo(*s), QStringLiteral("正在播放原声"));
        ASSERT_TRUE(c.runUntil([&] { return c.state().ModeState == 1; }));
        // Compared: AutoFollow waits two seconds for a new take.
        EXPECT_EQ(memo(*s), QStringLiteral("您可以重录本句声音"));
        EXPECT_TRUE(c.window->timer(WindowTimer::StepPause)->isActive());
        EXPECT_TRUE(s->button("Sti_Compare_2")->isEnabled());
        // The recorder already listens during the pause, so a repeated take can begin at once.
        EXPECT_TRUE(c.voiceHost().recorder()->Recording());
        c.engine().timerTick(WindowTimer::StepPause);  // nobody spoke: the next sentence
    }
    EXPECT_EQ(c.state().ResumeSentence, 1);  // wrapped past the last sentence
    // The average of the best scores, stored and shown.
    int sum = 0;
    for (const auto& st : study) sum += st.bestScore;
    EXPECT_EQ(record.scoreSum, sum);
    // The average is cut to a whole number: best scores of 80, 81 and 90 add up to 251 and give
    // 83.
    EXPECT_EQ(record.averageScore, sum / 3);
    EXPECT_EQ(c.window->scoreStrip()->findChildren<QLabel*>().size() > 0, true);
    bool averageShown = false;
    // The label is looked up by its text, so one match in the strip is enough and its place does
    // not matter.
    for (QLabel* l : c.window->scoreStrip()->findChildren<QLabel*>())
        averageShown |= l->text() == QStringLiteral("录音平均得分：%1").arg(sum / 3);
    EXPECT_TRUE(averageShown);

    // What was heard, in order: per sentence the lesson voice, the take, the lesson voice again.
    std::vector<std::uint32_t> runs;
    for (const Played& p : c.played)
        if (runs.empty() || runs.back() != p.rate) runs.push_back(p.rate);
    // Lesson voice plays at 22050 and takes at 11025. The second lesson voice of one sentence and
    // the first of the next merge into one run, so three sentences give seven entries, not nine.
    const std::vector<std::uint32_t> expected = {22050, 11025, 22050, 11025, 22050, 11025, 22050};
    EXPECT_EQ(runs, expected);
    writeWav(fs::path(apptest::screenshotDir()) / "follow-three-sentences.wav", 22050, c.listen);

    // Stop must clear the memo and the score line and end the recording, which was still waiting
    // for a take when the loop finished.
    emit s->button("Sti_Stop_2")->clicked();
    EXPECT_FALSE(c.state().RunActive);
    EXPECT_EQ(c.state().ModeState, kStoppedState);
    EXPECT_TRUE(memo(*s).isEmpty());
    EXPECT_TRUE(s->LblScore_2()->text().isEmpty());
    EXPECT_FALSE(c.voiceHost().recorder()->Recording());
}

TEST(FollowSentenceScreen, AutoSpeedWalksTheSpeedsThenTheNextSentenceStartsSlowest) {
    ModesClient c(14, 5.5);
    REQUIRE_CLIENT(c);
    c.window->ShowStudyScreen(ModeFollowSentence);
    auto* s = c.engine().screenAs<FollowSentenceScreen>(2);
    s->toggleAutoSpeed();
    // The screen's toggle keeps the rule tested for ModeOptions: AutoSpeed also switches
    // AutoFollow on and lights its button.
    EXPECT_TRUE(c.engine().options().AutoFollow);
    EXPECT_TRUE(s->button("Sti_AutoFollow_2")->activeLight());
    SkinScrollBar* speed = c.window->toolPanel()->speed();
    emit s->button("Sti_Start_2")->clicked();
    // The first speed is noted right after the start, because the callback below only sees later
    // returns to state 0.
    std::vector<int> speeds{speed->position()};
    int lastState = 0;
    ASSERT_TRUE(c.runUntil([&] {
        const int st = c.state().ModeState;
        // A new round shows as a change from another state back to 0. Testing the change, not the
        // state, gives one entry per round however often the callback runs.
        if (st == 0 && lastState != 0) speeds.push_back(speed->position());
        lastState = st;
        // State 1 also occurs in each round while a take is awaited; only with StepPause running
        // is the walk through the speeds over.
        return st == 1 && c.window->timer(WindowTimer::StepPause)->isActive();
    }, 40000));
    std::vector<int> expected;
    for (int p = -6; p <= 6; ++p) expected.push_back(p);
    EXPECT_EQ(speeds, expected);
    EXPECT_EQ(c.voiceHost().player()->PlaySpeed(), psVeryFast);
    // One take for each position from -6 to 6 makes 13, all counted on the first sentence.
    EXPECT_EQ(c.model->lessonStudy.sentences[0].takeCount, 13);
    // The pause ending moves on to sentence 2 and sets bar and player back to the slowest speed,
    // so each sentence can walk the full range.
    c.engine().timerTick(WindowTimer::StepPause);
    EXPECT_EQ(c.state().ResumeSentence, 2);
    EXPECT_EQ(speed->position(), -6);
    EXPECT_EQ(c.voiceHost().player()->PlaySpeed(), psVerySlow);
}

// Opens the sound monitor while act does what the learner would in the modal dialog.
int openSettingsDoing(ModeHookup* h, const std::function<void(SoundMonitorDialog&)>& act) {
    QObject scope;  // the connection ends with the call
    QObject::connect(h, &ModeHookup::soundMonitorShown, &scope, [&act](SoundMonitorDialog* d) { act(*d); });
    // The dialog is modal, so this call returns only once it closes. The connection must exist
    // before it, and act has to end with Ok or Cancel.
    return h->openSettings();
}

TEST(SoundMonitor, SettingsButtonOkKeepsAndCancelRestoresTheThresholds) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    c.window->ShowStudyScreen(ModeFollowSentence);
    ModeHookup* h = c.window->modes();
    EXPECT_EQ(openSettingsDoing(h,
                                [](SoundMonitorDialog& d) {
                                    d.StiScrollbar1()->setPosition(800);
                                    d.StiScrollbar2()->setPosition(1500);
                                    d.StiOkClick();
                                }),
              QDialog::Accepted);
    EXPECT_EQ(c.model->settings.voiceThreshold, 800);
    // The second bar works in milliseconds but the setting stores tenths of a second: 1500 becomes
    // 15.
    EXPECT_EQ(c.model->settings.silenceTenths, 15);
    EXPECT_EQ(c.voiceHost().values().DetectionEnergy, 800);
    EXPECT_EQ(c.state().PracticeMode, ModeFollowSentence);
    // After the dialog closes, the learner view must be attached to this screen's chart again.
    EXPECT_EQ(c.learnerView().chart(), c.engine().screenAs<FollowSentenceScreen>(2)->WavChart2_2());
    EXPECT_EQ(openSettingsDoing(h,
                                [](SoundMonitorDialog& d) {
                                    d.StiScrollbar1()->setPosition(3000);
                                    // Test is pressed with the bar at 3000, so Cancel has
                                    // something to undo: the voice host must return to 800 and the
                                    // recorder must stop.
                                    d.StiTestClick();
                                    d.StiCancelClick();
                                }),
              QDialog::Rejected);
    EXPECT_EQ(c.model->settings.voiceThreshold, 800);
    EXPECT_EQ(c.voiceHost().values().DetectionEnergy, 800);
    // The stored 15 tenths come back as 1500 ms in the voice host.
    EXPECT_EQ(c.voiceHost().values().DetectionLastMs, 1500);
    EXPECT_FALSE(c.voiceHost().recorder()->Recording());
}

TEST(SoundMonitor, InterfaceScaleChoiceIsStoredByOkAndKeptByCancel) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    c.window->ShowStudyScreen(ModeFollowSentence);
    ModeHookup* h = c.window->modes();
    // Opens the dialog, picks a scale by its value and closes it with Ok or Cancel; the result is
    // then read from the application directory.
    auto choose = [&](int choice, bool ok) {
        openSettingsDoing(h, [choice, ok](SoundMonitorDialog& d) {
            auto* box = d.Panel1()->findChild<QComboBox*>(QStringLiteral("ComboBox_InterfaceScale"));
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->isVisible());
            EXPECT_EQ(box->count(), 5);
            // findData looks for the stored value, so the test does not depend on the order of the
            // entries.
            box->setCurrentIndex(box->findData(choice));
            if (ok) d.StiOkClick();
            else d.StiCancelClick();
        });
    };
    // With nothing chosen yet, reading the scale gives the fit-to-screen value.
    EXPECT_EQ(readInterfaceScale(c.model->appDir), kScaleFitScreen);
    choose(150, true);
    EXPECT_EQ(readInterfaceScale(c.model->appDir), 150);
    // Cancel must leave the 150 stored before, even though 200 was selected in the box.
    choose(200, false);
    EXPECT_EQ(readInterfaceScale(c.model->appDir), 150);
    openSettingsDoing(h, [](SoundMonitorDialog& d) {  // the box shows the stored choice
        auto* box = d.Panel1()->findChild<QComboBox*>(QStringLiteral("ComboBox_InterfaceScale"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->currentText(), QStringLiteral("150%"));
        d.StiCancelClick();
    });
}

// Screen 1's panes in the window's real layout: on a 1024x768 screen the
// boxes take the tall heights, the switches sit in the lower toggle rows and
// the bar has the tall track; on 800x600 everything stays as designed for it.
TEST(PlaybackScreen, PanesFollowTheWindowsLayout) {
    // The boxes start at y 4 and the first switch lies 20 below their end: 4 + 331 + 20 = 355, and
    // 4 + 499 + 20 = 523 on the tall screen.
    const struct {
        QSize screen;
        int height, switchTop, track;
        const char* shot;
    } cases[] = {{QSize(800, 600), 331, 355, 298, "modes-screen1-normal.png"},
                 {QSize(1024, 768), 499, 523, 460, "modes-screen1-tall.png"}};
    for (const auto& k : cases) {
        // Each case builds a new client, because the screen size is given at construction.
        ModesClient c(1, 3.5, k.screen);
        REQUIRE_CLIENT(c);
        // The panes' controls by their names (the shell's own switches of the
        // same names stay hidden).
        QWidget* panel = c.engine().host().panel(1);
        ASSERT_NE(panel, nullptr);
        // Returns the first control of that name that is not hidden, or null if there is none,
        // which the assertion below catches.
        auto shown = [panel](const char* name) -> QWidget* {
            for (QWidget* w : panel->findChildren<QWidget*>(QString::fromLatin1(name)))
                if (!w->isHidden()) return w;
            return nullptr;
        };
        QWidget* english = shown("PbEnglish_1");
        QWidget* chinese = shown("PbChinese_1");
        QWidget* englishSwitch = shown("Sti_English_1");
        QWidget* chineseSwitch = shown("Sti_Chinese_1");
        auto* bar = panel->findChild<SkinScrollBar*>(QStringLiteral("StiScrollbar_1"));
        ASSERT_TRUE(english && chinese && englishSwitch && chineseSwitch && bar);
        EXPECT_EQ(english->geometry(), QRect(6, 4, 300, k.height));
        EXPECT_EQ(chinese->geometry(), QRect(336, 4, 220, k.height));
        EXPECT_EQ(englishSwitch->pos(), QPoint(516, k.switchTop));
        EXPECT_EQ(chineseSwitch->pos(), QPoint(516, k.switchTop + 20));
        EXPECT_EQ(bar->pictureScroll().height(), k.track);
        // The study panel is as high as its background: the boxes and switches fit in it.
        EXPECT_LE(english->geometry().bottom(), panel->height()) << panel->height();
        EXPECT_LE(chineseSwitch->geometry().bottom(), panel->height()) << panel->height();
        c.window->hideHint();
        saveShot(*c.window, k.shot);
    }
}

TEST(Screenshots, PlaybackAndFollowReadingMidTake) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    auto* p = c.engine().screenAs<PlaybackScreen>(1);
    p->StiPlay1Click();
    // Waits for sentence 2 to become current, so the picture shows a lesson already under way.
    ASSERT_TRUE(c.runUntil([&] { return c.engine().sentenceStartPos() == c.model->lesson.sentences[1].start; }));
    SimulatedAudio::run(4);
    // The device was moved on by hand, so the progress tick is sent by hand too and the screen
    // catches up before the picture is taken.
    c.engine().timerTick(WindowTimer::PlaybackProgress);
    c.window->hideHint();
    saveShot(*c.window, "modes-screen1-playing.png");
    p->StiStop1Click();

    c.window->ShowStudyScreen(ModeFollowSentence);
    auto* s = c.engine().screenAs<FollowSentenceScreen>(2);
    emit s->button("Sti_Start_2")->clicked();
    ASSERT_TRUE(c.runUntil([&] { return c.engine().run().ChartState == 2; }));
    SimulatedAudio::run(5);
    c.engine().timerTick(WindowTimer::SentenceProgress);
    // Both charts are redrawn explicitly so that their totals and the screenshot include the
    // latest sound.
    c.lessonView().Redraw();
    c.learnerView().Redraw();
    EXPECT_GT(c.lessonView().Total(), 0);
    EXPECT_GT(c.learnerView().Total(), 0);
    EXPECT_GT(s->PbSentenDisp_2()->fill(), 0);
    c.window->hideHint();
    saveShot(*c.window, "modes-screen2-mid-take.png");
}

}  // namespace
}  // namespace zelk::modestest

namespace zelk::modestest {
namespace {

// The scored take is drawn under the lesson voice: the learner chart starts
// at the take's alignment, keeps its width, and stays there while the take
// plays back (the drawing would otherwise jump back to its start).
TEST(FollowSentenceScreen, LearnerChartStartsAtTheTakesAlignment) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    c.window->ShowStudyScreen(ModeFollowSentence);
    auto* s = c.engine().screenAs<FollowSentenceScreen>(2);
    emit s->button("Sti_Start_2")->clicked();
    ASSERT_TRUE(c.runUntil([&] { return c.state().ModeState == 2; }));
    // The offset is read at state 2, once the take has been scored; -1 would mean that no
    // alignment was found.
    const std::int32_t offset = c.engine().run().AlignOffset;
    ASSERT_NE(offset, -1);
    EXPECT_EQ(offset % 200, 0);
    // The take begins with the recorder's pre-roll, so the sentence lines up after its start.
    EXPECT_GT(offset, 0);
    SegmentFile::Span span;
    ASSERT_TRUE(c.voiceHost().recorder()->GetSegment(c.model->lessonStudy.sentences[0].segments[0], span));
    // The take's length is converted to the lesson's rate, and 250 * 88 = 22000 such units make
    // one axis unit: a length of 22000 at a ratio of 2 spans 2.0.
    const double width = (span.end - span.start) * c.voiceHost().rateRatio() / 250.0 / 88.0;
    // A reference, not a copy, so the checks after later states read the axis as it is then.
    const ChartAxis& axis = c.learnerView().model()->Bottom;
    EXPECT_DOUBLE_EQ(axis.Minimum, FollowSentenceScreen::alignedStart(offset));
    EXPECT_NEAR(axis.Range(), width, 1e-9);
    EXPECT_DOUBLE_EQ(FollowSentenceScreen::alignedStart(11000), 1.0);  // half a second of lesson voice
    // The lesson chart is not moved.
    EXPECT_DOUBLE_EQ(c.lessonView().model()->Bottom.Minimum, 0);
    ASSERT_TRUE(c.runUntil([&] { return c.state().ModeState == 3; }));
    EXPECT_GT(c.learnerView().Total(), 0);
    // Start and width are checked again in state 3, after the take has played, because that
    // playback draws into the same chart.
    EXPECT_DOUBLE_EQ(axis.Minimum, FollowSentenceScreen::alignedStart(offset));
    EXPECT_NEAR(axis.Range(), width, 1e-9);
    // Compare plays the take in a view of its own length from 0.
    ASSERT_TRUE(c.runUntil([&] { return memo(*s).isEmpty(); }));
    // Without AutoFollow the round ends with an empty memo. Compare then replays the take on its
    // own, so the axis drops the alignment and starts at 0.
    s->StiCompare2Click();
    ASSERT_TRUE(c.runUntil([&] { return c.state().ModeState == 3; }));
    EXPECT_DOUBLE_EQ(axis.Minimum, 0);
}

}  // namespace
}  // namespace zelk::modestest
