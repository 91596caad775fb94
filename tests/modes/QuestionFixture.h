#pragma once
// Random sources for the question screens' tests: scripted draws, always the
// last choice, or counting the draws; and one put in place for the client.
#include <deque>
#include <initializer_list>

#include "modes/QuestionRules.h"

namespace zelk::modestest {

// The given values in turn (each taken modulo n), then 0.
struct ScriptedRandom final : RandomSource {
    std::deque<int> values;
    explicit ScriptedRandom(std::initializer_list<int> v) : values(v) {}
    int below(int n) override {
        if (values.empty() || n <= 0) return 0;
        const int v = values.front();
        values.pop_front();
        return v % n;
    }
};

// Always n - 1: the last candidate, and a shuffle that reverses the words' order.
struct LastRandom final : RandomSource {
    int below(int n) override { return n > 0 ? n - 1 : 0; }
};

struct CountingRandom final : RandomSource {
    long draws = 0;
    int below(int) override {
        ++draws;
        return 0;
    }
};

// The client's draws come from this source while it lives.
struct UseRandom {
    explicit UseRandom(RandomSource& r) { setQuestionRandom(&r); }
    ~UseRandom() { setQuestionRandom(nullptr); }
    UseRandom(const UseRandom&) = delete;
    UseRandom& operator=(const UseRandom&) = delete;
};

}  // namespace zelk::modestest
