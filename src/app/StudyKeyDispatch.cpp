#include "app/StudyKeyDispatch.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

#include "app/KeyListOverlay.h"
#include "app/KeySettingsDialog.h"
#include "app/MainWindow.h"
#include "app/ModeHookup.h"
#include "app/StudyPanel.h"
#include "app/ToolPanel.h"
#include "common/Log.h"
#include "controls/SkinButton.h"
#include "controls/SkinScrollBar.h"
#include "modes/FollowSentenceScreen.h"
#include "modes/PlaybackScreen.h"
#include "modes/TestPaperScreen.h"
#include "modes/TestPaperView.h"
#include "modes/WordTrainerScreen.h"
#include "textdisplay/SubtitlePanes.h"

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
    // A choice box or a list the learner is moving through keeps its arrows and letters.
    if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w)) return true;
    return false;
}

int StudyKeyDispatch::screenInFront() const {
    const int mode = window_.state().PracticeMode;
    if (mode < 1 || mode > kStudyModes) return 0;
    const StudyPanel* panel = window_.studyPanel(mode);
    return panel && panel->isVisible() ? mode : 0;
}

bool StudyKeyDispatch::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::KeyPress, release = event->type() == QEvent::KeyRelease;
    if ((!press && !release) || !watched->isWidgetType()) return false;
    auto* k = static_cast<QKeyEvent*>(event);
    // The release of a key that acted goes nowhere either: the paper's
    // answer box reads the key it was typed with at its release.
    if (release) {
        if (k->isAutoRepeat() || !usedKeys_.contains(k->key())) return false;
        usedKeys_.remove(k->key());
        return true;
    }
    auto* target = static_cast<QWidget*>(watched);
    if (target->window() != &window_ || overlay_->isVisible()) return false;
    if (!keyPressed(target, k)) return false;
    usedKeys_.insert(k->key());
    return true;
}

bool StudyKeyDispatch::choiceBoxHasFocus(int mode) const {
    auto* screen = window_.modes() ? window_.modes()->engine().screenAs<TestPaperScreen>(mode) : nullptr;
    TestPaperView* view = screen ? screen->paperView() : nullptr;
    if (!view || QApplication::focusWidget() != view->answerBox()) return false;
    const TestSession& t = view->session();
    return t.isQuestion(t.currentQuestion) &&
           t.paper.questions[static_cast<std::size_t>(t.currentQuestion - 1)].choicesShown() >= 2;
}

bool StudyKeyDispatch::keyPressed(QWidget* target, QKeyEvent* e) {
    if (QApplication::activeModalWidget()) return false;
    const std::optional<StudyAction> action = map_.actionOf(studyKeyOf(e->key(), e->modifiers()));
    // The one box that is no text: the paper's answer box over a question with
    // choices takes a letter, and the answer keys pick the choice there.
    const int mode = screenInFront();
    if (action >= StudyAction::Answer1 && action <= StudyAction::Answer4 && choiceBoxHasFocus(mode)) {
        if (!e->isAutoRepeat()) perform(*action);
        return true;
    }
    if (typesKeys(target) || typesKeys(QApplication::focusWidget())) return false;
    if (!action) return false;
    if (*action == StudyAction::ShowKeys) {
        if (!e->isAutoRepeat()) showKeyList();
        return true;
    }
    // The start screen keeps its keys (the arrows move through the lessons).
    if (!mode) return false;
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
    const int mode = screenInFront();
    const StudyKeyTarget t = studyKeyTarget(mode, action);
    using K = StudyKeyTarget::Kind;
    switch (t.kind) {
        case K::None: return false;
        case K::ShowKeys: showKeyList(); return true;
        case K::SpeedBar: return stepBar(true, t.value);
        case K::NoiseBar: return stepBar(false, t.value);
        case K::Sentence: return stepSentence(mode, t.value);
        default: break;
    }
    // Held down, a key steps bars and sentences only: a held R must not
    // start and stop takes in turn.
    if (repeated) return false;
    switch (t.kind) {
        case K::Click: return clickControl(mode, t);
        case K::Screen: return switchScreen(t.value);
        case K::Answer: return pickAnswer(mode, t.value);
        default: return false;
    }
}

bool StudyKeyDispatch::click(QWidget* w) {
    // A disabled or hidden control is deaf to its key as to the mouse.
    if (!w || !w->isVisible() || !w->isEnabled()) return false;
    const QPointF at = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    // The press may have closed or replaced the screen.
    QPointer<QWidget> alive(w);
    if (alive) QCoreApplication::sendEvent(w, &release);
    return true;
}

SkinButton* StudyKeyDispatch::controlOf(int mode, StudyControl c) const {
    // Screen 1's language switches are its subtitle panes' own; the panel's stay hidden.
    if (mode == ModePlayback && (c == StudyControl::English || c == StudyControl::Chinese)) {
        auto* screen = window_.modes() ? window_.modes()->engine().screenAs<PlaybackScreen>(mode) : nullptr;
        SubtitlePanes* panes = screen ? screen->panes() : nullptr;
        if (!panes) return nullptr;
        return c == StudyControl::English ? panes->englishSwitch() : panes->chineseSwitch();
    }
    const StudyPanel* panel = window_.studyPanel(mode);
    return panel ? panel->control(c) : nullptr;
}

bool StudyKeyDispatch::clickControl(int mode, const StudyKeyTarget& t) {
    if (click(controlOf(mode, t.control))) return true;
    return t.otherwise && click(controlOf(mode, *t.otherwise));
}

bool StudyKeyDispatch::switchScreen(int mode) {
    ToolPanel* tool = window_.toolPanel();
    if (!tool || !tool->isVisible() || mode < 1 || mode > kStudyModes) return false;
    // A song lesson shows the song's button of screens 1, 2, 7 and 8.
    const ToolPanel::ScreenSwitch& s = tool->screenSwitch(mode);
    return click(s.song && s.song->isVisible() ? s.song : s.normal);
}

bool StudyKeyDispatch::stepSentence(int mode, int direction) {
    ModeHookup* modes = window_.modes();
    if (!modes) return false;
    if (mode == ModePlayback) {
        auto* screen = modes->engine().screenAs<PlaybackScreen>(mode);
        return screen && screen->stepSentence(direction);
    }
    if (mode == ModeFollowSentence) {
        auto* screen = modes->engine().screenAs<FollowSentenceScreen>(mode);
        SkinScrollBar* bar = screen ? screen->StiScrollbar_CurFollowSent() : nullptr;
        if (!bar || !bar->isVisible() || !bar->isEnabled()) return false;
        const int to = std::clamp(bar->position() + direction * bar->smallChange(), bar->min(), bar->max());
        if (to == bar->position()) return false;
        bar->setPosition(to);
        return true;
    }
    return false;
}

bool StudyKeyDispatch::pickAnswer(int mode, int n) {
    ModeHookup* modes = window_.modes();
    if (!modes) return false;
    if (mode == ModeWords) {
        auto* screen = modes->engine().screenAs<WordTrainerScreen>(mode);
        QWidget* box = screen ? screen->PaintBox_Word() : nullptr;
        if (!box || !box->isVisible()) return false;
        const std::vector<OptionBox> options = screen->optionBoxes();
        if (n < 1 || n > static_cast<int>(options.size())) return false;
        const OptionBox& o = options[static_cast<std::size_t>(n - 1)];
        // A press on the option, as the mouse gives it.
        const QPointF at((o.left + o.right) / 2.0, (o.top + o.bottom) / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, box->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &press);
        return true;
    }
    if (auto* screen = modes->engine().screenAs<TestPaperScreen>(mode))
        return screen->paperView() && screen->paperView()->isVisible() && screen->paperView()->chooseForCurrent(n);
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
