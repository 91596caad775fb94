#include "modes/QuestionDrillScreen.h"

#include <QLabel>

#include "audio/VoiceHost.h"
#include "modes/PlaybackScreen.h"
#include "modes/ScreenSupport.h"
#include "modes/TestPaperView.h"
#include "textdisplay/SubtitlePanes.h"

namespace zelk {

QuestionDrillScreen::QuestionDrillScreen(ModeEngine& engine) : TestPaperScreen(engine, 10, 1, "Label_Score_10") {
    if (!view_) return;
    // In state 2 the marked look covers the drilled section, or all of the paper.
    view_->markedLook = [this](int q) {
        const TestSession& s = session();
        const int d = s.drillSection;
        if (d < 1 || static_cast<std::size_t>(d) > s.paper.sections.size()) return true;
        const PaperSection& sec = s.paper.sections[static_cast<std::size_t>(d - 1)];
        return q >= sec.firstQuestion && q < sec.firstQuestion + sec.questionCount;
    };
    view_->sectionPressed = [this](int section, int part) { sectionPart(section, part); };
    onClick("Sti_Start_10", &QuestionDrillScreen::StiStart10Click);
    onClick("Sti_Stop_10", &QuestionDrillScreen::StiStop10Click);
    onClick("Sti_Handle_10", &QuestionDrillScreen::StiHandle10Click);
    onClick("Sti_Ans_10", &QuestionDrillScreen::StiAns10Click);
}

void QuestionDrillScreen::sectionPart(int section, int part) {
    TestSession& s = session();
    if (section < 1 || static_cast<std::size_t>(section) > s.paper.sections.size()) return;
    voice().stopAll();
    if (part <= 0) playSection(section);
    else if (part == 1) submitSection(section);
    else showSourceText(section);
}

void QuestionDrillScreen::playSection(int section) {
    ModeHost& h = engine().host();
    TestSession& s = session();
    const PaperSection sec = s.paper.sections[static_cast<std::size_t>(section - 1)];
    view_->enterPressed();
    h.setRunActive(true);
    h.setModeState(1);
    s.currentQuestion = sec.firstQuestion;
    s.drillSection = section;
    s.clearAnswers(sec.firstQuestion, sec.questionCount);
    view_->clearBox();
    view_->refresh();
    view_->scrollToBox();
    refreshLights();
    label_->clear();
    const LessonRecord* r = h.lessonRecord();
    const OpenLesson* lesson = h.lesson();
    if (!r || !lesson || sec.firstSentence < 1 || sec.sentenceCount < 1) return;
    const SectionSpan span = sectionSpan(sec, lesson->sentences, r->lessonStart, r->lessonStart + r->lessonLength);
    engine().setPlayRange(span.start, span.end);
    if (span.start < span.end) voice().playRange(span.start, span.end);
}

void QuestionDrillScreen::submitSection(int section) {
    ModeHost& h = engine().host();
    TestSession& s = session();
    const PaperSection sec = s.paper.sections[static_cast<std::size_t>(section - 1)];
    view_->enterPressed();
    h.setRunActive(false);
    h.setModeState(2);
    s.currentQuestion = 0;
    s.drillSection = section;
    view_->clearBox();
    view_->refresh();
    refreshLights();
    label_->clear();
    markAnswers(sec.firstQuestion, std::max(0, sec.questionCount));
}

void QuestionDrillScreen::showSourceText(int section) {
    ModeHost& h = engine().host();
    const OpenLesson* lesson = h.lesson();
    const PaperSection sec = session().paper.sections[static_cast<std::size_t>(section - 1)];
    if (!lesson || sec.firstSentence < 1 || sec.sentenceCount < 1 ||
        static_cast<std::size_t>(sec.firstSentence) > lesson->sentences.size())
        return;
    h.showStudyScreen(1);
    refreshLights();
    auto* playback = engine().screenAs<PlaybackScreen>(1);
    if (!playback || !playback->panes()) return;
    playback->StiStop1Click();
    SubtitlePanes& panes = *playback->panes();
    panes.arrange();
    const Sentence& first = lesson->sentences[static_cast<std::size_t>(sec.firstSentence - 1)];
    std::int32_t start = first.start, end = first.start + first.length;
    engine().sentenceRange(sec.firstSentence, start, end);
    engine().setSentenceRange(start, end);
    panes.highlightCurrent();
}

void QuestionDrillScreen::StiStart10Click() {
    if (!view_) return;
    ModeHost& h = engine().host();
    voice().stopAll();
    h.setRunActive(true);
    h.setModeState(1);
    session().currentQuestion = 1;
    // The answers stay, so the box shows question 1's: an empty box over a
    // kept answer would erase it at the next Enter or Submit.
    view_->showCurrentAnswer();
    view_->refresh();
    refreshLights();
    view_->scrollToBox();
    label_->clear();
    voice().playRange(engine().playFromPos(), engine().playToPos());
}

void QuestionDrillScreen::StiStop10Click() {
    if (!view_) return;
    ModeHost& h = engine().host();
    h.setRunActive(false);
    h.setModeState(kStoppedState);
    voice().stopAll();
    session().drillSection = 0;
    erasePaper();
}

// Submit keeps DrillSection, so the marked look stays on a drilled section.
void QuestionDrillScreen::StiHandle10Click() { submitPaper(); }

// Playback goes on: only the key is shown.
void QuestionDrillScreen::StiAns10Click() {
    if (!view_) return;
    toggleKey();
}

}  // namespace zelk
