#pragma once
// What the tables of screens 9 and 10 share: a lesson with a test paper
// and printing of the paper's effects.
#include "FlowFixture.h"
#include "modes/TestPaperFlow.h"

namespace zelk {

inline std::ostream& operator<<(std::ostream& os, const TestPaperFlow::ClearBox&) { return os << "ClearBox"; }
inline std::ostream& operator<<(std::ostream& os, const TestPaperFlow::RefreshPaper&) { return os << "RefreshPaper"; }
inline std::ostream& operator<<(std::ostream& os, const TestPaperFlow::ScrollToBox&) { return os << "ScrollToBox"; }
inline std::ostream& operator<<(std::ostream& os, const TestPaperFlow::ShowSection& e) {
    return os << "ShowSection(" << e.section << ")";
}
inline std::ostream& operator<<(std::ostream& os, const TestPaperFlow::ShowLabel& e) {
    return os << "ShowLabel(\"" << e.text << "\")";
}
inline std::ostream& operator<<(std::ostream& os, const TestPaperFlow::AwardPoints& e) {
    return os << "AwardPoints(" << e.points << ")";
}
inline std::ostream& operator<<(std::ostream& os, const TestPaperFlow::SubmitPaper&) { return os << "SubmitPaper"; }

namespace flowtest {

// Five sentences, n at n * 1000 for 800 bytes; three questions (keys
// "three", "B", "nine" for 2, 3 and 5 points) in three sections: 1 hears
// sentences 1-2 and gives 2 seconds, 2 hears sentence 3 with sentence 4 as
// its prompt (so it is heard again) and gives none, 3 hears sentence 5.
struct PaperLesson {
    OpenLesson lesson;
    PaperLesson() {
        lesson.lessonIndex = 1;
        lesson.textList.push_back("(unused line 0)");
        for (int n = 1; n <= 5; ++n) {
            Sentence s;
            s.kind = 3;
            s.start = n * 1000;
            s.length = 800;
            lesson.textList.push_back("sentence " + std::to_string(n));
            s.englishText = static_cast<std::int16_t>(lesson.textList.size() - 1);
            lesson.sentences.push_back(s);
        }
        TestPaper paper;
        for (const auto& [key, points] : {std::pair{"three", 2}, {"B", 3}, {"nine", 5}}) {
            lesson.textList.push_back(key);
            PaperQuestion q;
            q.key = static_cast<int>(lesson.textList.size() - 1);
            q.points = points;
            paper.questions.push_back(q);
        }
        paper.sections.push_back(PaperSection{0, 0, 1, 2, 1, 1, 2, 0});
        paper.sections.push_back(PaperSection{0, 0, 3, 1, 2, 1, 0, 4});
        paper.sections.push_back(PaperSection{0, 0, 5, 1, 3, 1, 0, 0});
        lesson.tests = paperTables(paper);
    }
};

}  // namespace flowtest
}  // namespace zelk
