#pragma once
// A plain text the learner gives with (or instead of) the audio: one sentence
// a line, or paragraphs cut at sentence ends. A Chinese line after an English
// sentence is its translation, as textbooks print them.
#include <string>
#include <vector>

#include "import/CueTimeline.h"

namespace zelk::importer {

// Sentences in order; lines of only spaces are skipped.
std::vector<Bilingual> splitPlainText(const std::string& utf8);

}  // namespace zelk::importer
