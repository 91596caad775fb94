// Drawing from the kept state, the coloured text pictures, the wrapped
// writer and the frame export. Pixels are checked by colour class only: the
// glyphs themselves come from whatever serif face the machine has.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "LessonFixture.h"
#include "QtTestApp.h"
#include "textdisplay/FrameExport.h"
#include "textdisplay/TextPainter.h"

namespace zelk::test {
namespace {

FixedMetrics fixedMetrics;

// The pane widgets need a QApplication before the first test runs.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override { testsupport::qtTestApp(testsupport::Fonts::Plain); }
};
const auto* const guiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

enum class Ink { None, Red, Blue, Dark, Other };

Ink inkOf(QRgb p) {
    int r = qRed(p), g = qGreen(p), b = qBlue(p);
    if (r > 240 && g > 240 && b > 240) return Ink::None;
    if (r > 150 && g < 120 && b < 120) return Ink::Red;
    if (b > 150 && r < 120 && g < 120) return Ink::Blue;
    if (r < 100 && g < 100 && b < 100) return Ink::Dark;
    return Ink::Other;
}

// Counts pixels of one ink inside (or, with outside set, outside) a rectangle.
int countInk(const QImage& img, Ink ink, QRect rect, bool outside = false) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (rect.contains(x, y) != outside && inkOf(img.pixel(x, y)) == ink) ++n;
    return n;
}

struct ThreeSentences : ::testing::Test {
    LessonFixture f;
    TextLayout layout{fixedMetrics};
    TextState state;
    PaneShow show;
    void SetUp() override {
        f.add(2, "T");
        f.add(3, "Hello world");  // run 2 at (50, 29)..(149, 48)
        f.add(3, "Second line");  // run 3 at (50, 53)..
        f.add(3, "Third line");   // run 4 at (50, 77)..
        layout.setLesson(&f.lesson, f.titles);
        layout.layoutPane(PaneEnglish, 300);
    }
    QImage paint(int offset, QSize box = QSize(300, 331)) {
        QImage img(box, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        paintPane(p, PanePaint{&layout, PaneEnglish, &state, &show, {}, offset, box});
        return img;
    }
    QRect rectOf(int run, int offset = 0) {
        const TextRun& r = layout.pane(PaneEnglish).run(run);
        return QRect(QPoint(r.x, r.y - offset), QPoint(r.right + 2, r.bottom - offset + 1));
    }
};

TEST_F(ThreeSentences, CurrentSentenceRedOthersBlack) {
    state.currentSentenceStart = 2000;
    QImage img = paint(0);
    EXPECT_GT(countInk(img, Ink::Red, rectOf(2)), 20);
    EXPECT_EQ(countInk(img, Ink::Red, rectOf(2), true), 0);
    EXPECT_GT(countInk(img, Ink::Dark, rectOf(3)), 20);
    EXPECT_EQ(countInk(img, Ink::Dark, rectOf(2)), 0);
}

// A recolour lasts until the sentence is highlighted again: the black of a
// sentence change must not keep the sentence black when it is heard again.
TEST_F(ThreeSentences, RecolouredSentenceKeepsItsColourUntilHighlightedAgain) {
    state.currentSentenceStart = 2000;
    EXPECT_FALSE(show.recolour(-1, kTextColour));
    EXPECT_TRUE(show.recolour(2000, kTextColour));
    EXPECT_EQ(countInk(paint(0), Ink::Red, QRect(0, 0, 300, 331)), 0);
    show.forgetColour(2000);
    EXPECT_GT(countInk(paint(0), Ink::Red, rectOf(2)), 20);
    // Only that sentence's colour goes: another recoloured one keeps its own.
    show.recolour(3000, kCurrentSentenceColour);
    show.recolour(2000, kTextColour);
    show.forgetColour(2000);
    EXPECT_GT(countInk(paint(0), Ink::Red, rectOf(3)), 20);
}

TEST_F(ThreeSentences, ScrollOffsetSkipsRunsOutsideTheBand) {
    // Offset 50: the title and run 2 (bottom 48) are above the band.
    QImage img = paint(50, QSize(300, 26));
    EXPECT_GT(countInk(img, Ink::Dark, rectOf(3, 50)), 20);
    EXPECT_EQ(countInk(img, Ink::Dark, rectOf(3, 50), true), 0);
}

TEST_F(ThreeSentences, ProgressFillDrawsTheFirstCharactersBlue) {
    state.currentSentenceStart = 2000;
    sentenceMetrics(layout, state);
    show.fill = progressFill(layout, state, 2000 + 300);  // (12 + 3 * 12) div 9 = 5 bytes: "Hello"
    ASSERT_EQ(show.fill.size(), 1u);
    ASSERT_EQ(show.fill[0].bytes, 5u);
    QImage img = paint(0);
    const TextRun& r = layout.pane(PaneEnglish).run(2);
    int helloRight = r.x + FontMetrics().width("Hello", RunFont{});
    EXPECT_GT(countInk(img, Ink::Blue, QRect(QPoint(r.x, r.y), QPoint(helloRight + 1, r.bottom))), 20);
    EXPECT_EQ(countInk(img, Ink::Blue, QRect(QPoint(r.x, r.y), QPoint(helloRight + 1, r.bottom)), true), 0);
}

TEST_F(ThreeSentences, ReciteUnderlineToggles) {
    show.reciteRunning = true;
    show.recolour(3000, kCurrentSentenceColour);
    EXPECT_TRUE(show.isUnderlined(3000));
    const TextRun& r = layout.pane(PaneEnglish).run(3);
    QImage img = paint(0);
    EXPECT_EQ(inkOf(img.pixel(r.x + 3, r.bottom)), Ink::Red);
    show.recolour(3000, kTextColour);
    EXPECT_FALSE(show.isUnderlined(3000));
    EXPECT_EQ(inkOf(paint(0).pixel(r.x + 3, r.bottom)), Ink::None);
}

TEST_F(ThreeSentences, ReciteShowsOnlyTheFirstWord) {
    state.currentSentenceStart = 2000;
    sentenceMetrics(layout, state);
    show.reciteFirstWord = true;
    QImage img = paint(0);
    const TextRun& r = layout.pane(PaneEnglish).run(2);
    int wordRight = r.x + FontMetrics().width("Hello ", RunFont{});
    EXPECT_GT(countInk(img, Ink::Red, img.rect()), 20);
    EXPECT_EQ(countInk(img, Ink::Red, QRect(QPoint(wordRight, r.y), QPoint(r.right + 2, r.bottom))), 0);
}

TEST_F(ThreeSentences, SentenceRectCoversItsRuns) {
    QRect r = sentenceRect(layout.pane(PaneEnglish), 3000, 10);
    const TextRun& run = layout.pane(PaneEnglish).run(3);
    EXPECT_EQ(r.left(), run.x);
    EXPECT_EQ(r.top(), run.y - 10);
    EXPECT_EQ(r.right(), run.right + 1);
    EXPECT_EQ(r.bottom(), run.bottom - 10 + 1);
    EXPECT_TRUE(sentenceRect(layout.pane(PaneEnglish), 12345, 0).isEmpty() ||
                sentenceRect(layout.pane(PaneEnglish), 12345, 0).width() <= 1);
}

TEST(PainterTest, ColouredTextPictureShowsOnlyStrokesInTheTopThreeQuarters) {
    QImage picture(20, 8, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 8; ++y) picture.setPixel(5, y, qRgb(0, 0, 0));  // a vertical stroke
    picture.setPixel(15, 1, qRgb(0, 0, 0));
    QImage canvas(30, 10, QImage::Format_RGB32);
    canvas.fill(qRgb(0, 255, 0));  // green shows where nothing is drawn
    {
        QPainter p(&canvas);
        drawColouredTextPicture(p, 2, 1, 0, 0, kFillColour, picture);
    }
    EXPECT_EQ(canvas.pixel(7, 1), kFillColour.rgb());
    EXPECT_EQ(canvas.pixel(7, 6), kFillColour.rgb());  // row 5 of 8: inside three quarters (6 rows)
    EXPECT_EQ(canvas.pixel(7, 7), qRgb(0, 255, 0));    // row 6: the bottom quarter is left out
    EXPECT_EQ(canvas.pixel(8, 1), qRgb(0, 255, 0));    // white is transparent
    EXPECT_EQ(canvas.pixel(17, 2), kFillColour.rgb());
    // Width limit 10 with x offset 3: columns 3..12 of the picture.
    canvas.fill(qRgb(0, 255, 0));
    {
        QPainter p(&canvas);
        drawColouredTextPicture(p, 0, 0, 10, 3, kFillColour, picture);
    }
    EXPECT_EQ(canvas.pixel(2, 0), kFillColour.rgb());
    EXPECT_EQ(canvas.pixel(12, 1), qRgb(0, 255, 0));  // column 15 lies past the limit
}

TEST(PainterTest, WrapTextOutMovesTheCursor) {
    struct Case {
        const char* text;  // UTF-8
        int startX, boxWidth;
        bool newLine;
        int x, y;  // cursor afterwards; the line height is 19, gap 2
    };
    const Case cases[] = {
        {"", 5, 100, true, 5, 0},              // nothing happens
        {"abc", 0, 100, true, 0, 21},          // one line, then a new line
        {"abc", 10, 100, false, 27, 0},        // x := the width of the last part
        {"aaaa bbbb", 0, 60, false, 36, 21},   // cut after the space: "aaaa " then "bbbb"
        {"一二三四", 0, 60, false, 19, 21},    // 57 fits, the fourth goes on
        {"abcdefgh", 0, 40, false, 36, 21},    // no space: cut by characters
        {"wide", 90, 100, true, 0, 42},        // nothing fits at x 90: a new line first
    };
    for (const Case& c : cases) {
        WrapCursor cursor{c.startX, 0};
        wrapTextOut(nullptr, cursor, c.boxWidth, c.newLine, 2, gbk(c.text), fixedMetrics, RunFont{});
        EXPECT_EQ(cursor.x, c.x) << c.text;
        EXPECT_EQ(cursor.y, c.y) << c.text;
    }
}

TEST(FrameExportTest, WritesOneJpegPer3675BytesInNumberedFolders) {
    LessonFixture f;
    f.add(2, "T");
    for (int i = 0; i < 3; ++i) f.add(3, "Sentence number one two three");
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, kFrameWidth);
    auto dir = std::filesystem::temp_directory_path() / ("zelk-frames-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    FrameExportResult r = exportFrames(layout, {}, 0, 4 * kFrameBytes + 1, dir);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.frames, 5);
    EXPECT_EQ(r.folders, 1);
    for (int i = 0; i < 5; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "a%05d.jpg", i);
        EXPECT_TRUE(std::filesystem::exists(dir / "test01" / name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "test01" / "a00005.jpg"));
    std::filesystem::remove_all(dir);
}

TEST(FrameExportTest, FrameShowsTheCurrentSentenceAndFollowsIt) {
    LessonFixture f;
    f.add(2, "T");
    for (int i = 0; i < 40; ++i) f.add(3, "Sentence");
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, kFrameWidth);
    TextState state;
    locatePosition(layout, 2000, state);
    sentenceMetrics(layout, state);
    QImage frame = renderFrame(layout, {}, state, 2000, 0);
    EXPECT_EQ(frame.size(), QSize(kFrameWidth, kFrameHeight));
    EXPECT_GT(countInk(frame, Ink::Red, frame.rect()), 10);
    EXPECT_GT(countInk(frame, Ink::Blue, frame.rect()), 10);
    // Sentence 30 lies at y = 29 + 29 * 24 = 725: the offset eases towards 713
    // (clamped to the laid-out height 984 - 450 = 534) by 24 pixels a frame.
    locatePosition(layout, 30000, state);
    sentenceMetrics(layout, state);
    EXPECT_EQ(nextFrameOffset(layout, state, 200), 224);
    EXPECT_EQ(nextFrameOffset(layout, state, 500), 500);  // already inside the frame
    EXPECT_EQ(nextFrameOffset(layout, state, 0), 534);  // a screenful or more away: jump
}

}  // namespace
}  // namespace zelk::test
