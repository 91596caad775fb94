#pragma once
// The one random source of the program's rules (the study screens, the
// review scheduler's fuzz). Rules take it by reference, so tests give the
// draws; the program uses a SystemRandom.
#include <random>

namespace zelk {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Before a run of draws the designed screen seeds anew (the word
    // trainer's random order); sources that script their draws ignore it.
    virtual void reseed() {}
    // Uniform draws; a value 0 .. n - 1 (n >= 1).
    virtual int below(int n) = 0;
};

// The program's own source: seeded from the system at start and on every reseed.
class SystemRandom final : public RandomSource {
public:
    void reseed() override;
    int below(int n) override;

private:
    std::mt19937 engine_{std::random_device{}()};
};

}  // namespace zelk
