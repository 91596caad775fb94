#include "modes/AssembleScreen.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "common/Gbk.h"
#include "controls/StiButton.h"
#include "modes/ScreenSupport.h"
#include "textdisplay/LanguageSwitches.h"
#include "textdisplay/TextPainter.h"

namespace zelk {

namespace {

constexpr int kScreen = 5;
constexpr const char* kHintAsk = "请按句子的正确顺序排列下面的单词(用鼠标把各单词拖到正确位置)。";
constexpr const char* kHintRight = "正确";
constexpr int kFontHeight = 25;

QString fromGbk(std::string_view s) { return QString::fromStdString(gbkToUtf8(s)); }

// PbDisplay_5: the screen paints the pieces and follows the mouse.
class AssembleDisplay final : public QWidget {
public:
    AssembleDisplay(AssembleScreen& screen, QWidget* parent) : QWidget(parent), screen_(screen) {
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

AssembleScreen::AssembleScreen(ModeEngine& engine) : QuestionScreen(engine, kScreen) {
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
    word_->setAutoFillBackground(true);
    QPalette pal = word_->palette();
    pal.setColor(QPalette::Window, QColor(254, 235, 132));  // colour value 8711166
    word_->setPalette(pal);
    word_->hide();
    if (TStiButton* b = button("Sti_Chinese_5")) connect(b, &TStiButton::clicked, this, &AssembleScreen::StiChinese5Click);
    right_->raise();
}

int AssembleScreen::displayTop() const {
    if (!host().tallScreen()) return 0;
    return std::max(0, 180 - static_cast<int>(question().english.size()) / 4);
}

void AssembleScreen::enter() {
    if (!display_) return;
    QuestionScreen::enter();
    display_->setGeometry(8, 33, 561, 227 + (host().tallScreen() ? kTallShift : 0));
    placeChart(263);
    host().setShown(true, host().showChinese() && lessonHasChinese(host().lesson()));
    pieces_.clear();
    carryOut(flow_.entered());
}

void AssembleScreen::screenLights() {
    if (!display_) return;
    if (TStiButton* b = button("Sti_English_5")) {
        b->setEnabled(false);
        b->setActiveLight(true);
    }
    if (TStiButton* b = button("Sti_Chinese_5")) {
        b->setEnabled(lessonHasChinese(host().lesson()));
        b->setActiveLight(host().showChinese());
    }
    display_->setVisible(host().runActive());
}

void AssembleScreen::StiChinese5Click() {
    host().setShown(true, !host().showChinese());
    refreshLights();
    display_->update();
}

// ---- Questions ---------------------------------------------------------------------------

void AssembleScreen::StiStartClick() {
    if (!display_) return;
    setTimer4(false);
    right_->hide();
    setHint(kHintAsk);
    host().setRunActive(true);
    askNext();
    display_->setEnabled(host().runActive());
    host().refreshScreenButtons(kScreen);
}

void AssembleScreen::nextQuestion() {
    askNext();
    display_->setEnabled(true);
    refreshLights();
}

void AssembleScreen::askNext() {
    const bool asked = pickQuestion();
    right_->hide();
    setHint(asked ? kHintAsk : "");
    pieces_.clear();
    for (const QuestionWord& w : question().words.entries) pieces_.push_back(Piece{w});
    dragged_ = 0;
    drop_.reset();
    word_->hide();
    if (!asked) host().refreshScreenButtons(kScreen);
    refreshDisplay();
}

void AssembleScreen::carryOutOwn(const QuestionFlow::Effect& effect) {
    if (!std::holds_alternative<QuestionFlow::Redraw>(effect)) return;
    word_->hide();
    dragged_ = 0;
    drop_.reset();
    display_->update();
}

void AssembleScreen::refreshDisplay() {
    const QFontMetrics fm(display_->font());
    std::vector<int> widths;
    for (const Piece& p : pieces_) widths.push_back(fm.horizontalAdvance(fromGbk(pieceTextOf(p))));
    layoutPieces(pieces_, widths, fm.height(), display_->width(), displayTop(), kFontHeight);
    display_->update();
    checkOrder();
}

// The right order reached: rewarded once, no more dragging, the sentence again.
void AssembleScreen::checkOrder() {
    if (!host().runActive() || pieces_.empty() || !display_->isEnabled() || !piecesInOrder(pieces_)) return;
    countAnswer();
    engine().AwardPoints(2 + (host().showChinese() ? 0 : 2) + (UseOwnVoice() ? 2 : 0));
    right_->show();
    setHint(kHintRight);
    display_->setEnabled(false);
    stopAudio();
    host().setModeState(static_cast<int>(QuestionState::Answered));
    playQuestion();
}

void AssembleScreen::paintDisplay(QWidget& box) {
    if (!host().runActive() || pieces_.empty()) return;
    QPainter p(&box);
    p.setFont(box.font());
    p.setPen(Qt::black);
    const QFontMetrics fm(box.font());
    for (const Piece& piece : pieces_) p.drawText(piece.left, piece.top + fm.ascent(), fromGbk(pieceTextOf(piece)));
    if (const auto m = mark()) {
        p.setPen(kCurrentSentenceColour);
        p.drawLine(m->x, m->top, m->x, m->bottom);
    }
    if (!host().showChinese()) return;
    p.setPen(Qt::black);
    drawChineseText(p, pieces_.back().top + 50, box.width());
}

// ---- Dragging ----------------------------------------------------------------------------

std::optional<InsertMark> AssembleScreen::mark() const {
    if (!dragged_ || !drop_) return std::nullopt;
    return insertMark(pieces_, *drop_);
}

void AssembleScreen::mousePressed(Qt::MouseButton button, QPoint at) {
    if (button != Qt::LeftButton || !host().runActive() || !display_->isEnabled()) return;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        const Piece& p = pieces_[i];
        if (at.x() < p.left || at.x() >= p.right || at.y() < p.top || at.y() >= p.bottom) continue;
        dragged_ = static_cast<int>(i) + 1;
        drop_ = dragged_;
        word_->setText(fromGbk(pieceTextOf(p)));
        word_->adjustSize();
        word_->move(display_->pos() + at + QPoint(5, 5));
        word_->show();
        word_->raise();
        display_->setCursor(Qt::ClosedHandCursor);
        display_->update();
        return;
    }
}

void AssembleScreen::mouseMoved(QPoint at) {
    if (!word_->isVisible() || !dragged_) return;
    word_->move(display_->pos() + at + QPoint(5, 5));
    drop_ = dropPosition(pieces_, at.x(), at.y());
    display_->update();
}

void AssembleScreen::mouseReleased(QPoint at) {
    if (!host().runActive()) return;
    word_->hide();
    display_->unsetCursor();
    if (!dragged_) return;
    const int from = dragged_;
    // The release point decides, as the last move would have.
    drop_ = dropPosition(pieces_, at.x(), at.y());
    const std::optional<int> drop = drop_;
    dragged_ = 0;
    drop_.reset();
    if (drop) movePiece(pieces_, from, *drop, question().english);
    refreshDisplay();
}

}  // namespace zelk
