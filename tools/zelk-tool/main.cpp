// zelk-tool: the client's engine without a window. See README.md beside this file.
#include <cstdio>
#include <exception>

#include "Tool.h"
#include "common/Version.h"

using namespace zelk::tool;

// Goes to stderr, so stdout carries only a command's results. The map lists the commands sorted by
// name.
static void printUsage() {
    std::fprintf(stderr, "usage: zelk-tool COMMAND [ARGS] | zelk-tool --version\n\ncommands:\n");
    for (const auto& [name, cmd] : commands()) std::fprintf(stderr, "  %s\n", cmd.usage.c_str());
}

int main(int argc, char** argv) {
    // The argc test comes first because argv[1] may be null otherwise. Asking for help exits with
    // 0, giving no command with 2.
    if (argc < 2 || std::string(argv[1]) == "help" || std::string(argv[1]) == "--help") {
        printUsage();
        return argc < 2 ? 2 : 0;
    }
    if (std::string(argv[1]) == "--version") {
        std::printf("zelk-tool %s\n", zelk::kZelkVersion);
        return 0;
    }
    auto it = commands().find(argv[1]);
    if (it == commands().end()) {
        std::fprintf(stderr, "zelk-tool: unknown command '%s'\n", argv[1]);
        printUsage();
        return 2;
    }
    try {
        // Args is built inside the try, so its own UsageErrors are reported too. Parsing starts at
        // 2, past the program and command names.
        return it->second.run(Args(argc, argv, 2));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "zelk-tool %s: %s\nusage: zelk-tool %s\n", argv[1], e.what(), it->second.usage.c_str());
        return 2;
    } catch (const std::exception& e) {
        // ToolError and any other standard exception end here with 1. The UsageError handler must
        // stay first, as this one would catch it too.
        std::fprintf(stderr, "zelk-tool %s: %s\n", argv[1], e.what());
        return 1;
    }
}
