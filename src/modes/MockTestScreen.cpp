/*
 * Connects the mock test's buttons, timer and voice to MockTestFlow. Each button or tick gathers
 * what the flow needs from the host and the engine, calls one flow method and passes the returned
 * effects to carryOut. The flow works on the run and the paper by reference, so screen and flow
 * see the same session.
 */
#include "modes/MockTestScreen.h"

#include <QTimer>

#include "audio/VoiceHost.h"
#include "modes/ScreenSupport.h"
#include "modes/TestPaperView.h"

namespace zelk {

// flow_ holds a reference to paper_, which the base class has already built by the time flow_ is
// initialised.
MockTestScreen::MockTestScreen(ModeEngine& engine)
    : TestPaperScreen(engine, 9, 2, "Label_Timer5", MockTestFlow::kClock), flow_(engine.run(), paper_) {
    if (!view_) return;
    // Entering a test-paper lesson shows this panel without the engine's
    // enterScreen: the paper is laid out when the panel comes up in mode 9.
    onClick(StudyControl::Start, &MockTestScreen::StiStart9Click);
    onClick(StudyControl::Stop, &MockTestScreen::StiStop9Click);
    onClick(StudyControl::Handle, &MockTestScreen::StiHandle9Click);
    onClick(StudyControl::Answer, &MockTestScreen::StiAns9Click);
    placeLabel();
}

void MockTestScreen::enter() {
    if (!view_) return;
    prepareEntry();
    carryOut(flow_.entered());
}

bool MockTestScreen::keyAvailable() const { return flow_.keyAvailable(engine().host().modeState()); }

void MockTestScreen::leave() { carryOut(flow_.left()); }

void MockTestScreen::StiStart9Click() {
    if (!view_) return;
    ModeHost& h = engine().host();
    // The session must match the open lesson before startPressed empties its answers. Without a
    // lesson record the second argument is false.
    session().sync(h.lesson(), h.lessonRecord() && h.lessonRecord()->isTestPaper());
    // Set before the flow's effects start the timer: the replay pause is counted in ticks, so it
    // lasts two seconds only at this interval.
    if (QTimer* t = h.timer(MockTestFlow::kClock)) t->setInterval(MockTestFlow::kTickMs);
    carryOut(flow_.startPressed(engine().playFromPos(), engine().playToPos()));
}

void MockTestScreen::onTimer(WindowTimer t) {
    if (t != MockTestFlow::kClock) return;
    ModeHost& h = engine().host();
    const LessonRecord* r = h.lessonRecord();
    const OpenLesson* lesson = h.lesson();
    MockTestFlow::Tick in;
    // When this is false the tick goes out with its defaults, and the flow answers by stopping the
    // clock.
    in.onPaper = view_ && lesson && r && r->isTestPaper() && h.practiceMode() == mode();
    if (in.onPaper) {
        in.sentences = &lesson->sentences;
        in.lessonStart = r->lessonStart;
        in.lessonEnd = r->lessonStart + r->lessonLength;
        in.playTo = engine().playToPos();
        in.playing = voice().player() && voice().player()->Playing();
        if (in.playing) {
            // PlayPosition is a stored value, so it is refreshed first; otherwise the flow would
            // step on an old position.
            voice().updatePlayPosition();
            in.playPosition = voice().values().PlayPosition;
        }
    }
    carryOut(flow_.tick(in));
}

void MockTestScreen::StiHandle9Click() { submitPaper(); }

void MockTestScreen::StiStop9Click() {
    if (view_) carryOut(flow_.stopPressed());
}

void MockTestScreen::StiAns9Click() {
    // The present state goes along because the same button both shows and hides the key.
    if (view_) carryOut(flow_.keyPressed(engine().host().modeState()));
}

}  // namespace zelk
