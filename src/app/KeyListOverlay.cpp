/*
 * Shows the study keys as a card on a veil that covers the whole window. The labels are made once,
 * one pair per action; showKeys refills the key texts, fits the overlay to the window and takes
 * the focus. arrange computes the card and places the labels, and paintEvent draws behind them
 * from those same positions, so the layout must be done before painting. Closing hands the focus
 * back to the window.
 */
#include "app/KeyListOverlay.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "controls/SkinPainter.h"

namespace zelk {

namespace {

// Two columns: what plays and records on the left, the answers, the
// screens and the list itself on the right.
constexpr int kLeftRows = 13;
// A column is 150 + 140 = 290 wide, so the card measures 2 * 28 + 2 * 290 + 48 = 684 pixels
// across.
constexpr int kRowHeight = 26, kNameWidth = 150, kKeysWidth = 140, kColumnGap = 48;
constexpr int kTitleHeight = 56, kFootHeight = 44, kMargin = 28;

QLabel* makeLabel(QWidget* parent, const QString& name, int pixels, bool bold, unsigned colour) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    QFont f(QStringLiteral("黑体"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgb(colour));
    l->setPalette(p);
    return l;
}

}  // namespace

KeyListOverlay::KeyListOverlay(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("KeyListOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    title_ = makeLabel(this, QStringLiteral("KeyListTitle"), 22, true, skin::colors::kInk);
    title_->setText(QStringLiteral("快捷键一览"));
    foot_ = makeLabel(this, QStringLiteral("KeyListFoot"), 14, false, skin::colors::kBlue);
    foot_->setText(QStringLiteral("按 Esc 或 F1 关闭　·　在“声音设置 → 快捷键……”中可以更改按键　·　输入框中按键不起作用"));
    for (const auto& info : studyActions()) {
        const QString id = QString::fromLatin1(info.id);
        QLabel* name = makeLabel(this, QStringLiteral("KeyListName_") + id, 16, false, skin::colors::kInk);
        name->setText(QString::fromUtf8(info.label));
        QLabel* keys = makeLabel(this, QStringLiteral("KeyListKeys_") + id, 16, true, skin::colors::kBlueDark);
        // Keyed by action, so showKeys and arrange can find the pair whatever the map's own order
        // is.
        rows_[info.action] = {name, keys};
    }
    // A child widget does not follow its parent's size, so the filter watches for the window's
    // resizes.
    window->installEventFilter(this);
    hide();
}

void KeyListOverlay::showKeys(const StudyKeyMap& map) {
    map_ = map;
    for (auto& [action, row] : rows_) row.second->setText(studyKeysLabel(map_.keysOf(action)));
    // Comes before arrange, which centres the card in the overlay's current size.
    setGeometry(parentWidget()->rect());
    arrange();
    show();
    raise();
    // Without the focus, key presses would go on to the widget that had it, and Esc would not
    // reach keyPressEvent.
    setFocus(Qt::OtherFocusReason);
}

void KeyListOverlay::closeKeys() {
    hide();
    parentWidget()->setFocus(Qt::OtherFocusReason);
}

void KeyListOverlay::arrange() {
    // The taller column sets the height. With 20 actions the right one has 7, so 13 rows count;
    // with 30 it has 17, and 17 count.
    const int rows = std::max<int>(kLeftRows, static_cast<int>(studyActions().size()) - kLeftRows);
    const int columnWidth = kNameWidth + kKeysWidth;
    const QSize card(2 * kMargin + 2 * columnWidth + kColumnGap, kTitleHeight + rows * kRowHeight + kFootHeight + 16);
    // In a window lower than the card the top is held at 0, so the title stays visible and the
    // foot is cut off. A card of 454 in a window of 400 would otherwise start at -27.
    card_ = QRect(QPoint((width() - card.width()) / 2, std::max(0, (height() - card.height()) / 2)), card);
    title_->setGeometry(card_.left() + kMargin, card_.top() + 14, card_.width() - 2 * kMargin, 32);
    foot_->setGeometry(card_.left() + kMargin, card_.bottom() - kFootHeight + 6, card_.width() - 2 * kMargin, 26);
    int index = 0;
    for (const auto& info : studyActions()) {
        // Index 12 is the last row on the left; index 13 becomes row 0 on the right, 290 + 48 =
        // 338 pixels further along.
        const int column = index < kLeftRows ? 0 : 1;
        const int row = column == 0 ? index : index - kLeftRows;
        const int x = card_.left() + kMargin + column * (columnWidth + kColumnGap);
        const int y = card_.top() + kTitleHeight + row * kRowHeight;
        auto [name, keys] = rows_[info.action];
        name->setGeometry(x, y, kNameWidth, kRowHeight);
        keys->setGeometry(x + kNameWidth, y, kKeysWidth, kRowHeight);
        ++index;
    }
}

void KeyListOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The veil darkens the screen; the card is opaque so the names stay legible.
    p.fillRect(rect(), QColor(0, 0, 0, 150));
    QPainterPath card;
    card.addRoundedRect(QRectF(card_), 10, 10);
    p.fillPath(card, QColor(0xFB, 0xFC, 0xFE));
    p.setPen(QPen(QColor::fromRgb(skin::colors::kBlue), 2));
    p.drawPath(card);
    // A rule under the title and a faint band on every other row.
    p.setPen(QPen(QColor::fromRgb(skin::colors::kBlueLight), 1));
    p.drawLine(card_.left() + kMargin, card_.top() + kTitleHeight - 6, card_.right() - kMargin, card_.top() + kTitleHeight - 6);
    for (const auto& [action, row] : rows_) {
        // The band starts 1 pixel below its row's top, so neighbouring bands do not touch.
        const QRect band = row.first->geometry().united(row.second->geometry()).adjusted(-6, 1, 0, -1);
        // Recovers the row number from the position. Row 3 starts 3 * 26 + 1 = 79 pixels below the
        // title area, 79 / 26 gives 3, and odd rows get the band. Both columns start at the same
        // height, so their bands line up.
        if ((band.top() - card_.top() - kTitleHeight) / kRowHeight % 2 == 1)
            p.fillRect(band, QColor::fromRgb(skin::colors::kBlueLight));
    }
}

void KeyListOverlay::keyPressEvent(QKeyEvent* e) {
    const QKeySequence key = studyKeyOf(e->key(), e->modifiers());
    // Asks the map being shown, so the key that opens the list also closes it after the learner
    // has rebound it.
    if (e->key() == Qt::Key_Escape || map_.actionOf(key) == StudyAction::ShowKeys) {
        closeKeys();
        e->accept();
        return;
    }
    // Every other key is used up: nothing behind the list acts on it.
    e->accept();
}

// The overlay covers the window, so a click on the card or the veil ends here and does not reach
// the screen behind.
void KeyListOverlay::mousePressEvent(QMouseEvent* e) {
    closeKeys();
    e->accept();
}

bool KeyListOverlay::eventFilter(QObject* watched, QEvent* e) {
    // A hidden overlay is skipped, since showKeys fits it again anyway.
    if (watched == parentWidget() && e->type() == QEvent::Resize && isVisible()) {
        setGeometry(parentWidget()->rect());
        arrange();
    }
    // The window still has to handle its own resize, so the event is never held back.
    return false;
}

}  // namespace zelk
