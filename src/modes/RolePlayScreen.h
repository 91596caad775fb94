#pragma once
// Screen 6, role-play: the dialogue lesson plays with its subtitles; where a
// line of a chosen role begins the lesson stops and the learner's take is
// recorded in its place (scored), then the dialogue goes on after that line.
// The replay plays the dialogue with the takes in place of the chosen lines.
#include <QLabel>

#include <cstdint>
#include <functional>
#include <vector>

#include "modes/ModeEngine.h"
#include "modes/RolePlayFlow.h"

namespace zelk {

class SubtitlePanes;
class SkinButton;

// LblAct_6: a label that reports left clicks.
class RoleLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

class RolePlayScreen : public ModeScreen {
    Q_OBJECT
public:
    explicit RolePlayScreen(ModeEngine& engine);

    bool onWheel(int steps) override;
    void enter() override;
    void leave() override;
    void stopRun() override;
    void refreshLights() override;
    void onMessage(const WindowMessageEvent& m) override;
    void onTimer(WindowTimer t) override;

    // The buttons and the label as the learner clicks them.
    void StiStart6Click();
    void StiStop6Click();
    void StiPlay6Click();
    void StiDelete6Click();
    void StiReclead6Click();
    void LblAct6Click();

    // Choose roles: the window's mask for the offered items. Runs the role
    // selection window modally unless replaced (tests answer for the learner).
    std::function<std::uint32_t(const std::vector<RoleItem>&)> chooser;

    std::uint32_t roleMask() const { return flow_.roleMask(); }
    // Whether the sentence's role-play segment holds a take.
    bool hasTake(int sentence) const;

    SubtitlePanes* panes() const { return panes_; }
    QLabel* LblAct_6() const { return act_; }
    QLabel* LblScore_6() const { return score_; }

private:
    void arrange();
    RolePlayFlow::Shell shell() const;
    void carryOut(const RolePlayFlow::Effects& effects);
    bool segmentHoldsTake(int segment) const;

    RolePlayFlow flow_;
    SubtitlePanes* panes_ = nullptr;
    RoleLabel* act_ = nullptr;
    QLabel* score_ = nullptr;
    bool inTimer_ = false;  // stopping the audio handles pending events, Timer3 among them
};

}  // namespace zelk
