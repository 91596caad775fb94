#pragma once
// The one QApplication of a widget test binary: offscreen, the simulated
// sound device, and (when asked) the font substitutions the client installs.
// It is deleted at the end of the test run, while Qt can still clean up:
// deleting it from a static destructor, after Qt's thread storage is gone,
// crashes once application fonts were added.
#include <QApplication>

namespace zelk::testsupport {

enum class Fonts { Plain, Substituted };

// Made on the first call; later calls return the same instance.
QApplication& qtTestApp(Fonts fonts = Fonts::Substituted);

// Deletes it now (the next qtTestApp() makes a new one).
void destroyQtTestApp();

}  // namespace zelk::testsupport
