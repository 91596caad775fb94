/*
 * Paints the runs of a pane, the pictures of a lesson and wrapped text with QPainter. paintPane
 * combines the layout, the current sentence and the PaneShow: pictures go down first, then the
 * runs with their underlines, then the blue fill over text already drawn. A run appears as GBK
 * text or, when the layout asks for it and the run has an image, as a recoloured picture. Pane
 * positions are layout positions minus the scroll offset. wrapTextOut works without a pane and
 * carries its position in a cursor that the caller keeps.
 */
#include "textdisplay/TextPainter.h"

#include <QFontMetrics>
#include <algorithm>

#include "common/Gbk.h"

namespace zelk {
namespace {

// Red sits in the lowest byte: 0xFF8040 gives red 0x40, green 0x80 and blue 0xFF.
QColor colourOfRecord(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The index must lie inside the text. A lead byte with nothing after it counts as one byte, so
// stepping by this length never passes the end.
std::size_t charLength(std::string_view text, std::size_t at) {
    return isGbkLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

bool isPictureLesson(const TextLayout& layout) { return layout.lesson() && layout.lesson()->pictureLesson; }
bool textAsPicture(const TextLayout& layout) { return layout.lesson() && layout.lesson()->textAsPicture > 0; }

// The first `bytes` of a run in a colour: text, or the same share of its picture.
void drawRunPart(QPainter& painter, const TextLayout& layout, const TextRun& run, int offset, std::size_t bytes,
                 const QColor& colour) {
    if (textAsPicture(layout) && !run.image.isNull()) {
        // A width of 0 tells drawColouredTextPicture to draw up to the right edge, so it stands
        // for the complete run. A partial share is therefore at least 1 pixel, or a tiny share
        // would show the whole picture. With an image 200 wide, 3 of 10 bytes give 60 pixels.
        int w = run.text.empty() || bytes >= run.text.size()
                    ? 0
                    : std::max(1, static_cast<int>(run.image.width() * static_cast<long long>(bytes) /
                                                   static_cast<long long>(run.text.size())));
        if (bytes > 0) drawColouredTextPicture(painter, run.x, run.y - offset, w, 0, colour, run.image);
        return;
    }
    if (run.text.empty() || bytes == 0) return;
    painter.setPen(colour);
    drawGbkText(painter, run.x, run.y - offset, std::string_view(run.text).substr(0, bytes),
                runFontOf(run, isPictureLesson(layout)));
}

}  // namespace

bool PaneShow::recolour(std::int32_t start, const QColor& colour) {
    if (start == -1) return false;
    auto it = std::find_if(colours.begin(), colours.end(), [&](const auto& c) { return c.first == start; });
    if (it != colours.end()) it->second = colour;
    else colours.emplace_back(start, colour);
    if (reciteRunning) {  // the not-xor underline: every recolour toggles it
        auto u = std::find(underlined.begin(), underlined.end(), start);
        if (u != underlined.end()) underlined.erase(u);
        else underlined.push_back(start);
    }
    // Setting the colour that a sentence already has also returns true, and it still toggles the
    // underline while reciting.
    return true;
}

void PaneShow::forgetColour(std::int32_t start) {
    // Only the colour entry goes; the underline list keeps its state.
    std::erase_if(colours, [start](const auto& c) { return c.first == start; });
}

// The pointer leads into the colours vector, so use it before the next recolour or forgetColour
// call. Null means that no colour was set for the sentence.
const QColor* PaneShow::colourOf(std::int32_t start) const {
    for (const auto& c : colours)
        if (c.first == start) return &c.second;
    return nullptr;
}

bool PaneShow::isUnderlined(std::int32_t start) const {
    return std::find(underlined.begin(), underlined.end(), start) != underlined.end();
}

void drawGbkText(QPainter& painter, int x, int y, std::string_view gbk, const RunFont& font) {
    QFont f = qfontFor(font);
    painter.setFont(f);
    QFontMetrics m(f);
    // drawText places the baseline at the given y, so the ascent is added to make y the top of the
    // text.
    painter.drawText(QPoint(x, y + m.ascent()), QString::fromStdString(gbkToUtf8(gbk)));
}

void paintLessonPictures(QPainter& painter, const OpenLesson& lesson, const LessonLook& look, int offset, QSize box) {
    const int pages = std::min<int>(look.pagePictureCount, static_cast<int>(lesson.pictures.size()));
    if (pages > 0) {
        int top = 0;
        for (int i = 0; i < pages; ++i) {
            const QImage& page = lesson.pictures[static_cast<std::size_t>(i)];
            if (top + page.height() - offset > 0 && top - offset < box.height())
                painter.drawImage(QPoint(0, top - offset), page);
            // Pages outside the box still add their height, because the position of each later
            // page depends on it.
            top += page.height();
        }
        // Page pictures take the place of the background colour and the sentence pictures; the two
        // kinds are never mixed.
        return;
    }
    if (look.backgroundColour != 0) painter.fillRect(QRect(QPoint(0, 0), box), colourOfRecord(look.backgroundColour));
    for (const Sentence& s : lesson.sentences) {
        // Picture numbers count from 1, so 0 or a number beyond the list means that the sentence
        // has no picture to draw.
        if (s.pictureNumber < 1 || s.pictureNumber > static_cast<int>(lesson.pictures.size())) continue;
        const QImage& picture = lesson.pictures[static_cast<std::size_t>(s.pictureNumber - 1)];
        int x = s.anchorX + s.pictureX, y = s.anchorY + s.pictureY - offset;
        if (y + picture.height() > 0 && y < box.height()) painter.drawImage(QPoint(x, y), picture);
    }
}

void paintPane(QPainter& painter, const PanePaint& paint) {
    const TextLayout& layout = *paint.layout;
    const PaneLayout& pane = layout.pane(paint.pane);
    // A pane without runs paints nothing at all, not even the lesson's pictures.
    if (pane.runs.empty()) return;
    painter.setBackgroundMode(Qt::TransparentMode);
    if (isPictureLesson(layout) && paint.box.width() == 550)
        paintLessonPictures(painter, *layout.lesson(), paint.look, paint.offset, paint.box);
    const std::int32_t current = paint.state ? paint.state->currentSentenceStart : -1;
    const int firstOfCurrent = paint.state ? paint.state->firstRunOfCurrent : 0;
    for (int k = 1; k <= pane.runCount(); ++k) {
        const TextRun& run = pane.run(k);
        // With offset 100 and a box 300 high, a run whose bottom is 99 or whose top is 400 is
        // skipped.
        if (run.bottom - paint.offset < 0 || run.y - paint.offset >= paint.box.height()) continue;
        QColor colour = run.start == current ? kCurrentSentenceColour : kTextColour;
        // A colour set in the PaneShow wins over both the red of the current sentence and the
        // black of the others.
        if (paint.show)
            if (const QColor* c = paint.show->colourOf(run.start)) colour = *c;
        std::size_t bytes = run.text.size();
        // While only the first word is shown, the first run of the current sentence keeps its
        // prefix and its other runs get 0 bytes. Runs with a negative number are left whole.
        if (paint.show && paint.show->reciteFirstWord && paint.pane == PaneEnglish && run.start == current &&
            run.number >= 0)
            bytes = k == firstOfCurrent ? recitePrefixLength(run.text) : 0;
        // A picture run without text has 0 of 0 bytes. drawRunPart takes 0 bytes as nothing to
        // draw, so such a picture must be drawn directly here.
        if (textAsPicture(layout) && !run.image.isNull() && bytes == run.text.size())
            drawColouredTextPicture(painter, run.x, run.y - paint.offset, 0, 0, colour, run.image);
        else
            drawRunPart(painter, layout, run, paint.offset, bytes, colour);
        if (paint.show && !run.text.empty() && paint.show->isUnderlined(run.start)) {
            painter.setPen(kCurrentSentenceColour);
            painter.drawLine(run.x, run.bottom - paint.offset, run.right, run.bottom - paint.offset);
        }
    }
    if (!paint.show) return;
    for (const FillRun& f : paint.show->fill) {
        // Run numbers count from 1. Entries that do not fit the current layout are skipped, so
        // pane.run is not asked for a run that is not there.
        if (f.run < 1 || f.run > pane.runCount()) continue;
        const TextRun& run = pane.run(f.run);
        if (run.bottom - paint.offset < 0 || run.y - paint.offset >= paint.box.height()) continue;
        drawRunPart(painter, layout, run, paint.offset, f.bytes, kFillColour);
    }
}

QRect sentenceRect(const PaneLayout& pane, std::int32_t start, int offset) {
    QRect r;
    for (const TextRun& run : pane.runs)
        if (run.start == start) r |= QRect(QPoint(run.x, run.y - offset), QPoint(run.right, run.bottom - offset));
    // A start that matches no run gives a rectangle of one pixel at the origin, so an empty result
    // cannot be used to detect a missing sentence.
    return r.adjusted(0, 0, 1, 1);  // the recite underline lies on the bottom line
}

void drawColouredTextPicture(QPainter& painter, int x, int y, int w, int d, const QColor& colour,
                             const QImage& picture) {
    if (picture.isNull()) return;
    if (d < 0 || d >= picture.width()) d = 0;
    // A width that reaches past the right edge is cut back: with a picture 100 wide, d 20 and w
    // 90, the result is 80.
    if (w <= 0 || w + d >= picture.width()) w = picture.width() - d;
    const int h = picture.height() * 3 / 4;
    if (w <= 0 || h <= 0) return;
    QImage strokes(w, h, QImage::Format_ARGB32_Premultiplied);
    // Pixels that are not ink stay transparent, so whatever was painted below shows between the
    // strokes.
    strokes.fill(Qt::transparent);
    const QRgb ink = colour.rgb();
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px)
            if (qGray(picture.pixel(px + d, py)) < 128) strokes.setPixel(px, py, ink);
    painter.drawImage(QPoint(x, y), strokes);
}

void wrapTextOut(QPainter* painter, WrapCursor& cursor, int boxWidth, bool newLine, int lineGap,
                 std::string_view gbk, const TextMetrics& metrics, const RunFont& font) {
    if (gbk.empty()) return;
    const int lineHeight = metrics.height(font);
    std::string_view rest = gbk;
    // Each pass writes one line or moves to a fresh one, until the remaining text fits behind the
    // cursor.
    while (cursor.x + metrics.width(rest, font) > boxWidth) {
        std::string_view part = rest;
        while (!part.empty() && cursor.x + metrics.width(part, font) > boxWidth) {
            // The part is scanned from its front each time, because a GBK trail byte can look like
            // an ASCII or lead byte when read from the end.
            std::vector<std::size_t> starts;
            for (std::size_t i = 0; i < part.size(); i += charLength(part, i)) starts.push_back(i);
            std::size_t last = starts.back();
            if (charLength(part, last) == 2) {  // a Chinese character goes
                part = part.substr(0, last);
            } else {
                // The search leaves out the last byte, so a part that ends in a space still gets
                // shorter. With fixed metrics and a box 80 wide, "go home now" needs 99 pixels and
                // is cut to "go home ", which needs 72. Without an earlier space only one
                // character goes, so a long word can be split.
                std::size_t space = part.substr(0, part.size() - 1).rfind(' ');
                part = space == std::string_view::npos ? part.substr(0, last) : part.substr(0, space + 1);
            }
        }
        // Nothing fits at this cursor: start a new line, or on an empty line
        // write one character so that the text always moves on.
        if (part.empty()) {
            if (cursor.x > 0) {
                cursor.x = 0;
                cursor.y += lineHeight + lineGap;
                continue;
            }
            part = rest.substr(0, charLength(rest, 0));
        }
        if (painter) drawGbkText(*painter, cursor.x, cursor.y, part, font);
        cursor.x = 0;
        cursor.y += lineHeight + lineGap;
        rest = rest.substr(part.size());
        // This happens when the last character alone was wider than the box. The cursor is then
        // already at the start of the next line, whatever newLine says.
        if (rest.empty()) return;
    }
    if (painter) drawGbkText(*painter, cursor.x, cursor.y, rest, font);
    if (newLine) {
        cursor.x = 0;
        cursor.y += lineHeight + lineGap;
    } else {
        cursor.x = metrics.width(rest, font);
    }
}

}  // namespace zelk
