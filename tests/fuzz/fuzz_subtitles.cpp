// The subtitle readers (SRT, WebVTT, ASS/SSA) and the code page detection on
// arbitrary bytes: never crash, and what they accept the cue order rule turns
// into sentences in order, apart and inside the media.
#include <cstdlib>

#include "FuzzSupport.h"
#include "import/CueTimeline.h"
#include "import/Subtitles.h"
#include "import/TextEncoding.h"

using namespace zelk;
using namespace zelk::importer;

// Pushes raw bytes through decodeText, hands the decoded text to all three subtitle parsers
// whatever format it looks like, and sends the cues of a successful parse on to orderCues. The
// seeds give the fuzzer a starting point in each format, two with a byte order mark; the first has
// overlapping cues. Aborting is how a broken rule is reported, while input that decodeText or a
// parser turns down is a normal end.
std::vector<Bytes> zelkFuzzSeeds() {
    auto bytes = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    return {bytes("1\r\n00:00:01,000 --> 00:00:02,500\r\n<i>Hello</i>\r\n你好\r\n\r\n2\r\n00:00:02,000 --> 00:00:03,000\r\nx\r\n"),
            bytes("WEBVTT\n\nNOTE n\n\nid\n00:01.000 --> 00:02.000 align:start\n<v A>Hi &amp; bye</v>\n"),
            bytes("[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                  "Dialogue: 0,0:00:01.00,0:00:02.00,D,,0,0,0,,{\\i1}a\\Nb\n"),
            bytes("\xEF\xBB\xBF" "1\n00:00:01,000 --> 00:00:02,000\nbom\n"),
            bytes(std::string("\xFF\xFE" "1\0\n\0", 6))};
}

void zelkFuzzOne(const Bytes& input) {
    auto text = decodeText(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
    if (!text) return;
    // Invalid UTF-8 is let through only when the encoding was taken to be Gbk.
    if (!isValidUtf8(text->utf8) && text->encoding != TextEncoding::Gbk) std::abort();
    for (SubtitleFormat f : {SubtitleFormat::Srt, SubtitleFormat::WebVtt, SubtitleFormat::Ass}) {
        SubtitleParse p = parseSubtitles(text->utf8, f);
        if (!p.ok) {
            if (p.errorLine < 1 || p.message.empty()) std::abort();
            continue;
        }
        // Start times may be 0, while cue lines count from 1.
        for (const Cue& c : p.cues)
            if (c.startMs < 0 || c.line < 1) std::abort();
        TimelineNotes notes;
        const std::int64_t media = 3600000;
        std::vector<Cue> ordered = orderCues(p.cues, media, notes);
        for (std::size_t i = 0; i < ordered.size(); ++i) {
            // An empty sentence passes only at or past the media's end: 3600000 to 3600000 is
            // allowed, 5000 to 5000 aborts.
            if (ordered[i].endMs <= ordered[i].startMs && ordered[i].startMs < media) std::abort();
            if (ordered[i].endMs > media) std::abort();
            if (i > 0 && ordered[i].startMs < ordered[i - 1].endMs) std::abort();
        }
    }
}
