/*
 * Turns a Chinese-English word list around into English headwords with Chinese meanings and writes
 * each as one GBK text. reverseCedict, readOverrides and readWordNet each load one source and do
 * not depend on each other; buildEntries needs their results. It takes overrides before reversed
 * meanings, lets derive borrow meanings for words still without one, then adds pronunciations and
 * a gloss. An unreadable word list or override file throws, while a WordNet file that cannot be
 * opened merely contributes nothing.
 */
#include "DictBuilder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "Phonetics.h"
#include "common/Gbk.h"

namespace zelk::dict {

namespace {

// Strips white space at both ends, including the carriage return that getline leaves on a line
// ending in CR LF. The lambda takes unsigned char because isspace is undefined for negative
// values, which UTF-8 bytes can be.
std::string trim(std::string s) {
    auto sp = [](unsigned char c) { return std::isspace(c); };
    while (!s.empty() && sp(s.back())) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && sp(s[i])) ++i;
    return s.substr(i);
}

// Counts nesting, so inner pairs vanish with the outer one: "student (at school)" gives "student".
// A stray closing parenthesis leaves the depth at 0 and is dropped; an opening one that is never
// closed removes the rest of the text.
std::string withoutParentheses(const std::string& s) {
    std::string out;
    int depth = 0;
    for (char c : s) {
        if (c == '(') ++depth;
        else if (c == ')') depth = std::max(0, depth - 1);
        else if (!depth) out += c;
    }
    return trim(out);
}

// Accepts lower-case ASCII letters, hyphens and apostrophes up to 30 bytes. Phrases with spaces or
// underscores fail, and so do capitals, so a caller that wants names must convert to lower case
// first.
bool isWord(const std::string& w) {
    if (w.empty() || w.size() > 30) return false;
    return std::all_of(w.begin(), w.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-' || c == '\''; });
}

// A Chinese meaning worth offering: Han characters only, one to four of them.
bool plainChinese(const QString& s) {
    // The size counts UTF-16 units. Characters beyond the basic plane take two surrogates, which
    // the range test below rejects.
    if (s.isEmpty() || s.size() > 4) return false;
    for (QChar c : s)
        if (c.unicode() < 0x4E00 || c.unicode() > 0x9FFF) return false;
    return true;
}

// One reading of a gloss as this Chinese word. The same word may occur several times with
// different scores; duplicates go when the lists are built.
struct Candidate {
    std::string chinese;
    double score;
};

}  // namespace

// Returns, for each English word, up to four Chinese words, best first, under one of two keys:
// "v." for glosses that began with "to " and an empty key for all others. buildEntries looks up
// just these two keys, so they must change together.
Reversed reverseCedict(const fs::path& allJs) {
    QFile f(QString::fromStdString(allJs.string()));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + allJs.string());
    QByteArray text = f.readAll();
    // The file is a script around a JSON object, so the text from the first opening to the last
    // closing brace is cut out for the parser.
    int brace = text.indexOf('{');
    int end = text.lastIndexOf('}');
    if (brace < 0 || end < brace) throw std::runtime_error(allJs.string() + ": no data");
    QJsonParseError err;
    QJsonDocument doc = QJsonDocument::fromJson(text.mid(brace, end - brace + 1), &err);
    if (doc.isNull()) throw std::runtime_error(allJs.string() + ": " + err.errorString().toStdString());
    // Without an "all" array this is empty, and the result is empty too, with no error.
    QJsonArray all = doc.object().value("all").toArray();

    // How often a Chinese word recurs inside other entries: common words
    // form many compounds (学生 in 大学生, 学生会 ...), rare synonyms few. This
    // ranks the everyday word of several reversed candidates first.
    std::map<QString, int> recurrence;
    for (const QJsonValue& ev : all) {
        QString simp = ev.toArray().at(1).toString();
        // Counts each substring of one to four characters: 大学生 adds one each to 大, 大学, 大学生, 学, 学生
        // and 生. Longer ones are not needed because plainChinese() admits at most four characters.
        for (int a = 0; a < simp.size(); ++a)
            for (int n = 1; n <= 4 && a + n <= simp.size(); ++n) ++recurrence[simp.mid(a, n)];
    }

    std::map<std::string, std::map<std::string, std::vector<Candidate>>> found;
    for (const QJsonValue& ev : all) {
        QJsonArray e = ev.toArray();
        if (e.size() < 4) continue;
        QString simp = e[1].toString();
        if (!plainChinese(simp)) continue;
        // Proper names carry capitalised pinyin.
        QString pinyin = e[2].toString();
        bool proper = !pinyin.isEmpty() && pinyin[0].isUpper();
        // An entry with a single sense may hold it as a bare string, which is wrapped here so that
        // one loop handles both forms.
        QJsonArray senses = e[3].isArray() ? e[3].toArray() : QJsonArray{e[3]};
        for (int k = 0; k < senses.size(); ++k) {
            std::string sense = senses[k].toString().toStdString();
            // rfind with position 0 is a prefix test. These senses point to another entry or
            // describe the character and give no translation. They still count in k, so later
            // senses keep the penalty of their real position.
            if (sense.rfind("variant of", 0) == 0 || sense.rfind("surname", 0) == 0 || sense.rfind("CL:", 0) == 0 ||
                sense.rfind("old variant", 0) == 0 || sense.rfind("see ", 0) == 0)
                continue;
            // A name's sense is "Chicago, USA": the name is the part before the comma.
            if (proper) sense = sense.substr(0, sense.find(','));
            // A sense lists near synonyms between semicolons. j also counts the parts that are
            // rejected below.
            std::stringstream parts(sense);
            int j = 0;
            for (std::string g; std::getline(parts, g, ';'); ++j) {
                std::string gloss = withoutParentheses(g);
                std::string pos;
                // "to run" becomes "run" under "v.". This mark is the only hint at a part of
                // speech that the source gives.
                if (gloss.rfind("to ", 0) == 0) {
                    pos = "v.";
                    gloss = trim(gloss.substr(3));
                }
                for (const char* art : {"a ", "an ", "the "})
                    if (gloss.rfind(art, 0) == 0) gloss = gloss.substr(std::strlen(art));
                std::transform(gloss.begin(), gloss.end(), gloss.begin(), [](unsigned char c) { return std::tolower(c); });
                // What is still a phrase at this point, such as "to take off", is dropped.
                if (!isWord(gloss)) continue;
                // Indexed by the number of characters: two are preferred, a single character costs
                // most. Index 0 is never used, since plainChinese() has rejected empty words.
                static const double lengthPenalty[] = {0, 18, 0, 6, 12};
                // Earlier senses and glosses score higher, names lose 60, and recurrence adds at
                // most 36, reached at 511 occurrences. A two-character word with recurrence 63 in
                // the first gloss of the first sense gets 100 + 4 x 6 = 124; a single character
                // would get 106.
                double score = 100 - 12 * k - 4 * j - lengthPenalty[simp.size()] - (proper ? 60 : 0) -
                               (senses.size() > 6 ? 5 : 0) + 4 * std::min(9.0, std::log2(1.0 + recurrence[simp]));
                if (j == 0 && sense.find(';') == std::string::npos) score += 8;  // the whole sense is this word
                found[gloss][pos].push_back({simp.toStdString(), score});
            }
        }
    }
    Reversed out;
    for (auto& [word, byPos] : found)
        for (auto& [pos, cands] : byPos) {
            // Stable, so candidates with equal scores keep the order of the source file.
            std::stable_sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
            std::vector<std::string>& list = out[word][pos];
            // Because the list is sorted, a repeated word keeps the place of its best score, and
            // repeats do not use up the four places.
            for (const Candidate& c : cands)
                if (std::find(list.begin(), list.end(), c.chinese) == list.end() && list.size() < 4)
                    list.push_back(c.chinese);
        }
    return out;
}

// A line reads word|pos meaning|pos meaning, so "run|v. 跑|n. 跑步" gives two meanings. Blank lines
// and lines starting with # are skipped, and a later line for the same word replaces the earlier
// one.
std::map<std::string, std::vector<Meaning>> readOverrides(const fs::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::map<std::string, std::vector<Meaning>> out;
    for (std::string line; std::getline(in, line);) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        std::stringstream parts(line);
        std::string word, field;
        std::getline(parts, word, '|');
        // Stays empty for a line that holds just a word. buildEntries then takes the empty list in
        // place of the reversed meanings, so the word drops out unless derive() finds something
        // for it.
        std::vector<Meaning> meanings;
        while (std::getline(parts, field, '|')) {
            // The first space ends the part of speech. The rest stays one string, even if it holds
            // several meanings joined by "；"; firstMeanings() splits them when needed.
            std::size_t sp = field.find(' ');
            if (sp == std::string::npos) throw std::runtime_error(file.string() + ": bad line " + line);
            meanings.push_back({field.substr(0, sp), {trim(field.substr(sp + 1))}});
        }
        out[trim(word)] = meanings;
    }
    return out;
}

// Works in four steps whose order matters: tag counts fix the order of each word's parts of
// speech, the index files add the missing ones and the first synset, the data files supply glosses
// and pertainyms, and the exception lists come last.
WordNet readWordNet(const fs::path& dir) {
    WordNet wn;
    // Types 3 and 5, adjectives and satellite adjectives, share one part of speech, so their
    // counts are added together.
    static const std::map<char, std::string> posName{{'1', "n."}, {'2', "v."}, {'3', "adj."}, {'4', "adv."}, {'5', "adj."}};
    std::map<std::string, std::map<std::string, long>> counts;
    std::ifstream cnt(dir / "cntlist.rev");
    for (std::string line; std::getline(cnt, line);) {
        // lemma%ss_type:lex_filenum:lex_id:head_word:head_id sense_number tag_cnt
        std::size_t pct = line.find('%');
        // The last space stands before the tag count; the number ahead of it is the sense number.
        std::size_t sp = line.rfind(' ');
        if (pct == std::string::npos || sp == std::string::npos || pct + 1 >= line.size()) continue;
        std::string lemma = line.substr(0, pct);
        auto it = posName.find(line[pct + 1]);
        if (it == posName.end() || !isWord(lemma)) continue;
        long n = std::atol(line.c_str() + sp + 1);
        counts[lemma][it->second] += n;
        // The total over all parts of speech, which buildEntries uses to rank the most frequent
        // lemmas.
        wn.count[lemma] += n;
    }
    for (auto& [lemma, byPos] : counts) {
        std::vector<std::pair<std::string, long>> v(byPos.begin(), byPos.end());
        // Most frequent first. Equal counts keep the map's alphabetical order: adj., adv., n., v.
        std::stable_sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.second > b.second; });
        wn.pos[lemma] = v;
    }
    // Words in the index files without tagged senses still get their parts of speech.
    const std::pair<const char*, const char*> files[] = {{"index.noun", "n."}, {"index.verb", "v."},
                                                         {"index.adj", "adj."}, {"index.adv", "adv."}};
    std::map<std::string, std::map<std::string, long>> firstOffset;
    for (auto [name, pos] : files) {
        std::ifstream in(dir / name);
        for (std::string line; std::getline(in, line);) {
            // The licence text at the top of these files is indented by spaces.
            if (line.empty() || line[0] == ' ') continue;
            std::istringstream f(line);
            std::string lemma;
            f >> lemma;
            if (!isWord(lemma)) continue;
            auto& v = wn.pos[lemma];
            // Appended with count 0, so a part of speech known from tagged text stays ahead of it.
            if (std::none_of(v.begin(), v.end(), [&](auto& p) { return p.first == pos; })) v.push_back({pos, 0});
            // The last field group are the synset offsets, most frequent first.
            std::vector<std::string> fields;
            for (std::string t; f >> t;) fields.push_back(t);
            // The counts earlier in the line are shorter, so the first eight-digit field is the
            // first offset. Read as a decimal number it loses its leading zeros, just as the
            // offset read from the data files does.
            for (const std::string& t : fields)
                if (t.size() == 8 && std::all_of(t.begin(), t.end(), ::isdigit)) {
                    firstOffset[lemma][pos] = std::atol(t.c_str());
                    break;
                }
        }
    }
    // The synsets: their words, pertainym pointers and glosses. Read whole,
    // because several words share a synset (say, state) and each needs it.
    struct Synset {
        std::vector<std::string> words;
        std::vector<std::tuple<char, long, int>> pertainyms;  // target pos, offset, target word (0: all)
        // Runs parallel to pertainyms: entry k of both describes the same pointer, so they must
        // grow together.
        std::vector<int> pertainymSource;                      // source word (0: all)
        std::string gloss;
    };
    // Keyed by part of speech first, because an offset is a position within one data file and may
    // occur in another file as well.
    std::map<char, std::map<long, Synset>> synsets;
    const std::pair<char, const char*> dataFiles[] = {{'n', "data.noun"}, {'v', "data.verb"}, {'a', "data.adj"}, {'r', "data.adv"}};
    for (auto [posChar, name] : dataFiles) {
        std::ifstream in(dir / name);
        for (std::string line; std::getline(in, line);) {
            if (line.size() < 9 || line[0] == ' ') continue;
            std::size_t bar = line.find(" | ");
            std::istringstream f(line.substr(0, bar));
            long off = 0;
            std::string lexFile, type, countHex;
            if (!(f >> off >> lexFile >> type >> countHex)) continue;
            Synset syn;
            // The word count is hexadecimal, unlike the pointer count further on.
            long n = std::strtol(countHex.c_str(), nullptr, 16);
            for (long k = 0; k < n && k < 1000; ++k) {
                std::string word, lexId;
                if (!(f >> word >> lexId)) break;
                // The marker in "galore(ip)" would keep the word from matching its lemma.
                std::size_t paren = word.find('(');  // adjective markers: word(a)
                if (paren != std::string::npos) word.resize(paren);
                // The index lemmas are in lower case, so the words must be too if the pertainym
                // table is to be found by lemma.
                std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
                syn.words.push_back(word);
            }
            int pointers = 0;
            f >> pointers;
            // All pointers have to be read in turn, also the unwanted ones, because each takes
            // four fields. The upper limit stops a damaged count from looping on.
            for (int k = 0; k < pointers && k < 10000; ++k) {
                std::string sym, target, tpos, st;
                if (!(f >> sym >> target >> tpos >> st)) break;
                // The symbol is a single backslash, which marks a pertainym of an adjective or the
                // adjective an adverb comes from.
                if (sym != "\\" || st.size() != 4 || tpos.empty()) continue;
                // Two hexadecimal digits each for source and target word: "0102" links word 1 of
                // this synset to word 2 of the target.
                int src = static_cast<int>(std::strtol(st.substr(0, 2).c_str(), nullptr, 16));
                int dst = static_cast<int>(std::strtol(st.substr(2).c_str(), nullptr, 16));
                // Satellite adjectives are stored in the adjective file, so their letter s is
                // mapped to a for the lookup.
                syn.pertainyms.push_back({tpos[0] == 's' ? 'a' : tpos[0], std::atol(target.c_str()), dst});
                syn.pertainymSource.push_back(src);
            }
            if (bar != std::string::npos) {
                // Keeps the first definition; later ones and the quoted examples follow after a
                // semicolon.
                std::string g = line.substr(bar + 3);
                syn.gloss = trim(g.substr(0, g.find(';')));
            }
            synsets[posChar][off] = std::move(syn);
        }
    }
    static const std::map<std::string, char> posChar{{"n.", 'n'}, {"v.", 'v'}, {"adj.", 'a'}, {"adv.", 'r'}};
    // The first gloss of each word's most frequent part of speech.
    for (auto& [lemma, v] : wn.pos) {
        if (v.empty()) continue;
        // A part of speech known from the tag counts but absent from the index has no offset, and
        // the word then gets no gloss.
        auto it = firstOffset[lemma].find(v.front().first);
        if (it == firstOffset[lemma].end()) continue;
        auto& table = synsets[posChar.at(v.front().first)];
        auto syn = table.find(it->second);
        if (syn != table.end() && !syn->second.gloss.empty()) wn.gloss[lemma] = syn->second.gloss;
    }
    for (char from : {'a', 'r'})
        for (auto& [off, syn] : synsets[from])
            for (std::size_t k = 0; k < syn.pertainyms.size(); ++k) {
                auto [tpos, target, dst] = syn.pertainyms[k];
                // The lookup with [] may add an empty table for an unexpected letter. A std::map
                // keeps its references valid on insertion, so the loop over synsets[from] is not
                // disturbed.
                auto tt = synsets[tpos].find(target);
                if (tt == synsets[tpos].end()) continue;
                int src = syn.pertainymSource[k];
                for (std::size_t a = 0; a < syn.words.size(); ++a) {
                    // Word numbers start at 1 and 0 stands for the whole synset: source 2 picks
                    // words[1], source 0 takes them all. The target below is treated the same way.
                    if (src && static_cast<int>(a) + 1 != src) continue;
                    for (std::size_t b = 0; b < tt->second.words.size(); ++b) {
                        if (dst && static_cast<int>(b) + 1 != dst) continue;
                        auto& list = wn.pertains[from == 'a' ? "adj." : "adv."][syn.words[a]];
                        if (std::find(list.begin(), list.end(), tt->second.words[b]) == list.end())
                            list.push_back(tt->second.words[b]);
                    }
                }
            }
    const std::pair<const char*, const char*> excFiles[] = {{"noun.exc", "n."}, {"verb.exc", "v."}, {"adj.exc", "adj."}, {"adv.exc", "adv."}};
    for (auto [name, pos] : excFiles) {
        std::ifstream in(dir / name);
        for (std::string line; std::getline(in, line);) {
            std::istringstream f(line);
            std::string form, base;
            // Takes the first base on a line, as in "mice mouse". Pairs equal to each other or
            // containing phrases are left out.
            if (f >> form >> base && isWord(form) && isWord(base) && form != base) wn.exceptions[form].push_back({pos, base});
        }
    }
    return wn;
}

namespace {

// The first one or two Chinese meanings of a word's part of speech (override
// lines hold them joined by "；").
std::vector<std::string> firstMeanings(const std::map<std::string, std::vector<Meaning>>& known, const std::string& word,
                                       const std::string& pos) {
    std::vector<std::string> out;
    auto it = known.find(word);
    if (it == known.end()) return out;
    // Looks at the first meaning entry with the wanted part of speech and then stops, even if that
    // entry yields nothing.
    for (const Meaning& m : it->second) {
        if (m.pos != pos) continue;
        for (const std::string& joined : m.chinese) {
            std::size_t start = 0;
            while (start <= joined.size() && out.size() < 2) {
                // Reversed meanings are separate strings and pass through whole; an override such
                // as "跑；奔跑；逃" is split and gives 跑 and 奔跑. The separator takes several bytes in
                // UTF-8, hence strlen when stepping over it.
                std::size_t cut = joined.find("；", start);
                std::string one = joined.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
                if (!one.empty()) out.push_back(one);
                if (cut == std::string::npos) break;
                start = cut + std::strlen("；");
            }
        }
        break;
    }
    return out;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A possible base of a word with the Chinese label for the form, such as 的复数 for a plural. It is
// only a guess until derive() finds meanings for the base.
struct Inflection {
    std::string pos, base, note;
};

// Candidate bases of an inflected form, WordNet's exception lists first, then
// its suffix rules (and a doubled final consonant: bigger, running).
std::vector<Inflection> inflections(const std::string& w, const WordNet& wn) {
    std::vector<Inflection> out;
    // Picks the label from the part of speech and the ending: "largest" and "best" end in st and
    // count as superlatives, "worse" as a comparative. A verb form with neither ing nor s, such as
    // "gone", is labelled as past tense or participle.
    auto note = [](const std::string& pos, const std::string& form) -> std::string {
        if (pos == "n.") return "的复数";
        if (pos == "adj." || pos == "adv.") return endsWith(form, "st") ? "的最高级" : "的比较级";
        if (endsWith(form, "ing")) return "的现在分词";
        if (endsWith(form, "s")) return "的第三人称单数";
        return "的过去式或过去分词";
    };
    // Listed first because derive() takes the first candidate that has meanings, so a known
    // irregular base wins over a suffix guess.
    auto ex = wn.exceptions.find(w);
    if (ex != wn.exceptions.end())
        for (auto& [pos, base] : ex->second) out.push_back({pos, base, note(pos, w)});
    static const struct {
        const char* pos;
        const char* suffix;
        const char* ending;
    } rules[] = {{"n.", "ies", "y"},  {"n.", "ches", "ch"}, {"n.", "shes", "sh"}, {"n.", "xes", "x"}, {"n.", "ses", "s"},
                 {"n.", "s", ""},     {"v.", "ies", "y"},   {"v.", "es", "e"},    {"v.", "es", ""},   {"v.", "s", ""},
                 {"v.", "ied", "y"},  {"v.", "ed", "e"},    {"v.", "ed", ""},     {"v.", "ing", "e"}, {"v.", "ing", ""},
                 {"adj.", "ier", "y"}, {"adj.", "iest", "y"}, {"adj.", "er", "e"}, {"adj.", "er", ""}, {"adj.", "est", "e"},
                 {"adj.", "est", ""}};
    // Each rule that fits adds a candidate, right or not: "larger" gives "large" and "larg". Bases
    // without meanings are discarded later.
    for (const auto& r : rules) {
        // At least two letters must remain, so "ring" is not cut down to "r".
        if (!endsWith(w, r.suffix) || w.size() < std::strlen(r.suffix) + 2) continue;
        std::string stem = w.substr(0, w.size() - std::strlen(r.suffix));
        out.push_back({r.pos, stem + r.ending, note(r.pos, w)});
        std::size_t n = stem.size();
        // "running" leaves "runn", so "run" is offered as well. Doubled vowels are left alone:
        // "seeing" gives "see" but not "se".
        if (!*r.ending && n >= 3 && stem[n - 1] == stem[n - 2] && std::string("aeiou").find(stem[n - 1]) == std::string::npos)
            out.push_back({r.pos, stem.substr(0, n - 1), note(r.pos, w)});
    }
    (void)wn;
    return out;
}

// Meanings for a word the reversal did not find, made from a related word
// that has them: an inflection ("larger" from large, "gone" from go) or an
// adjective or adverb WordNet relates to a noun or adjective ("religious"
// from religion, "largely" from large).
std::vector<Meaning> derive(const std::string& w, const std::map<std::string, std::vector<Meaning>>& known,
                            const WordNet& wn) {
    std::vector<Meaning> out;
    for (const Inflection& in : inflections(w, wn)) {
        if (in.base == w) continue;
        // The base must have meanings in the same part of speech as the rule, so a plural never
        // borrows from a verb.
        auto base = firstMeanings(known, in.base, in.pos);
        if (base.empty()) continue;
        if (in.note == "的比较级" || in.note == "的最高级") base.resize(1);  // 更很棒的 reads wrong
        std::string text;
        for (std::size_t i = 0; i < base.size(); ++i) {
            std::string m = base[i];
            if (in.note == "的比较级") m = "更" + m;
            else if (in.note == "的最高级") m = "最" + m;
            text += (i ? "；" : "") + m;
        }
        // With 大 for "large", "larger" becomes 更大（large 的比较级）. The first base that works ends the
        // search, ahead of the pertainyms.
        out.push_back({in.pos, {text + "（" + in.base + " " + in.note + "）"}});
        return out;
    }
    // Goes through the related words until one has meanings and adds mark to each of them. A 的
    // already at the end is removed first, so 快乐的 becomes 快乐地 and not 快乐的地.
    auto related = [&](const char* pos, const char* basePos, const char* mark) {
        auto table = wn.pertains.find(pos);
        if (table == wn.pertains.end()) return false;
        auto it = table->second.find(w);
        if (it == table->second.end()) return false;
        for (const std::string& b : it->second) {
            auto base = firstMeanings(known, b, basePos);
            if (base.empty()) continue;
            std::vector<std::string> list;
            for (std::string m : base) {
                if (endsWith(m, "的")) m.resize(m.size() - std::strlen("的"));
                list.push_back(m + mark);
            }
            out.push_back({pos, list});
            return true;
        }
        return false;
    };
    // The adverb table is consulted only if the adjective table gave nothing.
    if (related("adj.", "n.", "的") || related("adv.", "adj.", "地")) return out;
    // An adverb in -ly WordNet does not link (largely, partly): from its adjective.
    if (endsWith(w, "ly") && w.size() > 4) {
        std::string stem = w.substr(0, w.size() - 2);
        // Tries the bare stem and then the stem with a final i turned into y: "happily" gives
        // "happi" and "happy". Without a final i both candidates are the same, which only repeats
        // a failed lookup.
        for (const std::string& b : {stem, stem.substr(0, stem.size() - 1) + (stem.back() == 'i' ? "y" : stem.substr(stem.size() - 1))}) {
            auto base = firstMeanings(known, b, "adj.");
            if (base.empty()) continue;
            std::string m = base.front();
            if (endsWith(m, "的")) m.resize(m.size() - std::strlen("的"));
            out.push_back({"adv.", {m + "地"}});
            break;
        }
    }
    return out;
}

}  // namespace

// Runs in passes that build on each other: collect meanings, derive missing ones, find
// pronunciations, write the texts, measure coverage. Most counters in stats are added to, so the
// caller should pass a fresh one for each run.
std::vector<DictSourceEntry> buildEntries(const Reversed& reversed, const WordNet& wordnet,
                                          const std::map<std::string, std::vector<Meaning>>& overrides,
                                          const std::map<std::string, std::string>& cmu, BuildStats& stats,
                                          const PhoneticsFallback& fallback) {
    std::set<std::string> words;
    for (auto& [w, _] : reversed) words.insert(w);
    for (auto& [w, _] : overrides) words.insert(w);
    std::map<std::string, std::vector<Meaning>> known;
    for (const std::string& w : words) {
        std::vector<Meaning> meanings;
        auto ov = overrides.find(w);
        if (ov != overrides.end()) {
            // An override replaces the reversed meanings completely; the two are not mixed.
            meanings = ov->second;
            ++stats.fromOverride;
        } else {
            // Cannot fail: the words come from these two maps, and this one is not in the
            // overrides.
            const auto& byPos = reversed.at(w);
            auto wnPos = wordnet.pos.find(w);
            // The reversal only tells verbs from the rest, so the rest is filed under the word's
            // most frequent part of speech in WordNet that is not a verb. For v., adj., n. that is
            // adj.; a word WordNet lacks counts as a noun.
            std::string other = "n.";
            bool verbInWordNet = false;
            if (wnPos != wordnet.pos.end()) {
                for (auto& [p, c] : wnPos->second)
                    if (p != "v.") {
                        other = p;
                        break;
                    }
                for (auto& [p, c] : wnPos->second) verbInWordNet |= p == "v.";
            }
            // Parts of speech in WordNet's order of frequency.
            std::vector<std::string> order;
            if (wnPos != wordnet.pos.end())
                for (auto& [p, c] : wnPos->second) order.push_back(p);
            // Appended so that words missing from WordNet also have an order. Repeats are skipped
            // through the done set.
            for (const char* p : {"n.", "v.", "adj.", "adv."}) order.push_back(p);
            std::set<std::string> done;
            for (const std::string& p : order) {
                if (!done.insert(p).second) continue;
                auto key = p == "v." ? "v." : "";
                if (p != "v." && p != other) continue;
                auto it = byPos.find(key);
                if (it == byPos.end() || it->second.empty()) continue;
                // If WordNet knows the word but not as a verb, the reversed verb meaning is
                // dropped. A word unknown to WordNet keeps it.
                if (p == "v." && !verbInWordNet && wnPos != wordnet.pos.end()) continue;
                meanings.push_back({p, it->second});
            }
        }
        if (!meanings.empty()) known[w] = std::move(meanings);
    }
    // Second pass: WordNet lemmas still without meanings borrow them from a related word.
    std::map<std::string, std::vector<Meaning>> derived;
    // Results go into a map of their own, so a derived meaning never becomes the base of another
    // one and the order of the words has no influence.
    for (auto& [w, _] : wordnet.pos)
        if (!known.count(w)) {
            auto m = derive(w, known, wordnet);
            if (!m.empty()) derived[w] = std::move(m);
        }
    stats.derived = static_cast<int>(derived.size());
    // Moves all derived entries over, since their keys were chosen for not being in known. The
    // count has to be taken before this, because the merge empties the map.
    known.merge(derived);

    std::map<std::string, std::string> phonetic;
    std::vector<std::string> unknown;
    for (auto& [w, _] : known) {
        auto pron = cmu.find(w);
        // An empty conversion result counts as no pronunciation, so such a word is also passed to
        // the fallback.
        std::string x = pron != cmu.end() ? arpabetToXsampa(pron->second) : std::string();
        if (!x.empty()) phonetic[w] = x;
        else unknown.push_back(w);
    }
    // The fallback is optional and gets all open words in one call. Its answers are accepted only
    // for known words that still have no pronunciation.
    if (fallback && !unknown.empty())
        for (auto& [w, x] : fallback(unknown))
            if (known.count(w) && !phonetic.count(w) && !x.empty()) {
                phonetic[w] = x;
                ++stats.fromEspeak;
            }

    std::vector<DictSourceEntry> out;
    for (auto& [w, meanings] : known) {
        // The text is a run of lines, each closed by a carriage return: pronunciation, one line
        // per part of speech, gloss. The first and last may be absent, so "n. 学生" can be the
        // opening line.
        std::string text;
        auto pron = phonetic.find(w);
        if (pron != phonetic.end()) text += pron->second + "\r";
        for (const Meaning& m : meanings) {
            std::string line = m.pos + " ";
            for (std::size_t i = 0; i < m.chinese.size(); ++i) line += (i ? "；" : "") + m.chinese[i];
            text += line + "\r";
        }
        auto g = wordnet.gloss.find(w);
        if (g != wordnet.gloss.end() && !g->second.empty()) text += g->second + "\r";
        auto gbkText = utf8ToGbk(text);
        // One character that GBK lacks drops the whole entry. The pronunciation is counted after
        // this point so that withPhonetic covers written entries only.
        if (!gbkText) {
            ++stats.droppedNotGbk;
            continue;
        }
        if (pron != phonetic.end()) ++stats.withPhonetic;
        out.push_back({w, *gbkText});
    }
    stats.headwords = static_cast<int>(out.size());

    // Coverage of the most frequent lemmas (WordNet tag counts).
    std::vector<std::pair<long, std::string>> byCount;
    // The negated count lets a plain ascending sort put the most frequent lemma first, with equal
    // counts in alphabetical order.
    for (auto& [w, c] : wordnet.count) byCount.push_back({-c, w});
    std::sort(byCount.begin(), byCount.end());
    std::set<std::string> have;
    // Built from the written entries and not from known, so a word lost in the GBK conversion
    // counts as missing.
    for (const DictSourceEntry& e : out) have.insert(e.headword);
    for (std::size_t i = 0; i < byCount.size() && i < 3000; ++i) {
        ++stats.common;
        stats.commonWords.push_back(byCount[i].second);
        if (have.count(byCount[i].second)) ++stats.commonCovered;
        else stats.commonMissing.push_back(byCount[i].second);
    }
    return out;
}

}  // namespace zelk::dict
