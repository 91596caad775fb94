#include "modes/TestPaperScreen.h"

#include <QLabel>

#include <string>
#include <vector>

#include "audio/VoiceHost.h"
#include "modes/ScreenSupport.h"
#include "modes/TestPaperView.h"

namespace zelk {

TestPaperScreen::TestPaperScreen(ModeEngine& engine, int mode, int tabCatchers, const char* labelName)
    : ModeScreen(engine, mode) {
    QWidget* panel = engine.host().panel(mode);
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

void TestPaperScreen::enter() {
    if (!view_) return;
    ModeHost& h = engine().host();
    placeLabel();
    h.setModeState(0);
    TestSession& s = session();
    view_->computeExtent();
    // The answers kept with the study records (a paper parsed before the
    // lesson's records were read would otherwise start empty).
    s.loadAnswers();
    s.currentQuestion = 0;
    s.drillSection = 0;
    if (const LessonRecord* r = h.lessonRecord())
        engine().setPlayRange(r->lessonStart, r->lessonStart + r->lessonLength);
    view_->clearBox();
    view_->refresh();
    label_->clear();
    refreshLights();
}

void TestPaperScreen::refreshLights() {
    if (!view_) return;
    const ModeHost& h = engine().host();
    const bool run = h.runActive();
    const std::string n = std::to_string(mode());
    enableButton(("Sti_Start_" + n).c_str(), !run);
    enableButton(("Sti_Stop_" + n).c_str(), run);
    enableButton(("Sti_Handle_" + n).c_str(), run);
    setButton(("Sti_Ans_" + n).c_str(), keyAvailable(), h.modeState() == 3);
}

PaperScore TestPaperScreen::markAnswers(int first, int count) {
    TestSession& s = session();
    const std::vector<std::string> lines = s.lesson() ? s.lesson()->textList : std::vector<std::string>{};
    const PaperScore score = scorePaper(s.paper, lines, s.current, first, count);
    s.submitAnswers(first, count);
    for (int n : score.awards) engine().AwardPoints(n);
    return score;
}

void TestPaperScreen::submitPaper() {
    if (!view_) return;
    ModeHost& h = engine().host();
    view_->enterPressed();
    h.setModeState(kStoppedState);
    voice().stopAll();
    stopClock();
    h.setRunActive(false);
    h.setModeState(2);
    session().currentQuestion = 0;
    view_->clearBox();
    label_->clear();
    const PaperScore score = markAnswers();
    view_->refresh();
    refreshLights();
    label_->setText(QString::fromStdString(scoreText(score.total, score.right)));
}

void TestPaperScreen::erasePaper() {
    engine().host().setModeState(0);
    TestSession& s = session();
    s.currentQuestion = 0;
    s.clearAnswers();
    view_->clearBox();
    view_->refresh();
    refreshLights();
    label_->clear();
}

void TestPaperScreen::toggleKey() {
    ModeHost& h = engine().host();
    h.setRunActive(false);
    stopClock();
    h.setModeState(h.modeState() == 3 ? 0 : 3);
    session().currentQuestion = 0;
    view_->clearBox();
    view_->refresh();
    refreshLights();
}

bool TestPaperScreen::onWheel(int steps) { return view_ && view_->scrollBySteps(steps); }

}  // namespace zelk
