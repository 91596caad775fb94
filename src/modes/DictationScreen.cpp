/*
 * Shows a sentence with a gap and lays a line edit exactly over that gap. Keys are caught by the
 * event filter and offered to flow_ before the line edit sees them, while later text changes go
 * through answerEdited; the effects that come back reset the box, show the judged answer or ask
 * for a new layout. relayout computes line_ once, and both the box's geometry and paintDisplay use
 * it, so text and box stay together.
 */
#include "modes/DictationScreen.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>

#include "common/Gbk.h"
#include "controls/SkinButton.h"
#include "modes/ScreenSupport.h"
#include "textdisplay/LanguageSwitches.h"

namespace zelk {

namespace {

constexpr int kFontHeight = 20;

QString fromGbk(std::string_view s) { return QString::fromStdString(gbkToUtf8(s)); }

// PbDisplay_4: the screen paints the line.
class DictationDisplay final : public QWidget {
public:
    DictationDisplay(DictationScreen& screen, QWidget* parent) : QWidget(parent), screen_(screen) {}

protected:
    void paintEvent(QPaintEvent*) override { screen_.paintDisplay(*this); }

private:
    DictationScreen& screen_;
};

}  // namespace

DictationScreen::DictationScreen(ModeEngine& engine) : QuestionScreen(engine, ModeDictation) {
    QWidget* p = panel();
    if (!p || !hint_) return;
    hint_->setGeometry(10, 8, 396, 25);
    QFont bold(QStringLiteral("宋体"));
    bold.setBold(true);
    setHintFont(bold);
    display_ = new DictationDisplay(*this, p);
    display_->setObjectName(QStringLiteral("PbDisplay_4"));
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(kFontHeight);
    display_->setFont(font);
    display_->hide();
    // The box is a sibling of display_, not its child, so relayout has to add the display's
    // position to the gap's.
    edit_ = new QLineEdit(p);
    edit_->setObjectName(QStringLiteral("EditFill_4"));
    edit_->setFrame(false);
    edit_->hide();
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::textEdited, this, [this] { answerEdited(); });
    if (SkinButton* b = control(StudyControl::Chinese)) {
        // Drops the button's existing connections to this screen, so that one click does not run a
        // second handler beside StiChinese4Click.
        b->disconnect(this);
        connect(b, &SkinButton::clicked, this, &DictationScreen::StiChinese4Click);
    }
    right_->raise();
}

// On a tall screen a longer sentence starts higher, one pixel for every four bytes: 200 bytes give
// 180 - 50 = 130, and from 720 bytes on the result is 0.
int DictationScreen::displayTop() const {
    if (!host().tallScreen()) return 0;
    return std::max(0, 180 - static_cast<int>(question().english.size()) / 4);
}

void DictationScreen::enter() {
    if (!display_) return;
    QuestionScreen::enter();
    display_->setGeometry(8, 32, 560, 230 + (host().tallScreen() ? kTallShift : 0));
    placeChart(263);
    host().setShown(true, host().showChinese() && lessonHasChinese(host().lesson()));
    carryOut(flow_.entered());
}

void DictationScreen::screenLights() {
    if (!display_) return;
    const bool run = host().runActive();
    setButton(StudyControl::English, false, true);
    setButton(StudyControl::Chinese, lessonHasChinese(host().lesson()), host().showChinese());
    display_->setVisible(run);
    // A negative gapOffset means the question has no gap, so there is nothing to type into.
    edit_->setVisible(run && question().words.gapOffset >= 0);
}

void DictationScreen::StiChinese4Click() { carryOut(flow_.chineseSwitched(host().showChinese())); }

// Redraw does a full relayout instead of a plain repaint, because the edit box has to move with
// the gap.
void DictationScreen::carryOutOwn(const QuestionFlow::Effect& effect) {
    using F = QuestionFlow;
    std::visit(flow::Visit{
                   [&](const F::Redraw&) { relayout(); },
                   [&](const F::SetShown& e) { host().setShown(e.english, e.chinese); },
                   [&](const F::FocusAnswerBox&) {
                       // Qt remembers a focus request made on a hidden widget and grants it on
                       // showing; the test avoids such a late change of focus.
                       if (edit_->isVisible()) edit_->setFocus();
                   },
                   [&](const F::ResetAnswerBox& e) {
                       // Undoes what ShowJudgedAnswer leaves behind: the text, the read-only state
                       // and the red colour.
                       edit_->clear();
                       edit_->setReadOnly(false);
                       edit_->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(36, 172, 187); color: white; }"));
                       edit_->setEnabled(e.enabled);
                   },
                   [&](const F::ShowJudgedAnswer& e) {
                       if (!e.right)
                           edit_->setStyleSheet(
                               QStringLiteral("QLineEdit { background: rgb(36, 172, 187); color: rgb(223, 47, 47); }"));
                       // The box ends up with the stored answer, not with what was typed; a wrong
                       // attempt is told by the red colour alone.
                       const QString shown = fromGbk(question().words.answer);
                       // setText cuts at the maximum length, so the limit is raised first if the
                       // answer needs more.
                       edit_->setMaxLength(std::max(edit_->maxLength(), static_cast<int>(shown.size())));
                       edit_->setText(shown);
                       edit_->setReadOnly(true);  // the judged answer stays as shown
                       edit_->setFocus();
                   },
                   [](const auto&) {},
               },
               effect);
}

// ---- Questions ---------------------------------------------------------------------------

void DictationScreen::StiStartClick() {
    if (display_) carryOut(flow_.startPressed(inputs()));
}

// The line and the box over the gap, laid out for painting.
void DictationScreen::relayout() {
    // Cleared first, so that without a run or a question no pieces of the previous line remain.
    line_ = {};
    if (host().runActive() && question().sentence >= 1) {
        const QFontMetrics fm(display_->font());
        auto width = [&fm](std::string_view s) { return fm.horizontalAdvance(fromGbk(s)); };
        // The edit box keeps a few pixels of its own around the text and the
        // cursor; the line goes on after them.
        constexpr int kEditMargins = 5;
        line_ = layoutDictation(question().english, question().words.gapOffset, question().words.answer, width,
                                display_->width(), 10, displayTop(), fm.height(), kEditMargins);
        if (question().words.gapOffset >= 0) {
            edit_->setFont(display_->font());
            // The limit counts the answer's GBK bytes; for plain English letters that equals the
            // characters, so "school" allows 6. The event filter passes this limit on to flow_
            // with each key.
            edit_->setMaxLength(static_cast<int>(question().words.answer.size()));
            // The width never falls below 8 + 5 = 13 pixels, which leaves a very short gap usable.
            edit_->setGeometry(display_->x() + line_.boxX, display_->y() + line_.boxY,
                               std::max(line_.boxWidth, 8 + kEditMargins), fm.height());
            edit_->show();
            edit_->raise();
            edit_->setFocus();
        }
    }
    display_->update();
}

void DictationScreen::paintDisplay(QWidget& box) {
    if (!host().runActive() || question().sentence < 1) return;
    QPainter p(&box);
    p.setFont(box.font());
    p.setPen(Qt::black);
    const QFontMetrics fm(box.font());
    for (const DictationPiece& piece : line_.pieces)
        p.drawText(piece.x, piece.y + fm.ascent(), fromGbk(piece.text));
    if (host().showChinese()) drawChineseText(p, line_.bottom + 20, box.width());
}

// ---- Answers -----------------------------------------------------------------------------

bool DictationScreen::eventFilter(QObject* watched, QEvent* event) {
    // Keys count only while a run is active; otherwise they take the normal route.
    if (watched == edit_ && host().runActive()) {
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            QuestionFlow::AnswerKey key;
            key.enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
            key.text = k->text();
            // The filter runs before the line edit handles the key, so text and cursor are those
            // from before this character, which travels separately in key.text.
            key.box = edit_->text();
            key.cursor = edit_->cursorPosition();
            key.maxLength = edit_->maxLength();
            const QuestionFlow::Effects judged = flow_.keyPressed(inputs(), key);
            carryOut(judged);
            // If flow_ answered with effects the key is used up here; passing it on would let the
            // line edit change the box again.
            if (!judged.empty()) return true;
        } else if (event->type() == QEvent::KeyRelease) {
            // A release reports the text again after textEdited may already have done so, so flow_
            // can receive the same text twice.
            answerEdited();
        }
    }
    return QuestionScreen::eventFilter(watched, event);
}

void DictationScreen::answerEdited() { carryOut(flow_.answerEdited(inputs(), edit_->text())); }

}  // namespace zelk
