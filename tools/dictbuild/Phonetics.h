#pragma once
// Pronunciations for the dictionary and the word files. The CMU pronouncing
// dictionary gives ARPAbet; we store X-SAMPA between slashes because IPA has
// no GBK form (the client draws the X-SAMPA as IPA).
#include <filesystem>
#include <string>
#include <unordered_map>

namespace zelk::dict {

// "R AH1 N" -> "/r\V n/": ARPAbet with stress digits to X-SAMPA, the
// primary stress as a " before its syllable's vowel, the secondary as %.
// Empty for an unknown symbol.
std::string arpabetToXsampa(const std::string& arpabet);

// Lower-case word -> ARPAbet of its first pronunciation, read from the
// npm package's index.js ("word": "PHONES", one a line). Alternatives
// "word(2)" are skipped. Empty when the file is missing.
std::unordered_map<std::string, std::string> loadCmuDictionary(const std::filesystem::path& indexJs);

}  // namespace zelk::dict
