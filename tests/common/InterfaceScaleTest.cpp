// "界面大小": the factor each choice gives on the screens learners have, and
// the stored choice read back (damaged or foreign values fall back to
// 适合屏幕).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/Files.h"
#include "common/InterfaceScale.h"

namespace zelk {
namespace {

TEST(InterfaceScale, FitScreenFillsTheHeightInEighthStepsAndNeverShrinks) {
    const struct {
        int choice, width, height;
        double factor;
    } cases[] = {
        {kScaleFitScreen, 1920, 1080, 1.375},  // logical 1396 x 785: the tall layout
        {kScaleFitScreen, 3840, 2160, 2.75},   // 4K: 1396 x 785 as well
        {kScaleFitScreen, 2560, 1440, 1.875},  // 1365 x 768
        {kScaleFitScreen, 1024, 768, 1.0},
        {kScaleFitScreen, 1366, 768, 1.0},
        {kScaleFitScreen, 800, 600, 1.0},
        {kScaleFitScreen, 640, 480, 1.0},     // a small screen is never scaled down
        {kScaleFitScreen, 1280, 720, 1.125},  // too low for the tall form: the 800 x 600 one grows
        {kScaleFitScreen, 1080, 1920, 1.25},  // a portrait screen: the width decides
        {kScaleFitScreen, 0, 0, 1.0},
        {100, 1920, 1080, 1.0},
        {125, 1920, 1080, 1.25},
        {150, 800, 600, 1.5},
        {200, 3840, 2160, 2.0},
        {175, 1920, 1080, 1.0},  // not a choice
    };
    for (const auto& c : cases) {
        const double f = interfaceScaleFactor(c.choice, c.width, c.height);
        EXPECT_DOUBLE_EQ(f, c.factor) << c.choice << " on " << c.width << "x" << c.height;
        if (c.choice == kScaleFitScreen && c.width >= 800 && c.height >= 768) {
            EXPECT_GE(static_cast<int>(c.height / f), 768) << "the tall layout needs 768 logical rows";
        }
    }
}

TEST(InterfaceScale, TheChoiceIsStoredInTheDataFolderAndDamageReadsAsFitScreen) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("zelk-scale-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "User");
    const AppDir dir(root);
    EXPECT_EQ(readInterfaceScale(dir), kScaleFitScreen);  // nothing stored yet
    for (int choice : interfaceScaleChoices()) {
        ASSERT_TRUE(writeInterfaceScale(dir, choice));
        EXPECT_EQ(readInterfaceScale(dir), choice);
    }
    EXPECT_FALSE(writeInterfaceScale(dir, 175));
    for (const char* text : {"scale=175\n", "scale=-5\n", "scale=99999999999\n", "scale=\n", "garbage", ""}) {
        std::ofstream(root / "User" / "interface.ini", std::ios::binary | std::ios::trunc) << text;
        EXPECT_EQ(readInterfaceScale(dir), kScaleFitScreen) << text;
    }
    EXPECT_EQ(interfaceScaleLabel(125), "125%");
    EXPECT_EQ(interfaceScaleLabel(kScaleFitScreen), "适合屏幕");
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace zelk
