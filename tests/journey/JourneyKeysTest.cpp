// The study keys as a learner uses them in the assembled client: the key
// list over the window (F1, "?"), keys typed into an edit box staying text,
// a key the learner bound in the settings working after a restart, and
// every action's default key doing what its control does on a screen where
// it means something.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "ClientJourney.h"
#include "app/KeyListOverlay.h"
#include "app/KeySettingsDialog.h"
#include "app/StudyKeyDispatch.h"
#include "app/StudyPanel.h"
#include "app/ToolPanel.h"
#include "controls/SkinButton.h"
#include "controls/SkinScrollBar.h"
#include "modes/DictationScreen.h"
#include "modes/FollowSentenceScreen.h"
#include "modes/MockTestScreen.h"
#include "modes/PlaybackScreen.h"
#include "modes/TestPaperView.h"
#include "modes/WordTrainerScreen.h"
#include "common/Gbk.h"
#include "textdisplay/TextHitTest.h"

namespace zelk::journey {
namespace {

// A key press where the learner's keyboard sends it: to the widget with the focus.
void press(ClientJourney& j, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* to = QApplication::focusWidget();
    if (!to || to->window() != &j.window()) to = &j.window();
    QTest::keyClick(to, static_cast<Qt::Key>(key), mods);
    QCoreApplication::processEvents();
}

QString shown(ClientJourney& j, const QString& name) {
    auto* label = j.window().findChild<QLabel*>(name);
    return label && label->isVisible() ? label->text() : QString();
}

TEST(JourneyKeys, TheKeyListShowsEveryActionAndClosesAgain) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    KeyListOverlay* overlay = j.window().studyKeys()->overlay();
    press(j, Qt::Key_F1);
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), j.window().rect());  // over the whole window
    const StudyKeyMap defaults;
    for (const auto& info : studyActions()) {
        SCOPED_TRACE(info.id);
        const QString id = QString::fromLatin1(info.id);
        EXPECT_EQ(shown(j, QStringLiteral("KeyListName_") + id), QString::fromUtf8(info.label));
        EXPECT_EQ(shown(j, QStringLiteral("KeyListKeys_") + id), studyKeysLabel(defaults.keysOf(info.action)));
        // Inside the window and not cut: the whole text fits its label.
        auto* keys = j.window().findChild<QLabel*>(QStringLiteral("KeyListKeys_") + id);
        EXPECT_TRUE(j.window().rect().contains(keys->geometry()));
        EXPECT_LE(keys->fontMetrics().horizontalAdvance(keys->text()), keys->width());
    }
    j.saveShot(QStringLiteral("key-list-1024x768.png"));
    // While the list is up the screen behind it does not act on keys.
    const int speed = j.window().toolPanel()->speed()->position();
    press(j, Qt::Key_BracketRight);
    EXPECT_EQ(j.window().toolPanel()->speed()->position(), speed);
    press(j, Qt::Key_F1);
    EXPECT_FALSE(overlay->isVisible());
    press(j, Qt::Key_Question, Qt::ShiftModifier);
    EXPECT_TRUE(overlay->isVisible());
    press(j, Qt::Key_Escape);
    EXPECT_FALSE(overlay->isVisible());
    // Closed, the keys reach the screen again.
    press(j, Qt::Key_BracketRight);
    EXPECT_EQ(j.window().toolPanel()->speed()->position(), speed + 1);
}

TEST(JourneyKeys, KeysTypedIntoTheDictationBoxAreText) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    j.showScreen(4);
    auto* s = j.engine().screenAs<DictationScreen>(4);
    ASSERT_NE(s, nullptr);
    auto* stop = j.find<SkinButton>(QStringLiteral("Sti_Stop_4"));
    // A blank of three letters or more: two typed keys do not complete it
    // (a completed answer is judged and the box closes).
    QLineEdit* box = nullptr;
    for (int round = 0; round < 20 && !box; ++round) {
        j.click(QStringLiteral("Sti_Start_4"));
        if (s->question().words.answer.size() >= 3) box = j.find<QLineEdit>(QStringLiteral("EditFill_4"));
        else j.click(stop);
    }
    ASSERT_NE(box, nullptr) << "no blank of three letters in twenty questions";
    ASSERT_TRUE(stop->isEnabled());
    const int speed = j.window().toolPanel()->speed()->position();
    box->setFocus();
    // F2 is screen 1, F1 the list, S Stop, "]" faster: in the box they are typed or nothing.
    for (int key : {Qt::Key_F2, Qt::Key_F1, Qt::Key_S, Qt::Key_BracketRight}) {
        SCOPED_TRACE(key);
        QTest::keyClick(box, static_cast<Qt::Key>(key));
        QCoreApplication::processEvents();
        EXPECT_TRUE(stop->isEnabled());
        EXPECT_EQ(j.window().state().PracticeMode, 4);
        EXPECT_EQ(j.window().toolPanel()->speed()->position(), speed);
        EXPECT_FALSE(j.window().studyKeys()->overlay()->isVisible());
    }
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("s]"), Qt::CaseInsensitive)) << box->text().toStdString();
    // Out of the box, the same S stops.
    j.window().setFocus();
    press(j, Qt::Key_S);
    EXPECT_FALSE(stop->isEnabled());
}

// The learner opens the settings, then 快捷键……, binds K to 加快语速 and
// confirms; the settings dialog itself is left with Cancel.
void bindInSettings(ClientJourney& j, StudyAction action, Qt::Key key, QString* note) {
    bool keysDone = false;
    j.onModal = [&](QWidget* modal) {
        if (auto* keys = qobject_cast<KeySettingsDialog*>(modal)) {
            int row = 0;
            while (keys->actionAt(row) != action) ++row;
            keys->table()->selectRow(row);
            QTest::mouseClick(keys->findChild<QPushButton*>(QStringLiteral("Button_KeyChange")), Qt::LeftButton);
            QTest::keyClick(keys->table(), key);
            *note = keys->note()->text();
            QTest::mouseClick(keys->findChild<QPushButton*>(QStringLiteral("Button_KeyOk")), Qt::LeftButton);
            keysDone = true;
            return true;
        }
        if (!keysDone && modal->objectName() == QStringLiteral("TSetDoorLimitDlg")) {
            if (auto* open = modal->findChild<QPushButton*>(QStringLiteral("Button_StudyKeys")))
                QTimer::singleShot(0, open, [open] { QTest::mouseClick(open, Qt::LeftButton); });
            return true;
        }
        return false;  // the settings dialog, after the keys: Cancel
    };
    j.click(QStringLiteral("Sti_Set_T"));
    j.waitUntil([&] { return keysDone && !QApplication::activeModalWidget(); }, 5000);
    j.onModal = nullptr;
    EXPECT_TRUE(keysDone);
}

TEST(JourneyKeys, AKeyBoundInTheSettingsWorksAfterARestart) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    QString note;
    // "P" replays the take by default: bound to 加快语速 it moves there.
    bindInSettings(j, StudyAction::SpeedUp, Qt::Key_P, &note);
    EXPECT_TRUE(note.contains(QStringLiteral("回放录音"))) << note.toStdString();
    EXPECT_TRUE(fs::exists(j.dataDir() / "User" / "keys.txt"));
    j.restart();
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    SkinScrollBar* speed = j.window().toolPanel()->speed();
    const int before = speed->position();
    press(j, Qt::Key_P);
    EXPECT_EQ(speed->position(), before + 1);
    press(j, Qt::Key_BracketRight);  // replaced: no longer faster
    EXPECT_EQ(speed->position(), before + 1);
    // And the list shows the learner's keys.
    press(j, Qt::Key_F1);
    EXPECT_EQ(shown(j, QStringLiteral("KeyListKeys_speed-up")), QStringLiteral("P"));
    EXPECT_EQ(shown(j, QStringLiteral("KeyListKeys_replay-take")), QStringLiteral("（无）"));
}

// ---- Every action's default key does what its control does ------------------------------

// The default key of an action.
int keyOf(StudyAction a) { return StudyKeyMap{}.keysOf(a).front()[0].key(); }

// Counts the clicks of a control while alive.
struct ClickCount {
    explicit ClickCount(SkinButton* b) {
        if (b) QObject::connect(b, &SkinButton::clicked, &guard, [this] { ++n; });
    }
    QObject guard;
    int n = 0;
};

// On screen `mode` of the open lesson: every action whose key clicks a
// control clicks exactly it when it is enabled, the other one named for the
// disabled case (R: Start, else Stop) when that one is, and nothing when
// neither is. After each key the run is stopped by the mouse.
void everyClickKeyOn(ClientJourney& j, int mode) {
    SCOPED_TRACE("screen " + std::to_string(mode));
    ASSERT_EQ(j.window().state().PracticeMode, mode);
    StudyKeyDispatch& keys = *j.window().studyKeys();
    for (const auto& info : studyActions()) {
        const StudyKeyTarget t = studyKeyTarget(mode, info.action);
        if (t.kind != StudyKeyTarget::Kind::Click) continue;
        SCOPED_TRACE(info.id);
        for (int round = 0; round < 2; ++round) {  // idle, then with a run going where the key starts one
            SkinButton* first = keys.controlOf(mode, t.control);
            SkinButton* other = t.otherwise ? keys.controlOf(mode, *t.otherwise) : nullptr;
            auto usable = [](SkinButton* b) { return b && b->isVisible() && b->isEnabled(); };
            SkinButton* expected = usable(first) ? first : usable(other) ? other : nullptr;
            ClickCount a(first), b(other);
            // Out of the answer boxes a Start gives the focus to: there the key is text.
            j.window().setFocus();
            press(j, keyOf(info.action));
            EXPECT_EQ(a.n, expected == first && first ? 1 : 0) << "round " << round;
            EXPECT_EQ(b.n, expected == other && other ? 1 : 0) << "round " << round;
            if (round == 0 && !j.window().state().RunActive) break;
            j.play(0.3);
        }
        if (SkinButton* stop = keys.controlOf(mode, StudyControl::Stop); stop && stop->isEnabled()) j.click(stop);
    }
}

TEST(JourneyKeys, EveryKeyDoesWhatItsControlDoesOnTheLessonScreens) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    // The role choice that screen 6 asks for: the first role, OK.
    j.onModal = [&](QWidget* modal) {
        auto* list = modal->findChild<QListWidget*>(QStringLiteral("CheckListBox_Act"));
        if (!list) return false;
        list->item(0)->setCheckState(Qt::Checked);
        j.click(modal->findChild<SkinButton*>(QStringLiteral("Sti_Act_Ok")));
        return true;
    };
    for (int mode : {1, 2, 3, 4, 5, 6, 7, 8, 11}) {
        // F2 .. F12: the screen comes to the front as its tool button brings it.
        press(j, keyOf(static_cast<StudyAction>(static_cast<int>(StudyAction::Screen1) + mode - 1)));
        j.waitUntil([&] { return !QApplication::activeModalWidget(); }, 3000);
        EXPECT_EQ(j.window().state().PracticeMode, mode);
        everyClickKeyOn(j, mode);
    }
    j.onModal = nullptr;
}

TEST(JourneyKeys, PlaybackByKeysIsHeardSteppedLoopedAndStopped) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    auto* screen = j.engine().screenAs<PlaybackScreen>(1);
    ASSERT_NE(screen, nullptr);
    // Space plays as Sti_Play_1 does: the lesson is heard, Stop is enabled.
    j.clearHeard();
    press(j, Qt::Key_Space);
    EXPECT_TRUE(j.window().state().RunActive);
    j.play(1.0);
    EXPECT_GT(j.heardRms(), 300.0) << "nothing heard after Space";
    EXPECT_TRUE(j.find<SkinButton>(QStringLiteral("Sti_Stop_1"))->isEnabled());
    // The arrows play the next and the previous sentence as a click on them does.
    const int heard = j.engine().text().currentSentenceNo;
    ASSERT_GE(heard, 1);
    press(j, Qt::Key_Right);
    EXPECT_EQ(j.engine().text().currentSentenceNo, heard + 1);
    std::int32_t from = 0, to = 0;
    ASSERT_TRUE(sentenceRangeIn(j.engine().layout(), heard + 1, from, to));
    EXPECT_EQ(j.engine().text().playFrom, from);
    EXPECT_EQ(j.engine().text().playTo, to);
    j.clearHeard();
    j.play(0.5);
    EXPECT_GT(j.heardRms(), 300.0) << "the next sentence was not heard";
    press(j, Qt::Key_Right);
    press(j, Qt::Key_Left);
    EXPECT_EQ(j.engine().text().currentSentenceNo, heard + 1);
    // L lights the loop as Sti_Circle_1 does, T switches the Chinese text.
    auto* circle = j.find<SkinButton>(QStringLiteral("Sti_Circle_1"));
    const bool looped = circle->activeLight();
    press(j, Qt::Key_L);
    EXPECT_NE(circle->activeLight(), looped);
    // S stops; then a second S finds Stop disabled and does nothing.
    press(j, Qt::Key_S);
    EXPECT_FALSE(j.window().state().RunActive);
    EXPECT_FALSE(j.find<SkinButton>(QStringLiteral("Sti_Stop_1"))->isEnabled());
    const bool chinese = j.window().state().Display.chinese;
    press(j, Qt::Key_T);
    EXPECT_NE(j.window().state().Display.chinese, chinese);
    // The bars: "[" slower, "]" faster, the arrows down and up the noise.
    SkinScrollBar* speed = j.window().toolPanel()->speed();
    SkinScrollBar* noise = j.window().toolPanel()->noise();
    const int s0 = speed->position(), n0 = noise->position();
    press(j, Qt::Key_BracketLeft);
    EXPECT_EQ(speed->position(), s0 - 1);
    press(j, Qt::Key_Up);
    press(j, Qt::Key_Up);
    press(j, Qt::Key_Down);
    EXPECT_EQ(noise->position(), n0 + 1);
    // A key without a meaning here (C compares takes on other screens) does nothing.
    const StudyState before = j.window().state();
    press(j, Qt::Key_C);
    EXPECT_EQ(j.window().state().RunActive, before.RunActive);
    EXPECT_EQ(j.window().state().PracticeMode, 1);
}

TEST(JourneyKeys, TheArrowsChooseTheSentenceToFollow) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    press(j, Qt::Key_F3);
    ASSERT_EQ(j.window().state().PracticeMode, 2);
    auto* screen = j.engine().screenAs<FollowSentenceScreen>(2);
    SkinScrollBar* bar = screen->StiScrollbar_CurFollowSent();
    const int first = bar->position();
    press(j, Qt::Key_Right);
    press(j, Qt::Key_Right);
    EXPECT_EQ(bar->position(), first + 2);
    press(j, Qt::Key_Left);
    EXPECT_EQ(bar->position(), first + 1);
    // Space starts the round on the sentence chosen: its voice is heard.
    j.clearHeard();
    press(j, Qt::Key_Space);
    EXPECT_EQ(j.find<QPlainTextEdit>(QStringLiteral("MemoHint_2"))->toPlainText(), QStringLiteral("正在播放原声"));
    j.play(0.5);
    EXPECT_GT(j.heardRms(), 300.0);
    press(j, Qt::Key_S);
    EXPECT_FALSE(j.window().state().RunActive);
}

TEST(JourneyKeys, NumbersPickTheMeaningOfAWord) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    press(j, Qt::Key_F12);
    ASSERT_EQ(j.window().state().PracticeMode, 11);
    auto* s = j.engine().screenAs<WordTrainerScreen>(11);
    j.click(QStringLiteral("StiButton_Explain"));
    // The spelling box is away in the meaning drill: the keys are the screen's.
    j.window().setFocus();
    ASSERT_GE(s->question().optionCount, 2);
    const int right = s->question().rightOption;
    const int before = s->rightCount(1);
    press(j, Qt::Key_0 + right);
    EXPECT_TRUE(s->answered());
    EXPECT_EQ(s->rightCount(1), before + 1);
    // The right arrow asks the next word, as 下一个 does.
    press(j, Qt::Key_Right);
    EXPECT_FALSE(s->answered());
    const int wrong = s->question().rightOption == 1 ? 2 : 1;
    press(j, Qt::Key_0 + wrong);
    EXPECT_TRUE(s->answered());
    EXPECT_EQ(s->rightCount(1), before + 1);
    EXPECT_EQ(s->answeredCount(1), 2);
}

TEST(JourneyKeys, NumbersPickAChoiceOfTheTestPaper) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    const int row = j.testPaperRow();
    ASSERT_GT(row, 0);
    j.openLesson(row);
    ASSERT_EQ(j.window().state().PracticeMode, 9);
    auto* s = j.engine().screenAs<MockTestScreen>(9);
    ClickCount start(j.window().studyPanel(9)->control(StudyControl::Start));
    j.window().setFocus();
    press(j, Qt::Key_Space);
    EXPECT_EQ(start.n, 1);
    TestSession& t = s->PbDisplay_9()->session();
    ASSERT_GE(t.currentQuestion, 1);
    const PaperQuestion& q = t.paper.questions[static_cast<std::size_t>(t.currentQuestion - 1)];
    ASSERT_GE(q.choicesShown(), 2) << "the first question has no choices";
    // The answer box has the focus after Start; over a question with choices
    // it takes a letter only, and 2 picks the second choice there.
    QLineEdit* box = s->PbDisplay_9()->answerBox();
    ASSERT_EQ(QApplication::focusWidget(), box);
    const int asked = t.currentQuestion;
    press(j, Qt::Key_2);
    EXPECT_EQ(t.answer(asked), std::string(1, q.choices[1].letter()));
    EXPECT_EQ(box->text(), QString(QChar(q.choices[1].letter())));
    press(j, Qt::Key_1);  // changed the mind
    EXPECT_EQ(t.answer(asked), std::string(1, q.choices[0].letter()));
    // Other keys in the box are its own: S is typed, not Stop.
    press(j, Qt::Key_S);
    EXPECT_TRUE(j.window().state().RunActive);
    // Out of the box S stops the test as Sti_Stop_9 does; F11 is the drill
    // screen of the same paper, F10 the mock test again.
    j.window().setFocus();
    press(j, Qt::Key_S);
    EXPECT_FALSE(j.window().state().RunActive);
    press(j, Qt::Key_F11);
    EXPECT_EQ(j.window().state().PracticeMode, 10);
    press(j, Qt::Key_F10);
    EXPECT_EQ(j.window().state().PracticeMode, 9);
}

}  // namespace
}  // namespace zelk::journey
