/*
 * Shows the lesson text in one language and lets the learner pick the question sentence in it with
 * the mouse. Presses and the start button go to flow_, which answers with effects. carryOut hands
 * the ones that concern the text to carryOutOwn, and that turns them into calls on panes_. The
 * engine's layout and text state are shared with the panes, so positions and scroll offsets are
 * read from there and not kept here.
 */
#include "modes/ListenPickScreen.h"

#include <QLabel>

#include "controls/SkinButton.h"
#include "controls/SkinScrollBar.h"
#include "modes/ScreenSupport.h"
#include "textdisplay/LanguageSwitches.h"
#include "textdisplay/SubtitlePanes.h"
#include "textdisplay/TextHitTest.h"
#include "textdisplay/TextLayout.h"
#include "textdisplay/TextPainter.h"

namespace zelk {

ListenPickScreen::ListenPickScreen(ModeEngine& engine) : QuestionScreen(engine, ModeListenPick) {
    QWidget* p = panel();
    // Without a panel or hint label panes_ stays null, and the null checks in the other methods
    // rest on that.
    if (!p || !hint_) return;
    hint_->setGeometry(10, 8, 512, 22);
    // PbDisplay_3, StiScrollbar_3 and the switches Sti_English_3 / Sti_Chinese_3.
    panes_ = new SubtitlePanes(p, ModeListenPick, engine.layout(), engine.text());
    reportShownLanguages(*this, *panes_);
    connect(panes_, &SubtitlePanes::displayBoxPressed, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers, QPoint at) { displayPressed(b, at); });
    // Qt stacks later siblings on top, so right_ has to be raised after the panes are built.
    right_->raise();
}

QWidget* ListenPickScreen::PbDisplay_3() const { return panes_ ? panes_->displayBox() : nullptr; }
SkinScrollBar* ListenPickScreen::StiScrollbar_3() const { return panes_ ? panes_->scrollBar() : nullptr; }
bool ListenPickScreen::displaysChinese() const { return panes_ && panes_->flags().chinese; }
// The text state keeps one offset for each language: slot 0 English, slot 1 Chinese. Without panes
// the English one is read.
int ListenPickScreen::scrollOffset() const { return engine().text().scrollOffset[displaysChinese() ? 1 : 0]; }

void ListenPickScreen::enter() {
    if (!panes_) return;
    QuestionScreen::enter();
    QFont font(QStringLiteral("Times New Roman"));
    // A pixel size keeps the text the same height whatever the display's DPI, which a point size
    // would not.
    font.setPixelSize(19);
    panes_->displayBox()->setFont(font);
    enterPanes(*this, *panes_, true);  // exactly one language; the 550-wide layout
    placeChart(263);
    panes_->displayBox()->show();
    // Comes last because the flow's effects may already redraw or scroll the panes prepared above.
    carryOut(flow_.entered());
}

void ListenPickScreen::screenLights() {
    if (!panes_) return;
    // A lesson without Chinese leaves nothing to switch to, so both switches go dead together.
    const bool chinese = lessonHasChinese(host().lesson());
    panes_->englishSwitch()->setEnabled(chinese);
    panes_->chineseSwitch()->setEnabled(chinese);
}

void ListenPickScreen::carryOutOwn(const QuestionFlow::Effect& effect) {
    using F = QuestionFlow;
    // The generic last handler takes the effects not listed here and does nothing. The typed
    // handlers win over it in overload resolution.
    std::visit(flow::Visit{
                   [&](const F::Redraw&) { panes_->refresh(); },
                   [&](const F::ClearAnswerColours&) {
                       // Both languages are cleared, not just the shown one, so that a switch of
                       // language cannot bring old colours back.
                       for (Pane p : {PaneEnglish, PaneChinese}) panes_->show(p).colours.clear();
                   },
                   [&](const F::ScrollAtRandom&) { scrollAtRandom(); },
                   [&](const F::RedSentence& e) { panes_->recolourSentence(e.start, kCurrentSentenceColour); },
                   [&](const flow::HighlightCurrent&) { panes_->highlightCurrent(); },
                   [](const auto&) {},
               },
               effect);
}

// ---- Questions ---------------------------------------------------------------------------

void ListenPickScreen::StiStartClick() {
    if (panes_) carryOut(flow_.startPressed(inputs()));
}

// So that the question sentence is not always in the same place.
void ListenPickScreen::scrollAtRandom() {
    SkinScrollBar* bar = panes_->scrollBar();
    if (!bar || bar->isHidden()) return;
    const Pane pane = displaysChinese() ? PaneChinese : PaneEnglish;
    const int first = engine().layout().firstRun(question().sentence, pane);
    if (first < 1) return;
    const int y = engine().layout().pane(pane).run(first).y;
    // A sentence 20 scroll steps down with a draw of 3 gives position 16, so it appears four steps
    // below the top edge.
    bar->setPosition(y / kScrollStep - 1 - questionRandom().below(7));
}

std::optional<QPoint> ListenPickScreen::questionPoint() const {
    const auto p = flow_.questionPoint(displaysChinese());
    if (!p) return std::nullopt;
    return QPoint(p->first, p->second);
}

void ListenPickScreen::displayPressed(Qt::MouseButton button, QPoint at) {
    // Presses of other buttons are passed on too, and the flow decides what they mean.
    carryOut(flow_.textPressed(inputs(), button == Qt::LeftButton, displaysChinese(), at.x(), at.y()));
}

bool ListenPickScreen::onWheel(int steps) { return panes_ && panes_->scrollBySteps(steps); }

}  // namespace zelk
