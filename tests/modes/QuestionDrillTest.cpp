// Screen 10, the question drill, in the real client over the simulated
// sound device: a section played, answered and submitted on its own, the
// marked look only on that section, Start replaying the section's span, the
// source-text part opening screen 1 at the section, Show key leaving the
// audio running, Stop and Submit.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>

#include "TestPaperDriver.h"
#include "controls/SkinScrollBar.h"
#include "modes/QuestionDrillScreen.h"

namespace zelk::modestest {
namespace {

struct Drill : TestPaperDriver<QuestionDrillScreen> {
    Drill() : TestPaperDriver(10) {}
    QPoint sectionPoint(int section, int part) {
        const PaperSection& sec = session().paper.sections[static_cast<std::size_t>(section - 1)];
        return QPoint(sec.x + part * PaperPlan::kSectionButtonW / 3 + 5, sec.y + 5);
    }
    void clickSection(int section, int part) {
        view->scrollBar()->setPosition(0);
        view->refresh();
        click(sectionPoint(section, part));
    }
    // Plays to the end; the bytes heard.
    std::size_t playOut() {
        const std::size_t before = c.playedBytes;
        SimulatedAudio::run(20000);
        return c.playedBytes - before;
    }
};

TEST(QuestionDrillScreen, SectionPlayedAnsweredAndSubmittedOnItsOwn) {
    Drill t;
    REQUIRE_CLIENT(t.c);
    ASSERT_TRUE(t.s);
    TestPaperClient& c = t.c;
    EXPECT_EQ(c.state().PracticeMode, ModeQuestionDrill);
    EXPECT_EQ(c.state().HintPage, 10);
    // Question 1 answered (wrongly) first, from Start.
    t.press("Sti_Start_10");
    EXPECT_EQ(t.session().currentQuestion, 1);
    typeText(t.box, "four");
    pressEnter(t.box);
    t.press("Sti_Stop_10");
    EXPECT_EQ(t.answer(1), "");  // Stop erases every answer
    t.press("Sti_Start_10");
    typeText(t.box, "four");
    pressEnter(t.box);
    t.session().answer(3) = "old";

    // Section 2's play part: its answers emptied, question 3 current, its sentence heard.
    t.clickSection(2, 0);
    EXPECT_EQ(c.state().ModeState, 1);
    EXPECT_TRUE(c.state().RunActive);
    EXPECT_EQ(t.session().drillSection, 2);
    EXPECT_EQ(t.session().currentQuestion, 3);
    EXPECT_EQ(t.answer(3), "");
    EXPECT_EQ(t.answer(1), "four");
    const Sentence& s3 = c.lesson().sentences[2];
    EXPECT_EQ(c.engine().playFromPos(), s3.start);
    EXPECT_EQ(c.engine().playToPos(), s3.start + s3.length);
    const std::size_t heard = t.playOut();
    EXPECT_NEAR(static_cast<double>(heard), s3.length, 4096);
    ASSERT_TRUE(t.box->isVisible());
    typeText(t.box, "by bus, every day");

    // Section 2's submit part: only its question marked and scored, no score shown.
    t.clickSection(2, 1);
    EXPECT_EQ(c.state().ModeState, 2);
    EXPECT_FALSE(c.state().RunActive);
    EXPECT_EQ(t.answer(3), "by bus, every day");
    EXPECT_EQ(gbkToUtf8(t.session().submitted[2]), "by bus, every day");
    EXPECT_EQ(gbkToUtf8(t.session().submitted[0]), "");
    EXPECT_EQ(t.awards, std::vector<int>{4});
    EXPECT_TRUE(t.s->scoreLabel()->text().isEmpty());
    // Question 1 keeps showing the typed (wrong) answer, without the red key.
    EXPECT_EQ(redShare(*t.view, t.view->blankRect(1)), 0.0);
    EXPECT_TRUE(t.s->button("Sti_Start_10")->isEnabled());

    // Start keeps the answers and shows question 1's in the box, so
    // submitting the whole paper marks question 1 too.
    t.awards.clear();
    t.press("Sti_Start_10");
    EXPECT_EQ(t.box->text(), "four");
    t.press("Sti_Handle_10");
    EXPECT_EQ(t.awards, (std::vector<int>{1, 4}));
    EXPECT_EQ(t.s->scoreLabel()->text(), QString::fromUtf8("总分：10   得分：3"));
    t.session().drillSection = 0;
    t.view->scrollBar()->setPosition(0);
    t.view->refresh();
    EXPECT_GT(redShare(*t.view, t.view->blankRect(1)), 0.0);
}

TEST(QuestionDrillScreen, StartAfterASectionReplaysItsSpanNotTheLesson) {
    Drill t;
    REQUIRE_CLIENT(t.c);
    t.clickSection(3, 0);
    t.playOut();
    t.clickSection(3, 1);
    t.press("Sti_Start_10");
    const Sentence& s5 = t.c.lesson().sentences[4];
    EXPECT_EQ(t.c.voiceHost().player()->PlayStart(), s5.start - s5.start % 2);
    EXPECT_NEAR(static_cast<double>(t.playOut()), s5.length, 4096);
    EXPECT_EQ(t.session().currentQuestion, 1);
}

TEST(QuestionDrillScreen, SourceTextPartShowsThePlaybackScreenAtTheSection) {
    Drill t;
    REQUIRE_CLIENT(t.c);
    t.mouse(QEvent::MouseMove, t.sectionPoint(2, 1));
    EXPECT_EQ(t.view->toolTip(), QString::fromUtf8("提交"));
    t.mouse(QEvent::MouseMove, t.sectionPoint(2, 2));
    EXPECT_EQ(t.view->toolTip(), QString::fromUtf8("原文"));
    t.clickSection(2, 2);
    EXPECT_EQ(t.c.state().PracticeMode, ModePlayback);
    EXPECT_EQ(t.c.state().HintPage, 1);
    EXPECT_EQ(t.c.engine().sentenceStartPos(), t.c.lesson().sentences[2].start);
}

TEST(QuestionDrillScreen, ShowKeyDuringPlaybackLeavesTheAudioRunning) {
    Drill t;
    REQUIRE_CLIENT(t.c);
    t.press("Sti_Start_10");
    SimulatedAudio::run(3);
    ASSERT_TRUE(t.c.voiceHost().player()->Playing());
    t.press("Sti_Ans_10");
    EXPECT_EQ(t.c.state().ModeState, 3);
    EXPECT_TRUE(t.s->button("Sti_Ans_10")->activeLight());
    EXPECT_FALSE(t.c.state().RunActive);
    EXPECT_TRUE(t.c.voiceHost().player()->Playing());
    EXPECT_FALSE(t.box->isVisible());
    t.view->refresh();
    saveShot(*t.c.window, "modes-screen10-key.png");
    t.press("Sti_Ans_10");
    EXPECT_EQ(t.c.state().ModeState, 0);
}

}  // namespace
}  // namespace zelk::modestest
