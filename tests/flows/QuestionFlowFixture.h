/*
 * Sets up what a QuestionFlow needs to run without a screen, a recorder or real chance, and makes
 * its effects readable in a failed comparison. A test fills takes, ownVoice and the draw, builds a
 * flow with flowOf and hands in() to its presses; the flow then changes the same state and study
 * records that the test reads back. The random source is installed globally while a test case
 * lives, so two such cases must not overlap. The stream operators stand in namespace zelk, beside
 * the effect types, so that lookup by argument type finds them from the test namespaces.
 */
#pragma once
// The question screens' flow over a laid-out lesson: the sentence records
// the layout fills, takes the recorder is said to hold, a random source that
// always draws the same value (so the question is the candidate it names),
// and printing of the flow's own effects.
#include <map>
#include <ostream>

#include "FlowFixture.h"
#include "modes/QuestionFlow.h"

namespace zelk::flowtest {

// Every draw is v % n: with no earlier choices the question is candidate v % n.
struct SameDraw final : RandomSource {
    int v = 0;
    // The guard avoids a division by zero when there is nothing to draw from. With v = 1, two
    // candidates give index 1 and a single one gives index 0.
    int below(int n) override { return n > 0 ? v % n : 0; }
};

struct QuestionCase : ::testing::Test {
    FlowLesson lesson;
    FlowState st;
    // One record per sentence in lesson order: sentence s is at index s - 1.
    std::vector<SentenceStudy> study;
    std::map<int, bool> takes;  // segment -> the recorder holds a take of some length
    // Shared by the flows that flowOf makes, so switching the voice in one of them shows in the
    // others.
    bool ownVoice = false;
    SameDraw draw;

    QuestionCase() {
        for (int s = 1; s <= static_cast<int>(lesson.lesson.sentences.size()); ++s) {
            SentenceStudy r;
            r.firstRunEnglish = static_cast<std::uint16_t>(lesson.layout.firstRun(s, PaneEnglish));
            study.push_back(r);
        }
        setQuestionRandom(&draw);
    }
    // draw dies with the test case, so the global pointer to it must be cleared first.
    ~QuestionCase() override { setQuestionRandom(nullptr); }

    // The inputs point into the test case and must not outlive it. Changes made to takes
    // afterwards are still seen, because the callback looks them up when called.
    QuestionInputs in(bool runActive = true, QuestionState state = QuestionState::Asked) {
        QuestionInputs i;
        i.runActive = runActive;
        i.state = state;
        i.lesson = &lesson.lesson;
        i.study = &study;
        // Asking count first keeps at() from throwing for an unknown segment. A segment that is
        // absent and one mapped to false both count as no take.
        i.takeRecorded = [this](int seg) { return takes.count(seg) && takes.at(seg); };
        // A fixed time keeps the recorded last choices the same from run to run.
        i.now = encodeDateTime(2026, 5, 1, 9, 0, 0);
        return i;
    }
    // Sentence s reads this English text (UTF-8), laid out again.
    void setEnglish(int s, std::string_view utf8) {
        OpenLesson& l = lesson.lesson;
        l.textList[std::size_t(l.sentences[std::size_t(s - 1)].englishText)] = utf8ToGbk(utf8).value();
        // The layout was built from the old text, so the lesson is set again and the English pane
        // laid out anew.
        lesson.layout.setLesson(&l, LessonTitles{"T", utf8ToGbk("标").value(), lesson.end()});
        lesson.layout.layoutPane(PaneEnglish, 300);
    }
    // The question is sentence s (1-based) of the candidates 1..n.
    void ask(int s) { draw.v = s - 1; }
    // The question belongs to the flow object, so a new flow has none even when an earlier one
    // asked over the same st.
    QuestionFlow flowOf(PracticeMode screen) { return QuestionFlow(screen, st.run, st.text, lesson.layout, ownVoice); }
};

inline constexpr auto kAsked = static_cast<std::uint8_t>(QuestionState::Asked);
inline constexpr auto kAnswered = static_cast<std::uint8_t>(QuestionState::Answered);
inline constexpr WindowTimer kPause = WindowTimer::StepPause;

}  // namespace zelk::flowtest

namespace zelk {

inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::ShowHint& e) { return os << "ShowHint(" << e.text << ")"; }
// Flags print as 1 or 0, so a mark switched on reads ShowRightMark(1).
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::ShowRightMark& e) {
    return os << "ShowRightMark(" << e.on << ")";
}
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::ShowMessage& e) {
    return os << "ShowMessage(" << e.text << ")";
}
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::RefreshButtons&) { return os << "RefreshButtons"; }
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::ResetChart& e) {
    return os << "ResetChart(" << e.bytes << ")";
}
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::PlayOwnTake& e) {
    return os << "PlayOwnTake(" << e.segment << ")";
}
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::AwardPoints& e) {
    return os << "AwardPoints(" << e.n << ")";
}
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::DeleteTake& e) {
    return os << "DeleteTake(" << e.segment << ")";
}
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::CountDiscarded&) { return os << "CountDiscarded"; }
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::RedrawWaveViews&) { return os << "RedrawWaveViews"; }
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::Redraw&) { return os << "Redraw"; }
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::ClearAnswerColours&) {
    return os << "ClearAnswerColours";
}
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::ScrollAtRandom&) { return os << "ScrollAtRandom"; }
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::RedSentence& e) {
    return os << "RedSentence(" << e.start << ")";
}
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::FocusAnswerBox&) { return os << "FocusAnswerBox"; }
// English comes first: SetShown(1,0) has the English shown and the Chinese not.
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::SetShown& e) {
    return os << "SetShown(" << e.english << "," << e.chinese << ")";
}
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::ResetAnswerBox& e) {
    return os << "ResetAnswerBox(" << e.enabled << ")";
}
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::ShowJudgedAnswer& e) {
    return os << "ShowJudgedAnswer(" << e.right << ")";
}
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::EnablePieces& e) {
    return os << "EnablePieces(" << e.on << ")";
}
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::ShowDraggedWord& e) {
    return os << "ShowDraggedWord(" << e.x << "," << e.y << ")";
}
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::MoveDraggedWord& e) {
    return os << "MoveDraggedWord(" << e.x << "," << e.y << ")";
}
inline std::ostream& operator<<(std::ostream& os, const QuestionFlow::HideDraggedWord&) { return os << "HideDraggedWord"; }

}  // namespace zelk
