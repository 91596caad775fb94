#pragma once
// The test paper of screens 9 and 10: the session both screens share (the
// parsed paper, the learner's answers, the current question), the paper's
// paint box with its scroll bar, the answer box over the current blank and
// the boxes that catch the Tab key.
#include <QLineEdit>
#include <QObject>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "modes/TestRules.h"

class QImage;

namespace zelk {

class ModeEngine;
class ModeHost;
class TStiScrollbar;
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

class TestPaperView : public QWidget {
    Q_OBJECT
public:
    // screen: 9 or 10; the view, its bar, answer box and Tab catchers go on panel.
    TestPaperView(QWidget* panel, int screen, ModeEngine& engine, int tabCatchers);

    int screen() const { return screen_; }
    TStiScrollbar* scrollBar() const { return bar_; }
    QLineEdit* answerBox() const { return box_; }
    const std::vector<QLineEdit*>& tabCatchers() const { return catchers_; }
    TestSession& session() const { return session_; }

    // The paper extent to the scroll bar (entering the screen).
    void computeExtent();
    int scrollOffset() const;
    // The wheel: the paper's bar moved by steps (3 a notch); false when it cannot move.
    bool scrollBySteps(int steps);
    // Blanks measured, the answer box placed or hidden, then a repaint.
    void refresh();
    // Enter in the answer box: the box's text stored, on to the next question.
    void enterPressed();
    // The box's text into the current question's answer (when there is one).
    void storeBox();
    // The box to the middle of the paper when it stayed hidden.
    void scrollToBox();
    // Section k (1-based) comes up: the paper scrolls to its top and, when
    // the learner is still before it, the box moves to its first question.
    void showSection(int k);
    // The box's text to the current question's answer.
    void showCurrentAnswer();
    void clearBox();

    // Which questions get the marked look in state 2 (screen 10 narrows it).
    std::function<bool(int question)> markedLook = [](int) { return true; };
    // A press on a section button (screen 10): section 1-based, part 0..2.
    std::function<void(int section, int part)> sectionPressed;

    // Hit testing in paper coordinates (the scroll offset added).
    int blankAt(QPoint paperPoint) const;                          // question or 0
    std::pair<int, int> choiceAt(QPoint paperPoint) const;         // question, choice (1-based) or {0, 0}
    std::pair<int, int> sectionAt(QPoint paperPoint) const;        // section, part or {0, -1}
    // The blank box of question i in paper coordinates.
    QRect blankRect(int i) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    int modeState() const;
    bool paperShown() const;
    void measureBlanks();
    void placeBox();
    void selectQuestion(int i);

    int screen_;
    ModeEngine& engine_;
    TestSession& session_;
    TStiScrollbar* bar_ = nullptr;
    QLineEdit* box_ = nullptr;
    std::vector<QLineEdit*> catchers_;
};

// The font of a paper element or question: pixel height, style bits, face.
QFont paperFont(int fontHeight, int style, int face);

}  // namespace zelk
