#include "modes/QuestionDrillScreen.h"

#include <QLabel>

#include "audio/VoiceControl.h"
#include "modes/PlaybackScreen.h"
#include "modes/ScreenSupport.h"
#include "modes/TestPaperView.h"
#include "textdisplay/SubtitlePanes.h"

namespace zelk {

QuestionDrillScreen::QuestionDrillScreen(ModeEngine& engine) : ModeScreen(engine, 10) {
    QWidget* panel = engine.host().panel(10);
    if (!panel) return;
    view_ = new TestPaperView(panel, 10, engine, 1);
    label_ = new QLabel(panel);
    label_->setObjectName(QStringLiteral("Label_Score_10"));
    label_->setStyleSheet(QStringLiteral("QLabel { color: #0A3A8A; font-size: 14px; font-weight: bold; }"));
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

TestSession& QuestionDrillScreen::session() const { return TestSession::of(engine()); }

void QuestionDrillScreen::enter() {
    if (!view_) return;
    ModeHost& h = engine().host();
    label_->setGeometry(8, 363 + (h.tallScreen() ? kTallShift : 0), 166, 24);
    h.setModeState(0);
    view_->computeExtent();
    // The answers kept with the study records (a paper parsed before the
    // lesson's records were read would otherwise start empty).
    session().loadAnswers();
    session().currentQuestion = 0;
    session().drillSection = 0;
    if (const LessonRecord* r = h.lessonRecord())
        engine().setPlayRange(r->lessonStart, r->lessonStart + r->lessonLength);
    view_->clearBox();
    view_->refresh();
    label_->clear();
    refreshLights();
}

void QuestionDrillScreen::refreshLights() {
    if (!view_) return;
    const ModeHost& h = engine().host();
    const bool run = h.runActive();
    enableButton("Sti_Start_10", !run);
    enableButton("Sti_Stop_10", run);
    enableButton("Sti_Handle_10", run);
    setButton("Sti_Ans_10", true, h.modeState() == 3);
}

void QuestionDrillScreen::sectionPart(int section, int part) {
    TestSession& s = session();
    if (section < 1 || static_cast<std::size_t>(section) > s.paper.sections.size()) return;
    stopVoice();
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
    if (span.start < span.end) VoicePlayRange(span.start, span.end);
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
    const std::vector<std::string> lines = s.lesson() ? s.lesson()->textList : std::vector<std::string>{};
    const PaperScore score = scorePaper(s.paper, lines, s.current, sec.firstQuestion, std::max(0, sec.questionCount));
    s.submitAnswers(sec.firstQuestion, std::max(0, sec.questionCount));
    for (int n : score.awards) engine().AwardPoints(n);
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
    stopVoice();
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
    VoicePlayRange(engine().playFromPos(), engine().playToPos());
}

void QuestionDrillScreen::StiStop10Click() {
    if (!view_) return;
    ModeHost& h = engine().host();
    h.setRunActive(false);
    h.setModeState(kStoppedState);
    stopVoice();
    h.setModeState(0);
    TestSession& s = session();
    s.currentQuestion = 0;
    s.drillSection = 0;
    s.clearAnswers();
    view_->clearBox();
    view_->refresh();
    refreshLights();
    label_->clear();
}

void QuestionDrillScreen::StiHandle10Click() {
    if (!view_) return;
    ModeHost& h = engine().host();
    view_->enterPressed();
    h.setModeState(kStoppedState);
    stopVoice();
    h.setRunActive(false);
    h.setModeState(2);
    TestSession& s = session();
    s.currentQuestion = 0;
    view_->clearBox();
    const std::vector<std::string> lines = s.lesson() ? s.lesson()->textList : std::vector<std::string>{};
    const PaperScore score = scorePaper(s.paper, lines, s.current);
    s.submitAnswers();
    for (int n : score.awards) engine().AwardPoints(n);
    view_->refresh();
    refreshLights();
    label_->setText(QString::fromStdString(scoreText(score.total, score.right)));
}

void QuestionDrillScreen::StiAns10Click() {
    if (!view_) return;
    ModeHost& h = engine().host();
    h.setRunActive(false);
    h.setModeState(h.modeState() == 3 ? 0 : 3);
    session().currentQuestion = 0;
    view_->clearBox();
    view_->refresh();
    refreshLights();
}

}  // namespace zelk
