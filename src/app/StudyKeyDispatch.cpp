#include "app/StudyKeyDispatch.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include "app/KeyListOverlay.h"
#include "app/KeySettingsDialog.h"
#include "app/MainWindow.h"
#include "app/StudyPanel.h"
#include "app/ToolPanel.h"
#include "common/Log.h"
#include "controls/SkinScrollBar.h"

namespace zelk {

StudyKeyDispatch::StudyKeyDispatch(MainWindow& window, const AppDir& dataDir)
    : QObject(&window), window_(window), dataDir_(dataDir), map_(loadStudyKeys(dataDir.path(kStudyKeysFileName))) {
    overlay_ = new KeyListOverlay(&window);
    qApp->installEventFilter(this);
}

StudyKeyDispatch::~StudyKeyDispatch() { qApp->removeEventFilter(this); }

bool StudyKeyDispatch::setMap(const StudyKeyMap& map) {
    map_ = map;
    if (saveStudyKeys(dataDir_.path(kStudyKeysFileName), map_)) return true;
    logWarning("User/keys.txt could not be saved");
    return false;
}

bool StudyKeyDispatch::typesKeys(const QWidget* w) {
    if (!w) return false;
    // The window keeps a line edit outside its area as a focus sink: only a
    // box the learner can see counts.
    if (!w->isVisible() || w->visibleRegion().isEmpty()) return false;
    if (auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
    if (qobject_cast<const QAbstractSpinBox*>(w)) return true;
    if (auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
    return false;
}

int StudyKeyDispatch::screenInFront() const {
    const int mode = window_.state().PracticeMode;
    if (mode < 1 || mode > kStudyModes) return 0;
    const StudyPanel* panel = window_.studyPanel(mode);
    return panel && panel->isVisible() ? mode : 0;
}

bool StudyKeyDispatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* target = static_cast<QWidget*>(watched);
    if (target->window() != &window_ || overlay_->isVisible()) return false;
    return keyPressed(target, static_cast<QKeyEvent*>(event));
}

bool StudyKeyDispatch::keyPressed(QWidget* target, QKeyEvent* e) {
    if (QApplication::activeModalWidget() || typesKeys(target) || typesKeys(QApplication::focusWidget())) return false;
    const std::optional<StudyAction> action = map_.actionOf(studyKeyOf(e->key(), e->modifiers()));
    if (!action) return false;
    if (*action == StudyAction::ShowKeys) {
        if (!e->isAutoRepeat()) showKeyList();
        return true;
    }
    // The start screen keeps its keys (the arrows move through the lessons).
    if (!screenInFront()) return false;
    perform(*action, e->isAutoRepeat());
    // Used up even where it means nothing: a focused button is not pressed by it.
    return true;
}

bool StudyKeyDispatch::stepBar(bool speed, int direction) {
    ToolPanel* tool = window_.toolPanel();
    SkinScrollBar* bar = tool ? (speed ? tool->speed() : tool->noise()) : nullptr;
    if (!bar || !bar->isVisible() || !bar->isEnabled()) return false;
    const int to = std::clamp(bar->position() + direction * bar->smallChange(), bar->min(), bar->max());
    if (to == bar->position()) return false;
    bar->setPosition(to);
    return true;
}

bool StudyKeyDispatch::perform(StudyAction action, bool repeated) {
    switch (action) {
        case StudyAction::ShowKeys: showKeyList(); return true;
        case StudyAction::SpeedDown: return stepBar(true, -1);
        case StudyAction::SpeedUp: return stepBar(true, +1);
        case StudyAction::NoiseDown: return stepBar(false, -1);
        case StudyAction::NoiseUp: return stepBar(false, +1);
        default: break;
    }
    // Held down, a key steps bars only: a held R must not start and stop takes.
    if (repeated) return false;
    return false;
}

void StudyKeyDispatch::showKeyList() { overlay_->showKeys(map_); }

void StudyKeyDispatch::openKeySettings(QWidget* parent) {
    KeySettingsDialog dialog(map_, parent);
    if (dialog.exec() != QDialog::Accepted) return;
    if (!setMap(dialog.map()) && window_.showMessage)
        window_.showMessage(QStringLiteral("快捷键设置未能保存（User/keys.txt 无法写入），本次运行中仍然有效。"));
}

void addKeySettingsButton(QDialog& dialog, QWidget& panel, StudyKeyDispatch& keys) {
    // In the foot strip, right of "界面大小" and its note.
    auto* button = new QPushButton(QStringLiteral("快捷键……"), &panel);
    button->setObjectName(QStringLiteral("Button_StudyKeys"));
    button->setAutoDefault(false);
    button->setGeometry(panel.width() - 32 - 120, panel.height() - 104, 120, 24);
    button->show();
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &keys] { keys.openKeySettings(&dialog); });
}

}  // namespace zelk
