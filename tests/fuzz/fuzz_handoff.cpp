// Hand-off between two starts: the link a second start passes on and the
// hand-off file the first instance reads. Link parsing keeps file names
// inside temp/; the file reader never reads past the stated length.
#include <cstdlib>

#include "FuzzScratch.h"
#include "FuzzSupport.h"
#include "app/HandOff.h"
#include "common/AppDir.h"
#include "common/Files.h"

using namespace zelk;

std::vector<Bytes> zelkFuzzSeeds() {
    auto b = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    return {b("zelk://www.example.test/list/List0042.zelk?ContentID=17"), b("zelk://host/a/b/c"),
            b("http://host/x.zelk?ContentID=-3&y=1"), b("zelk://host/..%2F..%2Fetc")};
}

void zelkFuzzOne(const Bytes& input) {
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    for (bool id : {false, true}) {
        LinkTarget t = parseLink(text, id);
        if (t.ok && !isPlainFileName(t.fileName)) std::abort();
    }
    parseInt64Or0(text.substr(0, 32));
    hasZelkScheme(text);
    const auto file = fuzzScratch() / "handoff";
    writeFile(file, input);
    const std::int64_t length = input.empty() ? 0 : static_cast<std::int64_t>(input[0]) * 37 - 100;
    auto read = readHandOffFile(file, length);
    if (read && (read->size() > input.size() || static_cast<std::int64_t>(read->size()) > length)) std::abort();
}
