#pragma once
// Drawing the runs of a pane. Qt paints only in paint events, so what the
// designed screens drew straight onto the canvas (a sentence recoloured, the
// blue fill of the sentence being played, the recite underline) is kept in a
// PaneShow that the screen changes; it then repaints the rectangle that
// sentenceRect gives, and paintPane draws the same pixels from the state.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <cstdint>
#include <string_view>
#include <vector>

#include "textdisplay/TextHitTest.h"
#include "textdisplay/TextLayout.h"

namespace zelk {

inline const QColor kCurrentSentenceColour(223, 47, 47);
inline const QColor kTextColour(0, 0, 0);
inline const QColor kFillColour(0, 0, 255);

// The fields of the lesson record that painting reads.
struct LessonLook {
    std::uint32_t backgroundColour = 0;  // red in the lowest byte; 0 none
    int pagePictureCount = 0;
};

// What a pane shows besides the layout; kept by the screen.
struct PaneShow {
    std::vector<std::pair<std::int32_t, QColor>> colours;  // recoloured sentences, by start
    std::vector<FillRun> fill;                             // blue part of the current sentence
    std::vector<std::int32_t> underlined;                  // recite: sentences whose underline is on
    bool reciteRunning = false;  // the recite screen runs: recolouring toggles the underline
    bool reciteFirstWord = false;  // pane 1 shows only the first word of the current sentence

    // Recolour sentence: nothing for start -1. Returns whether anything changed.
    // The colour lasts until the sentence is highlighted again.
    bool recolour(std::int32_t start, const QColor& colour);
    // The sentence is drawn from the state again: red while it is current, else black.
    void forgetColour(std::int32_t start);
    const QColor* colourOf(std::int32_t start) const;
    bool isUnderlined(std::int32_t start) const;
};

struct PanePaint {
    const TextLayout* layout = nullptr;
    Pane pane = PaneEnglish;
    const TextState* state = nullptr;
    const PaneShow* show = nullptr;  // may be null: red and black only
    LessonLook look;
    int offset = 0;  // the pane's scroll offset
    QSize box;
};

// Paint pane: the pictures of a picture lesson (in a 550-wide box), then
// every run that lies in the visible band.
void paintPane(QPainter& painter, const PanePaint& paint);

// The pictures of a picture lesson: page pictures one below the other, or
// the background colour and the sentences' pictures.
void paintLessonPictures(QPainter& painter, const OpenLesson& lesson, const LessonLook& look, int offset, QSize box);

// The box rectangle covered by the runs of one sentence (for a repaint).
QRect sentenceRect(const PaneLayout& pane, std::int32_t start, int offset);

// A one-bit text picture drawn in a colour: width limit w (<= 0: to the
// picture's right edge), x offset d into the picture, three quarters of its
// height; only the black strokes appear.
void drawColouredTextPicture(QPainter& painter, int x, int y, int w, int d, const QColor& colour,
                             const QImage& picture);

// The general wrapped writer of the hint, dictionary and word boxes. With
// painter null only the cursor moves (to measure a text's height).
struct WrapCursor {
    int x = 0, y = 0;
};
void wrapTextOut(QPainter* painter, WrapCursor& cursor, int boxWidth, bool newLine, int lineGap,
                 std::string_view gbk, const TextMetrics& metrics, const RunFont& font);

// GBK text drawn with its top-left corner at (x, y).
void drawGbkText(QPainter& painter, int x, int y, std::string_view gbk, const RunFont& font);

}  // namespace zelk
