/*
 * Holds the hint texts, the search for a spot that covers no control, and the balloon widget
 * itself. The search works on plain rectangles and has no link to the widget, so a caller computes
 * a place first and passes it to slideIn. From there a timer moves the balloon upwards until it
 * snaps to its edge and reports slideDone. Painting looks up the text by page number each time, so
 * changing the page needs just a repaint.
 */
#include "app/HintBalloon.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "controls/SkinPainter.h"
#include "controls/SkinButton.h"

namespace zelk {

// The position in the table is the page number, so a new text must go in at its page's index and
// kHintPages must grow with it.
const char* hintText(int page) {
    static const char* texts[kHintPages] = {
        "从课程目录列表中选择一项，用鼠标双击它，即可以开始下载或学习该课。",
        "点击“播放”按钮连续播放课文，点击页面中的句子或图片则播放相关句子。",
        "点击“开始”按钮开始“句子跟读”训练。系统播放句子录音后，用户波形区开始显示录音波形，您就可以开始录音。录音采用声音触发，只要您说话，系统就开始录音。",
        "点击“开始”按钮开始“听辨句子”练习。系统随机从课文中挑选句子播放，您应在当前课文显示页中找到该句，并用鼠标点击它。",
        "点击“开始”按钮开始“听写填空”练习。系统播放句子录音后，请您在空白处填写句子中所缺单词。",
        "点击“开始”按钮开始“拼句练习”。 系统开始播放句子，并且练习显示区按随机序显示该句子的全部单词。您应用鼠标把各单词拖到正确位置。",
        "先选择一个或多个角色，然后点击“开始”按钮。系统开始播放课文，每当遇到您所选角色说话时，系统就等待您录音。角色扮演完成后，您可以进行录音回放或上传录音。",
        "点击“开始”按钮开始“全文跟读”。系统读一句您跟着读一句，直到读完整篇课文。“全文跟读”的目的是让您记熟悉课文。完成“全文跟读”后，您可以进行录音回放或上传录音。",
        "点击“开始”按钮开始“全文背诵”。在“英文”显示状态下，系统提示每一句的第一个单词；在“中文”显示状态，系统提示句子的中文翻译。整篇课文背完后，您可以进行录音回放或上传录音。",
        "点击“开始”按钮启动模拟测试，系统让您完整地解答试卷，直到您按“提交”按钮，或解题时间完成。",
        "每道题前包含三个按钮图标，它们分别代表：“播放”、“提交”、“查看”的意思。您可以选定某道题进行反复练习。",
        "拼写模式下请写出单词的正确拼写，词义模式下请选择正确的词义。",
    };
    return page >= 0 && page < kHintPages ? texts[page] : "";
}

// Tries whole rows from the bottom up, and within a row the columns of area before those of the
// screen, so a low place beside area wins over a higher one inside it.
std::optional<QPoint> freeHintPlace(QSize balloon, QRect area, QRect screen, const std::vector<QRect>& avoid) {
    constexpr int kStep = 10;
    auto free = [&](QPoint at) {
        const QRect r(at, balloon);
        if (!screen.contains(r)) return false;
        for (const QRect& a : avoid)
            if (r.intersects(a)) return false;
        return true;
    };
    // QRect::bottom() is top + height - 1, hence the + 1. An area with top 100 and height 500 has
    // bottom 599, and a balloon 118 high gets top 482, ending flush with the area.
    const QPoint corner(area.left(), area.bottom() + 1 - balloon.height());
    // Tops run 482, 472, 462 and so on, and the last may stay up to 9 pixels below area's top. A
    // balloon taller than area starts above area.top(), so the loop never runs and the result is
    // nullopt.
    for (int top = corner.y(); top >= area.top(); top -= kStep) {
        for (int x = area.left(); x + balloon.width() <= area.right() + 1; x += kStep)
            if (free({x, top})) return QPoint(x, top);
        // This pass counts its columns from the screen's left edge, so it can also hit places
        // within area that lie between the columns tried above.
        for (int x = screen.left(); x + balloon.width() <= screen.right() + 1; x += kStep)
            if (free({x, top})) return QPoint(x, top);
    }
    return std::nullopt;
}

// The fallback corner may cover a control; a caller that must not do so uses freeHintPlace.
QPoint hintRestingPlace(QSize balloon, QRect area, QRect screen, const std::vector<QRect>& avoid) {
    return freeHintPlace(balloon, area, screen, avoid).value_or(QPoint(area.left(), area.bottom() + 1 - balloon.height()));
}

HintBalloon::HintBalloon(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Panel_Hint"));
    resize(330, 118);
    slide_ = new QTimer(this);
    slide_->setInterval(20);
    connect(slide_, &QTimer::timeout, this, [this] {
        // With height 118 and bottomEdge_ 600, a top of 486 ends at 604, more than 603, and moves
        // to 483. The next tick finds 601, stops and snaps to 482.
        if (y() + height() > bottomEdge_ + 3) {
            move(x(), y() - 3);
            return;
        }
        // Stopping and placing come before the signal, so a slot on slideDone sees sliding() false
        // and the final position.
        slide_->stop();
        move(x(), bottomEdge_ - height());
        emit slideDone();
    });
    close_ = new SkinButton(this);
    close_->setObjectName(QStringLiteral("StiButton_Hint_Cancel"));
    skin::applyButtonSkin(*close_, "StiButton_Hint_Cancel");
    close_->move(width() - close_->width() - 8, 8);
    dontShow_ = new QCheckBox(QStringLiteral("不再显示"), this);
    dontShow_->setObjectName(QStringLiteral("CheckBox_Hint"));
    QFont small(QStringLiteral("宋体"), 9);
    dontShow_->setFont(small);
    dontShow_->setStyleSheet(QStringLiteral("color: #22384F;"));
    dontShow_->adjustSize();
    dontShow_->move(14, height() - dontShow_->height() - 6);
    button1_ = new QPushButton(QStringLiteral("输出图片"), this);
    button1_->setObjectName(QStringLiteral("Button1"));
    button1_->move(width() - 90, height() - 30);
    button1_->hide();
    connect(close_, &SkinButton::clicked, this, [this] { emit closeClicked(dontShow_->isChecked()); });
}

void HintBalloon::setPage(int page) {
    page_ = page;
    update();
}

void HintBalloon::setBackdrop(const QImage& image) { backdrop_ = image; }

void HintBalloon::slideIn(int left, int bottomEdge, int startTop) {
    // Stored before the timer starts, because both the tick and restingRect measure against it.
    bottomEdge_ = bottomEdge;
    move(left, startTop);
    show();
    raise();
    slide_->start();
}

bool HintBalloon::sliding() const { return slide_->isActive(); }

QRect HintBalloon::restingRect() const {
    // During a slide only y is still changing, so the final top follows from bottomEdge_ and the
    // height.
    return sliding() ? QRect(x(), bottomEdge_ - height(), width(), height()) : geometry();
}

void HintBalloon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Drawn first, so the backdrop shows in the corners outside the rounded panel.
    if (!backdrop_.isNull()) p.drawImage(0, 0, backdrop_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(221, 238, 255));  // colour value 16772829
    p.setPen(QPen(Qt::blue, 1));
    // The half-pixel inset centres the 1-pixel pen on pixel centres, which keeps the antialiased
    // border sharp and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    // PaintBox_Hint_Text: "宋体" 10, colour value 26367, transparent.
    QFont f(QStringLiteral("宋体"), 10);
    p.setFont(f);
    p.setPen(QColor(255, 102, 0));
    // At 330 x 118 the text gets 284 x 78 pixels, leaving the right side to the close button and
    // the foot to the check box.
    p.drawText(QRect(14, 12, width() - 46, height() - 40), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
               QString::fromUtf8(hintText(page_)));
}

void HintBalloon::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    // Only a Ctrl double click in the top-left 10 x 10 pixels reveals the hidden button.
    if ((e->modifiers() & Qt::ControlModifier) && at.x() < 10 && at.y() < 10) button1_->show();
}

}  // namespace zelk
