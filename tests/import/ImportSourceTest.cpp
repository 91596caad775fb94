// Files a learner picks or drops, sorted into media, subtitles and text.
#include <gtest/gtest.h>

#include "import/MaterialImport.h"

namespace zelk::importer {
namespace {

// Runs a table of file lists through importSourceOf and compares the chosen media, subtitles and
// text, and the files left over. The test creates none of these files, so the sorting has to work
// from the names alone, upper-case extensions included. A file that finds its place already taken
// must turn up in the ignored list instead of being dropped silently.
TEST(ImportSourceOf, SortsDroppedFilesByTheirNames) {
    struct Case {
        const char* what;
        std::vector<fs::path> files;
        fs::path media, subtitles, text;
        std::vector<fs::path> ignored;
    } cases[] = {
        {"episode and its subtitles, in any order", {"a.SRT", "ep.mkv"}, "ep.mkv", "a.SRT", {}, {}},
        {"every subtitle kind", {"x.vtt"}, {}, "x.vtt", {}, {}},
        {"lyrics", {"song.mp3", "song.lrc"}, "song.mp3", "song.lrc", {}, {}},
        {"ass", {"v.webm", "v.ass"}, "v.webm", "v.ass", {}, {}},
        {"ssa", {"v.ssa"}, {}, "v.ssa", {}, {}},
        {"a text", {"talk.m4a", "talk.txt"}, "talk.m4a", {}, "talk.txt", {}},
        {"a text alone (spoken)", {"words.TXT"}, {}, {}, "words.TXT", {}},
        {"a second media is left over", {"a.mp3", "b.mp3", "a.srt"}, "a.mp3", "a.srt", {}, {"b.mp3"}},
        {"subtitles and a text exclude each other", {"a.txt", "a.srt", "a.flac"}, "a.flac", {}, "a.txt", {"a.srt"}},
        {"a name without an extension is media", {"recording"}, "recording", {}, {}, {}},
        {"nothing", {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each case, so leftovers of one case cannot show up in the next.
        std::vector<fs::path> ignored;
        const ImportSource s = importSourceOf(c.files, &ignored);
        EXPECT_EQ(s.media, c.media);
        EXPECT_EQ(s.subtitles, c.subtitles);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(ignored, c.ignored);
        // File names alone pick no embedded stream, so the field stays at -1.
        EXPECT_EQ(s.subtitleStream, -1);
    }
}

}  // namespace
}  // namespace zelk::importer
