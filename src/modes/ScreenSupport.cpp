/*
 * Turns the shared flow effects into calls on the engine's host and voice, and gathers the steps
 * that pane screens repeat when they enter, halt, go idle or recolour a sentence. Whether a run is
 * on is held both by the host and by the text state, so haltRun sets both. Entering hands the
 * panes their look and layout height first, then the languages, and asks for the layout last.
 */
#include "modes/ScreenSupport.h"

#include <QTimer>

#include "common/WindowMessage.h"
#include "controls/SkinButton.h"
#include "modes/ModeEngine.h"
#include "platform/WaveDevice.h"
#include "textdisplay/SubtitlePanes.h"
#include "textdisplay/TextHitTest.h"
#include "waveform/StudyVoice.h"

namespace zelk {

void SharedEffects::operator()(const flow::SetState& e) const { screen.engine().host().setModeState(e.state); }
void SharedEffects::operator()(const flow::SetRunActive& e) const { screen.engine().host().setRunActive(e.on); }
void SharedEffects::operator()(const flow::PlayRange& e) const { screen.voice().playRange(e.from, e.to); }
void SharedEffects::operator()(const flow::StopVoice&) const { screen.voice().stopAll(); }
void SharedEffects::operator()(const flow::StartTimer& e) const {
    // A null timer from the host makes the effect a no-op.
    if (QTimer* t = screen.engine().host().timer(e.timer)) t->start();
}
void SharedEffects::operator()(const flow::StopTimer& e) const {
    if (QTimer* t = screen.engine().host().timer(e.timer)) t->stop();
}

// Callers check the message type first: the cast is unchecked and holds only where lParam carries
// a buffer's address.
const WaveBuffer* bufferOf(const WindowMessageEvent& m) { return reinterpret_cast<const WaveBuffer*>(m.lParam()); }

void enterPanes(ModeScreen& screen, SubtitlePanes& panes, bool oneLanguage) {
    ModeHost& h = screen.engine().host();
    if (const LessonRecord* r = h.lessonRecord()) panes.setLook(LessonLook{r->backgroundColour, r->pagePictureCount});
    // The screen's layout is known by now (the window took its screen first).
    panes.setTallScreen(h.tallScreen());
    DisplayFlags shown{h.showEnglish(), h.showChinese()};
    // Both on, {true, true}, becomes {true, false}; a single language stays as it is.
    if (oneLanguage && shown.english && shown.chinese) shown.chinese = false;
    ScreenDisplayMemory memory;
    memory.screens[static_cast<std::size_t>(screen.mode())] = shown;
    panes.enter(memory);
    if (oneLanguage) h.setShown(panes.flags().english, panes.flags().chinese);
    // The panes' own layout numbers the runs: the sentence records take its first runs.
    screen.engine().ensureLayout();
}

void haltRun(ModeEngine& engine) {
    engine.host().setRunActive(false);
    engine.text().runActive = false;
    engine.run().PlaybackHalted = true;
    engine.host().setModeState(kStoppedState);
    engine.voice().stopAll();
    engine.run().ChartState = 0;
}

void idleAtLessonStart(ModeEngine& engine) {
    const LessonRecord* r = engine.host().lessonRecord();
    engine.run().PlaybackBase = r ? r->lessonStart : 0;
    engine.run().PlaybackHalted = true;
    engine.text().currentSentenceStart = -1;
}

void reportShownLanguages(ModeScreen& screen, SubtitlePanes& panes, std::function<void(const DisplayFlags&)> then) {
    // With the screen as context object the connection ends when the screen is destroyed, so the
    // captured reference cannot dangle. Each call adds another connection, so a repeated call
    // would make the host hear a change twice.
    QObject::connect(&panes, &SubtitlePanes::displayChanged, &screen, [&screen, then = std::move(then)](DisplayFlags f) {
        screen.engine().host().setShown(f.english, f.chinese);
        if (then) then(f);
    });
}

void recolourCurrent(SubtitlePanes& panes, const TextState& text, const QColor& colour) {
    panes.clearFill();
    panes.recolourSentence(text.currentSentenceStart, colour);
}

void showSwitchesUnlessSong(SubtitlePanes& panes, const LessonRecord* record) {
    // A null record counts as no song, so the switches show.
    const bool song = record && record->isSong();
    panes.englishSwitch()->setVisible(!song);
    panes.chineseSwitch()->setVisible(!song);
}

}  // namespace zelk
