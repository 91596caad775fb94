/*
 * Lets the learner edit a private copy of the key map, which the caller reads through map() after
 * the dialog is accepted. The dialog is either idle or waiting for a key, and capture_ holds that
 * state. beginCapture starts the wait for the selected row, a key press goes to take or cancels,
 * and endCapture finishes it. The table is rebuilt from the map and capture_, so a change to
 * either needs a refresh.
 */
#include "app/KeySettingsDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zelk {

namespace {

QString nameOf(StudyAction a) { return QString::fromUtf8(studyActionInfo(a).label); }

}  // namespace

KeySettingsDialog::KeySettingsDialog(const StudyKeyMap& map, QWidget* parent) : QDialog(parent), map_(map) {
    setObjectName(QStringLiteral("KeySettingsDialog"));
    setWindowTitle(QStringLiteral("快捷键设置"));
    resize(520, 620);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("选中一项学习操作，点“更改按键”（或双击该行），再按下新的按键。"), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    table_ = new QTableWidget(static_cast<int>(studyActions().size()), 2, this);
    table_->setObjectName(QStringLiteral("KeyTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("学习操作"), QStringLiteral("按键")});
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(24);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Otherwise a double click, which starts a capture here, could also open a cell editor.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The table has the focus during a capture and would see key presses before the dialog does.
    table_->installEventFilter(this);
    layout->addWidget(table_, 1);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { beginCapture(false); });

    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("Label_KeyNote"));
    note_->setWordWrap(true);
    note_->setMinimumHeight(40);
    layout->addWidget(note_);

    auto* row = new QHBoxLayout;
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // An auto-default button becomes the one that Enter presses as soon as it has the focus.
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    change_ = button("Button_KeyChange", QStringLiteral("更改按键"));
    add_ = button("Button_KeyAdd", QStringLiteral("添加按键"));
    clear_ = button("Button_KeyClear", QStringLiteral("清除按键"));
    row->addStretch(1);
    defaults_ = button("Button_KeyDefaults", QStringLiteral("恢复默认"));
    layout->addLayout(row);
    connect(change_, &QPushButton::clicked, this, [this] { beginCapture(false); });
    connect(add_, &QPushButton::clicked, this, [this] { beginCapture(true); });
    connect(clear_, &QPushButton::clicked, this, [this] {
        if (auto a = selected()) {
            // Other actions keep their keys, and the action stays without any until one is bound
            // again or the defaults are restored.
            map_.clear(*a);
            note_->setText(QStringLiteral("“%1”现在没有按键。").arg(nameOf(*a)));
            refresh();
        }
    });
    connect(defaults_, &QPushButton::clicked, this, [this] {
        map_.resetToDefaults();
        note_->setText(QStringLiteral("所有按键已恢复为默认设置。"));
        refresh();
    });

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Button_KeyOk"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Button_KeyCancel"));
    // buttons() returns the abstract base class, which has no setAutoDefault; the standard buttons
    // of the box are QPushButtons.
    for (auto* b : box->buttons()) static_cast<QPushButton*>(b)->setAutoDefault(false);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);

    refresh();
    // Gives selected() a row from the start, so the buttons work before the learner has clicked in
    // the table.
    table_->selectRow(0);
}

StudyAction KeySettingsDialog::actionAt(int row) const {
    const auto actions = studyActions();
    // Row -1 gives the first action and a row past the end the last. The action list must not be
    // empty, as the upper bound would then be -1.
    return actions[static_cast<std::size_t>(std::clamp<int>(row, 0, static_cast<int>(actions.size()) - 1))].action;
}

std::optional<StudyAction> KeySettingsDialog::selected() const {
    const int row = table_->currentRow();
    // currentRow is -1 when the table has no current cell.
    if (row < 0) return std::nullopt;
    return actionAt(row);
}

void KeySettingsDialog::refresh() {
    int row = 0;
    for (const auto& info : studyActions()) {
        auto* name = new QTableWidgetItem(QString::fromUtf8(info.label));
        QString keys = studyKeysLabel(map_.keysOf(info.action));
        // The waiting row shows the prompt in place of its keys, which are still in the map and
        // come back if the capture is cancelled.
        if (capture_ && capture_->action == info.action) keys = QStringLiteral("请按新的按键……");
        // setItem takes ownership and deletes the item it replaces, so repeated refreshes do not
        // pile up.
        table_->setItem(row, 0, name);
        table_->setItem(row, 1, new QTableWidgetItem(keys));
        ++row;
    }
}

void KeySettingsDialog::beginCapture(bool adding) {
    auto a = selected();
    if (!a) return;
    // Set before refresh, which reads it to show the prompt. The map is not touched yet.
    capture_ = Capture{*a, adding};
    note_->setText(QStringLiteral("请按下“%1”的新按键（Esc 取消）。").arg(nameOf(*a)));
    refresh();
    // The table would take arrows and letters for its own moves.
    table_->setFocus(Qt::OtherFocusReason);
}

void KeySettingsDialog::endCapture() {
    capture_.reset();
    refresh();
}

// Needs a running capture, as capture_ is dereferenced unchecked; keyPressEvent makes sure of
// that.
void KeySettingsDialog::take(const QKeySequence& key) {
    // A copy, because the action is needed until endCapture has reset capture_.
    const Capture c = *capture_;
    // Old keys are dropped only now that a new one has arrived. With keys A and B, changing to C
    // leaves C, while adding C leaves all three.
    if (!c.adding) map_.clear(c.action);
    const std::optional<StudyAction> from = map_.bind(c.action, key);
    QString text = QStringLiteral("“%1”的按键：%2。").arg(nameOf(c.action), studyKeysLabel(map_.keysOf(c.action)));
    // bind reports the action that lost the key. The note names it, and adds a warning when that
    // was its last key.
    if (from) {
        text += QStringLiteral("“%1”原来属于“%2”，已移到这里").arg(studyKeyLabel(key), nameOf(*from));
        text += map_.keysOf(*from).empty() ? QStringLiteral("；“%1”现在没有按键。").arg(nameOf(*from)) : QStringLiteral("。");
    }
    note_->setText(text);
    endCapture();
}

void KeySettingsDialog::keyPressEvent(QKeyEvent* e) {
    if (!capture_) {
        // Outside a capture the dialog keeps its usual keys, such as Esc to cancel.
        QDialog::keyPressEvent(e);
        return;
    }
    e->accept();
    // Tested before the key is translated, so Esc ends the wait without closing the dialog, and
    // cannot itself be chosen as a key here.
    if (e->key() == Qt::Key_Escape) {
        note_->setText(QStringLiteral("按键没有更改。"));
        endCapture();
        return;
    }
    const QKeySequence key = studyKeyOf(e->key(), e->modifiers());
    if (!key.isEmpty()) take(key);  // a modifier alone: wait for the key it goes with
}

bool KeySettingsDialog::eventFilter(QObject* watched, QEvent* e) {
    // While waiting, the table's own keys (arrows, letters, space) are the new key.
    if (watched == table_ && capture_ && e->type() == QEvent::KeyPress) {
        // Handled here directly and then held back, so an arrow becomes the new key and does not
        // also move the selection.
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    if (watched == table_ && capture_ && e->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary press instead of
        // triggering a shortcut bound to it, so it arrives in the branch above.
        e->accept();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

}  // namespace zelk
