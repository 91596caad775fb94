#pragma once
// What screens 9 and 10 share of the open test paper, free of widgets: the
// parsed paper, the learner's answers, the current question and the mock
// test's section clock.
#include <QObject>

#include <string>
#include <vector>

#include "modes/TestRules.h"

class QImage;

namespace zelk {

class ModeEngine;
class ModeHost;
struct OpenLesson;

// What screens 9 and 10 share of the open test paper. Answers are GBK.
class TestSession : public QObject {
    Q_OBJECT
public:
    explicit TestSession(QObject* parent) : QObject(parent) {}
    // The engine's one session (made on first use).
    static TestSession& of(ModeEngine& engine);

    // Parses the open lesson's paper when the lesson changed; false without a test paper.
    bool sync(const OpenLesson* lesson, bool testPaper);
    bool ready() const { return lesson_ != nullptr; }
    const OpenLesson* lesson() const { return lesson_; }

    TestPaper paper;
    std::vector<std::string> current, submitted;  // per question
    int currentQuestion = 0;                      // 1-based, 0 none
    int drillSection = 0;                         // screen 10's section, 0 none
    SectionClock clock;

    int questionCount() const { return static_cast<int>(paper.questions.size()); }
    bool isQuestion(int i) const { return i >= 1 && i <= questionCount(); }
    std::string& answer(int i) { return current[static_cast<std::size_t>(i - 1)]; }
    void clearAnswers(int first = 1, int count = -1);
    // Questions first..first + count - 1 (all with -1): a non-empty current
    // answer becomes the submitted one.
    void submitAnswers(int first = 1, int count = -1);
    // The answers to and from the host's answer records, which are saved
    // with the lesson's study records (nothing without them).
    void keepAnswers();
    void loadAnswers();
    // The key line of question i (GBK), empty when the index is outside the text lines.
    std::string keyLine(int i) const;
    // The four paper symbols: 0 section button, 1 tick, 2 selected mark, 3 mark (null without them).
    const QImage* symbol(int k) const;
    SymbolHeights symbolHeights() const;

private:
    ModeHost* host_ = nullptr;
    const OpenLesson* lesson_ = nullptr;
    int lessonIndex_ = 0;
    std::size_t tableBytes_ = 0;
};

}  // namespace zelk
