/*
 * Filters log lines by a threshold read from the environment once, at the first check, and prints
 * them to stderr.
 */
#include "common/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelk {
namespace {

LogLevel configuredLevel() {
    const char* v = std::getenv("ZELK_LOG");
    if (!v) return LogLevel::Warning;
    // Below Error, which is 0, so no level passes the comparison in logEnabled.
    if (!std::strcmp(v, "off")) return static_cast<LogLevel>(-1);  // nothing at all (fuzzing)
    if (!std::strcmp(v, "error")) return LogLevel::Error;
    if (!std::strcmp(v, "info")) return LogLevel::Info;
    if (!std::strcmp(v, "debug")) return LogLevel::Debug;
    return LogLevel::Warning;
}

}  // namespace

bool logEnabled(LogLevel level) {
    static const LogLevel threshold = configuredLevel();
    return level <= threshold;
}

void logLine(LogLevel level, std::string_view text) {
    // Indexed by the LogLevel value, so the order must match the enum.
    static const char* names[] = {"error", "warning", "info", "debug"};
    std::fprintf(stderr, "zelk %s: %.*s\n", names[static_cast<int>(level)], static_cast<int>(text.size()),
                 text.data());
}

}  // namespace zelk
