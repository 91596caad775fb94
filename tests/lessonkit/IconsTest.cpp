// The application icons: every hicolor size is a square picture of the
// product mark (transparent corners, the blue face, a white bar through the
// middle), and the SVG carries the same drawing.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Icons.h"

namespace fs = std::filesystem;

TEST(Icons, EveryThemeSizeAndTheScalableIconAreWritten) {
    static int argc = 1;
    static char name[] = "test_lessonkit";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
    const fs::path out = fs::temp_directory_path() / ("zelk-icons-" + std::to_string(::getpid()));
    fs::remove_all(out);
    zelk::kit::writeIcons(out, "org.zelk.Client");
    for (int size : zelk::kit::iconSizes()) {
        const std::string n = std::to_string(size);
        const QImage icon(QString::fromStdString((out / "hicolor" / (n + "x" + n) / "apps" / "org.zelk.Client.png").string()));
        ASSERT_EQ(icon.size(), QSize(size, size)) << size;
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << size;  // rounded corner
        const QColor face = icon.pixelColor(size / 2, size / 8);  // above the middle bar's end
        EXPECT_GT(face.blue(), face.red() + 60) << size;
        if (size >= 32) {
            EXPECT_EQ(icon.pixelColor(size * 7 / 16, size / 2), QColor(Qt::white)) << size;  // the middle bar
        }
    }
    std::ifstream svg(out / "hicolor" / "scalable" / "apps" / "org.zelk.Client.svg");
    std::stringstream text;
    text << svg.rdbuf();
    EXPECT_NE(text.str().find("viewBox=\"0 0 16 16\""), std::string::npos);
    EXPECT_NE(text.str().find("<line x1=\"7\" y1=\"3.5\" x2=\"7\" y2=\"12.5\"/>"), std::string::npos);
    fs::remove_all(out);
}
