/*
 * Splits command-line words into options and positionals, and keeps the tables of commands and
 * inspectors that other code fills through the register functions. Option keys keep their leading
 * dashes, so lookups must pass "--key" in full.
 */
#include "Tool.h"

#include <QJsonDocument>
#include <algorithm>
#include <cstdio>

#include "common/Gbk.h"

namespace zelk::tool {

Args::Args(int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        // A lone "--" fails the size test and becomes a positional.
        if (a.rfind("--", 0) == 0 && a.size() > 2) {
            auto eq = a.find('=');
            // Only the first '=' splits, so "--a=b=c" stores "b=c" under "--a".
            if (eq != std::string::npos) {
                options_[a.substr(0, eq)] = a.substr(eq + 1);
            } else if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) {
                options_[a] = argv[++i];
            } else {
                options_[a] = "";
            }
        } else {
            positional_.push_back(a);
        }
    }
}

std::optional<std::string> Args::value(const std::string& key) const {
    auto it = options_.find(key);
    if (it == options_.end()) return std::nullopt;
    return it->second;
}

std::string Args::valueOr(const std::string& key, const std::string& fallback) const {
    auto v = value(key);
    return v ? *v : fallback;
}

std::optional<long long> Args::number(const std::string& key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    try {
        std::size_t used = 0;
        long long n = std::stoll(*v, &used);
        // stoll stops at the first bad character: "12x" gives used 2 against size 3. UsageError is
        // a runtime_error, so the handler below doesn't catch it.
        if (used != v->size()) throw UsageError(key + " needs a number");
        return n;
    } catch (const std::logic_error&) {
        throw UsageError(key + " needs a number");
    }
}

namespace {
// A function-local static is built on first use, so registration works even during static
// initialisation.
std::map<std::string, Command>& commandTable() {
    static std::map<std::string, Command> table;
    return table;
}
std::vector<Inspector>& inspectorTable() {
    static std::vector<Inspector> table;
    return table;
}
}  // namespace

bool registerCommand(Command command) {
    std::string name = command.name;
    commandTable()[name] = std::move(command);
    return true;
}

const std::map<std::string, Command>& commands() { return commandTable(); }

bool registerInspector(Inspector inspector) {
    auto& t = inspectorTable();
    t.push_back(std::move(inspector));
    // Equal priorities keep their registration order.
    std::stable_sort(t.begin(), t.end(), [](const Inspector& a, const Inspector& b) { return a.priority > b.priority; });
    return true;
}

const std::vector<Inspector>& inspectors() { return inspectorTable(); }

void printJson(const QJsonObject& object) {
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
}

QString jsonText(std::string_view gbk) { return QString::fromStdString(gbkToUtf8(gbk)); }

}  // namespace zelk::tool
