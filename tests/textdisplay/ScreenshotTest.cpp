// Screen 1's subtitle panes and the dictionary panel rendered with the
// screen fonts and saved as PNG (under $ZELK_SCREENSHOT_DIR or
// ./screenshots) for a person to look at; the checks only make sure that
// each box got text and that nothing was drawn where no box is.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "WidgetFixture.h"
#include "controls/SkinPainter.h"
#include "textdisplay/DictPanel.h"
#include "textdisplay/SubtitlePanes.h"

namespace zelk::test {
namespace {

// Draws a lesson in the real pane widgets on a form of screen size, grabs the form as an image,
// saves it and counts dark pixels in chosen rectangles. The fixture holds the one layout and state
// that the panes work on, and a test fills the lesson before handing it to the layout, then enters
// the panes, then sets the current sentence and highlights it. Each picture is taken after a
// change of the switches or of the dictionary panel, so the order of the steps decides what the
// saved files show.
int darkPixels(const QImage& img, QRect r) {
    int n = 0;
    // Clipping keeps pixel() inside the image; a rectangle wholly outside becomes empty, the loops
    // do not run and the count is 0.
    r = r.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(img.pixel(x, y)) < 90) ++n;
    return n;
}

struct ScreenOne : ::testing::Test {
    FontMetrics metrics;
    LessonFixture f;
    TextLayout layout{metrics};
    TextState state;
    QWidget form;
    QWidget* panel = nullptr;
    Dictionary dictionary = smallDictionary();
    DictPanel* dict = nullptr;
    ScreenDisplayMemory memory;

    ScreenOne() {
        // Comes before any text is laid out, because metrics measures with the real faces and line
        // breaks depend on the widths it returns.
        installFontsOnce();
        form.resize(595, 400);
        panel = new QWidget(&form);
        panel->setObjectName("Panel_1");
        // The panel sits at (0, 0) of the form, so the geometry of a box inside the panel can be
        // used unchanged as a rectangle in the grabbed picture.
        panel->setGeometry(0, 0, 595, 400);
        // Qt stacks later children above earlier ones: the background is made first so that the
        // panes a test adds to the panel lie over it, and the dictionary panel follows the whole
        // panel.
        auto* background = new QLabel(panel);
        background->setPixmap(QPixmap::fromImage(skin::paintBackground(skin::Background::StudyScreen, false)));
        background->setGeometry(panel->rect());
        dict = new DictPanel(&dictionary, &form);
        f.titles = {"Lesson 3  A Day at the Zoo", gbk("第三课 动物园的一天"), 60000};
    }

    void addDialogue() {
        const std::pair<const char*, const char*> lines[] = {
            {"Hello, Tom. Where are you going this morning?", "你好，汤姆。今天早上你要去哪儿？"},
            {"I am going to the zoo with my little sister.", "我要和我妹妹去动物园。"},
            {"That sounds like fun! What do you want to see?", "听起来很有趣！你想看什么？"},
            {"The zebras, the pandas and the big grey elephants.", "斑马、熊猫和灰色的大象。"},
            {"Don't forget to take your camera.", "别忘了带上你的相机。"},
            {"Thank you. See you later!", "谢谢。回头见！"},
            {"The zoo opens at nine o'clock and closes at five in the afternoon, so there is plenty of time.",
             "动物园九点开门，下午五点关门，所以时间很充裕。"},
            {"Have a good time!", "玩得开心！"},
        };
        int i = 0;
        // Counting from 0, i is 3 and 7 for the fourth and eighth lines, which become kind 1; the
        // other six are kind 3.
        for (const auto& [en, zh] : lines) f.add(i++ % 4 == 3 ? 1 : 3, gbk(en), gbk(zh));
    }

    QImage shoot(const char* name) {
        form.show();
        QImage img = form.grab().toImage();
        img.save(QString::fromStdString((screenshotDir() / name).string()));
        return img;
    }
};

TEST_F(ScreenOne, BothLanguagesAndEnglishOnly) {
    addDialogue();
    layout.setLesson(&f.lesson, f.titles);
    SubtitlePanes panes(panel, 1, layout, state);
    panes.setDictPanel(dict);
    panes.enter(memory);
    // The second sentence is being played, half filled.
    state.currentSentenceStart = f.sentence(2).start;
    // Has to follow the change of the current sentence and precede the fill, which works from the
    // figures this leaves in state. Position 2400 is 400 of the 800 bytes of sentence 2, hence
    // half.
    sentenceMetrics(layout, state);
    panes.highlightCurrent();
    panes.progressFill(f.sentence(2).start + 400);

    QImage both = shoot("screen1-both.png");
    EXPECT_GT(darkPixels(both, panes.englishBox()->geometry()), 500);
    EXPECT_GT(darkPixels(both, panes.chineseBox()->geometry()), 500);
    // Nothing may run over the separator into the other pane.
    EXPECT_EQ(darkPixels(both, QRect(307, 4, 12, 331)), 0);

    panes.pressChinese();
    QImage english = shoot("screen1-english.png");
    EXPECT_TRUE(panes.chineseBox()->isHidden());
    EXPECT_GT(darkPixels(english, QRect(320, 4, 230, 331)), 100);  // English now uses the width

    // The dictionary panel over the text after a right click on "zebras".
    panes.pressChinese();
    // Looked up only after the switch back to two panes, since that lays the text out again and
    // pointers to earlier runs no longer hold.
    const TextRun* zebra = nullptr;
    for (const TextRun& r : layout.pane(PaneEnglish).runs)
        if (r.text.find("zebras") != std::string::npos) zebra = &r;
    ASSERT_NE(zebra, nullptr);
    const int at = static_cast<int>(zebra->text.find("zebras"));
    // Measures the run up to two letters into the word, so the point falls inside "zebras"
    // whatever precedes it. If the run starts with "The zebras", at is 4 and the width of "The ze"
    // is taken.
    const int x = zebra->x + metrics.width(std::string_view(zebra->text).substr(0, at + 2), {});
    // Runs are stored in the coordinates of the whole text; subtracting the scroll offset gives
    // the point in the widget.
    const int y = (zebra->y + zebra->bottom) / 2 - panes.englishBox()->offset();
    sendPress(*panes.englishBox(), QPoint(x, y), Qt::RightButton);
    ASSERT_FALSE(dict->isHidden());
    EXPECT_EQ(dict->label()->text(), "zebra");  // "zebras" is found by its stem
    QImage entry = shoot("dictpanel-entry.png");
    EXPECT_GT(darkPixels(entry, dict->geometry().adjusted(4, 24, -16, -6)), 100);

    dict->lookupAt("lion", QPoint(x, y));
    shoot("dictpanel-nearby.png");
    dict->lookupAt("long", QPoint(x, y));
    shoot("dictpanel-long.png");
    EXPECT_FALSE(dict->downArrow()->isHidden());
}

TEST_F(ScreenOne, PictureLesson) {
    f.lesson.pictureLesson = true;
    // Equal to the height of the box, so both pictures fit on one page: the second ends at 175 +
    // 140 = 315.
    f.lesson.pageHeight = 331;
    auto picture = [](QColor sky, QColor thing) {
        QImage img(230, 140, QImage::Format_RGB32);
        img.fill(sky);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(0, 100, 230, 40, QColor(110, 170, 90));
        p.setBrush(thing);
        p.setPen(Qt::NoPen);
        p.drawEllipse(70, 40, 90, 80);
        return img;
    };
    f.lesson.pictures = {picture(QColor(200, 225, 250), QColor(220, 50, 40)),
                         picture(QColor(250, 235, 200), QColor(240, 200, 40))};
    const struct {
        const char *en, *zh;
        int anchorY, pictureNumber;
    } pages[] = {{"This is a red apple.", "这是一个红苹果。", 20, 1}, {"That is a yellow pear.", "那是一个黄梨。", 175, 2}};
    for (const auto& pg : pages) {
        int n = f.add(3, gbk(pg.en), gbk(pg.zh));
        // The reference is taken after add, which may move the whole vector when it grows, and is
        // not kept for the next round.
        Sentence& s = f.sentence(n);
        s.anchorX = 20;
        s.anchorY = static_cast<std::int16_t>(pg.anchorY);
        s.fontSize = 22;
        s.face = 3;
        s.pictureNumber = static_cast<std::int16_t>(pg.pictureNumber);
        s.pictureX = 0;
        s.pictureY = 0;
        s.pictureWidth = 230;
        s.pictureHeight = 140;
        s.markerY = 0;
        s.markerHeight = 140;
        // Block lengths count GBK bytes, two for a Chinese character: the eight characters of the
        // first Chinese text give 16, where their UTF-8 form would give 24.
        const auto en = static_cast<std::int16_t>(gbk(pg.en).size());
        const auto zh = static_cast<std::int16_t>(gbk(pg.zh).size());
        // Block positions are relative to the anchor. The second sentence has its anchor at (20,
        // 175), so its text starts at (270, 225) and reaches 270 + 280 = 550, the width of the
        // box.
        s.english[0] = TextBlock{0, en, 250, 50, 280, 30};
        s.chinese[0] = TextBlock{0, zh, 250, 50, 280, 30};
    }
    layout.setLesson(&f.lesson, f.titles);
    // Set before enter, which takes the languages from memory; a picture lesson shows one language
    // at a time.
    memory.screens[1] = {true, false};
    SubtitlePanes panes(panel, 1, layout, state);
    LessonLook look;
    // Read from the low byte up this is red 0xFF, green 0xFA, blue 0xF0, a pale warm tone that the
    // dark pixel count ignores.
    look.backgroundColour = 0xF0FAFF;  // stored as 0x00BBGGRR
    panes.setLook(look);
    panes.enter(memory);
    state.currentSentenceStart = f.sentence(1).start;
    panes.highlightCurrent();
    QImage english = shoot("screen1-picture.png");
    EXPECT_EQ(panes.englishBox()->width(), 550);
    EXPECT_GT(darkPixels(english, QRect(270, 225, 280, 30)), 100);  // the text beside the second picture

    panes.pressChinese();  // over pictures the switch swaps the language
    EXPECT_FALSE(panes.flags().english);
    shoot("screen1-picture-chinese.png");
}

}  // namespace
}  // namespace zelk::test
