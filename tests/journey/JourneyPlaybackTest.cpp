// Listening to a lesson as a learner does: the sentence heard red in both
// panes through two loop rounds, a click on a sentence heard before, pause
// and Stop, the speed and noise bars stepped by one press, the score strip
// and the wheel over the window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>

#include <cmath>

#include "ClientJourney.h"
#include "audio/VoiceHost.h"
#include "controls/SkinButton.h"
#include "controls/SkinScrollBar.h"
#include "textdisplay/SubtitlePanes.h"
#include "textdisplay/TextLayout.h"

namespace zelk::journey {
namespace {

// The current sentence's red (223, 47, 47), allowing for the glyphs' edges.
int redPixels(const QImage& img) { return countColour(img, QColor(223, 47, 47), 40); }

struct Listening {
    ClientJourney& j;
    std::int32_t current() { return j.engine().sentenceStartPos(); }
    const std::vector<Sentence>& sentences() { return j.model().lesson.sentences; }
    int sentenceAt(std::int32_t start) {
        for (std::size_t i = 0; i < sentences().size(); ++i)
            if (sentences()[i].start == start) return static_cast<int>(i) + 1;
        return 0;
    }
    // A point inside the first English run of sentence n, in PbEnglish_1.
    QPoint pointOf(int n) {
        const TextLayout& layout = j.engine().layout();
        const TextRun& run = layout.pane(PaneEnglish).run(layout.firstRun(n, PaneEnglish));
        auto* box = j.find<SubtitlePane>(QStringLiteral("PbEnglish_1"));
        return QPoint(run.x + 4, run.y + 6 - box->offset());
    }
};

TEST(JourneyPlayback, BothPanesFollowTheLessonThroughTwoLoopRounds) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    ASSERT_EQ(j.window().state().PracticeMode, 1);
    Listening l{j};
    j.click(QStringLiteral("Sti_Circle_1"));
    j.clearHeard();
    j.click(QStringLiteral("Sti_Play_1"));
    struct Seen {
        int round, sentence, english, chinese;
    };
    std::vector<Seen> seen;
    int round = 1;
    std::int32_t last = -1;
    const std::size_t count = l.sentences().size();
    ASSERT_GE(count, 3u);
    ASSERT_TRUE(j.playUntil([&] {
        const std::int32_t cur = l.current();
        if (cur >= 0 && cur != last) {
            const int k = l.sentenceAt(cur);
            if (k == 1 && last != -1) ++round;
            if (round > 2) return true;  // the third round began: two were followed
            seen.push_back({round, k, redPixels(j.grab(QStringLiteral("PbEnglish_1"))),
                            redPixels(j.grab(QStringLiteral("PbChinese_1")))});
            if (round == 2 && k == 2) j.saveShot(QStringLiteral("playback-round2-1024x768.png"));
            last = cur;
        }
        return false;
    }, 200.0)) << "rounds heard: " << round;
    for (const Seen& s : seen) {
        EXPECT_GT(s.english, 20) << "round " << s.round << " sentence " << s.sentence;
        EXPECT_GT(s.chinese, 20) << "round " << s.round << " sentence " << s.sentence;
    }
    // Every sentence of the lesson was current in both rounds.
    for (int r : {1, 2}) {
        std::vector<int> heardOrder;
        for (const Seen& s : seen)
            if (s.round == r) heardOrder.push_back(s.sentence);
        EXPECT_EQ(heardOrder.size(), count) << "round " << r;
    }
    // Two rounds of the lesson's voice were heard, and it was not silence.
    const double lessonSeconds = j.model().library.lessons[0].record.lessonLength / 44100.0;
    EXPECT_GT(j.heardSeconds(), 1.9 * lessonSeconds - 1);
    EXPECT_GT(j.heardRms(), 300.0);
}

TEST(JourneyPlayback, AClickOnASentenceHeardBeforeTurnsItRedAndPlaysIt) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    Listening l{j};
    j.click(QStringLiteral("Sti_Play_1"));
    ASSERT_TRUE(j.playUntil([&] { return l.sentenceAt(l.current()) == 3; }, 60.0));
    // Paused in the third sentence: it stays red.
    j.click(QStringLiteral("Sti_Play_1"));
    EXPECT_GT(redPixels(j.grab(QStringLiteral("PbEnglish_1"))), 20);
    EXPECT_GT(redPixels(j.grab(QStringLiteral("PbChinese_1"))), 20);
    // The first sentence, heard before, clicked: red in both panes, and it plays.
    j.clearHeard();
    j.click(j.findWidget(QStringLiteral("PbEnglish_1")), l.pointOf(1));
    EXPECT_EQ(l.sentenceAt(l.current()), 1);
    EXPECT_GT(redPixels(j.grab(QStringLiteral("PbEnglish_1"))), 20);
    EXPECT_GT(redPixels(j.grab(QStringLiteral("PbChinese_1"))), 20);
    j.saveShot(QStringLiteral("playback-clicked-again-1024x768.png"));
    ASSERT_TRUE(j.playUntil([&] { return !j.window().state().RunActive; }, 30.0));
    const double sentenceSeconds = l.sentences()[0].length / 44100.0;
    EXPECT_NEAR(j.heardSeconds(), sentenceSeconds, 0.5);
    EXPECT_GT(j.heardRms(), 300.0);
    // Stop leaves the sentence heard last where it was; Play starts at the lesson start again.
    j.click(QStringLiteral("Sti_Play_1"));
    j.play(1.0);
    j.click(QStringLiteral("Sti_Stop_1"));
    EXPECT_GE(l.current(), 0);
    EXPECT_GT(redPixels(j.grab(QStringLiteral("PbEnglish_1"))), 20);
}

// A press in the track beyond the thumb, or before it.
void pressTrack(ClientJourney& j, const QString& name) {
    auto* bar = j.find<SkinScrollBar>(name);
    const StiScrollbarEngine& e = bar->engine();
    j.click(bar, QPoint((e.thumbRect.a1 + e.trackEnd) / 2, bar->height() / 2));
}
void pressTrackBefore(ClientJourney& j, const QString& name) {
    auto* bar = j.find<SkinScrollBar>(name);
    const StiScrollbarEngine& e = bar->engine();
    j.click(bar, QPoint((e.trackStart + e.thumbPos) / 2, bar->height() / 2));
}

TEST(JourneyPlayback, SpeedAndNoiseChangeByOneStepAPressInTheTrack) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    auto* speed = j.find<SkinScrollBar>(QStringLiteral("StiScrollbar_Speed"));
    auto* noise = j.find<SkinScrollBar>(QStringLiteral("StiScrollbar_Noise"));
    ASSERT_EQ(speed->position(), 0);
    ASSERT_EQ(noise->position(), 0);
    pressTrack(j, QStringLiteral("StiScrollbar_Speed"));
    EXPECT_EQ(speed->position(), 1);
    EXPECT_EQ(j.voice().host.player()->PlaySpeed(), psFast);
    pressTrack(j, QStringLiteral("StiScrollbar_Noise"));
    EXPECT_EQ(noise->position(), 1);
    EXPECT_EQ(j.voice().host.player()->NoiseMixVol, nv1);
    // What is heard at noise level 1 is the lesson's voice with one part in
    // twenty of noise: the same start played without noise differs from it
    // by little (at level 9 the noise would be 9 parts in 20).
    auto samples = [&] {
        std::vector<std::int16_t> all;
        for (const HeardBuffer& b : j.heard())
            if (b.rate == 22050) all.insert(all.end(), b.samples.begin(), b.samples.end());
        return all;
    };
    j.clearHeard();
    j.click(QStringLiteral("Sti_Play_1"));
    j.play(4.0);
    const std::vector<std::int16_t> withNoise = samples();
    j.click(QStringLiteral("Sti_Stop_1"));
    pressTrackBefore(j, QStringLiteral("StiScrollbar_Noise"));
    ASSERT_EQ(noise->position(), 0);
    j.clearHeard();
    j.click(QStringLiteral("Sti_Play_1"));
    j.play(4.0);
    const std::vector<std::int16_t> alone = samples();
    j.click(QStringLiteral("Sti_Stop_1"));
    const std::size_t n = std::min(withNoise.size(), alone.size());
    ASSERT_GT(n, 22050u * 3);
    double voice = 0, difference = 0;
    for (std::size_t i = 0; i < n; ++i) {
        voice += double(alone[i]) * alone[i];
        difference += double(withNoise[i] - alone[i]) * (withNoise[i] - alone[i]);
    }
    ASSERT_GT(std::sqrt(voice / double(n)), 300.0);
    EXPECT_LT(std::sqrt(difference / voice), 0.2);
}

TEST(JourneyPlayback, TheWheelOverTheWindowScrollsTheText) {
    JourneySetup setup;
    setup.screen = QSize(800, 600);  // the lesson's text is taller than its boxes
    ClientJourney j(setup);
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    auto* bar = j.find<SkinScrollBar>(QStringLiteral("StiScrollbar_1"));
    auto* english = j.find<SubtitlePane>(QStringLiteral("PbEnglish_1"));
    ASSERT_EQ(bar->position(), 0);
    // One notch towards the learner over the panel's background, the play button, the tool panel.
    j.wheel(j.findWidget(QStringLiteral("Panel_1")), QPoint(560, 380), -1);
    EXPECT_EQ(bar->position(), 3);
    j.wheel(j.findWidget(QStringLiteral("Sti_Play_1")), QPoint(5, 5), -1);
    EXPECT_EQ(bar->position(), 6);
    j.wheel(j.findWidget(QStringLiteral("PnlTool")), QPoint(100, 300), 1);
    EXPECT_EQ(bar->position(), 3);
    EXPECT_EQ(english->offset(), 36);
}

TEST(JourneyPlayback, TheScoreStripShowsPointsOfTheMaximumAndTheAverageRecordingScore) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    const StudyRecord& r = j.model().library.lessons[0].study;
    EXPECT_EQ(j.textOf(QStringLiteral("LblScore_CurBok")), QStringLiteral("%1/%2").arg(r.points).arg(r.level));
    EXPECT_EQ(j.textOf(QStringLiteral("LblScore_Record")), QStringLiteral("录音平均得分：%1").arg(r.averageScore));
}

}  // namespace
}  // namespace zelk::journey
