#pragma once
// The memory model of the review scheduler: FSRS-6 with its 21 published
// default weights. Every formula rounds where the reference implementation
// of the algorithm rounds (to 8 decimals, JavaScript's toFixed), so that a
// history scheduled here and there gives the same numbers.
#include <array>
#include <cstdint>
#include <vector>


namespace zelk {

enum class Grade : std::uint8_t { Again = 1, Hard = 2, Good = 3, Easy = 4 };

inline constexpr std::array<double, 21> kFsrs6DefaultWeights = {
    0.212,  1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194, 0.001,  1.8722, 0.1666, 0.796,
    1.4835, 0.0614, 0.2629, 1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542};

inline constexpr double kDefaultRetention = 0.9;
inline constexpr double kMinRetention = 0.80;
inline constexpr double kMaxRetention = 0.97;
inline constexpr double kMinStability = 0.001;
inline constexpr double kMaxStability = 36500;

// A desired retention limited to the setting's range; a value that is not a
// number becomes the default.
double clampRetention(double retention);

struct FsrsParameters {
    std::array<double, 21> w = kFsrs6DefaultWeights;
    double desiredRetention = kDefaultRetention;
    int maximumInterval = 36500;                  // days
    std::vector<int> learningSteps{1, 10};        // minutes
    std::vector<int> relearningSteps{10};         // minutes
    bool fuzz = true;                             // spread long intervals (needs a random source)
};

struct MemoryState {
    double stability = 0;   // days until recall falls to 90 %
    double difficulty = 0;  // 1 .. 10
    friend bool operator==(const MemoryState&, const MemoryState&) = default;
};

class FsrsModel {
public:
    explicit FsrsModel(FsrsParameters parameters = {});
    const FsrsParameters& parameters() const { return p_; }

    // Probability of recall after elapsedDays for a memory of this stability.
    double retrievability(double elapsedDays, double stability) const;

    double initialStability(Grade g) const;
    // Not clamped: the mean reversion of nextDifficulty works on the raw value.
    double initialDifficulty(Grade g) const;
    double nextDifficulty(double difficulty, Grade g) const;

    double recallStability(double difficulty, double stability, double r, Grade g) const;
    double forgetStability(double difficulty, double stability, double r) const;
    // After a lapse: the forgetting stability, but never above what the
    // short-term rule would keep of the old stability.
    double lapseStability(double difficulty, double stability, double r) const;
    // A review on the day of the previous one.
    double shortTermStability(double stability, Grade g) const;

    // Whole days until recall falls to the desired retention, 1 .. maximum.
    int interval(double stability) const;
    // The interval spread by fuzz: factor is a draw in [0, 1); intervals below
    // 2.5 days stay as they are.
    int fuzzedInterval(int interval, int elapsedDays, double factor) const;

private:
    FsrsParameters p_;
    double decay_ = 0;
    double factor_ = 0;
    double intervalModifier_ = 0;
};

// The rounding of the reference: the nearest number with 8 decimals, ties
// away from zero; and Math.round: ties towards plus infinity.
double roundTo8Decimals(double x);
double roundHalfUp(double x);

}  // namespace zelk
