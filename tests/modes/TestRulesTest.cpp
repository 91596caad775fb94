// The test-paper rules: the stored records, the answer form and the key
// comparison, the extent, the scoring and the mock test's section clock.
#include <gtest/gtest.h>

#include "common/Gbk.h"
#include "modes/TestRules.h"

namespace zelk {
namespace {

// The rules count and cut bytes, and their limits assume GBK, where a Chinese character takes two
// bytes. Chinese literals therefore have to pass through here first; in UTF-8 the same character
// takes three bytes and the cut positions would shift.
std::string g(const char* utf8) { return utf8ToGbkLossy(utf8); }

// A blank before a mark goes and one space follows the mark, so "why ?no" becomes "why? no". The
// space is held back until another word comes: "end." and the trailing blanks of "every day  "
// leave nothing behind, and blanks alone give the empty string.
TEST(TestRules, NormalizeAnswerCollapsesBlanksAroundWordsAndMarks) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  Hello ,world  .", "Hello, world."},
        {"  Hello , world  .", "Hello, world."},
        {"By  bus ,  every day  ", "By bus, every day"},
        {"a\tb\r\nc", "a b c"},
        {"why ?no", "why? no"},
        {"end.", "end."},
        {"   ", ""},
        {"你 好", "你好"},         // a two-byte character never gets the space
        {"ab　cd", "abcd"},       // the full-width space is dropped
        {"我 is", "我 is"},
    };
    // The result is turned back into UTF-8 so that a failing case prints readable text.
    for (const Case& c : cases) EXPECT_EQ(gbkToUtf8(NormalizeAnswer(g(c.in))), c.out) << c.in;
}

TEST(TestRules, NormalizeAnswerStopsAtAThousandBytes) {
    std::string many;
    for (int i = 0; i < 800; ++i) many += "ab ";
    // The input is 800 x 3 = 2400 bytes, well past the cut. The two bounds below accept a result
    // up to two bytes short of the cut, so the test does not depend on whether the last piece kept
    // is a letter or a space.
    const std::string n = NormalizeAnswer(many);
    EXPECT_LE(n.size(), kNormalizedCut);
    EXPECT_GE(n.size(), kNormalizedCut - 2);
    EXPECT_EQ(n.substr(0, 6), "ab ab ");
    // A lone lead byte at the end is kept, not read past (and, as a two-byte
    // character, gets no space).
    EXPECT_EQ(NormalizeAnswer(std::string("x ") + char(0xC4)), std::string("x") + char(0xC4));
}

TEST(TestRules, CutAnswerKeepsTwoHundredBytesWithoutHalvingACharacter) {
    EXPECT_EQ(cutAnswer(std::string(250, 'a')).size(), 200u);
    std::string mixed = std::string(199, 'a') + g("好");  // the character would straddle byte 200
    // The text is 199 + 2 = 201 bytes. Cutting at 200 would leave the lead byte of the last
    // character alone, so the whole character goes and 199 bytes remain.
    EXPECT_EQ(cutAnswer(mixed), std::string(199, 'a'));
    EXPECT_EQ(cutAnswer("short"), "short");
}

// The two sides are treated differently: the key is normalised before the comparison, the typed
// answer is compared as it stands apart from case. A missing space after a comma or a blank after
// "three" therefore makes the answer wrong.
TEST(TestRules, AnswerMatchesTheNormalisedKeyIgnoringCase) {
    struct Case {
        const char* key;
        const char* answer;
        bool right;
    } cases[] = {
        {"By  bus ,  every day  ", "by bus, every day", true},
        {"By  bus ,  every day  ", "BY BUS, EVERY DAY", true},
        {"By  bus ,  every day  ", "by bus,every day", false},  // the answer is not normalised
        {"By  bus ,  every day  ", "by bus , every day", false},
        {"B", "b", true},
        {"three", "three ", false},
        {"三个", "三个", true},
    };
    for (const Case& c : cases) EXPECT_EQ(answerIsRight(g(c.key), g(c.answer)), c.right) << c.key << " / " << c.answer;
}

// Three tests share this paper and their expected numbers are worked out from it, the extent of
// 546 among them. A changed value here has to be followed through each of them.
TestPaper samplePaper() {
    TestPaper p;
    p.blankColour = 0x00C0FF;
    PaperElement e;
    e.line = 3;
    e.x = 10;
    e.y = 500;
    e.fontHeight = -16;
    e.style = 5;
    e.face = 4;
    e.picture = 2;
    e.picX = 4;
    e.picY = 6;
    e.picWidth = 30;
    e.picHeight = 40;
    e.colour = 0x123456;
    // The first two numbers are start and length, the fourth is dy. The second piece starts at 6,
    // where the first one (1 + 5) ends.
    e.pieces = {{1, 5, 0, 0, 50, 20}, {6, 3, 0, 22, 30, 20}};
    p.elements.push_back(e);
    PaperQuestion q;
    q.x = 12;
    q.y = 80;
    q.choiceCount = -1;
    q.points = 200;
    q.fontHeight = -14;
    q.key = 7;
    q.blankX = 100;
    q.blankY = -2;
    q.blankWidth = 44;
    q.blankHeight = 17;
    q.choices[0] = {1, 40, 24, 2};
    // Letter number 5 reads back as 'E', and 112 is the choice's dy, which the extent test adds to
    // the question's y.
    q.choices[4] = {5, 40, 112, 9};
    p.questions.push_back(q);
    // In order: x, y, first sentence, sentence count, first question, question count, answer
    // seconds, prompt sentence. The clock tests below fill their sections in the same order;
    // sentence numbers start at 1, and 0 as the prompt means there is none.
    p.sections.push_back({470, 50, 1, 2, 1, 3, 60, 4});
    return p;
}

TEST(TestRules, RecordsReadBackFieldByField) {
    const TestPaper p = samplePaper();
    const TestTables t = paperTables(p);
    ASSERT_EQ(t.questions.size(), 1u);
    EXPECT_EQ(t.items[0][4], 255);  // choice count -1 is the byte 255
    const TestPaper back = parseTestPaper(t);
    const PaperElement& e = back.elements[0];
    EXPECT_EQ(std::tie(e.line, e.x, e.y, e.fontHeight, e.style, e.face, e.picture, e.colour),
              std::make_tuple(3, 10, 500, -16, std::uint8_t(5), std::uint8_t(4), 2, std::uint32_t(0x123456)));
    EXPECT_EQ(std::tie(e.picX, e.picY, e.picWidth, e.picHeight), std::make_tuple(4, 6, 30, 40));
    ASSERT_EQ(e.pieces.size(), 2u);  // the third piece's length 0 ends the list
    EXPECT_EQ(std::tie(e.pieces[1].start, e.pieces[1].length, e.pieces[1].dy), std::make_tuple(6, 3, 22));
    const PaperQuestion& q = back.questions[0];
    EXPECT_EQ(std::tie(q.x, q.y, q.choiceCount, q.points, q.key, q.blankX, q.blankY),
              std::make_tuple(12, 80, -1, 200, 7, 100, -2));
    // The stored count of -1 is kept as it is, but shows no choices.
    EXPECT_EQ(q.choicesShown(), 0);
    EXPECT_EQ(q.choices[4].letter(), 'E');
    EXPECT_EQ(q.choices[4].dy, 112);
    const PaperSection& s = back.sections[0];
    EXPECT_EQ(std::tie(s.x, s.y, s.firstSentence, s.sentenceCount, s.firstQuestion, s.questionCount, s.answerSeconds,
                       s.promptSentence),
              std::make_tuple(470, 50, 1, 2, 1, 3, 60, 4));
    EXPECT_EQ(back.blankColour, 0x00C0FFu);
}

TEST(TestRules, OutOfRangeChoiceCountsAndColourZeroAreHeldToTheirMeaning) {
    TestTables t = paperTables(samplePaper());
    // Nine is more than the five choices a question can show, so five are shown.
    t.items[0][4] = 9;
    t.backgroundColour = 0;
    TestPaper p = parseTestPaper(t);
    EXPECT_EQ(p.questions[0].choicesShown(), 5);
    EXPECT_EQ(p.blankColour, kYellow);
    // The byte is read as signed, and a value below -1 comes back as -1.
    t.items[0][4] = 0xF0;  // -16
    EXPECT_EQ(parseTestPaper(t).questions[0].choiceCount, -1);
}

TEST(TestRules, ExtentCountsEveryPartOfThePaper) {
    TestPaper p = samplePaper();
    const SymbolHeights sym{20, 16, 14};
    // Element: picture 500 + 6 + 40 = 546; pieces 500 + 16 + 22 = 538.
    EXPECT_EQ(paperExtent(p, sym), 546);
    p.questions[0].choiceCount = 5;  // choice 5 at 80 + 112 + 14 = 206: lower than the element
    p.questions[0].y = 600;
    // The fifth choice now ends at 726, below the picture's 546, so the question sets the extent.
    EXPECT_EQ(paperExtent(p, sym), 600 + 112 + 14);
    // 216 / 12 + 3 = 21 scroll steps of 12 pixels.
    EXPECT_EQ(paperScrollMax(546), (546 - 330) / 12 + 3);
    EXPECT_EQ(paperScrollMax(100), 0);  // a short paper does not scroll below 0
    // 165 is half of the 330 used above; 265 / 12 is cut down to 22.
    EXPECT_EQ(scrollToMiddle(0, 430, 0), (430 - 165) / 12);
}

TEST(TestRules, ScoreCountsEveryQuestionsPointsAndAwardsOnlyTheAnswered) {
    TestPaper p;
    std::vector<std::string> lines = {"three", "B", "By  bus ,  every day  ", "nine"};
    for (int i = 0; i < 4; ++i) {
        PaperQuestion q;
        // The key is an index into the lines counted from 0, while the question range passed to
        // scorePaper further down counts from 1.
        q.key = i;
        q.points = i + 1;
        p.questions.push_back(q);
    }
    // Questions 1 and 3 are right and earn 1 + 3 points. The wrong "c" is recorded as 1, a right
    // answer as 4, and the empty last answer gets no entry in awards although its 4 points still
    // count in the total.
    const PaperScore all = scorePaper(p, lines, {"THREE", "c", "by bus, every day", ""});
    EXPECT_EQ(all.total, 10);
    EXPECT_EQ(all.right, 1 + 3);
    EXPECT_EQ(all.awards, (std::vector<int>{4, 1, 4}));
    // The range is first question 2, two questions. The answers are still indexed over the whole
    // paper, so "b" and "x" are the ones scored: 2 of 2 + 3 points.
    const PaperScore part = scorePaper(p, lines, {"THREE", "b", "x", "nine"}, 2, 2);
    EXPECT_EQ(part.total, 2 + 3);
    EXPECT_EQ(part.right, 2);
    EXPECT_EQ(part.awards, (std::vector<int>{4, 1}));
    EXPECT_EQ(scoreText(10, 4), "总分：10   得分：4");
    // The countdown runs in half seconds, two to each answer second, so 19 shows as 9.
    EXPECT_EQ(countdownText(19), "等待答题 9 秒");
    EXPECT_EQ(countdownText(0), "等待答题 0 秒");
}

TEST(TestRules, ChoiceLetterOfTypedText) {
    PaperQuestion q;
    q.choiceCount = 3;
    for (int j = 0; j < 3; ++j) q.choices[static_cast<std::size_t>(j)].letterNumber = j + 1;
    EXPECT_EQ(choiceLetterOf(q, "b"), 'B');
    EXPECT_EQ(choiceLetterOf(q, "C"), 'C');
    // The question has three choices, so a letter past C gives 0, as empty text does.
    EXPECT_EQ(choiceLetterOf(q, "d"), 0);
    EXPECT_EQ(choiceLetterOf(q, ""), 0);
}

// ---- Section clock -----------------------------------------------------------------------

std::vector<Sentence> sentencesAt(std::initializer_list<std::pair<int, int>> spans) {
    // The clock takes a sentence's end as start + length: {1000, 500} ends at 1500.
    std::vector<Sentence> v;
    for (auto [start, length] : spans) {
        Sentence s;
        s.start = start;
        s.length = length;
        v.push_back(s);
    }
    return v;
}

TEST(TestRules, SectionClosesAtTheEndOfItsSentencesAndCountsDown) {
    TestPaper p;
    p.sections.push_back({0, 0, 1, 2, 1, 1, 3, 0});
    const auto sentences = sentencesAt({{1000, 500}, {2000, 400}});
    SectionClock c;
    // The last argument is the position counted from playbackBase, which is still 0 here. The
    // section ends at 2000 + 400 = 2400, and the position has to go past that.
    EXPECT_EQ(stepSectionClock(c, p, sentences, 0, 10000, 2400).action, ClockAction::Resume);  // at E, not past it
    EXPECT_EQ(stepSectionClock(c, p, sentences, 0, 10000, 2401).action, ClockAction::CloseSection);
    EXPECT_TRUE(c.halted);
    EXPECT_EQ(c.playbackBase, 2401);
    // Three answer seconds make six steps.
    EXPECT_EQ(c.countdown, 6);
    EXPECT_EQ(c.currentSection, 2);
    // While the clock is halted each step takes one off the countdown, down to 0. The step after
    // that finds no section 2 and finishes.
    for (int left = 5; left >= 0; --left) {
        EXPECT_EQ(stepSectionClock(c, p, sentences, 0, 10000, 0).action, ClockAction::CountingDown);
        EXPECT_EQ(c.countdown, left);
    }
    EXPECT_EQ(stepSectionClock(c, p, sentences, 0, 10000, 0).action, ClockAction::Finished);
}

TEST(TestRules, AHaltedSectionResumesFromItsBase) {
    TestPaper p;
    p.sections = {{0, 0, 1, 1, 1, 1, 0, 0}, {0, 0, 2, 1, 2, 1, 0, 0}};
    const auto sentences = sentencesAt({{1000, 500}, {2000, 400}});
    SectionClock c;
    // Past the end at 1500, section 1 closes. With 0 answer seconds there is no countdown, so the
    // very next step resumes.
    stepSectionClock(c, p, sentences, 0, 10000, 1600);
    ASSERT_EQ(c.currentSection, 2);
    const ClockStep s = stepSectionClock(c, p, sentences, 0, 10000, 0);
    EXPECT_EQ(s.action, ClockAction::Resume);
    EXPECT_TRUE(s.playFromBase);
    EXPECT_FALSE(c.halted);
    // The request to play from the base comes once, on the step that ends the halt. If it were
    // repeated, playback would start over on every step.
    EXPECT_FALSE(stepSectionClock(c, p, sentences, 0, 10000, 100).playFromBase);
}

TEST(TestRules, APromptAfterTheSentencesGivesASecondHearing) {
    TestPaper p;
    p.sections.push_back({0, 0, 1, 1, 1, 1, 0, 2});  // sentence 1, prompt sentence 2
    const auto sentences = sentencesAt({{1000, 500}, {2000, 400}});
    SectionClock c;
    EXPECT_EQ(stepSectionClock(c, p, sentences, 0, 10000, 1600).action, ClockAction::Resume);  // past E, before P
    // Passing the prompt's end at 2400 sends playback back to the sentence's start at 1000. The
    // mark keeps the place reached, and the section number stays until the second hearing is over.
    EXPECT_EQ(stepSectionClock(c, p, sentences, 0, 10000, 2401).action, ClockAction::ReplaySection);
    EXPECT_EQ(c.playbackBase, 1000);
    EXPECT_EQ(c.sectionMark, 2401);
    EXPECT_EQ(c.currentSection, 1);
    // Second hearing from the base: closes as soon as the sentences are passed, after the prompt.
    EXPECT_EQ(stepSectionClock(c, p, sentences, 0, 10000, 400).action, ClockAction::Resume);
    EXPECT_EQ(stepSectionClock(c, p, sentences, 0, 10000, 501).action, ClockAction::CloseSection);
    // 1000 + 501 passes the sentence's end at 1500. The base then jumps to the mark at 2401, so
    // the prompt is not heard again.
    EXPECT_EQ(c.playbackBase, 2401);
    EXPECT_EQ(c.currentSection, 2);
}

TEST(TestRules, SectionsWithoutSentencesCloseAtTheirPrompt) {
    TestPaper p;
    p.sections = {{0, 0, 7, 2, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 0, 0}};
    const auto sentences = sentencesAt({{1000, 500}});
    SectionClock c;
    // Sentences 7 and 8 do not exist: the prompt (sentence 1, ends 1500) decides.
    EXPECT_EQ(stepSectionClock(c, p, sentences, 0, 10000, 1400).action, ClockAction::Resume);
    // With no sentences to hear again, passing the prompt closes the section instead of replaying
    // it.
    EXPECT_EQ(stepSectionClock(c, p, sentences, 0, 10000, 1501).action, ClockAction::CloseSection);
    // These two steps use up the countdown of one answer second. The following step leaves the
    // halt and judges section 2 in the same call, which is why it can return CloseSection.
    stepSectionClock(c, p, sentences, 0, 10000, 0);
    stepSectionClock(c, p, sentences, 0, 10000, 0);
    // Neither sentences nor prompt: closes at once.
    EXPECT_EQ(stepSectionClock(c, p, sentences, 0, 10000, 0).action, ClockAction::CloseSection);
    EXPECT_EQ(c.currentSection, 3);
}

TEST(TestRules, ASectionWithNeitherSentencesNorPromptKeepsThePosition) {
    // Section 2 between two heard sections: after its countdown the recording
    // goes on where section 1 ended, it does not start again from byte 0.
    TestPaper p;
    p.sections = {{0, 0, 1, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 1, 1, 1, 0}, {0, 0, 2, 1, 2, 1, 0, 0}};
    const auto sentences = sentencesAt({{1000, 500}, {2000, 400}});
    SectionClock c;
    c.playbackBase = 600;  // the lesson's audio starts there
    // The position is relative to the base: 600 + 901 = 1501, just past the sentence's end at
    // 1500.
    ASSERT_EQ(stepSectionClock(c, p, sentences, 0, 10000, 901).action, ClockAction::CloseSection);
    ASSERT_EQ(c.playbackBase, 1501);
    stepSectionClock(c, p, sentences, 0, 10000, 0);
    stepSectionClock(c, p, sentences, 0, 10000, 0);
    ASSERT_EQ(stepSectionClock(c, p, sentences, 0, 10000, 0).action, ClockAction::CloseSection);
    EXPECT_EQ(c.currentSection, 3);
    // Section 2 played nothing, so closing it must leave the base where section 1 put it.
    EXPECT_EQ(c.playbackBase, 1501);
    EXPECT_GE(c.sectionMark, 1501);
    stepSectionClock(c, p, sentences, 0, 10000, 0);
    stepSectionClock(c, p, sentences, 0, 10000, 0);
    // Section 2's own countdown is over, and section 3 plays on from 1501 towards its sentence at
    // 2000.
    const ClockStep s = stepSectionClock(c, p, sentences, 0, 10000, 0);
    EXPECT_EQ(s.action, ClockAction::Resume);
    EXPECT_TRUE(s.playFromBase);
    EXPECT_EQ(c.playbackBase, 1501);
}

}  // namespace
}  // namespace zelk
