// The study keys as a learner uses them in the assembled client: the key
// list over the window (F1, "?"), keys typed into an edit box staying text,
// a key the learner bound in the settings working after a restart, and
// every action's default key doing what its control does on a screen where
// it means something.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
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
    j.click(QStringLiteral("Sti_Start_4"));
    auto* box = j.find<QLineEdit>(QStringLiteral("EditFill_4"));
    ASSERT_NE(box, nullptr);
    auto* stop = j.find<SkinButton>(QStringLiteral("Sti_Stop_4"));
    ASSERT_TRUE(stop->isEnabled());
    const int speed = j.window().toolPanel()->speed()->position();
    box->setFocus();
    // S is Stop, "]" faster, F2 screen 1, F1 the list: in the box they are typed or nothing.
    for (int key : {Qt::Key_S, Qt::Key_BracketRight, Qt::Key_F2, Qt::Key_F1}) {
        SCOPED_TRACE(key);
        QTest::keyClick(box, static_cast<Qt::Key>(key));
        QCoreApplication::processEvents();
        EXPECT_TRUE(stop->isEnabled());
        EXPECT_EQ(j.window().state().PracticeMode, 4);
        EXPECT_EQ(j.window().toolPanel()->speed()->position(), speed);
        EXPECT_FALSE(j.window().studyKeys()->overlay()->isVisible());
    }
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("s]"), Qt::CaseInsensitive)) << box->text().toStdString();
    j.click(stop);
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

}  // namespace
}  // namespace zelk::journey
