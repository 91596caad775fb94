/*
 * Turns the sentences of a lesson into positioned runs by walking a cursor through each pane.
 * layoutPane and layoutPair reset the pane state, then send each sentence through layoutSentence,
 * which picks a start position by kind and leaves the breaking to placePieces or layoutTitleLines;
 * both shorten a piece with shortenPiece until it fits and store it through addRun. Picture
 * lessons skip the breaking and take their rectangles from the lesson data. The cursor's
 * lineBottom carries the vertical position from one sentence to the next, and markState_ carries
 * an open brace across English sentences, so sentences must be laid out in order. setLesson only
 * empties the layout; one of the two layout calls has to follow.
 */
#include "textdisplay/TextLayout.h"

#include <algorithm>
#include <limits>

#include "common/Gbk.h"

namespace zelk {
namespace {

// Marks a line must not start with: "，" "。" "？" "！" "”" "—" "：" "；" "’".
constexpr std::array<const char*, 9> kNoLineStartMarks = {"\xA3\xAC", "\xA1\xA3", "\xA3\xBF", "\xA3\xA1", "\xA1\xB1",
                                                        "\xA1\xAA", "\xA3\xBA", "\xA3\xBB", "\xA1\xAF"};

bool isMark(std::string_view ch) {
    if (ch.size() != 2) return false;
    for (const char* m : kNoLineStartMarks)
        if (ch == m) return true;
    return false;
}

// Offsets at which the characters of text[0..n) start; a lead byte takes the
// byte after it, a lone lead byte at the end is a character of its own.
std::vector<std::size_t> charStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        starts.push_back(i);
        // Skipping the trail byte keeps a byte such as 0x7D inside a Chinese character from being
        // taken for a character of its own.
        if (isGbkLeadByte(static_cast<unsigned char>(text[i]))) ++i;
    }
    return starts;
}

// The offset must be a character start below text.size(): a trail byte can have the value of a
// lead byte.
bool isWide(std::string_view text, std::size_t at) { return isGbkLeadByte(static_cast<unsigned char>(text[at])); }

// True when text ends with an ASCII character (not the trail byte of a two-byte one).
bool endsWithAscii(std::string_view text) {
    // Empty counts as ASCII, so addRun moves the cursor 7 pixels on after an empty run too.
    if (text.empty()) return true;
    auto starts = charStarts(text);
    return !isWide(text, starts.back());
}

// Clamps instead of wrapping, so a coordinate of 40000 is stored as 32767 and not as a negative
// number. The cursor itself keeps the full int.
std::int16_t to16(int v) {
    return static_cast<std::int16_t>(std::clamp(v, int{std::numeric_limits<std::int16_t>::min()},
                                                int{std::numeric_limits<std::int16_t>::max()}));
}

// Run texts are cut to 99 bytes, but never inside a two-byte character.
std::string storedText(std::string_view piece) {
    if (piece.size() <= kMaxRunText) return std::string(piece);
    std::size_t n = 0;
    for (std::size_t s : charStarts(piece)) {
        // For 50 two-byte characters the end offsets run 2, 4, ... 98, 100; 100 is over the limit,
        // so 98 bytes are kept.
        std::size_t e = isWide(piece, s) ? s + 2 : s + 1;
        if (e > kMaxRunText) break;
        n = e;
    }
    return std::string(piece.substr(0, n));
}

// Drops ASCII spaces only. The result is a view into the same bytes.
std::string_view dropLeadingSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// Position of an ASCII character at a character boundary (GBK trail bytes can
// look like "{", "}", "[" or "]").
std::size_t findAscii(std::string_view text, char c) {
    for (std::size_t s : charStarts(text))
        if (text[s] == c) return s;
    return std::string_view::npos;
}

}  // namespace

// Gives the next shorter length at which the line may break, or 0 when there is no such place. The
// result is smaller than n for any n above 0, and the fitting loops rely on that to end.
std::size_t shortenPiece(std::string_view text, std::size_t n) {
    std::string_view piece = text.substr(0, n);
    if (piece.empty()) return 0;
    auto starts = charStarts(piece);
    std::size_t k = starts.size() - 1;
    if (isWide(piece, starts[k])) {
        // A mark cut from the end would open the next line, so the character before it goes along.
        // With three wide characters of which the last is a comma, n goes from 6 to 4 and the
        // result is 2: the second character and the comma move down together.
        while (k > 0 && isMark(piece.substr(starts[k], n - starts[k])) && n > 2) {
            n = starts[k];
            --k;
        }
        return starts[k];  // one more character, wide or ASCII
    }
    // Looks back for the start of the last word. "one two" gives 3, leaving the space to be
    // dropped from the next line; a wide character before the word stays on this line; a single
    // word gives 0.
    for (std::size_t j = k + 1; j-- > 0;) {
        if (piece[starts[j]] == ' ') return starts[j];
        if (isWide(piece, starts[j])) return std::min(n, starts[j] + 2);
    }
    return 0;
}

// The lines are views into text, so its bytes must outlive them. Text that is empty or only spaces
// gives no lines.
std::vector<std::string_view> breakLines(std::string_view text, int width,
                                         const std::function<int(std::string_view)>& widthOf) {
    std::vector<std::string_view> lines;
    std::string_view rest = dropLeadingSpaces(text);
    while (!rest.empty()) {
        std::size_t n = rest.size(), shortest = n;
        while (n > 0 && widthOf(rest.substr(0, n)) > width) {
            shortest = n;
            n = shortenPiece(rest, n);
        }
        // shortest holds the last length that was still too wide, here the first word. For
        // "extraordinary day" in a very narrow box n goes 17, 13, 0 and 13 bytes are taken, so
        // rest shrinks on every pass.
        if (n == 0) n = shortest;
        lines.push_back(rest.substr(0, n));
        rest = dropLeadingSpaces(rest.substr(n));
    }
    return lines;
}

void TextLayout::setLesson(const OpenLesson* lesson, LessonTitles titles) {
    clear();
    lesson_ = lesson;
    titles_ = std::move(titles);
}

// The lesson pointer and the titles stay, so the same lesson can be laid out again afterwards.
void TextLayout::clear() {
    for (Pane p : {PaneEnglish, PaneChinese}) resetPane(p, 0);
    annotations_.clear();
    firstRun_.clear();
    markState_ = 0;
}

// Clears one pane and its column of firstRun_ and leaves the other pane's runs and numbers alone,
// which lets layoutPane redo a single pane.
void TextLayout::resetPane(Pane pane, int boxWidth) {
    panes_[pane] = PaneLayout{};
    panes_[pane].cursor.rightEdge = boxWidth - 5;
    for (auto& f : firstRun_) f[pane] = 0;
}

int TextLayout::firstRun(int sentence, Pane pane) const {
    if (sentence < 1 || sentence > static_cast<int>(firstRun_.size())) return 0;
    return firstRun_[static_cast<std::size_t>(sentence - 1)][pane];
}

LayoutTotals TextLayout::totals() const {
    LayoutTotals t;
    for (Pane p : {PaneEnglish, PaneChinese}) {
        t.runCount[p] = panes_[p].runCount();
        t.height[p] = panes_[p].height;
    }
    return t;
}

std::string_view TextLayout::sentenceText(int sentence, Pane pane) const {
    if (!lesson_ || sentence < 1 || sentence > static_cast<int>(lesson_->sentences.size())) return {};
    const Sentence& s = lesson_->sentences[static_cast<std::size_t>(sentence - 1)];
    int index = pane == PaneEnglish ? s.englishText : s.chineseText;
    // Index 0 is a valid text for English but means no text for Chinese, hence the different lower
    // bounds.
    if (index < (pane == PaneEnglish ? 0 : 1) || index >= static_cast<int>(lesson_->textList.size())) return {};
    return lesson_->textList[static_cast<std::size_t>(index)];
}

TextLayout::Source TextLayout::sourceOf(const Sentence& s, Pane pane) const {
    Source src{s.kind, s.number, s.start, s.length};
    // The Chinese pane takes its own audio range only when both lengths are positive; otherwise
    // its runs carry the English range.
    if (pane == PaneChinese && s.chineseLength > 0 && s.length > 0) {
        src.start = s.chineseStart;
        src.length = s.chineseLength;
    }
    return src;
}

bool TextLayout::pushRun(Pane pane, TextRun run) {
    PaneLayout& p = panes_[pane];
    // full is set when a run is refused, not when the last free place is taken, and it stays set
    // until resetPane. A pane with exactly kMaxTextRuns runs can therefore still have full false.
    if (p.full || p.runCount() >= kMaxTextRuns) {
        p.full = true;
        return false;
    }
    p.runs.push_back(std::move(run));
    return true;
}

// Calling this twice in a row equals calling it once, because y comes from lineBottom, which only
// a new run or an alignment changes. placePieces relies on this when addRun has already wrapped.
void TextLayout::newLine(Pane pane) {
    LayoutCursor& c = panes_[pane].cursor;
    c.x = 20;
    c.y = c.lineBottom + 3;
    c.freshLine = true;
}

bool TextLayout::addRun(Pane pane, std::string_view piece, const Source& src, std::uint8_t style, int annotation) {
    PaneLayout& p = panes_[pane];
    if (p.full || p.runCount() >= kMaxTextRuns) {  // leave the cursor as it was
        p.full = true;
        return false;
    }
    LayoutCursor& c = panes_[pane].cursor;
    RunFont font{kPaneFontHeight, style, kPaneFace};
    TextRun run;
    run.kind = static_cast<std::int8_t>(src.kind);
    run.number = static_cast<std::int8_t>(src.number);
    run.start = src.start;
    run.length = src.length;
    // Measured on the whole piece, so the rectangle covers text beyond what storedText keeps.
    int right = c.x + metrics_.width(piece, font);
    c.lineBottom = std::max(c.lineBottom, c.y + metrics_.height(font));
    run.x = to16(c.x);
    run.y = to16(c.y);
    run.right = to16(right);
    run.bottom = to16(c.lineBottom);
    run.text = storedText(piece);
    run.style = style;
    run.annotation = static_cast<std::uint16_t>(annotation);
    if (!pushRun(pane, std::move(run))) return false;
    // Must come before the wrap below, which sets the flag again for the line it starts.
    c.freshLine = false;
    // ASCII text gets a 7-pixel gap so that the next sentence on the line does not touch it;
    // Chinese text gets none. With the right edge at 395, English ending at 390 moves the cursor
    // to 397 and wraps.
    c.x = endsWithAscii(piece) ? right + 7 : right;
    if (c.x > c.rightEdge) newLine(pane);
    return true;
}

// The title has no audio range. Kind 18 is laid out like kind 2, since only the kind modulo 16
// counts, but the run keeps 18. An empty title still adds one empty run and so takes a run number.
void TextLayout::layoutTitle(Pane pane, int kind) {
    Source src{kind, 0, 0, 0};
    layoutSentence(pane, pane == PaneEnglish ? titles_.english : titles_.chinese, src, 0, 0);
}

void TextLayout::layoutSentence(Pane pane, std::string_view text, const Source& src, int emphasis, int annotation) {
    // A single space adds no run, so the sentence's first run stays 0.
    if (text == " ") return;
    LayoutCursor& c = panes_[pane].cursor;
    std::uint8_t style = emphasis == 1 ? kStyleItalic : emphasis == 2 ? kStyleBold : 0;
    switch (src.kind % 16) {  // a negative kind lays nothing out
    case 1:
        // Kind 1 goes on at the cursor, on the same line as the sentence before it if there is
        // room.
        break;
    case 2:
        layoutTitleLines(pane, text, src);
        return;
    case 3:
    case 5:
        c.x = 50;
        c.y = c.lineBottom + 5;
        c.freshLine = false;
        break;
    case 4: {
        c.x = 5;
        c.y = c.lineBottom + 5;
        c.freshLine = false;
        // Letters exist for options 1..26 only; other numbers get "?".
        char letter = src.number >= 1 && src.number <= 26 ? static_cast<char>('A' + src.number - 1) : '?';
        // The label keeps the option's start, and being added first it becomes the option's first
        // run. Option 2 gets "B:" with number -2.
        Source label = src;
        label.kind = kOptionLabelKind;
        label.number = -src.number;
        if (!addRun(pane, std::string{letter, ':'}, label, kStyleBold, 0)) return;
        break;
    }
    default:
        return;
    }
    placePieces(pane, text, src, style, annotation);
}

// Title lines are centred between x = 40 and the right edge, keeping 40
// pixels free on the right when they fit.
void TextLayout::layoutTitleLines(Pane pane, std::string_view text, const Source& src) {
    LayoutCursor& c = panes_[pane].cursor;
    const RunFont bold{kPaneFontHeight, kStyleBold, kPaneFace};
    std::string_view rest = text;
    for (;;) {
        c.x = 40;
        c.y = c.lineBottom + 5;
        c.freshLine = false;
        std::size_t n = rest.size(), shortest = n;
        // The starting 40 is the left margin and the added 40 the right one: with the right edge
        // at 395 a line may be 315 pixels wide.
        while (n > 0 && c.x + metrics_.width(rest.substr(0, n), bold) + 40 > c.rightEdge) {
            shortest = n;
            n = shortenPiece(rest, n);
        }
        // Every title line starts afresh, so a word wider than the line stands
        // alone on it, overflowing, rather than repeating an empty line.
        if (n == 0 && !rest.empty()) n = shortest;
        std::string_view piece = rest.substr(0, n);
        c.x += (c.rightEdge - 40 - metrics_.width(piece, bold)) / 2;
        if (!addRun(pane, piece, src, kStyleBold, 0)) return;
        rest = dropLeadingSpaces(rest.substr(n));
        if (rest.empty()) return;
    }
}

// Places the text from the current cursor on, one run per line. Each pass either uses up bytes or
// moves to a fresh line, where at least one word is taken, so the loop ends.
void TextLayout::placePieces(Pane pane, std::string_view text, const Source& src, std::uint8_t style,
                             int annotation) {
    LayoutCursor& c = panes_[pane].cursor;
    const RunFont font{kPaneFontHeight, style, kPaneFace};
    std::string_view rest = text;
    for (;;) {
        std::size_t n = rest.size(), shortest = n;
        while (n > 0 && c.x + metrics_.width(rest.substr(0, n), font) > c.rightEdge) {
            shortest = n;
            n = shortenPiece(rest, n);
        }
        // Shrunk to nothing: an empty run at the cursor and a new line. On a
        // line that was just started the word is wider than any line; it is
        // then placed alone, overflowing, instead of making empty lines forever.
        if (n == 0 && !rest.empty() && c.freshLine && c.x == 20) n = shortest;
        // An empty piece is stored as well, since it counts in the run numbers. With the cursor at
        // 300 and a first word too wide for the rest of the line, the sentence's first run is this
        // empty one and the word follows in the second.
        if (!addRun(pane, rest.substr(0, n), src, style, annotation)) return;
        rest = dropLeadingSpaces(rest.substr(n));
        if (rest.empty()) return;
        newLine(pane);
    }
}

// Needs an open lesson and a valid sentence number, which layoutPane ensures. Adds the text
// blocks, then the marker, then the picture if there is one, all relative to the sentence's
// anchor.
void TextLayout::layoutPictureSentence(Pane pane, int sentence, std::string_view text, int annotation) {
    const Sentence& s = lesson_->sentences[static_cast<std::size_t>(sentence - 1)];
    const Source src = sourceOf(s, pane);
    PaneLayout& p = panes_[pane];
    // Fills the fields these runs share and also raises lineBottom, from which finishPane takes
    // the height when the lesson gives no page height.
    auto base = [&](int x, int y, int right, int bottom) {
        TextRun r;
        r.kind = static_cast<std::int8_t>(src.kind);
        r.number = static_cast<std::int8_t>(src.number);
        r.start = src.start;
        r.length = src.length;
        r.x = to16(x);
        r.y = to16(y);
        r.right = to16(right);
        r.bottom = to16(bottom);
        r.annotation = static_cast<std::uint16_t>(annotation);
        p.cursor.lineBottom = std::max(p.cursor.lineBottom, bottom);
        return r;
    };
    const auto& blocks = pane == PaneEnglish ? s.english : s.chinese;
    const TextPicture* picture = nullptr;
    if (lesson_->textAsPicture > 0 && static_cast<std::size_t>(sentence) <= lesson_->textPictures.size()) {
        const TextPicture& tp = lesson_->textPictures[static_cast<std::size_t>(sentence - 1)][pane];
        if (!tp.image.isNull()) picture = &tp;
    }
    // The first block without a positive length ends the list.
    for (std::size_t b = 0; b < blocks.size() && blocks[b].length > 0; ++b) {
        const TextBlock& blk = blocks[b];
        int x = s.anchorX + blk.x, y = s.anchorY + blk.y;
        TextRun r = base(x, y, x + blk.width, y + blk.height);
        // A negative offset counts as 0. An offset past the end of the text leaves the run's text
        // empty, but the run is still added and numbered.
        std::size_t off = static_cast<std::size_t>(std::max<int>(0, blk.offset));
        if (off < text.size()) r.text = storedText(text.substr(off, static_cast<std::size_t>(blk.length)));
        r.fontSize = static_cast<std::uint8_t>(std::clamp<int>(s.fontSize, 0, 255));
        r.style = s.style;
        r.face = s.face;
        if (picture) {
            // Each block gets the part of the image from its split to the next one, and the last
            // block the rest. In an image 300 wide with splits 0 and 120 the two slices are 0..120
            // and 120..300. Clamping x1 to at least x0 keeps the width from going negative.
            int w = picture->image.width();
            int x0 = std::clamp<int>(picture->splits[b], 0, w);
            bool last = b + 1 >= blocks.size() || blocks[b + 1].length <= 0;
            int x1 = last ? w : std::clamp<int>(picture->splits[b + 1], x0, w);
            if (x1 > x0) r.image = picture->image.copy(x0, 0, x1 - x0, picture->image.height());
        }
        if (!pushRun(pane, std::move(r))) return;
    }
    // The marker lies left of x = 0, so a point inside the pane does not hit it.
    int my = s.anchorY + s.markerY;
    TextRun marker = base(-10, my, -5, my + s.markerHeight);
    marker.kind = kMarkerRunKind;
    if (!pushRun(pane, std::move(marker))) return;
    if (s.pictureNumber >= 1 && s.pictureNumber <= kMaxPictures) {
        int px = s.anchorX + s.pictureX, py = s.anchorY + s.pictureY;
        TextRun pic = base(px, py, px + s.pictureWidth, py + s.pictureHeight);
        pic.kind = kPictureRunKind;
        pic.fontSize = static_cast<std::uint8_t>(s.pictureNumber);
        pushRun(pane, std::move(pic));
    }
}

// The first run a sentence added: walked back from the last run while the
// previous run has the same start, but never into an earlier sentence, and 0
// when the sentence added no run at all.
int TextLayout::firstRunSince(Pane pane, int runsBefore) const {
    const PaneLayout& p = panes_[pane];
    // With 4 runs before and 7 now, k walks from 7 to 5 and stops there, because run 4 belongs to
    // an earlier sentence.
    int k = p.runCount();
    if (k <= runsBefore) return 0;
    while (k - 1 > runsBefore && p.run(k - 1).start == p.run(k).start) --k;
    return k;
}

// Strips the markup from an English sentence. markState_ is 0 outside markup, 1 inside an open
// brace, 2 when the brace closes here, 3 for a bold bracket and 4 for an italic one. "{Good
// luck}(meaning)" gives the text "Good luck" in italics and the annotation "meaning".
TextLayout::Marked TextLayout::markUp(std::string text, int kind) {
    Marked m;
    if (markState_ == 0 && !text.empty() && text.front() == '{') {
        markState_ = 1;
        text.erase(0, 1);
    }
    if (markState_ == 1) {
        // The number the annotation will get once the brace closes. Sentences in between share it,
        // and until then it is one past the end of the list.
        m.annotation = static_cast<int>(annotations_.size()) + 1;
        std::size_t close = findAscii(text, '}');
        if (close != std::string::npos) {
            std::string meaning = text.substr(close + 1);
            // Parentheses can be searched bytewise, since GBK trail bytes start at 0x40, above
            // both of them.
            if (!meaning.empty() && meaning.front() == '(') meaning.erase(0, 1);
            std::size_t paren = meaning.rfind(')');
            if (paren != std::string::npos) meaning.resize(paren);
            // Stored even when empty, because the number has already been given out.
            annotations_.push_back(meaning);
            text.resize(close);
            markState_ = 2;
        }
    } else if (markState_ == 0 && !text.empty() && text.front() == '[') {
        text.erase(0, 1);
        // Unlike a brace, a bracket ends with its sentence: without "]" the whole text is
        // emphasised and gets no annotation.
        markState_ = kind == 3 ? 3 : 4;
        std::size_t close = findAscii(text, ']');
        std::string meaning;
        if (close != std::string::npos) {
            meaning = text.substr(close + 1);
            text.resize(close);
        }
        // Trims spaces and parentheses from both ends, so " (meaning) " becomes "meaning". If
        // nothing is left, no annotation is added and the number stays 0.
        std::size_t b = meaning.find_first_not_of(" (");
        meaning = b == std::string::npos ? std::string() : meaning.substr(b);
        std::size_t e = meaning.find_last_not_of(" )");
        meaning.resize(e == std::string::npos ? 0 : e + 1);
        if (!meaning.empty()) {
            annotations_.push_back(meaning);
            m.annotation = static_cast<int>(annotations_.size());
        }
    }
    m.emphasis = markState_ == 3 ? 2 : markState_ == 0 ? 0 : 1;
    m.text = std::move(text);
    // Only an open brace lasts into the next sentence.
    if (markState_ != 1) markState_ = 0;
    return m;
}

void TextLayout::finishPane(Pane pane) {
    PaneLayout& p = panes_[pane];
    p.height = p.cursor.lineBottom;
    if (lesson_ && lesson_->pictureLesson && lesson_->pageHeight > 0) p.height = lesson_->pageHeight;
}

void TextLayout::layoutPane(Pane pane, int boxWidth) {
    resetPane(pane, boxWidth);
    // Only the English text is marked up, so laying out the Chinese pane leaves the annotations as
    // they are.
    if (pane == PaneEnglish) {
        annotations_.clear();
        markState_ = 0;
    }
    if (!lesson_) return;
    const auto& sentences = lesson_->sentences;
    const int n = std::min<int>(static_cast<int>(sentences.size()), kMaxSentences);
    // resize and not assign: the other pane's first runs must survive, and new entries start at 0.
    firstRun_.resize(static_cast<std::size_t>(n));
    bool firstIsTitle = n > 0 && sentences[0].kind == 2;
    if (!firstIsTitle && !lesson_->pictureLesson) layoutTitle(pane, pane == PaneEnglish ? 18 : 2);
    // Sentences after the run limit keep the first run 0 that resetPane or resize gave them.
    for (int i = 1; i <= n && !panes_[pane].full; ++i) {
        std::string_view raw = sentenceText(i, pane);
        if (raw.empty()) continue;
        const Sentence& s = sentences[static_cast<std::size_t>(i - 1)];
        panes_[pane].cursor.number = s.number;
        int before = panes_[pane].runCount();
        Marked m;
        if (pane == PaneEnglish) m = markUp(std::string(raw), s.kind);
        else m.text = std::string(raw);
        if (lesson_->pictureLesson) layoutPictureSentence(pane, i, m.text, m.annotation);
        else layoutSentence(pane, m.text, sourceOf(s, pane), m.emphasis, m.annotation);
        firstRun_[static_cast<std::size_t>(i - 1)][pane] = static_cast<std::uint16_t>(firstRunSince(pane, before));
    }
    finishPane(pane);
}

// Lays out both panes so that paragraphs start at the same height. The text goes in as it stands,
// without markUp, so there is no emphasis and no annotation here.
void TextLayout::layoutPair(int englishWidth, int chineseWidth) {
    if (lesson_ && lesson_->pictureLesson) {  // placed by their anchors: nothing to align
        layoutPane(PaneEnglish, englishWidth);
        layoutPane(PaneChinese, chineseWidth);
        return;
    }
    resetPane(PaneEnglish, englishWidth);
    resetPane(PaneChinese, chineseWidth);
    annotations_.clear();
    markState_ = 0;
    if (!lesson_) return;
    const auto& sentences = lesson_->sentences;
    const int n = std::min<int>(static_cast<int>(sentences.size()), kMaxSentences);
    firstRun_.assign(static_cast<std::size_t>(n), {});
    if (!(n > 0 && sentences[0].kind == 2)) {
        layoutTitle(PaneEnglish, 2);
        layoutTitle(PaneChinese, 2);
    }
    auto& e = panes_[PaneEnglish].cursor;
    auto& c = panes_[PaneChinese].cursor;
    for (int i = 1; i <= n && !(panes_[PaneEnglish].full && panes_[PaneChinese].full); ++i) {
        const Sentence& s = sentences[static_cast<std::size_t>(i - 1)];
        // These kinds start a new line below lineBottom, so a common value lines them up: with
        // bottoms at 140 and 110 both panes go on at 145. Kind 1 flows on within its paragraph and
        // is not aligned.
        if (s.kind >= 2 && s.kind <= 5) e.lineBottom = c.lineBottom = std::max(e.lineBottom, c.lineBottom);
        for (Pane pane : {PaneEnglish, PaneChinese}) {
            std::string_view text = sentenceText(i, pane);
            if (text.empty()) continue;
            panes_[pane].cursor.number = s.number;
            int before = panes_[pane].runCount();
            layoutSentence(pane, text, sourceOf(s, pane), 0, 0);
            firstRun_[static_cast<std::size_t>(i - 1)][pane] = static_cast<std::uint16_t>(firstRunSince(pane, before));
        }
    }
    panes_[PaneEnglish].height = e.lineBottom;
    panes_[PaneChinese].height = c.lineBottom;
}

}  // namespace zelk
