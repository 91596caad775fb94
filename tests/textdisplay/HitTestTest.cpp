// Play positions, clicks and the scrolling of the current sentence, measured
// with the fixed metric.
#include <gtest/gtest.h>

#include "LessonFixture.h"
#include "textdisplay/TextHitTest.h"

namespace zelk::test {
namespace {

// Checks how a laid-out lesson is read back: which sentence a play position or a click belongs to,
// which word or annotation lies under a point, how much of a sentence is filled, and how far the
// panes scroll. Most tests fill a lesson, hand it to a layout, lay out a pane and then query it,
// with the answers left in a TextState that later calls read. The metric gives 9 pixels to a Latin
// character, so points can be worked out by hand.
FixedMetrics fixedMetrics;

// Title (start 0) and sentences at 1000 and 2000, each 800 bytes long.
struct TwoSentences : ::testing::Test {
    // The layout is given a pointer to f.lesson, so f is declared before it and destroyed after
    // it.
    LessonFixture f;
    TextLayout layout{fixedMetrics};
    TextState state;
    void SetUp() override {
        f.add(3, "first");
        f.add(3, "second");
        layout.setLesson(&f.lesson, f.titles);
        layout.layoutPane(PaneEnglish, 300);
    }
};

// A sentence covers its start but not its end: 1000 + 800 = 1800 already lies in the gap. With no
// current sentence the start is -1, while nextChangePos still tells when to look again.
TEST_F(TwoSentences, LocatePositionThroughSentencesAndGaps) {
    struct Case {
        std::int32_t t, current, next;
    };
    const Case cases[] = {
        {0, -1, 1000},      {500, -1, 1000},     // before the first sentence (the title has start 0)
        {1000, 1000, 1800}, {1799, 1000, 1800},  // inside sentence 1
        {1800, -1, 2000},   {1900, -1, 2000},    // the gap: next change at the next start
        {2000, 2000, 2800}, {2800, -1, 900000},  // after the last run: the lesson's audio end
    };
    for (const Case& c : cases) {
        locatePosition(layout, c.t, state);
        EXPECT_EQ(state.currentSentenceStart, c.current) << c.t;
        EXPECT_EQ(state.nextChangePos, c.next) << c.t;
    }
}

// A hit fills the whole play state, a miss leaves it alone. The first sentence's run is number 2
// because run 1 is the lesson title.
TEST_F(TwoSentences, HitSentenceSetsPlayRange) {
    // Sentence 1 is the run (50, 29)..(95, 48).
    ASSERT_TRUE(hitSentence(layout, PaneEnglish, 60, 30, state));
    EXPECT_EQ(state.playFrom, 1000);
    EXPECT_EQ(state.playTo, 1800);
    EXPECT_EQ(state.nextChangePos, 1800);
    EXPECT_EQ(state.currentSentenceStart, 1000);
    EXPECT_EQ(state.currentSentenceNo, 1);
    EXPECT_EQ(state.firstRunOfCurrent, 2);
    EXPECT_TRUE(state.runActive);
    // A fresh state shows that the misses write nothing, which the filled one could not.
    TextState untouched;
    EXPECT_FALSE(hitSentence(layout, PaneEnglish, 95, 30, untouched));  // right edge is outside
    EXPECT_FALSE(hitSentence(layout, PaneEnglish, 60, 50, untouched));  // between the lines
    EXPECT_FALSE(hitSentence(layout, PaneEnglish, 170, 10, untouched)); // the title: no audio
    EXPECT_EQ(untouched.currentSentenceStart, -1);
    EXPECT_FALSE(untouched.runActive);
}

// Two ways to have nothing to play. With the right edge at 195, the 14 letters from x = 75 would
// end at 75 + 126 = 201, so an empty run is left there; the last sentence has a visible run but no
// audio length.
TEST(HitTest, EmptyRunAndZeroLengthSentenceAreNotHit) {
    LessonFixture f;
    f.add(2, "T");
    f.add(3, "ab");
    f.add(1, "cccccccccccccc");  // leaves an empty run at (75, 29)
    int z = f.add(3, "zero");
    f.sentence(z).length = 0;
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, 200);
    // Makes sure run 3 is the empty one, as the miss below would otherwise prove nothing.
    ASSERT_EQ(layout.pane(PaneEnglish).run(3).x, layout.pane(PaneEnglish).run(3).right);
    TextState state;
    EXPECT_FALSE(hitSentence(layout, PaneEnglish, 75, 30, state));
    const TextRun& zero = layout.pane(PaneEnglish).run(5);
    EXPECT_FALSE(hitSentence(layout, PaneEnglish, zero.x + 1, zero.y + 1, state));
}

// Annotations are numbered from 1 and 0 means none, so number 1 is element 0 of annotations().
TEST(HitTest, HitAnnotationOnThePhrase) {
    LessonFixture f;
    f.add(2, "T");
    f.add(3, "{look up}(" + gbk("查找") + ")");
    f.add(1, "now");
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, 300);
    // "look up" at (50, 29)..(113, 48), "now" after it at 120.
    EXPECT_EQ(hitAnnotation(layout, PaneEnglish, 60, 35), 1);
    EXPECT_EQ(hitAnnotation(layout, PaneEnglish, 125, 35), 0);
    EXPECT_EQ(hitAnnotation(layout, PaneEnglish, 60, 60), 0);
    EXPECT_EQ(gbkToUtf8(layout.annotations().at(0)), "查找");
}

TEST(HitTest, HitWordOnApostrophesHyphensAndDigits) {
    LessonFixture f;
    f.add(2, "T");
    f.add(3, "don't well-known 42nd 'tis");
    f.add(4, "Yes", {}, 1);
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, 550);
    struct Case {
        int index;  // character under the point; the run starts at x = 50
        const char* word;
    };
    const Case cases[] = {{0, "don't"}, {3, "don't"}, {4, "don't"}, {5, ""},     {6, "well"},
                          {9, "well"},  {10, ""},     {11, "known"}, {17, ""},   {18, ""},
                          {19, "nd"},   {22, "'tis"}, {25, "'tis"},  {26, ""},   {40, ""}};
    // Aims near the middle of a 9 pixel character: index 3 gives x = 50 + 27 + 4 = 81, the
    // apostrophe of "don't".
    for (const Case& c : cases) EXPECT_EQ(hitWord(layout, 50 + 9 * c.index + 4, 35), c.word) << c.index;
    EXPECT_EQ(hitWord(layout, 54, 10), "");  // above the run: the title line, no word at x 54
    // The option label "A:" (number -1) gives no word, its text does.
    const TextRun& label = layout.pane(PaneEnglish).run(3);
    ASSERT_EQ(label.kind, kOptionLabelKind);
    EXPECT_EQ(hitWord(layout, label.x + 1, label.y + 1), "");
    // The text starts 7 pixels after the label, so 10 pixels past the label's right edge falls in
    // the "Y".
    EXPECT_EQ(hitWord(layout, label.right + 10, label.y + 1), "Yes");
}

TEST(HitTest, HitWordIsAtMost80Characters) {
    LessonFixture f;
    f.add(2, "T");
    f.add(3, std::string(90, 'a'));
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, 1000);
    EXPECT_EQ(hitWord(layout, 55, 35), std::string(80, 'a'));
}

TEST(HitTest, SentenceMetricsAndProgressFill) {
    LessonFixture f;
    f.add(2, "T");
    f.add(3, "aaaa bbbb cccc dddd eeee");  // runs 2 "aaaa bbbb cccc" and 3 "dddd eeee" in a 200 box
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, 200);
    TextState state;
    EXPECT_EQ(sentenceMetrics(layout, state), kDefaultBytesPerChar);  // no current sentence
    EXPECT_EQ(state.firstRunOfCurrent, 0);
    state.currentSentenceStart = 2000;
    // One is added for each run: 14 + 1 for "aaaa bbbb cccc" and 9 + 1 for "dddd eeee".
    EXPECT_EQ(sentenceMetrics(layout, state), 800 / 25);  // 15 + 10 characters
    EXPECT_EQ(state.firstRunOfCurrent, 2);
    EXPECT_EQ(state.currentSentenceNo, 2);

    struct Case {
        std::int32_t t;
        std::vector<std::pair<int, std::size_t>> fill;  // run, bytes
    };
    // count = (25 + (t - 2000) div 100 * 25) div 9
    const Case cases[] = {
        {1000, {}},
        {2000, {{2, 2}}},
        {2400, {{2, 13}}},
        {2500, {{2, 14}, {3, 2}}},
        {2800, {{2, 14}, {3, 9}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, std::size_t>> fill;
        for (const FillRun& r : progressFill(layout, state, c.t)) fill.emplace_back(r.run, r.bytes);
        EXPECT_EQ(fill, c.fill) << c.t;
    }
}

TEST(HitTest, ProgressFillCountsAChineseCharacterAsTwo) {
    LessonFixture f;
    f.add(2, "T");
    int s = f.add(3, gbk("你好ab"));
    f.sentence(s).length = 100;
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, 300);
    TextState state;
    state.currentSentenceStart = 2000;
    // Called for what it leaves in state, which progressFill then works from; the returned value
    // is not needed.
    sentenceMetrics(layout, state);
    // a = 7, d = 100: count = (7 + (t - 2000) div 100 * 7) div 2 = 3 at t = 2000.
    auto fill = progressFill(layout, state, 2000);
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0].bytes, 2u);  // "你" only: "好" would need 4
}

PaneLayout paneOf(std::vector<TextRun> runs) {
    PaneLayout p;
    p.runs = std::move(runs);
    return p;
}

// Only the vertical extent and the kind vary; start and length are shared, so the runs belong to
// one sentence.
TextRun runAt(int y, int bottom, std::int8_t kind = 3) {
    TextRun r;
    r.kind = kind;
    r.start = 5000;
    r.length = 100;
    r.x = 20;
    r.right = 80;
    r.y = static_cast<std::int16_t>(y);
    r.bottom = static_cast<std::int16_t>(bottom);
    return r;
}

TEST(HitTest, ScrollOffsetForSentence) {
    struct Case {
        const char* name;
        std::vector<TextRun> runs;
        int boxHeight, offset;
    };
    // The usual offset is 12 above the topmost run. A marker taller than the box is centred
    // instead: 0..300 in 200 gives 150 - 100 = 50. That centre is held between two limits: at most
    // 12 above the first text line (150 - 12 = 138), and at least enough to show 12 below the last
    // (319 + 12 - 200 = 131). A marker that fits counts as an ordinary run: 250 - 12 = 238.
    const Case cases[] = {
        {"twelveAboveFirstLine", {runAt(500, 519), runAt(522, 541)}, 100, 488},
        {"notBelowZero", {runAt(5, 24)}, 100, 0},
        {"tallMarkerCentred", {runAt(100, 119), runAt(0, 300, kMarkerRunKind)}, 200, 50},
        {"centreAboveHigh", {runAt(150, 169), runAt(170, 189), runAt(100, 400, kMarkerRunKind)}, 200, 138},
        {"centreBelowLow", {runAt(300, 319), runAt(0, 250, kMarkerRunKind)}, 200, 131},
        {"shortMarkerIsARun", {runAt(300, 319), runAt(250, 260, kMarkerRunKind)}, 200, 238},
    };
    for (const Case& c : cases) {
        PaneLayout p = paneOf(c.runs);
        EXPECT_EQ(scrollOffsetForSentence(p, 1, p.runCount(), c.boxHeight), c.offset) << c.name;
    }
}

struct ScrollCase {
    const char* name;
    DisplayFlags flags;
    std::array<int, 2> offsets;  // before; the current sentence is visible
    std::array<int, 2> rounded;
    int bar;
};

class SharedBarTest : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(SharedBarTest, OffsetsRoundedTo12AndSharedBarPosition) {
    const ScrollCase& c = GetParam();
    LessonFixture f;
    for (int i = 0; i < 20; ++i) f.add(3, "line", gbk("行"));
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPair(300, 220);
    TextState state;
    state.currentSentenceStart = 3000;  // sentence 3, at y = 77 in both panes
    state.scrollOffset = c.offsets;
    HighlightResult r = highlightCurrent(layout, state, c.flags, {331, 331});
    EXPECT_EQ(r.offset, c.rounded);
    EXPECT_EQ(state.scrollOffset, c.rounded);
    EXPECT_EQ(r.barPosition, c.bar);
    // The first run is taken from the English pane, so it stays 0 when only Chinese is shown.
    EXPECT_EQ(state.firstRunOfCurrent, c.flags.english ? 4 : 0);
}

// Offsets go to the nearest multiple of 12, halves upwards: 17 gives 12, 18 gives 24, 54 gives 60.
// The bar takes the mean of the shown panes in steps of 12, rounded down: 12 and 24 give 18 div 12
// = 1. With one pane shown its own offset counts alone, 36 div 12 = 3.
INSTANTIATE_TEST_SUITE_P(Cases, SharedBarTest,
                         ::testing::Values(ScrollCase{"both24and48", {true, true}, {24, 48}, {24, 48}, 3},
                                           ScrollCase{"roundDown", {true, true}, {17, 29}, {12, 24}, 1},
                                           ScrollCase{"roundUp", {true, true}, {18, 30}, {24, 36}, 2},
                                           ScrollCase{"englishOnly", {true, false}, {30, 0}, {36, 0}, 3},
                                           ScrollCase{"chineseOnly", {false, true}, {0, 54}, {0, 60}, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HitTest, HighlightScrollsTheCurrentSentenceIntoView) {
    LessonFixture f;
    for (int i = 0; i < 40; ++i) f.add(3, "line", gbk("行"));
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPair(300, 220);
    TextState state;
    state.currentSentenceStart = 20000;  // sentence 20: its line is at y = 29 + 19 * 24 = 485
    HighlightResult r = highlightCurrent(layout, state, {true, true}, {100, 100});
    EXPECT_EQ(r.offset[0], 468);  // 485 - 12 = 473, rounded to 468
    EXPECT_EQ(r.offset[1], 468);
    EXPECT_EQ(r.barPosition, 39);
    EXPECT_EQ(state.firstRunOfCurrent, 21);
    // Already in view: nothing moves.
    HighlightResult again = highlightCurrent(layout, state, {true, true}, {100, 100});
    EXPECT_EQ(again.offset[0], 468);
}

TEST(HitTest, RecitePrefix) {
    struct Case {
        std::string text;
        std::size_t bytes;
    };
    // Up to and including the first blank or mark; a Chinese first character alone; a
    // double-byte character later in the word (a full-width apostrophe) does not cut it.
    const Case cases[] = {{"Hello world", 6},      {"Hi!", 3},  {"No", 2},
                          {gbk("你好"), 2},        {"a" + gbk("你"), 3}, {"", 0},
                          {gbk("Don’t stop"), 7}, {gbk("Tom说 hi"), 6}, {gbk("“Hi,” he said"), 2}};
    // Lengths are GBK bytes: "Don’t stop" is 3 + 2 + 1 + 1 = 7 with the blank, and a text without
    // blank or mark is taken whole.
    for (const Case& c : cases) EXPECT_EQ(recitePrefixLength(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace zelk::test
