#pragma once
// "快捷键设置", opened from the settings dialog: a table of the study actions
// with their keys. The learner picks a row, presses 更改按键 (or double clicks
// the row) and then the new key; a key another action had moves to this one
// and the line under the table says so. 恢复默认 puts every default back.
// OK hands the map to the caller, which saves it; Cancel keeps the old one.
#include <QDialog>

#include <optional>

#include "modes/StudyKeys.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace zelk {

class KeySettingsDialog : public QDialog {
    Q_OBJECT
public:
    KeySettingsDialog(const StudyKeyMap& map, QWidget* parent);

    const StudyKeyMap& map() const { return map_; }
    // The row's action (rows in the table's order).
    StudyAction actionAt(int row) const;
    // Waiting for a key for the selected row; adding keeps its other keys.
    void beginCapture(bool adding);
    bool capturing() const { return capture_.has_value(); }

    QTableWidget* table() const { return table_; }
    QLabel* note() const { return note_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Capture {
        StudyAction action;
        bool adding;
    };
    void refresh();
    void take(const QKeySequence& key);
    void endCapture();
    std::optional<StudyAction> selected() const;

    StudyKeyMap map_;
    std::optional<Capture> capture_;
    QTableWidget* table_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton *change_ = nullptr, *add_ = nullptr, *clear_ = nullptr, *defaults_ = nullptr;
};

}  // namespace zelk
