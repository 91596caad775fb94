/*
 * Paints a scrolled view of one laid-out pane and turns mouse events into signals. The layout, the
 * text state and the PaneShow are read afresh at each paint, so a change there shows once a
 * repaint is asked for. setPane, setOffset and the mark setters schedule that repaint themselves;
 * repaintSentence limits it to one sentence. Scrolling goes through the owner: a wheel turn leaves
 * as wheelSteps, and the text moves when setOffset is called.
 */
#include "textdisplay/SubtitlePane.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

namespace zelk {

inline constexpr int kWheelNotch = 120;     // angle delta of one notch
inline constexpr int kStepsPerNotch = 3;    // 36 pixels

// Layout and state are kept as references, so both must outlive the widget.
SubtitlePane::SubtitlePane(const TextLayout& layout, const TextState& state, QWidget* parent)
    : QWidget(parent), layout_(layout), state_(state) {
    // Without tracking, Qt sends move events only while a button is down, and the hand cursor and
    // hovered would not follow the free mouse.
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
    // A start of -1 means no current sentence. The rectangle below is worked out at the present
    // offset, so setOffset has to come first when both change.
    if (start == -1) return;
    QRect r = sentenceRect(layout_.pane(pane_), start, offset_);
    if (!r.isEmpty()) update(r.intersected(rect()));
}

void SubtitlePane::setSpeakerMarks(std::function<QString(int number)> markOf) {
    speakerMark_ = std::move(markOf);
    update();
}

void SubtitlePane::paintEvent(QPaintEvent* e) {
    QPainter painter(this);
    painter.setClipRegion(e->region());
    paintPane(painter, PanePaint{&layout_, pane_, &state_, show_, look_, offset_, size()});
    // The marks go on after the text, so they lie on top of it.
    if (speakerMark_) paintSpeakerMarks(painter);
    if (sentenceMark_) paintSentenceMarks(painter);
}

void SubtitlePane::setSentenceMarks(std::function<bool(int sentence)> marked) {
    sentenceMark_ = std::move(marked);
    update();
}

void SubtitlePane::paintSentenceMarks(QPainter& painter) {
    constexpr int kDot = 8, kLeft = 5;
    const PaneLayout& pane = layout_.pane(pane_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(sentenceMarkColour());
    for (int s = 1; s <= layout_.sentenceCount(); ++s) {
        const int k = layout_.firstRun(s, pane_);
        if (k < 1 || k > pane.runCount() || !sentenceMark_(s)) continue;
        const TextRun& r = pane.run(k);
        // Only where the margin left of the line is free.
        if (r.x < kLeft + kDot + 2) continue;
        // Centres the dot on the line: y 40, bottom 64 and offset 12 give 28 + (24 - 8) / 2 = 36.
        // On a line less than 8 pixels high the dot starts at the line's top.
        const int y = r.y - offset_ + std::max(0, (r.bottom - r.y - kDot) / 2);
        if (y + kDot < 0 || y > height()) continue;
        painter.drawEllipse(QRect(kLeft, y, kDot, kDot));
    }
    painter.setBrush(Qt::NoBrush);
}

void SubtitlePane::paintSpeakerMarks(QPainter& painter) {
    constexpr int kLeft = 3, kGap = 4, kMinWidth = 16;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    const QFontMetrics fm(font);
    const auto& runs = layout_.pane(pane_).runs;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const TextRun& r = runs[k];
        // Runs of one sentence share their start, so a run whose predecessor has the same start is
        // a further line and gets no badge.
        if (r.kind <= 0 || r.number <= 0 || (k > 0 && runs[k - 1].start == r.start)) continue;
        // A line at x 40 leaves 40 - 4 - 3 = 33 pixels; with x below 23 the room is under 16 and
        // the badge is left out.
        const int room = r.x - kGap - kLeft;
        if (room < kMinWidth) continue;
        const QString text = speakerMark_(r.number);
        if (text.isEmpty()) continue;
        const int y = r.y - offset_;
        if (r.bottom - offset_ < 0 || y > height()) continue;
        const int w = std::min(room, fm.horizontalAdvance(text) + 8);
        const QRect badge(kLeft, y + 1, w, std::min(18, std::max(14, r.bottom - r.y - 2)));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2f, 0x6d, 0xb5));
        painter.drawRoundedRect(badge, 4, 4);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, fm.elidedText(text, Qt::ElideRight, w - 4));
    }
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
    // Division truncates towards zero, so both directions keep their unused part: three deltas of
    // 50 make 150, which is one notch with 30 left over.
    const int notches = wheelRemainder_ / kWheelNotch;
    wheelRemainder_ -= notches * kWheelNotch;
    // Qt reports a turn away from the user as positive, while a larger offset shows later text,
    // hence the minus.
    if (notches != 0) emit wheelSteps(-notches * kStepsPerNotch);
    e->accept();
}

}  // namespace zelk
