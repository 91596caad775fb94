#include "Phonetics.h"

#include "common/ChildProcess.h"
#include <QStringList>
#include <algorithm>
#include <cstring>

#include <fstream>
#include <thread>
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

namespace {

bool isXsampaVowel(const std::string& sym) {
    static const char* vowels[] = {"i:", "i", "I", "e", "{", "A:", "O:", "U", "u:", "V", "3:", "@",
                                   "eI", "aI", "OI", "aU", "@U", "@l", "@n"};
    return std::any_of(std::begin(vowels), std::end(vowels), [&](const char* v) { return sym == v; });
}

}  // namespace

std::string espeakIpaToXsampa(const std::string& ipa) {
    // Longest first. espeak's American voice flaps and glottalises t (water,
    // button); the CMU dictionary writes t there, and so do we.
    static const std::pair<const char*, const char*> map[] = {
        {"aɪ", "aI"}, {"aʊ", "aU"}, {"eɪ", "eI"}, {"oʊ", "@U"}, {"ɔɪ", "OI"}, {"ɑː", "A:"}, {"ɔː", "O:"},
        {"ɜː", "3:"}, {"iː", "i:"}, {"uː", "u:"}, {"oː", "O:"}, {"tʃ", "tS"}, {"dʒ", "dZ"}, {"n̩", "@n"},
        {"l̩", "@l"},  {"ɛ", "e"},   {"æ", "{"},   {"ʌ", "V"},   {"ɪ", "I"},   {"ʊ", "U"},   {"ə", "@"},
        {"ɚ", "@"},   {"ɐ", "@"},   {"ᵻ", "I"},   {"ɑ", "A:"},  {"ɔ", "O:"},  {"ɒ", "A:"},  {"ɜ", "3:"},
        {"θ", "T"},   {"ð", "D"},   {"ʃ", "S"},   {"ʒ", "Z"},   {"ŋ", "N"},   {"ɹ", "r"},   {"ɾ", "t"},
        {"ʔ", "t"},   {"ɡ", "g"},   {"ʍ", "w"},   {"ɬ", "l"},   {"ç", "h"},   {"x", "k"},   {"i", "i"},
        {"u", "u:"},  {"e", "e"},   {"o", "@U"},  {"a", "{"},   {"b", "b"},   {"d", "d"},   {"f", "f"},
        {"g", "g"},   {"h", "h"},   {"j", "j"},   {"k", "k"},   {"l", "l"},   {"m", "m"},   {"n", "n"},
        {"p", "p"},   {"s", "s"},   {"t", "t"},   {"v", "v"},   {"w", "w"},   {"z", "z"},   {"r", "r"}};
    std::vector<std::string> syms;
    std::size_t i = 0;
    while (i < ipa.size()) {
        if (ipa.compare(i, std::strlen("ˈ"), "ˈ") == 0) {
            syms.push_back("\"");
            i += std::strlen("ˈ");
            continue;
        }
        if (ipa.compare(i, std::strlen("ˌ"), "ˌ") == 0) {
            syms.push_back("%");
            i += std::strlen("ˌ");
            continue;
        }
        if (ipa[i] == ' ' || ipa[i] == '-' || ipa[i] == '\'') {  // word parts of a compound: a syllable boundary
            if (!syms.empty() && syms.back() != "|") syms.push_back("|");
            ++i;
            continue;
        }
        bool found = false;
        for (auto [from, to] : map) {
            std::size_t n = std::strlen(from);
            if (ipa.compare(i, n, from) == 0) {
                syms.push_back(to);
                i += n;
                found = true;
                break;
            }
        }
        if (!found) {
            if (ipa.compare(i, std::strlen("ː"), "ː") == 0) {  // length on a vowel we keep short
                i += std::strlen("ː");
                continue;
            }
            return {};
        }
    }
    // espeak puts the stress right before the vowel; move it before the
    // syllable's onset: all consonants at the start of the word, else one
    // (two for s + stop/nasal and stop + liquid/glide).
    std::vector<std::string> out;
    for (const std::string& s : syms) {
        if (s != "\"" && s != "%") {
            out.push_back(s);
            continue;
        }
        std::size_t k = 0;
        auto stop = [](const std::string& sym) { return isXsampaVowel(sym) || sym == "\"" || sym == "%" || sym == "|"; };
        while (k < out.size() && !stop(out[out.size() - 1 - k])) ++k;
        std::size_t onset = k;
        if (k < out.size() && out[out.size() - 1 - k] != "|") {
            onset = std::min<std::size_t>(k, 1);
            if (k >= 2) {
                const std::string& c1 = out[out.size() - 2];
                const std::string& c2 = out[out.size() - 1];
                bool sCluster = c1 == "s" && (c2 == "t" || c2 == "p" || c2 == "k" || c2 == "m" || c2 == "n" ||
                                              c2 == "l" || c2 == "w");
                bool liquid = (c2 == "r" || c2 == "l" || c2 == "w" || c2 == "j") && c1 != "s" && c1 != "N" &&
                              c1 != "m" && c1 != "n" && c1 != "l" && c1 != "r";
                if (sCluster || liquid) onset = 2;
            }
        }
        out.insert(out.end() - static_cast<std::ptrdiff_t>(onset), s);
    }
    out.erase(std::remove(out.begin(), out.end(), "|"), out.end());
    // A word of one sound carries no stress mark (as in the CMU conversion).
    if (out.size() <= 2)
        out.erase(std::remove_if(out.begin(), out.end(), [](const std::string& s) { return s == "\"" || s == "%"; }),
                  out.end());
    if (std::none_of(out.begin(), out.end(), isXsampaVowel)) return {};
    std::string x = "/";
    for (const std::string& o : out) x += o;
    return x + "/";
}

namespace {

// One espeak-ng run: one word a line on its standard input (not as arguments,
// so a word that looks like an option stays a word), one line of IPA per
// input line back. Empty when the run fails or the lines do not pair up.
std::vector<std::string> espeakRun(const std::string& program, std::vector<std::string>::const_iterator begin,
                                   std::vector<std::string>::const_iterator end) {
    std::string input;
    for (auto it = begin; it != end; ++it) input += *it + "\n";
    const ChildRun run = runChild(program, {"-q", "--ipa", "-v", "en-us"}, input, 120000);
    if (!run.finished || run.exitCode != 0) return {};
    std::vector<std::string> lines;
    std::istringstream text(run.out);
    for (std::string line; std::getline(text, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        std::size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos) lines.push_back(line.substr(start));
    }
    if (lines.size() != static_cast<std::size_t>(end - begin)) return {};
    return lines;
}

}  // namespace

std::map<std::string, std::string> espeakPhonetics(const std::vector<std::string>& words, const std::string& program) {
    std::map<std::string, std::string> out;
    for (const std::string& w : words)  // one word a line: a line break inside one would shift the rest
        if (w.empty() || w.find_first_of("\r\n") != std::string::npos) return out;
    // A few runs side by side (espeak-ng takes about 0.6 ms a word).
    const std::size_t runs = words.size() < 500 ? 1 : 6;
    const std::size_t per = (words.size() + runs - 1) / runs;
    std::vector<std::vector<std::string>> results(runs);
    std::vector<std::thread> threads;
    for (std::size_t r = 0; r < runs; ++r)
        threads.emplace_back([&, r] {
            auto b = words.begin() + static_cast<std::ptrdiff_t>(std::min(words.size(), r * per));
            auto e = words.begin() + static_cast<std::ptrdiff_t>(std::min(words.size(), (r + 1) * per));
            results[r] = espeakRun(program, b, e);
        });
    for (std::thread& t : threads) t.join();
    for (std::size_t r = 0; r < runs; ++r)
        for (std::size_t i = 0; i < results[r].size(); ++i) {
            std::string x = espeakIpaToXsampa(results[r][i]);
            if (!x.empty()) out[words[r * per + i]] = x;
        }
    return out;
}

}  // namespace zelk::dict
