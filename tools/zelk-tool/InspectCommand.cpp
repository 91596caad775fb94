// "inspect FILE [--as KIND]": finds the format's inspector and prints its JSON.
#include <cstdio>

#include "Tool.h"
#include "common/Files.h"

namespace zelk::tool {
namespace {

int runInspect(const Args& args) {
    if (args.positional().size() != 1) throw UsageError("one FILE expected");
    fs::path file = args.positional()[0];
    if (!fileExists(file)) throw ToolError("cannot open " + file.string());
    // Recognisers get at most the first 4096 bytes, whatever the file's size. A short file gives a
    // shorter head, so each of them has to check the length before it reads.
    auto head = readFileAt(file, 0, 4096);
    if (!head) throw ToolError("cannot read " + file.string());

    const Inspector* chosen = nullptr;
    // A named kind skips recognition altogether, which lets a file be read that no recogniser
    // claims.
    if (auto kind = args.value("--as")) {
        for (const auto& i : inspectors())
            if (i.kind == *kind) chosen = &i;
        if (!chosen) {
            std::string kinds;
            for (const auto& i : inspectors()) kinds += " " + i.kind;
            throw UsageError("unknown kind '" + *kind + "'; known:" + kinds);
        }
    } else {
        // The first match wins, so the order of inspectors() decides when several would accept the
        // file.
        for (const auto& i : inspectors()) {
            if (i.recognise(file, *head)) {
                chosen = &i;
                break;
            }
        }
        if (!chosen) throw ToolError("format of " + file.string() + " not recognised; use --as KIND");
    }
    QJsonObject out = chosen->inspect(file, args);
    // Inserted last, so it replaces any kind key the inspector may have set itself.
    out.insert("kind", QString::fromStdString(chosen->kind));
    printJson(out);
    return 0;
}

const bool registered = registerCommand(
    {"inspect", "inspect FILE [--as KIND] [--lesson N] [--lookup WORD]  print what the reader extracts, as JSON",
     runInspect});

}  // namespace
}  // namespace zelk::tool
