#include "Phonetics.h"

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace zelk::dict {

namespace {

const std::map<std::string, std::string>& table() {
    static const std::map<std::string, std::string> t{
        {"AA", "A:"}, {"AE", "{"},  {"AH", "V"},  {"AO", "O:"}, {"AW", "aU"}, {"AY", "aI"}, {"EH", "e"},
        {"ER", "3:"}, {"EY", "eI"}, {"IH", "I"},  {"IY", "i:"}, {"OW", "@U"}, {"OY", "OI"}, {"UH", "U"},
        {"UW", "u:"}, {"B", "b"},   {"CH", "tS"}, {"D", "d"},   {"DH", "D"},  {"F", "f"},   {"G", "g"},
        {"HH", "h"},  {"JH", "dZ"}, {"K", "k"},   {"L", "l"},   {"M", "m"},   {"N", "n"},   {"NG", "N"},
        {"P", "p"},   {"R", "r"},   {"S", "s"},   {"SH", "S"},  {"T", "t"},   {"TH", "T"},  {"V", "v"},
        {"W", "w"},   {"Y", "j"},   {"Z", "z"},   {"ZH", "Z"}};
    return t;
}

bool isVowel(const std::string& p) { return p.size() >= 2 && std::string("AEIOU").find(p[0]) != std::string::npos; }

}  // namespace

std::string arpabetToXsampa(const std::string& arpabet) {
    std::istringstream in(arpabet);
    std::vector<std::string> phones;
    for (std::string p; in >> p;) phones.push_back(p);
    std::vector<std::string> out;
    // The stress mark goes before the consonants that open the stressed
    // syllable: all of them at the start of the word, else one (two for the
    // clusters that can open a syllable).
    for (std::size_t i = 0; i < phones.size(); ++i) {
        std::string p = phones[i];
        char stress = 0;
        if (!p.empty() && std::isdigit(static_cast<unsigned char>(p.back()))) {
            stress = p.back();
            p.pop_back();
        }
        auto it = table().find(p);
        if (it == table().end()) return {};
        std::string sym = it->second;
        // Unstressed AH is the schwa; unstressed ER the r-less schwa.
        if (stress == '0' && p == "AH") sym = "@";
        if (stress == '0' && p == "ER") sym = "@";
        if (stress == '0' && p == "IY") sym = "i";
        if (isVowel(p) && (stress == '1' || stress == '2') && phones.size() > 1) {
            std::size_t k = 0;
            while (k < i && !isVowel(phones[i - k - 1])) ++k;
            std::size_t onset = k;
            if (k < i) {  // a vowel before: the syllable takes at most a legal cluster
                onset = k >= 1 ? 1 : 0;
                if (k >= 2) {
                    std::string c1 = phones[i - 2], c2 = phones[i - 1];
                    bool sCluster = c1 == "S" && (c2 == "T" || c2 == "P" || c2 == "K" || c2 == "M" || c2 == "N" ||
                                                  c2 == "L" || c2 == "W");
                    bool liquid = (c2 == "R" || c2 == "L" || c2 == "W" || c2 == "Y") && c1 != "S" && c1 != "NG" &&
                                  c1 != "M" && c1 != "N" && c1 != "L" && c1 != "R";
                    if (sCluster || liquid) onset = 2;
                }
            }
            out.insert(out.end() - static_cast<std::ptrdiff_t>(onset), stress == '1' ? "\"" : "%");
        }
        out.push_back(sym);
    }
    std::string s = "/";
    for (const std::string& o : out) s += o;
    return s + "/";
}

std::unordered_map<std::string, std::string> loadCmuDictionary(const std::filesystem::path& indexJs) {
    std::unordered_map<std::string, std::string> dict;
    std::ifstream in(indexJs);
    for (std::string line; std::getline(in, line);) {
        // Lines look like:   "word": "W ER1 D",
        std::size_t q1 = line.find('"');
        if (q1 == std::string::npos) continue;
        std::size_t q2 = line.find('"', q1 + 1);
        std::size_t q3 = q2 == std::string::npos ? q2 : line.find('"', q2 + 1);
        std::size_t q4 = q3 == std::string::npos ? q3 : line.find('"', q3 + 1);
        if (q4 == std::string::npos) continue;
        std::string word = line.substr(q1 + 1, q2 - q1 - 1);
        if (word.find('(') != std::string::npos) continue;
        dict.emplace(word, line.substr(q3 + 1, q4 - q3 - 1));
    }
    return dict;
}

}  // namespace zelk::dict
