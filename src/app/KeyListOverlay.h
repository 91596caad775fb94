#pragma once
// The key list over the window (F1 or "?"): every study action by its
// Chinese name with the keys the learner's map gives it, on a translucent
// veil that leaves the screen behind it visible. Esc, the list's own keys or
// a click close it. Each row is a label (KeyListName_<id>, KeyListKeys_<id>)
// so that what it shows can be read back as text.
#include <QWidget>

#include <map>

#include "modes/StudyKeys.h"

class QLabel;

namespace zelk {

class KeyListOverlay : public QWidget {
    Q_OBJECT
public:
    // Covers window (its child), hidden until shown.
    explicit KeyListOverlay(QWidget* window);

    // Fills the rows from map, covers the window and takes the keyboard.
    void showKeys(const StudyKeyMap& map);
    void closeKeys();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void arrange();

    StudyKeyMap map_;
    QRect card_;
    QLabel* title_ = nullptr;
    QLabel* foot_ = nullptr;
    std::map<StudyAction, std::pair<QLabel*, QLabel*>> rows_;
};

}  // namespace zelk
