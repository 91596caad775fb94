#include "WaveTestSupport.h"

#include <gtest/gtest.h>

namespace zelk::test {

namespace {
QApplication* instance = nullptr;
}

QApplication& app() {
    static int argc = 1;
    static char name[] = "test_waveform";
    static char* argv[] = {name, nullptr};
    if (!instance) {
        if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!std::getenv("ZELK_AUDIO")) qputenv("ZELK_AUDIO", "simulated");
        instance = new QApplication(argc, argv);
    }
    return *instance;
}

namespace {
// The application goes while Qt can still clean up (not from a static destructor).
class QtAppEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        delete instance;
        instance = nullptr;
    }
};
const auto* registered = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);
}  // namespace

}  // namespace zelk::test
