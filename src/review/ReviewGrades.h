#pragma once
// Grades taken from what the learner did, so that no one is asked to grade
// himself. The bands are listed in src/review/README.md.
#include <span>

#include "review/Fsrs.h"

namespace zelk {

// A follow-reading take's score (1 .. 120): below 51 again, 51 .. 70 hard,
// 71 .. 90 good, 91 and above easy.
Grade gradeForTakeScore(int score);

// Dictation, listening discrimination, assembly: right at the first try is
// good, anything else again.
Grade gradeForFirstTry(bool rightAtFirstTry);

// An assembly is right at the first try when it took no more drops than the
// fewest that could sort it: pieces in display order given by their places in
// the sentence (0-based).
int fewestAssemblyDrops(std::span<const int> placesInDisplayOrder);
Grade gradeForAssembly(int drops, int fewestDrops);

// The word drill: wrong is again; right is easy, good or hard by the time the
// learner took, from the moment the word was played to the answer.
enum class WordDrillKind { Spelling, Meaning };
Grade gradeForWordAnswer(WordDrillKind kind, bool right, double secondsToAnswer, int wordLength);

}  // namespace zelk
