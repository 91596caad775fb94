/*
 * Speaks or sings a lesson into one growing sample buffer and fills the matching records beside
 * it, with a builder chosen by the lesson's type. The records hold offsets into that buffer, so
 * silence, speech and records must be added in playing order. Picture lessons run through the
 * spoken builder first and then get anchors, text blocks and images; test papers speak all their
 * sentences before the printed page is laid out. Pitch marks come last, from the finished audio.
 * Texts are stored as GBK and their lengths count GBK bytes, while widths are measured on the
 * Unicode text.
 */
#include "Lessons.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "Pictures.h"
#include "Kit.h"
#include "Synth.h"
#include "common/Gbk.h"

namespace zelk::kit {

namespace {

// Pauses between sentences, in seconds: longer where a reader would breathe.
constexpr double kLeadIn = 0.5, kTail = 0.8, kRunOnPause = 0.35, kParagraphPause = 0.7, kTurnPause = 0.6,
                 kTitlePause = 0.9;

// An unknown class throws instead of passing as a paragraph, so a misspelt class stops the build.
// Dialogues do not come through here: their sentences are kind 3 whatever the class says.
std::int16_t kindOf(const std::string& cls) {
    if (cls == "runon") return 1;
    if (cls == "title") return 2;
    if (cls == "heading") return 18;
    if (cls == "option") return 4;
    if (cls == "paragraph5") return 5;
    if (cls == "paragraph") return 3;
    throw std::runtime_error("unknown sentence class " + cls);
}

// Roles count from 1, so role 2 speaks with roles[1]. Zero and numbers past the end of the list
// fall back to the lesson's own voice.
Voice voiceFor(const SourceLesson& l, int role) {
    if (role >= 1 && static_cast<std::size_t>(role) <= l.roles.size()) return l.roles[static_cast<std::size_t>(role) - 1].voice;
    return l.voice;
}

LessonRecord recordOf(const SourceLesson& l) {
    LessonRecord r;
    r.lessonId = l.id;
    r.chineseTitle = gbk(l.zh);
    r.englishTitle = gbk(l.en);
    // The limit counts GBK bytes: 69 Chinese characters take 138 and pass, 70 take 140 and throw.
    if (r.chineseTitle.size() > 139 || r.englishTitle.size() > 139) throw std::runtime_error("title too long");
    return r;
}

void setRoleNames(LessonSource& src, const SourceLesson& l) {
    for (const Role& r : l.roles) src.roleNames.push_back(gbk(r.name));
}

// The order of the tests decides. A title or heading before the sentence wins over a change of
// speaker, and a change of speaker wins over a run-on: role 1 to role 2 waits 0.6 s even when the
// class is runon. Options are exempt from the speaker test because their number is an option
// number, which differs from line to line.
double pauseBefore(const SourceSentence& next, const SourceSentence* prev) {
    if (!prev) return 0;
    if (prev->cls == "title" || prev->cls == "heading") return kTitlePause;
    if (next.number != prev->number && next.cls != "option") return kTurnPause;
    return next.cls == "runon" ? kRunOnPause : kParagraphPause;
}

BuiltLesson buildSpoken(const SourceLesson& l) {
    BuiltLesson b;
    b.source.record = recordOf(l);
    setRoleNames(b.source, l);
    appendSilence(b.audio, kLeadIn);
    const SourceSentence* prev = nullptr;
    for (const SourceSentence& s : l.sentences) {
        // The pause goes in ahead of the speech, so the sentence's start lies behind it and
        // playing one sentence does not begin with silence.
        appendSilence(b.audio, pauseBefore(s, prev));
        Spoken sp = speakInto(b.audio, s.en, voiceFor(l, s.number));
        Sentence rec;
        rec.kind = l.type == "dialogue" ? std::int16_t(3) : kindOf(s.cls);
        rec.number = static_cast<std::int16_t>(s.number);
        rec.start = sp.start;
        rec.length = sp.length;
        addSentence(b.source, rec, gbk(s.en), gbk(s.zh));
        prev = &s;
    }
    appendSilence(b.audio, kTail);
    b.source.record.lessonStart = 0;
    // Taken after the tail, so the lesson's length includes the silence at both ends.
    b.source.record.lessonLength = bytesOf(b.audio.size());
    return b;
}

// ---- Songs ---------------------------------------------------------------------

BuiltLesson buildSong(const SourceLesson& l) {
    // The lines are all spoken before anything is mixed, because the length of the backing follows
    // from how many bars they need.
    BuiltLesson b;
    b.source.record = recordOf(l);
    const std::size_t bar = barSamples(l.tempo);
    // One pitch for each line, repeating after four: the fifth line is at 52 again.
    static const int melody[] = {52, 60, 56, 46};
    std::vector<Pcm> lines;
    std::vector<int> startBar;
    int bars = 1;  // one bar of backing before the voice comes in
    for (std::size_t i = 0; i < l.sentences.size(); ++i) {
        Voice v = l.voice;
        v.speed = 135;
        v.pitch = melody[i % 4];
        lines.push_back(speak(l.sentences[i].en, v));
        startBar.push_back(bars);
        // A line takes whole bars, with at least 0.3 s free before the next one. With a bar of 2
        // s, a line of 3.9 s needs 4.2 s, or 2.1 bars, and gets 3; if it started at bar 1, the
        // next starts at bar 4.
        bars += static_cast<int>(std::ceil(double(lines.back().size() + samplesOfSeconds(0.3)) / double(bar)));
    }
    bars += 1;
    Pcm backing = synthBacking(l.chords, bars, l.tempo);
    Pcm song = backing;
    // Halving the backing leaves headroom for the voice, which is mixed in at gain 1.0.
    for (std::int16_t& s : song) s = static_cast<std::int16_t>(s * 0.5);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::size_t at = bar * static_cast<std::size_t>(startBar[i]);
        mixInto(song, lines[i], at, 1.0);
        Sentence rec;
        rec.kind = 3;
        // The voice was placed in a buffer that has no lead-in yet. The lead-in is put in front of
        // the song below, so it must be added to the offset here.
        rec.start = bytesOf(samplesOfSeconds(kLeadIn) + at);
        rec.length = bytesOf(lines[i].size());
        addSentence(b.source, rec, gbk(l.sentences[i].en), gbk(l.sentences[i].zh));
    }
    appendSilence(b.audio, kLeadIn);
    b.audio.insert(b.audio.end(), song.begin(), song.end());
    b.source.record.lessonStart = 0;
    // Read before the half second that follows, so that gap belongs to neither the song nor the
    // backing.
    b.source.record.lessonLength = bytesOf(b.audio.size());
    appendSilence(b.audio, 0.5);
    // The backing alone, sample for sample the same timing, for karaoke.
    std::size_t accomp = b.audio.size();
    appendSilence(b.audio, kLeadIn);
    // The same lead-in and the same halving as in the song: a sentence at offset n of the lesson
    // has its backing at accompStart + n. One length serves both parts, so they must keep the same
    // number of samples.
    for (std::int16_t s : backing) b.audio.push_back(static_cast<std::int16_t>(s * 0.5));
    b.source.record.accompStart = bytesOf(accomp);
    b.source.record.accompLength = b.source.record.lessonLength;
    appendSilence(b.audio, kTail);
    return b;
}

// ---- Picture lessons -----------------------------------------------------------------

// Cuts text (GBK) into at most four blocks no wider than width; block offsets
// and lengths are bytes of the GBK text. Returns the blocks' total height.
int layoutBlocks(const std::string& text, const QFont& font, int width, int x0, int y0,
                 std::array<TextBlock, 4>& blocks) {
    // Each round fills one line: end runs on while the text fits, and lastGood remembers the last
    // place where a break is allowed. If "the red fox" fits only up to "the red f", end stops at 9
    // and lastGood at 7, so the first block is offset 0, length 7. The next round skips the space
    // and gives "fox" offset 8, length 3. Spaces skipped this way belong to no block.
    QFontMetrics fm(font);
    auto widthOf = [&](std::size_t a, std::size_t n) {
        return fm.horizontalAdvance(QString::fromStdString(gbkToUtf8(text.substr(a, n))));
    };
    const int lineHeight = fm.height();
    std::size_t pos = 0;
    int line = 0;
    while (pos < text.size()) {
        // Checked before the write, since blocks has room for four entries.
        if (line == 4) throw std::runtime_error("sentence text needs more than four lines");
        while (pos < text.size() && text[pos] == ' ') ++pos;
        std::size_t end = pos, lastGood = pos;
        while (end < text.size()) {
            // Steps over a two-byte character as a whole, so a block does not end in the middle of
            // one.
            std::size_t next = end + (isGbkLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1);
            // English breaks at spaces only; Chinese after any character.
            bool boundary = next >= text.size() || text[next] == ' ' ||
                            isGbkLeadByte(static_cast<unsigned char>(text[end]));
            if (widthOf(pos, next - pos) > width) break;
            end = next;
            if (boundary) lastGood = end;
        }
        // No break was found within the width. A long word is then cut where it stops fitting; if
        // not even one character fits, the whole rest becomes one block, which also keeps the loop
        // moving.
        if (lastGood == pos) lastGood = end > pos ? end : text.size();
        TextBlock& blk = blocks[static_cast<std::size_t>(line)];
        blk.offset = static_cast<std::int16_t>(pos);
        blk.length = static_cast<std::int16_t>(lastGood - pos);
        blk.x = static_cast<std::int16_t>(x0);
        blk.y = static_cast<std::int16_t>(y0 + line * lineHeight);
        blk.width = static_cast<std::int16_t>(widthOf(pos, lastGood - pos) + 4);
        blk.height = static_cast<std::int16_t>(lineHeight);
        pos = lastGood;
        ++line;
    }
    return line * lineHeight;
}

BuiltLesson buildPicture(const SourceLesson& l) {
    // Audio, times and texts come from the spoken builder, which adds one record for each source
    // sentence in order. That is why index i below fits both lists.
    BuiltLesson b = buildSpoken(l);
    const bool pages = !l.pages.empty();
    std::vector<QImage> pageImages;
    for (std::size_t i = 0; i < l.pages.size(); ++i)
        pageImages.push_back(drawScene(QString::fromStdString(l.pages[i]), static_cast<int>(i) + 1));
    const int fontSize = 17;
    std::vector<QImage> objectImages;
    for (std::size_t i = 0; i < b.source.sentences.size(); ++i) {
        Sentence& s = b.source.sentences[i];
        const SourceSentence& src = l.sentences[i];
        s.fontSize = fontSize;
        s.kind = 3;
        const std::string& en = b.source.textList[static_cast<std::size_t>(s.englishText)];
        const std::string& zh = b.source.textList[static_cast<std::size_t>(s.chineseText)];
        int textX = 0, textWidth = 230;
        if (pages) {
            if (src.page < 1 || static_cast<std::size_t>(src.page) > pageImages.size())
                throw std::runtime_error("sentence on a page that does not exist");
            s.anchorX = static_cast<std::int16_t>(src.at[0]);
            // Pages count as stacked on top of each other: y 50 on page 2 becomes 340 + 50 = 390.
            s.anchorY = static_cast<std::int16_t>((src.page - 1) * kPageHeight + src.at[1]);
        } else {
            s.anchorX = static_cast<std::int16_t>(src.at[0]);
            s.anchorY = static_cast<std::int16_t>(src.at[1]);
            objectImages.push_back(drawObject(QString::fromStdString(src.picture)));
            // Taken after the push, so the first picture has number 1.
            s.pictureNumber = static_cast<std::int32_t>(objectImages.size());
            s.pictureWidth = kObjectWidth;
            s.pictureHeight = kObjectHeight;
            textX = kObjectWidth + 8;
            textWidth = 125;
        }
        int hEn = layoutBlocks(en, songFont(fontSize), textWidth, textX, 6, s.english);
        int hZh = layoutBlocks(zh, songFont(fontSize), textWidth, textX, 6, s.chinese);
        s.markerY = 0;
        // Both languages are laid out from the same corner, so the taller one decides instead of
        // their sum. The 12 is the 6 pixels above the text and as many below: 40 for English and
        // 20 for Chinese give 52.
        s.markerHeight = static_cast<std::int16_t>(std::max(hEn, hZh) + 12);
        if (pages) {
            // A light card under the text keeps it readable over the scene.
            QImage& page = pageImages[static_cast<std::size_t>(src.page) - 1];
            QPainter p(&page);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(90, 110, 140), 1));
            p.setBrush(QColor(255, 255, 250, 215));
            int w = 0;
            for (const TextBlock& blk : s.english) w = std::max(w, int(blk.width));
            for (const TextBlock& blk : s.chinese) w = std::max(w, int(blk.width));
            p.drawRoundedRect(QRectF(src.at[0] - 6, src.at[1], w + 12, std::max(hEn, hZh) + 12), 8, 8);
        }
    }
    // Encoding waits until here because the cards are painted into the page images during the
    // loop. A lesson has either pages or sentence pictures, so the numbers given above count from
    // the start of this list.
    for (const QImage& img : pageImages) b.source.pictures.push_back(jpegOf(img));
    for (const QImage& img : objectImages) b.source.pictures.push_back(jpegOf(img));
    b.source.record.pagePictureCount = static_cast<std::uint8_t>(pageImages.size());
    // Red 250, green 245, blue 230.
    if (!pages) b.source.record.backgroundColour = 0xE6F5FA;  // pale cream (red lowest)
    return b;
}

// ---- Test papers -----------------------------------------------------------------------

struct Paper {
    // Both references point into the lesson being built, so each call appends to it directly.
    TestTables& t;
    LessonSource& src;

    std::int16_t line(const std::string& utf8) {
        src.textList.push_back(gbk(utf8));
        return static_cast<std::int16_t>(src.textList.size() - 1);
    }
    // Low byte first, negative values in two's complement: -16 is stored as F0 FF.
    static void put16(std::uint8_t* p, int v) {
        p[0] = static_cast<std::uint8_t>(v & 0xff);
        p[1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
    }
    static void put32(std::uint8_t* p, std::int64_t v) {
        for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xff);
    }
    // One text element with one piece; returns its 1-based number and width.
    std::pair<int, int> element(const std::string& utf8, int x, int y, int px, bool bold, int face,
                                std::uint32_t colour = 0) {
        std::array<std::uint8_t, 74> e{};
        std::int16_t idx = line(utf8);
        QFontMetrics fm(songFont(px, bold));
        int w = fm.horizontalAdvance(QString::fromStdString(utf8)) + 2;
        put16(&e[0], idx);
        put16(&e[2], x);
        put16(&e[4], y);
        put16(&e[6], -px);
        e[8] = bold ? 1 : 0;
        e[9] = static_cast<std::uint8_t>(face);
        put32(&e[22], colour);
        put16(&e[26], 1);
        // The length is that of the stored GBK text, not of the UTF-8 argument: two Chinese
        // characters count 4 here and would be 6 in UTF-8.
        put16(&e[28], static_cast<int>(src.textList[static_cast<std::size_t>(idx)].size()));
        put16(&e[30], 0);
        put16(&e[32], 0);
        put16(&e[34], w);
        put16(&e[36], fm.height());
        t.questions.push_back(e);
        return {static_cast<int>(t.questions.size()), w};
    }
};

BuiltLesson buildTest(const SourceLesson& l) {
    BuiltLesson b;
    b.source.record = recordOf(l);
    setRoleNames(b.source, l);
    appendSilence(b.audio, kLeadIn);
    TestTables& t = b.source.tests;
    // Returns the sentence's number counted from 1, which leaves 0 free in the section records for
    // "none".
    auto addSpoken = [&](const SourceSentence& s, const SourceSentence* prev) {
        appendSilence(b.audio, prev ? pauseBefore(s, prev) : 0.0);
        Spoken sp = speakInto(b.audio, s.en, voiceFor(l, s.number));
        Sentence rec;
        rec.kind = 3;
        rec.number = static_cast<std::int16_t>(s.number);
        rec.start = sp.start;
        rec.length = sp.length;
        addSentence(b.source, rec, gbk(s.en), gbk(s.zh));
        return static_cast<int>(b.source.sentences.size());
    };
    // Sentences first, so their text lines come before the paper's.
    struct SectionSpan { int first = 0, count = 0, prompt = 0; };
    std::vector<SectionSpan> spans;
    const SourceSentence* prev = nullptr;
    for (const SourceSection& sec : l.sections) {
        SectionSpan sp;
        // Comes on top of the usual pause: between two paragraphs of the same speaker the gap is
        // 1.0 + 0.7 = 1.7 s.
        if (prev) appendSilence(b.audio, 1.0);
        for (const SourceSentence& s : sec.sentences) {
            int n = addSpoken(s, prev);
            if (!sp.first) sp.first = n;
            ++sp.count;
            prev = &s;
        }
        if (sec.prompt) {
            appendSilence(b.audio, 0.6);
            // Without a previous sentence no further pause is added, so exactly 0.6 s separates
            // the prompt from what came before.
            sp.prompt = addSpoken(*sec.prompt, nullptr);
            prev = &*sec.prompt;
        }
        spans.push_back(sp);
    }
    appendSilence(b.audio, kTail);
    b.source.record.lessonStart = 0;
    b.source.record.lessonLength = bytesOf(b.audio.size());
    // Zero would be a valid offset, so a paper without backing uses -1.
    b.source.record.accompStart = -1;

    Paper paper{t, b.source};
    const int px = 16;
    int y = 12;
    paper.element(l.zh + "  " + l.en, 12, y, 20, true, 3, 0x804000);
    y += 38;
    int questionNumber = 0;
    for (std::size_t si = 0; si < l.sections.size(); ++si) {
        const SourceSection& sec = l.sections[si];
        std::array<std::uint8_t, 16> rec{};
        Paper::put16(&rec[0], 500);
        Paper::put16(&rec[2], y);
        paper.element(sec.heading, 12, y, px, true, 0, 0x602000);
        y += 30;
        Paper::put16(&rec[4], spans[si].first);
        Paper::put16(&rec[6], spans[si].count);
        // Questions are numbered through the whole paper: after a section with five, the next one
        // starts at 6.
        Paper::put16(&rec[8], questionNumber + 1);
        Paper::put16(&rec[10], static_cast<int>(sec.questions.size()));
        Paper::put16(&rec[12], sec.answerSeconds);
        Paper::put16(&rec[14], spans[si].prompt);
        t.sections.push_back(rec);
        for (const SourceQuestion& q : sec.questions) {
            ++questionNumber;
            // Applies to blanks and to choices alike, since the key's text and width go into the
            // record either way.
            if (q.key.empty()) throw std::runtime_error("a question without a key");
            std::array<std::uint8_t, 60> qr{};
            const int qx = 12, qy = y;
            auto [num, width] = paper.element(q.text, qx + 24, qy, px, false, 0);
            (void)num;
            Paper::put16(&qr[0], qx);
            Paper::put16(&qr[2], qy);
            // With hideWrong the byte holds 255 in place of the number of choices.
            qr[4] = static_cast<std::uint8_t>(q.hideWrong ? -1 : static_cast<int>(q.choices.size()));
            qr[5] = static_cast<std::uint8_t>(q.points);
            Paper::put16(&qr[6], -px);
            Paper::put16(&qr[10], paper.line(q.key));
            QFontMetrics fm(songFont(px));
            int keyWidth = fm.horizontalAdvance(QString::fromStdString(q.key)) + 2;
            // Measured from the question's left edge qx, not from the page: a text 100 wide puts
            // the blank at 24 + 100 + 8 = 132.
            int blankX = 24 + width + 8;
            Paper::put16(&qr[12], blankX);
            Paper::put16(&qr[14], 0);
            Paper::put16(&qr[16], keyWidth);
            Paper::put16(&qr[18], fm.height());
            y += 26;
            if (q.choices.empty()) {
                // The text behind a blank keeps clear of at least 40 pixels, however short the
                // key. With the blank at 132 and a key 20 wide it starts at 12 + 132 + 40 + 8 =
                // 192.
                if (!q.after.empty()) paper.element(q.after, qx + blankX + std::max(keyWidth, 40) + 8, qy, px, false, 0);
            } else {
                for (std::size_t j = 0; j < q.choices.size(); ++j) {
                    std::string label = std::string(1, char('A' + j)) + ". " + q.choices[j];
                    auto [el, w] = paper.element(label, qx + 62, y, px, false, 0);
                    (void)w;
                    std::uint8_t* c = &qr[20 + 8 * j];
                    c[0] = static_cast<std::uint8_t>(j + 1);
                    Paper::put16(c + 2, 40);
                    // Relative to the question's top, like the blank: the first choice is 26 below
                    // it and stores 28, the second stores 52.
                    Paper::put16(c + 4, y - qy + 2);
                    Paper::put16(c + 6, el);
                    y += 24;
                }
            }
            y += 8;
            t.items.push_back(qr);
        }
        y += 12;
    }
    // The paper's four symbols are the lesson's last pictures.
    b.source.pictures.push_back(jpegOf(drawSectionButton(0)));
    b.source.pictures.push_back(jpegOf(drawTick()));
    b.source.pictures.push_back(jpegOf(drawChoiceMark(true)));
    b.source.pictures.push_back(jpegOf(drawChoiceMark(false)));
    return b;
}

}  // namespace

BuiltLesson buildLesson(const SourceLesson& l) {
    try {
        BuiltLesson b;
        if (l.type == "song") b = buildSong(l);
        else if (l.type == "picture") b = buildPicture(l);
        else if (l.type == "test") b = buildTest(l);
        else if (l.type == "dialogue" || l.type == "reading") b = buildSpoken(l);
        else throw std::runtime_error("unknown lesson type " + l.type);
        if (b.source.sentences.size() > kMaxSentences) throw std::runtime_error("more than 800 sentences");
        // Needs the complete audio, so it runs after the builder has added its last silence.
        b.marks = pitchMarks(b.audio);
        return b;
    } catch (const std::exception& e) {
        // Puts the lesson code in front of whatever went wrong below, so the helpers can throw
        // plain messages without knowing the lesson.
        throw std::runtime_error(l.code + ": " + e.what());
    }
}

}  // namespace zelk::kit
