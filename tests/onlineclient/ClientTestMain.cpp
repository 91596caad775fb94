// The QApplication of the online client tests (offscreen), made once and
// deleted before Qt's thread storage goes.
#include <gtest/gtest.h>

#include "../app/AppFixtures.h"
#include "controls/Fonts.h"

namespace zelk::apptest {

namespace {
QApplication* instance = nullptr;
}

QApplication& app() {
    static int argc = 1;
    static char name[] = "test_onlineclient";
    static char* argv[] = {name, nullptr};
    if (!instance) {
        if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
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
const auto* registered = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);
}  // namespace

}  // namespace zelk::apptest
