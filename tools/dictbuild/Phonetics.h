#pragma once
// Pronunciations for the dictionary and the word files. The CMU pronouncing
// dictionary gives ARPAbet; we store X-SAMPA between slashes because IPA has
// no GBK form (the client draws the X-SAMPA as IPA).
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelk::dict {

// "R AH1 N" -> "/r\V n/": ARPAbet with stress digits to X-SAMPA, the
// primary stress as a " before its syllable's vowel, the secondary as %.
// Empty for an unknown symbol.
std::string arpabetToXsampa(const std::string& arpabet);

// Lower-case word -> ARPAbet of its first pronunciation, read from the
// npm package's index.js ("word": "PHONES", one a line). Alternatives
// "word(2)" are skipped. Empty when the file is missing.
std::unordered_map<std::string, std::string> loadCmuDictionary(const std::filesystem::path& indexJs);

// espeak-ng's IPA for one word ("wˈɔːɾɚ") -> X-SAMPA between slashes in the
// symbol set arpabetToXsampa uses ("/"wO:t@/"), the stress marks moved before
// their syllable's onset. Empty for a symbol outside that set.
std::string espeakIpaToXsampa(const std::string& ipa);

// The X-SAMPA of words the CMU dictionary lacks, from the espeak-ng program
// (its American voice, one run for all words, one word a line). Words it
// gives nothing usable for are left out; an empty map when the program is
// missing or fails.
std::map<std::string, std::string> espeakPhonetics(const std::vector<std::string>& words,
                                                   const std::string& program = "espeak-ng");

}  // namespace zelk::dict
