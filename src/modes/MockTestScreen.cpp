#include "modes/MockTestScreen.h"

#include <QCoreApplication>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include "audio/VoiceHost.h"
#include "modes/ScreenSupport.h"
#include "modes/TestPaperView.h"

namespace zelk {

namespace {

constexpr int kTimerMs = 500;
constexpr int kReplayPauseMs = 2000;

}  // namespace

MockTestScreen::MockTestScreen(ModeEngine& engine) : TestPaperScreen(engine, 9, 2, "Label_Timer5") {
    if (!view_) return;
    pause = [](int ms) {
        for (int waited = 0; waited < ms; waited += 100) {
            QCoreApplication::processEvents();
            QThread::msleep(100);
        }
        QCoreApplication::processEvents();
    };
    // Entering a test-paper lesson shows this panel without the engine's
    // enterScreen: the paper is laid out when the panel comes up in mode 9.
    onClick("Sti_Start_9", &MockTestScreen::StiStart9Click);
    onClick("Sti_Stop_9", &MockTestScreen::StiStop9Click);
    onClick("Sti_Handle_9", &MockTestScreen::StiHandle9Click);
    onClick("Sti_Ans_9", &MockTestScreen::StiAns9Click);
    placeLabel();
}

void MockTestScreen::enter() {
    started_ = false;
    if (view_) engine().run().PlaybackHalted = false;
    TestPaperScreen::enter();
}

bool MockTestScreen::keyAvailable() const {
    if (started_ || engine().host().modeState() == 3) return true;
    for (const std::string& a : session().submitted)
        if (!a.empty()) return true;
    return false;
}

void MockTestScreen::leave() { disableTimer(); }

void MockTestScreen::disableTimer() {
    if (QTimer* t = engine().host().timer(WindowTimer::AnswerClock)) t->stop();
}

void MockTestScreen::StiStart9Click() {
    if (!view_) return;
    ModeHost& h = engine().host();
    voice().stopAll();
    started_ = true;
    h.setRunActive(true);
    h.setModeState(1);
    TestSession& s = session();
    s.sync(h.lesson(), h.lessonRecord() && h.lessonRecord()->isTestPaper());
    s.currentQuestion = 1;
    s.clock = SectionClock{};
    engine().run().PlaybackHalted = false;
    s.clearAnswers();
    view_->clearBox();
    view_->refresh();
    view_->scrollToBox();
    refreshLights();
    label_->clear();
    s.clock.playbackBase = engine().playFromPos();
    engine().run().PlaybackBase = s.clock.playbackBase;
    voice().playRange(engine().playFromPos(), engine().playToPos());
    if (QTimer* t = h.timer(WindowTimer::AnswerClock)) {
        t->setInterval(kTimerMs);
        t->start();
    }
}

void MockTestScreen::onTimer(WindowTimer t) {
    if (t == WindowTimer::AnswerClock) Timer5();
}

void MockTestScreen::Timer5() {
    ModeHost& h = engine().host();
    const LessonRecord* r = h.lessonRecord();
    const OpenLesson* lesson = h.lesson();
    if (!view_ || !lesson || !r || !r->isTestPaper() || h.practiceMode() != 9) {
        disableTimer();
        if (label_) label_->clear();
        return;
    }
    TestSession& s = session();
    SectionClock& c = s.clock;
    c.halted = engine().run().PlaybackHalted;
    // Where the recording stands: while it plays, the reported position; once
    // it has run out, its end (the player then reports 0, which would hold
    // the last section open for ever).
    std::int32_t played = 0;
    const bool playing = voice().player() && voice().player()->Playing();
    if (playing) {
        voice().updatePlayPosition();
        played = voice().values().PlayPosition;
    } else if (!c.halted) {
        played = std::max(0, engine().playToPos() - c.playbackBase);
    }
    const ClockStep step =
        stepSectionClock(c, s.paper, lesson->sentences, r->lessonStart, r->lessonStart + r->lessonLength, played);
    auto commit = [&] {
        engine().run().PlaybackBase = c.playbackBase;
        engine().run().PlaybackHalted = c.halted;
    };
    switch (step.action) {
    case ClockAction::CountingDown:
        label_->setText(QString::fromStdString(countdownText(c.countdown)));
        return;
    case ClockAction::Finished:
        label_->clear();
        disableTimer();
        if (!s.paper.sections.empty()) StiHandle9Click();
        return;
    case ClockAction::Resume:
        label_->clear();
        if (step.playFromBase) {
            voice().playRange(c.playbackBase, engine().playToPos());
            view_->showSection(c.currentSection);  // the section now heard and answered
        }
        commit();
        return;
    case ClockAction::CloseSection:
        label_->clear();
        voice().stopAll();
        commit();
        return;
    case ClockAction::ReplaySection: {
        label_->clear();
        voice().stopAll();
        commit();
        const std::int32_t mark = c.sectionMark, base = c.playbackBase;
        pause(kReplayPauseMs);
        QTimer* t = h.timer(WindowTimer::AnswerClock);
        // A Stop or Submit during the pause has the last word.
        if (t && t->isActive() && s.clock.sectionMark == mark && s.clock.playbackBase == base)
            voice().playRange(base, engine().playToPos());
        return;
    }
    }
}

void MockTestScreen::StiHandle9Click() { submitPaper(); }

void MockTestScreen::StiStop9Click() {
    if (!view_) return;
    ModeHost& h = engine().host();
    h.setModeState(kStoppedState);
    voice().stopAll();
    disableTimer();
    h.setRunActive(false);
    erasePaper();
}

void MockTestScreen::StiAns9Click() {
    if (!view_) return;
    voice().stopAll();
    toggleKey();
}

}  // namespace zelk
