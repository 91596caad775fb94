// The skinned controls in an application whose screen is scaled by 2 (as
// 界面大小 200 % sets it): they paint their pictures with every screen pixel.
#include <gtest/gtest.h>

#include "QtTestApp.h"
#include "controls/SkinPainter.h"
#include "controls/SkinButton.h"
#include "controls/SkinScrollBar.h"

#include <QGuiApplication>

using namespace zelk;
using namespace zelk::skin;

namespace {

// Before the QApplication of the first test is made.
const bool kScaled = qputenv("QT_SCALE_FACTOR", "2");

QApplication& app() {
    EXPECT_TRUE(kScaled);
    return testsupport::qtTestApp(testsupport::Fonts::Plain);
}

QImage shown(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

}  // namespace

TEST(ScaledScreen, SkinnedControlsPaintTwiceThePixelsAtTheirDesignedSize) {
    app();
    ASSERT_EQ(qGuiApp->devicePixelRatio(), 2);
    QWidget window;
    window.resize(300, 100);

    auto* button = new SkinButton(&window);
    ASSERT_TRUE(applyButtonSkin(*button, "Sti_Start_2"));
    EXPECT_EQ(button->size(), QSize(72, 30));
    EXPECT_EQ(button->pictureUp().size(), QSize(144, 60));
    EXPECT_EQ(button->pictureUp(), paintButtonFace(*findButtonSpec("Sti_Start_2"), Face::Up, 2));
    const QImage b = shown(*button);
    EXPECT_EQ(b.size(), QSize(144, 60));
    // The screen shows the picture's own pixels (inside the rounded corners,
    // which lie over the window's ground).
    const QRect inner(8, 8, 128, 44);
    EXPECT_EQ(b.copy(inner), button->pictureUp().copy(inner));

    auto* slider = new SkinScrollBar(&window);
    applyScrollSkin(*slider, ScrollStyle::Slider, kSpeedTrackLength);
    slider->setParams(0, 6, -6);
    EXPECT_EQ(slider->size(), QSize(153, 16));
    const QImage s = shown(*slider);
    ASSERT_EQ(s.size(), QSize(306, 32));
    // The thumb sits at its designed place, in two screen pixels per pixel.
    const QImage thumb = paintScrollPictures(ScrollStyle::Slider, kSpeedTrackLength, 2).bar;
    const int at = slider->engine().thumbPos * 2;
    EXPECT_EQ(s.copy(at, 0, thumb.width(), thumb.height()).pixel(thumb.width() / 2, 4),
              thumb.pixel(thumb.width() / 2, 4));

    auto* pane = new SkinScrollBar(&window);
    applyScrollSkin(*pane, ScrollStyle::Vertical, kPaneTrackNormal);
    EXPECT_EQ(pane->size(), QSize(16, 16 + kPaneTrackNormal + 16));
    EXPECT_EQ(shown(*pane).size(), QSize(32, 2 * (16 + kPaneTrackNormal + 16)));
    testsupport::destroyQtTestApp();
}
