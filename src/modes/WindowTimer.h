#pragma once
// The main window's twelve timers by their roles (the numbers are their
// designed names, Timer1 ... Timer12).
namespace zelk {

enum class WindowTimer {
    PlaybackProgress = 1,  // 20 ms: the playing sentence on screens 1 and 8
    SentenceProgress,      // 20 ms: screen 2's fill and the wave cursors
    RolePlayProgress,      // 20 ms: screen 6
    StepPause,             // one shot, 2 s: the pause before the next step of screens 2 to 5
    AnswerClock,           // 500 ms: the mock test's answering time
    WordNext,              // one shot: the word trainer's next word
    FollowTextProgress,    // 20 ms: screen 7
    ChartRedraw,           // one shot, 10 ms: both wave charts redrawn
    TempFileCleanup,       // 100 ms: removes temp/A$.zelk, then stops
    HintHide,              // one shot, 20 s: the hint balloon hides
    AdvertScroll,          // 500 ms, always on: the banner text moves
    ServerProbe,           // 3 s: file server probing
};

inline constexpr int kWindowTimers = 12;

constexpr int timerNumber(WindowTimer t) { return static_cast<int>(t); }

}  // namespace zelk
