// Screen 8, recitation, in the real client over the simulated sound device:
// one take per sentence without the lesson voice (scored, points, the
// first-word hint painted), Compare and Play, the upload row of the takes,
// and for a song the continuous take over the music that the subtitles cut
// into the sentences' takes and that is mixed with the music. Plus the rules.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>

#include <cmath>

#include "ScreenDriver.h"
#include "modes/ReciteScreen.h"
#include "textdisplay/TextLayout.h"
#include "waveform/WaveView.h"

namespace zelk::modestest {
namespace {

// ---- Rules -------------------------------------------------------------------------------

TEST(ReciteRules, FirstWordHint) {
    const struct {
        std::string text, hint;
    } cases[] = {
        {"How are you today?", "How "},
        {"Good morning, Mister Black.", "Good "},
        {"Yes!", "Yes!"},
        {"Well,then", "Well,"},
        {"Note: this", "Note:"},
        {"Why?", "Why?"},
        {"Hello", "Hello"},  // no mark: the whole run
        {gbk("你今天好吗？"), gbk("你")},
        {gbk("早上好"), gbk("早")},
        {"", ""},
    };
    for (const auto& k : cases) EXPECT_EQ(reciteHintText(k.text), k.hint) << k.text;
}

Sentence sentenceAt(std::int32_t start, std::int32_t length = 100) {
    Sentence s;
    s.start = start;
    s.length = length;
    return s;
}

TEST(ReciteRules, AccompanimentRangesChainFromTheMusicStartToItsEnd) {
    LessonRecord r;
    r.lessonStart = 1000;
    r.lessonLength = 8000;
    r.accompStart = 20000;
    r.accompLength = 16000;  // twice as long as the lesson
    const std::vector<Sentence> list = {sentenceAt(1400), sentenceAt(3000), sentenceAt(7000)};
    const auto ranges = accompanimentRanges(r, list);
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0].from, 20000);  // the first starts with the music, not at its sentence
    EXPECT_EQ(ranges[1].from, 20000 + 2000 * 2);
    EXPECT_EQ(ranges[2].from, 20000 + 6000 * 2);
    EXPECT_EQ(ranges[0].to, ranges[1].from);
    EXPECT_EQ(ranges[1].to, ranges[2].from);
    EXPECT_EQ(ranges[2].to, 36000);
    // Products beyond 32 bits.
    r.lessonStart = 0;
    r.lessonLength = 400'000'000;
    r.accompStart = 400'000'000;
    r.accompLength = 400'000'000;
    const auto big = accompanimentRanges(r, {sentenceAt(0), sentenceAt(300'000'000)});
    ASSERT_EQ(big.size(), 2u);
    EXPECT_EQ(big[1].from, 700'000'000);
    EXPECT_EQ(lessonTimeOfAccompaniment(0, 300'000'000, r), 300'000'000);
    // No music: nothing.
    r.accompStart = 0;
    EXPECT_TRUE(accompanimentRanges(r, list).empty());
    EXPECT_FALSE(hasAccompaniment(r));
}

TEST(ReciteRules, NextSentenceSkipsSentencesWithoutTextAndDoesNotWrap) {
    std::vector<Sentence> list = {sentenceAt(0), sentenceAt(100), sentenceAt(200, 0), sentenceAt(300)};
    std::vector<SentenceStudy> study(4);
    for (auto& s : study) s.firstRunEnglish = 1;
    study[1].firstRunEnglish = 0;  // no text
    EXPECT_EQ(nextReciteSentence(0, list, study), 1);
    EXPECT_EQ(nextReciteSentence(1, list, study), 4);  // 2 has no text, 3 no length
    EXPECT_EQ(nextReciteSentence(4, list, study), 0);
    EXPECT_EQ(nextReciteSentence(9, list, study), 0);
}

TEST(ReciteRules, PositionTableCutsTheTakeWhereTheSubtitlesMoveOn) {
    std::array<SpanPair, kMaxSpanTable> table{};
    table[5] = {7, 9};  // left from an earlier run
    RecitePositionTable p(table);
    p.reset();
    EXPECT_EQ(p.cursor(), 0);
    EXPECT_EQ(p.span(6).end, 0);
    p.located(0, 5000, 5100);  // the first tick, before sentence 1: it starts with the take
    EXPECT_EQ(p.cursor(), 1);
    EXPECT_EQ(p.span(1).start, 5000);
    p.follow(6000);
    p.located(1, 5000, 6500);  // sentence 1 highlighted: still the same take part
    EXPECT_EQ(p.cursor(), 1);
    EXPECT_EQ(p.span(1).end, 6500);
    p.located(0, 5000, 7000);  // a gap between sentences stays with sentence 1
    EXPECT_EQ(p.span(1).end, 7000);
    p.located(3, 5000, 8000);  // sentence 2 was passed over
    EXPECT_EQ(p.cursor(), 3);
    EXPECT_EQ(p.span(1).end, 8000);
    EXPECT_EQ(p.span(2).start, p.span(2).end);
    EXPECT_EQ(p.span(3).start, 8000);
    p.follow(9000);
    EXPECT_EQ(p.span(3).end, 9000);
    p.clampTo(5000, 8500);  // the last position ran ahead of the recorded take
    EXPECT_EQ(p.span(3).end, 8500);
    EXPECT_EQ(p.span(1).start, 5000);
}

// ---- The screen --------------------------------------------------------------------------

// Screen 8 in front of a client: takes in slot 3, the upload panel's row 3.
struct Recite : ScreenDriver<ReciteScreen> {
    explicit Recite(ModesClient& client) : ScreenDriver(client, ModeRecite, {1}, ReciteScreen::kTakeSlot, 3) {}
};

// Pixels of the current sentence's colour over the runs of sentence k in the
// shown pane, the underline row apart.
struct RedCount {
    int text = 0, underline = 0;
};
RedCount redInSentence(ModesClient& c, ReciteScreen& s, int k) {
    QWidget* box = s.PbDisplay_8();
    const QImage img = box->grab().toImage();
    const TextLayout& layout = c.engine().layout();
    const PaneLayout& pane = layout.pane(s.displaysChinese() ? PaneChinese : PaneEnglish);
    const int offset = s.displayOffset();
    const std::int32_t start = c.model->lesson.sentences[static_cast<std::size_t>(k - 1)].start;
    auto red = [](QRgb p) { return qRed(p) > 150 && qGreen(p) < 110 && qBlue(p) < 110; };
    RedCount n;
    for (const TextRun& run : pane.runs) {
        if (run.start != start) continue;
        for (int y = std::max(0, int(run.y) - offset); y <= run.bottom - offset && y < img.height(); ++y)
            for (int x = std::max(0, int(run.x)); x <= run.right && x < img.width(); ++x)
                if (red(img.pixel(x, y))) (y == run.bottom - offset ? n.underline : n.text) += 1;
    }
    return n;
}

TEST(ReciteScreen, RecitesEverySentenceWithoutTheLessonVoiceScoresAndFinishes) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    Recite r(c);
    ASSERT_TRUE(r.s);
    EXPECT_EQ(c.state().HintPage, ModeRecite);
    EXPECT_EQ(c.learnerView().chart(), r.s->WavChart_8());
    EXPECT_EQ(r.s->PbDisplay_8()->objectName(), QStringLiteral("PbDisplay_8"));
    EXPECT_EQ(r.s->PbDisplay_8()->geometry(), QRect(6, 4, 550, 258));
    EXPECT_TRUE(c.state().Display.english);
    EXPECT_FALSE(c.state().Display.chinese);
    EXPECT_FALSE(r.s->displaysChinese());
    EXPECT_FALSE(r.button("Sti_Stop_8")->isEnabled());
    EXPECT_TRUE(r.button("Sti_Play_8")->isVisible());
    EXPECT_FALSE(r.rowComplete());

    StudyRecord& record = c.model->library.lessons[0].study;
    int expectPoints = record.points;
    c.played.clear();
    r.click("Sti_Start_8");
    EXPECT_EQ(r.clearedRows, std::vector<int>{3});
    EXPECT_TRUE(c.state().RunActive);
    for (const char* name : {"Sti_Start_8", "Sti_Play_8", "Sti_Compare_8"}) EXPECT_FALSE(r.button(name)->isEnabled()) << name;
    EXPECT_TRUE(r.button("Sti_Stop_8")->isEnabled());
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const Sentence& st = r.sentences()[static_cast<std::size_t>(k - 1)];
        EXPECT_EQ(c.state().ModeState, 1);
        EXPECT_EQ(c.engine().run().SentenceCursor, k);
        EXPECT_EQ(c.engine().sentenceStartPos(), st.start);
        EXPECT_EQ(c.engine().run().CurrentSegment, r.segment(k));
        EXPECT_EQ(c.voiceHost().values().ReferenceLength, st.length);  // the sentence length, not the chart's
        EXPECT_TRUE(c.voiceHost().recorder()->Recording());
        EXPECT_TRUE(r.s->firstWordHint());
        EXPECT_TRUE(r.s->underlined(st.start));
        const int takesBefore = r.study()[static_cast<std::size_t>(k - 1)].screenTakes[7];
        ASSERT_TRUE(c.runUntil([&] { return c.engine().run().SentenceCursor != k || c.state().ModeState != 1; }, 4000));
        const SentenceStudy& done = r.study()[static_cast<std::size_t>(k - 1)];
        EXPECT_EQ(done.screenTakes[7], takesBefore + 1);
        const int score = c.engine().run().LastScore;
        EXPECT_GE(score, 1);
        EXPECT_LE(score, 120);
        EXPECT_GE(done.bestScore, score);
        expectPoints = std::min<int>(expectPoints + pointsMultiplier(3) * recitePoints(score, false, true), record.level);
        EXPECT_EQ(record.points, expectPoints);
        EXPECT_GT(r.take(k).end - r.take(k).start, 11025);  // about a second or more of the learner
    }
    // After the last sentence: the run finishes.
    EXPECT_EQ(c.state().ModeState, kStoppedState);
    EXPECT_FALSE(c.state().RunActive);
    EXPECT_EQ(c.engine().sentenceStartPos(), -1);
    EXPECT_TRUE(c.engine().run().PlaybackHalted);
    EXPECT_FALSE(c.voiceHost().recorder()->Recording());
    EXPECT_FALSE(r.s->firstWordHint());
    EXPECT_TRUE(r.button("Sti_Start_8")->isEnabled());
    EXPECT_FALSE(r.button("Sti_Stop_8")->isEnabled());
    // Nothing of the lesson was heard while reciting.
    EXPECT_EQ(r.playedBytes(22050), 0u);
    // The takes are in the recitation slot: the upload row of the set is complete.
    EXPECT_TRUE(r.rowComplete());
    for (int k = 1; k <= 3; ++k) EXPECT_NE(r.segment(k), r.study()[static_cast<std::size_t>(k - 1)].segments[2]);
}

TEST(ReciteScreen, EnglishHintDrawsOnlyTheFirstWordUnderlinedChineseTheWholeTranslation) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    Recite r(c);
    // Compare shows the whole current sentence red: the measure of a full sentence.
    r.click("Sti_Compare_8");
    ASSERT_EQ(c.state().ModeState, 2);
    const RedCount whole = redInSentence(c, *r.s, 1);
    r.click("Sti_Stop_8");
    EXPECT_EQ(redInSentence(c, *r.s, 1).text, 0);  // nothing current after Stop
    r.click("Sti_Start_8");
    ASSERT_EQ(c.state().ModeState, 1);
    const RedCount hint = redInSentence(c, *r.s, 1);
    // "Good " of "Good morning, Mister Black."
    EXPECT_GT(hint.text, 0);
    EXPECT_LT(hint.text * 3, whole.text);
    EXPECT_GT(hint.underline, 150);  // under every run of the sentence, not just the word
    EXPECT_LT(whole.underline, 10);
    r.click("Sti_Stop_8");

    // Chinese shown: the translation is the hint, whole and red.
    apptest::click(r.s->Sti_Chinese_8());
    EXPECT_TRUE(c.state().Display.chinese);
    EXPECT_FALSE(c.state().Display.english);
    EXPECT_TRUE(r.s->displaysChinese());
    r.click("Sti_Compare_8");
    const RedCount chineseWhole = redInSentence(c, *r.s, 1);
    r.click("Sti_Stop_8");
    r.click("Sti_Start_8");
    ASSERT_EQ(c.state().ModeState, 1);
    const RedCount chineseHint = redInSentence(c, *r.s, 1);
    EXPECT_GT(chineseWhole.text, 0);
    EXPECT_EQ(chineseHint.text, chineseWhole.text);
    // No underline: the bottom row holds only what the glyphs themselves reach
    // (the Song face's characters touch it), as when the whole text is shown.
    EXPECT_EQ(chineseHint.underline, chineseWhole.underline);
    r.click("Sti_Stop_8");
    EXPECT_EQ(c.state().ModeState, kStoppedState);
    EXPECT_FALSE(c.voiceHost().recorder()->Recording());
}

TEST(ReciteScreen, CompareAlternatesLessonVoiceAndTakeThenPlayPlaysTheTakes) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    Recite r(c);
    r.click("Sti_Start_8");
    ASSERT_TRUE(c.runUntil([&] { return !c.state().RunActive; }, 12000));
    ASSERT_TRUE(r.rowComplete());
    std::size_t takeBytes = 0;
    for (int k = 1; k <= 3; ++k) takeBytes += static_cast<std::size_t>(r.take(k).end - r.take(k).start);

    c.played.clear();
    r.click("Sti_Compare_8");
    EXPECT_TRUE(c.state().RunActive);
    EXPECT_EQ(c.voiceHost().player()->PlayStart(), r.sentences()[0].start);
    std::vector<std::pair<int, int>> steps;  // (state, sentence) as they change
    ASSERT_TRUE(c.runUntil([&] {
        const std::pair<int, int> now{c.state().ModeState, c.engine().run().SentenceCursor};
        if (steps.empty() || steps.back() != now) steps.push_back(now);
        return !c.state().RunActive;
    }, 12000));
    const std::vector<std::pair<int, int>> expectSteps = {{2, 1}, {3, 1}, {2, 2}, {3, 2}, {2, 3}, {3, 3}, {10, 3}};
    EXPECT_EQ(steps, expectSteps);
    const std::vector<std::uint32_t> compared = {22050, 11025, 22050, 11025, 22050, 11025};
    EXPECT_EQ(r.rateRuns(), compared);
    EXPECT_NEAR(double(r.playedBytes(11025)), double(takeBytes), 3 * 4096);
    EXPECT_EQ(c.engine().sentenceStartPos(), -1);

    c.played.clear();
    r.click("Sti_Play_8");
    EXPECT_EQ(c.state().ModeState, 4);
    ASSERT_TRUE(c.runUntil([&] { return !c.state().RunActive; }, 12000));
    EXPECT_EQ(r.rateRuns(), std::vector<std::uint32_t>{11025});
    EXPECT_NEAR(double(r.playedBytes(11025)), double(takeBytes), 3 * 4096);
    EXPECT_EQ(c.state().ModeState, kStoppedState);
    EXPECT_TRUE(r.button("Sti_Play_8")->isEnabled());
}

double rms(const std::vector<std::int16_t>& s) {
    double sum = 0;
    for (std::int16_t v : s) sum += double(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / double(s.size()));
}

std::vector<std::int16_t> recorded(VoiceHost& voice, std::int32_t from, std::int32_t to) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(0, to - from)));
    const std::size_t got = voice.recorder()->ReadRecording(from, bytes.data(), bytes.size());
    std::vector<std::int16_t> out(got / 2);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = sampleAt(bytes.data() + 2 * i);
    return out;
}

TEST(ReciteScreen, SongIsOneTakeOverTheMusicCutAlongTheSubtitlesAndMixed) {
    ModesClient c(1, 3.5, QSize(800, 600), LessonShape{{}, {}, true});
    REQUIRE_CLIENT(c);
    Recite r(c);
    const LessonRecord& lesson = c.model->library.lessons[0].record;
    ASSERT_TRUE(lesson.isSong());
    EXPECT_FALSE(r.button("Sti_Compare_8")->isVisible());
    EXPECT_FALSE(r.s->Sti_English_8()->isVisible());

    // Play before any take: nothing happens.
    c.played.clear();
    r.click("Sti_Play_8");
    EXPECT_FALSE(c.state().RunActive);
    EXPECT_EQ(c.state().ModeState, kStoppedState);
    SimulatedAudio::run(5);
    EXPECT_TRUE(c.played.empty());

    // The stepped device completes one buffer of each device per step, so
    // the 11025 Hz take runs twice as fast as the music: with a long silence
    // allowed the take lasts to its maximum, twice the music's length, which
    // is the music's end in steps.
    c.voiceHost().setDetection(c.voiceHost().values().DetectionEnergy, 100);
    r.click("Sti_Start_8");
    EXPECT_EQ(r.clearedRows, std::vector<int>{3});
    EXPECT_EQ(c.state().ModeState, 7);
    EXPECT_EQ(c.voiceHost().player()->PlayStart(), lesson.accompStart);
    EXPECT_EQ(c.voiceHost().values().ReferenceLength, lesson.accompLength);
    EXPECT_TRUE(c.voiceHost().recorder()->ForceStart);  // the take does not wait for the voice
    EXPECT_FALSE(c.voiceHost().values().ForceStartOnce);
    EXPECT_TRUE(c.window->timer(WindowTimer::PlaybackProgress)->isActive());
    const std::int32_t takeBase = c.voiceHost().recorder()->TakeBase;
    // Where the take stood when each sentence was highlighted.
    std::vector<std::pair<std::int32_t, std::int32_t>> highlighted;  // (sentence start, take position)
    bool first = true;
    ASSERT_TRUE(c.runUntil([&] {
        if (first && c.engine().run().ChartState == 2) first = false;
        const std::int32_t cur = c.engine().sentenceStartPos();
        if (c.state().ModeState == 7 && cur >= 0 && (highlighted.empty() || highlighted.back().first != cur))
            highlighted.push_back({cur, c.voiceHost().recorder()->TakeEnd});
        return c.state().ModeState == kStoppedState;
    }, 8000));
    EXPECT_FALSE(first);  // VoiceStartMessage came at once
    EXPECT_FALSE(c.window->timer(WindowTimer::PlaybackProgress)->isActive());
    EXPECT_FALSE(c.state().RunActive);
    // The subtitles followed the music through every sentence in order.
    ASSERT_EQ(highlighted.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(highlighted[static_cast<std::size_t>(k)].first, r.sentences()[static_cast<std::size_t>(k)].start);
    // The whole take was cut into the sentences' takes, one after the other.
    SegmentFile::Span whole;
    ASSERT_TRUE(c.voiceHost().recorder()->GetSegment(ReciteScreen::kWholeTakeSegment, whole));
    EXPECT_EQ(whole.start, takeBase);
    EXPECT_EQ(r.take(1).start, takeBase);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_GT(r.take(k).end, r.take(k).start);
        EXPECT_LE(r.take(k).end, whole.end);
        if (k < 3) {
            EXPECT_EQ(r.take(k).end, r.take(k + 1).start);
        }
    }
    // Each cut lies where the take stood when the sentence was highlighted:
    // not before it (the sentence before would end the take) and less than
    // a buffer after it (the polls between two buffers move the position on).
    for (int k = 2; k <= 3; ++k) {
        const std::int32_t at = highlighted[static_cast<std::size_t>(k - 1)].second;
        EXPECT_GE(r.take(k).start, at) << k;
        EXPECT_LT(r.take(k).start, at + 4096) << k;
    }
    // The music ranges handed to the mix.
    EXPECT_EQ(c.voiceHost().values().OrigSpanTable[0].start, lesson.accompStart);
    EXPECT_EQ(c.voiceHost().values().OrigSpanTable[2].end, lesson.accompStart + lesson.accompLength);
    EXPECT_EQ(c.voiceHost().values().OrigSpanTable[1].start,
              lesson.accompStart + (r.sentences()[1].start - lesson.lessonStart) - 4900);  // the mix's lead
    // Mixed: the learner is silent for the first half second, where the take now carries the music.
    const auto opening = recorded(c.voiceHost(), takeBase, takeBase + 4000);
    EXPECT_GT(rms(opening), 500.0);
    EXPECT_TRUE(r.rowComplete());

    // Play: the continuous take once more, the subtitles following it.
    c.played.clear();
    r.click("Sti_Play_8");
    EXPECT_EQ(c.state().ModeState, 8);
    EXPECT_TRUE(c.window->timer(WindowTimer::PlaybackProgress)->isActive());
    SegmentFile::Span again;
    ASSERT_TRUE(c.voiceHost().recorder()->GetSegment(ReciteScreen::kWholeTakeSegment, again));
    EXPECT_EQ(again.start, r.take(1).start);
    EXPECT_EQ(again.end, r.take(3).end);
    std::vector<std::int32_t> followed;
    ASSERT_TRUE(c.runUntil([&] {
        const std::int32_t cur = c.engine().sentenceStartPos();
        if (cur >= 0 && (followed.empty() || followed.back() != cur)) followed.push_back(cur);
        return !c.state().RunActive;
    }, 8000));
    EXPECT_EQ(followed.size(), 3u);
    EXPECT_EQ(c.state().ModeState, kStoppedState);
    EXPECT_EQ(r.rateRuns(), std::vector<std::uint32_t>{11025});
    EXPECT_NEAR(double(r.playedBytes(11025)), double(again.end - again.start), 2 * 4096);
}

TEST(ReciteScreen, StopEndsTheContinuousTakeWithoutCuttingIt) {
    ModesClient c(1, 3.5, QSize(800, 600), LessonShape{{}, {}, true});
    REQUIRE_CLIENT(c);
    Recite r(c);
    r.click("Sti_Start_8");
    ASSERT_TRUE(c.runUntil([&] { return c.engine().run().SentenceCursor >= 2; }, 4000));
    r.click("Sti_Stop_8");
    EXPECT_EQ(c.state().ModeState, kStoppedState);
    EXPECT_FALSE(c.window->timer(WindowTimer::PlaybackProgress)->isActive());
    EXPECT_FALSE(c.voiceHost().recorder()->Recording());
    SimulatedAudio::run(20);
    // Start deleted the sentences' takes; no cut entered new ones.
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(r.take(k).end - r.take(k).start, 0) << k;
    EXPECT_FALSE(r.rowComplete());
}

TEST(Screenshots, RecitationMidRun) {
    {
        // Each client has its own voice on the one simulated device: the first is closed first.
        ModesClient c;
        REQUIRE_CLIENT(c);
        Recite r(c);
        r.click("Sti_Start_8");
        ASSERT_TRUE(
            c.runUntil([&] { return c.engine().run().SentenceCursor == 2 && c.engine().run().ChartState == 2; }, 4000));
        SimulatedAudio::run(6);
        c.learnerView().Redraw();
        EXPECT_GT(c.learnerView().Total(), 0);
        c.window->hideHint();
        saveShot(*c.window, "modes-screen8-reciting.png");
    }

    ModesClient song(1, 3.5, QSize(1024, 768), LessonShape{{}, {}, true});
    REQUIRE_CLIENT(song);
    Recite k(song);
    k.click("Sti_Start_8");
    ASSERT_TRUE(song.runUntil([&] { return song.engine().run().SentenceCursor == 2; }, 4000));
    SimulatedAudio::run(4);
    song.engine().timerTick(WindowTimer::PlaybackProgress);
    song.learnerView().Redraw();
    song.window->hideHint();
    saveShot(*song.window, "modes-screen8-karaoke-tall.png");
}

}  // namespace
}  // namespace zelk::modestest
