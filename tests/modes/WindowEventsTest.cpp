// The main window's own events as a learner makes them: the wheel scrolls
// the text or paper from anywhere on the window, the tool panel's hover
// lights go out over the text, the hidden frame export writes its frames,
// and screen 2's sentence display fills in steps of 100 bytes.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QPushButton>
#include <QWheelEvent>

#include <cmath>

#include "ScreenDriver.h"
#include "TestPaperDriver.h"
#include "app/HintBalloon.h"
#include "controls/SkinScrollBar.h"
#include "modes/FollowSentenceScreen.h"
#include "modes/MockTestScreen.h"
#include "modes/PlaybackScreen.h"
#include "textdisplay/SubtitlePanes.h"

namespace zelk::modestest {
namespace {

// The fixture's three sentences said eight times over: more text than the panes hold.
struct LongLessonClient : ModesClient {
    LongLessonClient() : ModesClient(OwnLesson{}) {
        for (const auto& [en, zh] : lessonLines())
            if (!addVoice(en)) return;
        DataFileSource f;
        LessonSource l = titledLesson(f, "第一课 问候", "Lesson 1 Greetings");
        for (int round = 0; round < 8; ++round)
            for (std::size_t k = 0; k < lessonLines().size(); ++k)
                addSentence(l, voicedSentence(f.samples, k, 3, 22050 / 10), lessonLines()[k].first,
                            gbk(lessonLines()[k].second));
        l.record.lessonStart = 0;
        l.record.lessonLength = static_cast<std::int32_t>(f.samples.size() * 2);
        f.title = gbk("新概念英语 第一册");
        f.lessons.push_back(l);
        writeLessonDataFile(folder.root() / "lib" / "Default.zelk", f);
        writeMicrophone(1, 1.0);
        useDevice();
        start();
    }
};

// One notch of the wheel (down: positive) over a widget, as the learner turns it.
void turnWheel(QWidget* w, int notchesDown) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120 * notchesDown), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

TEST(WindowWheel, ScrollsTheTextFromAnywhereOnTheWindow) {
    LongLessonClient c;
    REQUIRE_CLIENT(c);
    auto* s = c.engine().screenAs<PlaybackScreen>(1);
    SkinScrollBar* bar = s->panes()->scrollBar();
    ASSERT_TRUE(bar->isVisibleTo(c.window.get()));
    ASSERT_GT(bar->max(), 9);
    ASSERT_EQ(bar->position(), 0);
    struct Case {
        const char* where;
        QWidget* widget;
        int notches, position;
    };
    const Case cases[] = {
        {"the panel", c.window->studyPanel(1), 1, 3},
        {"the play button", s->Sti_Play_1(), 1, 6},
        {"the score strip", c.window->scoreStrip(), 1, 9},
        {"the tool panel", c.window->toolPanel(), -1, 6},
        {"the English text", s->panes()->englishBox(), 1, 9},
    };
    for (const Case& k : cases) {
        turnWheel(k.widget, k.notches);
        EXPECT_EQ(bar->position(), k.position) << k.where;
        EXPECT_EQ(s->panes()->englishBox()->offset(), k.position * 12) << k.where;
    }
}

TEST(WindowWheel, ScrollsTheTestPaperFromAnywhereOnTheWindow) {
    TestPaperDriver<MockTestScreen> d(9);
    REQUIRE_CLIENT(d.c);
    SkinScrollBar* bar = d.view->scrollBar();
    ASSERT_TRUE(bar->isVisibleTo(d.c.window.get()));
    const int before = bar->position();
    turnWheel(d.c.window->studyPanel(9), 1);
    EXPECT_EQ(bar->position(), std::min(before + 3, bar->max()));
}

TEST(ToolPanelHover, TheButtonUnderTheMouseIsUnlitAndMovingOverTheTextLightsThemAgain) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    ToolPanel* tool = c.window->toolPanel();
    SkinButton* follow = tool->button("StiButton_2_T");
    SkinButton* current = tool->button("StiButton_1_T");  // screen 1 is in front: disabled and lit
    ASSERT_TRUE(follow->isEnabled());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), follow->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(follow, &enter);
    EXPECT_FALSE(follow->activeLight());
    EXPECT_TRUE(tool->button("StiButton_3_T")->activeLight());
    EXPECT_TRUE(current->activeLight());
    auto* s = c.engine().screenAs<PlaybackScreen>(1);
    apptest::sendMouse(s->panes()->englishBox(), QEvent::MouseMove, QPoint(30, 30));
    EXPECT_TRUE(follow->activeLight());
    EXPECT_TRUE(current->activeLight());
    EXPECT_FALSE(current->isEnabled());
}

TEST(FrameExport, ButtonOneWritesAFramePer3675BytesOfTheLesson) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    std::vector<QString> told;
    c.window->showMessage = [&](const QString& t) { told.push_back(t); };
    HintBalloon* hint = c.window->hint();
    hint->show();
    apptest::doubleClick(hint, QPoint(4, 4), Qt::ControlModifier);
    QPushButton* button1 = hint->exportButton();
    ASSERT_TRUE(button1->isVisibleTo(hint));
    apptest::click(button1);
    const std::int32_t length = c.model->library.lessons[0].record.lessonLength;
    const int frames = (length + 3674) / 3675;
    const fs::path folder = c.folder.root() / "export" / "test01";
    EXPECT_TRUE(fs::exists(folder / "a00000.jpg"));
    char last[16];
    std::snprintf(last, sizeof last, "a%05d.jpg", frames - 1);
    EXPECT_TRUE(fs::exists(folder / last)) << last;
    std::snprintf(last, sizeof last, "a%05d.jpg", frames);
    EXPECT_FALSE(fs::exists(folder / last)) << last;
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].contains(QString::number(frames)));
    EXPECT_TRUE(c.window->isVisible());
}

// The blue part of screen 2's sentence display grows in steps of 100 bytes
// of the sentence's sound: n characters x (1 + position div 100) div
// (length div 100 + 1), complete at the sentence's end.
TEST(SentenceDisplayFill, StepsBy100BytesWhileTheLessonVoicePlays) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    ScreenDriver<FollowSentenceScreen> d(c, 2, {2}, 0, 0);
    d.click("Sti_Start_2");
    SentenceDisplay* display = d.s->PbSentenDisp_2();
    const double length = c.engine().sentenceEndPos() - c.engine().sentenceStartPos();
    const double steps = std::floor(length / 100) + 1;
    int ticks = 0;
    ASSERT_TRUE(c.runUntil([&] {
        if (c.state().ModeState != 0) return true;
        const double p = c.voiceHost().values().PlayPosition;  // as Timer2 read it on this tick
        EXPECT_DOUBLE_EQ(display->fill(), (std::floor(p / 100) + 1) / steps) << "at " << p;
        ++ticks;
        return false;
    }, 1000));
    EXPECT_GT(ticks, 5);
}

}  // namespace
}  // namespace zelk::modestest
