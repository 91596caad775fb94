/*
 * Adds a label, a combo box and a note to an existing settings card and saves the chosen scale
 * when the dialog is accepted. The stored scale is read once, to preselect its entry; nothing is
 * written on cancel.
 */
#include "app/InterfaceScaleChoice.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>

#include "common/InterfaceScale.h"
#include "common/Log.h"
#include "controls/SkinPainter.h"

namespace zelk {

void addInterfaceScaleChoice(QDialog& dialog, QWidget& panel, const AppDir& dataDir) {
    // The foot strip of the card starts 110 pixels above its bottom; its buttons sit lower.
    const int y = panel.height() - 104;
    auto* label = new QLabel(QStringLiteral("界面大小："), &panel);
    label->setObjectName(QStringLiteral("Label_InterfaceScale"));
    label->setGeometry(32, y, 80, 24);
    auto* box = new QComboBox(&panel);
    box->setObjectName(QStringLiteral("ComboBox_InterfaceScale"));
    box->setGeometry(112, y, 110, 24);
    const int current = readInterfaceScale(dataDir);
    for (int choice : interfaceScaleChoices()) {
        // The number travels as item data, so saving does not depend on the label's wording.
        box->addItem(QString::fromStdString(interfaceScaleLabel(choice)), choice);
        // A stored value that matches no choice leaves the combo box on its first entry.
        if (choice == current) box->setCurrentIndex(box->count() - 1);
    }
    auto* note = new QLabel(QStringLiteral("重新启动后生效"), &panel);
    note->setObjectName(QStringLiteral("Label_InterfaceScaleNote"));
    note->setGeometry(232, y, 160, 24);
    QPalette muted = note->palette();
    muted.setColor(QPalette::WindowText, QColor::fromRgb(skin::colors::kMuted));
    note->setPalette(muted);
    // Children added to a parent that is already visible stay hidden until shown.
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(box), static_cast<QWidget*>(note)}) w->show();
    // dataDir is captured by value because the slot runs after this function has returned. With
    // box as context, the connection ends when box is destroyed.
    QObject::connect(&dialog, &QDialog::accepted, box, [box, dataDir] {
        if (!writeInterfaceScale(dataDir, box->currentData().toInt())) logWarning("界面大小 could not be saved");
    });
}

}  // namespace zelk
