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

#include "Phonetics.h"
#include "common/Gbk.h"

namespace zelk::dict {

namespace {

std::string trim(std::string s) {
    auto sp = [](unsigned char c) { return std::isspace(c); };
    while (!s.empty() && sp(s.back())) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && sp(s[i])) ++i;
    return s.substr(i);
}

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

bool isWord(const std::string& w) {
    if (w.empty() || w.size() > 30) return false;
    return std::all_of(w.begin(), w.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-' || c == '\''; });
}

// A Chinese meaning worth offering: Han characters only, one to four of them.
bool plainChinese(const QString& s) {
    if (s.isEmpty() || s.size() > 4) return false;
    for (QChar c : s)
        if (c.unicode() < 0x4E00 || c.unicode() > 0x9FFF) return false;
    return true;
}

struct Candidate {
    std::string chinese;
    double score;
};

}  // namespace

Reversed reverseCedict(const fs::path& allJs) {
    QFile f(QString::fromStdString(allJs.string()));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + allJs.string());
    QByteArray text = f.readAll();
    int brace = text.indexOf('{');
    int end = text.lastIndexOf('}');
    if (brace < 0 || end < brace) throw std::runtime_error(allJs.string() + ": no data");
    QJsonParseError err;
    QJsonDocument doc = QJsonDocument::fromJson(text.mid(brace, end - brace + 1), &err);
    if (doc.isNull()) throw std::runtime_error(allJs.string() + ": " + err.errorString().toStdString());
    QJsonArray all = doc.object().value("all").toArray();

    // How often a Chinese word recurs inside other entries: common words
    // form many compounds (学生 in 大学生, 学生会 ...), rare synonyms few. This
    // ranks the everyday word of several reversed candidates first.
    std::map<QString, int> recurrence;
    for (const QJsonValue& ev : all) {
        QString simp = ev.toArray().at(1).toString();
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
        QJsonArray senses = e[3].isArray() ? e[3].toArray() : QJsonArray{e[3]};
        for (int k = 0; k < senses.size(); ++k) {
            std::string sense = senses[k].toString().toStdString();
            if (sense.rfind("variant of", 0) == 0 || sense.rfind("surname", 0) == 0 || sense.rfind("CL:", 0) == 0 ||
                sense.rfind("old variant", 0) == 0 || sense.rfind("see ", 0) == 0)
                continue;
            std::stringstream parts(sense);
            int j = 0;
            for (std::string g; std::getline(parts, g, ';'); ++j) {
                std::string gloss = withoutParentheses(g);
                std::string pos;
                if (gloss.rfind("to ", 0) == 0) {
                    pos = "v.";
                    gloss = trim(gloss.substr(3));
                }
                for (const char* art : {"a ", "an ", "the "})
                    if (gloss.rfind(art, 0) == 0) gloss = gloss.substr(std::strlen(art));
                std::transform(gloss.begin(), gloss.end(), gloss.begin(), [](unsigned char c) { return std::tolower(c); });
                if (!isWord(gloss)) continue;
                static const double lengthPenalty[] = {0, 18, 0, 6, 12};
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
            std::stable_sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
            std::vector<std::string>& list = out[word][pos];
            for (const Candidate& c : cands)
                if (std::find(list.begin(), list.end(), c.chinese) == list.end() && list.size() < 4)
                    list.push_back(c.chinese);
        }
    return out;
}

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
        std::vector<Meaning> meanings;
        while (std::getline(parts, field, '|')) {
            std::size_t sp = field.find(' ');
            if (sp == std::string::npos) throw std::runtime_error(file.string() + ": bad line " + line);
            meanings.push_back({field.substr(0, sp), {trim(field.substr(sp + 1))}});
        }
        out[trim(word)] = meanings;
    }
    return out;
}

WordNet readWordNet(const fs::path& dir) {
    WordNet wn;
    static const std::map<char, std::string> posName{{'1', "n."}, {'2', "v."}, {'3', "adj."}, {'4', "adv."}, {'5', "adj."}};
    std::map<std::string, std::map<std::string, long>> counts;
    std::ifstream cnt(dir / "cntlist.rev");
    for (std::string line; std::getline(cnt, line);) {
        // lemma%ss_type:lex_filenum:lex_id:head_word:head_id sense_number tag_cnt
        std::size_t pct = line.find('%');
        std::size_t sp = line.rfind(' ');
        if (pct == std::string::npos || sp == std::string::npos || pct + 1 >= line.size()) continue;
        std::string lemma = line.substr(0, pct);
        auto it = posName.find(line[pct + 1]);
        if (it == posName.end() || !isWord(lemma)) continue;
        long n = std::atol(line.c_str() + sp + 1);
        counts[lemma][it->second] += n;
        wn.count[lemma] += n;
    }
    for (auto& [lemma, byPos] : counts) {
        std::vector<std::pair<std::string, long>> v(byPos.begin(), byPos.end());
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
            if (line.empty() || line[0] == ' ') continue;
            std::istringstream f(line);
            std::string lemma;
            f >> lemma;
            if (!isWord(lemma)) continue;
            auto& v = wn.pos[lemma];
            if (std::none_of(v.begin(), v.end(), [&](auto& p) { return p.first == pos; })) v.push_back({pos, 0});
            // The last field group are the synset offsets, most frequent first.
            std::vector<std::string> fields;
            for (std::string t; f >> t;) fields.push_back(t);
            for (const std::string& t : fields)
                if (t.size() == 8 && std::all_of(t.begin(), t.end(), ::isdigit)) {
                    firstOffset[lemma][pos] = std::atol(t.c_str());
                    break;
                }
        }
    }
    // The first gloss of each word's most frequent part of speech.
    std::map<std::string, std::map<long, std::string*>> wanted;
    std::map<std::string, std::string> dataFile{{"n.", "data.noun"}, {"v.", "data.verb"}, {"adj.", "data.adj"}, {"adv.", "data.adv"}};
    for (auto& [lemma, v] : wn.pos) {
        if (v.empty()) continue;
        auto it = firstOffset[lemma].find(v.front().first);
        if (it != firstOffset[lemma].end()) wanted[v.front().first][it->second] = &wn.gloss[lemma];
    }
    for (auto& [pos, offsets] : wanted) {
        std::ifstream in(dir / dataFile[pos]);
        for (std::string line; std::getline(in, line);) {
            if (line.size() < 9 || line[0] == ' ') continue;
            long off = std::atol(line.c_str());
            auto it = offsets.find(off);
            if (it == offsets.end()) continue;
            std::size_t bar = line.find(" | ");
            if (bar == std::string::npos) continue;
            std::string g = line.substr(bar + 3);
            std::size_t cut = g.find(';');
            *it->second = trim(g.substr(0, cut));
        }
    }
    return wn;
}

std::vector<DictSourceEntry> buildEntries(const Reversed& reversed, const WordNet& wordnet,
                                          const std::map<std::string, std::vector<Meaning>>& overrides,
                                          const std::map<std::string, std::string>& cmu, BuildStats& stats) {
    std::set<std::string> words;
    for (auto& [w, _] : reversed) words.insert(w);
    for (auto& [w, _] : overrides) words.insert(w);
    std::vector<DictSourceEntry> out;
    for (const std::string& w : words) {
        std::vector<Meaning> meanings;
        auto ov = overrides.find(w);
        if (ov != overrides.end()) {
            meanings = ov->second;
            ++stats.fromOverride;
        } else {
            const auto& byPos = reversed.at(w);
            auto wnPos = wordnet.pos.find(w);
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
            for (const char* p : {"n.", "v.", "adj.", "adv."}) order.push_back(p);
            std::set<std::string> done;
            for (const std::string& p : order) {
                if (!done.insert(p).second) continue;
                auto key = p == "v." ? "v." : "";
                if (p != "v." && p != other) continue;
                auto it = byPos.find(key);
                if (it == byPos.end() || it->second.empty()) continue;
                if (p == "v." && !verbInWordNet && wnPos != wordnet.pos.end()) continue;
                meanings.push_back({p, it->second});
            }
        }
        if (meanings.empty()) continue;
        std::string text;
        auto pron = cmu.find(w);
        if (pron != cmu.end()) {
            std::string x = arpabetToXsampa(pron->second);
            if (!x.empty()) {
                text += x + "\r";
                ++stats.withPhonetic;
            }
        }
        for (const Meaning& m : meanings) {
            std::string line = m.pos + " ";
            for (std::size_t i = 0; i < m.chinese.size(); ++i) line += (i ? "；" : "") + m.chinese[i];
            text += line + "\r";
        }
        auto g = wordnet.gloss.find(w);
        if (g != wordnet.gloss.end() && !g->second.empty()) text += g->second + "\r";
        auto gbkText = utf8ToGbk(text);
        if (!gbkText) {
            ++stats.droppedNotGbk;
            continue;
        }
        out.push_back({w, *gbkText});
    }
    stats.headwords = static_cast<int>(out.size());

    // Coverage of the most frequent lemmas (WordNet tag counts).
    std::vector<std::pair<long, std::string>> byCount;
    for (auto& [w, c] : wordnet.count) byCount.push_back({-c, w});
    std::sort(byCount.begin(), byCount.end());
    std::set<std::string> have;
    for (const DictSourceEntry& e : out) have.insert(e.headword);
    for (std::size_t i = 0; i < byCount.size() && i < 3000; ++i) {
        ++stats.common;
        stats.commonCovered += have.count(byCount[i].second) ? 1 : 0;
    }
    return out;
}

}  // namespace zelk::dict
