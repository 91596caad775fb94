// The subtitle panes and the dictionary panel driven through the real widgets
// offscreen, with the fixed metric so that every point can be computed.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <memory>
#include <tuple>

#include "WidgetFixture.h"
#include "controls/SkinButton.h"
#include "controls/SkinScrollBar.h"
#include "textdisplay/DictPanel.h"
#include "textdisplay/SubtitlePanes.h"

namespace zelk::test {
namespace {

// It lives at namespace scope, so it outlasts the TextLayout of each fixture that is built on it.
// The points computed in the tests rest on its widths: a letter at byte 6 of a run starts 6 * 9 =
// 54 pixels after the run's x.
FixedMetrics fixed;

// Finds the first run with text that belongs to the sentence starting at the given byte. For a
// sentence broken over several lines that is its first piece. The pointer goes into the layout's
// own run list, so it must be fetched again after anything lays the pane out anew.
const TextRun* firstRunOf(const TextLayout& layout, Pane pane, std::int32_t start) {
    for (const TextRun& r : layout.pane(pane).runs)
        if (r.start == start && !r.text.empty()) return &r;
    return nullptr;
}

// Runs are kept in text coordinates, while mouse events need box coordinates, so the scroll offset
// comes off y. There is no sideways scrolling, so x stays as it is.
QPoint centreOf(const TextRun& r, int offset) { return {(r.x + r.right) / 2, (r.y + r.bottom) / 2 - offset}; }

// Records the arguments of each emission of a signal.
template <typename Obj, typename... Args>
auto spyOn(Obj* object, void (Obj::*signal)(Args...)) {
    // The list is shared between the connected lambda and the test, so whichever goes last frees
    // it. Decaying the argument types stores copies, so that arguments passed by reference can
    // still be read after the emission has ended.
    auto calls = std::make_shared<std::vector<std::tuple<std::decay_t<Args>...>>>();
    QObject::connect(object, signal, object, [calls](Args... args) { calls->emplace_back(args...); });
    return calls;
}

// Sentence n starts at n * 1000 (LessonFixture).
constexpr std::int32_t startOf(int n) { return n * 1000; }

// The layout and the state belong to the fixture and are handed to the panes, which work on these
// same objects. That is why the tests can read positions from layout, and set the current sentence
// in state, without going through the panes. panel and dict are children of form and are deleted
// with it.
struct PanesTest : ::testing::Test {
    LessonFixture f;
    TextLayout layout{fixed};
    TextState state;
    QWidget form;
    QWidget* panel = nullptr;
    Dictionary dictionary = smallDictionary();
    DictPanel* dict = nullptr;
    ScreenDisplayMemory memory;

    // Each sentence here has a part in some test: 1 is a plain pair, 2 carries an annotated
    // phrase, 3 is a heading of kind 19, and 5 to 34 are filler that makes the text higher than
    // the boxes, so that the scroll bar appears. Inserting a sentence before these shifts the
    // numbers and start bytes the tests use.
    PanesTest() {
        f.add(3, "Hello world, my friend.", gbk("你好，世界，我的朋友。"));
        f.add(3, "{Good morning}(早上好) to you.", gbk("早上好。"));
        f.add(19, "A heading line", gbk("标题行"));
        f.add(1, "Long words follow here.", gbk("后面是长词。"));
        for (int i = 0; i < 30; ++i) f.add(3, "More text to scroll the pane down.", gbk("更多的文字。"));
        form.resize(800, 600);
        panel = new QWidget(&form);
        panel->setGeometry(205, 60, 595, 420);
        dict = new DictPanel(&dictionary, &form);
    }
    // The lesson has to be complete before the layout gets it. Tests that change the lesson
    // afterwards call setLesson again before they make the panes.
    void SetUp() override { layout.setLesson(&f.lesson, f.titles); }

    // enter() takes the language flags from memory and lays the lesson out, so a test must fill
    // memory.screens before calling this. Run pointers fetched before the call are no longer valid
    // after it. The caller owns the panes, which go before the fixture's layout and state do.
    std::unique_ptr<SubtitlePanes> make(int screen) {
        auto p = std::make_unique<SubtitlePanes>(panel, screen, layout, state);
        p->setDictPanel(dict);
        p->enter(memory);
        return p;
    }
    void click(SubtitlePanes& p, Pane pane, int sentence, Qt::KeyboardModifiers mods = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton) {
        // The run is looked up in the pane asked for, but on a one-pane screen the press goes to
        // the English box whatever the language, since that box is the display box there.
        const TextRun* r = firstRunOf(layout, pane, startOf(sentence));
        // A failed ASSERT leaves this helper alone: the calling test goes on without a press
        // having been sent. Callers therefore still check what the click did.
        ASSERT_NE(r, nullptr);
        SubtitlePane* box = pane == PaneEnglish || p.onePane() ? p.englishBox() : p.chineseBox();
        sendPress(*box, centreOf(*r, box->offset()), button, mods);
    }
};

TEST_F(PanesTest, ClickFindsTheSentenceInEitherPane) {
    auto p = make(1);
    auto clicked = spyOn(p.get(), &SubtitlePanes::sentenceClicked);
    auto closing = spyOn(p.get(), &SubtitlePanes::otherPanelsClosing);
    click(*p, PaneEnglish, 2);
    ASSERT_EQ((int)clicked->size(), 1);
    EXPECT_EQ(std::get<0>((*clicked)[0]), startOf(2));
    // The second argument is the end of the sentence, its start plus its length: 2000 + 800 =
    // 2800.
    EXPECT_EQ(std::get<1>((*clicked)[0]), startOf(2) + 800);
    EXPECT_EQ(state.currentSentenceStart, startOf(2));
    EXPECT_EQ((int)closing->size(), 1);

    click(*p, PaneChinese, 1);
    ASSERT_EQ((int)clicked->size(), 2);
    EXPECT_EQ(state.currentSentenceStart, startOf(1));

    // Between the runs: nothing is played and the current sentence stays red.
    sendPress(*p->englishBox(), QPoint(2, 2));
    EXPECT_EQ((int)clicked->size(), 2);
    EXPECT_EQ(state.currentSentenceStart, startOf(1));
    EXPECT_EQ(p->show(PaneEnglish).colourOf(startOf(1)), nullptr);  // no black left behind
}

TEST_F(PanesTest, ShiftClickAsksForFollowReadingOnlyForPractisableSentences) {
    auto p = make(1);
    auto clicked = spyOn(p.get(), &SubtitlePanes::sentenceClicked);
    auto resume = spyOn(p.get(), &SubtitlePanes::resumeSentenceChosen);
    auto follow = spyOn(p.get(), &SubtitlePanes::followReadingRequested);
    struct Case {
        int sentence;
        Qt::KeyboardModifiers mods;
        bool follows, resumes;
    };
    // follows and resumes are separate outcomes. Shift on the heading still reports the resume
    // sentence but plays it instead of starting follow reading, and adding Ctrl turns the Shift
    // click back into a plain one.
    const Case cases[] = {
        {2, Qt::ShiftModifier, true, true},
        {3, Qt::ShiftModifier, false, true},  // a heading (kind 19) plays like a plain click
        {1, Qt::ShiftModifier | Qt::ControlModifier, false, false},
        {1, Qt::NoModifier, false, false},
    };
    for (const Case& c : cases) {
        // The lambdas append to these same lists, so clearing them makes each row count just its
        // own emissions.
        clicked->clear();
        resume->clear();
        follow->clear();
        click(*p, PaneEnglish, c.sentence, c.mods);
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ((int)follow->size(), c.follows ? 1 : 0);
        EXPECT_EQ((int)clicked->size(), c.follows ? 0 : 1);
        ASSERT_EQ((int)resume->size(), c.resumes ? 1 : 0);
        if (c.resumes) {
            // This signal and the follow-reading one carry the sentence number counted from 1,
            // unlike sentenceClicked, which carries byte positions.
            EXPECT_EQ(std::get<0>((*resume)[0]), c.sentence);
        }
        if (c.follows) {
            EXPECT_EQ(std::get<0>((*follow)[0]), c.sentence);
        }
    }
}

TEST_F(PanesTest, ShiftClickOnASentenceWithoutAudioPlaysNothing) {
    // The range becomes 2000 to 2000, so there is nothing to play. The start is unchanged, so
    // click() still finds the run and the press does land on the sentence.
    f.sentence(2).length = 0;  // hit sentence needs PlayTo > PlayFrom
    layout.setLesson(&f.lesson, f.titles);
    auto p = make(1);
    auto clicked = spyOn(p.get(), &SubtitlePanes::sentenceClicked);
    auto follow = spyOn(p.get(), &SubtitlePanes::followReadingRequested);
    click(*p, PaneEnglish, 2, Qt::ShiftModifier);
    EXPECT_EQ((int)follow->size(), 0);
    EXPECT_EQ((int)clicked->size(), 0);
}

TEST_F(PanesTest, RightClickLooksTheWordUpAndPlacesThePanelBesideThePoint) {
    auto p = make(1);
    const TextRun* r = firstRunOf(layout, PaneEnglish, startOf(1));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->text.substr(0, 5), "Hello");
    // At 9 pixels a letter, 10 pixels in is the second letter, so the lookup has to widen from
    // there to the whole word.
    const QPoint at(r->x + 10, r->y + 5);  // inside "Hello"
    sendPress(*p->englishBox(), at, Qt::RightButton);
    ASSERT_FALSE(dict->isHidden());
    EXPECT_EQ(dict->label()->text(), "hello");
    EXPECT_FALSE(dict->textBox()->isHidden());
    EXPECT_TRUE(dict->nearbyList()->isHidden());
    // The dictionary panel is a child of the form, not of the text box, so its position has to be
    // compared in form coordinates.
    const QPoint formPoint = p->englishBox()->mapTo(&form, at);
    EXPECT_EQ(dict->pos(), formPoint + QPoint(8, 8));

    // "world" is not in the dictionary: the nearby headwords are offered.
    sendPress(*p->englishBox(), QPoint(r->x + 6 * 9 + 10, r->y + 5), Qt::RightButton);
    ASSERT_FALSE(dict->isHidden());
    EXPECT_EQ(dict->label()->text(), QString::fromUtf8("词典中无该词, 相关词汇如下:"));
    EXPECT_TRUE(dict->textBox()->isHidden());
    ASSERT_FALSE(dict->nearbyList()->isHidden());
    ASSERT_GT(dict->nearbyList()->count(), 0);
    EXPECT_EQ(dict->nearbyList()->item(dict->nearbyList()->count() - 1)->text(), "zebra");

    // Choosing a nearby word shows its entry.
    dict->chooseNearby(dict->nearbyList()->count() - 1);
    EXPECT_EQ(dict->label()->text(), "zebra");
    EXPECT_FALSE(dict->textBox()->isHidden());

    // A left click anywhere in the text hides the panel.
    sendPress(*p->englishBox(), QPoint(2, 2));
    EXPECT_TRUE(dict->isHidden());
}

TEST_F(PanesTest, RightClickOnAnAnnotatedPhraseShowsItsMeaning) {
    memory.screens[1] = {true, false};  // the paired layout leaves the mark-up as it is
    memory.screens[6] = {true, false};
    auto p = make(1);
    const TextRun* r = firstRunOf(layout, PaneEnglish, startOf(2));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->text, "Good morning");
    // "Good" is in the dictionary, but the annotation comes first.
    sendPress(*p->englishBox(), centreOf(*r, 0), Qt::RightButton);
    ASSERT_FALSE(dict->isHidden());
    EXPECT_EQ(dict->label()->text(), QString::fromUtf8("中文大意:"));
    EXPECT_EQ(dict->annotationIndex(), 1);
    EXPECT_EQ(dict->scrollOffset(), 0);
    EXPECT_TRUE(dict->nearbyList()->isHidden());

    // The role-play screen looks words up only.
    dict->hide();
    auto six = make(6);  // lays the lesson out again: the old runs are gone
    r = firstRunOf(layout, PaneEnglish, startOf(2));
    ASSERT_NE(r, nullptr);
    sendPress(*six->englishBox(), centreOf(*r, 0), Qt::RightButton);
    ASSERT_FALSE(dict->isHidden());
    // Index 0 means that the panel shows a dictionary entry and no annotation.
    EXPECT_EQ(dict->annotationIndex(), 0);
    // The phrase is 12 bytes or 108 pixels wide, so its middle is 54 pixels in. That is byte 6,
    // the second letter of "morning".
    EXPECT_EQ(dict->label()->text(), "morning");  // the middle of "Good morning"
}

TEST_F(PanesTest, PanelStaysInsideTheWindow) {
    // A panel at this point would stick out past the 800 by 600 form on both sides, so each
    // coordinate is pulled back on its own until the panel's far edge meets the form's.
    dict->placeAt(QPoint(790, 590));
    EXPECT_EQ(dict->x(), 800 - kDictPanelWidth);
    EXPECT_EQ(dict->y(), 600 - kDictPanelHeight);
}

TEST_F(PanesTest, HandCursorOverRunsOnly) {
    auto p = make(1);
    const TextRun* r = firstRunOf(layout, PaneEnglish, startOf(1));
    sendMove(*p->englishBox(), centreOf(*r, 0));
    EXPECT_TRUE(p->englishBox()->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(p->englishBox()->cursor().shape(), Qt::PointingHandCursor);
    sendMove(*p->englishBox(), QPoint(2, r->bottom + 1));  // the gap between paragraphs
    // Off the text the cursor is unset rather than set to an arrow, so the box takes its parent's
    // cursor again.
    EXPECT_FALSE(p->englishBox()->testAttribute(Qt::WA_SetCursor));
}

TEST_F(PanesTest, WheelMovesTheSharedScrollBarThreeStepsANotch) {
    auto p = make(1);
    ASSERT_FALSE(p->scrollBar()->isHidden());
    // A delta of -120 is one notch towards the user. It moves the bar 3 steps of 12 pixels, which
    // gives the offset of 36 that both boxes and the state must share.
    sendWheel(*p->englishBox(), QPoint(10, 10), -120);
    EXPECT_EQ(p->scrollBar()->position(), 3);
    EXPECT_EQ(p->englishBox()->offset(), 36);
    EXPECT_EQ(p->chineseBox()->offset(), 36);
    EXPECT_EQ(state.scrollOffset[PaneEnglish], 36);
    sendWheel(*p->chineseBox(), QPoint(10, 10), 60);  // half a notch waits for the other half
    EXPECT_EQ(p->scrollBar()->position(), 3);
    sendWheel(*p->chineseBox(), QPoint(10, 10), 60);
    EXPECT_EQ(p->scrollBar()->position(), 0);
    sendWheel(*p->chineseBox(), QPoint(10, 10), 120);  // never above the top
    EXPECT_EQ(p->scrollBar()->position(), 0);
    // Steps count downwards, the opposite sign to the wheel delta: 3 steps down from the top give
    // 36 pixels again.
    EXPECT_TRUE(p->scrollBySteps(3));  // the main window's wheel
    EXPECT_EQ(p->englishBox()->offset(), 36);

    // A click after scrolling finds the sentence under the scrolled point.
    auto clicked = spyOn(p.get(), &SubtitlePanes::sentenceClicked);
    // click() sends the point 36 pixels higher than the run lies in the text. The pane has to add
    // its offset back, or it would find an earlier sentence.
    click(*p, PaneEnglish, 5);
    ASSERT_EQ((int)clicked->size(), 1);
    EXPECT_EQ(std::get<0>((*clicked)[0]), startOf(5));
}

TEST_F(PanesTest, HighlightScrollsTheCurrentSentenceIntoView) {
    auto p = make(1);
    state.currentSentenceStart = startOf(30);
    p->highlightCurrent();
    const int offset = p->englishBox()->offset();
    EXPECT_GT(offset, 0);
    // The offset follows the bar, which moves in whole steps of 12 pixels, so the view stops at a
    // multiple of 12 and not exactly at the sentence.
    EXPECT_EQ(offset % 12, 0);
    const TextRun* r = firstRunOf(layout, PaneEnglish, startOf(30));
    EXPECT_GE(r->y, offset);
    EXPECT_LT(r->bottom, offset + p->englishBox()->height());
}

// Counts the red pixels of a box as it paints itself. The limits leave room for the blended edges
// of smoothed letters, and the callers ask for more than 20 or exactly 0, so the count does not
// depend on the face used.
int redPixels(QWidget& box) {
    const QImage img = box.grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (qRed(c) > 150 && qGreen(c) < 120 && qBlue(c) < 120) ++n;
        }
    return n;
}

// The sentence heard is red in both panes every time it is heard, also
// after it went black at an earlier sentence change or a click elsewhere.
TEST_F(PanesTest, ASentenceHeardAgainIsRedAgainInBothPanes) {
    for (int screen : {1, 6}) {
        auto p = make(screen);
        // The order matters: the old sentence must be blackened while state still names it, and
        // highlightCurrent() works on the new one. When sentence 1 comes round again it still
        // carries the black from the change to 2, which the highlight has to remove.
        auto hear = [&](int sentence) {
            p->recolourSentence(state.currentSentenceStart, kTextColour);  // the change blackens the old one
            state.currentSentenceStart = startOf(sentence);
            p->highlightCurrent();
        };
        hear(1);
        EXPECT_GT(redPixels(*p->englishBox()), 20) << screen;
        EXPECT_GT(redPixels(*p->chineseBox()), 20) << screen;
        hear(2);
        hear(1);  // the second round
        EXPECT_GT(redPixels(*p->englishBox()), 20) << screen;
        EXPECT_GT(redPixels(*p->chineseBox()), 20) << screen;
        // Between sentences nothing is red.
        p->recolourSentence(state.currentSentenceStart, kTextColour);
        state.currentSentenceStart = -1;
        p->refresh();
        EXPECT_EQ(redPixels(*p->englishBox()), 0) << screen;
        // The state outlives these panes, so it is reset before the next screen's panes start from
        // it.
        state = TextState{};
    }
}

// A click on a sentence heard before makes it red (and only it).
TEST_F(PanesTest, AClickedSentenceHeardBeforeTurnsRed) {
    auto p = make(1);
    for (int sentence : {1, 2}) {
        p->recolourSentence(state.currentSentenceStart, kTextColour);
        state.currentSentenceStart = startOf(sentence);
        p->highlightCurrent();
    }
    // By now both sentences have been blackened and no sentence is current, so red after the click
    // can come from the click alone.
    p->recolourSentence(state.currentSentenceStart, kTextColour);
    state.currentSentenceStart = -1;
    p->refresh();
    // The highlight is requested from within the signal, so the click must have set the current
    // sentence before it emits.
    QObject::connect(p.get(), &SubtitlePanes::sentenceClicked, p.get(), [&] { p->highlightCurrent(); });
    click(*p, PaneEnglish, 1);
    ASSERT_EQ(state.currentSentenceStart, startOf(1));
    EXPECT_GT(redPixels(*p->englishBox()), 20);
    EXPECT_GT(redPixels(*p->chineseBox()), 20);
}

TEST_F(PanesTest, SwitchesOfThePlaybackScreen) {
    auto p = make(1);
    EXPECT_TRUE(p->englishSwitch()->activeLight());
    EXPECT_TRUE(p->chineseSwitch()->activeLight());
    EXPECT_FALSE(p->separator()->isHidden());
    EXPECT_EQ(p->englishBox()->width(), 300);

    p->pressEnglish();  // Chinese alone gets the whole width
    EXPECT_TRUE(p->englishBox()->isHidden());
    EXPECT_FALSE(p->chineseBox()->isHidden());
    EXPECT_EQ(p->chineseBox()->geometry(), QRect(6, 4, 550, 331));
    EXPECT_TRUE(p->separator()->isHidden());
    EXPECT_FALSE(p->englishSwitch()->activeLight());
    // Read after the press, when the Chinese box is 550 pixels wide instead of 220, so that it is
    // the height the bar's range was worked out from.
    const int chineseHeight = layout.pane(PaneChinese).height;
    EXPECT_EQ(p->scrollBar()->max(), (chineseHeight - 331) / 12 + 1);

    sendPress(*p->englishSwitch(), QPoint(5, 5));  // the button itself
    EXPECT_TRUE(p->flags().english);
    sendPress(*p->chineseSwitch(), QPoint(5, 5));
    EXPECT_FALSE(p->flags().chinese);
    EXPECT_EQ(p->englishBox()->geometry(), QRect(6, 4, 550, 331));
    // A click in the hidden Chinese box does nothing.
    auto clicked = spyOn(p.get(), &SubtitlePanes::sentenceClicked);
    // The Chinese runs are still in the layout, so click() finds one and sends the press to the
    // box although it is hidden.
    click(*p, PaneChinese, 1);
    EXPECT_EQ((int)clicked->size(), 0);
}

// The normal and the tall layout of every pane screen, and back again: the
// boxes' heights, the switches' rows and the bar's track (on screen 1 the
// bar runs down beside the whole boxes).
TEST_F(PanesTest, NormalAndTallLayouts) {
    struct Case {
        int screen;
        bool tall;
        QRect english, chinese;  // chinese empty: one display box
        int separatorHeight;
        int switchTop;  // English switch; the Chinese one is 20 lower
        int track;
    };
    // The tall layout adds 168 pixels to the English box and to the switches' row on each screen,
    // for example 331 to 499 and 355 to 523. The bar's track grows by 162, and the separator of
    // screen 1 by 171, so the figures cannot be derived from one another by a single step.
    const Case cases[] = {
        {1, false, QRect(6, 4, 300, 331), QRect(336, 4, 220, 331), 328, 355, 298},
        {1, true, QRect(6, 4, 300, 499), QRect(336, 4, 220, 499), 499, 523, 460},
        {6, false, QRect(6, 4, 300, 317), QRect(336, 4, 220, 318), 317, 355, 298},
        {6, true, QRect(6, 4, 300, 485), QRect(336, 4, 220, 485), 485, 523, 460},
        {3, false, QRect(6, 31, 550, 231), QRect(), 0, 355, 298},
        {3, true, QRect(6, 31, 550, 399), QRect(), 0, 523, 460},
        {7, false, QRect(6, 4, 550, 258), QRect(), 0, 355, 298},
        {7, true, QRect(6, 4, 550, 426), QRect(), 0, 523, 460},
        {8, false, QRect(6, 4, 550, 258), QRect(), 0, 355, 298},
        {8, true, QRect(6, 4, 550, 426), QRect(), 0, 523, 460},
    };
    for (int screen : {1, 6, 3, 7, 8}) {
        memory.screens[static_cast<std::size_t>(screen)] = {true, screen == 1 || screen == 6};
        auto p = make(screen);
        // normal, tall, and back to normal exactly as before
        for (bool tall : {false, true, false}) {
            p->setTallScreen(tall);
            for (const Case& c : cases) {
                // Each screen has one row for each height, so exactly one row is checked per pass,
                // and the third pass is held to the same row as the first.
                if (c.screen != screen || c.tall != tall) continue;
                const std::string at = "screen " + std::to_string(screen) + (tall ? " tall" : " normal");
                EXPECT_EQ(p->tallScreen(), tall) << at;
                EXPECT_EQ(p->englishBox()->geometry(), c.english) << at;
                if (!c.chinese.isEmpty()) {
                    EXPECT_EQ(p->chineseBox()->geometry(), c.chinese) << at;
                    EXPECT_EQ(p->separator()->height(), c.separatorHeight) << at;
                    EXPECT_EQ(p->separator()->pixmap().height(), c.separatorHeight) << at;
                }
                EXPECT_EQ(p->englishSwitch()->pos(), QPoint(516, c.switchTop)) << at;
                EXPECT_EQ(p->chineseSwitch()->pos(), QPoint(516, c.switchTop + 20)) << at;
                EXPECT_EQ(p->scrollBar()->pictureScroll().height(), c.track) << at;
                EXPECT_EQ(SubtitlePanes::paneTrackLength(tall), c.track) << at;
                if (screen == 1) {
                    EXPECT_LE(p->scrollBar()->geometry().bottom(), c.english.bottom()) << at;
                    // The bar may end at most 10 pixels above the box's last row: for the normal
                    // box, whose bottom is 334, anywhere from 324 to 334.
                    EXPECT_GE(p->scrollBar()->geometry().bottom(), c.english.bottom() - 10) << at;
                }
                // The bar scrolls what the higher box does not show.
                const Pane shown = p->onePane() ? p->displayBox()->pane() : PaneEnglish;
                int content = layout.pane(shown).height;
                if (!p->onePane()) content = std::max(content, layout.pane(PaneChinese).height);
                ASSERT_GT(content, c.english.height()) << at;
                ASSERT_FALSE(p->scrollBar()->isHidden()) << at;
                // Both forms agree once something is left to scroll, which the assertion above
                // ensures: with 69 pixels over, 81 div 12 and 69 div 12 + 1 both give 6. Six steps
                // are 72 pixels, enough to reach the end.
                const int expected = p->onePane() ? (content - c.english.height() + 12) / 12
                                                  : (content - c.english.height()) / 12 + 1;
                EXPECT_EQ(p->scrollBar()->max(), expected) << at;
            }
        }
        if (!p->onePane()) {  // one language alone keeps the tall height at the whole width
            p->setTallScreen(true);
            p->pressChinese();
            EXPECT_EQ(p->englishBox()->geometry(), QRect(6, 4, 550, screen == 1 ? 499 : 485)) << screen;
        }
    }
}

TEST_F(PanesTest, PictureLessonShowsOneLanguageAtATime) {
    f.lesson.pictureLesson = true;
    layout.setLesson(&f.lesson, f.titles);
    memory.screens[1] = {true, false};
    auto p = make(1);
    // On an ordinary lesson this press would add Chinese to English. With pictures it replaces it.
    p->pressChinese();
    EXPECT_FALSE(p->flags().english);
    EXPECT_TRUE(p->flags().chinese);
    p->pressEnglish();
    EXPECT_TRUE(p->flags().english);
    EXPECT_FALSE(p->flags().chinese);
}

TEST_F(PanesTest, EachScreenComesBackWithItsLanguages) {
    {
        auto p = make(1);
        p->pressChinese();  // English only
        p->leave(memory);
    }
    {
        auto three = make(3);  // the listening screen shows exactly one language
        EXPECT_NE(three->flags().english, three->flags().chinese);
        three->pressEnglish();
        EXPECT_NE(three->flags().english, three->flags().chinese);
        EXPECT_EQ(three->displayBox()->pane(), three->flags().chinese ? PaneChinese : PaneEnglish);
        // leave() stores the flags in the slot of this screen, so what was chosen here must not
        // disturb the English-only choice kept for screen 1.
        three->leave(memory);
    }
    auto back = make(1);
    EXPECT_TRUE(back->flags().english);
    EXPECT_FALSE(back->flags().chinese);
    EXPECT_TRUE(back->chineseBox()->isHidden());
}

TEST_F(PanesTest, LessonWithoutChineseKeepsTheChineseSwitchOff) {
    LessonFixture plain;
    plain.add(3, "Only English here.");
    plain.add(3, "And here.");
    layout.setLesson(&plain.lesson, plain.titles);
    // Nothing was stored for screen 1, and its defaults have both languages on, so it is the
    // lesson that keeps Chinese off here.
    auto p = make(1);
    EXPECT_FALSE(p->chineseSwitch()->isEnabled());
    EXPECT_FALSE(p->flags().chinese);
    p->pressEnglish();
    p->pressEnglish();
    EXPECT_FALSE(p->flags().chinese);
    p->leave(memory);
    EXPECT_TRUE(memory.screens[1].chinese);  // the learner's choice survives the lesson
}

TEST_F(PanesTest, OnePaneScreensSwitchExclusively) {
    memory.screens[7] = {true, false};
    auto p = make(7);
    EXPECT_EQ(p->displayBox()->objectName(), "PBDisplay_7");
    EXPECT_EQ(p->displayBox()->pane(), PaneEnglish);
    // The text is laid out to 545, which leaves 5 pixels free at the right of the 550 pixel box.
    EXPECT_EQ(layout.pane(PaneEnglish).cursor.rightEdge, 545);
    EXPECT_FALSE(p->scrollBar()->isHidden());

    p->pressEnglish();  // the shown language off: nothing shows
    EXPECT_FALSE(p->flags().english || p->flags().chinese);
    EXPECT_TRUE(p->displayBox()->isHidden());
    p->pressChinese();
    EXPECT_TRUE(p->flags().chinese);
    EXPECT_FALSE(p->flags().english);
    EXPECT_FALSE(p->displayBox()->isHidden());
    EXPECT_EQ(p->displayBox()->pane(), PaneChinese);

    auto pressed = spyOn(p.get(), &SubtitlePanes::displayBoxPressed);
    sendPress(*p->displayBox(), QPoint(20, 20));
    ASSERT_EQ((int)pressed->size(), 1);
    // The point is reported in text coordinates, with the offset added: at offset 36 a press at y
    // 20 would arrive as 56.
    EXPECT_EQ(std::get<2>((*pressed)[0]), QPoint(20, 20 + p->displayBox()->offset()));
}

TEST_F(PanesTest, SwitchRulesAsATable) {
    struct Case {
        const char* name;
        DisplayFlags in;
        DisplayFlags out;
        // Lambdas without captures convert to this plain pointer type, which lets rules with
        // different extra arguments share one table.
        DisplayFlags (*press)(DisplayFlags);
    };
    const Case cases[] = {
        {"english off", {true, true}, {false, true}, [](DisplayFlags f) { return pressEnglishPair(f, false, true); }},
        {"english, no chinese", {false, true}, {true, false},
         [](DisplayFlags f) { return pressEnglishPair(f, false, false); }},
        {"picture english", {false, true}, {true, false}, [](DisplayFlags f) { return pressEnglishPair(f, true, true); }},
        {"picture chinese", {true, false}, {false, true}, [](DisplayFlags f) { return pressChinesePair(f, true); }},
        {"chinese off", {true, true}, {true, false}, [](DisplayFlags f) { return pressChinesePair(f, false); }},
        {"listen", {true, false}, {false, true}, [](DisplayFlags f) { return pressListenSwitch(f); }},
        {"listen back", {false, true}, {true, false}, [](DisplayFlags f) { return pressListenSwitch(f); }},
        {"exclusive on", {false, true}, {true, false}, [](DisplayFlags f) { return pressExclusive(f, PaneEnglish); }},
        {"exclusive off", {true, false}, {false, false}, [](DisplayFlags f) { return pressExclusive(f, PaneEnglish); }},
    };
    for (const Case& c : cases) {
        DisplayFlags out = c.press(c.in);
        EXPECT_EQ(out.english, c.out.english) << c.name;
        EXPECT_EQ(out.chinese, c.out.chinese) << c.name;
    }
    ScreenDisplayMemory m;
    // Both languages are stored as on, which the listening screen cannot show. Chinese wins if the
    // second argument allows it, otherwise English is shown alone.
    m.screens[3] = {true, true};
    EXPECT_FALSE(m.restore(3, true).english);  // screen 3: English := not Chinese
    EXPECT_TRUE(m.restore(3, false).english);
    EXPECT_FALSE(m.restore(3, false).chinese);
    EXPECT_FALSE(m.restore(0, true).english);  // not a text screen
}

// ---- the dictionary panel --------------------------------------------------

struct DictPanelTest : ::testing::Test {
    // Declared before the form, so it is destroyed after it and outlives the panel that looks
    // words up in it.
    Dictionary dictionary = smallDictionary();
    QWidget form;
    DictPanel* panel = nullptr;
    DictPanelTest() {
        form.resize(800, 600);
        panel = new DictPanel(&dictionary, &form);
    }
};

TEST_F(DictPanelTest, ArrowsScrollByTheBoxHeightLessTwentyAndNeverAboveTheTop) {
    ASSERT_EQ(panel->lookupAt("long", QPoint(100, 100)), kLookupFound);
    EXPECT_TRUE(panel->upArrow()->isHidden());
    ASSERT_FALSE(panel->downArrow()->isHidden());  // 11 lines do not fit 100 pixels
    panel->scrollDown();
    // Each step leaves 20 pixels of the previous view visible. With a box of 100 pixels the offset
    // goes 0, -80, -160.
    EXPECT_EQ(panel->scrollOffset(), -(kDictBoxHeight - 20));
    EXPECT_FALSE(panel->upArrow()->isHidden());
    panel->downArrow()->click();
    EXPECT_EQ(panel->scrollOffset(), -2 * (kDictBoxHeight - 20));
    EXPECT_TRUE(panel->downArrow()->isHidden());  // the rest fits
    // Two steps up lead from -160 back to 0. The third press up has nowhere to go and must leave
    // the offset at 0.
    panel->upArrow()->click();
    panel->scrollUp();
    panel->scrollUp();
    EXPECT_EQ(panel->scrollOffset(), 0);
    EXPECT_TRUE(panel->upArrow()->isHidden());

    // A short entry needs no arrows; a new lookup starts at the top.
    panel->scrollDown();
    ASSERT_EQ(panel->lookupAt("hello", QPoint(100, 100)), kLookupFound);
    EXPECT_EQ(panel->scrollOffset(), 0);
    EXPECT_TRUE(panel->downArrow()->isHidden());
}

TEST_F(DictPanelTest, MissingFilesShowNothing) {
    const auto missing = std::filesystem::temp_directory_path() / "zelk-no-such-folder";
    Dictionary noIndex(missing / "Dict.idx", missing / "Dict.lib");
    panel->setDictionary(&noIndex);
    EXPECT_EQ(panel->lookupAt("hello", QPoint(10, 10)), kLookupNoIndex);
    EXPECT_TRUE(panel->isHidden());

    DictFiles files;
    ASSERT_TRUE(buildDictionary({{"hello", "x\r"}}, files));
    // The index alone decides whether a word is found, so the lookup reports success even though
    // there is no library to read the entry from.
    Dictionary noLibrary = Dictionary::fromMemory(files.index, std::nullopt);
    panel->setDictionary(&noLibrary);
    EXPECT_EQ(panel->lookupAt("hello", QPoint(10, 10)), kLookupFound);
    EXPECT_TRUE(panel->isHidden());  // the entry cannot be read: the panel hides itself
}

TEST_F(DictPanelTest, AnnotationModeScrollsItsText) {
    std::string meaning;
    // Twelve copies of 11 characters make 132, more than the box can show at once, so the down
    // arrow is needed.
    for (int i = 0; i < 12; ++i) meaning += gbk("这是一段很长的中文大意");
    panel->showAnnotationAt(2, meaning, QPoint(50, 50));
    EXPECT_EQ(panel->label()->text(), QString::fromUtf8("中文大意:"));
    EXPECT_EQ(panel->annotationIndex(), 2);
    EXPECT_FALSE(panel->downArrow()->isHidden());
    panel->scrollDown();
    // Annotations scroll by the same step as entries, the box height of 100 less 20.
    EXPECT_EQ(panel->scrollOffset(), -80);
    EXPECT_FALSE(panel->upArrow()->isHidden());
    // Back to dictionary mode with the next lookup.
    panel->lookupAt("help", QPoint(50, 50));
    EXPECT_EQ(panel->annotationIndex(), 0);
    EXPECT_EQ(panel->label()->text(), "help");
}

}  // namespace
}  // namespace zelk::test
