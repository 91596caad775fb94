/*
 * Builds a small lesson with predictable positions and makes the flows' effects printable, so
 * tests can state exact numbers and read a failed comparison. A FlowLesson fills its lesson first
 * and then hands it to the layout, which lays out the English pane; a FlowState holds the plain
 * state that a flow is built on and changes. The stream operators stand in the namespace of the
 * effects they print, because that is where GoogleTest's printing finds them by argument lookup.
 * They are inline so that several test files can include them.
 */
#pragma once
// What the flow tables share: a lesson laid out with the fixed metric (title
// at 0, sentence n at n * 1000 for 800 bytes), the engine's plain state, and
// printing of effects so a failed table shows what the flow asked for.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

#include "common/Gbk.h"
#include "library/LibraryTypes.h"
#include "modes/ModeEngine.h"
#include "modes/ScreenFlow.h"
#include "textdisplay/TextHitTest.h"
#include "textdisplay/TextLayout.h"
#include "textdisplay/TextMetrics.h"

namespace zelk::flowtest {

// The order of the members matters: the layout is built from the metrics, so the metrics come
// first. The layout is also given the lesson's address, so the object should be used where it was
// built and not copied.
struct FlowLesson {
    FixedMetrics metrics;
    OpenLesson lesson;
    TextLayout layout{metrics};

    explicit FlowLesson(int sentences = 3) {
        lesson.textList.push_back("(unused line 0)");
        for (int n = 1; n <= sentences; ++n) {
            Sentence s;
            s.kind = 3;
            // Sentence 2 runs from 2000 to 2800, which leaves 200 bytes before the next one. A
            // wrong sentence or a wrong end therefore shows at once in a play range.
            s.start = n * 1000;
            s.length = 800;
            lesson.textList.push_back("sentence " + std::to_string(n));
            // The index of the line just added: after sentence 2 the list has three lines, so the
            // index is 2.
            s.englishText = static_cast<std::int16_t>(lesson.textList.size() - 1);
            lesson.sentences.push_back(s);
        }
        // Comes after the loop because end counts the sentences, and before the layout of the
        // pane, which needs the lesson.
        layout.setLesson(&lesson, LessonTitles{"T", utf8ToGbk("标").value(), end()});
        layout.layoutPane(PaneEnglish, 300);
    }
    // One step past the last sentence's start: 4000 for three sentences.
    std::int32_t end() const { return (static_cast<std::int32_t>(lesson.sentences.size()) + 1) * 1000; }
};

// The engine's state a flow works on.
struct FlowState {
    // Plain values, so a test returns to a fresh state by assigning a new FlowState while the flow
    // goes on using the same objects.
    ModeRun run;
    TextState text;
    ModeOptions options;
};

}  // namespace zelk::flowtest

namespace zelk::flow {

// The cast prints the state as a number; an 8-bit integer would be streamed as a character.
inline std::ostream& operator<<(std::ostream& os, const SetState& e) { return os << "SetState(" << int(e.state) << ")"; }
inline std::ostream& operator<<(std::ostream& os, const SetRunActive& e) { return os << "SetRunActive(" << e.on << ")"; }
inline std::ostream& operator<<(std::ostream& os, const PlayRange& e) {
    return os << "PlayRange(" << e.from << "," << e.to << ")";
}
inline std::ostream& operator<<(std::ostream& os, const StopVoice&) { return os << "StopVoice"; }
inline std::ostream& operator<<(std::ostream& os, const StartTimer& e) {
    return os << "StartTimer(" << timerNumber(e.timer) << ")";
}
inline std::ostream& operator<<(std::ostream& os, const StopTimer& e) {
    return os << "StopTimer(" << timerNumber(e.timer) << ")";
}
inline std::ostream& operator<<(std::ostream& os, const RefreshLights&) { return os << "RefreshLights"; }
inline std::ostream& operator<<(std::ostream& os, const CountStudyTime&) { return os << "CountStudyTime"; }
inline std::ostream& operator<<(std::ostream& os, const BlackenSentence& e) {
    return os << "BlackenSentence(" << e.start << ")";
}
inline std::ostream& operator<<(std::ostream& os, const HighlightCurrent&) { return os << "HighlightCurrent"; }
inline std::ostream& operator<<(std::ostream& os, const ProgressFill& e) { return os << "ProgressFill(" << e.t << ")"; }
inline std::ostream& operator<<(std::ostream& os, const RepaintPanes&) { return os << "RepaintPanes"; }
inline std::ostream& operator<<(std::ostream& os, const RefreshPanes&) { return os << "RefreshPanes"; }

}  // namespace zelk::flow

namespace zelk::flow {

inline std::ostream& operator<<(std::ostream& os, const StartTake& e) {
    return os << "StartTake(" << e.segment << "," << e.reference << ")";
}
inline std::ostream& operator<<(std::ostream& os, const PlaySegment& e) { return os << "PlaySegment(" << e.segment << ")"; }
inline std::ostream& operator<<(std::ostream& os, const StopRecorder&) { return os << "StopRecorder"; }
inline std::ostream& operator<<(std::ostream& os, const ScoreTake& e) { return os << "ScoreTake(" << e.screen << ")"; }
// Both flags print as 0 or 1, the lead voice first: PlayAlong(0,1) is the music alone.
inline std::ostream& operator<<(std::ostream& os, const PlayAlong& e) {
    return os << "PlayAlong(" << e.leadVoice << "," << e.leadMusic << ")";
}
inline std::ostream& operator<<(std::ostream& os, const SetResumeSentence& e) {
    return os << "SetResumeSentence(" << e.sentence << ")";
}

}  // namespace zelk::flow

namespace zelk::flow {

inline std::ostream& operator<<(std::ostream& os, const ClearUploadedMark& e) {
    return os << "ClearUploadedMark(" << e.row << ")";
}
inline std::ostream& operator<<(std::ostream& os, const RefreshScreenButtons&) { return os << "RefreshScreenButtons"; }
inline std::ostream& operator<<(std::ostream& os, const RedrawWaveViews&) { return os << "RedrawWaveViews"; }
inline std::ostream& operator<<(std::ostream& os, const ResetLearnerChart& e) {
    return os << "ResetLearnerChart(" << e.bytes << ")";
}
inline std::ostream& operator<<(std::ostream& os, const FitLearnerChart& e) {
    return os << "FitLearnerChart(" << e.segment << ")";
}
inline std::ostream& operator<<(std::ostream& os, const ClearLearnerChart&) { return os << "ClearLearnerChart"; }
inline std::ostream& operator<<(std::ostream& os, const DrawPreRoll&) { return os << "DrawPreRoll"; }
// Prints the flag as a word, since a bare 0 or 1 would not tell which buffer is drawn.
inline std::ostream& operator<<(std::ostream& os, const DrawLearnerBuffer& e) {
    return os << "DrawLearnerBuffer(" << (e.take ? "take" : "lesson") << ")";
}
inline std::ostream& operator<<(std::ostream& os, const ClearFill&) { return os << "ClearFill"; }
inline std::ostream& operator<<(std::ostream& os, const ForgetFill&) { return os << "ForgetFill"; }

}  // namespace zelk::flow
