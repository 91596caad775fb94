#pragma once
// Screen 8, recitation: the learner recites the lesson from memory. With
// English shown only the first word of the sentence to recite is drawn (and
// underlined); with Chinese shown its translation is the hint. One take per
// sentence is recorded and scored; Compare plays lesson voice and take in
// turn, Play the takes. A song lesson is recited in one take over the
// accompaniment (karaoke): Timer1 follows the music with the subtitles and a
// position table notes where each sentence lies in the take, which is then
// cut into the sentences' takes and mixed with the music. The rules are
// ReciteFlow's; the screen holds the panes and the chart, reads the voice and
// carries the flow's effects out.
#include <cstdint>
#include <vector>

class QWidget;

#include "modes/LearnerChart.h"
#include "modes/ModeEngine.h"
#include "modes/ReciteFlow.h"

namespace zelk {

class SubScoreView;

class Chart;
class SubtitlePanes;
class SkinButton;
struct WaveBuffer;

class ReciteScreen : public ModeScreen {
    Q_OBJECT
public:
    explicit ReciteScreen(ModeEngine& engine);

    bool onWheel(int steps) override;
    void enter() override;
    void leave() override;
    void stopRun() override;
    void refreshLights() override;
    void onMessage(const WindowMessageEvent& m) override;
    void onTimer(WindowTimer t) override;

    // The buttons as the learner clicks them.
    void StiStart8Click();
    void StiCompare8Click();
    void StiPlay8Click();
    void StiStop8Click();

    SubtitlePanes* panes() const { return panes_; }
    // What the display shows (for files that cannot see the text display).
    QWidget* PbDisplay_8() const;
    SkinButton* Sti_English_8() const;
    SkinButton* Sti_Chinese_8() const;
    bool displaysChinese() const;
    int displayOffset() const;
    bool firstWordHint() const;              // only the first word of the current sentence
    bool underlined(std::int32_t start) const;
    Chart* WavChart_8() const { return chart_.chart(); }
    static constexpr int kWholeTakeSegment = ReciteFlow::kWholeTakeSegment;
    static constexpr int kTakeSlot = ReciteFlow::kTakeSlot;

private:
    void arrange();
    ReciteFlow::Shell shell() const;
    void carryOut(const ReciteFlow::Effects& effects, const WaveBuffer* buffer = nullptr);
    std::vector<SpanPair> heldTakes() const;
    ReciteFlow::TakeAt takeAt();

    SubtitlePanes* panes_ = nullptr;
    LearnerChart chart_;
    SubScoreView* subScores_ = nullptr;  // LblSubScores_8: the last take's
    std::vector<SkinButton*> shellSwitches_;  // the shell's placeholders, kept hidden
    ReciteFlow flow_;
};

}  // namespace zelk
