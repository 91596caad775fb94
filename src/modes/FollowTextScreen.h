#pragma once
// Screen 7, full-text follow-reading: the lesson is read sentence by
// sentence, the lesson voice first and then the learner (a voice-triggered,
// scored take in the sentence's screen-7 segment), to the end of the text.
// With the lead options it is a sing-along (the lesson voice under the take)
// or karaoke (only the accompaniment). After a run, Compare plays lesson
// voice and take of every sentence in turn and Play plays the takes alone;
// the takes are the upload panel's second set. The rules are FollowTextFlow's;
// the screen holds the panes and the chart, reads the voice and carries the
// flow's effects out.
#include <cstdint>
#include <vector>

#include "modes/LearnerChart.h"
#include "modes/FollowTextFlow.h"
#include "modes/ModeEngine.h"

namespace zelk {

class Chart;
class SubtitlePanes;
class SubScoreView;
class SkinButton;
class SkinScrollBar;
struct WaveBuffer;

class FollowTextScreen : public ModeScreen {
    Q_OBJECT
public:
    explicit FollowTextScreen(ModeEngine& engine);

    bool onWheel(int steps) override;
    void enter() override;
    void leave() override;
    void stopRun() override;
    void refreshLights() override;
    void onMessage(const WindowMessageEvent& m) override;
    void onTimer(WindowTimer t) override;

    // The buttons as the learner clicks them.
    void StiStart7Click();
    void StiCompare7Click();
    void StiPlay7Click();
    void StiStop7Click();
    void toggleLeadVoice();  // Sti_RecLead_7, Sti_SongLead_7
    void toggleLeadMusic();  // Sti_SongMusic_7

    SubtitlePanes* panes() const { return panes_; }
    // The panes' controls by their designed names.
    QWidget* PBDisplay_7() const;
    SkinScrollBar* StiScrollbar_7() const;
    SkinButton* Sti_English_7() const;
    SkinButton* Sti_Chinese_7() const;
    bool displaysChinese() const;
    // Whether part of the current sentence is drawn blue.
    bool filling() const;
    QWidget* PnlWavChart_7() const { return chartPanel_; }
    Chart* WavChart_7() const { return chart_.chart(); }

private:
    void makeChart(QWidget* panel);
    void arrange();
    FollowTextFlow::Shell shell() const;
    void carryOut(const FollowTextFlow::Effects& effects, const WaveBuffer* buffer = nullptr);

    SubtitlePanes* panes_ = nullptr;
    QWidget* chartPanel_ = nullptr;
    LearnerChart chart_;
    SubScoreView* subScores_ = nullptr;  // LblSubScores_7: the last take's
    std::vector<std::uint8_t> lastWaiting_;  // the latest input buffer seen while waiting for voice
    FollowTextFlow flow_;
};

}  // namespace zelk
