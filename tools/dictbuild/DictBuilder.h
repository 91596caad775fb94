#pragma once
// Builds the English-Chinese dictionary from open data: CC-CEDICT read in
// reverse for the Chinese meanings, WordNet for parts of speech, sense ranking
// and a short English sense, the CMU pronouncing dictionary for phonetics
// (X-SAMPA between slashes), and our hand-reviewed override file.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dictionary/DictWriter.h"

namespace zelk::dict {

namespace fs = std::filesystem;

struct Meaning {
    std::string pos;                  // "n.", "v.", "adj." ...
    std::vector<std::string> chinese; // UTF-8
};

struct Headword {
    std::string word;  // lower case
    std::string phonetic;
    std::vector<Meaning> meanings;
    std::string sense;  // one English sense
    long frequency = 0; // WordNet tag count
};

// Chinese meanings of English words, by reversing CC-CEDICT entries
// (traditional, simplified, pinyin, senses). Ranked best first per part of
// speech ("v." for "to ..." senses, "" for the others).
using Reversed = std::map<std::string, std::map<std::string, std::vector<std::string>>>;
Reversed reverseCedict(const fs::path& allJs);

// Reads the override file: word|pos. 释义；释义|pos. 释义 (UTF-8, # comments).
std::map<std::string, std::vector<Meaning>> readOverrides(const fs::path& file);

struct WordNet {
    std::map<std::string, std::vector<std::pair<std::string, long>>> pos;  // word -> (pos, count) by count
    std::map<std::string, std::string> gloss;                              // word -> first gloss
    std::map<std::string, long> count;
    // Adjectives pertaining to a noun (religious -> religion), adverbs
    // derived from an adjective (largely -> large), in WordNet's order.
    std::map<std::string, std::map<std::string, std::vector<std::string>>> pertains;  // "adj."/"adv." -> word -> bases
    // Irregular inflections (worse -> bad, gone -> go) with their part of speech.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> exceptions;
};
WordNet readWordNet(const fs::path& dir);

struct BuildStats {
    int headwords = 0, fromOverride = 0, withPhonetic = 0, droppedNotGbk = 0;
    int fromEspeak = 0;  // phonetics from the fallback
    int derived = 0;  // meanings made from a related word (inflection, pertainym)
    int common = 0, commonCovered = 0;  // of the most frequent WordNet lemmas
    std::vector<std::string> commonWords;  // those lemmas, most frequent first
    std::vector<std::string> commonMissing;
};

// Phonetics (X-SAMPA between slashes) for the words the CMU dictionary lacks,
// asked once with all of them (espeakPhonetics in the build).
using PhoneticsFallback = std::function<std::map<std::string, std::string>(const std::vector<std::string>&)>;

// The entry texts in GBK, lines ended by CR: the phonetic, one line per part
// of speech with its Chinese meanings, one English sense.
std::vector<DictSourceEntry> buildEntries(const Reversed& reversed, const WordNet& wordnet,
                                          const std::map<std::string, std::vector<Meaning>>& overrides,
                                          const std::map<std::string, std::string>& cmu, BuildStats& stats,
                                          const PhoneticsFallback& fallback = {});

}  // namespace zelk::dict
