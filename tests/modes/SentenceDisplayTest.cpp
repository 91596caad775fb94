// Screen 2's sentence display on a lesson whose texts are pictures: the
// English picture in lines cut at the break marks of its bottom row, 8
// pixels apart, the Chinese picture below, and the blue fill by columns.
#include <gtest/gtest.h>

#include <QImage>

#include "ScreenDriver.h"
#include "TextPictureFixture.h"
#include "modes/FollowSentenceScreen.h"

namespace zelk::modestest {
namespace {

const QRgb kRed = qRgb(255, 48, 48), kBlue = qRgb(0, 0, 255);

QImage shot(SentenceDisplay& d) { return d.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// What row y of the shot shows, as one letter per column: r red, b blue, . other.
QString rowOf(const QImage& img, int y, int width) {
    QString s;
    for (int x = 0; x < width; ++x) {
        const QRgb c = img.pixel(x, y) | 0xFF000000u;
        s += c == kRed ? 'r' : c == kBlue ? 'b' : '.';
    }
    return s;
}

// The row expected for picture columns from..from+width, the first `blue` of them blue.
QString expectedRow(int from, int width, int blue, int shown) {
    QString s;
    for (int x = 0; x < shown; ++x) {
        const int col = from + x;
        s += x < width && pictureBarAt(col) ? (col < blue ? 'b' : 'r') : '.';
    }
    return s;
}

TEST(FollowSentenceScreen, TextPicturesAreDrawnInLinesCutAtTheirBreakMarks) {
    TextPictureClient c;
    REQUIRE_CLIENT(c);
    c.window->ShowStudyScreen(ModeFollowSentence);
    auto* s = c.engine().screenAs<FollowSentenceScreen>(2);
    ASSERT_TRUE(s);
    SentenceDisplay* d = s->PbSentenDisp_2();
    ASSERT_TRUE(d->showsPictures());
    ASSERT_EQ(d->width(), 560);
    constexpr int line = kPictureHeight * 3 / 4;  // the drawn height of a line
    const int w = d->width();

    QImage img = shot(*d);
    // Line 1: the picture up to its last break before the edge (500), not to 560.
    EXPECT_EQ(rowOf(img, 10, w), expectedRow(0, kSecondPart, 0, w));
    // Nothing in the 8 pixels between the lines (nor the break marks of the bottom row).
    for (int y = line; y < line + 8; ++y) EXPECT_EQ(rowOf(img, y, w), QString(w, '.')) << y;
    // Line 2: the rest of the picture from column 500.
    EXPECT_EQ(rowOf(img, line + 8 + 10, w), expectedRow(kSecondPart, kPictureWidth - kSecondPart, 0, w));
    // The Chinese picture 30 pixels below the end of the English lines.
    const int chineseTop = 2 * line + 8 + 30;
    EXPECT_EQ(img.pixel(3, chineseTop + 3) | 0xFF000000u, kRed);
    EXPECT_NE(img.pixel(3, chineseTop - 3) | 0xFF000000u, kRed);
    saveShot(*d, "modes-screen2-text-pictures.png");

    // The blue fill counts picture columns across the lines.
    d->setFill(0.6);
    const int blue = static_cast<int>(0.6 * kPictureWidth);
    img = shot(*d);
    EXPECT_EQ(rowOf(img, 10, w), expectedRow(0, kSecondPart, blue, w));
    EXPECT_EQ(rowOf(img, line + 8 + 10, w), expectedRow(kSecondPart, kPictureWidth - kSecondPart, blue, w));
    d->setFill(0);

    // English hidden: the Chinese picture moves to the top.
    s->toggleEnglish();
    img = shot(*d);
    EXPECT_EQ(img.pixel(3, 3) | 0xFF000000u, kRed);
    EXPECT_EQ(rowOf(img, 3, w).count('r'), 8);  // the 8 columns of the square only
    s->toggleEnglish();
}

// While the lesson voice plays Timer2 fills the picture from its left.
TEST(FollowSentenceScreen, TextPicturesFillBlueWhileTheSentencePlays) {
    TextPictureClient c;
    REQUIRE_CLIENT(c);
    c.window->ShowStudyScreen(ModeFollowSentence);
    auto* s = c.engine().screenAs<FollowSentenceScreen>(2);
    SentenceDisplay* d = s->PbSentenDisp_2();
    emit s->button("Sti_Start_2")->clicked();
    ASSERT_TRUE(c.runUntil([&] { return d->fill() > 0.3; }));
    ASSERT_EQ(c.state().ModeState, 0);
    const QImage img = shot(*d);
    const QString row = rowOf(img, 10, d->width());
    const int blue = static_cast<int>(std::floor(d->fill() * kPictureWidth));
    EXPECT_EQ(row, expectedRow(0, kSecondPart, blue, d->width()));
    EXPECT_GT(row.count('b'), 0);
    EXPECT_GT(row.count('r'), 0);
    c.window->hideHint();
    saveShot(*c.window, "modes-screen2-text-pictures-playing.png");
}

}  // namespace
}  // namespace zelk::modestest
