#include "modes/DictationScreen.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>

#include "common/Gbk.h"
#include "controls/StiButton.h"
#include "modes/ScreenSupport.h"
#include "textdisplay/LanguageSwitches.h"

namespace zelk {

namespace {

constexpr int kScreen = 4;
constexpr const char* kHintAsk = "请在空白处填写所缺的单词";
constexpr const char* kHintRight = "正确";
constexpr const char* kHintWrong = "错误";
constexpr int kFontHeight = 20;

QString fromGbk(std::string_view s) { return QString::fromStdString(gbkToUtf8(s)); }
std::string toGbk(const QString& s) { return utf8ToGbkLossy(s.toStdString()); }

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

DictationScreen::DictationScreen(ModeEngine& engine) : QuestionScreen(engine, kScreen) {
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
    edit_ = new QLineEdit(p);
    edit_->setObjectName(QStringLiteral("EditFill_4"));
    edit_->setFrame(false);
    edit_->hide();
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::textEdited, this, [this] { judgeChineseAnswer(); });
    if (TStiButton* b = button("Sti_Chinese_4")) {
        b->disconnect(this);
        connect(b, &TStiButton::clicked, this, &DictationScreen::StiChinese4Click);
    }
    right_->raise();
}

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
    if (TStiButton* b = button("Sti_English_4")) {
        b->setEnabled(false);
        b->setActiveLight(true);
    }
    if (TStiButton* b = button("Sti_Chinese_4")) {
        b->setEnabled(lessonHasChinese(host().lesson()));
        b->setActiveLight(host().showChinese());
    }
    display_->setVisible(run);
    edit_->setVisible(run && question().words.gapOffset >= 0);
}

void DictationScreen::StiChinese4Click() {
    host().setShown(true, !host().showChinese());
    refreshLights();
    relayout();
}

// ---- Questions ---------------------------------------------------------------------------

void DictationScreen::StiStartClick() {
    if (!display_) return;
    setTimer4(false);
    host().setRunActive(true);
    askNext();
    host().refreshScreenButtons(kScreen);
}

void DictationScreen::nextQuestion() {
    askNext();
    refreshLights();
}

void DictationScreen::askNext() {
    const bool asked = pickQuestion();
    edit_->clear();
    edit_->setReadOnly(false);
    edit_->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(36, 172, 187); color: white; }"));
    right_->hide();
    setHint(asked ? kHintAsk : "");
    edit_->setEnabled(asked);
    if (!asked) host().refreshScreenButtons(kScreen);
    relayout();
}

void DictationScreen::carryOutOwn(const QuestionFlow::Effect& effect) {
    using F = QuestionFlow;
    std::visit(flow::Visit{
                   [&](const F::Redraw&) { relayout(); },
                   [&](const F::FocusAnswerBox&) {
                       if (edit_->isVisible()) edit_->setFocus();
                   },
                   [](const auto&) {},
               },
               effect);
}

// The line and the box over the gap, laid out for painting.
void DictationScreen::relayout() {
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
            edit_->setMaxLength(static_cast<int>(question().words.answer.size()));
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
    if (watched == edit_ && host().runActive()) {
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            if (keyPressed(k->key(), k->text())) return true;
        } else if (event->type() == QEvent::KeyRelease) {
            judgeChineseAnswer();
        }
    }
    return QuestionScreen::eventFilter(watched, event);
}

// An ASCII answer is judged by the key that completes it, or by Enter.
bool DictationScreen::keyPressed(int key, const QString& text) {
    const std::string& answer = question().words.answer;
    if (answer.empty() || isGbkLeadByte(static_cast<unsigned char>(answer[0])) || static_cast<QuestionState>(host().modeState()) != QuestionState::Asked)
        return false;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const QString typed = enter ? QStringLiteral(" ") : text;
    if (!enter && (typed.isEmpty() || typed.at(0).unicode() <= 31)) return false;
    if (gbkEqualsNoCase(toGbk(edit_->text()), answer)) return false;
    const int length = static_cast<int>(toGbk(edit_->text()).size());
    if (!enter && length < edit_->maxLength() - 1) return false;
    QString candidate = edit_->text();
    candidate.insert(edit_->cursorPosition(), typed);
    judge(gbkEqualsNoCase(toGbk(candidate), typedFormOfAnswer(answer)));
    return true;
}

// A Chinese answer: judged once the box holds as many bytes as the answer.
void DictationScreen::judgeChineseAnswer() {
    const std::string& answer = question().words.answer;
    if (answer.empty() || !isGbkLeadByte(static_cast<unsigned char>(answer[0])) ||
        static_cast<QuestionState>(host().modeState()) != QuestionState::Asked || hint_->text() != QString::fromUtf8(kHintAsk))
        return;
    const std::string box = toGbk(edit_->text());
    if (box.size() != answer.size()) return;
    judge(box == typedFormOfAnswer(answer));
}

void DictationScreen::judge(bool right) {
    const QString shown = fromGbk(question().words.answer);
    if (right) {
        setHint(kHintRight);
        right_->show();
        countAnswer();
        engine().AwardPoints(2 + (host().showChinese() ? 0 : 2) + (UseOwnVoice() ? 2 : 0));
    } else {
        setHint(kHintWrong);
        edit_->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(36, 172, 187); color: rgb(223, 47, 47); }"));
    }
    edit_->setMaxLength(std::max(edit_->maxLength(), static_cast<int>(shown.size())));
    edit_->setText(shown);
    edit_->setReadOnly(true);  // the judged answer stays as shown
    setTimer4(false);
    host().setModeState(static_cast<int>(QuestionState::Answered));
    stopAudio();
    edit_->setFocus();
    playQuestion();
}

}  // namespace zelk
