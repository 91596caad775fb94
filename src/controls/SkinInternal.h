#pragma once
// Drawing helpers shared by the skin's source files (not for the screens).
#include "controls/SkinPainter.h"

#include <QColor>
#include <QFont>
#include <QPainter>

namespace zelk::skin::detail {

inline QColor rgb(unsigned v) { return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); }

// Captions use a Hei face: clear at 12 to 14 pixels, where a Song face is thin.
QFont captionFont(int pixelSize, bool bold = false);
QFont titleFont(int pixelSize);

// A glyph drawn with strokes and fills of colour c inside box (about 16 x 16).
void drawIcon(QPainter& p, Icon icon, const QRectF& box, const QColor& c);

// A picture of the designed size for a device pixel ratio (below 1 taken as 1).
QImage blankImage(QSize size, QColor fill = Qt::transparent, qreal dpr = 1);

// The product mark filling the square r.
void drawLogo(QPainter& p, const QRectF& r);

}  // namespace zelk::skin::detail
