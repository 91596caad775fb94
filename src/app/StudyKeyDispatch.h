#pragma once
// The study keys at work: one filter on the main window's key presses turns
// a key into the learner's action (StudyKeyMap, User/keys.txt) and carries
// it out on the screen in front the way the mouse would: a click on that
// screen's control (so a disabled button stays deaf to its key as well), a
// step of the speed or noise bar, the previous or next sentence, another
// screen. A key means nothing while an edit box has the focus (it is typed),
// nor on a screen where its action has no control; the one exception is the
// test paper's answer box over a question with choices, which takes a letter
// only: the answer keys pick the choice there. F1 or "?" shows the list.
#include <QObject>
#include <QSet>

#include "common/AppDir.h"
#include "modes/StudyKeys.h"

class QDialog;
class QKeyEvent;
class QWidget;

namespace zelk {

class KeyListOverlay;
class SkinButton;
class MainWindow;

class StudyKeyDispatch : public QObject {
    Q_OBJECT
public:
    // Reads the learner's keys from the data folder.
    StudyKeyDispatch(MainWindow& window, const AppDir& dataDir);
    ~StudyKeyDispatch() override;

    const StudyKeyMap& map() const { return map_; }
    // The control a key of that screen clicks (null: none there).
    SkinButton* controlOf(int mode, StudyControl c) const;
    // The learner's new map: used at once and saved (false when the file
    // could not be written; the map is used all the same).
    bool setMap(const StudyKeyMap& map);
    // The action on the screen in front; false when it means nothing there.
    bool perform(StudyAction action, bool repeated = false);

    KeyListOverlay* overlay() const { return overlay_; }
    void showKeyList();
    // "快捷键设置" over parent; OK saves the map.
    void openKeySettings(QWidget* parent);

    // Whether keys typed into w are its own: an edit box, a choice box or a
    // list the learner can see.
    static bool typesKeys(const QWidget* w);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keyPressed(QWidget* target, QKeyEvent* e);
    bool stepBar(bool speed, int direction);
    bool stepSentence(int mode, int direction);
    bool clickControl(int mode, const StudyKeyTarget& target);
    bool switchScreen(int mode);
    bool pickAnswer(int mode, int n);
    // A left click on w as the mouse gives it; false when w is hidden or disabled.
    static bool click(QWidget* w);
    int screenInFront() const;
    bool choiceBoxHasFocus(int mode) const;

    MainWindow& window_;
    AppDir dataDir_;
    StudyKeyMap map_;
    KeyListOverlay* overlay_ = nullptr;
    QSet<int> usedKeys_;  // pressed and taken, not released yet
};

// "快捷键……" in the settings dialog's foot, opening the key settings.
void addKeySettingsButton(QDialog& dialog, QWidget& panel, StudyKeyDispatch& keys);

}  // namespace zelk
