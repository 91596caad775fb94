/*
 * Decides what the test paper does on entry, marking, Submit, erase and the key toggle, and
 * returns the result as a list of effects for the screen to carry out. Session data such as the
 * answers and the current question changes at once, while states, timers, playback and widgets
 * change only through the list. The order of the list therefore matters.
 */
#include "modes/TestPaperFlow.h"

#include "modes/TestSession.h"

namespace zelk {

TestPaperFlow::Effects TestPaperFlow::entered() {
    TestSession& s = session_;
    // The answers kept with the study records (a paper parsed before the
    // lesson's records were read would otherwise start empty).
    s.loadAnswers();
    s.currentQuestion = 0;
    s.drillSection = 0;
    return {flow::SetState{stateByte(PaperState::Open)}, ClearBox{}, RefreshPaper{}, ShowLabel{}, flow::RefreshLights{}};
}

void TestPaperFlow::stopClock(Effects& out) const {
    // A flow built without a clock adds nothing here.
    if (clock_) out.push_back(flow::StopTimer{*clock_});
}

PaperScore TestPaperFlow::mark(Effects& out, int first, int count) {
    TestSession& s = session_;
    // Without an open lesson, scoring still runs, on an empty list of lines.
    const std::vector<std::string> lines = s.lesson() ? s.lesson()->textList : std::vector<std::string>{};
    const PaperScore score = scorePaper(s.paper, lines, s.current, first, count);
    // Scoring comes first, so scorePaper sees the session as it stood before submitAnswers is
    // called.
    s.submitAnswers(first, count);
    for (int n : score.awards) out.push_back(AwardPoints{n});
    return score;
}

TestPaperFlow::Effects TestPaperFlow::submit() {
    Effects out{flow::SetState{stateByte(PaperState::Stopped)}, flow::StopVoice{}};
    stopClock(out);
    out.push_back(flow::SetRunActive{false});
    out.push_back(flow::SetState{stateByte(PaperState::Marked)});
    // 0 means no current question; the box cleared next belongs to none.
    session_.currentQuestion = 0;
    out.push_back(ClearBox{});
    out.push_back(ShowLabel{});
    // The awards are appended at this point, ahead of the repaint and the score label.
    const PaperScore score = mark(out);
    out.insert(out.end(), {RefreshPaper{}, flow::RefreshLights{}, ShowLabel{scoreText(score.total, score.right)}});
    return out;
}

TestPaperFlow::Effects TestPaperFlow::erase() {
    session_.currentQuestion = 0;
    session_.clearAnswers();
    return {flow::SetState{stateByte(PaperState::Open)}, ClearBox{}, RefreshPaper{}, flow::RefreshLights{}, ShowLabel{}};
}

TestPaperFlow::Effects TestPaperFlow::toggleKey(int stateNow) {
    Effects out{flow::SetRunActive{false}};
    stopClock(out);
    // Any state but ShowingKey leads to the key, including Marked; the next press goes to Open,
    // not back to Marked.
    const PaperState next = isPaperState(stateNow, PaperState::ShowingKey) ? PaperState::Open : PaperState::ShowingKey;
    out.push_back(flow::SetState{stateByte(next)});
    session_.currentQuestion = 0;
    out.insert(out.end(), {ClearBox{}, RefreshPaper{}, flow::RefreshLights{}});
    return out;
}

}  // namespace zelk
