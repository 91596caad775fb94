/*
 * Paints one pane of the shared layout at a scroll offset and turns mouse input into signals. The
 * setters store a value and ask for a repaint only where it changed; paintEvent then reads layout,
 * state and PaneShow afresh, so whoever changes those must request the repaint.
 */
#include "textdisplay/SubtitlePane.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

namespace zelk {

inline constexpr int kWheelNotch = 120;     // angle delta of one notch
inline constexpr int kStepsPerNotch = 3;    // 36 pixels

SubtitlePane::SubtitlePane(const TextLayout& layout, const TextState& state, QWidget* parent)
    : QWidget(parent), layout_(layout), state_(state) {
    // Without tracking, Qt reports moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground, false);
}

void SubtitlePane::setPane(Pane pane) {
    if (pane_ == pane) return;
    pane_ = pane;
    update();
}

void SubtitlePane::setOffset(int pixels) {
    if (offset_ == pixels) return;
    offset_ = pixels;
    update();
}

void SubtitlePane::setHandCursorEnabled(bool on) {
    handCursor_ = on;
    if (!on) unsetCursor();
}

bool SubtitlePane::runUnder(QPoint p) const {
    for (const TextRun& run : layout_.pane(pane_).runs)
        if (run.contains(p.x(), p.y())) return true;
    return false;
}

void SubtitlePane::repaintSentence(std::int32_t start) {
    if (start == -1) return;
    QRect r = sentenceRect(layout_.pane(pane_), start, offset_);
    // Clipped to the widget, so a sentence scrolled out of sight costs no repaint.
    if (!r.isEmpty()) update(r.intersected(rect()));
}

void SubtitlePane::paintEvent(QPaintEvent* e) {
    QPainter painter(this);
    painter.setClipRegion(e->region());
    paintPane(painter, PanePaint{&layout_, pane_, &state_, show_, look_, offset_, size()});
}

void SubtitlePane::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    emit pressed(e->button(), e->modifiers(), pos, panePoint(pos));
}

void SubtitlePane::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = panePoint(e->position().toPoint());
    if (handCursor_) {
        if (runUnder(p)) setCursor(Qt::PointingHandCursor);
        else unsetCursor();
    }
    emit hovered(p);
}

void SubtitlePane::wheelEvent(QWheelEvent* e) {
    // Fine-grained wheels deliver parts of a notch; whole notches scroll.
    wheelRemainder_ += e->angleDelta().y();
    // Two deltas of 60 give 0 notches, then 1, which emits -3. Division truncates towards zero, so
    // a partial turn in either direction is kept for the next event.
    const int notches = wheelRemainder_ / kWheelNotch;
    wheelRemainder_ -= notches * kWheelNotch;
    if (notches != 0) emit wheelSteps(-notches * kStepsPerNotch);
    // Accepting keeps Qt from handing the event on to the parent widget.
    e->accept();
}

}  // namespace zelk
