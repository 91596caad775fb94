// The question screens' rules: the word list, its shuffle and gap, the typed
// pinyin form, the choice of the question sentence with its due times and
// its 500 attempts, the dictation line around the gap, and the assembly's
// drop positions, moves and order check.
#include <gtest/gtest.h>

#include "QuestionFixture.h"
#include "common/Gbk.h"
#include "modes/QuestionRules.h"

namespace zelk::modestest {
namespace {

std::vector<std::string> wordsOf(std::string_view t, const std::vector<QuestionWord>& e) {
    std::vector<std::string> out;
    for (const auto& w : e) out.emplace_back(pieceText(t, w));
    return out;
}

TEST(QuestionRules, WordsAndTheirSpans) {
    const struct {
        std::string text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"Don't stop-it now.", {"Don't ", "stop-it ", "now."}},
        {"  Hi, Tom!", {"Hi, ", "Tom!"}},
        {"...", {}},
        {"", {}},
        {utf8ToGbkLossy("我爱 you"), {utf8ToGbkLossy("我"), utf8ToGbkLossy("爱 "), "you"}},
        // A two-byte character inside a word stays in it (pinyin).
        {utf8ToGbkLossy("nǐ hǎo"), {utf8ToGbkLossy("nǐ "), utf8ToGbkLossy("hǎo")}},
        {utf8ToGbkLossy("say ǜ!"), {"say ", utf8ToGbkLossy("ǜ!")}},
        {"a\xB0", {"a\xB0"}},  // a cut-off character at the end is not read past
    };
    for (const auto& k : cases) EXPECT_EQ(wordsOf(k.text, wordsInTextOrder(k.text)), k.pieces) << k.text;
    // Leading blanks are not part of the first word's position.
    EXPECT_EQ(wordsInTextOrder("  Hi, Tom!").front().position, 3);
}

TEST(QuestionRules, AtMostThreeHundredWordsTheLastSpanToTheEnd) {
    std::string t;
    for (int i = 0; i < 310; ++i) t += "w ";
    const auto w = wordsInTextOrder(t);
    ASSERT_EQ(w.size(), 300u);
    EXPECT_EQ(w.back().position + w.back().span - 1, static_cast<int>(t.size()));
}

TEST(QuestionRules, ShuffleAndGapFollowTheRandomDraws) {
    // Shuffle draws r for j = 1..3 (ranges 3, 2, 1), then the gap k in 0..2.
    ScriptedRandom r({2, 0, 0, 2});
    const std::string t = "Don't stop-it now.";
    const WordList l = makeWordList(t, r);
    EXPECT_EQ(wordsOf(t, l.entries), (std::vector<std::string>{"now.", "stop-it ", "Don't "}));
    // The gap is the third word in text order, without the full stop.
    EXPECT_EQ(l.answer, "now");
    EXPECT_EQ(l.gapOffset, 14);
    ScriptedRandom first({0, 0, 0, 1});
    const WordList l2 = makeWordList(t, first);
    EXPECT_TRUE(inTextOrder(l2.entries));
    EXPECT_EQ(l2.answer, "stop-it");
    EXPECT_EQ(makeWordList("!!", first).gapOffset, -1);
}

TEST(QuestionRules, AnswerNeverLongerThanTheBox) {
    const std::string t(150, 'x');
    ScriptedRandom r({});
    EXPECT_EQ(makeWordList(t, r).answer.size(), kMaxAnswerBytes);
}

TEST(QuestionRules, TypedFormOfPinyinAnswers) {
    const struct {
        const char* answer;
        const char* typed;
    } cases[] = {{"ǜ", "v4"}, {"ü", "vv"}, {"nǐ", "ni3"}, {"hǎo", "ha3o"}, {"lǘ", "lv2"}, {"Hello", "Hello"}, {"好", "好"}};
    for (const auto& k : cases) {
        const std::string a = utf8ToGbkLossy(k.answer);
        const std::string typed = typedFormOfAnswer(a);
        EXPECT_EQ(typed, utf8ToGbkLossy(k.typed)) << k.answer;
        EXPECT_EQ(typed.size(), a.size()) << k.answer;  // the box's maximum length fits both
    }
}

std::vector<Sentence> sentencesOfKinds(std::vector<int> kinds) {
    std::vector<Sentence> s(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        s[i].kind = static_cast<std::int16_t>(kinds[i]);
        s[i].length = 100;
    }
    return s;
}

std::vector<SentenceStudy> withText(std::size_t n) {
    std::vector<SentenceStudy> st(n);
    for (std::size_t i = 0; i < n; ++i) st[i].firstRunEnglish = static_cast<std::uint16_t>(i + 1);
    return st;
}

TEST(QuestionRules, AChallengerDueEarlierReplacesOnlyWhenBothWereChosen) {
    const DateTime now = encodeDateTime(2026, 3, 1, 12, 0, 0);
    auto at = [&](int minutesAgo) { return toTimeStamp(now - minutesAgo / 1440.0); };
    const struct {
        const char* what;
        TimeStamp a, b;
        int takesOfA, chosen;
    } cases[] = {
        {"b due earlier", at(10), at(20), 0, 2},
        {"a due earlier", at(20), at(10), 0, 1},
        {"b never chosen", at(10), TimeStamp{}, 0, 1},
        {"a never chosen", TimeStamp{}, at(20), 0, 1},
        // 50 takes on the screen push a's due time 10 minutes later.
        {"a's takes delay it", at(20), at(15), 50, 2},
    };
    for (const auto& k : cases) {
        auto study = withText(2);
        study[0].lastChoice = k.a;
        study[1].lastChoice = k.b;
        study[0].screenTakes[2] = k.takesOfA;
        // a = sentence 1, then ten challengers all sentence 2.
        ScriptedRandom r({0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
        EXPECT_EQ(chooseQuestionSentence(3, {1, 2}, study, now, r), k.chosen) << k.what;
        EXPECT_EQ(study[static_cast<std::size_t>(k.chosen - 1)].lastChoice, toTimeStamp(now)) << k.what;
    }
    auto study = withText(2);
    ScriptedRandom r({});
    EXPECT_EQ(chooseQuestionSentence(3, {}, study, now, r), 0);
}

TEST(QuestionRules, PickSkipsWhatCannotBeAskedAndGivesUpAfterFiveHundredAttempts) {
    const DateTime now = encodeDate(2026, 3, 1);
    auto english = [](int s) -> std::string {
        switch (s) {
            case 1: return "Hello";               // one word
            case 2: return "";                    // no English string
            default: return "Good morning, Tom.";  // three words
        }
    };
    const auto sentences = sentencesOfKinds({1, 1, 1});
    const struct {
        const char* what;
        int screen;
        std::vector<int> candidates;
        bool last;  // LastRandom (a reversing shuffle) or always 0 (the shuffle keeps the order)
        int sentence;
    } cases[] = {
        {"one word is fine for screen 3", 3, {1, 2, 3}, false, 1},
        {"one word is never asked on screen 5", 5, {1}, true, 0},
        {"an empty English string is never asked", 3, {2}, false, 0},
        {"a shuffle left in text order is not asked on screen 5", 5, {3}, false, 0},
        {"a shuffled sentence on screen 5", 5, {1, 2, 3}, true, 3},
        {"dictation of the same", 4, {3}, false, 3},
    };
    for (const auto& k : cases) {
        auto study = withText(3);
        LastRandom last;
        ScriptedRandom zero({});
        RandomSource& r = k.last ? static_cast<RandomSource&>(last) : zero;
        const auto c = pickQuestionSentence(k.screen, k.candidates, sentences, study, english, now, r);
        EXPECT_EQ(c ? c->sentence : 0, k.sentence) << k.what;
        if (!c) continue;
        EXPECT_EQ(c->english, english(k.sentence)) << k.what;
        if (k.screen == 5) {
            EXPECT_FALSE(inTextOrder(c->words.entries)) << k.what;
        }
    }
    // All headings, or no text: nothing, after exactly 500 choices of 11 draws.
    CountingRandom counting;
    auto headings = withText(3);
    EXPECT_FALSE(pickQuestionSentence(3, {1, 2, 3}, sentencesOfKinds({16, 17, 20}), headings, english, now, counting));
    EXPECT_EQ(counting.draws, kPickAttempts * 11);
    auto noText = std::vector<SentenceStudy>(3);
    EXPECT_FALSE(pickQuestionSentence(3, {1, 2, 3}, sentences, noText, english, now, counting));
    EXPECT_FALSE(pickQuestionSentence(3, {}, sentences, noText, english, now, counting));
}

TEST(QuestionRules, DictationLineWrapsAroundTheGap) {
    auto w = [](std::string_view s) { return static_cast<int>(s.size()) * 10; };  // 10 pixels a byte
    // "Good morning, Tom." gap on "morning": box at x 60 ("Good " is 50 wide from x 10).
    const auto a = layoutDictation("  Good morning, Tom.", 7, "morning", w, 300, 10, 0, 20);
    ASSERT_EQ(a.pieces.size(), 3u);
    EXPECT_EQ(a.pieces[0].text, "Good ");
    EXPECT_EQ(a.pieces[0].x, 10);
    EXPECT_EQ(a.boxX, 60);
    EXPECT_EQ(a.boxWidth, 70);
    EXPECT_EQ(a.pieces[1].text, ", ");
    EXPECT_EQ(a.pieces[1].x, 130);
    EXPECT_EQ(a.pieces[2].text, "Tom.");
    // A narrow box: the gap does not fit after "Good " and goes to the next line.
    const auto b = layoutDictation("Good morning, Tom.", 5, "morning", w, 110, 10, 0, 20);
    EXPECT_EQ(b.boxX, 10);
    EXPECT_EQ(b.boxY, 25);
    // Text glued before the gap goes down with it: "(" stays with the answer.
    const auto c = layoutDictation("Say (yes)", 5, "yes", w, 80, 10, 0, 20);
    ASSERT_GE(c.pieces.size(), 2u);
    EXPECT_EQ(c.pieces[1].text, "(");
    EXPECT_EQ(c.pieces[1].y, 25);
    EXPECT_EQ(c.boxY, 25);
    EXPECT_EQ(c.boxX, 20);
    // The edit box's own margins widen it, and the comma after the gap follows the whole box.
    const auto d = layoutDictation("Good morning, Tom.", 5, "morning", w, 300, 10, 0, 20, 5);
    EXPECT_EQ(d.boxWidth, 75);
    ASSERT_EQ(d.pieces.size(), 3u);
    EXPECT_EQ(d.pieces[1].text, ", ");
    EXPECT_EQ(d.pieces[1].x, d.boxX + d.boxWidth);
}

std::vector<Piece> piecesOf(const std::vector<QuestionWord>& words, const std::vector<int>& widths, int boxWidth) {
    std::vector<Piece> p(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) p[i].word = words[i];
    layoutPieces(p, widths, 20, boxWidth, 0, 25);
    return p;
}

TEST(QuestionRules, PiecesWrapAndDropPositions) {
    const std::vector<QuestionWord> w = {{1, 5}, {6, 5}, {11, 5}};
    // Two on the first line (10..60, 62..112), the third wraps to x 5, y 29.
    const auto p = piecesOf(w, {50, 50, 50}, 150);
    EXPECT_EQ(p[1].left, 62);
    EXPECT_EQ(p[2].left, 5);
    EXPECT_EQ(p[2].top, 29);
    const struct {
        int x, y;
        std::optional<int> drop;
    } cases[] = {
        {20, -3, std::nullopt},  // above the first line by more than 2
        {20, -2, 1},
        {20, 10, 1},             // left half of the first piece
        {40, 10, 2},             // right half of it: before the second
        {140, 10, 3},            // right of the line's end: before the next line's first
        {40, 35, 4},             // right half of the last piece: append
        {100, 35, 4},            // right of the last piece on its line: append
        {10, 35, 3},
        {10, 51, std::nullopt},  // below the last line
    };
    for (const auto& k : cases) EXPECT_EQ(dropPosition(p, k.x, k.y), k.drop) << k.x << "," << k.y;
    EXPECT_EQ(insertMark(p, 2)->x, 61);
    EXPECT_EQ(insertMark(p, 4)->x, 56);
    EXPECT_EQ(insertMark(p, 4)->top, 29);
    EXPECT_FALSE(dropPosition({}, 0, 0));
}

TEST(QuestionRules, MovesAndEqualWords) {
    const std::string t = "I say yes, you say no.";
    const auto words = wordsInTextOrder(t);  // I, say, yes, you, say, no
    ASSERT_EQ(words.size(), 6u);
    auto order = [&](const std::vector<Piece>& p) {
        std::vector<int> o;
        for (const auto& x : p) o.push_back(x.word.position);
        return o;
    };
    std::vector<Piece> p(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) p[i].word = words[i];
    const auto before = order(p);
    movePiece(p, 2, 2, t);  // onto its own place
    EXPECT_EQ(order(p), before);
    movePiece(p, 2, 3, t);  // just after itself: the same place
    EXPECT_EQ(order(p), before);
    // The second "say" moved to the front and the first one to where the
    // second stood: the copies sort themselves, the sentence is solved again.
    movePiece(p, 5, 1, t);
    EXPECT_FALSE(piecesInOrder(p));
    movePiece(p, 3, 6, t);  // the "say" after "I" to just before "no."
    EXPECT_FALSE(piecesInOrder(p));
    // Now "say I yes, you say no.": the first piece dropped after "I" solves it.
    movePiece(p, 1, 3, t);
    EXPECT_TRUE(piecesInOrder(p));
    EXPECT_EQ(order(p), before);
}

}  // namespace
}  // namespace zelk::modestest
