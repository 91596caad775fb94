#include "modes/ListenPickScreen.h"

#include <QLabel>

#include "controls/StiButton.h"
#include "controls/StiScrollbar.h"
#include "modes/ScreenSupport.h"
#include "textdisplay/LanguageSwitches.h"
#include "textdisplay/SubtitlePanes.h"
#include "textdisplay/TextHitTest.h"
#include "textdisplay/TextLayout.h"
#include "textdisplay/TextPainter.h"

namespace zelk {

namespace {

constexpr int kScreen = 3;
constexpr const char* kHintIdle = "请点击“开始”按钮开始听辨句子。";
constexpr const char* kHintAsk = "请在下面字幕上点选您所听到的句子";
constexpr const char* kHintRight = "正确";
constexpr const char* kHintMiss = "不对，请再听一遍，然后点选您听到的句子。";

}  // namespace

ListenPickScreen::ListenPickScreen(ModeEngine& engine) : QuestionScreen(engine, kScreen) {
    QWidget* p = panel();
    if (!p || !hint_) return;
    hint_->setGeometry(10, 8, 512, 22);
    // PbDisplay_3, StiScrollbar_3 and the switches Sti_English_3 / Sti_Chinese_3.
    panes_ = new SubtitlePanes(p, kScreen, engine.layout(), engine.text());
    reportShownLanguages(*this, *panes_);
    connect(panes_, &SubtitlePanes::displayBoxPressed, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers, QPoint at) { displayPressed(b, at); });
    right_->raise();
}

QWidget* ListenPickScreen::PbDisplay_3() const { return panes_ ? panes_->displayBox() : nullptr; }
TStiScrollbar* ListenPickScreen::StiScrollbar_3() const { return panes_ ? panes_->scrollBar() : nullptr; }
bool ListenPickScreen::displaysChinese() const { return panes_ && panes_->flags().chinese; }
int ListenPickScreen::scrollOffset() const { return engine().text().scrollOffset[displaysChinese() ? 1 : 0]; }

void ListenPickScreen::enter() {
    if (!panes_) return;
    QuestionScreen::enter();
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(19);
    panes_->displayBox()->setFont(font);
    enterPanes(*this, *panes_, true);  // exactly one language; the 550-wide layout
    placeChart(263);
    setHint(kHintIdle);
    panes_->displayBox()->show();
    panes_->refresh();
}

void ListenPickScreen::screenLights() {
    if (!panes_) return;
    const bool chinese = lessonHasChinese(host().lesson());
    panes_->englishSwitch()->setEnabled(chinese);
    panes_->chineseSwitch()->setEnabled(chinese);
}

void ListenPickScreen::afterStop() {
    if (panes_) panes_->refresh();
}

// ---- Questions ---------------------------------------------------------------------------

void ListenPickScreen::StiStartClick() {
    if (!panes_) return;
    host().setRunActive(true);
    engine().text().runActive = true;
    setTimer4(false);
    askNext();
    host().refreshScreenButtons(kScreen);
}

void ListenPickScreen::nextQuestion() { askNext(); }

void ListenPickScreen::askNext() {
    // The last answer's red goes: the text gives nothing away.
    for (Pane p : {PaneEnglish, PaneChinese}) panes_->show(p).colours.clear();
    const bool asked = pickQuestion();
    if (asked) scrollAtRandom();
    right_->hide();
    setHint(asked ? kHintAsk : "");
    panes_->refresh();
    if (!asked) host().refreshScreenButtons(kScreen);
}

// So that the question sentence is not always in the same place.
void ListenPickScreen::scrollAtRandom() {
    TStiScrollbar* bar = panes_->scrollBar();
    if (!bar || bar->isHidden()) return;
    const Pane pane = displaysChinese() ? PaneChinese : PaneEnglish;
    const int first = engine().layout().firstRun(question_.sentence, pane);
    if (first < 1) return;
    const int y = engine().layout().pane(pane).run(first).y;
    bar->setPosition(y / kScrollStep - 1 - questionRandom().below(7));
}

std::int32_t ListenPickScreen::keyOf(int pane) const {
    const std::int32_t key = engine().playFromPos();
    if (pane != PaneChinese) return key;
    // Chinese timing: the Chinese runs carry their own start.
    const int first = engine().layout().firstRun(question_.sentence, PaneChinese);
    return first >= 1 ? engine().layout().pane(PaneChinese).run(first).start : key;
}

bool ListenPickScreen::hitQuestion(QPoint at) const {
    const Pane pane = displaysChinese() ? PaneChinese : PaneEnglish;
    const PaneLayout& p = engine().layout().pane(pane);
    const int first = engine().layout().firstRun(question_.sentence, pane);
    if (first < 1) return false;
    const std::int32_t key = keyOf(pane);
    for (int k = first; k <= p.runCount() && p.run(k).start == key; ++k)
        if (p.run(k).contains(at.x(), at.y())) return true;
    return false;
}

std::optional<QPoint> ListenPickScreen::questionPoint() const {
    const Pane pane = displaysChinese() ? PaneChinese : PaneEnglish;
    const int first = engine().layout().firstRun(question_.sentence, pane);
    if (first < 1) return std::nullopt;
    const TextRun& r = engine().layout().pane(pane).run(first);
    return QPoint(r.x + 2, r.y + 2);
}

void ListenPickScreen::displayPressed(Qt::MouseButton button, QPoint at) {
    if (button != Qt::LeftButton || !host().runActive() || host().modeState() != kQuestionOpen) return;
    if (question_.sentence < 1) return;
    if (hitQuestion(at)) {
        engine().setSentenceRange(engine().playFromPos(), engine().playToPos());
        engine().recomputeBytesPerChar();
        setHint(kHintRight);
        right_->show();
        host().setModeState(kQuestionAnswered);
        countAnswer();
        engine().AwardPoints(2 + (host().showEnglish() ? 0 : 2) + (UseOwnVoice() ? 2 : 0));
        panes_->highlightCurrent();
    } else {
        // A miss is told: the sentence plays again and the learner may click once more.
        setHint(kHintMiss);
    }
    if (engine().text().currentSentenceStart >= 0)
        panes_->recolourSentence(engine().text().currentSentenceStart, kCurrentSentenceColour);
    setTimer4(false);
    stopAudio();
    playQuestion();
}

bool ListenPickScreen::onWheel(int steps) { return panes_ && panes_->scrollBySteps(steps); }

}  // namespace zelk
