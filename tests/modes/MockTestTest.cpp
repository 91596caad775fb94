// Screen 9, the mock test, in the real client over the simulated sound
// device: the whole test played section by section with its countdowns,
// answers typed and clicked, the submit by itself after the last section,
// the score and points, the key; Stop and Show key; the paper's drawing.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>

#include "TestPaperDriver.h"
#include "controls/SkinScrollBar.h"
#include "modes/MockTestScreen.h"
#include "modes/QuestionDrillScreen.h"
#include "textdisplay/DictPanel.h"

namespace zelk::modestest {
namespace {

struct MockTest : TestPaperDriver<MockTestScreen> {
    int pauses = 0;
    std::size_t bytesAtPause = 0;

    MockTest() : TestPaperDriver(9) {}
    QString label() { return s->Label_Timer5()->text(); }
    // Ticks of the answer clock, counting the silences before a section is
    // heard again as they begin.
    void tick() {
        const bool waiting = s->flow().replayWait() > 0;
        c.tick();
        if (!waiting && s->flow().replayWait() > 0) {
            ++pauses;
            bytesAtPause = c.playedBytes;
        }
    }
    template <typename F>
    bool tickUntil(F cond, int maxTicks = 4000) {
        for (int i = 0; i < maxTicks && !cond(); ++i) tick();
        return cond();
    }
};

TEST(MockTestScreen, WholeTestSectionBySectionWithCountdownsThenSubmitsByItself) {
    MockTest t;
    REQUIRE_CLIENT(t.c);
    ASSERT_TRUE(t.s);
    TestPaperClient& c = t.c;
    EXPECT_EQ(c.state().PracticeMode, ModeMockTest);
    EXPECT_EQ(c.state().ModeState, 0);
    EXPECT_TRUE(t.s->button("Sti_Start_9")->isEnabled());
    EXPECT_FALSE(t.s->button("Sti_Stop_9")->isEnabled());
    EXPECT_FALSE(t.s->button("Sti_Handle_9")->isEnabled());
    EXPECT_TRUE(t.view->scrollBar()->isVisible());
    EXPECT_FALSE(t.box->isVisible());

    t.press("Sti_Start_9");
    EXPECT_EQ(c.state().ModeState, 1);
    EXPECT_TRUE(c.state().RunActive);
    EXPECT_TRUE(c.window->timer(WindowTimer::AnswerClock)->isActive());
    EXPECT_EQ(c.window->timer(WindowTimer::AnswerClock)->interval(), 500);
    EXPECT_FALSE(t.s->button("Sti_Start_9")->isEnabled());
    EXPECT_TRUE(t.s->button("Sti_Handle_9")->isEnabled());
    ASSERT_TRUE(t.box->isVisible());
    EXPECT_EQ(t.box->geometry().topLeft(), t.view->blankRect(1).topLeft());

    // Question 1 typed, 2 chosen by its letter, 3 typed in lower case.
    typeText(t.box, "three");
    pressEnter(t.box);
    EXPECT_EQ(t.answer(1), "three");
    EXPECT_EQ(t.session().currentQuestion, 2);
    typeText(t.box, "b");
    EXPECT_EQ(t.box->text(), "B");
    pressEnter(t.box);
    typeText(t.box, "by bus, every day");
    pressEnter(t.box);
    // Question 4 lies below the box: the paper scrolls it to the middle.
    EXPECT_EQ(t.session().currentQuestion, 4);
    EXPECT_GT(t.view->scrollBar()->position(), 0);
    EXPECT_TRUE(t.box->isVisible());
    typeText(t.box, "ten");  // wrong, and left in the box: Submit stores it

    // Section 1 plays to the end of sentence 2, then counts 10 seconds down.
    std::vector<QString> shown;
    ASSERT_TRUE(t.tickUntil([&] { return t.session().clock.currentSection == 2; }));
    EXPECT_GE(c.playedBytes, static_cast<std::size_t>(c.sentenceEnd(2)));
    EXPECT_TRUE(c.engine().run().PlaybackHalted);
    ASSERT_TRUE(t.tickUntil([&] {
        if (shown.empty() || shown.back() != t.label()) shown.push_back(t.label());
        return t.session().clock.countdown == 0 && t.label().isEmpty() && shown.size() > 1;
    }));
    std::vector<QString> expected;
    for (int k = 9; k >= 0; --k) expected.push_back(QString::fromUtf8("等待答题 %1 秒").arg(k));
    expected.push_back(QString());
    EXPECT_EQ(std::vector<QString>(shown.begin() + 1, shown.end()), expected);
    EXPECT_FALSE(c.engine().run().PlaybackHalted);  // resumed just after section 1

    // Section 2: sentence 3, its prompt, two seconds of silence, sentence 3 again, no countdown.
    ASSERT_TRUE(t.tickUntil([&] { return t.pauses == 1; }));
    EXPECT_EQ(c.engine().run().PlaybackBase, c.lesson().sentences[2].start);
    const std::size_t atReplay = t.bytesAtPause;
    ASSERT_TRUE(t.tickUntil([&] { return t.session().clock.currentSection == 3; }));
    const std::size_t again = c.playedBytes - atReplay;
    EXPECT_GE(again, static_cast<std::size_t>(c.lesson().sentences[2].length));
    EXPECT_LT(again, static_cast<std::size_t>(c.lesson().sentences[2].length) + 22050);  // not the prompt again
    EXPECT_EQ(c.engine().run().PlaybackBase, c.sentenceEnd(4) + 1);
    t.tick();
    EXPECT_TRUE(t.label().isEmpty());  // 0 seconds: no countdown
    EXPECT_EQ(t.pauses, 1);

    // Section 3 counts 5 seconds down, then the test is submitted by itself.
    ASSERT_TRUE(t.tickUntil([&] { return t.label() == QString::fromUtf8("等待答题 4 秒"); }));
    ASSERT_TRUE(t.tickUntil([&] { return c.state().ModeState == 2; }, 20));
    EXPECT_FALSE(c.window->timer(WindowTimer::AnswerClock)->isActive());
    EXPECT_FALSE(c.state().RunActive);
    EXPECT_EQ(t.label(), QString::fromUtf8("总分：10   得分：7"));
    EXPECT_EQ(t.awards, (std::vector<int>{4, 4, 4, 1}));
    EXPECT_EQ(gbkToUtf8(t.session().submitted[3]), "ten");
    EXPECT_EQ(t.session().currentQuestion, 0);
    EXPECT_FALSE(t.box->isVisible());
    EXPECT_TRUE(t.s->button("Sti_Start_9")->isEnabled());

    // The key: lit, answers kept; again: back to the paper.
    t.press("Sti_Ans_9");
    EXPECT_EQ(c.state().ModeState, 3);
    EXPECT_TRUE(t.s->button("Sti_Ans_9")->activeLight());
    EXPECT_EQ(t.answer(1), "three");
    t.press("Sti_Ans_9");
    EXPECT_EQ(c.state().ModeState, 0);
    EXPECT_FALSE(t.s->button("Sti_Ans_9")->activeLight());
}

// Each section that comes up brings its questions into view with the answer
// box on the first of them; the key stays closed until the test is started.
TEST(MockTestScreen, ThePaperFollowsTheSectionBeingAnsweredAndTheKeyWaitsForTheTest) {
    MockTest t;
    REQUIRE_CLIENT(t.c);
    TestPaperClient& c = t.c;
    EXPECT_FALSE(t.s->button("Sti_Ans_9")->isEnabled());
    t.press("Sti_Start_9");
    EXPECT_TRUE(t.s->button("Sti_Ans_9")->isEnabled());
    EXPECT_EQ(t.view->scrollBar()->position(), 0);
    auto inView = [&](int question) {
        const QRect b = t.view->blankRect(question).translated(0, -t.view->scrollOffset());
        return b.top() >= 0 && b.bottom() < t.view->height();
    };
    struct Step {
        int section, question;
    };
    for (const Step k : {Step{2, 3}, Step{3, 4}}) {
        SCOPED_TRACE(k.section);
        ASSERT_TRUE(t.tickUntil([&] {
            return t.session().clock.currentSection == k.section && !c.engine().run().PlaybackHalted &&
                   t.session().clock.countdown == 0 && t.pauses == (k.section == 2 ? 0 : 1);
        }));
        EXPECT_EQ(t.session().currentQuestion, k.question);
        EXPECT_TRUE(inView(k.question));
        EXPECT_TRUE(t.box->isVisible());
        EXPECT_EQ(t.box->geometry().top(), t.view->blankRect(k.question).top() - t.view->scrollOffset());
    }
    t.s->StiStop9Click();
}

TEST(MockTestScreen, ChoicesByLetterAndByClickBlanksByClick) {
    MockTest t;
    REQUIRE_CLIENT(t.c);
    t.s->StiStart9Click();
    const PaperQuestion q2 = t.session().paper.questions[1];
    const QPoint mark2 = QPoint(q2.x + q2.choices[1].dx + 7, q2.y + q2.choices[1].dy + 7);
    const QPoint mark1 = QPoint(q2.x + q2.choices[0].dx + 7, q2.y + q2.choices[0].dy + 7);
    // A click on question 2's blank makes it current.
    t.click(t.view->blankRect(2).center());
    EXPECT_EQ(t.session().currentQuestion, 2);
    EXPECT_EQ(t.box->geometry().topLeft(), t.view->blankRect(2).topLeft());
    typeText(t.box, "b");
    EXPECT_EQ(t.box->text(), "B");
    EXPECT_EQ(t.answer(2), "B");
    EXPECT_GT(darkness(*t.view, mark2), 200);  // the selected mark
    EXPECT_LT(darkness(*t.view, mark1), 100);
    typeText(t.box, "d");  // no choice D
    EXPECT_EQ(t.box->text(), "");
    // The text of choice C selects it.
    const PaperElement& c3 = t.session().paper.elements[static_cast<std::size_t>(q2.choices[2].element - 1)];
    t.click(QPoint(c3.x + 10, c3.y + 5));
    EXPECT_EQ(t.answer(2), "C");
    EXPECT_EQ(t.box->text(), "C");
    // Clicking question 1's blank stores the box into question 2 first.
    t.box->setText("C");
    t.click(t.view->blankRect(1).center());
    EXPECT_EQ(t.session().currentQuestion, 1);
    EXPECT_EQ(t.answer(2), "C");
    // Enter's release does not empty the next question's box.
    t.click(t.view->blankRect(1).center());
    pressEnter(t.box);
    EXPECT_EQ(t.session().currentQuestion, 2);
    EXPECT_EQ(t.box->text(), "C");
    // Tab lands on a catcher, which acts as Enter and gives the focus back.
    QFocusEvent tab(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(t.view->tabCatchers()[0], &tab);
    EXPECT_EQ(t.session().currentQuestion, 3);
    EXPECT_EQ(t.answer(2), "C");
    t.s->StiStop9Click();
}

TEST(MockTestScreen, StopErasesTheAnswersShowKeyKeepsThem) {
    MockTest t;
    REQUIRE_CLIENT(t.c);
    t.s->StiStart9Click();
    typeText(t.box, "three");
    pressEnter(t.box);
    t.press("Sti_Ans_9");
    EXPECT_EQ(t.c.state().ModeState, 3);
    EXPECT_FALSE(t.c.window->timer(WindowTimer::AnswerClock)->isActive());
    EXPECT_EQ(t.answer(1), "three");
    t.s->StiStart9Click();  // begins afresh
    EXPECT_EQ(t.answer(1), "");
    typeText(t.box, "three");
    pressEnter(t.box);
    t.press("Sti_Stop_9");
    EXPECT_EQ(t.c.state().ModeState, 0);
    EXPECT_FALSE(t.c.state().RunActive);
    EXPECT_EQ(t.answer(1), "");
    EXPECT_TRUE(t.awards.empty());
    EXPECT_FALSE(t.c.window->timer(WindowTimer::AnswerClock)->isActive());
}

TEST(MockTestScreen, MarkedPaperShowsTheKeyInRedOnlyWhereWrongAnswersAreShown) {
    MockTest t;
    REQUIRE_CLIENT(t.c);
    t.s->StiStart9Click();
    typeText(t.box, "four");  // question 1: wrong, its wrong answers shown
    pressEnter(t.box);
    pressEnter(t.box);
    typeText(t.box, "by car");  // question 3: wrong, choice count -1
    t.s->StiHandle9Click();
    ASSERT_EQ(t.c.state().ModeState, 2);
    EXPECT_FALSE(t.c.window->timer(WindowTimer::AnswerClock)->isActive());  // submitted mid-run: no section closes after it
    EXPECT_EQ(t.label(), QString::fromUtf8("总分：10   得分：0"));
    EXPECT_EQ(t.awards, (std::vector<int>{1, 1}));
    t.view->scrollBar()->setPosition(0);
    t.view->refresh();
    const QRect b1 = t.view->blankRect(1), b3 = t.view->blankRect(3);
    EXPECT_GT(redShare(*t.view, b1), 0.0);
    EXPECT_EQ(redShare(*t.view, b3), 0.0);
    EXPECT_GT(b3.width(), 0);
    saveShot(*t.c.window, "modes-screen9-marked.png");
}

TEST(MockTestScreen, TheKeyBlankIsAsWideAsTheNormalisedKey) {
    MockTest t;
    REQUIRE_CLIENT(t.c);
    t.view->refresh();
    const PaperQuestion& q3 = t.session().paper.questions[2];
    const QFontMetrics fm(paperFont(q3.fontHeight, q3.style, q3.face));
    EXPECT_EQ(t.view->blankRect(3).width(), fm.horizontalAdvance(QStringLiteral("By bus, every day")));
    EXPECT_NE(t.view->blankRect(3).width(), fm.horizontalAdvance(QStringLiteral("By  bus ,  every day  ")));
}

TEST(MockTestScreen, EnteringTheLessonLaysThePaperOut) {
    TestPaperClient c;  // EnterLesson goes on to screen 9 by itself
    REQUIRE_CLIENT(c);
    auto* s = c.engine().screenAs<MockTestScreen>(9);
    ASSERT_TRUE(s);
    EXPECT_EQ(c.state().PracticeMode, ModeMockTest);
    EXPECT_EQ(c.state().HintPage, 9);
    QCoreApplication::processEvents();
    EXPECT_TRUE(s->PbDisplay_9()->scrollBar()->isVisible());
    EXPECT_EQ(s->PbDisplay_9()->scrollBar()->max(), paperScrollMax(PaperPlan::kQ4Y + 18));
    EXPECT_TRUE(s->button("Sti_Start_9")->isEnabled());
    EXPECT_FALSE(s->button("Sti_Stop_9")->isEnabled());
    EXPECT_FALSE(s->button("Sti_Handle_9")->isEnabled());
}

TEST(MockTestScreen, TimerStopsItselfOffItsScreen) {
    MockTest t;
    REQUIRE_CLIENT(t.c);
    t.s->StiStart9Click();
    t.c.tick();
    t.c.state().PracticeMode = ModePlayback;
    t.s->onTimer(WindowTimer::AnswerClock);
    EXPECT_FALSE(t.c.window->timer(WindowTimer::AnswerClock)->isActive());
    EXPECT_TRUE(t.label().isEmpty());
    t.c.state().PracticeMode = ModeMockTest;
    t.s->StiStop9Click();
}

TEST(MockTestScreen, ALessonThatIsNoTestPaperShowsAnEmptyPaper) {
    ModesClient c;  // a normal lesson of three sentences
    REQUIRE_CLIENT(c);
    c.window->ShowStudyScreen(9);
    auto* s = c.engine().screenAs<MockTestScreen>(9);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->PbDisplay_9()->scrollBar()->isVisible());
    s->StiStart9Click();
    EXPECT_FALSE(s->PbDisplay_9()->answerBox()->isVisible());
    ASSERT_TRUE(c.window->timer(WindowTimer::AnswerClock)->isActive());
    s->onTimer(WindowTimer::AnswerClock);
    EXPECT_FALSE(c.window->timer(WindowTimer::AnswerClock)->isActive());
    EXPECT_TRUE(s->Label_Timer5()->text().isEmpty());
    s->StiHandle9Click();  // nothing to mark
    EXPECT_EQ(s->Label_Timer5()->text(), QString::fromUtf8("总分：0   得分：0"));
}

// The answer records of the open paper: current at 10, submitted at 211.
struct StoredAnswer {
    std::string current, submitted;
    bool operator==(const StoredAnswer&) const = default;
};
std::vector<StoredAnswer> storedAnswers(TestPaperClient& c) {
    std::vector<StoredAnswer> out;
    for (const AnswerRecord& a : c.model->lessonStudy.answers) out.push_back({gbkToUtf8(a.current), gbkToUtf8(a.submitted)});
    return out;
}
// The same records as the study record file holds them behind the lesson's sentences.
std::vector<StoredAnswer> answersInFile(TestPaperClient& c, std::size_t count) {
    const StudyRecord& rec = c.model->library.lessons[0].study;
    const auto bytes = readFileAt(c.folder.root() / "User" / "user.EHR",
                                  rec.blockOffset + rec.blockSentenceCount * kSentenceStudySize, count * kAnswerRecordSize);
    std::vector<StoredAnswer> out;
    if (!bytes || bytes->size() != count * kAnswerRecordSize) return out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* r = bytes->data() + i * kAnswerRecordSize;
        auto field = [r](std::size_t at) {
            return gbkToUtf8(std::string(reinterpret_cast<const char*>(r + at + 1), std::min<std::size_t>(r[at], 200)));
        };
        out.push_back({field(10), field(211)});
    }
    return out;
}

TEST(MockTestScreen, AnswersAreKeptWithTheStudyRecordsAcrossLeavingAndARestart) {
    MockTest t;
    REQUIRE_CLIENT(t.c);
    TestPaperClient& c = t.c;
    ASSERT_EQ(c.model->lessonStudy.answers.size(), 4u);  // one per question
    t.press("Sti_Start_9");
    typeText(t.box, "three");
    pressEnter(t.box);
    typeText(t.box, "b");
    pressEnter(t.box);
    typeText(t.box, "by bus, every day");  // left in the box: Submit stores it
    t.press("Sti_Handle_9");
    const std::vector<StoredAnswer> submitted = {
        {"three", "three"}, {"B", "B"}, {"by bus, every day", "by bus, every day"}, {"", ""}};
    EXPECT_EQ(storedAnswers(c), submitted);
    // A new start empties the current answers, not the submitted ones.
    t.press("Sti_Start_9");
    typeText(t.box, "four");
    pressEnter(t.box);
    t.press("Sti_Stop_9");  // Stop erases the current answers again
    t.press("Sti_Start_9");
    typeText(t.box, "four");
    pressEnter(t.box);
    t.click(t.view->blankRect(2).center());  // the box's text stored on the way
    const PaperQuestion q2 = t.session().paper.questions[1];
    const PaperElement& c3 = t.session().paper.elements[static_cast<std::size_t>(q2.choices[2].element - 1)];
    t.click(QPoint(c3.x + 10, c3.y + 5));  // choice C by its text
    const std::vector<StoredAnswer> kept = {
        {"four", "three"}, {"C", "B"}, {"", "by bus, every day"}, {"", ""}};
    EXPECT_EQ(storedAnswers(c), kept);

    // Leaving the lesson saves them into the study record file ...
    c.window->ReturnToBookList();
    EXPECT_EQ(answersInFile(c, 4), kept);
    // ... and entering it again brings them back: Show key marks the kept choice.
    c.state().CurrentLesson = 1;
    c.window->EnterLesson();
    ASSERT_EQ(c.state().PracticeMode, ModeMockTest);
    EXPECT_EQ(t.answer(1), "four");
    EXPECT_EQ(t.answer(2), "C");
    EXPECT_EQ(gbkToUtf8(t.session().submitted[2]), "by bus, every day");
    t.press("Sti_Ans_9");
    const QPoint markC(q2.x + q2.choices[2].dx + 7, q2.y + q2.choices[2].dy + 7);
    const QPoint markB(q2.x + q2.choices[1].dx + 7, q2.y + q2.choices[1].dy + 7);
    t.view->scrollBar()->setPosition(0);
    t.view->refresh();
    EXPECT_GT(darkness(*t.view, markC), 200);
    EXPECT_LT(darkness(*t.view, markB), 100);

    // A restart of the client reads them from the file; the drill's Start shows question 1's.
    c.restart();
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(storedAnswers(c), kept);
    c.window->ShowStudyScreen(ModeQuestionDrill);
    auto* drill = c.engine().screenAs<QuestionDrillScreen>(10);
    ASSERT_TRUE(drill);
    emit drill->button("Sti_Start_10")->clicked();
    EXPECT_EQ(drill->PbDisplay_10()->answerBox()->text(), "four");
    EXPECT_EQ(gbkToUtf8(drill->PbDisplay_10()->session().answer(2)), "C");
}

// A press on the paper of screen 9 or 10, with either button and whether the
// test runs or not, hides the dictionary balloons (the shell's and the text
// display's own) and the sign-in box, and closes a shown upload box as its
// exit button would: only a shown one, so a press does not stop other sound.
TEST(TestPaperView, APressOnThePaperClosesTheFloatingPanels) {
    TestPaperClient c;
    REQUIRE_CLIENT(c);
    DictPanel dict(nullptr, c.window.get());
    QWidget* shellDict = c.window->findChild<QWidget*>(QStringLiteral("PanelDict"));
    QWidget* login = c.window->findChild<QWidget*>(QStringLiteral("Panel_LogIn"));
    QWidget* upload = c.window->findChild<QWidget*>(QStringLiteral("Panel_Upload"));
    ASSERT_TRUE(shellDict && login && upload);
    int exits = 0;
    QObject hooks;
    QObject::connect(c.window.get(), &MainWindow::uploadBoxClosing, &hooks, [&] { ++exits; });
    struct Case {
        int screen;
        Qt::MouseButton button;
        bool running;
    };
    const Case cases[] = {{9, Qt::LeftButton, false}, {9, Qt::RightButton, true},
                          {10, Qt::RightButton, false}, {10, Qt::LeftButton, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << k.screen << " button " << k.button << " running " << k.running);
        c.window->ShowStudyScreen(k.screen);
        TestPaperView* view = c.engine().screenAs<TestPaperScreen>(k.screen)->paperView();
        if (k.running) emit c.engine().screen(k.screen)->button(k.screen == 9 ? "Sti_Start_9" : "Sti_Start_10")->clicked();
        for (QWidget* w : {static_cast<QWidget*>(&dict), shellDict, login, upload}) w->show();
        exits = 0;
        const QPoint at(500, 300);  // away from blanks, marks and section buttons
        QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), k.button, k.button, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &press);
        EXPECT_FALSE(dict.isVisible());
        EXPECT_FALSE(shellDict->isVisible());
        EXPECT_FALSE(login->isVisible());
        EXPECT_FALSE(upload->isVisible());
        EXPECT_EQ(exits, 1);
        QCoreApplication::sendEvent(view, &press);
        EXPECT_EQ(exits, 1);  // already closed
        EXPECT_EQ(c.state().RunActive, k.running);  // the press changed nothing else
        c.window->StopCurrentRun();
    }
}

TEST(Screenshots, MockTestMidRun) {
    MockTest t;
    REQUIRE_CLIENT(t.c);
    t.s->StiStart9Click();
    typeText(t.box, "three");
    pressEnter(t.box);
    typeText(t.box, "b");
    ASSERT_TRUE(t.tickUntil([&] { return t.session().clock.countdown > 0; }));
    t.c.tick();
    t.c.window->hideHint();
    saveShot(*t.c.window, "modes-screen9-running.png");
    t.s->StiStop9Click();
}

}  // namespace
}  // namespace zelk::modestest
