/*
 * Draws uniform integers from a Mersenne Twister engine; below returns 0 without a draw when n is
 * 1 or less.
 */
#include "common/RandomSource.h"

#include <chrono>

namespace zelk {

void SystemRandom::reseed() {
    engine_.seed(static_cast<std::mt19937::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ std::random_device{}()));
}

int SystemRandom::below(int n) {
    if (n <= 1) return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(engine_);
}

}  // namespace zelk
