/*
 * Asks the learner which roles to speak, in a modal window with one check box per offered role,
 * and returns the answer as a role mask. choose() runs the whole exchange: it fills the list,
 * shows the window and reads the mask that the OK button stored.
 */
#include "modes/RoleSelectWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>

#include "common/Gbk.h"
#include "controls/SkinPainter.h"
#include "controls/SkinButton.h"

namespace zelk {

RoleSelectWindow::RoleSelectWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("TFormActor"));
    setWindowTitle(QStringLiteral("角色选择窗口"));
    setFixedSize(317, 281);
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("Panel_Act"));
    panel_->setGeometry(0, 0, 317, 281);
    auto* label = new QLabel(QStringLiteral("请选择角色"), panel_);
    label->setObjectName(QStringLiteral("Label_Act"));
    label->move(24, 14);
    list_ = new QListWidget(panel_);
    list_->setObjectName(QStringLiteral("CheckListBox_Act"));
    list_->setGeometry(24, 36, 273, 193);
    ok_ = new SkinButton(panel_);
    ok_->setObjectName(QStringLiteral("Sti_Act_Ok"));
    skin::applyButtonSkin(*ok_, "Sti_Act_Ok");
    // The width is read after the skin is applied. A button 77 wide would stand at x = 120.
    ok_->move((317 - ok_->width()) / 2, 241);
    connect(ok_, &SkinButton::clicked, this, &RoleSelectWindow::StiActOkClick);
}

void RoleSelectWindow::setItems(const std::vector<RoleItem>& items) {
    // Row i of the list stands for items_[i]; the OK handler relies on this order.
    items_ = items;
    mask_ = 0;
    list_->clear();
    for (const RoleItem& item : items_) {
        // Passing list_ to the constructor appends the row and gives the list ownership of it.
        auto* row = new QListWidgetItem(QString::fromStdString(gbkToUtf8(item.text)), list_);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
    }
}

void RoleSelectWindow::StiActOkClick() {
    std::vector<bool> ticked;
    for (int i = 0; i < list_->count(); ++i) ticked.push_back(list_->item(i)->checkState() == Qt::Checked);
    // The mask is stored before accept() ends exec(), so choose() finds it ready.
    mask_ = maskOfItems(items_, ticked);
    accept();
}

std::uint32_t RoleSelectWindow::choose(QWidget* parent, const std::vector<RoleItem>& items) {
    RoleSelectWindow window(parent);
    window.setItems(items);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->geometry().center() - window.rect().center());
    // Closing the window without OK gives 0, the same as OK with nothing ticked.
    return window.exec() == QDialog::Accepted ? window.mask() : 0;
}

}  // namespace zelk
