#include "ControlsTestSupport.h"

#include <gtest/gtest.h>

namespace zelk::test {

namespace {
QApplication* instance = nullptr;
}

QApplication& app() {
    static int argc = 1;
    static char name[] = "test_controls";
    static char* argv[] = {name, nullptr};
    if (!instance) {
        if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        instance = new QApplication(argc, argv);
    }
    return *instance;
}

void destroyApp() {
    delete instance;
    instance = nullptr;
}

namespace {
// Deleting the application from a static destructor, after Qt's thread
// storage is gone, crashes once application fonts were added; the end of the
// test run is the last safe moment.
class QtAppEnvironment : public ::testing::Environment {
public:
    void TearDown() override { destroyApp(); }
};
const auto* registered = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);
}  // namespace

}  // namespace zelk::test
