#pragma once
// The zelk-tool command framework. Each subcommand lives in its own file and
// registers itself; "inspect" dispatches further to one inspector per format.
#include <QJsonObject>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/Bytes.h"

namespace zelk::tool {

namespace fs = std::filesystem;

// "--key value", "--key=value", bare "--flag", and positional words.
class Args {
public:
    Args(int argc, char** argv, int first);
    const std::vector<std::string>& positional() const { return positional_; }
    bool has(const std::string& key) const { return options_.count(key) > 0; }
    std::optional<std::string> value(const std::string& key) const;
    std::string valueOr(const std::string& key, const std::string& fallback) const;
    // Integer option; throws UsageError when present but not a number.
    std::optional<long long> number(const std::string& key) const;

private:
    std::vector<std::string> positional_;
    std::map<std::string, std::string> options_;
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A failure of the work itself (unreadable file...): message to stderr, exit 1.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Command {
    std::string name;
    std::string usage;  // one line, shown by "zelk-tool help"
    std::function<int(const Args&)> run;
};

bool registerCommand(Command command);
const std::map<std::string, Command>& commands();

// An inspector recognises its format from the first bytes (and the name) and
// prints what the reader extracts.
struct Inspector {
    std::string kind;
    int priority = 0;  // higher is tried first when several recognise a file
    std::function<bool(const fs::path& file, const Bytes& head)> recognise;
    std::function<QJsonObject(const fs::path& file, const Args& args)> inspect;
};

bool registerInspector(Inspector inspector);
const std::vector<Inspector>& inspectors();

// Prints a JSON document on stdout, indented, UTF-8.
void printJson(const QJsonObject& object);
// GBK bytes of a format as a JSON string.
QString jsonText(std::string_view gbk);

}  // namespace zelk::tool
