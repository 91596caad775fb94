/*
 * Connects the paper's flow to its widgets: each action asks the flow for effects, and carryOut
 * applies them to the view, the label and the engine. The view and label exist only if the host
 * has a panel for the screen, so the entry points that touch them test for that first. Submit has
 * one extra step, storing the answer box before the flow is asked for anything.
 */
#include "modes/TestPaperScreen.h"

#include <QLabel>
#include <QTimer>

#include <string>

#include "audio/VoiceHost.h"
#include "modes/ScreenSupport.h"
#include "modes/TestPaperView.h"

namespace zelk {

TestPaperScreen::TestPaperScreen(ModeEngine& engine, int mode, int tabCatchers, const char* labelName,
                                 std::optional<WindowTimer> clock)
    : ModeScreen(engine, mode), paper_(TestSession::of(engine), clock) {
    QWidget* panel = engine.host().panel(mode);
    // Returning here leaves view_ and label_ null, the state that enter, refreshLights,
    // submitPaper and onWheel check for.
    if (!panel) return;
    view_ = new TestPaperView(panel, mode, engine, tabCatchers);
    label_ = new QLabel(panel);
    label_->setObjectName(QString::fromLatin1(labelName));
    label_->setStyleSheet(QStringLiteral("QLabel { color: #0A3A8A; font-size: 14px; font-weight: bold; }"));
}

TestSession& TestPaperScreen::session() const { return TestSession::of(engine()); }

void TestPaperScreen::placeLabel() {
    // Left of the button row, where the panel's toggles would be.
    const int top = 363 + (engine().host().tallScreen() ? kTallShift : 0);
    label_->setGeometry(8, top, 166, 24);
}

void TestPaperScreen::carryOut(const TestPaperFlow::Effects& effects) {
    // SharedEffects takes the effects that have no handler in this list; the lambdas cover the
    // lights, the paper, the label, the points and a submit asked for by the flow.
    flow::carryOut(effects, flow::Visit{SharedEffects{*this},
        [&](const flow::RefreshLights&) { refreshLights(); },
        [&](const TestPaperFlow::ClearBox&) { view_->clearBox(); },
        [&](const TestPaperFlow::RefreshPaper&) { view_->refresh(); },
        [&](const TestPaperFlow::ScrollToBox&) { view_->scrollToBox(); },
        [&](const TestPaperFlow::ShowSection& e) { view_->showSection(e.section); },
        [&](const TestPaperFlow::ShowLabel& e) {
            if (!label_) return;
            if (e.text.empty()) label_->clear();
            else label_->setText(QString::fromStdString(e.text));
        },
        [&](const TestPaperFlow::AwardPoints& e) { engine().AwardPoints(e.points); },
        [&](const TestPaperFlow::SubmitPaper&) { submitPaper(); },
    });
}

// Uses view_ unchecked, so a caller must have tested it, as enter does.
void TestPaperScreen::prepareEntry() {
    placeLabel();
    view_->computeExtent();
    // Without a lesson record the play range stays as it was.
    if (const LessonRecord* r = engine().host().lessonRecord())
        engine().setPlayRange(r->lessonStart, r->lessonStart + r->lessonLength);
}

void TestPaperScreen::enter() {
    if (!view_) return;
    prepareEntry();
    carryOut(paper_.entered());
}

void TestPaperScreen::refreshLights() {
    if (!view_) return;
    const ModeHost& h = engine().host();
    const bool run = h.runActive();
    enableButton(StudyControl::Start, !run);
    enableButton(StudyControl::Stop, run);
    enableButton(StudyControl::Handle, run);
    // The first flag says whether the button may be pressed, the second whether it is shown as on,
    // which holds while the key is displayed.
    setButton(StudyControl::Answer, keyAvailable(), isPaperState(h.modeState(), PaperState::ShowingKey));
}

PaperScore TestPaperScreen::markAnswers(int first, int count) {
    TestPaperFlow::Effects out;
    // The flow only collects the awards in out; the points reach the engine when carryOut runs.
    const PaperScore score = paper_.mark(out, first, count);
    carryOut(out);
    return score;
}

void TestPaperScreen::submitPaper() {
    if (!view_) return;
    // Stores the typed text under the current question. It has to come before submitEffects,
    // because the flow's submit resets the current question and marks what is stored. The step to
    // the next question that Enter also makes is undone by that reset.
    view_->enterPressed();
    carryOut(submitEffects());
}

void TestPaperScreen::erasePaper() { carryOut(paper_.erase()); }

// The host's state is read at the moment of the press, since it alone decides the direction of the
// toggle.
void TestPaperScreen::toggleKey() { carryOut(paper_.toggleKey(engine().host().modeState())); }

bool TestPaperScreen::onWheel(int steps) { return view_ && view_->scrollBySteps(steps); }

}  // namespace zelk
