#pragma once
// Screen 3, listening discrimination: a question sentence is played (the
// lesson voice or the learner's own screen-2 take) and the learner clicks it
// in the lesson text, shown in one language. A hit is marked right, counted
// and rewarded, the sentence plays again and two seconds later the next
// question comes; a miss only plays it again.
#include <optional>

#include "modes/QuestionScreen.h"

namespace zelk {

class SubtitlePanes;
class SubtitlePane;
class SkinScrollBar;

class ListenPickScreen : public QuestionScreen {
    Q_OBJECT
public:
    explicit ListenPickScreen(ModeEngine& engine);

    bool onWheel(int steps) override;
    void enter() override;
    void StiStartClick() override;
    // A press in PbDisplay_3 at a point of the shown pane (scroll offset included).
    void displayPressed(Qt::MouseButton button, QPoint panePoint);

    SubtitlePanes* panes() const { return panes_; }
    QWidget* PbDisplay_3() const;
    SkinScrollBar* StiScrollbar_3() const;
    bool displaysChinese() const;
    // The question's runs in the shown pane: a point inside one of them is a hit.
    std::optional<QPoint> questionPoint() const;
    // The shown pane's scroll offset in pixels.
    int scrollOffset() const;

protected:
    void screenLights() override;
    void carryOutOwn(const QuestionFlow::Effect& effect) override;

private:
    void scrollAtRandom();

    SubtitlePanes* panes_ = nullptr;
};

}  // namespace zelk
