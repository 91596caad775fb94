/*
 * Shows one of three things in a floating panel: a dictionary entry, a list of nearby headwords,
 * or the meaning of an annotation. Lookups, annotations and a pick from the list set annotation_
 * and offset_, then call refreshText(). One routine, walkText(), lays out the text for both
 * measuring and painting: refreshText() runs it without a painter to set the arrows, and the text
 * box runs it again with one when it repaints. Both runs must advance alike, or the arrows would
 * not match what is drawn.
 */
#include "textdisplay/DictPanel.h"

#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QToolButton>
#include <algorithm>

#include "common/Gbk.h"
#include "textdisplay/TextPainter.h"
#include "textdisplay/XSampa.h"

namespace zelk {

namespace {

constexpr int kBoxLeft = 4, kBoxTop = 24;
constexpr int kArrowSize = 12;
// 4 + 220 + 1 = 225, so a 12-pixel arrow ends at 237, inside the 240-pixel panel.
constexpr int kArrowLeft = kBoxLeft + kDictBoxWidth + 1;
constexpr int kPhoneticPixels = 17;  // IPA looks large beside 19-px Song at the same size
const RunFont kEntryFont{kPaneFontHeight, 0, 0};  // face 0: "宋体"

QString fromGbk(std::string_view gbk) { return QString::fromStdString(gbkToUtf8(gbk)); }

}  // namespace

// PaintBoxDict: paints through the panel, which owns the text and its offset.
class DictTextBox : public QWidget {
public:
    explicit DictTextBox(DictPanel* panel) : QWidget(panel), panel_(panel) {}

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter painter(this);
        painter.setClipRegion(e->region());
        painter.setPen(Qt::black);
        painter.setBackgroundMode(Qt::TransparentMode);
        panel_->walkText(&painter);
    }

private:
    DictPanel* panel_;
};

DictPanel::DictPanel(Dictionary* dictionary, QWidget* form)
    : QFrame(form), dictionary_(dictionary), metrics_(std::make_unique<FontMetrics>()) {
    setObjectName("PanelDict");
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xF2));
    setPalette(pal);
    setFixedSize(kDictPanelWidth, kDictPanelHeight);

    label_ = new QLabel(this);
    label_->setObjectName("LabelDict");
    QFont lf(QString::fromUtf8("宋体"));
    lf.setPixelSize(14);
    lf.setBold(true);
    lf.setUnderline(true);
    label_->setFont(lf);
    QPalette lp = label_->palette();
    lp.setColor(QPalette::WindowText, QColor(255, 0, 0));
    label_->setPalette(lp);
    label_->setGeometry(kBoxLeft, 4, kDictBoxWidth, 17);

    box_ = new DictTextBox(this);
    box_->setObjectName("PaintBoxDict");
    box_->setGeometry(kBoxLeft, kBoxTop, kDictBoxWidth, kDictBoxHeight);

    list_ = new QListWidget(this);
    list_->setObjectName("ListBoxDict");
    // Lies over the same spot as the text box; the show functions hide one whenever they show the
    // other.
    list_->setGeometry(kBoxLeft, kBoxTop, kDictListWidth, kDictListHeight);
    // Two columns filled top to bottom, as the designed list box.
    list_->setFlow(QListView::TopToBottom);
    list_->setWrapping(true);
    list_->setResizeMode(QListView::Adjust);
    // (225 - 4) / 2 = 110 pixels wide and 13 high, so two columns of six whole rows fit in the 225
    // x 90 list.
    list_->setGridSize(QSize((kDictListWidth - 4) / 2, kDictListItemHeight + 2));
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont itemFont(QString::fromUtf8("Times New Roman"));
    itemFont.setPixelSize(kDictListItemHeight + 1);
    list_->setFont(itemFont);
    list_->hide();
    // Rows are added in the order of the dictionary's nearby list, so the row number serves as the
    // index into it.
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { chooseNearby(list_->row(item)); });

    up_ = new QToolButton(this);
    up_->setObjectName("ArrowUpDict");
    up_->setArrowType(Qt::UpArrow);
    up_->setAutoRaise(true);
    up_->setGeometry(kArrowLeft, kBoxTop, kArrowSize, kArrowSize);
    up_->hide();
    down_ = new QToolButton(this);
    down_->setObjectName("ArrowDownDict");
    down_->setArrowType(Qt::DownArrow);
    down_->setAutoRaise(true);
    down_->setGeometry(kArrowLeft, kBoxTop + kDictBoxHeight - kArrowSize, kArrowSize, kArrowSize);
    down_->hide();
    connect(up_, &QToolButton::clicked, this, &DictPanel::scrollUp);
    connect(down_, &QToolButton::clicked, this, &DictPanel::scrollDown);

    hide();
}

DictPanel::~DictPanel() = default;

QWidget* DictPanel::textBox() const { return box_; }

// Without a dictionary or an index the panel is left as it is, neither moved nor shown. Otherwise
// the dictionary keeps the outcome of the lookup, and showLookupResult() reads the entry or the
// nearby list back from it.
int DictPanel::lookupAt(std::string_view word, QPoint formPoint) {
    if (!dictionary_) return kLookupNoIndex;
    const int result = dictionary_->LookupWord(word);
    if (result == kLookupNoIndex) return result;
    placeAt(formPoint);
    showLookupResult(result);
    return result;
}

// The index must be above 0, since 0 means dictionary mode and the meaning would not be drawn. The
// label is set here because refreshText() sets it only in dictionary mode.
void DictPanel::showAnnotationAt(int index, std::string meaningGbk, QPoint formPoint) {
    placeAt(formPoint);
    raise();
    list_->hide();
    offset_ = 0;
    annotation_ = index;
    annotationText_ = std::move(meaningGbk);
    label_->setText(QString::fromUtf8("中文大意:"));
    show();
    box_->show();
    refreshText();
}

void DictPanel::placeAt(QPoint p) {
    int x = p.x() + kDictPanelGap, y = p.y() + kDictPanelGap;
    if (QWidget* form = parentWidget()) {
        // Keep the whole panel inside the window; a panel pushed off the
        // bottom edge could not be read or closed.
        x = std::max(0, std::min(x, form->width() - width()));
        y = std::max(0, std::min(y, form->height() - height()));
    }
    move(x, y);
}

void DictPanel::showLookupResult(int result) {
    raise();
    show();
    // Leaves annotation mode before refreshText(), which would otherwise lay out the previous
    // annotation's text.
    annotation_ = 0;
    if (result == kLookupFound) {
        list_->hide();
        offset_ = 0;
        box_->show();
        refreshText();
        return;
    }
    // The arrows belong to the text box, and refreshText() is not called on this path to hide
    // them.
    up_->hide();
    down_->hide();
    box_->hide();
    list_->clear();
    if (dictionary_)
        for (const DictIndexEntry& e : dictionary_->nearbyList()) list_->addItem(fromGbk(e.headword));
    list_->show();
    label_->setText(QString::fromUtf8("词典中无该词, 相关词汇如下:"));
}

void DictPanel::chooseNearby(int i) {
    // The sign is checked before the cast, which would turn -1 into a huge index. If the
    // dictionary refuses the choice, the list stays up.
    if (!dictionary_ || i < 0 || !dictionary_->chooseNearby(static_cast<std::size_t>(i))) return;
    showLookupResult(kLookupFound);
}

void DictPanel::scrollDown() {
    // Moves 80 of the box's 100 pixels, so 20 pixels of the old view stay visible. There is no
    // lower limit here; the down arrow is hidden when the walk finds nothing further below.
    offset_ -= kDictBoxHeight - 20;
    refreshText();
}

void DictPanel::scrollUp() {
    // Never above 0, so the text cannot be pulled down from the top edge.
    offset_ = std::min(0, offset_ + (kDictBoxHeight - 20));
    refreshText();
}

void DictPanel::refreshText() {
    if (annotation_ == 0 && dictionary_) label_->setText(fromGbk(dictionary_->currentEntry().headword));
    const TextWalk walk = walkText(nullptr);
    // No text can be had from the dictionary, so the panel closes again even if the caller has
    // just shown it.
    if (walk.noLibrary) {
        hide();
        return;
    }
    up_->setVisible(walk.up);
    down_->setVisible(walk.down);
    // Repaints with the offset just measured.
    box_->update();
}

DictPanel::TextWalk DictPanel::walkText(QPainter* painter) const {
    TextWalk walk;
    walk.up = offset_ < 0;
    const int boxHeight = kDictBoxHeight;
    if (annotation_ > 0) {
        WrapCursor c{0, offset_};
        wrapTextOut(painter, c, kDictBoxWidth, true, 2, annotationText_, *metrics_, kEntryFont);
        // The cursor stopping at 90 or lower in the 100-pixel box counts as more text below.
        walk.down = c.y >= boxHeight - 10;
        return walk;
    }
    if (!dictionary_) {
        walk.noLibrary = true;
        return walk;
    }
    const auto lines = dictionary_->currentEntryLines();
    if (!lines) {
        walk.noLibrary = true;
        return walk;
    }
    const int lineHeight = metrics_->height(kEntryFont);
    // Starts above the box when scrolled. Lines before the visible part are still walked, because
    // their heights place the ones that follow.
    int y = offset_;
    for (const std::string& line : *lines) {
        // A line due at -12 starts at 0 instead, and everything after it moves down by 12. One
        // starting at -16 or higher up keeps its place and is clipped.
        if (y >= -15 && y <= -1) y = 0;  // a line cut at the top is shown whole
        // A line that would start in the last 10 pixels is left for the next scroll, and the walk
        // ends there.
        if (y >= boxHeight - 10) {
            walk.down = true;
            return walk;
        }
        if (isPhoneticLine(line)) {
            if (painter) {
                QFont f(QString::fromUtf8(kPhoneticFamily));
                f.setPixelSize(kPhoneticPixels);
                painter->setFont(f);
                QFontMetrics fm(f);
                // drawText takes the baseline, and this centres the phonetic font in the entry's
                // line height: with height 20, ascent 14 and descent 4 the baseline is at y + 15,
                // leaving 1 pixel above and below.
                painter->drawText(QPoint(0, y + (lineHeight + fm.ascent() - fm.descent()) / 2),
                                  xsampaToIpa(line));
            }
            // Outside the painter check, so that measuring advances as painting does. A
            // transcription takes one line and is not wrapped.
            y += lineHeight;
        } else {
            WrapCursor c{0, y};
            wrapTextOut(painter, c, kDictBoxWidth, true, 0, line, *metrics_, kEntryFont);
            // The entry line may have wrapped, so the next one continues from where the cursor
            // ended.
            y = c.y;
        }
        y += 2;
    }
    return walk;
}

}  // namespace zelk
