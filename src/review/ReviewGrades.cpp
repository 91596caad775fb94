#include "review/ReviewGrades.h"

#include <algorithm>
#include <vector>

namespace zelk {

Grade gradeForTakeScore(int score) {
    // The same steps the points of a take use (51 .. 91): a take that earns
    // the bonus (71) is remembered well, one in the top band effortlessly.
    if (score < 51) return Grade::Again;
    if (score < 71) return Grade::Hard;
    if (score < 91) return Grade::Good;
    return Grade::Easy;
}

Grade gradeForFirstTry(bool rightAtFirstTry) { return rightAtFirstTry ? Grade::Good : Grade::Again; }

int fewestAssemblyDrops(std::span<const int> places) {
    // Every piece off the longest increasing run must be moved once.
    std::vector<int> tails;
    for (int p : places) {
        auto it = std::lower_bound(tails.begin(), tails.end(), p);
        if (it == tails.end()) tails.push_back(p);
        else *it = p;
    }
    return static_cast<int>(places.size() - tails.size());
}

Grade gradeForAssembly(int drops, int fewestDrops) { return gradeForFirstTry(drops <= fewestDrops); }

Grade gradeForWordAnswer(WordDrillKind kind, bool right, double seconds, int wordLength) {
    if (!right) return Grade::Again;
    // Typing takes longer with every letter; picking one of four meanings does not.
    double quick = kind == WordDrillKind::Spelling ? 2.0 + 0.5 * std::max(wordLength, 1) : 3.0;
    if (seconds <= quick) return Grade::Easy;
    if (seconds <= 3 * quick) return Grade::Good;
    return Grade::Hard;
}

}  // namespace zelk
