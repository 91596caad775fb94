// The skin painted for a scaled screen: ratio times the pixels, the designed
// size, the designed look, and one-pixel lines that stay whole device pixels.
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "controls/SkinPainter.h"
#include "controls/SkinButton.h"
#include "controls/SkinScrollBar.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace zelk;
using namespace zelk::test;
using namespace zelk::skin;

namespace {

struct Painted {
    std::string name;
    std::function<QImage(qreal)> paint;
    bool caption = false;  // glyphs hinted at 2x differ from 1x ones by more than strokes do
};

// Every picture the skin paints, one entry each.
std::vector<Painted> everyPicture() {
    std::vector<Painted> all;
    for (const auto& look : buttonSpecs())
        for (Face f : {Face::Up, Face::Dn, Face::On, Face::Off, Face::Off2})
            all.push_back({std::string(look.name) + " face " + std::to_string(int(f)),
                           [&look, f](qreal dpr) { return paintButtonFace(look, f, dpr); },
                           !look.caption.isEmpty()});
    for (Picture p : allPictures())
        all.push_back({pictureName(p).toStdString(), [p](qreal dpr) { return paintPicture(p, dpr); },
                       p == Picture::CurrentBookOn || p == Picture::WordsOwnedOn || p == Picture::ReturnToList});
    for (bool tall : {false, true})
        for (Background b : {Background::StartScreen, Background::ToolPanel, Background::StudyScreen,
                             Background::MonitorDialog})
            all.push_back({"background " + std::to_string(int(b)) + (tall ? " tall" : ""),
                           [b, tall](qreal dpr) { return paintBackground(b, tall, dpr); }});
    for (int mode = 1; mode <= 11; ++mode)
        all.push_back({"title " + std::to_string(mode), [mode](qreal dpr) { return paintScreenTitle(mode, false, dpr); }});
    all.push_back({"title 2A", [](qreal dpr) { return paintScreenTitle(2, true, dpr); }});
    all.push_back({"score strip", [](qreal dpr) { return paintScoreStrip(dpr); }});
    all.push_back({"intro", [](qreal dpr) { return paintIntroPicture(dpr); }, true});
    all.push_back({"separator", [](qreal dpr) { return paintPaneSeparator(120, dpr); }});
    for (ScrollStyle style : {ScrollStyle::Slider, ScrollStyle::Vertical}) {
        using Member = QImage ScrollPictures::*;
        const std::pair<const char*, Member> parts[] = {
            {"arrowUp", &ScrollPictures::arrowUp},   {"arrowDn", &ScrollPictures::arrowDn},
            {"arrowUpN", &ScrollPictures::arrowUpN}, {"arrowDnN", &ScrollPictures::arrowDnN},
            {"scroll", &ScrollPictures::scroll},     {"scrollC", &ScrollPictures::scrollC},
            {"bar", &ScrollPictures::bar}};
        for (const auto& [part, member] : parts) {
            if ((paintScrollPictures(style, kSpeedTrackLength).*member).isNull()) continue;
            all.push_back({std::string("scroll ") + (style == ScrollStyle::Slider ? "slider " : "vertical ") + part,
                           [style, member](qreal dpr) { return paintScrollPictures(style, kSpeedTrackLength, dpr).*member; }});
        }
    }
    return all;
}

// Mean difference per channel (0..255) between a picture painted at 2 and
// the designed one, after averaging each 2 x 2 block of the first.
double differenceAtHalf(const QImage& twice, const QImage& once) {
    const QImage a = twice.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = once.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const QRgb q = b.pixel(x, y);
            const QRgb p[4] = {a.pixel(2 * x, 2 * y), a.pixel(2 * x + 1, 2 * y), a.pixel(2 * x, 2 * y + 1),
                               a.pixel(2 * x + 1, 2 * y + 1)};
            for (int shift : {24, 16, 8, 0}) {
                auto channel = [shift](QRgb v) { return double((v >> shift) & 0xFF); };
                double mean = 0;
                for (QRgb v : p) mean += channel(v) / 4.0;
                sum += std::abs(mean - channel(q));
            }
        }
    return sum / (4.0 * b.width() * b.height());
}

// The widget as it paints itself on a screen of ratio dpr (on a clear ground,
// so that its pictures' own pixels show).
QImage renderedAt(QWidget& w, qreal dpr) {
    QImage img(QSize(int(std::ceil(w.width() * dpr)), int(std::ceil(w.height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

}  // namespace

TEST(SkinPixelRatio, PicturesHaveRatioTimesThePixelsAndKeepTheirDesignedSize) {
    app();
    for (const auto& p : everyPicture()) {
        const QImage once = p.paint(1);
        EXPECT_EQ(once.devicePixelRatio(), 1) << p.name;
        EXPECT_EQ(logicalSize(once), once.size()) << p.name;
        for (qreal dpr : {1.375, 2.0}) {
            const QImage scaled = p.paint(dpr);
            SCOPED_TRACE(p.name + " at " + std::to_string(dpr));
            EXPECT_EQ(scaled.devicePixelRatio(), dpr);
            EXPECT_EQ(scaled.size(), QSize(int(std::ceil(once.width() * dpr)), int(std::ceil(once.height() * dpr))));
            EXPECT_EQ(logicalSize(scaled), once.size());
        }
    }
    // A ratio below 1 paints the designed pixels (the screen shrinks them).
    EXPECT_EQ(paintPicture(Picture::Marked, 0.5), paintPicture(Picture::Marked));
}

TEST(SkinPixelRatio, APictureAtTwiceTheRatioLooksLikeTheDesignedOne) {
    app();
    // Measured: strokes and fills differ by at most 2.5 of 255 on average,
    // captions by up to 10 (hinting); a shape drawn half a pixel off, in the
    // wrong corner or at the wrong size differs by far more.
    for (const auto& p : everyPicture())
        EXPECT_LT(differenceAtHalf(p.paint(2), p.paint(1)), p.caption ? 14 : 4) << p.name;
}

TEST(SkinPixelRatio, OnePixelLinesStayWholeDevicePixels) {
    app();
    // The pane separator: lines at 0, 3 and 5 on a plain fill, two device
    // columns each and no colour in between.
    const QImage sep = paintPaneSeparator(10, 2);
    const QRgb line = 0xFFD5DFEA, middle = 0xFFE6ECF3, fill = 0xFFF4F7FB;
    const QRgb columns[12] = {line, line, fill, fill, fill, fill, middle, middle, fill, fill, line, line};
    for (int y : {0, 9, 19})
        for (int x = 0; x < 12; ++x) EXPECT_EQ(sep.pixel(x, y), columns[x]) << "x " << x << " y " << y;

    // A button's one-pixel frame is two whole rows of its colour, as it is one at 1x.
    const ButtonSpec& start = *findButtonSpec("Sti_Start_2");
    const QImage once = paintButtonFace(start, Face::Up, 1);
    const QImage twice = paintButtonFace(start, Face::Up, 2);
    const QRgb frame = once.pixel(36, 0);
    EXPECT_EQ(twice.pixel(72, 0), frame);
    EXPECT_EQ(twice.pixel(72, 1), frame);
    EXPECT_EQ(twice.pixel(72, 2), once.pixel(36, 1)) << "inside the frame: the face's top colour";
    EXPECT_EQ(twice.pixel(0, 30), frame);
    EXPECT_EQ(twice.pixel(1, 30), frame);
}

TEST(SkinPixelRatio, ControlsLayOutAndPaintAtTheirDesignedSize) {
    app();
    for (qreal dpr : {1.375, 2.0}) {
        SCOPED_TRACE(dpr);
        SkinButton button;
        const QImage up = paintButtonFace(*findButtonSpec("Sti_Start_2"), Face::Up, dpr);
        button.setPictureUp(up);
        EXPECT_EQ(button.size(), QSize(72, 30));
        // Drawn pixel for pixel, not resampled, over the screen pixels the
        // button covers (a rounded-up last row lies outside it).
        const QRect inside(0, 0, int(72 * dpr), int(30 * dpr));
        EXPECT_EQ(renderedAt(button, dpr).copy(inside), up.copy(inside));

        // The slider's layout comes from the designed sizes, and the fill runs
        // up to the thumb (the part of it drawn is counted in its own pixels).
        auto skinned = [](SkinScrollBar& bar, const ScrollPictures& s) {
            bar.setKind(sbHorizontal);
            bar.setPictureArrowUp(s.arrowUp);
            bar.setPictureArrowDn(s.arrowDn);
            bar.setPictureScroll(s.scroll);
            bar.setPictureScrollC(s.scrollC);
            bar.setPictureBar(s.bar);
            bar.setParams(0, 6, -6);
        };
        SkinScrollBar designed, scaled;
        skinned(designed, paintScrollPictures(ScrollStyle::Slider, kSpeedTrackLength, 1));
        const ScrollPictures pictures = paintScrollPictures(ScrollStyle::Slider, kSpeedTrackLength, dpr);
        skinned(scaled, pictures);
        EXPECT_EQ(scaled.size(), designed.size());
        EXPECT_EQ(scaled.engine().trackStart, designed.engine().trackStart);
        EXPECT_EQ(scaled.engine().trackEnd, designed.engine().trackEnd);
        EXPECT_EQ(scaled.engine().thumbPos, designed.engine().thumbPos);
        const QImage shown = renderedAt(scaled, dpr);
        const int y = int(8 * dpr);
        const int fillEnd = int((scaled.engine().thumbPos - 1) * dpr);  // device column where the fill stops
        const int trackStart = int(std::ceil(scaled.engine().trackStart * dpr));
        for (int x = trackStart + 2; x < fillEnd - 1; ++x)
            ASSERT_EQ(shown.pixel(x, y), pictures.scrollC.pixel(x - trackStart, y)) << "fill at device x " << x;
    }
}
