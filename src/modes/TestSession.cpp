/*
 * Keeps the parsed test paper of the open lesson together with the learner's answers, in one
 * object held as a child of the engine. sync has to run first: it parses the paper, sizes both
 * answer lists to its questions and fills them from the host's records. Clearing and submitting
 * then change the lists and write them back. Question numbers count from 1, the vectors behind
 * them from 0.
 */
#include "modes/TestSession.h"

#include <QImage>

#include <algorithm>

#include "modes/ModeEngine.h"

namespace zelk {

TestSession& TestSession::of(ModeEngine& engine) {
    if (auto* s = engine.findChild<TestSession*>(QString(), Qt::FindDirectChildrenOnly)) return *s;
    auto* s = new TestSession(&engine);
    s->host_ = &engine.host();
    return *s;
}

bool TestSession::sync(const OpenLesson* lesson, bool testPaper) {
    // Dropping lesson_ also makes the next call with a paper parse it afresh, since no lesson
    // equals null.
    if (!lesson || !testPaper) {
        lesson_ = nullptr;
        lessonIndex_ = 0;
        paper = TestPaper{};
        current.clear();
        submitted.clear();
        return false;
    }
    // A size figure of the three tables tells a changed paper at the same address: 2 questions, 1
    // item and no section give 2 * 74 + 60 = 208.
    const std::size_t bytes = lesson->tests.questions.size() * 74 + lesson->tests.items.size() * 60 +
                              lesson->tests.sections.size() * 16;
    if (lesson == lesson_ && lesson->lessonIndex == lessonIndex_ && bytes == tableBytes_) return true;
    lesson_ = lesson;
    lessonIndex_ = lesson->lessonIndex;
    tableBytes_ = bytes;
    paper = parseTestPaper(lesson->tests);
    current.assign(paper.questions.size(), {});
    submitted.assign(paper.questions.size(), {});
    currentQuestion = 0;
    drillSection = 0;
    clock = SectionClock{};
    // Comes last, as it needs lesson_ set and both lists already sized.
    loadAnswers();
    return true;
}

void TestSession::clearAnswers(int first, int count) {
    // first 3 with count 2 ends at question 4; the loop then keeps within 1..questionCount().
    const int to = count < 0 ? questionCount() : first + count - 1;
    for (int i = std::max(1, first); i <= std::min(to, questionCount()); ++i) answer(i).clear();
    keepAnswers();
}

void TestSession::submitAnswers(int first, int count) {
    const int to = count < 0 ? questionCount() : first + count - 1;
    // A question left empty keeps what was submitted for it earlier.
    for (int i = std::max(1, first); i <= std::min(to, questionCount()); ++i)
        if (!answer(i).empty()) submitted[static_cast<std::size_t>(i - 1)] = answer(i);
    keepAnswers();
}

void TestSession::keepAnswers() {
    std::vector<AnswerRecord>* records = host_ && lesson_ ? host_->testAnswers() : nullptr;
    if (!records) return;
    // The shortest list sets the bound, so a record list of another length is not overrun.
    const std::size_t n = std::min({records->size(), current.size(), submitted.size()});
    for (std::size_t i = 0; i < n; ++i) {
        (*records)[i].current = cutAnswer(current[i]);
        (*records)[i].submitted = cutAnswer(submitted[i]);
    }
}

void TestSession::loadAnswers() {
    std::vector<AnswerRecord>* records = host_ && lesson_ ? host_->testAnswers() : nullptr;
    if (!records) return;
    // Questions beyond the records start empty.
    for (std::size_t i = 0; i < current.size() && i < submitted.size(); ++i) {
        const bool kept = i < records->size();
        current[i] = kept ? cutAnswer((*records)[i].current) : std::string();
        submitted[i] = kept ? cutAnswer((*records)[i].submitted) : std::string();
    }
}

std::string TestSession::keyLine(int i) const {
    if (!lesson_ || !isQuestion(i)) return {};
    const int k = paper.questions[static_cast<std::size_t>(i - 1)].key;
    return k >= 0 && static_cast<std::size_t>(k) < lesson_->textList.size() ? lesson_->textList[static_cast<std::size_t>(k)]
                                                                           : std::string();
}

const QImage* TestSession::symbol(int k) const {
    if (!lesson_ || lesson_->pictures.size() < 4) return nullptr;
    // The symbols are the last four pictures: with 10 pictures, k = 1 takes index 7. k has to be
    // 0..3.
    const QImage& img = lesson_->pictures[lesson_->pictures.size() - 4 + static_cast<std::size_t>(k)];
    return img.isNull() ? nullptr : &img;
}

SymbolHeights TestSession::symbolHeights() const {
    auto h = [this](int k) { return symbol(k) ? symbol(k)->height() : 0; };
    return {h(0), h(1), h(2)};
}

}  // namespace zelk
