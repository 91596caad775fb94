/*
 * Converts X-SAMPA transcriptions to IPA for display and recognises lines that hold one.
 * xsampaToIpa reads from left to right and replaces what it finds in a symbol table, where the
 * first match wins. framedTranscription trims the stored text, converts it through xsampaToIpa and
 * sets it between spaced slashes. isPhoneticLine only tests a line and changes nothing.
 */
#include "textdisplay/XSampa.h"


namespace zelk {
namespace {

struct Symbol {
    std::string_view xsampa;
    // Room for two UTF-16 units and the closing zero, which fromUtf16 needs to find the end.
    char16_t ipa[3];
};

// The vowels, consonants, stress and length marks and the few diacritics an
// English dictionary uses, plus the rest of the X-SAMPA letters so that a
// transcription of another language does not show stray capitals. Two-byte
// symbols come first: the lookup takes the first symbol that matches.
constexpr Symbol kSymbols[] = {
    {"r\\`", u"\u027B"}, {"r\\", u"\u0279"}, {"@`", u"\u025A"}, {"3`", u"\u025D"}, {"@\\", u"\u0258"},
    {"3\\", u"\u025E"},  {"R\\", u"\u0280"}, {"h\\", u"\u0266"}, {"j\\", u"\u029D"}, {"l\\", u"\u027A"},
    {"X\\", u"\u0127"},  {"?\\", u"\u0295"}, {"B\\", u"\u0299"}, {"G\\", u"\u0262"}, {"N\\", u"\u0274"},
    {"t`", u"\u0288"},   {"d`", u"\u0256"},  {"n`", u"\u0273"}, {"s`", u"\u0282"}, {"z`", u"\u0290"},
    {"l`", u"\u026D"},   {"r`", u"\u027D"},  {"_h", u"\u02B0"}, {"_j", u"\u02B2"}, {"_w", u"\u02B7"},
    {"_0", u"\u0325"},   {"_~", u"\u0303"},  {"_=", u"\u0329"}, {"_?", u"\u02C0"},
    {"\"", u"\u02C8"},   {"%", u"\u02CC"},   {":", u"\u02D0"},  {"=", u"\u0329"},  {"~", u"\u0303"},
    {"'", u"\u02B2"},    {"{", u"\u00E6"},   {"}", u"\u0289"},  {"@", u"\u0259"},  {"&", u"\u0276"},
    {"1", u"\u0268"},    {"2", u"\u00F8"},   {"3", u"\u025C"},  {"4", u"\u027E"},  {"5", u"\u026B"},
    {"6", u"\u0250"},    {"7", u"\u0264"},   {"8", u"\u0275"},  {"9", u"\u0153"},  {"?", u"\u0294"},
    {"A", u"\u0251"},    {"B", u"\u03B2"},   {"C", u"\u00E7"},  {"D", u"\u00F0"},  {"E", u"\u025B"},
    {"F", u"\u0271"},    {"G", u"\u0263"},   {"H", u"\u0265"},  {"I", u"\u026A"},  {"J", u"\u0272"},
    {"K", u"\u026C"},    {"L", u"\u028E"},   {"M", u"\u026F"},  {"N", u"\u014B"},  {"O", u"\u0254"},
    {"P", u"\u028B"},    {"Q", u"\u0252"},   {"R", u"\u0281"},  {"S", u"\u0283"},  {"T", u"\u03B8"},
    {"U", u"\u028A"},    {"V", u"\u028C"},   {"W", u"\u028D"},  {"Y", u"\u028F"},    {"X", u"\u03C7"},   {"Z", u"\u0292"},
};

}  // namespace

QString xsampaToIpa(std::string_view x) {
    QString out;
    std::size_t i = 0;
    while (i < x.size()) {
        const Symbol* hit = nullptr;
        for (const Symbol& s : kSymbols)
            if (x.substr(i, s.xsampa.size()) == s.xsampa) {
                hit = &s;
                break;
            }
        if (hit) {
            out += QString::fromUtf16(hit->ipa);
            i += hit->xsampa.size();
        } else {
            // A byte from 0x80 up that starts no symbol becomes one question mark; other unmatched
            // bytes pass through.
            out += QChar(static_cast<unsigned char>(x[i]) < 0x80 ? x[i] : '?');
            ++i;
        }
    }
    return out;
}

bool isPhoneticLine(std::string_view line) {
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    // The minimum of 3 rules out "//". Slashes further inside are not checked, so "/a/ or /b/"
    // passes too.
    if (line.size() < 3 || line.front() != '/' || line.back() != '/') return false;
    for (char c : line)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

QString framedTranscription(std::string_view stored) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!stored.empty() && blank(stored.front())) stored.remove_prefix(1);
    while (!stored.empty() && blank(stored.back())) stored.remove_suffix(1);
    // The size check keeps a single "/" from counting as both the opening and the closing slash. A
    // stored "//" becomes empty here and yields an empty string below.
    if (stored.size() >= 2 && stored.front() == '/' && stored.back() == '/') stored = stored.substr(1, stored.size() - 2);
    if (stored.empty()) return {};
    return QStringLiteral(" / ") + xsampaToIpa(stored) + QStringLiteral(" / ");
}

}  // namespace zelk
