#include <gtest/gtest.h>

#include "AppFixtures.h"
#include "controls/Fonts.h"

namespace zelk::apptest {

namespace {
QApplication* instance = nullptr;
}

QApplication& app() {
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    if (!instance) {
        if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        instance = new QApplication(argc, argv);
        installFontSubstitutions(fs::path());
    }
    return *instance;
}

namespace {
// The application goes before Qt's thread storage does (application fonts).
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
