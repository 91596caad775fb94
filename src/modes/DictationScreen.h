#pragma once
// Screen 4, dictation: a question sentence is played and its English text
// shown with one word blank; the learner types the word into the edit box
// that sits in the gap. The answer is judged when its last character is
// typed (or Enter is pressed), shown right or in red, the sentence plays
// again and two seconds later the next question comes.
#include "modes/QuestionScreen.h"

class QLineEdit;

namespace zelk {

class DictationScreen : public QuestionScreen {
    Q_OBJECT
public:
    explicit DictationScreen(ModeEngine& engine);

    void enter() override;
    void StiStartClick() override;
    void StiChinese4Click();

    QWidget* PbDisplay_4() const { return display_; }
    QLineEdit* EditFill_4() const { return edit_; }
    // The line as drawn (pieces and the box over the gap), in display coordinates.
    const DictationLayout& line() const { return line_; }
    void paintDisplay(QWidget& box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void screenLights() override;
    void carryOutOwn(const QuestionFlow::Effect& effect) override;

private:
    void relayout();
    void answerEdited();
    int displayTop() const;

    QWidget* display_ = nullptr;
    QLineEdit* edit_ = nullptr;
    DictationLayout line_;
};

}  // namespace zelk
