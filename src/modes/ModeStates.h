#pragma once
// The study state's two bytes every screen shares: which screen is in front
// (PracticeMode, the screen's number) and its state (each screen's own
// states are an enum of that screen's flow, stored in the same byte).
#include <cstdint>

namespace zelk {

enum PracticeMode : std::uint8_t {
    ModeStartScreen = 0,
    ModePlayback = 1,
    ModeFollowSentence = 2,
    ModeListenPick = 3,
    ModeDictation = 4,
    ModeAssemble = 5,
    ModeRolePlay = 6,
    ModeFollowText = 7,
    ModeRecite = 8,
    ModeMockTest = 9,
    ModeQuestionDrill = 10,
    ModeWords = 11,
};
inline constexpr int kStudyModes = 11;

inline constexpr std::uint8_t kStoppedState = 10;  // ModeState of a screen that is not running

}  // namespace zelk
