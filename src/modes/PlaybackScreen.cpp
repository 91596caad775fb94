#include "modes/PlaybackScreen.h"

#include <QTimer>
#include <QWidget>

#include "audio/VoiceHost.h"
#include "common/DateTime.h"
#include "common/WindowMessage.h"
#include "controls/StiButton.h"
#include "library/StudyRecords.h"
#include "modes/ScreenSupport.h"
#include "textdisplay/SubtitlePanes.h"
#include "textdisplay/TextHitTest.h"

namespace zelk {

PlaybackScreen::PlaybackScreen(ModeEngine& engine) : ModeScreen(engine, 1) {
    QWidget* panel = engine.host().panel(1);
    if (!panel) return;
    // The shell's placeholder switches give way to the panes' own.
    for (const char* name : {"Sti_English_1", "Sti_Chinese_1"})
        if (TStiButton* b = button(name)) shellSwitches_.push_back(b);
    panes_ = new SubtitlePanes(panel, 1, engine.layout(), engine.text());
    panes_->setDictPanel(engine.host().dictPanel());
    play_ = button("Sti_Play_1");
    stop_ = button("Sti_Stop_1");
    circle_ = button("Sti_Circle_1");
    if (play_) connect(play_, &TStiButton::clicked, this, &PlaybackScreen::StiPlay1Click);
    if (stop_) connect(stop_, &TStiButton::clicked, this, &PlaybackScreen::StiStop1Click);
    if (circle_) connect(circle_, &TStiButton::clicked, this, &PlaybackScreen::StiCircle1Click);
    connect(panes_, &SubtitlePanes::sentenceClicked, this, &PlaybackScreen::playClickedSentence);
    connect(panes_, &SubtitlePanes::resumeSentenceChosen, this,
            [this](int s) { this->engine().host().setResumeSentence(s); });
    connect(panes_, &SubtitlePanes::followReadingRequested, this, [this](int s) {
        ModeHost& h = this->engine().host();
        h.setResumeSentence(s);
        h.showStudyScreen(2);
        QWidget* follow = h.panel(2);
        if (auto* start = follow ? follow->findChild<TStiButton*>(QStringLiteral("Sti_Start_2")) : nullptr)
            emit start->clicked();
    });
    reportShownLanguages(*this, *panes_);
}

std::int32_t PlaybackScreen::lessonStart() const {
    const LessonRecord* r = engine().host().lessonRecord();
    return r ? r->lessonStart : 0;
}

std::int32_t PlaybackScreen::lessonEnd() const {
    const LessonRecord* r = engine().host().lessonRecord();
    return r ? r->lessonStart + r->lessonLength : 0;
}

void PlaybackScreen::enter() {
    if (!panes_) return;
    enterPanes(*this, *panes_, false);
    idleAtLessonStart(engine());
    stopEnabled_ = false;
    refreshLights();
}

void PlaybackScreen::leave() {
    if (ModeHost& h = engine().host(); h.timer(WindowTimer::PlaybackProgress)) h.timer(WindowTimer::PlaybackProgress)->stop();
}

// Stopped by the shell: back at the lesson start, the panes drawn from the state.
void PlaybackScreen::stopRun() {
    if (!panes_) return;
    engine().run().PlaybackBase = lessonStart();
    engine().run().SentenceCursor = 1;
    engine().run().PlaybackHalted = true;
    engine().text().runActive = false;
    stopEnabled_ = false;
    panes_->repaintFromState();
}

void PlaybackScreen::refreshLights() {
    const ModeHost& h = engine().host();
    for (TStiButton* b : shellSwitches_) b->hide();
    if (play_) {
        play_->setEnabled(true);
        play_->setActiveLight(!h.runActive());
    }
    if (stop_) stop_->setEnabled(stopEnabled_);
    if (circle_) {
        circle_->setEnabled(true);
        circle_->setActiveLight(engine().options().LoopPlayback);
    }
}

void PlaybackScreen::blackenCurrent() { recolourCurrent(*panes_, engine().text(), kTextColour); }

void PlaybackScreen::StiPlay1Click() {
    ModeHost& h = engine().host();
    ModeRun& run = engine().run();
    TextState& text = engine().text();
    h.setRunActive(!h.runActive());
    text.runActive = h.runActive();
    if (h.runActive()) {
        h.setModeState(0);
        text.currentSentenceStart = -1;
        text.nextChangePos = 0;  // the first tick locates the sentence
        text.playFrom = lessonStart();
        text.playTo = lessonEnd();
        voice().playRange(run.PlaybackBase, text.playTo);
        stopEnabled_ = true;
        run.PlaybackHalted = false;
    } else {
        voice().updatePlayPosition();
        const std::int32_t p = voice().values().PlayPosition;
        run.PlaybackBase += p - p % 4;  // resume on a whole sample pair
        run.PlaybackHalted = true;
        // A stray end message of the stopped range must not move the resume point.
        h.setModeState(kStoppedState);
        voice().stopAll();
    }
    refreshLights();
    if (QTimer* t = h.timer(WindowTimer::PlaybackProgress)) h.runActive() ? t->start() : t->stop();
    // Paused, the sentence heard stays red; resumed, nothing is current
    // until the first tick finds it again.
    panes_->repaintFromState();
}

void PlaybackScreen::StiStop1Click() {
    ModeHost& h = engine().host();
    engine().run().PlaybackBase = lessonStart();
    if (QTimer* t = h.timer(WindowTimer::PlaybackProgress)) t->stop();
    h.setRunActive(false);
    engine().text().runActive = false;
    stopEnabled_ = false;
    engine().run().PlaybackHalted = true;
    h.setModeState(kStoppedState);
    voice().stopAll();
    refreshLights();
    panes_->repaintFromState();  // the sentence heard last stays red
}

void PlaybackScreen::StiCircle1Click() {
    engine().options().LoopPlayback = !engine().options().LoopPlayback;
    refreshLights();
}

void PlaybackScreen::playClickedSentence(std::int32_t playFrom, std::int32_t playTo) {
    ModeHost& h = engine().host();
    if (QTimer* t = h.timer(WindowTimer::PlaybackProgress)) t->stop();
    // The hit made the clicked sentence current; keep it over the stop.
    const TextState kept = engine().text();
    h.setModeState(kStoppedState);
    voice().stopAll();
    engine().text() = kept;
    h.setModeState(0);
    h.setRunActive(true);
    panes_->highlightCurrent();
    engine().run().PlaybackBase = playFrom;
    voice().playRange(playFrom, playTo);
    engine().run().PlaybackHalted = false;
    stopEnabled_ = true;
    if (QTimer* t = h.timer(WindowTimer::PlaybackProgress)) t->start();
    refreshLights();
}

void PlaybackScreen::onTimer(WindowTimer t) {
    if (t == WindowTimer::PlaybackProgress) Timer1();
}

void PlaybackScreen::Timer1() {
    TextState& text = engine().text();
    voice().updatePlayPosition();
    const std::int32_t t = engine().run().PlaybackBase + voice().values().PlayPosition;
    if (t < text.nextChangePos) {
        if (text.currentSentenceStart >= 1 && panes_->englishBox()->isVisible()) panes_->progressFill(t);
        return;
    }
    blackenCurrent();
    locatePosition(engine().layout(), t, text);
    if (text.currentSentenceStart >= 0) sentenceMetrics(engine().layout(), text);
    panes_->highlightCurrent();
}

void PlaybackScreen::onMessage(const WindowMessageEvent& m) {
    if (m.number() == PlayDoneMessage) playDone();
}

void PlaybackScreen::playDone() {
    ModeHost& h = engine().host();
    ModeRun& run = engine().run();
    TextState& text = engine().text();
    const bool loop = engine().options().LoopPlayback;
    if (text.nextChangePos == lessonEnd()) {
        run.PlaybackBase = lessonStart();
        text.nextChangePos = lessonStart();
        if (!loop) stopEnabled_ = false;
    }
    blackenCurrent();
    text.currentSentenceStart = -1;
    if (!loop || run.PlaybackHalted) {
        if (StudyRecord* r = h.studyRecord()) AccountStudyTime(*r, now());
        if (QTimer* t = h.timer(WindowTimer::PlaybackProgress)) t->stop();
        h.setRunActive(false);
        text.runActive = false;
        refreshLights();
        panes_->refresh();
        return;
    }
    run.PlaybackBase = text.playFrom;
    text.nextChangePos = text.playFrom;
    voice().playRange(text.playFrom, text.playTo);
}

bool PlaybackScreen::onWheel(int steps) { return panes_ && panes_->scrollBySteps(steps); }

}  // namespace zelk
