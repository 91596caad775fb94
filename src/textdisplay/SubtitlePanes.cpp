/*
 * Builds the boxes, bar and switches of one text screen and keeps them in step with the display
 * flags. A switch press computes new flags; the pair screens are then laid out afresh, while the
 * single display box swaps to a pane that arrange laid out earlier. Whatever moves the bar ends in
 * onBarChanged, which turns its position into the one offset shared by the state and the boxes.
 * Recoloured sentences and the fill live in show_, the current sentence in the shared state, and
 * the boxes draw from both.
 */
#include "textdisplay/SubtitlePanes.h"

#include <QLabel>
#include <QPixmap>

#include "controls/SkinPainter.h"
#include "controls/SkinButton.h"
#include "controls/SkinScrollBar.h"
#include "textdisplay/DictPanel.h"

namespace zelk {

namespace {

struct PairGeometry {
    QRect english, chinese;
    QPoint bar;
    QRect separator;
};

// The designed places on the screens' panels. The tall layout only makes
// the boxes higher; lefts, tops and widths stay.
PairGeometry pairGeometry(int screen, bool tall) {
    // Screen 6 has its own measures; screen 1 takes the last two sets. There the Chinese box ends
    // at 335 + 220 = 555, exactly where the bar begins.
    if (screen == 6) {
        if (tall) return {QRect(6, 4, 289, 485), QRect(336, 4, 217, 485), QPoint(555, 5), QRect(319, 4, 1, 485)};
        return {QRect(6, 4, 289, 317), QRect(336, 4, 217, 318), QPoint(555, 5), QRect(319, 4, 1, 317)};
    }
    if (tall) return {QRect(6, 4, 300, 499), QRect(335, 4, 220, 499), QPoint(555, 5), QRect(319, 4, 1, 499)};
    return {QRect(6, 4, 300, 331), QRect(335, 4, 220, 331), QPoint(555, 5), QRect(319, 4, 1, 328)};
}

QRect displayGeometry(int screen, bool tall) {
    // Screen 3 starts 27 pixels lower and is 27 pixels less high, so the bottom edge is the same
    // on all three screens: 31 + 231 = 4 + 258 = 262, or 430 in the tall layout.
    if (screen == 3) return QRect(6, 31, 550, tall ? 399 : 231);
    return QRect(6, 4, 550, tall ? 426 : 258);
}

const char* displayName(int screen) {
    switch (screen) {
    case 3: return "PbDisplay_3";
    // Object names are compared with regard to case, so the capital B has to stay for a lookup by
    // this name to succeed.
    case 7: return "PBDisplay_7";
    default: return "PbDisplay_8";
    }
}

// The switches: first and second toggle row.
QPoint englishSwitchPlace(bool tall) { return {516, tall ? 523 : 355}; }
// The tall layout moves both switches down by 168 pixels, as much as the English box of screen 1
// grows (331 to 499), and keeps them 20 pixels apart.
QPoint chineseSwitchPlace(bool tall) { return {516, tall ? 543 : 375}; }
// Equal to the width in displayGeometry; text laid out wider than that would run past the edge of
// the box.
constexpr int kOnePaneWidth = 550;

// isHidden tells whether the widget itself was hidden. isVisible would also be false while the
// parent panel is not on screen, and the boxes would then count as switched off.
PaneBox boxOf(const QWidget* w) { return PaneBox{w->x(), w->y(), w->width(), w->height(), !w->isHidden()}; }

}  // namespace

SubtitlePanes::SubtitlePanes(QWidget* panel, int screen, TextLayout& layout, TextState& state)
    : QObject(panel), screen_(screen), layout_(layout), state_(state) {
    const QString n = QString::number(screen);
    bar_ = new SkinScrollBar(panel);
    bar_->setObjectName("StiScrollbar_" + n);
    skin::applyScrollSkin(*bar_, skin::ScrollStyle::Vertical, paneTrackLength(false));
    bar_->setSmallChange(1);
    bar_->hide();
    connect(bar_, &SkinScrollBar::changed, this, &SubtitlePanes::onBarChanged);

    englishSwitch_ = new SkinButton(panel);
    // The name has to be set before the skin is applied, because it is read back as the skin's
    // key.
    englishSwitch_->setObjectName("Sti_English_" + n);
    skin::applyButtonSkin(*englishSwitch_, englishSwitch_->objectName().toStdString());
    englishSwitch_->move(englishSwitchPlace(false));
    chineseSwitch_ = new SkinButton(panel);
    chineseSwitch_->setObjectName("Sti_Chinese_" + n);
    skin::applyButtonSkin(*chineseSwitch_, chineseSwitch_->objectName().toStdString());
    chineseSwitch_->move(chineseSwitchPlace(false));
    connect(englishSwitch_, &SkinButton::clicked, this, &SubtitlePanes::pressEnglish);
    connect(chineseSwitch_, &SkinButton::clicked, this, &SubtitlePanes::pressChinese);

    if (onePane()) makeOnePane(panel);
    else makePair(panel);
    for (Pane p : {PaneEnglish, PaneChinese}) {
        SubtitlePane* box = boxes_[p];
        if (!box) continue;
        // The box keeps a pointer into show_. Assigning new contents to the array, as enter does,
        // leaves the pointer valid.
        box->setShow(&show_[box->pane()]);
        // p is the slot in boxes_, not the language on view: the display box sits in the English
        // slot even while it shows Chinese.
        connect(box, &SubtitlePane::pressed, this,
                [this, p](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint w, QPoint pp) { onPressed(p, b, m, w, pp); });
        connect(box, &SubtitlePane::wheelSteps, this, [this](int steps) { scrollBySteps(steps); });
        if (screen_ == 1) connect(box, &SubtitlePane::hovered, this, [this](QPoint) { emit textHovered(); });
    }
    updateLights();
}

SubtitlePanes::~SubtitlePanes() = default;

void SubtitlePanes::makePair(QWidget* panel) {
    const PairGeometry g = pairGeometry(screen_, tall_);
    const QString n = QString::number(screen_);
    for (Pane p : {PaneEnglish, PaneChinese}) {
        auto* box = new SubtitlePane(layout_, state_, panel);
        box->setObjectName((p == PaneEnglish ? "PbEnglish_" : "PbChinese_") + n);
        box->setGeometry(p == PaneEnglish ? g.english : g.chinese);
        box->setPane(p);
        box->setHandCursorEnabled(screen_ == 1);
        boxes_[p] = box;
    }
    bar_->move(g.bar);
    separator_ = new QLabel(panel);
    separator_->setObjectName("ImgScbSep_" + n);
    separator_->setGeometry(g.separator);
    separator_->setPixmap(QPixmap::fromImage(skin::paintPaneSeparator(g.separator.height(), separator_->devicePixelRatioF())));
}

void SubtitlePanes::makeOnePane(QWidget* panel) {
    auto* box = new SubtitlePane(layout_, state_, panel);
    box->setObjectName(displayName(screen_));
    box->setGeometry(displayGeometry(screen_, tall_));
    // The Chinese slot stays null on these screens, which is why loops over boxes_ test for null.
    boxes_[PaneEnglish] = box;
    bar_->move(556, 5);
}

int SubtitlePanes::paneTrackLength(bool tall) { return tall ? skin::kPaneTrackTall : skin::kPaneTrackNormal; }

void SubtitlePanes::setTallScreen(bool tall) {
    // Besides saving work, the early return keeps the scroll position of the display box, which
    // arrange would set back to 0.
    if (tall == tall_) return;
    tall_ = tall;
    skin::applyScrollSkin(*bar_, skin::ScrollStyle::Vertical, paneTrackLength(tall_));
    englishSwitch_->move(englishSwitchPlace(tall_));
    chineseSwitch_->move(chineseSwitchPlace(tall_));
    if (onePane()) {
        displayBox()->setGeometry(displayGeometry(screen_, tall_));
    } else {
        // Only the heights are taken: lefts and widths are the flags' (arrange).
        const PairGeometry g = pairGeometry(screen_, tall_);
        boxes_[PaneEnglish]->resize(boxes_[PaneEnglish]->width(), g.english.height());
        boxes_[PaneChinese]->resize(boxes_[PaneChinese]->width(), g.chinese.height());
        separator_->setGeometry(g.separator);
        separator_->setPixmap(QPixmap::fromImage(skin::paintPaneSeparator(g.separator.height(), separator_->devicePixelRatioF())));
    }
    // The new height changes how much text fits, so the bar has to be sized again.
    arrange();
}

void SubtitlePanes::setFlags(const DisplayFlags& flags) {
    flags_ = flags;
    updateLights();
    arrange();
}

void SubtitlePanes::setLook(const LessonLook& look) {
    for (SubtitlePane* box : boxes_)
        if (box) box->setLook(look);
}

void SubtitlePanes::enter(const ScreenDisplayMemory& memory) {
    // hasChinese asks the lesson in the layout, so the lesson must be in place before the screen
    // is entered.
    flags_ = memory.restore(screen_, hasChinese());
    show_ = {};
    // arrange redraws the whole box, so a sentence remembered from an earlier visit needs no
    // repaint; from here on the present one is the last seen.
    lastCurrent_ = state_.currentSentenceStart;
    updateLights();
    arrange();
}

void SubtitlePanes::leave(ScreenDisplayMemory& memory) const { memory.store(screen_, flags_, hasChinese()); }

void SubtitlePanes::arrange() {
    // A new layout numbers the runs anew: a kept fill would point at other runs.
    for (PaneShow& s : show_) s.fill.clear();
    if (!onePane()) {
        PaneBox english = boxOf(boxes_[PaneEnglish]), chinese = boxOf(boxes_[PaneChinese]);
        ScrollBarState bar;
        // The boxes go in as plain numbers and the result is read back from the same variables, so
        // the widgets change only afterwards, in one go.
        arrangePanes(layout_, flags_, english, chinese, bar);
        for (Pane p : {PaneEnglish, PaneChinese}) {
            const PaneBox& b = p == PaneEnglish ? english : chinese;
            boxes_[p]->setGeometry(b.left, b.top, b.width, b.height);
            boxes_[p]->setVisible(b.visible);
        }
        applyBar(bar);
    } else {
        // Both languages are laid out whatever the flags say. The switches can then swap the pane
        // in sizeOnePaneBar without a new layout.
        layout_.layoutPane(PaneEnglish, kOnePaneWidth);
        layout_.layoutPane(PaneChinese, kOnePaneWidth);
        // sizeOnePaneBar carries the bar's position over, so going back to the top has to happen
        // before it.
        bar_->setPosition(0);
        sizeOnePaneBar();
        displayBox()->setVisible(flags_.english || flags_.chinese);
    }
    onBarChanged();
    refresh();
}

void SubtitlePanes::sizeOnePaneBar() {
    SubtitlePane* box = displayBox();
    // Pane and PaneShow change together; otherwise the box would draw one language with the
    // colours and fill of the other.
    box->setPane(shownPane());
    box->setShow(&show_[shownPane()]);
    ScrollBarState bar;
    bar.position = bar_->position();
    sizeScrollBarForPane(layout_, shownPane(), flags_.english || flags_.chinese, boxOf(box), bar);
    applyBar(bar);
}

void SubtitlePanes::applyBar(const ScrollBarState& bar) {
    if (bar.visible) {
        bar_->setParams(bar.position, bar.max, 0);
        bar_->setLargeChange(bar.largeChange);
        bar_->setSmallChange(bar.smallChange);
    } else {
        bar_->setPosition(0);
    }
    // Visibility comes before onBarChanged, which takes offset 0 for a hidden bar. The other way
    // round, the offset would follow the bar's former visibility.
    bar_->setVisible(bar.visible);
    onBarChanged();
}

void SubtitlePanes::onBarChanged() {
    // Paint pane: the offset is position x 12 while the bar shows, else 0.
    const int offset = bar_->isHidden() ? 0 : bar_->position() * kScrollStep;
    // One bar serves both panes, so both get the same offset, replacing what highlightCurrent may
    // have set for them separately.
    state_.scrollOffset = {offset, offset};
    for (SubtitlePane* box : boxes_)
        if (box && layout_.pane(box->pane()).runCount() > 0) box->setOffset(offset);
}

void SubtitlePanes::updateLights() {
    englishSwitch_->setActiveLight(flags_.english);
    chineseSwitch_->setActiveLight(flags_.chinese);
    chineseSwitch_->setEnabled(hasChinese());
    // Only the pair screens have a separator, and it makes sense only between two shown panes.
    if (separator_) separator_->setVisible(flags_.english && flags_.chinese);
}

// What either switch does once the flags are set: with one pane the display
// box shows while the pressed pane is on (always on screen 3), two panes are
// arranged anew.
void SubtitlePanes::afterSwitch(const DisplayFlags& old, Pane pressed) {
    updateLights();
    if (!onePane()) {
        arrange();
    } else if (screen_ == 3 || (pressed == PaneEnglish ? flags_.english : flags_.chinese)) {
        // No layout is needed here: arrange has prepared both languages, and the bar keeps its
        // position across the change as far as the new pane allows.
        sizeOnePaneBar();
        displayBox()->show();
        refresh();
    } else {
        displayBox()->hide();
    }
    // Sent last, when boxes and lights already match the flags. A press that leaves both flags as
    // they were sends nothing.
    if (!(old.english == flags_.english && old.chinese == flags_.chinese)) emit displayChanged(flags_);
}

void SubtitlePanes::pressEnglish() {
    const DisplayFlags old = flags_;
    if (screen_ == 3) {
        flags_ = pressListenSwitch(flags_);
    } else if (onePane()) {
        flags_ = pressExclusive(flags_, PaneEnglish);
    } else {
        // On screen 6 the Chinese pane counts as available whatever the button's state; on screen
        // 1 the button decides, which updateLights enables only for a lesson with Chinese.
        const bool chineseEnabled = screen_ != 1 || chineseSwitch_->isEnabled();
        flags_ = pressEnglishPair(flags_, pictureLesson(), chineseEnabled);
    }
    afterSwitch(old, PaneEnglish);
}

void SubtitlePanes::pressChinese() {
    const DisplayFlags old = flags_;
    if (screen_ == 3) flags_ = pressListenSwitch(flags_);
    else if (onePane()) flags_ = pressExclusive(flags_, PaneChinese);
    else flags_ = pressChinesePair(flags_, pictureLesson());
    afterSwitch(old, PaneChinese);
}

bool SubtitlePanes::scrollBySteps(int steps) {
    // A hidden bar means offset 0 for the text, so there is nothing to scroll and the caller
    // learns that by false.
    if (!(flags_.english || flags_.chinese) || bar_->isHidden()) return false;
    const std::int32_t before = bar_->position();
    bar_->setPosition(before + steps);
    // The position is read back instead of trusting the request, so a step that leaves the bar
    // where it was returns false.
    return bar_->position() != before;
}

void SubtitlePanes::refresh() {
    for (SubtitlePane* box : boxes_)
        if (box) box->update();
}

void SubtitlePanes::repaintFromState() {
    for (PaneShow& s : show_) {
        s.colours.clear();
        s.fill.clear();
    }
    refresh();
}

void SubtitlePanes::refreshCurrent() {
    for (SubtitlePane* box : boxes_) {
        if (!box) continue;
        // The former sentence has to lose its red and the new one gain it, so both areas are
        // redrawn. lastCurrent_ moves on only after the loop, because both boxes need the old
        // value.
        box->repaintSentence(lastCurrent_);
        box->repaintSentence(state_.currentSentenceStart);
    }
    lastCurrent_ = state_.currentSentenceStart;
}

void SubtitlePanes::highlightCurrent() {
    std::array<int, 2> heights{};
    // The function called below takes one height for each language; the single display box serves
    // for either.
    if (onePane()) heights = {displayBox()->height(), displayBox()->height()};
    else heights = {boxes_[PaneEnglish]->height(), boxes_[PaneChinese]->height()};
    const HighlightResult r = zelk::highlightCurrent(layout_, state_, flags_, heights);
    // Highlighting draws the sentence red over whatever colour an earlier
    // sentence change or click left on it.
    for (PaneShow& s : show_) s.forgetColour(state_.currentSentenceStart);
    // The bar is moved first, then onBarChanged writes its position back as the offset of both
    // panes. With a hidden bar the offset goes back to 0, whatever was computed for the sentence.
    if (r.barChanged && !bar_->isHidden()) bar_->setPosition(r.barPosition);
    onBarChanged();
    refreshCurrent();
}

void SubtitlePanes::recolourSentence(std::int32_t start, const QColor& colour) {
    for (Pane p : {PaneEnglish, PaneChinese}) {
        if (!(p == PaneEnglish ? flags_.english : flags_.chinese)) continue;  // a hidden pane is not drawn
        // Boxes are matched by the pane they show, not by slot, so this also reaches a display box
        // that is showing Chinese.
        if (show_[p].recolour(start, colour))
            for (SubtitlePane* box : boxes_)
                if (box && box->pane() == p) box->repaintSentence(start);
    }
}

void SubtitlePanes::progressFill(std::int32_t t) {
    // The fill is kept for the English pane alone, and a display box showing Chinese is not
    // repainted. It starts from state_.firstRunOfCurrent, so the current sentence must have been
    // set up before.
    show_[PaneEnglish].fill = zelk::progressFill(layout_, state_, t);
    for (SubtitlePane* box : boxes_)
        if (box && box->pane() == PaneEnglish) box->repaintSentence(state_.currentSentenceStart);
}

void SubtitlePanes::clearFill() {
    // With no fill there is nothing to wipe off, and the repaints are saved.
    if (show_[PaneEnglish].fill.empty()) return;
    show_[PaneEnglish].fill.clear();
    refreshCurrent();
    for (SubtitlePane* box : boxes_)
        if (box && box->pane() == PaneEnglish) box->repaintSentence(state_.currentSentenceStart);
}

// Finds a sentence by its audio start and gives its number counted from 1, or 0 when no lesson is
// open or no start matches. Among equal starts the first wins.
int SubtitlePanes::sentenceNumberOf(std::int32_t start) const {
    const OpenLesson* lesson = layout_.lesson();
    if (!lesson) return 0;
    for (std::size_t i = 0; i < lesson->sentences.size(); ++i)
        if (lesson->sentences[i].start == start) return static_cast<int>(i) + 1;
    return 0;
}

void SubtitlePanes::onPressed(Pane boxPane, Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint widgetPos,
                              QPoint panePoint) {
    // Three rule sets follow: the one-pane screens pass the press on, screen 6 uses the dictionary
    // alone, and screen 1 picks sentences. The order matters, since the code after the screen 6
    // branch may assume screen 1.
    SubtitlePane* box = boxes_[boxPane];
    if (onePane()) {
        emit displayBoxPressed(button, mods, panePoint);
        return;
    }
    if (screen_ == 6) {  // role-play: only the dictionary
        if (button != Qt::LeftButton && boxPane == PaneEnglish) {
            rightClick(box, widgetPos, panePoint, false);
        } else {
            if (dict_) dict_->hide();
            emit otherPanelsClosing();
        }
        return;
    }
    if (button != Qt::LeftButton) {
        if (boxPane == PaneEnglish) rightClick(box, widgetPos, panePoint, true);
        return;
    }
    if (boxPane == PaneChinese && !flags_.chinese) return;
    if (dict_) dict_->hide();
    emit otherPanelsClosing();
    // The current sentence goes black while the click is decided; whatever
    // is current afterwards is drawn from the state again.
    const std::int32_t old = state_.currentSentenceStart;
    const QColor black = kTextColour;
    recolourSentence(old, black);
    const Pane pane = box->pane();
    const bool shiftOnly = (mods & Qt::ShiftModifier) && !(mods & (Qt::ControlModifier | Qt::AltModifier));
    // Removes the black override from the old sentence in both panes. It runs before the closing
    // signals, so their receivers find colours that follow the state, even when the same sentence
    // was clicked again.
    auto dropOverride = [this, old] {
        for (PaneShow& s : show_) s.forgetColour(old);
        refreshCurrent();
    };
    // hitSentence has already made the clicked sentence current when it returns true, so its
    // number can be looked up from the state.
    if (shiftOnly && hitSentence(layout_, pane, panePoint.x(), panePoint.y(), state_)) {
        const int n = sentenceNumberOf(state_.currentSentenceStart);
        emit resumeSentenceChosen(n);
        const OpenLesson* lesson = layout_.lesson();
        // n above 0 also proves that a lesson is open, which makes the access through the pointer
        // below valid. A sentence without an English run, with kind 16 or more, or without length
        // falls through to the ordinary click.
        if (n > 0 && layout_.firstRun(n, PaneEnglish) > 0) {
            const Sentence& s = lesson->sentences[static_cast<std::size_t>(n - 1)];
            if (s.kind < 16 && s.length > 0) {
                dropOverride();
                emit followReadingRequested(n);
                return;
            }
        }
    }
    if (hitSentence(layout_, pane, panePoint.x(), panePoint.y(), state_)) {
        dropOverride();
        emit sentenceClicked(state_.playFrom, state_.playTo);
        return;
    }
    dropOverride();  // nothing under the point: the current sentence is red again
}

void SubtitlePanes::rightClick(SubtitlePane* box, QPoint widgetPos, QPoint panePoint, bool annotations) {
    if (!dict_ || !dict_->parentWidget()) return;
    // The click is in box coordinates, while the panel is placed in those of its own parent. The
    // two may have different parents, so the point goes by way of the screen.
    const QPoint formPoint = dict_->parentWidget()->mapFromGlobal(box->mapToGlobal(widgetPos));
    if (annotations) {
        // Annotations are numbered from 1 and 0 means none, hence k - 1 as the index. Without a
        // usable annotation the click goes on to the word lookup.
        const int k = hitAnnotation(layout_, PaneEnglish, panePoint.x(), panePoint.y());
        if (k > 0 && k <= static_cast<int>(layout_.annotations().size())) {
            dict_->showAnnotationAt(k, layout_.annotations()[static_cast<std::size_t>(k - 1)], formPoint);
            return;
        }
    }
    const std::string word = hitWord(layout_, panePoint.x(), panePoint.y());
    if (!word.empty()) dict_->lookupAt(word, formPoint);
}

}  // namespace zelk
