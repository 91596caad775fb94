// The layout rules measured with the fixed metric: every expected pixel is
// worked out by hand from the rules (right edge = box width - 5).
#include <gtest/gtest.h>

#include "LessonFixture.h"
#include "textdisplay/TextLayout.h"
#include "textdisplay/TextPanes.h"

namespace zelk::test {
namespace {

FixedMetrics fixedMetrics;

// The expected runs leave out the title "T", which the test body removes before comparing.
struct LayoutCase {
    const char* name;
    int boxWidth;
    std::vector<std::pair<int, std::string>> sentences;  // kind, English text
    std::vector<RunBox> runs;
};

class LayoutClassTest : public ::testing::TestWithParam<LayoutCase> {};

// The first sentence is a title ("T" centred), so the lesson title is left out.
TEST_P(LayoutClassTest, PlacesRunsAsTheRulesSay) {
    const LayoutCase& c = GetParam();
    LessonFixture f;
    f.add(2, "T");
    for (const auto& [kind, text] : c.sentences) f.add(kind, text);
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, c.boxWidth);
    std::vector<RunBox> runs = boxesOf(layout.pane(PaneEnglish));
    // Erasing from an empty vector is undefined, so the test has to stop here if nothing was laid
    // out.
    ASSERT_FALSE(runs.empty());
    runs.erase(runs.begin());  // the title
    EXPECT_EQ(runs, c.runs);
}

const RunBox title300{163, 5, 172, 24, "T"};  // 40 + (295 - 40 - 9) / 2

// A paragraph starts at x = 50, its further lines at x = 20 and 22 pixels lower; a new paragraph
// starts 5 below the last line's bottom. "Hello" is 5 * 9 = 45 wide, so it ends at 95. In a 200
// box the edge is 195: "aaaa bbbb cccc" ends at 176, while " dddd" would reach 221 and moves down.
// Run-on text after the title starts at 172 + 7 = 179.
INSTANTIATE_TEST_SUITE_P(
    Classes, LayoutClassTest,
    ::testing::Values(
        LayoutCase{"paragraph3", 300, {{3, "Hello"}}, {{50, 29, 95, 48, "Hello"}}},
        LayoutCase{"paragraph5", 300, {{5, "Hello"}}, {{50, 29, 95, 48, "Hello"}}},
        LayoutCase{"headingParagraph19", 300, {{19, "Hello"}}, {{50, 29, 95, 48, "Hello"}}},
        // A run-on sentence goes on 7 px after an English run on the same line.
        LayoutCase{"runOnAfterEnglish", 300, {{3, "Hi."}, {1, "Yes."}}, {{50, 29, 77, 48, "Hi."}, {84, 29, 120, 48, "Yes."}}},
        LayoutCase{"runOnAfterTitle", 300, {{1, "Hello"}}, {{179, 5, 224, 24, "Hello"}}},
        LayoutCase{"secondTitleCentred", 300, {{18, "AB"}}, {{158, 29, 176, 48, "AB"}}},
        // Not laid out: class 0, 6..15 and negative kinds.
        LayoutCase{"kind0", 300, {{0, "x"}}, {}},
        LayoutCase{"kind7", 300, {{7, "x"}}, {}},
        LayoutCase{"kindNegative", 300, {{-13, "x"}}, {}},
        LayoutCase{"oneSpaceSkipped", 300, {{3, " "}, {1, "a"}}, {{179, 5, 188, 24, "a"}}},
        // English breaks at spaces only; the space is not drawn and the next
        // line starts at x = 20 without it.
        LayoutCase{"englishBreak", 200, {{3, "aaaa bbbb cccc dddd eeee"}},
                   {{50, 29, 176, 48, "aaaa bbbb cccc"}, {20, 51, 101, 70, "dddd eeee"}}},
        // The first word of a run-on sentence does not fit what is left of
        // the line: an empty run at the cursor, then the word on a new line.
        LayoutCase{"shrinkToNothing", 200, {{3, "ab"}, {1, "cccccccccccccc"}},
                   {{50, 29, 68, 48, "ab"}, {75, 29, 75, 48, ""}, {20, 51, 146, 70, "cccccccccccccc"}}},
        // A word wider than a whole line stands alone on its line, overflowing.
        LayoutCase{"wordWiderThanLine", 100, {{3, "ab"}, {1, "wwwwwwwwwwww zz"}, {1, "z"}},
                   {{50, 29, 68, 48, "ab"},
                    {75, 29, 75, 48, ""},
                    {20, 51, 128, 70, "wwwwwwwwwwww"},
                    {20, 73, 38, 92, "zz"},
                    {45, 73, 54, 92, "z"}}},
        // A cursor passing the right edge after a run goes to a new line.
        LayoutCase{"cursorPastEdge", 100, {{3, "aaaaa"}, {1, "b"}}, {{50, 29, 95, 48, "aaaaa"}, {20, 51, 29, 70, "b"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Chinese gets no 7 pixel gap: the first run ends at 50 + 2 * 19 = 88 and the next begins at that
// same x.
TEST(LayoutTest, RunOnAfterChineseFollowsDirectly) {
    LessonFixture f;
    f.add(2, "", gbk("标"));
    f.add(3, "x", gbk("你好"));
    f.add(1, "y", gbk("好"));
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneChinese, 300);
    const auto& p = layout.pane(PaneChinese);
    ASSERT_EQ(p.runCount(), 3);
    EXPECT_EQ(boxOf(p.run(2)), (RunBox{50, 29, 88, 48, gbk("你好")}));
    EXPECT_EQ(boxOf(p.run(3)), (RunBox{88, 29, 107, 48, gbk("好")}));
}

// Title lines are measured from x = 40 and may reach 295 - 40 = 255. The 19 characters that fit
// are 171 wide and start at 40 + (255 - 171) / 2 = 82. The second line is centred on its own and
// lies 24 pixels lower, not 22 as in a paragraph.
TEST(LayoutTest, TitleIsCentredAndKeeps40PixelsOnTheRight) {
    LessonFixture f;
    f.titles.english = "aaaa bbbb cccc dddd eeee ffff gggg";
    f.add(3, "x");
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, 300);
    const auto& p = layout.pane(PaneEnglish);
    ASSERT_GE(p.runCount(), 2);
    // 24 characters (216 px) would end at 256 > 255: the first line takes 19.
    EXPECT_EQ(boxOf(p.run(1)), (RunBox{82, 5, 253, 24, "aaaa bbbb cccc dddd"}));
    EXPECT_EQ(boxOf(p.run(2)), (RunBox{104, 29, 230, 48, "eeee ffff gggg"}));
    EXPECT_EQ(p.run(1).style, kStyleBold);
    EXPECT_EQ(p.run(1).kind, 18);
    EXPECT_EQ(p.run(1).start, 0);
}

// The word is 108 wide where only 55 are left, so the centring term is negative: 40 + (95 - 40 -
// 108) / 2 = 40 - 26 = 14. The division rounds towards zero; rounding down would give 13.
TEST(LayoutTest, TitleWordWiderThanLineStandsAloneCentred) {
    LessonFixture f;
    f.titles.english = "wwwwwwwwwwww";
    f.add(3, "x");
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, 100);
    EXPECT_EQ(boxOf(layout.pane(PaneEnglish).run(1)), (RunBox{14, 5, 122, 24, "wwwwwwwwwwww"}));
}

// The option's number 3 becomes the letter C. The label is a run of its own, 18 wide from x = 5,
// and the text follows 7 pixels after it at 30. Both share the sentence's start, but the label
// carries the negated number, which tells it apart from the text.
TEST(LayoutTest, OptionGetsBoldLetterLabel) {
    LessonFixture f;
    f.add(2, "T");
    f.add(4, "Yes", {}, 3);
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, 300);
    const auto& p = layout.pane(PaneEnglish);
    ASSERT_EQ(p.runCount(), 3);
    EXPECT_EQ(boxOf(p.run(2)), (RunBox{5, 29, 23, 48, "C:"}));
    EXPECT_EQ(p.run(2).kind, kOptionLabelKind);
    EXPECT_EQ(p.run(2).number, -3);
    EXPECT_EQ(p.run(2).style, kStyleBold);
    EXPECT_EQ(p.run(2).start, 2000);
    EXPECT_EQ(boxOf(p.run(3)), (RunBox{30, 29, 57, 48, "Yes"}));
    EXPECT_EQ(p.run(3).style, 0);
    EXPECT_EQ(p.run(3).number, 3);
}

struct MarkCase {
    const char* name;
    const char* text;
    std::vector<std::string> lines;  // UTF-8
};

// Expected lines are whole runs, so a case also fails when a line breaks in the right place but
// loses a character.
class MarksTest : public ::testing::TestWithParam<MarkCase> {};

// Box 100: the right edge is 95; a paragraph starts at 50, so 2 characters fit.
TEST_P(MarksTest, LineNeverStartsWithAMark) {
    LessonFixture f;
    f.add(2, "T");  // a title without Chinese text: the Chinese pane has no title
    f.add(3, "x", gbk(GetParam().text));
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneChinese, 100);
    std::vector<std::string> lines;
    for (const auto& r : layout.pane(PaneChinese).runs) lines.push_back(gbkToUtf8(r.text));
    EXPECT_EQ(lines, GetParam().lines);
}

// Two characters end at 50 + 38 = 88 and a third would end at 107, past 95. If that third one is a
// mark, the character before it moves down too, leaving "一" alone. In "twoMarks" the second line
// starts at 20 and "二，，" ends at 77; "三" would reach 96, one pixel too far, and goes to a third
// line.
INSTANTIATE_TEST_SUITE_P(
    Marks, MarksTest,
    ::testing::Values(MarkCase{"comma", "一二，三", {"一", "二，三"}},
                      MarkCase{"fullStop", "一二。三", {"一", "二。三"}},
                      MarkCase{"question", "一二？三", {"一", "二？三"}},
                      MarkCase{"exclamation", "一二！三", {"一", "二！三"}},
                      MarkCase{"closingQuote", "一二”三", {"一", "二”三"}},
                      MarkCase{"dash", "一二—三", {"一", "二—三"}},
                      MarkCase{"colon", "一二：三", {"一", "二：三"}},
                      MarkCase{"semicolon", "一二；三", {"一", "二；三"}},
                      MarkCase{"apostrophe", "一二’三", {"一", "二’三"}},
                      MarkCase{"twoMarks", "一二，，三", {"一", "二，，", "三"}},
                      // "、" is not one of the marks: it may start a line.
                      MarkCase{"enumerationComma", "一二、三", {"一二", "、三"}},
                      MarkCase{"noMark", "一二三", {"一二", "三"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ShortenCase {
    const char* text;  // UTF-8
    std::size_t from, to;
};

// One call gives the next shorter length to try, in GBK bytes. A trailing word goes with the blank
// before it (11 to 5), a lone trailing blank goes by itself (6 to 5), and a Chinese character
// counts as one step of 2 bytes. A mark takes the character before it along, so "你，" drops from 4
// to 0. A result of 0 means that nothing shorter is possible.
TEST(LayoutTest, ShortenPieceSteps) {
    const ShortenCase cases[] = {
        {"hello world", 11, 5}, {"hello", 5, 0},       {"hello ", 6, 5},  {"你好abc", 7, 4},
        {"你，", 4, 0},         {"，", 2, 0},          {"a，", 3, 0},     {"a你", 3, 1},
        {"ab cd你", 7, 5},      {"你好", 4, 2},        {"", 0, 0},
    };
    for (const auto& c : cases) {
        std::string t = gbk(c.text);
        EXPECT_EQ(shortenPiece(t, c.from), c.to) << c.text;
    }
    // A GBK trail byte in the ASCII range is not a space or a letter of its own.
    std::string trail = "a \x81\x40";
    // Dropping the two-byte character leaves "a "; its blank would go in a further step, as with
    // "hello ".
    EXPECT_EQ(shortenPiece(trail, 4), 2u);
}

// The translation under the dictation and assembly lines is broken by the
// layout's own rules: 10 pixels a character here.
TEST(LayoutTest, BreakLinesKeepsTheMarkWithTheCharacterBeforeIt) {
    // A byte of 0x80 or more begins a two-byte character, so its trail byte is skipped and the
    // pair counts 10 pixels once.
    auto widthOf = [](std::string_view gbkText) {
        int w = 0;
        for (std::size_t i = 0; i < gbkText.size(); ++i, w += 10)
            if (static_cast<unsigned char>(gbkText[i]) >= 0x80) ++i;
        return w;
    };
    struct Case {
        const char* text;
        int width;
        std::vector<const char*> lines;
    };
    // At width 30 three characters fit, but "，" would then start the second line, so "好" goes down
    // with it. At 40 the mark still fits on the first line. "ab cd" is 50 wide and has to break at
    // its blank, which appears on neither line.
    const Case cases[] = {
        {"我很好，谢谢你。", 30, {"我很", "好，谢", "谢你。"}},  // no line starts with a mark
        {"我很好，谢谢你。", 40, {"我很好，", "谢谢你。"}},
        {"ab cd efgh", 40, {"ab", "cd", "efgh"}},  // English at spaces, no leading blanks
        {"abcdefgh ij", 40, {"abcdefgh", "ij"}},   // a word wider than the line stands alone
        {"", 40, {}},
    };
    for (const Case& c : cases) {
        const std::string t = gbk(c.text);
        std::vector<std::string> got;
        // The lines are string_views, so t is a named string that outlives the loop, and each line
        // is copied for the comparison.
        for (std::string_view l : breakLines(t, c.width, widthOf)) got.emplace_back(l);
        std::vector<std::string> want;
        for (const char* l : c.lines) want.push_back(gbk(l));
        EXPECT_EQ(got, want) << c.text;
    }
}

// With an ordinary first sentence the lesson's own title becomes run 1 in both panes, as kind 18
// in the English and kind 2 in the Chinese one. The first sentence therefore starts at run 2.
TEST(LayoutTest, LessonTitleComesFirstUnlessFirstSentenceIsTitle) {
    LessonFixture f;
    f.add(3, "x", gbk("一"));
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, 300);
    layout.layoutPane(PaneChinese, 220);
    EXPECT_EQ(layout.pane(PaneEnglish).run(1).kind, 18);
    EXPECT_EQ(layout.pane(PaneChinese).run(1).kind, 2);
    EXPECT_EQ(boxOf(layout.pane(PaneChinese).run(1)), (RunBox{118, 5, 137, 24, gbk("标")}));
    EXPECT_EQ(layout.firstRun(1, PaneEnglish), 2);
    EXPECT_EQ(layout.firstRun(1, PaneChinese), 2);
    // The pane's height is the bottom of its last line, 29 + 19 = 48, with no margin added.
    EXPECT_EQ(layout.pane(PaneEnglish).height, 48);
}

// The Chinese audio times replace the main ones only when they are complete. The second paragraph
// has a start of 9000 but length 0, so it falls back to 3000, the start of the third sentence.
TEST(LayoutTest, ChinesePaneTakesChineseTimesWhenBothLengthsSet) {
    LessonFixture f;
    f.add(2, "T");
    int s = f.add(3, "x", gbk("一"));
    f.sentence(s).chineseStart = 7000;
    f.sentence(s).chineseLength = 300;
    int t = f.add(3, "y", gbk("二"));
    f.sentence(t).chineseStart = 9000;
    f.sentence(t).chineseLength = 0;  // ignored: keeps the main times
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneChinese, 220);
    const auto& p = layout.pane(PaneChinese);
    // The title "T" has no Chinese text, so this pane has no title run and the paragraphs are runs
    // 1 and 2.
    ASSERT_EQ(p.runCount(), 2);
    EXPECT_EQ(p.run(1).start, 7000);
    EXPECT_EQ(p.run(1).length, 300);
    EXPECT_EQ(p.run(2).start, 3000);
}

// A paragraph starts at the same height in both panes, below the longer of the two before it. The
// English one wraps to a second line ending at 70, so the next starts at 75 on both sides,
// although the Chinese one alone could start at 53. Runs are still counted for each pane by
// itself: the second paragraph is run 4 in English and run 3 in Chinese.
TEST(LayoutTest, PairAlignsParagraphStarts) {
    LessonFixture f;
    f.add(3, "aaaa bbbb cccc dddd eeee ffff gggg hhhh", gbk("一"));
    f.add(3, "Hi", gbk("二"));
    f.add(1, "ok", gbk("三"));
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPair(300, 220);
    const auto& e = layout.pane(PaneEnglish);
    const auto& c = layout.pane(PaneChinese);
    std::vector<RunBox> english{{163, 5, 172, 24, "T"},
                                {50, 29, 266, 48, "aaaa bbbb cccc dddd eeee"},
                                {20, 51, 146, 70, "ffff gggg hhhh"},
                                {50, 75, 68, 94, "Hi"},
                                {75, 75, 93, 94, "ok"}};
    // The run-on "三" stays on the line of "二", so only paragraph starts are aligned, not single
    // sentences.
    std::vector<RunBox> chinese{{118, 5, 137, 24, gbk("标")},
                                {50, 29, 69, 48, gbk("一")},
                                {50, 75, 69, 94, gbk("二")},
                                {69, 75, 88, 94, gbk("三")}};
    EXPECT_EQ(boxesOf(e), english);
    EXPECT_EQ(boxesOf(c), chinese);
    EXPECT_EQ(e.run(1).kind, 2);  // the pair lays the English title out as kind 2
    EXPECT_EQ(layout.firstRun(1, PaneEnglish), 2);
    EXPECT_EQ(layout.firstRun(1, PaneChinese), 2);
    EXPECT_EQ(layout.firstRun(2, PaneEnglish), 4);
    EXPECT_EQ(layout.firstRun(2, PaneChinese), 3);
    EXPECT_EQ(layout.firstRun(3, PaneChinese), 4);
    LayoutTotals t = layout.totals();
    EXPECT_EQ(t.runCount[0], 5);
    EXPECT_EQ(t.runCount[1], 4);
    EXPECT_EQ(t.height[0], 94);
    EXPECT_EQ(t.height[1], 94);
}

// 0 can stand for "no run" because runs are numbered from 1. Skipped sentences keep their own
// numbers, so "c" is sentence 5 but run 3.
TEST(LayoutTest, FirstRunOfSentenceWithoutRunsIsZero) {
    LessonFixture f;
    f.add(2, "T");
    f.add(3, "a");
    f.add(3, " ");  // one space: skipped, so no run of its own
    f.add(7, "b");  // class 7: not laid out
    f.add(3, "c");
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, 300);
    EXPECT_EQ(layout.firstRun(2, PaneEnglish), 2);
    EXPECT_EQ(layout.firstRun(3, PaneEnglish), 0);
    EXPECT_EQ(layout.firstRun(4, PaneEnglish), 0);
    EXPECT_EQ(layout.firstRun(5, PaneEnglish), 3);
}

struct AnnotationCase {
    const char* name;
    std::vector<std::pair<int, std::string>> sentences;       // kind, English text
    std::vector<std::tuple<std::string, int, int>> runs;      // text, style, annotation (after the title)
    std::vector<std::string> annotations;                     // UTF-8
};

class AnnotationTest : public ::testing::TestWithParam<AnnotationCase> {};

// A wide box keeps each piece on one line, so the runs differ only through the mark-up.
TEST_P(AnnotationTest, MarkUp) {
    LessonFixture f;
    f.add(2, "T");
    for (const auto& [kind, text] : GetParam().sentences) f.add(kind, gbk(text.c_str()));
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, 550);
    std::vector<std::tuple<std::string, int, int>> runs;
    const auto& p = layout.pane(PaneEnglish);
    // Starts at 2 to leave out the title, which is run 1.
    for (int k = 2; k <= p.runCount(); ++k)
        runs.emplace_back(gbkToUtf8(p.run(k).text), p.run(k).style, p.run(k).annotation);
    EXPECT_EQ(runs, GetParam().runs);
    std::vector<std::string> annotations;
    for (const auto& a : layout.annotations()) annotations.push_back(gbkToUtf8(a));
    EXPECT_EQ(annotations, GetParam().annotations);
}

// Annotation numbers start at 1 and 0 means none. A phrase in braces may go on through several
// sentences, whose runs then share one number and one meaning. "{a}" without a meaning still takes
// a number, so "[b]" after it is 2, while "[word]" without one gets 0 and stores nothing. Brackets
// give style 1 in a paragraph and 2 in a run-on sentence. The meaning ends at the last ")", so
// inner parentheses stay and " tail" is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnnotationTest,
    ::testing::Values(
        AnnotationCase{"braces", {{3, "{look up}(查找)"}, {1, "now"}}, {{"look up", 2, 1}, {"now", 0, 0}}, {"查找"}},
        AnnotationCase{"braceRunsOn",
                       {{3, "{look"}, {1, "it up}(查找)"}, {1, "now"}},
                       {{"look", 2, 1}, {"it up", 2, 1}, {"now", 0, 0}},
                       {"查找"}},
        AnnotationCase{"emptyMeaningKept", {{3, "{a}"}, {1, "[b](m)"}}, {{"a", 2, 1}, {"b", 2, 2}}, {"", "m"}},
        AnnotationCase{"meaningCutAtLastParen", {{3, "{a}(x (y) z) tail"}}, {{"a", 2, 1}}, {"x (y) z"}},
        AnnotationCase{"meaningWithoutParen", {{3, "{a}(xyz"}}, {{"a", 2, 1}}, {"xyz"}},
        AnnotationCase{"bracketInParagraphBold", {{3, "[word] ( 意思 ) "}}, {{"word", 1, 1}}, {"意思"}},
        AnnotationCase{"bracketRunOnItalic", {{3, "x"}, {1, "[word](m)"}}, {{"x", 0, 0}, {"word", 2, 1}}, {"m"}},
        AnnotationCase{"bracketEmptyMeaning", {{3, "[word]"}, {1, "next"}}, {{"word", 1, 0}, {"next", 0, 0}}, {}},
        AnnotationCase{"bracketOnlyAtStart", {{3, "a [b](m)"}}, {{"a [b](m)", 0, 0}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The text has to be scanned by characters: a byte-wise search would close the brace at 0x7D and
// cut the two-byte character in half.
TEST(LayoutTest, BraceInsideTwoByteCharacterIsNotMarkUp) {
    LessonFixture f;
    f.add(2, "T");
    f.add(3, std::string("{\x81\x7Dx}(m)"));  // 0x7D is "}" but here a trail byte
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, 550);
    ASSERT_EQ(layout.pane(PaneEnglish).runCount(), 2);
    EXPECT_EQ(layout.pane(PaneEnglish).run(2).text, std::string("\x81\x7Dx"));
    ASSERT_EQ(layout.annotations().size(), 1u);
    EXPECT_EQ(layout.annotations()[0], "m");
}

// The single pane is laid out first so that there is an annotation to lose: the pair layout must
// clear the list and show the braces and meaning as plain text.
TEST(LayoutTest, PairLayoutHasNoMarkUp) {
    LessonFixture f;
    f.add(3, "{a}(m)", gbk("一"));
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, 300);
    EXPECT_EQ(layout.annotations().size(), 1u);
    layout.layoutPair(300, 220);
    EXPECT_TRUE(layout.annotations().empty());
    EXPECT_EQ(layout.pane(PaneEnglish).run(2).text, "{a}(m)");
}

// In a 100 box "aaaa" ends at 86 and "aaaa bbbb" would end at 131, hence two runs for a sentence.
// After the title, sentence n starts at run 2n - 2: 998 for 500 and 1000 for 501. Run 1000 is the
// last one, so sentence 501 keeps only its first line and sentence 502 has no run.
TEST(LayoutTest, RunLimitStopsTheLayoutWithoutOverflow) {
    LessonFixture f;
    f.add(2, "T");
    for (int i = 0; i < 799; ++i) f.add(3, "aaaa bbbb");  // two runs each in a 100 box
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, 100);
    const auto& p = layout.pane(PaneEnglish);
    EXPECT_EQ(p.runCount(), kMaxTextRuns);
    EXPECT_TRUE(p.full);
    EXPECT_EQ(layout.firstRun(500, PaneEnglish), 998);
    // A sentence cut off by the limit is still found by its first run.
    EXPECT_EQ(layout.firstRun(501, PaneEnglish), 1000);
    EXPECT_EQ(layout.firstRun(502, PaneEnglish), 0);
    // The height ends at the last run that was kept, so nothing is reserved for the text left out.
    EXPECT_EQ(p.height, p.run(1000).bottom);
}

TEST(LayoutTest, RunTextIsCutTo99BytesAtACharacterBoundary) {
    LessonFixture f;
    f.add(2, "T");
    f.add(3, std::string(150, 'a'), gbk("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"));
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, 2000);
    const auto& e = layout.pane(PaneEnglish).run(2);
    EXPECT_EQ(e.text, std::string(99, 'a'));
    // Cutting the stored text does not narrow the run: 50 + 1350 = 1400, not the 941 that 99
    // characters would give.
    EXPECT_EQ(e.right, 50 + 150 * 9);  // measured on the whole piece
    layout.layoutPane(PaneChinese, 2000);
    // 99 bytes would split the fiftieth two-byte character, so the cut falls back to 49
    // characters, 98 bytes.
    EXPECT_EQ(layout.pane(PaneChinese).run(1).text.size(), 98u);
}

// Both panes are asked for, yet a lesson without Chinese must still lay out its English side,
// keeping the 300 width it has in a pair.
TEST(LayoutTest, LessonWithoutChineseLaysOutEnglishOnly) {
    LessonFixture f;
    f.add(3, "Hello");
    f.add(3, "World");
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    // A box is left, top, width and height. arrangePanes fills in left and width; the height of
    // 331 decides whether the bar is needed.
    PaneBox english{0, 4, 0, 331}, chinese{0, 4, 0, 331};
    ScrollBarState bar;
    arrangePanes(layout, DisplayFlags{true, true}, english, chinese, bar);
    EXPECT_EQ(english.width, 300);
    EXPECT_EQ(layout.pane(PaneEnglish).runCount(), 3);
    EXPECT_EQ(layout.pane(PaneChinese).runCount(), 0);
    EXPECT_EQ(layout.firstRun(2, PaneEnglish), 3);
    EXPECT_FALSE(bar.visible);
}

struct ArrangeCase {
    const char* name;
    DisplayFlags flags;
    int englishLeft, englishWidth, chineseLeft, chineseWidth;
    int content;
    bool englishVisible, chineseVisible;
};

class ArrangeTest : public ::testing::TestWithParam<ArrangeCase> {};

// 40 sentences of one Chinese character and a five-letter English word.
TEST_P(ArrangeTest, BoxesAndBar) {
    const ArrangeCase& c = GetParam();
    LessonFixture f;
    for (int i = 0; i < 40; ++i) f.add(3, "Hello", gbk("一"));
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    PaneBox english{0, 4, 0, 331}, chinese{0, 4, 0, 331};
    ScrollBarState bar;
    // Starts away from 0 so that the check below can see the bar being reset.
    bar.position = 5;
    int content = arrangePanes(layout, c.flags, english, chinese, bar);
    EXPECT_EQ(english.left, c.englishLeft);
    EXPECT_EQ(english.width, c.englishWidth);
    EXPECT_EQ(chinese.left, c.chineseLeft);
    EXPECT_EQ(chinese.width, c.chineseWidth);
    EXPECT_EQ(english.visible, c.englishVisible);
    EXPECT_EQ(chinese.visible, c.chineseVisible);
    EXPECT_EQ(content, c.content);
    if (content > 331) {
        EXPECT_TRUE(bar.visible);
        // The bar moves in steps of 12 pixels: 984 - 331 = 653 pixels are hidden, which makes 653
        // div 12 + 1 = 55 steps, the last one covering the remainder.
        EXPECT_EQ(bar.max, (content - 331) / 12 + 1);
        EXPECT_EQ(bar.largeChange, 17);
        EXPECT_EQ(bar.position, 0);
    } else {
        EXPECT_FALSE(bar.visible);
    }
}

// Each sentence is one line 24 px below the last: title bottom 24, 40 more lines.
INSTANTIATE_TEST_SUITE_P(Flags, ArrangeTest,
                         ::testing::Values(ArrangeCase{"both", {true, true}, 6, 300, 336, 220, 984, true, true},
                                           ArrangeCase{"english", {true, false}, 6, 550, 0, 0, 984, true, false},
                                           ArrangeCase{"chinese", {false, true}, 0, 0, 6, 550, 984, false, true},
                                           ArrangeCase{"neither", {false, false}, 0, 0, 0, 0, 0, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The Chinese pane is laid out although it is not shown, and for the 550 box rather than the 220
// one: its title is centred against a right edge of 545, at x = 283.
TEST(LayoutTest, EnglishOnlyAlsoLaysOutChineseInTheWideBox) {
    LessonFixture f;
    f.add(3, "Hello", gbk("一"));
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    PaneBox english{0, 4, 0, 331}, chinese{0, 4, 0, 331};
    ScrollBarState bar;
    arrangePanes(layout, DisplayFlags{true, false}, english, chinese, bar);
    ASSERT_EQ(layout.pane(PaneChinese).runCount(), 2);
    EXPECT_EQ(layout.pane(PaneChinese).run(1).x, 40 + (545 - 40 - 19) / 2);
}

TEST(LayoutTest, SizeScrollBarForPane) {
    LessonFixture f;
    for (int i = 0; i < 40; ++i) f.add(3, "Hello");
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, 550);
    PaneBox box{6, 4, 550, 331};
    ScrollBarState bar;
    // Far beyond the end on purpose: the position must be pulled back to the maximum, here 665 div
    // 12 = 55, and not reset to 0 as arrangePanes does.
    bar.position = 100;
    sizeScrollBarForPane(layout, PaneEnglish, true, box, bar);
    EXPECT_TRUE(bar.visible);
    EXPECT_EQ(bar.max, (984 - 331 + 12) / 12);
    EXPECT_EQ(bar.largeChange, 17);
    EXPECT_EQ(bar.position, bar.max);
    sizeScrollBarForPane(layout, PaneEnglish, false, box, bar);
    EXPECT_FALSE(bar.visible);
    // Content exactly as high as the box needs no bar.
    box.height = 984;
    sizeScrollBarForPane(layout, PaneEnglish, true, box, bar);
    EXPECT_FALSE(bar.visible);
}

// On a picture page the sentence supplies its own places: text blocks, marker and picture are set
// relative to its anchor, and no line breaking takes part. The runs come out in the order blocks,
// marker, picture.
TEST(LayoutTest, PictureLayout) {
    LessonFixture f;
    f.lesson.pictureLesson = true;
    f.lesson.pageHeight = 500;
    int s = f.add(3, "Hello world", gbk("你好"), 2);
    Sentence& st = f.sentence(s);
    st.anchorX = 100;
    st.anchorY = 200;
    st.fontSize = 24;
    st.style = kStyleItalic;
    st.face = 3;
    // A block is offset, length, x, y, width and height. Added to the anchor (100, 200), this one
    // covers (100, 200)..(160, 220) and shows the first 5 bytes.
    st.english[0] = TextBlock{0, 5, 0, 0, 60, 20};
    st.english[1] = TextBlock{6, 5, 0, 25, 62, 20};
    // A block of length 0 ends the list, so the one after it must not produce a run.
    st.english[2] = TextBlock{0, 0, 0, 0, 0, 0};
    st.english[3] = TextBlock{0, 9, 0, 0, 1, 1};  // after the end of the list
    st.pictureNumber = 3;
    st.pictureX = -50;
    st.pictureY = 10;
    st.pictureWidth = 40;
    st.pictureHeight = 30;
    st.markerY = -4;
    st.markerHeight = 60;
    f.lesson.textAsPicture = 1;
    f.lesson.textPictures.resize(1);
    f.lesson.textPictures[0][0].image = QImage(40, 10, QImage::Format_Mono);
    // The split at 15 divides the 40 pixel wide image between the two blocks: 0..15 goes to
    // "Hello" and the remaining 25 pixels to "world".
    f.lesson.textPictures[0][0].splits = {0, 15, 0, 0};
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, 550);
    const auto& p = layout.pane(PaneEnglish);
    std::vector<RunBox> expected{{100, 200, 160, 220, "Hello"},
                                 {100, 225, 162, 245, "world"},
                                 {-10, 196, -5, 256, ""},
                                 {50, 210, 90, 240, ""}};
    EXPECT_EQ(boxesOf(p), expected);  // no lesson title over pictures
    EXPECT_EQ(p.run(1).fontSize, 24);
    EXPECT_EQ(p.run(1).style, kStyleItalic);
    EXPECT_EQ(p.run(1).face, 3);
    EXPECT_EQ(p.run(1).image.width(), 15);
    EXPECT_EQ(p.run(2).image.width(), 25);
    EXPECT_EQ(p.run(3).kind, kMarkerRunKind);
    EXPECT_EQ(p.run(4).kind, kPictureRunKind);
    // For a picture run fontSize holds the picture's number instead of a size.
    EXPECT_EQ(p.run(4).fontSize, 3);
    // The marker and the picture carry the same start and number as the text, so they belong to
    // the same sentence.
    for (const auto& r : p.runs) {
        EXPECT_EQ(r.start, 1000);
        EXPECT_EQ(r.number, 2);
    }
    EXPECT_EQ(layout.firstRun(1, PaneEnglish), 1);
    EXPECT_EQ(p.height, 500);  // the page height
}

// Values that lie outside the text or the coordinate range are cut to what fits, and the run is
// still made, so the run count does not depend on them.
TEST(LayoutTest, PictureLayoutClampsOutsideValues) {
    LessonFixture f;
    f.lesson.pictureLesson = true;
    int s = f.add(3, "abc");
    Sentence& st = f.sentence(s);
    // Together with the block's y of 1000 this makes 33000, more than a 16-bit coordinate holds;
    // the run must stop at 32767 instead of wrapping to a negative place.
    st.anchorY = 32000;
    st.english[0] = TextBlock{2, 50, 0, 1000, 10, 10};  // runs past the text
    // The offset is raised to 0 and the length of 3 then takes the whole "abc".
    st.english[1] = TextBlock{-7, 3, 0, 0, 10, 10};     // negative offset
    st.english[2] = TextBlock{90, 3, 0, 0, 10, 10};     // beyond the text
    st.pictureNumber = 201;                              // no such picture
    TextLayout layout(fixedMetrics);
    layout.setLesson(&f.lesson, f.titles);
    layout.layoutPane(PaneEnglish, 550);
    const auto& p = layout.pane(PaneEnglish);
    // The missing picture adds no run, unlike the block beyond the text, which stays as an empty
    // one.
    ASSERT_EQ(p.runCount(), 4);  // three blocks and the marker
    EXPECT_EQ(p.run(1).text, "c");
    EXPECT_EQ(p.run(1).y, 32767);
    EXPECT_EQ(p.run(2).text, "abc");
    EXPECT_EQ(p.run(3).text, "");
}

}  // namespace
}  // namespace zelk::test
