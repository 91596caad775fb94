#pragma once
// What the question screens (3 listening discrimination, 4 dictation, 5
// sentence assembly) share: PickQuestionSentence, the question played from
// the lesson voice or from the learner's own screen-2 take (UseOwnVoice,
// shared by the three), the hint label, the right mark, the learner chart
// the played sound is drawn into, Replay, Stop, Delete, the voice switch, and
// Timer4 bringing the next question two seconds after an answered one.
#include <QFont>
#include <QString>

#include <functional>
#include <string>
#include <string_view>

#include "modes/LearnerChart.h"
#include "modes/ModeEngine.h"
#include "modes/QuestionFlow.h"

class QLabel;
class QPainter;

namespace zelk {

class SkinButton;

// The message boxes of the question screens (tests put their own in place).
std::function<void(const QString&)>& questionMessageBox();

class QuestionScreen : public ModeScreen {
    Q_OBJECT
public:
    QuestionScreen(ModeEngine& engine, PracticeMode mode);

    void enter() override;
    void leave() override;
    void stopRun() override;
    void resetScreen() override;
    void refreshLights() override;
    void onMessage(const WindowMessageEvent& m) override;
    void onTimer(WindowTimer t) override;

    // The buttons as the learner clicks them.
    virtual void StiStartClick() = 0;
    void StiReplayClick();
    void StiStopClick();
    void StiDeleteClick();
    void toggleVoice();  // Sti_UserVoice_n and Sti_FilmVoice_n

    static bool UseOwnVoice();
    static void setUseOwnVoice(bool on);

    QLabel* LblHint() const { return hint_; }
    QLabel* PaintBoxRight() const { return right_; }
    QWidget* PnlWavChart() const { return chartPanel_; }
    const QuestionChoice& question() const { return flow_.question(); }
    const QuestionFlow& flow() const { return flow_; }

protected:
    ModeHost& host() const { return engine().host(); }
    QWidget* panel() const { return engine().host().panel(mode()); }
    // What the flow reads of the shell and the recorder now.
    virtual QuestionInputs inputs() const;
    // The flow's effects: the shared ones here, the screen's own in carryOutOwn.
    void carryOut(const QuestionFlow::Effects& effects);
    virtual void carryOutOwn(const QuestionFlow::Effect&) {}
    void setHint(std::string_view utf8);
    // The hint label's font for instructions (a verdict is drawn larger).
    void setHintFont(const QFont& font);
    std::string chineseText() const;  // the question's Chinese display string (GBK)
    // The Chinese display string under the question, from (10, top), in lines
    // broken by the text layout's rules to the box width less 20.
    void drawChineseText(QPainter& painter, int top, int boxWidth) const;

    // The screen's own lights, after the shared ones.
    virtual void screenLights() {}
    // The chart panel's top on the normal layout.
    void placeChart(int top);

    QuestionFlow flow_;
    QLabel* hint_ = nullptr;
    QFont hintFont_;
    static constexpr int kVerdictPixels = 18;
    QLabel* right_ = nullptr;

private:
    void appendPlayed(const WindowMessageEvent& m);
    bool takeRecorded(int segment) const;

    QWidget* chartPanel_ = nullptr;
    LearnerChart chart_;
    int chartTop_ = 263;
};

}  // namespace zelk
