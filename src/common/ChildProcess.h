#pragma once
// Runs a helper program (espeak-ng) to its end: bytes in on its standard
// input, its standard output back. Started with posix_spawn, whose child runs
// only inside the C library until it execs; QProcess (Qt 6.4) starts children
// with clone(CLONE_VM | CLONE_VFORK) and runs Qt code in them on the parent
// thread's memory, which ThreadSanitizer cannot follow (it then reports races
// that are not there).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelk {

struct ChildRun {
    bool started = false;   // the program was found and started
    bool finished = false;  // it ended by itself within the time (not killed, not by a signal)
    int exitCode = -1;
    std::string out;        // all of its standard output
};

// program is looked up in PATH when it has no '/'. env: variables set (or
// replaced) on top of this process's environment. Its standard error is
// dropped. After timeoutMs the child is killed and finished stays false.
ChildRun runChild(const std::string& program, const std::vector<std::string>& args, std::string_view input,
                  int timeoutMs, const std::vector<std::pair<std::string, std::string>>& env = {});

}  // namespace zelk
