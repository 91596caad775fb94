/*
 * Turns a lesson's fixed-size byte records into a paper and back, compares and scores answers,
 * works out how far the paper scrolls, and advances the mock test's section clock. parseTestPaper
 * and paperTables share one set of byte offsets, so a layout change has to be made in both.
 * scorePaper passes each non-empty answer to answerIsRight, which normalises only the key, so
 * answers must arrive already in that form. stepSectionClock asks sectionSpan on each tick that is
 * past the countdown where the section's audio lies, and returns an action for the caller to carry
 * out. The functions keep no state of their own; the clock's state lives in the SectionClock
 * passed in.
 */
#include "modes/TestRules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/Gbk.h"

namespace zelk {

namespace {

template <std::size_t N>
int i16At(const std::array<std::uint8_t, N>& r, std::size_t at) {
    // The cast through int16_t restores the sign of the little-endian pair, so bytes FF FF read as
    // -1, not 65535.
    return static_cast<std::int16_t>(r[at] | r[at + 1] << 8);
}
template <std::size_t N>
std::uint32_t u32At(const std::array<std::uint8_t, N>& r, std::size_t at) {
    // The top byte is widened before the shift, because a value of 128 or more shifted by 24 would
    // not fit a signed int.
    return r[at] | r[at + 1] << 8 | r[at + 2] << 16 | std::uint32_t(r[at + 3]) << 24;
}
template <std::size_t N>
void put16(std::array<std::uint8_t, N>& r, std::size_t at, int v) {
    // Keeps the low 16 bits, low byte first: -2 is stored as FE FF and i16At reads it back as -2.
    r[at] = static_cast<std::uint8_t>(v & 0xFF);
    r[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
template <std::size_t N>
void put32(std::array<std::uint8_t, N>& r, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) r[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// strchr also finds the terminating zero of its string, so without the first test a zero byte
// would count as a mark.
bool isAnswerMark(char c) { return c != 0 && std::strchr("!,.:;?", c) != nullptr; }

}  // namespace

TestPaper parseTestPaper(const TestTables& t) {
    TestPaper p;
    p.blankColour = t.backgroundColour == 0 ? kYellow : t.backgroundColour;
    for (const auto& r : t.questions) {
        PaperElement e;
        e.line = i16At(r, 0);
        e.x = i16At(r, 2);
        e.y = i16At(r, 4);
        e.fontHeight = i16At(r, 6);
        e.style = r[8];
        e.face = r[9];
        e.picture = static_cast<std::int32_t>(u32At(r, 10));
        e.picX = i16At(r, 14);
        e.picY = i16At(r, 16);
        e.picWidth = i16At(r, 18);
        e.picHeight = i16At(r, 20);
        e.colour = u32At(r, 22);
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t at = 26 + 12 * k;
            PaperPiece piece{i16At(r, at), i16At(r, at + 2), i16At(r, at + 4), i16At(r, at + 6), i16At(r, at + 8),
                             i16At(r, at + 10)};
            // Slots after the first empty one are ignored even when filled. paperTables relies on
            // this: the slots it leaves zeroed end the list when the record is read again.
            if (piece.length < 1) break;
            e.pieces.push_back(piece);
        }
        p.elements.push_back(std::move(e));
    }
    for (const auto& r : t.items) {
        PaperQuestion q;
        q.x = i16At(r, 0);
        q.y = i16At(r, 2);
        // The byte is read as signed, so 0xFF is -1; a stored 9 becomes 5 and anything below -1
        // becomes -1. The upper bound keeps loops over choicesShown() inside the five-entry
        // choices array.
        q.choiceCount = std::clamp<int>(static_cast<std::int8_t>(r[4]), -1, 5);
        q.points = r[5];
        q.fontHeight = i16At(r, 6);
        q.style = r[8];
        q.face = r[9];
        q.key = i16At(r, 10);
        q.blankX = i16At(r, 12);
        q.blankY = i16At(r, 14);
        q.blankWidth = i16At(r, 16);
        q.blankHeight = i16At(r, 18);
        for (std::size_t j = 0; j < 5; ++j) {
            const std::size_t at = 20 + 8 * j;
            q.choices[j] = PaperChoice{r[at], i16At(r, at + 2), i16At(r, at + 4), i16At(r, at + 6)};
        }
        p.questions.push_back(q);
    }
    for (const auto& r : t.sections)
        p.sections.push_back(PaperSection{i16At(r, 0), i16At(r, 2), i16At(r, 4), i16At(r, 6), i16At(r, 8),
                                          i16At(r, 10), i16At(r, 12), i16At(r, 14)});
    return p;
}

TestTables paperTables(const TestPaper& p) {
    TestTables t;
    t.backgroundColour = p.blankColour;
    for (const PaperElement& e : p.elements) {
        std::array<std::uint8_t, 74> r{};
        put16(r, 0, e.line);
        put16(r, 2, e.x);
        put16(r, 4, e.y);
        put16(r, 6, e.fontHeight);
        r[8] = e.style;
        r[9] = e.face;
        put32(r, 10, static_cast<std::uint32_t>(e.picture));
        put16(r, 14, e.picX);
        put16(r, 16, e.picY);
        put16(r, 18, e.picWidth);
        put16(r, 20, e.picHeight);
        put32(r, 22, e.colour);
        // The record has room for four pieces, the last ending at byte 73; further pieces are not
        // written.
        for (std::size_t k = 0; k < std::min<std::size_t>(4, e.pieces.size()); ++k) {
            const PaperPiece& pc = e.pieces[k];
            const std::size_t at = 26 + 12 * k;
            put16(r, at, pc.start);
            put16(r, at + 2, pc.length);
            put16(r, at + 4, pc.dx);
            put16(r, at + 6, pc.dy);
            put16(r, at + 8, pc.width);
            put16(r, at + 10, pc.height);
        }
        t.questions.push_back(r);
    }
    for (const PaperQuestion& q : p.questions) {
        std::array<std::uint8_t, 60> r{};
        put16(r, 0, q.x);
        put16(r, 2, q.y);
        r[4] = static_cast<std::uint8_t>(q.choiceCount);
        r[5] = static_cast<std::uint8_t>(q.points);
        put16(r, 6, q.fontHeight);
        r[8] = q.style;
        r[9] = q.face;
        put16(r, 10, q.key);
        put16(r, 12, q.blankX);
        put16(r, 14, q.blankY);
        put16(r, 16, q.blankWidth);
        put16(r, 18, q.blankHeight);
        for (std::size_t j = 0; j < 5; ++j) {
            const std::size_t at = 20 + 8 * j;
            r[at] = static_cast<std::uint8_t>(q.choices[j].letterNumber);
            put16(r, at + 2, q.choices[j].dx);
            put16(r, at + 4, q.choices[j].dy);
            put16(r, at + 6, q.choices[j].element);
        }
        t.items.push_back(r);
    }
    for (const PaperSection& s : p.sections) {
        std::array<std::uint8_t, 16> r{};
        int at = 0;
        // The order of this list is the record layout, two bytes per value, and must match the
        // order parseTestPaper reads.
        for (int v : {s.x, s.y, s.firstSentence, s.sentenceCount, s.firstQuestion, s.questionCount, s.answerSeconds,
                      s.promptSentence}) {
            put16(r, static_cast<std::size_t>(at), v);
            at += 2;
        }
        t.sections.push_back(r);
    }
    return t;
}

std::string NormalizeAnswer(std::string_view in) {
    std::string out;
    // Set when a space may be due before the next single-byte character. It is written only
    // together with that character, so blanks at the end leave nothing behind: " a ,b  c " becomes
    // "a, b c".
    bool owed = false;
    auto room = [&](std::size_t n) { return out.size() + n <= kNormalizedCut; };
    for (std::size_t i = 0; i < in.size();) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (b >= 128) {
            // A lead byte at the very end of the text has no partner and is copied alone, so the
            // read never passes the end.
            const std::size_t n = i + 1 < in.size() ? 2 : 1;
            const bool fullWidthSpace = n == 2 && b == 161 && static_cast<unsigned char>(in[i + 1]) == 161;
            if (!fullWidthSpace) {
                if (!room(n)) break;
                out.append(in.substr(i, n));
                // A two-byte character cancels the space due, so a blank in front of it
                // disappears, while a blank after it still counts before a following word.
                owed = false;
            }
            i += n;
            continue;
        }
        if (b <= 32) {
            if (!out.empty()) owed = true;
            ++i;
            continue;
        }
        const char c = static_cast<char>(b);
        const bool mark = isAnswerMark(c);
        const bool space = owed && !mark;
        if (!room(space ? 2 : 1)) break;
        if (space) out += ' ';
        out += c;
        // After a mark a space is due even if none was typed, so "3.5" becomes "3. 5"; a run such
        // as "..." stays together because marks never take a space before them.
        owed = mark;
        ++i;
    }
    return out;
}

std::string cutAnswer(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t n = static_cast<unsigned char>(text[end]) >= 128 ? 2 : 1;
        // With 199 bytes kept and a two-byte character next, the cut stays at 199. A lone lead
        // byte at the end of the text is dropped too.
        if (end + n > kAnswerCut || end + n > text.size()) break;
        end += n;
    }
    return std::string(text.substr(0, end));
}

bool answerIsRight(std::string_view keyLine, std::string_view answer) {
    // A key line "a ,b" normalises to "a, b", so the answer "A, B" matches but "a,b" does not.
    return gbkUpper(NormalizeAnswer(keyLine)) == gbkUpper(answer);
}

char choiceLetterOf(const PaperQuestion& q, std::string_view typed) {
    if (typed.empty()) return 0;
    char c = typed.front();
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (int j = 0; j < q.choicesShown(); ++j)
        if (q.choices[static_cast<std::size_t>(j)].letter() == c) return c;
    return 0;
}

int paperExtent(const TestPaper& p, const SymbolHeights& sym) {
    int h = 0;
    for (const PaperElement& e : p.elements) {
        if (e.picture != 0) h = std::max(h, e.y + e.picY + e.picHeight);
        // A font height may be negative, so its size is what counts towards the bottom edge.
        for (const PaperPiece& pc : e.pieces) h = std::max(h, e.y + std::abs(e.fontHeight) + pc.dy);
    }
    for (const PaperSection& s : p.sections) h = std::max(h, s.y + sym.sectionButton);
    for (const PaperQuestion& q : p.questions) {
        h = std::max({h, q.y + sym.tick, q.y + q.blankY + q.blankHeight});
        for (int j = 0; j < q.choicesShown(); ++j)
            h = std::max(h, q.y + q.choices[static_cast<std::size_t>(j)].dy + sym.selectedMark);
    }
    return h;
}

// The 3 extra steps let a paper of exactly 330 pixels still scroll a little; an extent of 930
// gives 600 / 12 + 3 = 53. Very short papers would go negative, hence the floor of 0.
int paperScrollMax(int extent) { return std::max(0, (extent - kPaperHeight) / kPaperScrollStep + 3); }

int scrollToMiddle(int position, int boxTop, int paperTop) {
    // With position 10, paperTop 100 and boxTop 385 the box is 120 pixels below the middle, giving
    // 20. The division drops offsets under 12 pixels, and the result is not held to the bar's
    // range.
    return position + (boxTop - (paperTop + kPaperHeight / 2)) / kPaperScrollStep;
}

PaperScore scorePaper(const TestPaper& p, const std::vector<std::string>& lines, const std::vector<std::string>& answers,
                      int first, int count) {
    PaperScore s;
    const int n = static_cast<int>(p.questions.size());
    const int from = count < 0 ? 1 : std::max(1, first);
    // The range is clipped to the paper: first 0 with count 3 marks questions 1 and 2, and a count
    // of 0 marks none.
    const int to = count < 0 ? n : std::min(n, first + count - 1);
    for (int i = from; i <= to; ++i) {
        const PaperQuestion& q = p.questions[static_cast<std::size_t>(i - 1)];
        s.total += q.points;
        const std::string& a = static_cast<std::size_t>(i) <= answers.size() ? answers[static_cast<std::size_t>(i - 1)] : "";
        // An unanswered question has already added to the total but gets no award, so a position
        // in awards is not a question number.
        if (a.empty()) continue;
        const std::string key = q.key >= 0 && static_cast<std::size_t>(q.key) < lines.size() ? lines[static_cast<std::size_t>(q.key)] : "";
        if (answerIsRight(key, a)) {
            s.awards.push_back(4);
            s.right += q.points;
        } else {
            s.awards.push_back(1);
        }
    }
    return s;
}

std::string scoreText(int total, int right) {
    return "总分：" + std::to_string(total) + "   得分：" + std::to_string(right);
}

std::string countdownText(int halfSeconds) { return "等待答题 " + std::to_string(halfSeconds / 2) + " 秒"; }

SectionSpan sectionSpan(const PaperSection& sec, const std::vector<Sentence>& sentences, std::int32_t lessonStart,
                        std::int32_t lessonEnd, int minLength) {
    // Starts inside out so that the first usable sentence sets both ends. If none is usable, end
    // stays at or below start for an ordinary lesson range, which stepSectionClock takes as "no
    // sentences".
    SectionSpan span{lessonEnd, lessonStart};
    for (int k = sec.firstSentence; k < sec.firstSentence + sec.sentenceCount; ++k) {
        if (k < 1 || static_cast<std::size_t>(k) > sentences.size()) continue;
        const Sentence& s = sentences[static_cast<std::size_t>(k - 1)];
        if (s.start < 0 || s.length < minLength) continue;
        span.start = std::min(span.start, s.start);
        span.end = std::max(span.end, s.start + s.length);
    }
    return span;
}

ClockStep stepSectionClock(SectionClock& c, const TestPaper& paper, const std::vector<Sentence>& sentences,
                           std::int32_t lessonStart, std::int32_t lessonEnd, std::int32_t played) {
    // Nothing else moves while the countdown runs. CloseSection has already advanced
    // currentSection, so the first tick after zero looks at the next section.
    if (c.countdown > 0) {
        --c.countdown;
        return {ClockAction::CountingDown, false};
    }
    if (c.currentSection < 1) c.currentSection = 1;
    if (static_cast<std::size_t>(c.currentSection) > paper.sections.size()) return {ClockAction::Finished, false};
    const PaperSection& sec = paper.sections[static_cast<std::size_t>(c.currentSection - 1)];
    const SectionSpan span = sectionSpan(sec, sentences, lessonStart, lessonEnd);
    const std::int32_t S = span.start, E = span.end;
    // Only correct if played counts from playbackBase, so playback must really restart there
    // whenever the base changes.
    const std::int32_t A = c.playbackBase + played;
    std::int32_t P = -1;
    if (sec.promptSentence >= 1 && static_cast<std::size_t>(sec.promptSentence) <= sentences.size()) {
        const Sentence& s = sentences[static_cast<std::size_t>(sec.promptSentence - 1)];
        P = s.start + s.length;
    }
    auto resume = [&] {
        // The halt is reported once: the first Resume after a close asks for playback from the
        // base, later ones just let it run.
        ClockStep step{ClockAction::Resume, c.halted};
        c.halted = false;
        return step;
    };
    auto close = [&](std::int32_t x) {
        c.halted = true;
        // Playback goes on one past the closing point. The countdown is in ticks, so 10 answer
        // seconds become 20.
        c.playbackBase = x + 1;
        c.sectionMark = x + 1;
        c.countdown = sec.answerSeconds * 2;
        c.currentSection += 1;
        return ClockStep{ClockAction::CloseSection, false};
    };
    // Neither sentences nor a prompt: the section closes where the recording
    // is, so what follows it is heard next (not the lesson again from byte 0).
    if (E <= S && P < 0) return close(A - 1);
    if (E <= S) return P < A ? close(P) : resume();
    // A prompt ending after the sentences makes the section play twice. With sentences at 100 to
    // 500 and a prompt ending at 600, position 601 sets the mark to 601 and replays from 100. The
    // mark then rules this branch out, and passing 500 closes the section at 600, so the prompt is
    // not heard again.
    if (P >= E && P >= c.sectionMark) {
        if (!(P < A)) return resume();
        // The caller restarts playback for the replay itself, so the next Resume must not ask for
        // it again.
        c.halted = false;
        c.sectionMark = P + 1;
        c.playbackBase = S;
        return {ClockAction::ReplaySection, false};
    }
    if (P >= E) return E < A ? close(P) : resume();
    // A prompt that ends before the last sentence does, or no prompt at all, leaves the end of the
    // sentences to close the section.
    return E < A ? close(E) : resume();
}

}  // namespace zelk
