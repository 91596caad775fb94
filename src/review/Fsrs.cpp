/*
 * Computes the FSRS memory model: how stability and difficulty change with a grade, and the
 * interval that follows from a stability. The constructor derives the constants of the forgetting
 * curve from the parameters, and the const methods use them without keeping any state of a card,
 * so the caller passes difficulty, stability and retrievability in. Intermediate values are
 * rounded to eight decimals at fixed points; moving a rounding step can change the results.
 */
#include "review/Fsrs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zelk {

namespace {

double clampTo(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

int gradeValue(Grade g) { return static_cast<int>(g); }

// Adds one unit in the last place of a decimal string such as "12.34567899".
std::string incrementDecimal(std::string s) {
    // Each trailing 9 becomes 0 and carries left, skipping the point. If the carry runs out of
    // digits a 1 goes in after the sign, so "-9.99" becomes "-10.00".
    for (auto i = s.size(); i-- > 0;) {
        if (s[i] == '.' || s[i] == '-') continue;
        if (s[i] != '9') {
            ++s[i];
            return s;
        }
        s[i] = '0';
    }
    return s.insert(s[0] == '-' ? 1 : 0, "1");
}

}  // namespace

double roundTo8Decimals(double x) {
    if (!std::isfinite(x)) return x;
    char nearest[400];
    std::snprintf(nearest, sizeof nearest, "%.8f", x);
    // printf rounds exact ties to even; the reference rounds them away from
    // zero. Only a value whose expansion ends in 5 at the ninth decimal is a tie.
    char exact[400];
    // 2^-9 = 0.001953125 is such a tie: printf gives 0.00195312, this function 0.00195313. The
    // largest double has 309 integer digits, so 80 decimals still fit the buffer.
    std::snprintf(exact, sizeof exact, "%.80f", x);
    const char* dot = std::strchr(exact, '.');
    bool tie = dot && dot[9] == '5' && std::strspn(dot + 10, "0") == std::strlen(dot + 10);
    if (!tie) return std::strtod(nearest, nullptr);
    // Keeps the integer part, the point and eight decimals, so the increment acts on the eighth.
    std::string truncated(exact, static_cast<std::size_t>(dot - exact) + 9);
    return std::strtod(incrementDecimal(truncated).c_str(), nullptr);
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
double roundHalfUp(double x) {
    double f = std::floor(x);
    return x - f >= 0.5 ? f + 1 : f;
}

double clampRetention(double retention) {
    if (!std::isfinite(retention)) return kDefaultRetention;
    return clampTo(retention, kMinRetention, kMaxRetention);
}

FsrsModel::FsrsModel(FsrsParameters parameters) : p_(std::move(parameters)) {
    p_.desiredRetention = clampRetention(p_.desiredRetention);
    decay_ = -p_.w[20];
    // Chosen so that retrievability is 0.9 when the elapsed days equal the stability.
    factor_ = roundTo8Decimals(std::exp(std::log(0.9) / decay_) - 1);
    // The same curve solved for time: stability times this is the day on which recall falls to the
    // desired retention. At 0.9 it is about 1.
    intervalModifier_ = roundTo8Decimals((std::pow(p_.desiredRetention, 1 / decay_) - 1) / factor_);
}

double FsrsModel::retrievability(double elapsedDays, double stability) const {
    return roundTo8Decimals(std::pow(1 + factor_ * elapsedDays / stability, decay_));
}

double FsrsModel::initialStability(Grade g) const { return std::max(p_.w[gradeValue(g) - 1], 0.1); }

// Not clamped to 1..10; nextDifficulty uses the raw value as its reversion target.
double FsrsModel::initialDifficulty(Grade g) const {
    return roundTo8Decimals(p_.w[4] - std::exp((gradeValue(g) - 1) * p_.w[5]) + 1);
}

double FsrsModel::nextDifficulty(double difficulty, Grade g) const {
    double delta = -p_.w[6] * (gradeValue(g) - 3);
    // Linear damping: the closer to 10, the smaller the step.
    double damped = difficulty + roundTo8Decimals(delta * (10 - difficulty) / 9);
    double reverted = roundTo8Decimals(p_.w[7] * initialDifficulty(Grade::Easy) + (1 - p_.w[7]) * damped);
    return clampTo(reverted, 1, 10);
}

double FsrsModel::recallStability(double d, double s, double r, Grade g) const {
    double hardPenalty = g == Grade::Hard ? p_.w[15] : 1;
    double easyBonus = g == Grade::Easy ? p_.w[16] : 1;
    // At r = 1 the term exp(0) - 1 vanishes and the stability stays as it was, whatever the
    // grade's factors.
    double grown = s * (1 + std::exp(p_.w[8]) * (11 - d) * std::pow(s, -p_.w[9]) *
                                (std::exp((1 - r) * p_.w[10]) - 1) * hardPenalty * easyBonus);
    return roundTo8Decimals(clampTo(grown, kMinStability, kMaxStability));
}

double FsrsModel::forgetStability(double d, double s, double r) const {
    double after = p_.w[11] * std::pow(d, -p_.w[12]) * (std::pow(s + 1, p_.w[13]) - 1) * std::exp((1 - r) * p_.w[14]);
    return roundTo8Decimals(clampTo(after, kMinStability, kMaxStability));
}

double FsrsModel::lapseStability(double d, double s, double r) const {
    double shortTermFloor = roundTo8Decimals(s / std::exp(p_.w[17] * p_.w[18]));
    // The smaller of the two estimates wins. forgetStability is itself at least kMinStability, so
    // the bounds cannot cross.
    return clampTo(shortTermFloor, kMinStability, forgetStability(d, s, r));
}

double FsrsModel::shortTermStability(double s, Grade g) const {
    double increase = std::pow(s, -p_.w[19]) * std::exp(p_.w[17] * (gradeValue(g) - 3 + p_.w[18]));
    // A good or easy answer never lowers the stability.
    if (g >= Grade::Good) increase = std::max(increase, 1.0);
    return roundTo8Decimals(clampTo(s * increase, kMinStability, kMaxStability));
}

int FsrsModel::interval(double stability) const {
    double days = roundHalfUp(stability * intervalModifier_);
    return static_cast<int>(clampTo(days, 1, p_.maximumInterval));
}

// Spreads an interval over a range of whole days, with factor in [0, 1) picking the day. For 10
// days delta is 1 + 0.675 + 0.3 = 1.975, so the range is 8 to 12, and a factor of 0.5 gives 10 if
// fewer than 8 days have elapsed.
int FsrsModel::fuzzedInterval(int interval, int elapsedDays, double factor) const {
    if (interval < 2.5) return interval;
    struct Range { double start, end, factor; };
    static constexpr Range kRanges[] = {{2.5, 7, 0.15}, {7, 20, 0.1}, {20, 1e300, 0.05}};
    double delta = 1;
    for (const auto& range : kRanges) delta += range.factor * std::max(std::min<double>(interval, range.end) - range.start, 0.0);
    double ivl = std::min(interval, p_.maximumInterval);
    double minIvl = std::max(2.0, roundHalfUp(ivl - delta));
    double maxIvl = std::min(roundHalfUp(ivl + delta), static_cast<double>(p_.maximumInterval));
    // Never due again before the day after the one already waited.
    if (ivl > elapsedDays) minIvl = std::max(minIvl, elapsedDays + 1.0);
    // The day-after rule can push the lower end past the upper one; the upper end, which respects
    // the maximum interval, then wins.
    minIvl = std::min(minIvl, maxIvl);
    return static_cast<int>(std::floor(factor * (maxIvl - minIvl + 1) + minIvl));
}

}  // namespace zelk
