/*
 * Creates one QApplication on the first call of app() and deletes it in the global test
 * environment's tear-down, before static destruction.
 */
#include <gtest/gtest.h>

#include "../app/AppFixtures.h"
#include "controls/Fonts.h"

namespace zelk::apptest {

namespace {
QApplication* instance = nullptr;
}

QApplication& app() {
    // Static because QApplication keeps referring to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "test_modes";
    static char* argv[] = {name, nullptr};
    if (!instance) {
        // Must precede the constructor, which picks the platform plugin; a value already set wins.
        if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!std::getenv("ZELK_AUDIO")) qputenv("ZELK_AUDIO", "simulated");
        instance = new QApplication(argc, argv);
        installFontSubstitutions(fs::path());
    }
    return *instance;
}

namespace {
class QtAppEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        delete instance;
        instance = nullptr;
    }
};
// GoogleTest owns and deletes the environment.
const auto* registered = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);
}  // namespace

}  // namespace zelk::apptest
