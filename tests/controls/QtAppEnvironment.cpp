/*
 * Routes app() and destroyApp() to the shared Qt test application helpers.
 */
#include "ControlsTestSupport.h"
#include "QtTestApp.h"

namespace zelk::test {

QApplication& app() { return testsupport::qtTestApp(testsupport::Fonts::Plain); }

void destroyApp() { testsupport::destroyQtTestApp(); }

}  // namespace zelk::test
