#pragma once
// Screen 5, sentence assembly: a question sentence is played and its words
// shown shuffled; the learner drags them into order with the mouse. After
// every drop the order is checked; once it is right the screen says so,
// rewards it, plays the sentence again and two seconds later moves on.
#include <optional>
#include <vector>

#include "modes/QuestionScreen.h"

class QLabel;

namespace zelk {

class AssembleScreen : public QuestionScreen {
    Q_OBJECT
public:
    explicit AssembleScreen(ModeEngine& engine);

    void enter() override;
    void StiStartClick() override;
    void StiChinese5Click();

    QWidget* PbDisplay_5() const { return display_; }
    QLabel* LblWord_5() const { return word_; }
    // The pieces in display order with their rectangles in the display.
    const std::vector<Piece>& pieces() const { return pieces_; }
    std::string_view pieceTextOf(const Piece& p) const { return pieceText(question().english, p.word); }
    std::optional<int> dropIndex() const { return drop_; }
    std::optional<InsertMark> mark() const;

    // PbDisplay_5's mouse (display coordinates) and painting.
    void mousePressed(Qt::MouseButton button, QPoint at);
    void mouseMoved(QPoint at);
    void mouseReleased(QPoint at);
    void paintDisplay(QWidget& box);

protected:
    void nextQuestion() override;
    void screenLights() override;
    void carryOutOwn(const QuestionFlow::Effect& effect) override;

private:
    void askNext();
    // Lays the pieces out, repaints, and checks the order.
    void refreshDisplay();
    void checkOrder();
    int displayTop() const;

    QWidget* display_ = nullptr;
    QLabel* word_ = nullptr;
    std::vector<Piece> pieces_;
    int dragged_ = 0;  // 1-based piece being dragged, 0 none
    std::optional<int> drop_;
};

}  // namespace zelk
