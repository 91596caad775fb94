/*
 * Splits a plain text into sentence pairs, line by line. A line that hasHan accepts becomes the
 * translation of the last sentence found; any other line is cut into sentences, each starting
 * without a translation. The list being built is the only state, so the order of the lines decides
 * what is paired.
 */
#include "import/PlainText.h"

#include <cctype>

namespace zelk::importer {

namespace {

// "\r" is trimmed too, so CRLF files leave no stray character.
std::string trimmed(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The word before a full stop at i: "Mr." and "e.g." do not end a sentence.
bool isAbbreviation(const std::string& s, std::size_t dot) {
    static const char* words[] = {"mr", "mrs", "ms", "dr", "st", "jr", "sr", "prof", "vs", "etc", "e.g", "i.e", "no"};
    // Walks back over letters and dots, so the last dot of "e.g." finds "e.g".
    std::size_t a = dot;
    while (a > 0 && (std::isalpha(static_cast<unsigned char>(s[a - 1])) || s[a - 1] == '.')) --a;
    std::string w;
    for (std::size_t k = a; k < dot; ++k) w += static_cast<char>(std::tolower(static_cast<unsigned char>(s[k])));
    for (const char* x : words)
        if (w == x) return true;
    return w.size() == 1 && std::isupper(static_cast<unsigned char>(s[a]));  // an initial: "J. Smith"
}

// Cuts one English line after ". ", "! ", "? " (closing quotes kept with
// their sentence); numbers like 3.5 and abbreviations stay whole.
std::vector<std::string> cutSentences(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c != '.' && c != '!' && c != '?') continue;
        std::size_t end = i + 1;
        while (end < line.size() && (line[end] == '"' || line[end] == '\'' || line[end] == ')' || line[end] == '.' ||
                                     line[end] == '!' || line[end] == '?'))
            ++end;
        // In "3.5" a digit follows the dot, so there is no cut. The end of the line counts like a
        // space.
        if (end < line.size() && line[end] != ' ') continue;
        if (c == '.' && isAbbreviation(line, i)) continue;
        std::string s = trimmed(line.substr(start, end - start));
        if (!s.empty()) out.push_back(s);
        start = end;
        i = end;
    }
    // Keeps a last sentence that has no closing mark.
    std::string rest = trimmed(line.substr(start));
    if (!rest.empty()) out.push_back(rest);
    return out;
}

}  // namespace

std::vector<Bilingual> splitPlainText(const std::string& text) {
    std::vector<Bilingual> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        std::string line = trimmed(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        at = nl == std::string::npos ? text.size() : nl + 1;
        if (line.empty()) continue;
        if (hasHan(line)) {
            // After "Hi. Bye." a Chinese line goes to "Bye." alone. A second Chinese line finds
            // that place taken and becomes an entry with empty English.
            if (!out.empty() && out.back().chinese.empty()) out.back().chinese = line;
            else out.push_back({"", line});
            continue;
        }
        for (std::string& s : cutSentences(line)) out.push_back({std::move(s), ""});
    }
    return out;
}

}  // namespace zelk::importer
