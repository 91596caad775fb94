#pragma once
// Screen 1, continuous playback: the lesson plays from beginning to end
// with the subtitle panes following it (the sentence heard red, filled in
// blue as it is spoken, kept in view); play/pause with a resume point on a
// four-byte boundary, stop, loop, and a clicked sentence played alone.
#include <cstdint>
#include <vector>

#include "modes/ModeEngine.h"
#include "modes/PlaybackFlow.h"

namespace zelk {

class SubtitlePanes;
class SkinButton;

class PlaybackScreen : public ModeScreen {
    Q_OBJECT
public:
    explicit PlaybackScreen(ModeEngine& engine);

    bool onWheel(int steps) override;
    void enter() override;
    void leave() override;
    void stopRun() override;
    void refreshLights() override;
    void onMessage(const WindowMessageEvent& m) override;
    void onTimer(WindowTimer t) override;

    // The buttons as the learner clicks them.
    void StiPlay1Click();
    void StiStop1Click();
    void StiCircle1Click();
    // A sentence click in a pane, after the hit set PlayFrom..PlayTo.
    void playClickedSentence(std::int32_t playFrom, std::int32_t playTo);
    // The sentence before (-1) or after (+1) the one heard last played as a
    // click on it plays it (the first when none was heard); false at either end.
    bool stepSentence(int direction);

    SubtitlePanes* panes() const { return panes_; }
    const PlaybackFlow& flow() const { return flow_; }
    SkinButton* Sti_Play_1() const { return play_; }
    SkinButton* Sti_Stop_1() const { return stop_; }
    SkinButton* Sti_Circle_1() const { return circle_; }

private:
    LessonSpan lessonSpan() const;
    void carryOut(const PlaybackFlow::Effects& effects);

    PlaybackFlow flow_;
    SubtitlePanes* panes_ = nullptr;
    SkinButton *play_ = nullptr, *stop_ = nullptr, *circle_ = nullptr;
    std::vector<SkinButton*> shellSwitches_;  // the shell's placeholders, kept hidden
};

}  // namespace zelk
