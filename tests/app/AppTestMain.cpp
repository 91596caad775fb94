/*
 * Supplies the app() the fixtures need, with substituted fonts.
 */
#include "../app/AppFixtures.h"
#include "QtTestApp.h"

namespace zelk::apptest {

QApplication& app() { return testsupport::qtTestApp(testsupport::Fonts::Substituted); }

}  // namespace zelk::apptest
