#pragma once
// "界面大小" in the settings dialog: a box of the choices (100 % to 200 % and
// 适合屏幕) in the dialog's foot, next to a note that it takes effect at the
// next start. OK stores the choice in the data folder; Cancel keeps the old one.
#include "common/AppDir.h"

class QDialog;
class QWidget;

namespace zelk {

// panel: the dialog's card (its children are placed in card coordinates).
void addInterfaceScaleChoice(QDialog& dialog, QWidget& panel, const AppDir& dataDir);

}  // namespace zelk
