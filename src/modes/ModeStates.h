#pragma once
// The study state byte every screen shares: each screen's own states are an
// enum of that screen's flow, stored in the same byte.
#include <cstdint>

namespace zelk {

inline constexpr std::uint8_t kStoppedState = 10;  // ModeState of a screen that is not running

}  // namespace zelk
