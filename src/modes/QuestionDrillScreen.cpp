/*
 * Joins the paper's view and the drill's buttons to flow_, and carries out the effects it returns.
 * The two effects special to the drill are handled here and the others go to TestPaperScreen.
 * Submitting and playing first store the answer box's text, since flow_ then marks answers or
 * moves to another question. Without a view the constructor connects nothing and the button
 * handlers do nothing.
 */
#include "modes/QuestionDrillScreen.h"

#include <QLabel>

#include "audio/VoiceHost.h"
#include "modes/PlaybackScreen.h"
#include "modes/ScreenSupport.h"
#include "modes/TestPaperView.h"
#include "textdisplay/SubtitlePanes.h"

namespace zelk {

// paper_ belongs to the base class, so it exists before flow_ takes a reference to it; both work
// on the same paper.
QuestionDrillScreen::QuestionDrillScreen(ModeEngine& engine)
    : TestPaperScreen(engine, ModeQuestionDrill, 1, "Label_Score_10"), flow_(engine.text(), paper_) {
    if (!view_) return;
    view_->markedLook = [this](int q) { return flow_.markedLook(q); };
    view_->sectionPressed = [this](int section, int part) { sectionPart(section, part); };
    onClick(StudyControl::Start, &QuestionDrillScreen::StiStart10Click);
    onClick(StudyControl::Stop, &QuestionDrillScreen::StiStop10Click);
    onClick(StudyControl::Handle, &QuestionDrillScreen::StiHandle10Click);
    onClick(StudyControl::Answer, &QuestionDrillScreen::StiAns10Click);
}

void QuestionDrillScreen::carryOut(const QuestionDrillFlow::Effects& effects) {
    // An effect with its own handler goes there, because an exact non-template overload wins over
    // the generic lambda. The generic one hands each remaining effect on as a list of one, which
    // keeps the order.
    flow::carryOut(effects, flow::Visit{
        [&](const QuestionDrillFlow::ShowCurrentAnswer&) { view_->showCurrentAnswer(); },
        [&](const QuestionDrillFlow::ShowSourceText& e) { showSourceText(e); },
        // The rest are the paper's, carried out as on screen 9.
        [&](const auto& paper) { TestPaperScreen::carryOut({paper}); },
    });
}

void QuestionDrillScreen::enter() {
    if (!view_) return;
    prepareEntry();
    carryOut(flow_.entered());
}

void QuestionDrillScreen::sectionPart(int section, int part) {
    const std::optional<DrillPart> p = flow_.partOf(section, part);
    if (!p) return;
    if (QuestionDrillFlow::storesBox(*p)) view_->enterPressed();
    ModeHost& h = engine().host();
    QuestionDrillFlow::Lesson in;
    // Points into the host's open lesson, so in is good for this one call and must not be kept.
    if (const OpenLesson* lesson = h.lesson()) in.sentences = &lesson->sentences;
    if (const LessonRecord* r = h.lessonRecord()) {
        in.recorded = true;
        in.start = r->lessonStart;
        in.end = r->lessonStart + r->lessonLength;
    }
    carryOut(flow_.sectionPressed(section, *p, in));
}

void QuestionDrillScreen::showSourceText(const QuestionDrillFlow::ShowSourceText& e) {
    engine().host().showStudyScreen(ModePlayback);
    refreshLights();
    auto* playback = engine().screenAs<PlaybackScreen>(ModePlayback);
    if (!playback || !playback->panes()) return;
    // The stop comes before the range is set, so nothing it does to the text state can overwrite
    // the new sentence.
    playback->StiStop1Click();
    SubtitlePanes& panes = *playback->panes();
    panes.arrange();
    std::int32_t start = e.from, end = e.to;
    // start and end already hold the sentence's own span, which remains in use when the layout has
    // no range for it.
    engine().sentenceRange(e.sentence, start, end);
    engine().setSentenceRange(start, end);
    panes.highlightCurrent();
}

void QuestionDrillScreen::StiStart10Click() {
    if (view_) carryOut(flow_.startPressed(engine().playFromPos(), engine().playToPos()));
}

void QuestionDrillScreen::StiStop10Click() {
    if (view_) carryOut(flow_.stopPressed());
}

void QuestionDrillScreen::StiHandle10Click() {
    if (!view_) return;
    // Stores the text still in the box, so the answer typed last is marked with the others.
    view_->enterPressed();
    carryOut(flow_.submitPressed());
}

void QuestionDrillScreen::StiAns10Click() {
    if (view_) carryOut(flow_.keyPressed(engine().host().modeState()));
}

}  // namespace zelk
