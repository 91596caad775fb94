// What the shell's operations do to the screens in the real client: the
// score strip at lesson entry, StopCurrentRun's clean-up of the screen in
// front and ResetScreens' answer marks.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>

#include "ScreenDriver.h"
#include "modes/FollowSentenceScreen.h"
#include "modes/PlaybackScreen.h"
#include "modes/QuestionScreen.h"
#include "waveform/WaveView.h"

namespace zelk::modestest {
namespace {

// Looks the label up by object name below the score strip; a missing label gives "(none)", so the
// comparison fails with readable text instead of dereferencing null.
QString stripLabel(ModesClient& c, const char* name) {
    auto* l = c.window->scoreStrip()->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("(none)");
}

TEST(ScoreStrip, LessonEntryShowsPointsOfTheMaximumAndTheAverageRecordingScore) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    c.window->ReturnToBookList();
    // A reference into the model, so the values set here are in place before EnterLesson fills the
    // strip. CurrentLesson counts from 1: lesson 1 is lessons[0].
    StudyRecord& r = c.model->library.lessons[0].study;
    r.points = 837;
    r.level = 3000;
    r.averageScore = 56;
    c.state().CurrentLesson = 1;
    c.window->EnterLesson();
    EXPECT_EQ(stripLabel(c, "LblScore_CurBok"), QStringLiteral("837/3000"));
    EXPECT_EQ(stripLabel(c, "LblScore_Record"), QStringLiteral("录音平均得分：56"));
    // Points awarded later keep the same form.
    c.engine().AwardPoints(0);
    // Zero points leave the total at 837, so the text can differ only if the award path writes it
    // in another form.
    EXPECT_EQ(stripLabel(c, "LblScore_CurBok"), QStringLiteral("837/3000"));
}

TEST(StopCurrentRun, ScreenTwoLosesItsChartsHintAndScore) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    ScreenDriver<FollowSentenceScreen> d(c, 2, {2}, 0, 0);
    d.click("Sti_Start_2");
    ASSERT_TRUE(c.runUntil([&] { return c.state().ModeState == 1; }, 1000));
    // These checks make sure there is something to clear; without them the empty values expected
    // after StopCurrentRun would also pass on a screen that was never filled.
    ASSERT_GT(c.lessonView().Total(), 0);
    ASSERT_FALSE(d.s->MemoHint_2()->toPlainText().isEmpty());
    ASSERT_FALSE(d.s->LblScore_2()->text().isEmpty());
    c.window->StopCurrentRun();
    EXPECT_EQ(c.lessonView().Total(), 0);
    EXPECT_EQ(c.learnerView().Total(), 0);
    EXPECT_TRUE(d.s->MemoHint_2()->toPlainText().isEmpty());
    EXPECT_TRUE(d.s->LblScore_2()->text().isEmpty());
    EXPECT_FALSE(c.state().RunActive);
    EXPECT_TRUE(d.button("Sti_Start_2")->activeLight());
}

TEST(StopCurrentRun, QuestionScreensLoseTheirHintAndSwitchesHideTheRightMark) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    // One client serves all three screens. Each pass ends on screen 1, so the next one again
    // enters its question screen from another screen.
    for (int mode : {3, 4, 5}) {
        c.window->ShowStudyScreen(mode);
        c.window->hideHint();
        auto* s = c.engine().screenAs<QuestionScreen>(mode);
        ASSERT_TRUE(s) << mode;
        apptest::click(s->control(StudyControl::Start));
        ASSERT_FALSE(s->LblHint()->text().isEmpty()) << mode;
        c.window->StopCurrentRun();
        EXPECT_TRUE(s->LblHint()->text().isEmpty()) << mode;
        EXPECT_FALSE(c.state().RunActive) << mode;
        // The right mark shown, then another screen: it is hidden again.
        auto* right = c.window->studyPanel(mode)->findChild<QLabel*>(QStringLiteral("PaintBox_Right_%1").arg(mode));
        ASSERT_TRUE(right) << mode;
        // Shown directly rather than by answering a question, so the check depends only on the
        // screen switch.
        right->show();
        c.window->ShowStudyScreen(1);
        // isVisibleTo ignores whether the panel itself is on screen. Plain isVisible is false for
        // every child of a hidden panel and would pass even if the mark had been left shown.
        EXPECT_FALSE(right->isVisibleTo(c.window->studyPanel(mode))) << mode;
    }
}

TEST(StopCurrentRun, ScreenOneGoesBackToTheLessonStart) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    auto* s = c.engine().screenAs<PlaybackScreen>(1);
    // The same click handler starts, pauses and starts again, so the order of the three calls in
    // this test matters.
    s->StiPlay1Click();
    // sentences counts from 0, so this waits until playback has moved on to the second sentence.
    ASSERT_TRUE(c.runUntil([&] { return c.engine().sentenceStartPos() == c.model->lesson.sentences[1].start; }));
    s->StiPlay1Click();  // paused in the second sentence
    // The base must be above 0 here, or finding 0 after StopCurrentRun would prove nothing.
    ASSERT_GT(c.engine().run().PlaybackBase, 0);
    c.window->StopCurrentRun();
    EXPECT_EQ(c.engine().run().PlaybackBase, 0);
    EXPECT_EQ(c.engine().run().SentenceCursor, 1);
    EXPECT_FALSE(s->Sti_Stop_1()->isEnabled());
    s->StiPlay1Click();
    // The new run plays from position 0, not from where the second sentence was paused.
    EXPECT_EQ(c.voiceHost().player()->PlayStart(), 0);
}

}  // namespace
}  // namespace zelk::modestest
