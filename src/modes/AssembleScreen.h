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
    const std::vector<Piece>& pieces() const { return flow_.pieces(); }
    std::string_view pieceTextOf(const Piece& p) const { return flow_.pieceTextOf(p); }
    std::optional<int> dropIndex() const { return flow_.dropIndex(); }
    std::optional<InsertMark> mark() const { return flow_.mark(); }

    // PbDisplay_5's mouse (display coordinates) and painting.
    void mousePressed(Qt::MouseButton button, QPoint at);
    void mouseMoved(QPoint at);
    void mouseReleased(QPoint at);
    void paintDisplay(QWidget& box);

protected:
    QuestionInputs inputs() const override;
    void screenLights() override;
    void carryOutOwn(const QuestionFlow::Effect& effect) override;

private:
    QWidget* display_ = nullptr;
    QLabel* word_ = nullptr;
};

}  // namespace zelk
