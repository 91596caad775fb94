// Screen 5, sentence assembly, in the real client over the simulated sound
// device: the shuffled pieces dragged with the mouse, drops onto their own
// place and below the text that change nothing, the drag label and the
// insertion mark, the right order rewarded and replayed with no more
// dragging, Timer4's next question, and a screenshot mid-drag.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>

#include "QuestionFixture.h"
#include "ScreenDriver.h"
#include "modes/AssembleScreen.h"
#include "waveform/WaveView.h"

namespace zelk::modestest {
namespace {

// Screen 5 in front; LastRandom asks sentence 3 with its words reversed
// into "you. I am fine, thank ".
struct Assemble {
    ModesClient c;
    std::unique_ptr<ScreenDriver<AssembleScreen>> d;
    QStringList messages;
    LastRandom random;
    UseRandom use{random};

    explicit Assemble(bool chinese = false, QSize screen = QSize(800, 600)) : c(1, 3.5, screen) {
        if (!c.ok) return;
        QuestionScreen::setUseOwnVoice(false);
        questionMessageBox() = [this](const QString& t) { messages << t; };
        d = std::make_unique<ScreenDriver<AssembleScreen>>(c, ModeAssemble, std::vector<int>{}, 0, 0);
        if (c.state().Display.chinese != chinese) d->click("Sti_Chinese_5");
    }
    ~Assemble() { questionMessageBox() = [](const QString&) {}; }
    AssembleScreen* s() const { return d->s; }
    QWidget* box() const { return s()->PbDisplay_5(); }
    QString hint() const { return s()->LblHint()->text(); }
    std::string shown() const {
        std::string t;
        for (const Piece& p : s()->pieces()) t += s()->pieceTextOf(p);
        return t;
    }
    QPoint centre(int piece) const {
        const Piece& p = s()->pieces()[static_cast<std::size_t>(piece - 1)];
        return {(p.left + p.right) / 2, (p.top + p.bottom) / 2};
    }
    void drag(QPoint from, QPoint to) const {
        apptest::sendMouse(box(), QEvent::MouseButtonPress, from);
        apptest::sendMouse(box(), QEvent::MouseMove, to);
        apptest::sendMouse(box(), QEvent::MouseButtonRelease, to);
    }
    int points() { return d->record().points; }
};

#define REQUIRE_SCREEN(t)                                                          \
    if (!(t).c.ok) GTEST_SKIP() << "espeak-ng or the simulated client is missing"; \
    static_assert(true)

TEST(AssembleScreen, DraggingIntoOrderIsRewardedReplayedAndEndsTheDragging) {
    Assemble t;
    REQUIRE_SCREEN(t);
    AssembleScreen* s = t.s();
    ASSERT_TRUE(s);
    EXPECT_EQ(t.hint(), QStringLiteral("请点击“开始”按钮开始拼句练习。"));
    EXPECT_FALSE(t.box()->isVisible());
    EXPECT_FALSE(s->button("Sti_English_5")->isEnabled());
    EXPECT_TRUE(s->button("Sti_Uservoice_5")->isEnabled());
    t.d->click("Sti_Start_5");
    ASSERT_TRUE(t.messages.isEmpty());
    EXPECT_TRUE(t.box()->isVisible());
    EXPECT_TRUE(t.box()->isEnabled());
    EXPECT_EQ(t.hint(), QStringLiteral("请按句子的正确顺序排列下面的单词(用鼠标把各单词拖到正确位置)。"));
    EXPECT_EQ(s->question().sentence, 3);
    EXPECT_EQ(t.shown(), "you.I am fine, thank ");
    EXPECT_EQ(t.c.voiceHost().player()->PlayStart(), t.d->sentences()[2].start);
    const auto& p = s->pieces();
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0].left, 10);
    EXPECT_EQ(p[1].left, p[0].right + 2);

    // Onto its own place, and below the text: nothing changes.
    t.drag(t.centre(2), t.centre(2));
    EXPECT_EQ(t.shown(), "you.I am fine, thank ");
    t.drag(t.centre(2), QPoint(t.centre(2).x(), p.back().bottom + 10));
    EXPECT_EQ(t.shown(), "you.I am fine, thank ");
    EXPECT_EQ(t.c.state().ModeState, 0);

    // While dragging: the label with the word follows the mouse, the mark
    // stands one pixel left of the piece the word would go before.
    apptest::sendMouse(t.box(), QEvent::MouseButtonPress, t.centre(1));
    EXPECT_TRUE(s->LblWord_5()->isVisible());
    EXPECT_EQ(s->LblWord_5()->text(), QStringLiteral("you."));
    // Background colour value 8711166: R 254, G 235, B 132.
    EXPECT_EQ(s->LblWord_5()->palette().color(QPalette::Window), QColor(254, 235, 132));
    const QPoint over(p[3].left + 2, t.centre(4).y());
    apptest::sendMouse(t.box(), QEvent::MouseMove, over);
    EXPECT_EQ(s->LblWord_5()->pos(), t.box()->pos() + over + QPoint(5, 5));
    ASSERT_TRUE(s->dropIndex());
    EXPECT_EQ(*s->dropIndex(), 4);
    EXPECT_EQ(s->mark()->x, p[3].left - 1);
    // Right of the last piece on its line: appended, and the order is right.
    const int before = t.points();
    t.c.played.clear();
    const QPoint end(p.back().right + 6, t.centre(5).y());
    apptest::sendMouse(t.box(), QEvent::MouseMove, end);
    EXPECT_EQ(s->mark()->x, p.back().right + 1);
    apptest::sendMouse(t.box(), QEvent::MouseButtonRelease, end);
    EXPECT_FALSE(s->LblWord_5()->isVisible());
    EXPECT_EQ(t.shown(), "I am fine, thank you.");
    EXPECT_EQ(t.hint(), QStringLiteral("正确"));
    EXPECT_TRUE(s->PaintBoxRight()->isVisible());
    EXPECT_EQ(t.c.state().ModeState, 1);
    EXPECT_EQ(t.points(), before + pointsMultiplier(3) * 4);  // Chinese hidden
    EXPECT_EQ(t.d->study()[2].screenTakes[4], 1);
    EXPECT_EQ(t.d->study()[2].takeCount, 1);
    EXPECT_FALSE(t.box()->isEnabled());
    // The sentence again from its start.
    EXPECT_TRUE(t.c.voiceHost().player()->Playing());
    EXPECT_EQ(t.c.voiceHost().player()->PlayStart(), t.d->sentences()[2].start);
    // No more dragging until the next question, and no second reward.
    s->mousePressed(Qt::LeftButton, t.centre(1));
    s->mouseReleased(QPoint(p.back().right + 6, t.centre(5).y()));
    EXPECT_EQ(t.shown(), "I am fine, thank you.");
    EXPECT_EQ(t.d->study()[2].screenTakes[4], 1);

    ASSERT_TRUE(t.c.runUntil([&] { return t.c.window->timer(WindowTimer::StepPause)->isActive(); }));
    EXPECT_NEAR(double(t.d->playedBytes(22050)), double(t.d->sentences()[2].length), 8192);
    t.c.engine().timerTick(WindowTimer::StepPause);
    EXPECT_EQ(t.c.state().ModeState, 0);
    EXPECT_TRUE(t.box()->isEnabled());
    EXPECT_FALSE(s->PaintBoxRight()->isVisible());
    EXPECT_EQ(t.hint(), QStringLiteral("请按句子的正确顺序排列下面的单词(用鼠标把各单词拖到正确位置)。"));
    EXPECT_EQ(t.shown(), "you.I am fine, thank ");

    t.d->click("Sti_Stop_5");
    EXPECT_FALSE(t.c.state().RunActive);
    EXPECT_TRUE(t.hint().isEmpty());
    EXPECT_FALSE(t.box()->isVisible());
}

TEST(AssembleScreen, WithChineseShownTheRightOrderAwardsTwoUnits) {
    Assemble t(true);
    REQUIRE_SCREEN(t);
    t.d->click("Sti_Start_5");
    const int before = t.points();
    const auto& p = t.s()->pieces();
    t.drag(t.centre(1), QPoint(p.back().right + 6, t.centre(5).y()));
    EXPECT_EQ(t.hint(), QStringLiteral("正确"));
    EXPECT_EQ(t.points(), before + pointsMultiplier(3) * 2);
}

TEST(AssembleScreen, OwnVoiceWithoutTakesFindsNothing) {
    Assemble t;
    REQUIRE_SCREEN(t);
    t.d->click("Sti_Uservoice_5");
    EXPECT_TRUE(t.s()->button("Sti_Uservoice_5")->activeLight());
    EXPECT_FALSE(t.s()->button("Sti_FilmVoice_5")->activeLight());
    t.d->click("Sti_Start_5");
    EXPECT_EQ(t.messages, QStringList{QStringLiteral("没有找到指定的声音")});
    EXPECT_FALSE(t.c.state().RunActive);
    EXPECT_FALSE(t.box()->isVisible());
    QuestionScreen::setUseOwnVoice(false);
}

TEST(AssembleScreen, TallScreenStartsThePiecesLower) {
    Assemble t(false, QSize(1024, 768));
    REQUIRE_SCREEN(t);
    t.d->click("Sti_Start_5");
    const int length = static_cast<int>(t.s()->question().english.size());
    ASSERT_FALSE(t.s()->pieces().empty());
    EXPECT_EQ(t.s()->pieces()[0].top, std::max(0, 180 - length / 4));
    EXPECT_EQ(t.s()->pieces()[0].left, 10);
    EXPECT_EQ(t.box()->geometry(), QRect(8, 33, 561, 227 + 168));
    EXPECT_EQ(t.s()->PnlWavChart()->y(), 263 + 168);
}

TEST(Screenshots, AssembleMidDrag) {
    Assemble t(true);
    REQUIRE_SCREEN(t);
    t.d->click("Sti_Start_5");
    SimulatedAudio::run(6);
    apptest::sendMouse(t.box(), QEvent::MouseButtonPress, t.centre(1));
    apptest::sendMouse(t.box(), QEvent::MouseMove, QPoint(t.s()->pieces()[3].left + 2, t.centre(4).y()));
    t.c.learnerView().Redraw();
    t.c.window->hideHint();
    saveShot(*t.c.window, "modes-screen5-dragging.png");
}

}  // namespace
}  // namespace zelk::modestest
