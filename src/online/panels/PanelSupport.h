#pragma once
// Small pieces the online panels share.
#include <QString>

#include <string>

class QIODevice;
class QWidget;

namespace zelk {

class SkinButton;

// A GBK text of the service or of a list file, for a widget.
QString fromGbkText(const std::string& s);
// A skinned button with its designed name.
SkinButton* skinned(const char* name, QWidget* parent);
// A received memory reply as text.
std::string replyText(QIODevice* stream);

}  // namespace zelk
