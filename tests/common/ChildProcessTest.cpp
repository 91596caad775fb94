#include <gtest/gtest.h>

#include "common/ChildProcess.h"

#include <string>

using namespace zelk;

TEST(ChildProcess, RunsToItsEndWithInputOutputAndExitCode) {
    struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        std::string input;
        std::vector<std::pair<std::string, std::string>> env;
        bool started, finished;
        int exitCode;
        std::string out;
    } cases[] = {
        {"input comes back", "cat", {}, "one\ntwo\n", {}, true, true, 0, "one\ntwo\n"},
        {"no input: at once end of file", "cat", {}, "", {}, true, true, 0, ""},
        {"exit code", "sh", {"-c", "printf x; exit 3"}, "", {}, true, true, 3, "x"},
        {"standard error is not output", "sh", {"-c", "echo oops >&2; printf ok"}, "", {}, true, true, 0, "ok"},
        {"arguments stay whole", "printf", {"%s|%s", "-v", "a b"}, "", {}, true, true, 0, "-v|a b"},
        {"a variable set on top", "sh", {"-c", "printf %s \"$ZELK_CHILD_TEST\""}, "", {{"ZELK_CHILD_TEST", "set"}},
         true, true, 0, "set"},
        {"ended by a signal", "sh", {"-c", "kill -9 $$"}, "", {}, true, false, -1, ""},
        {"no such program", "zelk-no-such-program", {}, "", {}, false, false, -1, ""},
        // Input larger than a pipe holds while the output also fills: written
        // and read side by side, or both ends would wait for ever.
        {"a megabyte each way", "cat", {}, std::string(1 << 20, 'z'), {}, true, true, 0, std::string(1 << 20, 'z')},
        // The child leaves without reading: the rest of the input is dropped
        // (no SIGPIPE for us).
        {"input the child never reads", "true", {}, std::string(1 << 20, 'z'), {}, true, true, 0, ""},
    };
    for (const auto& c : cases) {
        const ChildRun r = runChild(c.program, c.args, c.input, 60000, c.env);
        EXPECT_EQ(r.started, c.started) << c.what;
        EXPECT_EQ(r.finished, c.finished) << c.what;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        EXPECT_TRUE(r.out == c.out) << c.what << ": " << r.out.size() << " bytes";
    }
}

TEST(ChildProcess, AChildPastItsTimeIsKilled) {
    // Also when it keeps its output open (the wait is for the end of file).
    for (const char* script : {"sleep 30", "exec sleep 30"}) {
        const ChildRun r = runChild("sh", {"-c", script}, "", 200);
        EXPECT_TRUE(r.started) << script;
        EXPECT_FALSE(r.finished) << script;
    }
}
