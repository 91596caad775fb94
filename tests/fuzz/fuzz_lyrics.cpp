// The lyric reader (LRC with [offset:], repeated time tags, enhanced word
// times) on arbitrary text: never crash; accepted lyrics are in time order,
// every line lasting until the next, none empty.
#include <cstdlib>

#include "FuzzSupport.h"
#include "import/Subtitles.h"

using namespace zelk;
using namespace zelk::importer;

std::vector<Bytes> zelkFuzzSeeds() {
    auto bytes = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    return {bytes("[ti:Song]\n[offset:+500]\n[00:10.00][00:30.00]Chorus\n[00:10.00]副歌\n[00:20.50]Verse <00:21.00>x\n"
                  "[00:25.00]\n[01:05:30]Last\n"),
            bytes("[offset:-250]\n[00:01.00]a\n"), bytes("[00:01]x\n[00:02.5]y\n")};
}

void zelkFuzzOne(const Bytes& input) {
    SubtitleParse p = parseLrc(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
    if (!p.ok) {
        if (p.errorLine < 1) std::abort();
        return;
    }
    for (std::size_t i = 0; i < p.cues.size(); ++i) {
        const Cue& c = p.cues[i];
        if (c.text.empty() || c.startMs < 0) std::abort();
        if (i + 1 < p.cues.size() && (c.endMs > p.cues[i + 1].startMs || c.startMs >= p.cues[i + 1].startMs)) std::abort();
        if (c.endMs != kOpenEnd && c.endMs < c.startMs) std::abort();
    }
}
