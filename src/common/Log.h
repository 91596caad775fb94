#pragma once
// A small leveled logger to stderr. The client keeps no log file; the level
// comes from ZELK_LOG (off, error, warning, info, debug; default warning).
// Never pass a password or member code to it.
#include <sstream>
#include <string>
#include <string_view>

namespace zelk {

enum class LogLevel { Error = 0, Warning = 1, Info = 2, Debug = 3 };

bool logEnabled(LogLevel level);
void logLine(LogLevel level, std::string_view text);

template <typename... Args>
void logAt(LogLevel level, const Args&... args) {
    if (!logEnabled(level)) return;
    std::ostringstream s;
    (s << ... << args);
    logLine(level, s.str());
}

template <typename... Args> void logError(const Args&... a) { logAt(LogLevel::Error, a...); }
template <typename... Args> void logWarning(const Args&... a) { logAt(LogLevel::Warning, a...); }
template <typename... Args> void logInfo(const Args&... a) { logAt(LogLevel::Info, a...); }
template <typename... Args> void logDebug(const Args&... a) { logAt(LogLevel::Debug, a...); }

}  // namespace zelk
