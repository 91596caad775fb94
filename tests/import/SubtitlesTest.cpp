// The subtitle and lyric parsers, the code page detection, the order rule of
// cues, the bilingual split and the plain text split.
#include <gtest/gtest.h>

#include "common/Gbk.h"
#include "import/CueTimeline.h"
#include "import/PlainText.h"
#include "import/Subtitles.h"
#include "import/TextEncoding.h"

namespace zelk::importer {
namespace {

// One cue as a test wants it: times in milliseconds, and text whose lines are parted by "\n". The
// source line a cue also carries is left out, so expectCues does not compare it.
struct Expected {
    std::int64_t start, end;
    std::string text;
};

// The two ASSERTs leave this helper, not the test that called it. The size check has to stay
// before the loop, which indexes p.cues by the length of want.
void expectCues(const SubtitleParse& p, const std::vector<Expected>& want) {
    ASSERT_TRUE(p.ok) << p.message;
    ASSERT_EQ(p.cues.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.cues[i].startMs, want[i].start);
        EXPECT_EQ(p.cues[i].endMs, want[i].end);
        EXPECT_EQ(p.cues[i].text, want[i].text);
    }
}

TEST(Subtitles, SrtWithTagsMissingNumbersAndMixedLineEnds) {
    // The blocks differ on purpose: the first has CRLF and a two-line text, the second lacks its
    // number and carries coordinates after the end time, and extra blank lines stand before the
    // third.
    const char* srt =
        "1\r\n00:00:01,000 --> 00:00:02,500\r\n<i>Hello</i> there.\r\n你好。\r\n\r\n"
        "00:00:03.2 --> 00:00:04,000 X1:100 X2:200\n{\\an8}Second\n\n\n"
        "3\n01:02:03,004 --> 01:02:04,000\nThird line\n";
    // A short fraction counts as a decimal part, so "03.2" is 3200 ms and not 3002. The last start
    // is 3600000 + 2 * 60000 + 3000 + 4 = 3723004.
    expectCues(parseSrt(srt), {{1000, 2500, "Hello there.\n你好。"}, {3200, 4000, "Second"}, {3723004, 3724000, "Third line"}});
}

TEST(Subtitles, WebVttSkipsNotesAndStylesAndKeepsIdentifiersOut) {
    const char* vtt =
        "WEBVTT - a header\nKind: captions\n\nNOTE this is\na comment\n\nSTYLE\n::cue { color: red }\n\n"
        "intro\n00:01.000 --> 00:02.000 align:start line:0\n<v Anna>Hi &amp; <b>welcome</b></v>\n\n"
        "01:00:00.500 --> 01:00:01.000\n<c.yellow>Bye</c> <00:00:00.700>now\n";
    // The hour field may be absent, as in "00:01.000". Settings after the end time, voice and
    // class tags and the inline time stamp leave no trace in the text, while "&amp;" becomes a
    // plain "&".
    expectCues(parseWebVtt(vtt), {{1000, 2000, "Hi & welcome"}, {3600500, 3601000, "Bye now"}});
}

TEST(Subtitles, LrcOffsetRepeatedTagsBilingualLinesAndBreaks) {
    // A line with two time tags gives two cues, and lines that share a time join into one. The
    // chorus at 10 s therefore has the Chinese line under it and the repeat at 30 s does not.
    // "[01:05:30]" reads as 1 min 5.30 s, which is 65300 - 500 = 64800 after the offset.
    const char* lrc =
        "[ti:Song]\n[ar:Someone]\n[offset:+500]\n"
        "[00:10.00][00:30.00]Chorus line\n"
        "[00:10.00]副歌\n"
        "[00:20.50]Verse <00:21.00>line\n"
        "[00:25.00]\n"
        "[01:05:30]Last\n";
    // +500 shows every line half a second earlier; the empty line at 25 s
    // ends the verse; the last line has no end yet.
    expectCues(parseLrc(lrc), {{9500, 20000, "Chorus line\n副歌"},
                               {20000, 24500, "Verse line"},
                               {29500, 64800, "Chorus line"},
                               {64800, kOpenEnd, "Last"}});
    EXPECT_TRUE(parseLrc(lrc).lyrics);
    // A negative offset moves lines later: 1000 + 250 = 1250.
    expectCues(parseLrc("[offset:-250]\n[00:01.00]a\n"), {{1250, kOpenEnd, "a"}});
}

TEST(Subtitles, AssDialogueWithFormatOverridesAndComments) {
    // Text is the last field of the Format line, so the comma in "Hello, world" belongs to it and
    // must not split it. The event between \p1 and \p0 is a vector drawing and gives no cue. "\N"
    // becomes a line break and "\h" a space.
    const char* ass =
        "[Script Info]\nTitle: x\n\n[V4+ Styles]\nFormat: Name, Fontname\nStyle: Default,Arial\n\n[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Comment: 0,0:00:00.00,0:00:05.00,Default,,0,0,0,,not shown\n"
        "Dialogue: 0,0:00:01.50,0:00:03.20,Default,,0,0,0,,{\\i1}Hello, world{\\i0}\\N你好，世界\n"
        "Dialogue: 0,0:00:04.00,0:00:05.00,Default,,0,0,0,,{\\p1}m 0 0 l 10 10{\\p0}\n"
        "Dialogue: 0,1:00:00.00,1:00:01.00,Default,,0,0,0,,a\\hb\n";
    expectCues(parseAss(ass), {{1500, 3200, "Hello, world\n你好，世界"}, {3600000, 3601000, "a b"}});
    // SSA's fields in another order.
    expectCues(parseAss("[Events]\nFormat: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                        "Dialogue: Marked=0,0:00:02.00,0:00:03.00,*Default,,0,0,0,,x, y\n"),
               {{2000, 3000, "x, y"}});
}

TEST(Subtitles, ParseErrorsNameTheLine) {
    struct Case {
        SubtitleFormat format;
        const char* text;
        int line;
    } cases[] = {
        {SubtitleFormat::Srt, "1\n00:00:01,000 --> 00:00:02,000\nok\n\n2\nno time here\n", 6},
        {SubtitleFormat::Srt, "1\n00:00:01,000 --> 00:00:02,000\nok\n\njust text\n", 5},
        {SubtitleFormat::Srt, "1\n00:00:01,000 --> 00:0x:02,000\nbad\n", 2},
        {SubtitleFormat::Srt, "1\n00:00:61,000 --> 00:01:02,000\nseconds past 59\n", 2},
        {SubtitleFormat::WebVtt, "not a vtt\n", 1},
        {SubtitleFormat::WebVtt, "WEBVTT\n\nid\nno timing\n", 4},
        {SubtitleFormat::Lrc, "[00:01.00]a\nplain line\n", 2},
        {SubtitleFormat::Lrc, "[00:01.00]a\n[1x:00]b\n", 2},
        {SubtitleFormat::Lrc, "[offset:soon]\n", 1},
        {SubtitleFormat::Ass, "[Events]\nDialogue: 0,0:00:0x.00,0:00:02.00,D,,0,0,0,,t\n", 2},
        {SubtitleFormat::Ass, "[Events]\nDialogue: 0,0:00:01.00\n", 2},
        {SubtitleFormat::Ass, "[Script Info]\nTitle: none\n", 1},
    };
    // The text of the case serves as the trace, since several cases share one format and the
    // format alone would not tell which failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SubtitleParse p = parseSubtitles(c.text, c.format);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.errorLine, c.line);
        // The number must stand in the message the user reads as well as in errorLine, so the two
        // cannot drift apart.
        EXPECT_NE(p.message.find("第 " + std::to_string(c.line) + " 行"), std::string::npos) << p.message;
    }
}

TEST(Subtitles, FormatFromContentBeforeTheExtension) {
    // The first four names disagree with their content or say nothing about it, and the content
    // wins. Empty text leaves just the extension, matched without regard to case, and when neither
    // helps the result is nullopt.
    struct Case {
        const char* text;
        const char* name;
        std::optional<SubtitleFormat> want;
    } cases[] = {
        {"WEBVTT\n\n00:01.000 --> 00:02.000\nx\n", "a.srt", SubtitleFormat::WebVtt},
        {"[Script Info]\n", "a.txt", SubtitleFormat::Ass},
        {"\n[ti:x]\n[00:01.00]a\n", "a.txt", SubtitleFormat::Lrc},
        {"1\n00:00:01,000 --> 00:00:02,000\nx\n", "a.vtt", SubtitleFormat::Srt},
        {"", "song.LRC", SubtitleFormat::Lrc},
        {"hello", "notes.txt", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(detectSubtitleFormat(c.text, c.name), c.want) << c.text;
}

TEST(TextEncodingDetection, EveryCodePageGivesTheSameText) {
    const std::string utf8 = "1\n00:00:01,000 --> 00:00:02,000\nHello 你好，世界！\n";
    // Builds the UTF-16 bytes by hand, mark first, so that the decoder is checked against
    // something other than its own code.
    auto utf16 = [&](bool big) {
        std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
        // Only BMP characters here: code points from a small decoder.
        for (std::size_t i = 0; i < utf8.size();) {
            // Plain char may be signed, and then a byte such as 0xE4 would be negative and pass
            // for ASCII in the test below.
            auto c = static_cast<unsigned char>(utf8[i]);
            std::uint32_t cp;
            // Each character of the sample takes one or three bytes, and the else branch relies on
            // that; a two-byte or four-byte character put into the sample would come out wrong.
            // For E4 BD A0 it gives 0x4000 | 0xF40 | 0x20 = 0x4F60.
            if (c < 0x80) cp = c, i += 1;
            else cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F), i += 3;
            char hi = static_cast<char>(cp >> 8), lo = static_cast<char>(cp & 0xFF);
            out += big ? std::string{hi, lo} : std::string{lo, hi};
        }
        return out;
    };
    struct Case {
        std::string bytes;
        TextEncoding encoding;
    } cases[] = {{utf8, TextEncoding::Utf8},
                 {"\xEF\xBB\xBF" + utf8, TextEncoding::Utf8Bom},
                 {utf16(false), TextEncoding::Utf16Le},
                 {utf16(true), TextEncoding::Utf16Be},
                 {*utf8ToGbk(utf8), TextEncoding::Gbk}};
    // The expected text is the same for all the encodings, so the byte order mark must be gone
    // from the decoded result.
    for (const Case& c : cases) {
        SCOPED_TRACE(encodingName(c.encoding));
        auto d = decodeText(c.bytes);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->encoding, c.encoding);
        EXPECT_EQ(d->utf8, utf8);
    }
    // A surrogate pair in UTF-16 (U+1F600) and a broken one.
    auto pair = decodeText(std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6));
    ASSERT_TRUE(pair);
    // The units D83D and DE00 combine as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The length is
    // passed to std::string because the bytes contain a zero.
    EXPECT_EQ(pair->utf8, "\xF0\x9F\x98\x80");
    // The high surrogate is followed by 0x0041, which is no low surrogate.
    EXPECT_FALSE(decodeText(std::string("\xFF\xFE\x3D\xD8\x41\x00", 6)));
    // One byte is left after the mark, half a UTF-16 unit.
    EXPECT_FALSE(decodeText(std::string("\xFF\xFE\x41", 3)));
    // A zero byte in text without a mark makes the whole input refused.
    EXPECT_FALSE(decodeText(std::string("a\0b", 3)));
}

TEST(TextEncodingDetection, StrictUtf8RefusesWhatGbkTextLooksLike) {
    EXPECT_TRUE(isValidUtf8("plain ascii"));
    EXPECT_TRUE(isValidUtf8("\xE4\xBD\xA0\xF0\x9F\x98\x80"));
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));          // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
    EXPECT_FALSE(isValidUtf8("\xE4\xBD"));          // cut short
    // The GBK bytes are C4 E3 BA C3. C4 opens a two-byte sequence, but E3 is no continuation byte,
    // so the text cannot pass as UTF-8.
    EXPECT_FALSE(isValidUtf8(*utf8ToGbk("你好")));
}

TEST(CueOrder, SortsMergesTrimsDropsAndClips) {
    // Each cue is start, end, text and source line. They are out of order so that sorting has to
    // come before any comparison of neighbours.
    std::vector<Cue> cues = {
        {5000, 6000, "third", 9},
        {1000, 2000, "Hello.", 1},
        {1000, 2000, "你好。", 5},      // the same times: one bilingual sentence
        {3000, 4100, "second", 13},
        {4000, 4900, "slightly over", 17},  // 100 ms over the one before: trimmed
        {5200, 5800, "inside third", 21},   // mostly inside the one before: merged
        {7000, 7000, "no length", 25},
        {8000, 9000, "   ", 29},
        {9500, 12000, "runs past the end", 33},
    };
    TimelineNotes notes;
    std::vector<Cue> out = orderCues(cues, 10000, notes);
    // Nine cues less two dropped and two merged leave five.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].text, "Hello.\n你好。");
    // The earlier cue gives way: "second" ends at 4000 instead of 4100, and the next cue keeps its
    // start.
    EXPECT_EQ(out[1].endMs, 4000);
    EXPECT_EQ(out[2].text, "slightly over");
    EXPECT_EQ(out[3].text, "third\ninside third");
    EXPECT_EQ(out[3].endMs, 6000);
    EXPECT_EQ(out[4].endMs, 10000);
    EXPECT_EQ(notes.emptyDropped, 2);
    EXPECT_EQ(notes.merged, 2);
    EXPECT_EQ(notes.trimmed, 1);
    EXPECT_EQ(notes.clipped, 1);
    // A lower bound, because how many cues count as moved depends on how the sort is counted.
    EXPECT_GE(notes.reordered, 1);
    // All five counters are above zero here, and each adds one line.
    EXPECT_EQ(notes.lines().size(), 5u);
}

TEST(CueOrder, OpenLyricEndsAndTheCuePastTheEnd) {
    TimelineNotes notes;
    // An open end closes at the next cue's start, and for the last cue at the media length of 8000
    // ms.
    std::vector<Cue> out = orderCues({{1000, kOpenEnd, "a", 1}, {3000, kOpenEnd, "b", 2}}, 8000, notes);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].endMs, 3000);
    EXPECT_EQ(out[1].endMs, 8000);

    std::vector<Cue> late = {{1000, 2000, "a", 1}, {9000, 9500, "", 5}, {8000, 8500, "late", 9}};
    // A cue that starts exactly at the media's end is reported. The blank cue at 9000 comes
    // earlier in the list but has no text to show, so it is passed over.
    const Cue* c = firstCuePastEnd(late, 8000);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->line, 9);
    std::string m = pastEndMessage(*c, 8000);
    EXPECT_NE(m.find("字幕比媒体长"), std::string::npos);
    EXPECT_NE(m.find("第 9 行"), std::string::npos);
    EXPECT_NE(m.find("00:00:08.000"), std::string::npos);
    EXPECT_EQ(firstCuePastEnd(late, 9000 + 1), nullptr);
}

TEST(Bilingual, ChineseLinesAreThoseWithAnIdeograph) {
    // Lines of one language are joined with a space whichever language comes first. Curly quotes
    // and dashes are not ASCII, yet they do not make a line Chinese.
    struct Case {
        const char* text;
        const char* en;
        const char* zh;
    } cases[] = {{"Hello.\n你好。", "Hello.", "你好。"},
                 {"你好\nHello\nthere", "Hello there", "你好"},
                 {"Just English", "Just English", ""},
                 {"只有中文", "", "只有中文"},
                 {"“Quote” — «x» 123", "“Quote” — «x» 123", ""}};
    for (const Case& c : cases) {
        Bilingual b = splitBilingual(c.text);
        EXPECT_EQ(b.english, c.en) << c.text;
        EXPECT_EQ(b.chinese, c.zh) << c.text;
    }
}

TEST(PlainTextSplit, LinesSentenceEndsAbbreviationsAndTranslations) {
    auto s = splitPlainText(
        "Mr. Smith is here. He paid $3.50 for it! Did he?\n"
        "你好吗？\n\n"
        "  One line per sentence  \r\n"
        "\"Quoted.\" Then more\n");
    // The stops in "Mr." and "$3.50" end no sentence, and the blank line gives no entry. The first
    // line yields three, the padded line one and the last line two.
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s[0].english, "Mr. Smith is here.");
    EXPECT_EQ(s[1].english, "He paid $3.50 for it!");
    EXPECT_EQ(s[2].english, "Did he?");
    // A Chinese line belongs to the sentence just before it, here the last of the three on the
    // line above.
    EXPECT_EQ(s[2].chinese, "你好吗？");
    EXPECT_EQ(s[3].english, "One line per sentence");
    // The closing quote stays with the sentence it ends.
    EXPECT_EQ(s[4].english, "\"Quoted.\"");
    EXPECT_EQ(s[5].english, "Then more");
}

}  // namespace
}  // namespace zelk::importer
