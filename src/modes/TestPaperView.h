#pragma once
// The test paper of screens 9 and 10: the paper's paint box with its scroll
// bar, the answer box over the current blank and the boxes that catch the
// Tab key, over the session both screens share.
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "modes/TestSession.h"

namespace zelk {

class ModeEngine;
class SkinScrollBar;

class TestPaperView : public QWidget {
    Q_OBJECT
public:
    // screen: 9 or 10; the view, its bar, answer box and Tab catchers go on panel.
    TestPaperView(QWidget* panel, int screen, ModeEngine& engine, int tabCatchers);

    int screen() const { return screen_; }
    SkinScrollBar* scrollBar() const { return bar_; }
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
    // Choice j (1-based) of the current question picked as a click on it
    // picks it (the answer keys); false when the paper takes no answer now or
    // the question has no such choice.
    bool chooseForCurrent(int j);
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
    void choose(int question, int choice);

    int screen_;
    ModeEngine& engine_;
    TestSession& session_;
    SkinScrollBar* bar_ = nullptr;
    QLineEdit* box_ = nullptr;
    std::vector<QLineEdit*> catchers_;
};

// The font of a paper element or question: pixel height, style bits, face.
QFont paperFont(int fontHeight, int style, int face);

}  // namespace zelk
