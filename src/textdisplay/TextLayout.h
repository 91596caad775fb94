#pragma once
// The layout engine of the lesson text: lays the sentences of the open lesson
// out into the English pane (pane 1) and the Chinese pane (pane 2) as runs,
// one run per piece of a sentence on one line. Run numbers are 1-based and
// are stored in the study records, so the breaking rules below must not
// change the number of runs a lesson gets.
#include <QImage>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "library/LibraryTypes.h"
#include "textdisplay/TextMetrics.h"

namespace zelk {

inline constexpr int kMaxRunText = 99;  // bytes of text kept per run
inline constexpr std::int8_t kMarkerRunKind = 0;
inline constexpr std::int8_t kPictureRunKind = -1;
inline constexpr std::int8_t kOptionLabelKind = 6;

enum Pane : int { PaneEnglish = 0, PaneChinese = 1 };

struct TextRun {
    std::int8_t kind = 0;    // the sentence's kind; 0 marker, -1 picture, 6 option label
    std::int8_t number = 0;  // the sentence's number; an option label: -(option number)
    std::int32_t start = 0;  // audio position of the sentence (bytes)
    std::int32_t length = 0;
    std::int16_t x = 0, y = 0, right = 0, bottom = 0;
    std::string text;              // GBK, at most kMaxRunText bytes
    std::uint8_t fontSize = kPaneFontHeight;  // a picture run: the picture number
    std::uint8_t style = 0;        // kStyleBold | kStyleItalic | kStyleUnderline
    std::uint8_t face = 0;         // picture lessons only
    std::uint16_t annotation = 0;  // 1-based into the annotation list, 0 none
    QImage image;                  // slice of the text picture (text supplied as pictures)

    std::int32_t end() const { return start + length; }
    bool contains(int px, int py) const { return px >= x && px < right && py >= y && py < bottom; }
};

struct LayoutCursor {
    int x = 0, y = 0;
    int lineBottom = 0;  // the largest y + text height of the current line
    int rightEdge = 0;   // box width - 5
    int number = 0;      // number field of the sentence being laid out
    bool freshLine = false;  // at x = 20 after a new line, nothing added on it yet
};

struct PaneLayout {
    std::vector<TextRun> runs;  // run k (1-based) is runs[k - 1]; at most kMaxTextRuns
    LayoutCursor cursor;
    int height = 0;     // laid-out height
    bool full = false;  // the run limit was reached: the text after it is left out

    int runCount() const { return static_cast<int>(runs.size()); }
    const TextRun& run(int k) const { return runs[static_cast<std::size_t>(k - 1)]; }
};

// What the layout needs of the open lesson besides its content: the titles
// of its lesson record and where its audio ends.
struct LessonTitles {
    std::string english, chinese;  // GBK
    std::int32_t audioEnd = 0;     // lesson start + length
};

class TextLayout {
public:
    explicit TextLayout(const TextMetrics& metrics) : metrics_(metrics) {}

    // The lesson stays owned by the caller and must outlive the layout.
    void setLesson(const OpenLesson* lesson, LessonTitles titles);
    void clear();

    void layoutPane(Pane pane, int boxWidth);
    void layoutPair(int englishWidth, int chineseWidth);

    const PaneLayout& pane(Pane pane) const { return panes_[pane]; }
    const std::vector<std::string>& annotations() const { return annotations_; }
    // First run of sentence s (1-based) in the pane, 0 when it has none.
    int firstRun(int sentence, Pane pane) const;
    int sentenceCount() const { return static_cast<int>(firstRun_.size()); }
    LayoutTotals totals() const;

    const OpenLesson* lesson() const { return lesson_; }
    const LessonTitles& titles() const { return titles_; }
    const TextMetrics& metrics() const { return metrics_; }

    // GBK text of sentence s (1-based) for a pane; empty when it has none.
    std::string_view sentenceText(int sentence, Pane pane) const;

private:
    struct Source {  // the sentence fields a run takes
        int kind = 0, number = 0;
        std::int32_t start = 0, length = 0;
    };
    struct Marked {
        std::string text;
        int emphasis = 0;  // 1 italic, 2 bold
        int annotation = 0;
    };

    void resetPane(Pane pane, int boxWidth);
    Source sourceOf(const Sentence& s, Pane pane) const;
    void layoutTitle(Pane pane, int kind);
    void layoutSentence(Pane pane, std::string_view text, const Source& src, int emphasis, int annotation);
    void layoutTitleLines(Pane pane, std::string_view text, const Source& src);
    void placePieces(Pane pane, std::string_view text, const Source& src, std::uint8_t style, int annotation);
    void layoutPictureSentence(Pane pane, int sentence, std::string_view text, int annotation);
    bool addRun(Pane pane, std::string_view piece, const Source& src, std::uint8_t style, int annotation);
    bool pushRun(Pane pane, TextRun run);
    void newLine(Pane pane);
    int firstRunSince(Pane pane, int runsBefore) const;
    Marked markUp(std::string text, int kind);
    void finishPane(Pane pane);

    const TextMetrics& metrics_;
    const OpenLesson* lesson_ = nullptr;
    LessonTitles titles_;
    std::array<PaneLayout, 2> panes_;
    std::vector<std::string> annotations_;
    std::vector<std::array<std::uint16_t, 2>> firstRun_;  // per sentence
    int markState_ = 0;
};

// The font a run is measured and drawn with: the pane font with the run's
// style, or in a picture lesson the run's size, style and face.
inline RunFont runFontOf(const TextRun& run, bool pictureLesson) {
    if (pictureLesson) return RunFont{run.fontSize, run.style, run.face};
    return RunFont{kPaneFontHeight, run.style, kPaneFace};
}

// Shortening of a piece that does not fit, as the breaking rules describe;
// exposed for tests. Returns the new length in bytes of text[0..n).
std::size_t shortenPiece(std::string_view text, std::size_t n);

// A text broken into lines no wider than width by the same rules (English at
// spaces, a Chinese line never starting with a closing mark), leading spaces
// of each line dropped; a word wider than a line stands alone on it.
// widthOf measures a GBK piece in the caller's font.
std::vector<std::string_view> breakLines(std::string_view text, int width,
                                         const std::function<int(std::string_view)>& widthOf);

}  // namespace zelk
