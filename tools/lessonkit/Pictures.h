#pragma once
// Pictures drawn by lessonkit with QPainter (offscreen): book title pictures,
// the skin backgrounds and intro picture of the resource pack, the pages and
// sentence pictures of picture lessons and the four symbols of a test paper.
// Needs a QGuiApplication (QT_QPA_PLATFORM=offscreen).
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include "common/Bytes.h"

namespace zelk::kit {

QImage drawBookTitle(const QString& title, const QColor& colour);

// Skin pictures: 0 start screen, 1 tool panel, 2 study screen, 3 sound
// monitoring dialog; tall = the 768-pixel layout.
QImage drawSkin(int which, bool tall);
QImage drawIntro();

// A picture lesson page (550 x 340) of a named scene: park, picnic, or a
// plain sky for any other name.
QImage drawScene(const QString& scene, int page);
inline constexpr int kPageWidth = 550, kPageHeight = 340;

// A sentence picture (120 x 100) of a named object: lamp, clock, books, cup,
// window, plant.
QImage drawObject(const QString& name);
inline constexpr int kObjectWidth = 120, kObjectHeight = 100;

// Test paper symbols: section button, tick, selected and unselected choice mark.
QImage drawSectionButton(int number);
QImage drawTick();
QImage drawChoiceMark(bool selected);

// The faces lessonkit measures text with (what the client's substitutions map
// "Times New Roman" and "宋体" to).
QFont latinFont(int pixelSize, bool bold = false);
QFont songFont(int pixelSize, bool bold = false);

// JPEG bytes of an image (quality 88); throws when encoding fails.
Bytes jpegOf(const QImage& image);

}  // namespace zelk::kit
