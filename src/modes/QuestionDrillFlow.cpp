/*
 * Turns presses on the question drill into ordered effect lists, changing the shared test session
 * along the way. Entry, Submit and Show key go to TestPaperFlow and its effects are widened to the
 * drill's type; Start and the section parts build their own lists. The session's drillSection ties
 * the calls together: playing or submitting a section sets it, Stop clears it, and markedLook
 * reads it to limit the marked look.
 */
#include "modes/QuestionDrillFlow.h"

#include <algorithm>

#include "modes/ModeEngine.h"
#include "modes/TestSession.h"
#include "textdisplay/TextHitTest.h"

namespace zelk {

namespace {
using Paper = TestPaperFlow;
using Effects = QuestionDrillFlow::Effects;

// The paper's effects are a part of the drill's.
void append(Effects& out, const Paper::Effects& paper) {
    // One variant does not convert to another, so each effect is unpacked and put back as the same
    // type in the drill's variant. A new paper effect must therefore be added to
    // QuestionDrillFlow::Effect too.
    for (const Paper::Effect& e : paper) std::visit([&](const auto& x) { out.emplace_back(x); }, e);
}
Effects widened(const Paper::Effects& paper) {
    Effects out;
    append(out, paper);
    return out;
}
}  // namespace

Effects QuestionDrillFlow::entered() { return widened(paper_.entered()); }

Effects QuestionDrillFlow::startPressed(std::int32_t playFrom, std::int32_t playTo) {
    // Set before the effects are carried out, since ShowCurrentAnswer fills the box from the
    // current question. PlayRange comes last, so the paper is in place when the sound begins.
    paper_.session().currentQuestion = 1;
    return {flow::StopVoice{},  flow::SetRunActive{true}, flow::SetState{stateByte(PaperState::Answering)},
            ShowCurrentAnswer{}, Paper::RefreshPaper{},    flow::RefreshLights{},
            Paper::ScrollToBox{}, Paper::ShowLabel{},      flow::PlayRange{playFrom, playTo}};
}

Effects QuestionDrillFlow::stopPressed() {
    Effects out{flow::SetRunActive{false}, flow::SetState{stateByte(PaperState::Stopped)}, flow::StopVoice{}};
    // With no section drilled, markedLook holds for the whole paper again.
    paper_.session().drillSection = 0;
    append(out, paper_.erase());
    return out;
}

Effects QuestionDrillFlow::submitPressed() { return widened(paper_.submit()); }

Effects QuestionDrillFlow::keyPressed(int stateNow) { return widened(paper_.toggleKey(stateNow)); }

// Sections count from 1: on a paper with three, 0 and 4 give none. Part 0 or less is Play, 1 is
// Submit and any higher number is SourceText.
std::optional<DrillPart> QuestionDrillFlow::partOf(int section, int part) const {
    if (section < 1 || static_cast<std::size_t>(section) > paper_.session().paper.sections.size()) return std::nullopt;
    if (part <= static_cast<int>(DrillPart::Play)) return DrillPart::Play;
    if (part == static_cast<int>(DrillPart::Submit)) return DrillPart::Submit;
    return DrillPart::SourceText;
}

Effects QuestionDrillFlow::sectionPressed(int section, DrillPart part, const Lesson& in) {
    // Checks the section once for the three helpers below, which index the paper's sections with
    // section - 1 unchecked.
    if (!partOf(section, static_cast<int>(part))) return {};
    switch (part) {
    case DrillPart::Play:
        return playSection(section, in);
    case DrillPart::Submit:
        return submitSection(section);
    case DrillPart::SourceText:
        return showSourceText(section, in);
    }
    return {};
}

Effects QuestionDrillFlow::playSection(int section, const Lesson& in) {
    TestSession& s = paper_.session();
    const PaperSection sec = s.paper.sections[static_cast<std::size_t>(section - 1)];
    Effects out{flow::StopVoice{}, flow::SetRunActive{true}, flow::SetState{stateByte(PaperState::Answering)}};
    s.currentQuestion = sec.firstQuestion;
    s.drillSection = section;
    // The answers are emptied before RefreshPaper is carried out, so the paper is redrawn without
    // them.
    s.clearAnswers(sec.firstQuestion, sec.questionCount);
    out.insert(out.end(), {Paper::ClearBox{}, Paper::RefreshPaper{}, Paper::ScrollToBox{}, flow::RefreshLights{},
                           Paper::ShowLabel{}});
    // Without an open lesson, its record or sentences for this section, the section still opens
    // for answering, just without sound.
    if (!in.sentences || !in.recorded || sec.firstSentence < 1 || sec.sentenceCount < 1) return out;
    const SectionSpan span = sectionSpan(sec, *in.sentences, in.start, in.end);
    text_.playFrom = span.start;
    text_.playTo = span.end;
    if (span.start < span.end) out.push_back(flow::PlayRange{span.start, span.end});
    return out;
}

Effects QuestionDrillFlow::submitSection(int section) {
    TestSession& s = paper_.session();
    const PaperSection sec = s.paper.sections[static_cast<std::size_t>(section - 1)];
    Effects out{flow::StopVoice{}, flow::SetRunActive{false}, flow::SetState{stateByte(PaperState::Marked)}};
    s.currentQuestion = 0;
    s.drillSection = section;
    out.insert(out.end(), {Paper::ClearBox{}, Paper::RefreshPaper{}, flow::RefreshLights{}, Paper::ShowLabel{}});
    // A section without questions marks none (a count of -1 would mean the whole paper).
    Paper::Effects awards;
    paper_.mark(awards, sec.firstQuestion, std::max(0, sec.questionCount));
    append(out, awards);
    return out;
}

Effects QuestionDrillFlow::showSourceText(int section, const Lesson& in) {
    const PaperSection& sec = paper_.session().paper.sections[static_cast<std::size_t>(section - 1)];
    Effects out{flow::StopVoice{}};
    // A section with no sentences, or one that begins beyond the lesson's last sentence, just
    // stops the voice; screen 1 is not brought up.
    if (!in.sentences || sec.firstSentence < 1 || sec.sentenceCount < 1 ||
        static_cast<std::size_t>(sec.firstSentence) > in.sentences->size())
        return out;
    const Sentence& first = (*in.sentences)[static_cast<std::size_t>(sec.firstSentence - 1)];
    out.push_back(ShowSourceText{sec.firstSentence, first.start, first.start + first.length});
    return out;
}

// The range is half-open: a section with first question 11 and 5 questions covers 11 to 15, and 16
// falls outside. A drilled section number the paper does not have counts as none.
bool QuestionDrillFlow::markedLook(int question) const {
    const TestSession& s = paper_.session();
    const int d = s.drillSection;
    if (d < 1 || static_cast<std::size_t>(d) > s.paper.sections.size()) return true;
    const PaperSection& sec = s.paper.sections[static_cast<std::size_t>(d - 1)];
    return question >= sec.firstQuestion && question < sec.firstQuestion + sec.questionCount;
}

}  // namespace zelk
