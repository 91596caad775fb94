// Screen 3, listening discrimination, in the real client over the simulated
// sound device: the question played, a miss and a hit clicked in the text,
// the points with English or Chinese shown, Timer4's next question, the own
// voice (none recorded, one recorded on screen 2, deleted), a lesson of
// headings only, and a screenshot mid-question.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>

#include "QuestionFixture.h"
#include "ScreenDriver.h"
#include "controls/SkinScrollBar.h"
#include "modes/FollowSentenceScreen.h"
#include "modes/ListenPickScreen.h"
#include "textdisplay/TextLayout.h"

namespace zelk::modestest {
namespace {

// Screen 3 in front, the message boxes caught, the question draws scripted.
struct ListenPick {
    ModesClient c;
    std::unique_ptr<ScreenDriver<ListenPickScreen>> d;
    QStringList messages;
    LastRandom random;  // always the last sentence; a random scroll of 6
    UseRandom use{random};

    explicit ListenPick(QSize screen = QSize(800, 600)) : c(1, 3.5, screen) {
        if (!c.ok) return;
        QuestionScreen::setUseOwnVoice(false);
        questionMessageBox() = [this](const QString& t) { messages << t; };
        d = std::make_unique<ScreenDriver<ListenPickScreen>>(c, ModeListenPick, std::vector<int>{}, 0, 0);
    }
    ~ListenPick() {
        questionMessageBox() = [](const QString&) {};
        QuestionScreen::setUseOwnVoice(false);
    }
    ListenPickScreen* s() const { return d->s; }
    QString hint() const { return s()->LblHint()->text(); }
    // A click in the display box at a point of the shown pane.
    void clickPane(QPoint panePoint) const {
        apptest::click(s()->PbDisplay_3(), QPoint(panePoint.x(), panePoint.y() - s()->scrollOffset()));
    }
    QPoint runPoint(int sentence) {
        const Pane pane = s()->displaysChinese() ? PaneChinese : PaneEnglish;
        const TextLayout& l = c.engine().layout();
        const TextRun& r = l.pane(pane).run(l.firstRun(sentence, pane));
        return {r.x + 2, r.y + 2};
    }
    int points() { return d->record().points; }
    // The language switch until the pane shows the wanted language.
    void showChinese(bool chinese) {
        if (s()->displaysChinese() != chinese) d->click("Sti_Chinese_3");
    }
};

#define REQUIRE_SCREEN(t)                                                          \
    if (!(t).c.ok) GTEST_SKIP() << "espeak-ng or the simulated client is missing"; \
    static_assert(true)

TEST(ListenPickScreen, AMissReplaysAHitIsRightCountedAndTheNextQuestionFollows) {
    ListenPick t;
    REQUIRE_SCREEN(t);
    ListenPickScreen* s = t.s();
    ASSERT_TRUE(s);
    t.showChinese(false);
    ASSERT_TRUE(t.c.state().Display.english);
    EXPECT_FALSE(t.c.state().Display.chinese);
    EXPECT_EQ(t.hint(), QStringLiteral("请点击“开始”按钮开始听辨句子。"));
    EXPECT_TRUE(s->button("Sti_Start_3")->activeLight());
    EXPECT_FALSE(s->button("Sti_Stop_3")->isEnabled());
    EXPECT_FALSE(s->button("Sti_Replay_3")->isEnabled());
    EXPECT_TRUE(s->button("Sti_FilmVoice_3")->activeLight());
    EXPECT_FALSE(s->button("Sti_UserVoice_3")->activeLight());
    EXPECT_FALSE(s->PaintBoxRight()->isVisible());
    EXPECT_EQ(t.c.learnerView().chart(), s->PnlWavChart()->findChild<QWidget*>(QStringLiteral("WavChart_3")));

    t.d->click("Sti_Start_3");
    EXPECT_TRUE(t.c.state().RunActive);
    EXPECT_EQ(t.c.state().ModeState, 0);
    EXPECT_EQ(t.hint(), QStringLiteral("请在下面字幕上点选您所听到的句子"));
    EXPECT_FALSE(s->button("Sti_Start_3")->activeLight());
    EXPECT_TRUE(s->button("Sti_Stop_3")->isEnabled());
    EXPECT_TRUE(s->button("Sti_Replay_3")->isEnabled());
    EXPECT_FALSE(s->button("Sti_Delete_3")->isEnabled());  // the lesson voice: nothing to delete
    EXPECT_FALSE(s->button("Sti_UserVoice_3")->isEnabled());
    const Sentence& q = t.d->sentences()[2];
    EXPECT_EQ(s->question().sentence, 3);
    EXPECT_EQ(t.c.voiceHost().player()->PlayStart(), q.start);
    EXPECT_EQ(t.c.voiceHost().player()->PlayEnd(), q.start + q.length);
    // The chosen sentence's last choice is now.
    EXPECT_NE(t.d->study()[2].lastChoice.date, 0);
    t.c.played.clear();
    ASSERT_TRUE(t.c.runUntil([&] { return !t.c.voiceHost().player()->Playing(); }));
    EXPECT_NEAR(double(t.d->playedBytes(22050)), double(q.length), 8192);
    EXPECT_GT(t.c.learnerView().Total(), 0);  // what played was drawn into the learner chart
    EXPECT_FALSE(t.c.window->timer(WindowTimer::StepPause)->isActive());  // unanswered: no next question

    // A miss: nothing awarded, the sentence again, still open.
    const int before = t.points();
    t.c.played.clear();
    t.clickPane(t.runPoint(1));
    EXPECT_EQ(t.points(), before);
    EXPECT_EQ(t.c.state().ModeState, 0);
    EXPECT_FALSE(s->PaintBoxRight()->isVisible());
    EXPECT_EQ(t.c.voiceHost().player()->PlayStart(), q.start);
    EXPECT_EQ(t.d->study()[2].screenTakes[2], 0);
    // Clicking again while the replay plays still counts: a hit.
    SimulatedAudio::run(3);
    t.clickPane(t.runPoint(3));
    EXPECT_EQ(t.hint(), QStringLiteral("正确"));
    EXPECT_TRUE(s->PaintBoxRight()->isVisible());
    EXPECT_EQ(t.c.state().ModeState, 1);
    EXPECT_EQ(t.points(), before + pointsMultiplier(3) * 2);
    EXPECT_EQ(t.d->study()[2].screenTakes[2], 1);
    EXPECT_EQ(t.d->study()[2].takeCount, 1);
    EXPECT_EQ(t.c.engine().sentenceStartPos(), q.start);
    // A click after the hit changes nothing.
    t.clickPane(t.runPoint(3));
    EXPECT_EQ(t.d->study()[2].screenTakes[2], 1);
    // The replay's end starts Timer4; two seconds later the next question.
    ASSERT_TRUE(t.c.runUntil([&] { return t.c.window->timer(WindowTimer::StepPause)->isActive(); }));
    EXPECT_EQ(t.c.window->timer(WindowTimer::StepPause)->interval(), 2000);
    t.c.engine().timerTick(WindowTimer::StepPause);
    EXPECT_EQ(t.c.state().ModeState, 0);
    EXPECT_FALSE(s->PaintBoxRight()->isVisible());
    EXPECT_EQ(t.hint(), QStringLiteral("请在下面字幕上点选您所听到的句子"));
    EXPECT_TRUE(t.c.voiceHost().player()->Playing());

    t.d->click("Sti_Stop_3");
    EXPECT_FALSE(t.c.state().RunActive);
    EXPECT_TRUE(t.hint().isEmpty());
    EXPECT_FALSE(t.c.voiceHost().player()->Playing());
    EXPECT_TRUE(s->button("Sti_Start_3")->activeLight());
}

TEST(ListenPickScreen, WithChineseShownAHitAwardsFourUnitsInTheChinesePane) {
    ListenPick t;
    REQUIRE_SCREEN(t);
    ListenPickScreen* s = t.s();
    t.showChinese(false);
    t.showChinese(true);
    ASSERT_TRUE(s->displaysChinese());
    EXPECT_FALSE(t.c.state().Display.english);
    t.d->click("Sti_Start_3");
    const int before = t.points();
    t.clickPane(t.runPoint(3));
    EXPECT_EQ(t.hint(), QStringLiteral("正确"));
    EXPECT_EQ(t.points(), before + pointsMultiplier(3) * 4);
}

TEST(ListenPickScreen, OwnVoiceWithoutTakesFindsNothing) {
    ListenPick t;
    REQUIRE_SCREEN(t);
    t.d->click("Sti_UserVoice_3");
    EXPECT_TRUE(QuestionScreen::UseOwnVoice());
    EXPECT_TRUE(t.s()->button("Sti_UserVoice_3")->activeLight());
    EXPECT_FALSE(t.s()->button("Sti_FilmVoice_3")->activeLight());
    t.d->click("Sti_Start_3");
    EXPECT_EQ(t.messages, QStringList{QStringLiteral("没有找到指定的声音")});
    EXPECT_FALSE(t.c.state().RunActive);
    EXPECT_FALSE(t.c.voiceHost().player()->Playing());
    EXPECT_TRUE(t.s()->button("Sti_Start_3")->activeLight());
}

TEST(ListenPickScreen, OwnVoicePlaysTheFollowReadingTakeAndDeleteRemovesIt) {
    ListenPick t;
    REQUIRE_SCREEN(t);
    // One follow-reading take of sentence 1 on screen 2.
    t.c.window->ShowStudyScreen(ModeFollowSentence);
    auto* follow = t.c.engine().screenAs<FollowSentenceScreen>(2);
    emit follow->button("Sti_Start_2")->clicked();
    ASSERT_TRUE(t.c.runUntil([&] { return t.c.state().ModeState == 2; }));
    emit follow->button("Sti_Stop_2")->clicked();
    const int seg = t.d->segment(1, 0);
    ASSERT_TRUE(segmentHasTake(t.c.voiceHost(), seg));
    // One discarded take short of the compaction question.
    t.c.state().DiscardedRecordingCount = 100;
    t.c.window->ShowStudyScreen(ModeListenPick);
    t.showChinese(false);
    t.d->click("Sti_FilmVoice_3");
    ASSERT_TRUE(QuestionScreen::UseOwnVoice());
    t.c.played.clear();
    t.d->click("Sti_Start_3");
    EXPECT_TRUE(t.messages.isEmpty());
    EXPECT_EQ(t.s()->question().sentence, 1);  // the only sentence with a take
    EXPECT_TRUE(t.s()->button("Sti_Delete_3")->isEnabled());
    ASSERT_TRUE(t.c.runUntil([&] { return !t.c.played.empty() && !t.c.voiceHost().recorder()->SegPlaying(); }));
    EXPECT_EQ(t.d->rateRuns(), std::vector<std::uint32_t>{11025});
    // A hit with the own voice: 2 + 2 units.
    const int before = t.points();
    t.clickPane(t.runPoint(1));
    EXPECT_EQ(t.points(), before + pointsMultiplier(3) * 4);
    t.d->click("Sti_Delete_3");
    EXPECT_FALSE(t.c.state().RunActive);
    EXPECT_FALSE(segmentHasTake(t.c.voiceHost(), seg));
    EXPECT_TRUE(t.hint().isEmpty());
    EXPECT_EQ(t.c.state().DiscardedRecordingCount, 101);
    // Nothing left to ask with the own voice.
    t.d->click("Sti_Start_3");
    EXPECT_EQ(t.messages, QStringList{QStringLiteral("没有找到指定的声音")});

    // Back at the book list the learner is offered the compaction; declined,
    // the count is saved with the learner settings.
    QStringList asked;
    t.c.window->askQuestion = [&](const QString& title, const QString& text) {
        asked << title + "|" + text;
        return false;
    };
    t.c.window->ReturnToBookList();
    // Closing the window asks again; asked does not outlive this test.
    t.c.window->askQuestion = [](const QString&, const QString&) { return false; };
    EXPECT_EQ(asked, QStringList{QStringLiteral("清除无用声音|是否清除无用的录音？")});
    EXPECT_EQ(t.c.model->settings.discardedRecordingCount, 101);
    const auto saved = readFile(t.c.folder.root() / "User" / "user.ini");
    ASSERT_TRUE(saved && saved->size() >= 205);
    ByteReader field(saved->data() + 201, 4);
    EXPECT_EQ(field.i32(), 101);  // DiscardedRecordingCount
}

TEST(ListenPickScreen, HeadingsOnlyEndAfterFiveHundredAttempts) {
    ListenPick t;
    REQUIRE_SCREEN(t);
    for (Sentence& s : t.d->sentences()) s.kind = 16;
    CountingRandom counting;
    UseRandom use(counting);
    t.d->click("Sti_Start_3");
    EXPECT_EQ(t.messages, QStringList{QStringLiteral("没有找到指定的声音")});
    EXPECT_EQ(counting.draws, kPickAttempts * 11);
    EXPECT_FALSE(t.c.state().RunActive);
    EXPECT_FALSE(t.c.voiceHost().player()->Playing());
}

TEST(ListenPickScreen, TallScreenTakesTheTallBoxAndMovesTheChartDown) {
    for (const QSize screen : {QSize(800, 600), QSize(1024, 768)}) {
        ListenPick t(screen);
        REQUIRE_SCREEN(t);
        const bool tall = screen.height() >= 768;
        EXPECT_EQ(t.s()->PbDisplay_3()->geometry(), QRect(6, 31, 550, tall ? 399 : 231));
        EXPECT_EQ(t.s()->PnlWavChart()->y(), 263 + (tall ? 168 : 0));
        EXPECT_LE(t.s()->PnlWavChart()->geometry().bottom(), t.c.engine().host().panel(3)->height());
    }
}

TEST(Screenshots, ListenPickMidQuestion) {
    ListenPick t;
    REQUIRE_SCREEN(t);
    t.d->click("Sti_Start_3");
    SimulatedAudio::run(6);
    t.clickPane(t.runPoint(3));
    SimulatedAudio::run(3);
    t.c.learnerView().Redraw();
    t.c.window->hideHint();
    saveShot(*t.c.window, "modes-screen3-right.png");
}

}  // namespace
}  // namespace zelk::modestest
