/*
 * Joins the sentence puzzle held in flow_ to the widgets that show it. Mouse events on the
 * display, the Start press and the Chinese switch are handed to flow_, whose answers are effects
 * given to carryOut; carryOutOwn applies those that touch the display or the floating word label.
 * Painting goes the other way, reading the pieces and the insert mark back from flow_. The two
 * sides must measure text alike, so inputs() supplies widths and heights taken from the display's
 * own font.
 */
#include "modes/AssembleScreen.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "common/Gbk.h"
#include "controls/SkinButton.h"
#include "modes/ScreenSupport.h"
#include "textdisplay/LanguageSwitches.h"
#include "textdisplay/TextPainter.h"

namespace zelk {

namespace {

constexpr int kFontHeight = 25;

QString fromGbk(std::string_view s) { return QString::fromStdString(gbkToUtf8(s)); }

// PbDisplay_5: the screen paints the pieces and follows the mouse.
class AssembleDisplay final : public QWidget {
public:
    AssembleDisplay(AssembleScreen& screen, QWidget* parent) : QWidget(parent), screen_(screen) {
        // Without tracking, Qt sends move events only while a button is held down.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override { screen_.paintDisplay(*this); }
    void mousePressEvent(QMouseEvent* e) override { screen_.mousePressed(e->button(), e->position().toPoint()); }
    void mouseMoveEvent(QMouseEvent* e) override { screen_.mouseMoved(e->position().toPoint()); }
    void mouseReleaseEvent(QMouseEvent* e) override { screen_.mouseReleased(e->position().toPoint()); }

private:
    AssembleScreen& screen_;
};

}  // namespace

// Without a panel or hint label the constructor stops early and display_ and word_ stay null,
// which is why the other entry points test display_ first.
AssembleScreen::AssembleScreen(ModeEngine& engine) : QuestionScreen(engine, ModeAssemble) {
    QWidget* p = panel();
    if (!p || !hint_) return;
    hint_->setGeometry(10, 8, 502, 25);
    QFont bold(QStringLiteral("宋体"));
    bold.setBold(true);
    setHintFont(bold);
    display_ = new AssembleDisplay(*this, p);
    display_->setObjectName(QStringLiteral("PbDisplay_5"));
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(kFontHeight);
    display_->setFont(font);
    display_->hide();
    word_ = new QLabel(p);
    word_->setObjectName(QStringLiteral("LblWord_5"));
    QFont song(QStringLiteral("宋体"));
    song.setPixelSize(kFontHeight);
    word_->setFont(song);
    // A label paints no background of its own by default; with this on, the palette colour below
    // hides the text the word is dragged across.
    word_->setAutoFillBackground(true);
    QPalette pal = word_->palette();
    // The value has red in its lowest byte: 254 + 235 * 256 + 132 * 65536 = 8711166.
    pal.setColor(QPalette::Window, QColor(254, 235, 132));  // colour value 8711166
    word_->setPalette(pal);
    word_->hide();
    onClick(StudyControl::Chinese, &AssembleScreen::StiChinese5Click);
    // Later siblings stack above earlier ones, so right_ is brought back to the front after
    // display_ and word_ are made.
    right_->raise();
}

void AssembleScreen::enter() {
    if (!display_) return;
    QuestionScreen::enter();
    display_->setGeometry(8, 33, 561, 227 + (host().tallScreen() ? kTallShift : 0));
    placeChart(263);
    // Chinese stays on only if it was on already and this lesson has some.
    host().setShown(true, host().showChinese() && lessonHasChinese(host().lesson()));
    carryOut(flow_.entered());
}

void AssembleScreen::screenLights() {
    if (!display_) return;
    setButton(StudyControl::English, false, true);
    setButton(StudyControl::Chinese, lessonHasChinese(host().lesson()), host().showChinese());
    display_->setVisible(host().runActive());
}

void AssembleScreen::StiChinese5Click() { carryOut(flow_.chineseSwitched(host().showChinese())); }

void AssembleScreen::StiStartClick() {
    if (display_) carryOut(flow_.startPressed(inputs()));
}

QuestionInputs AssembleScreen::inputs() const {
    QuestionInputs in = QuestionScreen::inputs();
    if (!display_) return in;
    PieceMetrics& m = in.pieces;
    // Measured with the font paintDisplay draws with; another font would shift the pieces'
    // rectangles away from the visible words.
    m.width = [this](std::string_view gbk) { return QFontMetrics(display_->font()).horizontalAdvance(fromGbk(gbk)); };
    m.textHeight = QFontMetrics(display_->font()).height();
    m.lineHeight = kFontHeight;
    m.boxWidth = display_->width();
    m.tall = host().tallScreen();
    return in;
}

// Effects without a handler of their own here fall through to the generic last one and do nothing.
void AssembleScreen::carryOutOwn(const QuestionFlow::Effect& effect) {
    using F = QuestionFlow;
    // Effect coordinates are relative to the display, but word_ is a child of the panel, so the
    // display's position is added. With the display at (8, 33), the point (100, 40) puts the label
    // at (113, 78).
    const auto wordAt = [this](int x, int y) { word_->move(display_->pos() + QPoint(x, y) + QPoint(5, 5)); };
    std::visit(flow::Visit{
                   [&](const F::Redraw&) { display_->update(); },
                   [&](const F::SetShown& e) { host().setShown(e.english, e.chinese); },
                   [&](const F::EnablePieces& e) { display_->setEnabled(e.on); },
                   [&](const F::ShowDraggedWord& e) {
                       // draggedPiece counts from 1; below 1 there is no piece and the label keeps
                       // its text.
                       if (const int i = flow_.draggedPiece(); i >= 1)
                           word_->setText(fromGbk(flow_.pieceTextOf(flow_.pieces()[std::size_t(i - 1)])));
                       word_->adjustSize();
                       wordAt(e.x, e.y);
                       word_->show();
                       word_->raise();
                       display_->setCursor(Qt::ClosedHandCursor);
                       display_->update();
                   },
                   [&](const F::MoveDraggedWord& e) {
                       wordAt(e.x, e.y);
                       display_->update();
                   },
                   [&](const F::HideDraggedWord&) {
                       word_->hide();
                       display_->unsetCursor();
                   },
                   [](const auto&) {},
               },
               effect);
}

void AssembleScreen::paintDisplay(QWidget& box) {
    const std::vector<Piece>& pieces = flow_.pieces();
    // The empty test also protects pieces.back() further down.
    if (!host().runActive() || pieces.empty()) return;
    QPainter p(&box);
    p.setFont(box.font());
    p.setPen(Qt::black);
    const QFontMetrics fm(box.font());
    // drawText wants the baseline, hence the ascent on top of the piece's upper edge.
    for (const Piece& piece : pieces) p.drawText(piece.left, piece.top + fm.ascent(), fromGbk(flow_.pieceTextOf(piece)));
    if (const auto m = flow_.mark()) {
        p.setPen(kCurrentSentenceColour);
        p.drawLine(m->x, m->top, m->x, m->bottom);
    }
    if (!host().showChinese()) return;
    p.setPen(Qt::black);
    // Placed from the last piece, so the translation moves down as the pieces take more lines.
    drawChineseText(p, pieces.back().top + 50, box.width());
}

// ---- Dragging ----------------------------------------------------------------------------

void AssembleScreen::mousePressed(Qt::MouseButton button, QPoint at) {
    carryOut(flow_.piecePressed(inputs(), button == Qt::LeftButton, at.x(), at.y()));
}

void AssembleScreen::mouseMoved(QPoint at) {
    // Moves arrive without a pressed button too; a visible label is the sign that a drag is under
    // way.
    if (word_->isVisible()) carryOut(flow_.pieceDragged(at.x(), at.y()));
}

void AssembleScreen::mouseReleased(QPoint at) { carryOut(flow_.pieceReleased(inputs(), at.x(), at.y())); }

}  // namespace zelk
