#pragma once
// The texts Qt puts on its own dialogs (the buttons of message boxes and
// dialog button boxes, the file dialog's labels) in Chinese. The learner
// reads Chinese throughout; the Qt translations are not installed with the
// client, so the few texts these dialogs show are given here.
#include <QString>

namespace zelk {

// The Chinese text of a Qt dialog text (context, source), or a null string.
QString dialogText(const char* context, const char* source);

// Installs the texts on the application, once per process.
void installDialogTexts();

}  // namespace zelk
