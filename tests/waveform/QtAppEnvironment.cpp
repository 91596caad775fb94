/*
 * Provides the wave tests' app() by forwarding to the shared test application.
 */
#include "QtTestApp.h"
#include "WaveTestSupport.h"

namespace zelk::test {

QApplication& app() { return testsupport::qtTestApp(testsupport::Fonts::Plain); }

}  // namespace zelk::test
