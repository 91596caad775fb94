/*
 * Turns button clicks, pane clicks, progress ticks and the end-of-playback message into calls on
 * flow_, then carries out the effects it returns on the voice, the panes and the lights. flow_
 * decides what happens, and the widget work stays here. The lesson's span and the play position
 * are read fresh for the calls that need them, so flow_ holds no link to the host's record.
 * Without a host panel the constructor returns early and panes_ stays null, which enter, stopRun,
 * stepSentence, onTimer, onMessage and onWheel test before acting.
 */
#include "modes/PlaybackScreen.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "audio/VoiceHost.h"
#include "common/DateTime.h"
#include "common/WindowMessage.h"
#include "controls/SkinButton.h"
#include "library/StudyRecords.h"
#include "modes/ScreenSupport.h"
#include "review/ReviewService.h"
#include "textdisplay/SubtitlePanes.h"
#include "textdisplay/TextHitTest.h"
#include "textdisplay/TextPainter.h"

namespace zelk {

PlaybackScreen::PlaybackScreen(ModeEngine& engine)
    : ModeScreen(engine, 1), flow_(engine.run(), engine.text(), engine.options(), engine.layout()) {
    QWidget* panel = engine.host().panel(1);
    if (!panel) return;
    // The shell's placeholder switches give way to the panes' own.
    for (StudyControl c : {StudyControl::English, StudyControl::Chinese})
        if (SkinButton* b = control(c)) shellSwitches_.push_back(b);
    panes_ = new SubtitlePanes(panel, 1, engine.layout(), engine.text());
    panes_->setDictPanel(engine.host().dictPanel());
    play_ = control(StudyControl::Play);
    stop_ = control(StudyControl::Stop);
    circle_ = control(StudyControl::Circle);
    if (play_) connect(play_, &SkinButton::clicked, this, &PlaybackScreen::StiPlay1Click);
    if (stop_) connect(stop_, &SkinButton::clicked, this, &PlaybackScreen::StiStop1Click);
    if (circle_) connect(circle_, &SkinButton::clicked, this, &PlaybackScreen::StiCircle1Click);
    connect(panes_, &SubtitlePanes::sentenceClicked, this, &PlaybackScreen::playClickedSentence);
    connect(panes_, &SubtitlePanes::resumeSentenceChosen, this,
            [this](int s) { this->engine().host().setResumeSentence(s); });
    // The resume sentence is stored before screen 2 comes up, so that its Start finds it. Emitting
    // clicked on that button runs the same slots as the learner's own press; if the button is not
    // found by its object name, the screen is shown without starting.
    connect(panes_, &SubtitlePanes::followReadingRequested, this, [this](int s) {
        ModeHost& h = this->engine().host();
        h.setResumeSentence(s);
        h.showStudyScreen(2);
        QWidget* follow = h.panel(2);
        if (auto* start = follow ? follow->findChild<SkinButton*>(QStringLiteral("Sti_Start_2")) : nullptr)
            emit start->clicked();
    });
    reportShownLanguages(*this, *panes_);
}

// The end is the start plus the length: a record starting at 1000 with length 400 gives
// 1000..1400. Without a record the span is a default one.
LessonSpan PlaybackScreen::lessonSpan() const {
    const LessonRecord* r = engine().host().lessonRecord();
    return r ? LessonSpan{r->lessonStart, r->lessonStart + r->lessonLength} : LessonSpan{};
}

void PlaybackScreen::carryOut(const PlaybackFlow::Effects& effects) {
    flow::carryOut(effects, flow::Visit{SharedEffects{*this},
        [&](const PlaybackFlow::StopKeepingText&) {
            // The state is copied by value before stopAll and written back after it, so whatever
            // stopping changes in the text state is undone and later effects in the list still see
            // the old sentence and range.
            const TextState kept = engine().text();
            voice().stopAll();
            engine().text() = kept;
        },
        [&](const flow::RefreshLights&) { refreshLights(); },
        [&](const flow::CountStudyTime&) { engine().accountStudyTime(); },
        [&](const flow::BlackenSentence& e) {
            panes_->clearFill();
            panes_->recolourSentence(e.start, kTextColour);
        },
        [&](const flow::HighlightCurrent&) { panes_->highlightCurrent(); },
        [&](const flow::ProgressFill& e) {
            if (panes_->englishBox()->isVisible()) panes_->progressFill(e.t);
        },
        [&](const flow::RepaintPanes&) { panes_->repaintFromState(); },
        [&](const flow::RefreshPanes&) { panes_->refresh(); },
    });
}

void PlaybackScreen::enter() {
    if (!panes_) return;
    // The lesson's whole text: the sentences due for review today are marked.
    std::vector<int> due;
    const LessonRecord* lesson = engine().host().lessonRecord();
    if (ReviewService* review = engine().host().review(); review && lesson) due = review->dueSentences(lesson->lessonId);
    // binary_search needs dueSentences to come in ascending order. The list is captured by value
    // because the panes keep the function after enter has returned. Without a review service or
    // lesson it is empty, so marks left from an earlier lesson go.
    auto marked = [due](int sentence) { return std::binary_search(due.begin(), due.end(), sentence); };
    panes_->englishBox()->setSentenceMarks(marked);
    panes_->chineseBox()->setSentenceMarks(marked);
    enterPanes(*this, *panes_, false);
    idleAtLessonStart(engine());
    flow_.entered();
    refreshLights();
}

void PlaybackScreen::leave() {
    if (QTimer* t = engine().host().timer(WindowTimer::PlaybackProgress)) t->stop();
}

// Stopped by the shell: back at the lesson start, the panes drawn from the state.
void PlaybackScreen::stopRun() {
    if (panes_) carryOut(flow_.stoppedByShell(lessonSpan()));
}

void PlaybackScreen::refreshLights() {
    const PlaybackFlow::Lights l = flow_.lights(engine().host().runActive());
    // Hidden at each refresh rather than once, so a placeholder shown again in the meantime
    // disappears here.
    for (SkinButton* b : shellSwitches_) b->hide();
    if (play_) {
        play_->setEnabled(true);
        play_->setActiveLight(l.playLit);
    }
    if (stop_) stop_->setEnabled(l.stopEnabled);
    if (circle_) {
        circle_->setEnabled(true);
        circle_->setActiveLight(l.loopLit);
    }
}

// One button both plays and pauses: an active run makes the press a pause. The position is updated
// first because it is read right afterwards as the pause point; a press that starts playback
// passes 0.
void PlaybackScreen::StiPlay1Click() {
    const bool pausing = engine().host().runActive();
    if (pausing) voice().updatePlayPosition();
    carryOut(flow_.playPressed(pausing, lessonSpan(), pausing ? voice().values().PlayPosition : 0));
}

void PlaybackScreen::StiStop1Click() { carryOut(flow_.stopPressed(lessonSpan())); }

void PlaybackScreen::StiCircle1Click() { carryOut(flow_.loopPressed()); }

void PlaybackScreen::playClickedSentence(std::int32_t playFrom, std::int32_t playTo) {
    carryOut(flow_.sentenceClicked(playFrom, playTo));
}

bool PlaybackScreen::stepSentence(int direction) {
    if (!panes_ || !engine().host().lesson()) return false;
    TextState& text = engine().text();
    const int count = static_cast<int>(engine().host().lesson()->sentences.size());
    // Copied before the loop, because selectSentence writes to the same text state. With sentence
    // 4 heard and direction -1 the search tries 3, 2, 1; with none heard it begins at 1 in either
    // direction.
    const int heard = text.currentSentenceNo;
    // Sentences without sound (titles, pictures) are stepped over.
    for (int s = heard > 0 ? heard + direction : 1; s >= 1 && s <= count; s += direction > 0 ? 1 : -1) {
        // A successful selection has put the sentence's range in text, which the click below then
        // plays.
        if (!selectSentence(engine().layout(), s, text)) continue;
        playClickedSentence(text.playFrom, text.playTo);
        return true;
    }
    return false;
}

void PlaybackScreen::onTimer(WindowTimer t) {
    if (t != WindowTimer::PlaybackProgress || !panes_) return;
    // The position has to be updated before values() is read, or the tick would work from the
    // previous one.
    voice().updatePlayPosition();
    carryOut(flow_.tick(voice().values().PlayPosition));
}

void PlaybackScreen::onMessage(const WindowMessageEvent& m) {
    if (m.number() == PlayDoneMessage && panes_) carryOut(flow_.playDone(lessonSpan()));
}

bool PlaybackScreen::onWheel(int steps) { return panes_ && panes_->scrollBySteps(steps); }

}  // namespace zelk
