/*
 * Draws the sentence for a question, splits its GBK text into words, and works out where those
 * words are drawn, dropped and found to be in order. pickQuestionSentence takes sentences from
 * chooseQuestionSentence until one is usable, and makeWordList gives it a shuffled word list and a
 * gap. The gap and its answer go to layoutDictation. The entries travel inside Piece through
 * layoutPieces, whose rectangles dropPosition and insertMark read, so pieces must be laid out
 * before either is asked. Word, piece and drop positions count from 1, while gapOffset and string
 * indexes count from 0.
 */
#include "modes/QuestionRules.h"

#include <algorithm>
#include <map>

#include "common/Gbk.h"

namespace zelk {

namespace {

// Not owned: a source put here has to outlive its use. Null selects the seeded source.
RandomSource* g_random = nullptr;

bool isWordChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '\'';
}

// The bytes of the word at offset: up to its first separator, or the one
// two-byte character of a Chinese word.
std::string wordAt(std::string_view t, std::size_t at) {
    if (at >= t.size()) return {};
    // A word that starts with a two-byte character is that character alone, matching how
    // wordsInTextOrder splits.
    if (isGbkLeadByte(static_cast<unsigned char>(t[at]))) return std::string(t.substr(at, 2));
    std::size_t end = at;
    while (end < t.size()) {
        const auto c = static_cast<unsigned char>(t[end]);
        // Two-byte characters inside a word that began in ASCII belong to it, so pinyin such as
        // "hǎo" comes back whole.
        if (isWordChar(c)) ++end;
        else if (isGbkLeadByte(c) && end + 1 < t.size()) end += 2;
        else break;
    }
    // The answer box holds at most kMaxAnswerBytes, never half a character.
    std::size_t n = 0;
    while (at + n < end) {
        const std::size_t step = isGbkLeadByte(static_cast<unsigned char>(t[at + n])) ? 2 : 1;
        // With 99 bytes taken, a two-byte character would make 101, so the answer ends at 99
        // rather than splitting it.
        if (n + step > kMaxAnswerBytes) break;
        n += step;
    }
    return std::string(t.substr(at, n));
}

}  // namespace

RandomSource& questionRandom() {
    static SystemRandom seeded;
    // The replacement is looked up on each call, so a reference kept across setQuestionRandom
    // would still point to the earlier source.
    return g_random ? *g_random : seeded;
}

void setQuestionRandom(RandomSource* random) { g_random = random; }

std::vector<QuestionWord> wordsInTextOrder(std::string_view t) {
    enum class Prev { Separator, Ascii, Chinese };
    std::vector<QuestionWord> words;
    Prev prev = Prev::Separator;
    auto startWord = [&](std::size_t i) {
        if (!words.empty()) words.back().span = static_cast<int>(i) + 1 - words.back().position;
        words.push_back({static_cast<int>(i) + 1, 0});
    };
    // The scan goes on while the list is exactly full, because the last word may still be running;
    // the checks below stop it when one more word would start.
    for (std::size_t i = 0; i < t.size() && words.size() <= static_cast<std::size_t>(kMaxWords);) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (isGbkLeadByte(c)) {
            if (i + 1 >= t.size()) break;  // a cut-off character ends the text
            // After an ASCII letter the character joins the running word and prev stays Ascii, so
            // letters after it join too. After a separator or another two-byte character it is a
            // word of its own.
            if (prev != Prev::Ascii) {
                if (words.size() == static_cast<std::size_t>(kMaxWords)) break;
                startWord(i);
                prev = Prev::Chinese;
            }
            // Both bytes are passed at once, since the second byte of a GBK character can have the
            // value of an ASCII letter.
            i += 2;
            continue;
        }
        if (isWordChar(c)) {
            if (prev != Prev::Ascii) {
                if (words.size() == static_cast<std::size_t>(kMaxWords)) break;
                startWord(i);
            }
            prev = Prev::Ascii;
        } else {
            prev = Prev::Separator;
        }
        ++i;
    }
    // The last word runs to the end of the text. When the word limit stopped the scan, its span
    // therefore takes in all the text left over.
    if (!words.empty()) words.back().span = static_cast<int>(t.size()) + 1 - words.back().position;
    return words;
}

WordList makeWordList(std::string_view t, RandomSource& random) {
    WordList list;
    const std::vector<QuestionWord> ordered = wordsInTextOrder(t);
    list.entries = ordered;
    const int count = static_cast<int>(ordered.size());
    for (int j = 1; j <= count; ++j) {
        // The last round draws as well, though it can only swap the entry with itself, so a
        // scripted source must supply one number per word and then one for the gap.
        const int r = random.below(count - j + 1);
        std::swap(list.entries[static_cast<std::size_t>(j - 1)], list.entries[static_cast<std::size_t>(j - 1 + r)]);
    }
    if (count == 0) return list;
    const int k = random.below(count);
    // The gap comes from the unshuffled copy, so it doesn't depend on how the entries were
    // swapped.
    list.gapOffset = ordered[static_cast<std::size_t>(k)].position - 1;
    list.answer = wordAt(t, static_cast<std::size_t>(list.gapOffset));
    return list;
}

std::string_view pieceText(std::string_view t, const QuestionWord& e) {
    const auto at = static_cast<std::size_t>(std::max(e.position - 1, 0));
    if (at >= t.size()) return {};
    return t.substr(at, static_cast<std::size_t>(std::max(e.span, 0)));
}

bool inTextOrder(const std::vector<QuestionWord>& entries) {
    // The comparison is strict; an empty list or a single word counts as in order.
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (entries[i].position <= entries[i - 1].position) return false;
    return true;
}

std::string typedFormOfAnswer(std::string_view answer) {
    static const std::vector<std::pair<std::string, std::string>> table = [] {
        const char* pairs[][2] = {{"ā", "a1"}, {"á", "a2"}, {"ǎ", "a3"}, {"à", "a4"}, {"ē", "e1"}, {"é", "e2"},
                                  {"ě", "e3"}, {"è", "e4"}, {"ī", "i1"}, {"í", "i2"}, {"ǐ", "i3"}, {"ì", "i4"},
                                  {"ō", "o1"}, {"ó", "o2"}, {"ǒ", "o3"}, {"ò", "o4"}, {"ū", "u1"}, {"ú", "u2"},
                                  {"ǔ", "u3"}, {"ù", "u4"}, {"ǖ", "v1"}, {"ǘ", "v2"}, {"ǚ", "v3"}, {"ǜ", "v4"},
                                  {"ü", "vv"}};
        std::vector<std::pair<std::string, std::string>> t;
        for (const auto& p : pairs)
            if (auto g = utf8ToGbk(p[0])) t.emplace_back(*g, p[1]);
        return t;
    }();
    std::string out;
    for (std::size_t i = 0; i < answer.size();) {
        // A lead byte at the very end has no partner and is copied as it is.
        if (!isGbkLeadByte(static_cast<unsigned char>(answer[i])) || i + 1 >= answer.size()) {
            out += answer[i++];
            continue;
        }
        const std::string_view ch = answer.substr(i, 2);
        auto hit = std::find_if(table.begin(), table.end(), [&](const auto& p) { return p.first == ch; });
        out += hit != table.end() ? std::string_view(hit->second) : ch;
        i += 2;
    }
    return out;
}

DateTime dueTime(const SentenceStudy& st, int screen) {
    // A screen number outside 1 to 8 has no take count and adds no delay.
    const int takes = screen >= 1 && screen <= 8 ? st.screenTakes[static_cast<std::size_t>(screen - 1)] : 0;
    // Whole-number division: 12 takes give 2 minutes, added as 2/1440 of a day.
    return toDateTime(st.lastChoice) + (takes / 5) / 1440.0;
}

int chooseQuestionSentence(int screen, const std::vector<int>& candidates, std::vector<SentenceStudy>& study,
                           DateTime now, RandomSource& random) {
    const int n = static_cast<int>(candidates.size());
    if (n == 0) return 0;
    auto recordOf = [&](int s) -> SentenceStudy* {
        return s >= 1 && static_cast<std::size_t>(s) <= study.size() ? &study[static_cast<std::size_t>(s - 1)] : nullptr;
    };
    int a = candidates[static_cast<std::size_t>(random.below(n))];
    for (int k = 0; k < 10; ++k) {
        const int b = candidates[static_cast<std::size_t>(random.below(n))];
        const SentenceStudy* sa = recordOf(a);
        const SentenceStudy* sb = recordOf(b);
        // A sentence never chosen before can't be compared by due time, so the current choice
        // stays. A fresh sentence drawn first thus survives all ten rounds.
        if (!sa || !sb || sa->lastChoice.date == 0 || sb->lastChoice.date == 0) continue;
        if (dueTime(*sb, screen) < dueTime(*sa, screen)) a = b;
    }
    // The time is stamped before pickQuestionSentence tests the sentence, so a rejected one also
    // becomes due later and tends to lose further draws in the same search.
    if (SentenceStudy* sa = recordOf(a)) sa->lastChoice = toTimeStamp(now);
    return a;
}

std::optional<QuestionChoice> pickQuestionSentence(int screen, const std::vector<int>& candidates,
                                                   const std::vector<Sentence>& sentences,
                                                   std::vector<SentenceStudy>& study,
                                                   const std::function<std::string(int)>& englishOf, DateTime now,
                                                   RandomSource& random) {
    for (int attempt = 0; attempt < kPickAttempts; ++attempt) {
        const int s = chooseQuestionSentence(screen, candidates, study, now, random);
        // No candidate means another attempt can't help; the other failures below go on to a new
        // draw.
        if (s < 1) return std::nullopt;
        if (static_cast<std::size_t>(s) > sentences.size() || static_cast<std::size_t>(s) > study.size()) continue;
        if (study[static_cast<std::size_t>(s - 1)].firstRunEnglish == 0) continue;
        if (sentences[static_cast<std::size_t>(s - 1)].kind >= 16) continue;
        QuestionChoice c;
        c.sentence = s;
        c.english = englishOf(s);
        if (c.english.empty()) continue;
        c.words = makeWordList(c.english, random);
        // Without a word there is nothing to fill in or to order.
        if ((screen == 4 || screen == 5) && c.words.entries.empty()) continue;
        // A shuffle that left the text order costs the whole attempt: the next one draws a
        // sentence again, not just a new shuffle.
        if (screen == 5 && (c.words.entries.size() < 2 || inTextOrder(c.words.entries))) continue;
        return c;
    }
    return std::nullopt;
}

// ---- Dictation ---------------------------------------------------------------------------

DictationLayout layoutDictation(std::string_view t, int gapOffset, std::string_view answer,
                                const std::function<int(std::string_view)>& width, int boxWidth, int x0, int y0,
                                int lineHeight, int boxMargins) {
    DictationLayout out;
    int x = x0, y = y0;
    // Keeps a unit wider than the box from wrapping again at the start of a line, which would
    // leave an empty line above it.
    bool lineUsed = false;
    auto newLine = [&] {
        x = 10;
        y += lineHeight + 5;
        lineUsed = false;
    };
    // Without a gap this matches no index, so the whole text is written.
    const std::size_t gap = gapOffset >= 0 ? static_cast<std::size_t>(gapOffset) : std::string_view::npos;
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ' && i != gap) ++i;
    while (i < t.size()) {
        if (i == gap) {
            const int w = width(answer) + boxMargins;
            if (lineUsed && x + w > boxWidth) newLine();
            out.boxX = x;
            out.boxY = y;
            out.boxWidth = w;
            x += w;
            lineUsed = true;
            // Skips just the bytes held in answer; if the word was cut at kMaxAnswerBytes, its
            // remainder is drawn as text after the box.
            i += answer.size();
            continue;
        }
        // One unit: a two-byte character, or the bytes up to a space, a
        // two-byte character or the gap, with the spaces after it.
        std::size_t end = i;
        if (isGbkLeadByte(static_cast<unsigned char>(t[i]))) {
            end = std::min(i + 2, t.size());
        } else {
            while (end < t.size() && t[end] != ' ' && end != gap && !isGbkLeadByte(static_cast<unsigned char>(t[end])))
                ++end;
        }
        const std::size_t wordEnd = end;
        while (end < t.size() && t[end] == ' ' && end != gap) ++end;
        const std::string_view unit = t.substr(i, end - i);
        // Trailing spaces are left out of the fit test, so a word that just fits isn't wrapped
        // because of the space after it, though x still moves past that space.
        int need = width(t.substr(i, wordEnd - i));
        // In "(dog)" with the gap on "dog", the "(" asks for room for both; a space before the gap
        // makes this test false and lets the line break there.
        if (end == gap && wordEnd == end) need += width(answer);  // glued to the gap: both on one line
        if (lineUsed && x + need > boxWidth) newLine();
        out.pieces.push_back({x, y, std::string(unit)});
        x += width(unit);
        lineUsed = true;
        i = end;
    }
    out.bottom = y + lineHeight;
    return out;
}

// ---- Assembly ----------------------------------------------------------------------------

void layoutPieces(std::vector<Piece>& pieces, const std::vector<int>& widths, int textHeight, int boxWidth, int y0,
                  int lineHeight) {
    int x = 10, y = y0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const int w = i < widths.size() ? widths[i] : 0;
        // With boxWidth 100 and widths 40, 50 and 30, the first piece spans 10 to 50. The second
        // would end at 102, so it starts a new line at 5 and ends at 55, and the third follows at
        // 57.
        if (x + w > boxWidth) {
            x = 5;
            y += lineHeight + 4;
        }
        pieces[i].left = x;
        pieces[i].top = y;
        pieces[i].right = x + w;
        pieces[i].bottom = y + textHeight;
        x += w + 2;
    }
}

std::optional<int> dropPosition(const std::vector<Piece>& pieces, int x, int y) {
    if (pieces.empty() || y < pieces.front().top - 2) return std::nullopt;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        // A point left of a piece's middle goes before it. A point above the piece's line was
        // right of everything on the line before, so it also goes before this piece, the first of
        // its line.
        if (y < p.top - 2 || (x < (p.left + p.right) / 2 && y < p.bottom + 2)) return static_cast<int>(i) + 1;
    }
    if (y >= pieces.back().bottom + 2) return std::nullopt;
    return static_cast<int>(pieces.size()) + 1;
}

std::optional<InsertMark> insertMark(const std::vector<Piece>& pieces, int drop) {
    const int count = static_cast<int>(pieces.size());
    if (drop < 1 || drop > count + 1 || count == 0) return std::nullopt;
    // Pieces stand 2 pixels apart, so right + 1 here and left - 1 below both fall in the space
    // between neighbours.
    if (drop == count + 1) return InsertMark{pieces.back().right + 1, pieces.back().top, pieces.back().bottom};
    const Piece& p = pieces[static_cast<std::size_t>(drop - 1)];
    return InsertMark{p.left - 1, p.top, p.bottom};
}

void movePiece(std::vector<Piece>& pieces, int from, int drop, std::string_view text) {
    const int count = static_cast<int>(pieces.size());
    if (from < 1 || from > count || drop < 1 || drop > count + 1) return;
    // Taking the piece out moves later ones down by one: piece 2 dropped at 5 is inserted at 4.
    // Dropping a piece just before or just after itself changes nothing.
    if (drop > from) --drop;
    if (drop == from) return;
    // The old rectangle travels with the piece, so layoutPieces must run again before the next hit
    // test or mark.
    const Piece moved = pieces[static_cast<std::size_t>(from - 1)];
    pieces.erase(pieces.begin() + (from - 1));
    pieces.insert(pieces.begin() + (drop - 1), moved);
    // Equal words never count as out of order: their starts ascend among themselves.
    std::map<std::string, std::vector<std::size_t>> groups;
    // The grouping uses the word with what follows it, so "the " and "the," are different pieces.
    for (std::size_t i = 0; i < pieces.size(); ++i) groups[std::string(pieceText(text, pieces[i].word))].push_back(i);
    for (auto& [piece, at] : groups) {
        if (at.size() < 2) continue;
        std::vector<QuestionWord> words;
        for (std::size_t i : at) words.push_back(pieces[i].word);
        std::sort(words.begin(), words.end(), [](const QuestionWord& a, const QuestionWord& b) { return a.position < b.position; });
        // If two equal pieces hold positions 9 and 1 from left to right, they now hold 1 and 9, so
        // piecesInOrder accepts either arrangement of them.
        for (std::size_t k = 0; k < at.size(); ++k) pieces[at[k]].word = words[k];
    }
}

// Looks at the text positions of the words, not at the rectangles, so it can run right after
// movePiece without a new layout.
bool piecesInOrder(const std::vector<Piece>& pieces) {
    for (std::size_t i = 1; i < pieces.size(); ++i)
        if (pieces[i].word.position <= pieces[i - 1].word.position) return false;
    return true;
}

}  // namespace zelk
