#pragma once
// SubtitlePane: the paint box of one text pane (PbEnglish_1, PbChinese_6,
// PbDisplay_3 ...). It draws its pane from the shared layout, text state and
// PaneShow (TextPainter.h) at its scroll offset, and reports the mouse with
// the point already in pane coordinates; what a click means is decided by
// SubtitlePanes or by the screen.
#include <QWidget>

#include <functional>

#include "textdisplay/TextPainter.h"

namespace zelk {

class SubtitlePane : public QWidget {
    Q_OBJECT
public:
    SubtitlePane(const TextLayout& layout, const TextState& state, QWidget* parent = nullptr);

    Pane pane() const { return pane_; }
    void setPane(Pane pane);
    int offset() const { return offset_; }
    void setOffset(int pixels);
    void setShow(const PaneShow* show) { show_ = show; }
    void setLook(const LessonLook& look) { look_ = look; }
    // The hand cursor over text runs (the playback screen's boxes).
    void setHandCursorEnabled(bool on);
    // Who speaks a line (the role-play screen): markOf(number field) is drawn
    // as a badge in the margin left of each sentence's first line, where the
    // layout leaves room (an indented first line); an empty text draws none.
    void setSpeakerMarks(std::function<QString(int number)> markOf);
    // Sentences to be reviewed today (1-based): marked(s) draws a dot in the
    // margin left of the sentence's first line.
    void setSentenceMarks(std::function<bool(int sentence)> marked);
    static QColor sentenceMarkColour() { return QColor(0xF0, 0x8A, 0x24); }

    // Widget point -> pane point (the scroll offset added to y).
    QPoint panePoint(QPoint widgetPos) const { return {widgetPos.x(), widgetPos.y() + offset_}; }
    bool runUnder(QPoint panePoint) const;
    // Repaints only the runs of one sentence (recolour, fill).
    void repaintSentence(std::int32_t start);

signals:
    void pressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint widgetPos, QPoint panePoint);
    void hovered(QPoint panePoint);
    // Wheel notches as scroll steps: +3 per notch down, -3 up.
    void wheelSteps(int steps);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void paintSpeakerMarks(QPainter& painter);
    void paintSentenceMarks(QPainter& painter);

    const TextLayout& layout_;
    const TextState& state_;
    const PaneShow* show_ = nullptr;
    LessonLook look_;
    Pane pane_ = PaneEnglish;
    int offset_ = 0;
    bool handCursor_ = false;
    std::function<QString(int)> speakerMark_;
    std::function<bool(int)> sentenceMark_;
    int wheelRemainder_ = 0;
};

}  // namespace zelk
