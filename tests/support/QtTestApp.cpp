/*
 * Creates the shared QApplication on the first request and, during static initialisation,
 * registers a GoogleTest environment whose TearDown deletes it after the last test.
 */
#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "controls/Fonts.h"

namespace zelk::testsupport {

namespace {
QApplication* instance = nullptr;
}

QApplication& qtTestApp(Fonts fonts) {
    // QApplication keeps using argc and argv for its whole life, so both have static storage.
    static int argc = 1;
    static char name[] = "zelk-test";
    static char* argv[] = {name, nullptr};
    if (!instance) {
        if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!std::getenv("ZELK_AUDIO")) qputenv("ZELK_AUDIO", "simulated");
        instance = new QApplication(argc, argv);
        // Runs only when the application is created; a later call asking for other fonts changes
        // nothing.
        if (fonts == Fonts::Substituted) installFontSubstitutions(std::filesystem::path());
    }
    return *instance;
}

void destroyQtTestApp() {
    delete instance;
    instance = nullptr;
}

namespace {
class QtAppEnvironment : public ::testing::Environment {
public:
    void TearDown() override { destroyQtTestApp(); }
};
const auto* registered = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);
}  // namespace

}  // namespace zelk::testsupport
