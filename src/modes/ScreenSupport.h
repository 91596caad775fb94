#pragma once
// What the study screens with subtitle panes (1, 6, 7, 8) and the sentence
// screen (2) do alike: entering with the panes, telling the shell the
// languages shown, colouring the current sentence, stopping take and voice.
#include <cstdint>
#include <functional>

#include "modes/ScreenFlow.h"

class QColor;

namespace zelk {

class ModeEngine;
class ModeScreen;
class SubtitlePanes;
class WindowMessageEvent;
struct DisplayFlags;
struct LessonRecord;
struct TextState;
struct WaveBuffer;

inline constexpr int kTallShift = 168;  // a screen taller than 767 pixels moves the lower part down by this much

// The flow effects every screen carries out alike (the shell's state and run
// flag, the lesson sound, the timers): put first in a screen's flow::Visit.
struct SharedEffects {
    ModeScreen& screen;
    void operator()(const flow::SetState& e) const;
    void operator()(const flow::SetRunActive& e) const;
    void operator()(const flow::PlayRange& e) const;
    void operator()(const flow::StopVoice&) const;
    void operator()(const flow::StartTimer& e) const;
    void operator()(const flow::StopTimer& e) const;
};

// The device buffer an MM_WOM_DONE or MM_WIM_DATA message carries.
const WaveBuffer* bufferOf(const WindowMessageEvent& m);

// The panes' part of entering: the lesson's look, the tall layout, the
// languages the shell says the screen shows (with oneLanguage Chinese gives
// way to English when both are on, and the shell hears the outcome), then the
// layout's first runs into the sentence records.
void enterPanes(ModeScreen& screen, SubtitlePanes& panes, bool oneLanguage);

// A run the learner stopped: not active, halted, no state, take and voice
// stopped, no learner chart. The screen then clears its drawing.
void haltRun(ModeEngine& engine);

// Idle at the start of the lesson: nothing current, playback halted.
void idleAtLessonStart(ModeEngine& engine);

// The panes' language switches are passed on to the shell, then to the
// screen's own reaction (optional).
void reportShownLanguages(ModeScreen& screen, SubtitlePanes& panes,
                          std::function<void(const DisplayFlags&)> then = {});

// The fill cleared and the current sentence drawn in this colour.
void recolourCurrent(SubtitlePanes& panes, const TextState& text, const QColor& colour);

// A song shows English only: its language switches are hidden.
void showSwitchesUnlessSong(SubtitlePanes& panes, const LessonRecord* record);

}  // namespace zelk
