// Screen 4, dictation, in the real client over the simulated sound device:
// the line with the edit box in its gap, an answer judged only by its last
// key (in any letter case) or by Enter, right and wrong answers with their
// points, replay and Timer4's next question, the lights, and a screenshot.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "QuestionFixture.h"
#include "ScreenDriver.h"
#include "common/Gbk.h"
#include "modes/DictationScreen.h"
#include "waveform/WaveView.h"

namespace zelk::modestest {
namespace {

// Keys as the learner types them into a widget.
void type(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        const int key = ch == u'\n' ? int(Qt::Key_Return) : int(ch.toUpper().unicode());
        const QString t = ch == u'\n' ? QStringLiteral("\r") : QString(ch);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, t);
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, t);
        QCoreApplication::sendEvent(w, &release);
    }
}

// Screen 4 in front; the question is sentence 3 ("I am fine, thank you.")
// with its gap on "thank": the first draw takes the third candidate, ten
// challengers and the shuffle draw 0, the gap draw 3.
struct Dictation {
    ModesClient c;
    std::unique_ptr<ScreenDriver<DictationScreen>> d;
    QStringList messages;
    ScriptedRandom random{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};
    UseRandom use{random};

    explicit Dictation(bool chinese = false, QSize screen = QSize(800, 600)) : c(1, 3.5, screen) {
        if (!c.ok) return;
        QuestionScreen::setUseOwnVoice(false);
        questionMessageBox() = [this](const QString& t) { messages << t; };
        d = std::make_unique<ScreenDriver<DictationScreen>>(c, ModeDictation, std::vector<int>{}, 0, 0);
        if (c.state().Display.chinese != chinese) d->click("Sti_Chinese_4");
    }
    ~Dictation() { questionMessageBox() = [](const QString&) {}; }
    DictationScreen* s() const { return d->s; }
    QString hint() const { return s()->LblHint()->text(); }
    QLineEdit* edit() const { return s()->EditFill_4(); }
    int points() { return d->record().points; }
};

#define REQUIRE_SCREEN(t)                                                          \
    if (!(t).c.ok) GTEST_SKIP() << "espeak-ng or the simulated client is missing"; \
    static_assert(true)

TEST(DictationScreen, TheBoxSitsInTheGapAndTheLastKeyJudgesARightAnswerInAnyCase) {
    Dictation t;
    REQUIRE_SCREEN(t);
    DictationScreen* s = t.s();
    ASSERT_TRUE(s);
    EXPECT_EQ(t.hint(), QStringLiteral("请点击“开始”按钮开始听写填空。"));
    EXPECT_FALSE(s->PbDisplay_4()->isVisible());
    EXPECT_FALSE(t.edit()->isVisible());
    EXPECT_FALSE(s->button("Sti_English_4")->isEnabled());
    EXPECT_TRUE(s->button("Sti_Chinese_4")->isEnabled());
    EXPECT_FALSE(s->button("Sti_Start_4")->activeLight());

    t.d->click("Sti_Start_4");
    ASSERT_TRUE(t.messages.isEmpty());
    EXPECT_TRUE(t.c.state().RunActive);
    EXPECT_TRUE(s->button("Sti_Start_4")->activeLight());
    EXPECT_TRUE(s->button("Sti_Replay_4")->isEnabled());
    EXPECT_FALSE(s->button("Sti_UserVoice_4")->isEnabled());
    EXPECT_EQ(t.hint(), QStringLiteral("请在空白处填写所缺的单词"));
    EXPECT_EQ(s->question().sentence, 3);
    EXPECT_EQ(s->question().words.answer, "thank");
    EXPECT_EQ(t.c.voiceHost().player()->PlayStart(), t.d->sentences()[2].start);
    // The line is the sentence without its gap; the box stands where the gap is.
    std::string drawn;
    for (const auto& p : s->line().pieces) drawn += p.text;
    EXPECT_EQ(drawn, "I am fine,  you.");
    ASSERT_TRUE(t.edit()->isVisible());
    EXPECT_EQ(t.edit()->maxLength(), 5);
    EXPECT_TRUE(t.edit()->text().isEmpty());
    const auto& fine = s->line().pieces[2];
    ASSERT_EQ(fine.text, "fine, ");
    EXPECT_GT(t.edit()->x(), s->PbDisplay_4()->x() + fine.x);
    EXPECT_EQ(t.edit()->x(), s->PbDisplay_4()->x() + s->line().boxX);
    EXPECT_EQ(t.edit()->y(), s->PbDisplay_4()->y() + fine.y);
    EXPECT_EQ(s->line().pieces[3].x, s->line().boxX + s->line().boxWidth);

    // Four of five letters: not judged.
    const int before = t.points();
    type(t.edit(), QStringLiteral("THAN"));
    EXPECT_EQ(t.edit()->text(), QStringLiteral("THAN"));
    EXPECT_EQ(t.hint(), QStringLiteral("请在空白处填写所缺的单词"));
    EXPECT_EQ(t.c.state().ModeState, 0);
    // The fifth is: right in other letter case, Chinese hidden: 2 + 2 units.
    type(t.edit(), QStringLiteral("K"));
    EXPECT_EQ(t.hint(), QStringLiteral("正确"));
    EXPECT_TRUE(s->PaintBoxRight()->isVisible());
    EXPECT_EQ(t.edit()->text(), QStringLiteral("thank"));
    EXPECT_EQ(t.c.state().ModeState, 1);
    EXPECT_EQ(t.points(), before + pointsMultiplier(3) * 4);
    EXPECT_EQ(t.d->study()[2].screenTakes[3], 1);
    EXPECT_EQ(t.d->study()[2].takeCount, 1);
    // More keys change nothing now.
    type(t.edit(), QStringLiteral("x\n"));
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(t.edit(), &backspace);
    EXPECT_EQ(t.edit()->text(), QStringLiteral("thank"));  // the judged answer stays
    EXPECT_EQ(t.d->study()[2].screenTakes[3], 1);
    // The sentence again, then Timer4 and the next question.
    EXPECT_TRUE(t.c.voiceHost().player()->Playing());
    EXPECT_EQ(t.c.voiceHost().player()->PlayStart(), t.d->sentences()[2].start);
    ASSERT_TRUE(t.c.runUntil([&] { return t.c.window->timer(WindowTimer::StepPause)->isActive(); }));
    t.c.engine().timerTick(WindowTimer::StepPause);
    EXPECT_EQ(t.c.state().ModeState, 0);
    EXPECT_EQ(t.hint(), QStringLiteral("请在空白处填写所缺的单词"));
    EXPECT_TRUE(t.edit()->text().isEmpty());
    EXPECT_FALSE(s->PaintBoxRight()->isVisible());
    EXPECT_TRUE(t.edit()->isEnabled());

    t.d->click("Sti_Stop_4");
    EXPECT_FALSE(t.c.state().RunActive);
    EXPECT_TRUE(t.hint().isEmpty());
    EXPECT_FALSE(t.edit()->isVisible());
    EXPECT_FALSE(s->PbDisplay_4()->isVisible());
    EXPECT_FALSE(t.c.voiceHost().player()->Playing());
}

TEST(DictationScreen, EnterJudgesAWrongAnswerShownInRedAndTheRunMovesOn) {
    Dictation t;
    REQUIRE_SCREEN(t);
    t.d->click("Sti_Start_4");
    const int before = t.points();
    type(t.edit(), QStringLiteral("th"));
    EXPECT_EQ(t.hint(), QStringLiteral("请在空白处填写所缺的单词"));
    type(t.edit(), QStringLiteral("\n"));
    EXPECT_EQ(t.hint(), QStringLiteral("错误"));
    EXPECT_EQ(t.edit()->text(), QStringLiteral("thank"));  // the right answer, in red
    EXPECT_TRUE(t.edit()->styleSheet().contains(QStringLiteral("223, 47, 47")));
    EXPECT_FALSE(t.s()->PaintBoxRight()->isVisible());
    EXPECT_EQ(t.points(), before);
    EXPECT_EQ(t.d->study()[2].screenTakes[3], 0);
    EXPECT_EQ(t.c.state().ModeState, 1);
    ASSERT_TRUE(t.c.runUntil([&] { return t.c.window->timer(WindowTimer::StepPause)->isActive(); }));
    t.c.engine().timerTick(WindowTimer::StepPause);
    EXPECT_EQ(t.c.state().ModeState, 0);
    EXPECT_FALSE(t.edit()->styleSheet().contains(QStringLiteral("223, 47, 47")));
}

TEST(DictationScreen, WithChineseShownARightAnswerAwardsTwoUnits) {
    Dictation t(true);
    REQUIRE_SCREEN(t);
    ASSERT_TRUE(t.c.state().Display.chinese);
    EXPECT_TRUE(t.s()->button("Sti_Chinese_4")->activeLight());
    t.d->click("Sti_Start_4");
    const int before = t.points();
    type(t.edit(), QStringLiteral("thank"));
    EXPECT_EQ(t.hint(), QStringLiteral("正确"));
    EXPECT_EQ(t.points(), before + pointsMultiplier(3) * 2);
}

TEST(DictationScreen, ReplayPlaysTheQuestionAgainAndOwnVoiceWithoutTakesFindsNothing) {
    Dictation t;
    REQUIRE_SCREEN(t);
    t.d->click("Sti_Start_4");
    SimulatedAudio::run(4);
    t.c.played.clear();
    t.d->click("Sti_Replay_4");
    EXPECT_EQ(t.c.voiceHost().player()->PlayStart(), t.d->sentences()[2].start);
    ASSERT_TRUE(t.c.runUntil([&] { return !t.c.voiceHost().player()->Playing(); }));
    EXPECT_NEAR(double(t.d->playedBytes(22050)), double(t.d->sentences()[2].length), 8192);
    EXPECT_FALSE(t.c.window->timer(WindowTimer::StepPause)->isActive());  // still unanswered
    t.d->click("Sti_Stop_4");
    t.d->click("Sti_UserVoice_4");
    EXPECT_TRUE(t.s()->button("Sti_UserVoice_4")->activeLight());
    t.d->click("Sti_Start_4");
    EXPECT_EQ(t.messages, QStringList{QStringLiteral("没有找到指定的声音")});
    EXPECT_FALSE(t.c.state().RunActive);
    EXPECT_FALSE(t.edit()->isVisible());
    QuestionScreen::setUseOwnVoice(false);
}

// On a screen 768 pixels high the line starts lower, by the sentence's length.
TEST(DictationScreen, TallScreenStartsTheLineLowerAndMovesTheChartDown) {
    Dictation t(false, QSize(1024, 768));
    REQUIRE_SCREEN(t);
    t.d->click("Sti_Start_4");
    const int length = static_cast<int>(t.s()->question().english.size());
    ASSERT_FALSE(t.s()->line().pieces.empty());
    EXPECT_EQ(t.s()->line().pieces[0].y, std::max(0, 180 - length / 4));
    EXPECT_EQ(t.edit()->y(), t.s()->PbDisplay_4()->y() + t.s()->line().pieces[0].y);
    EXPECT_EQ(t.s()->PbDisplay_4()->geometry(), QRect(8, 32, 560, 230 + 168));
    EXPECT_EQ(t.s()->PnlWavChart()->y(), 263 + 168);
    t.c.window->hideHint();
    saveShot(*t.c.window, "modes-screen4-tall.png");
}

// Sentence 1 rewritten to carry pinyin; its gap is the second word.
void askPinyin(Dictation& t, const char* utf8) {
    Sentence& first = t.d->sentences()[0];
    std::string& text = t.c.model->lesson.textList[static_cast<std::size_t>(first.englishText)];
    text = gbk(utf8);
    first.english[0].length = static_cast<std::int16_t>(text.size());
    t.c.engine().lessonEntered();  // laid out anew
    t.random.values = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    t.d->click("Sti_Start_4");
}

TEST(DictationScreen, PinyinAnswersAreTypedWithToneDigits) {
    const struct {
        const char* text;
        const char* answer;  // UTF-8
        const char* firstKeys;  // not judged yet
        const char* typed;
    } cases[] = {
        // A Chinese word of its own: judged when the box holds two bytes, case-sensitively.
        {"Say ǜ now.", "ǜ", "v", "v4"},
        {"Say ü now.", "ü", "v", "vv"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        Dictation t;
        REQUIRE_SCREEN(t);
        askPinyin(t, k.text);
        ASSERT_EQ(t.s()->question().sentence, 1);
        EXPECT_EQ(t.s()->question().english, gbk(k.text));
        ASSERT_EQ(t.s()->question().words.answer, gbk(k.answer));
        const QString typed = QString::fromUtf8(k.typed);
        type(t.edit(), QString::fromUtf8(k.firstKeys));
        EXPECT_EQ(t.hint(), QStringLiteral("请在空白处填写所缺的单词"));
        type(t.edit(), typed.mid(QString::fromUtf8(k.firstKeys).size()));
        EXPECT_EQ(t.hint(), QStringLiteral("正确"));
        EXPECT_EQ(t.edit()->text(), QString::fromUtf8(k.answer));
        EXPECT_EQ(t.d->study()[0].screenTakes[3], 1);
    }
    // Chinese answers are compared case-sensitively: "V4" is wrong.
    Dictation t;
    REQUIRE_SCREEN(t);
    askPinyin(t, "Say ǜ now.");
    type(t.edit(), QStringLiteral("V4"));
    EXPECT_EQ(t.hint(), QStringLiteral("错误"));
    EXPECT_EQ(t.d->study()[0].screenTakes[3], 0);
}

TEST(Screenshots, DictationMidAnswer) {
    Dictation t(true);
    REQUIRE_SCREEN(t);
    t.d->click("Sti_Start_4");
    SimulatedAudio::run(6);
    type(t.edit(), QStringLiteral("th"));
    t.c.learnerView().Redraw();
    t.c.window->hideHint();
    saveShot(*t.c.window, "modes-screen4-typing.png");
}

}  // namespace
}  // namespace zelk::modestest
