// Sentence follow-reading as a learner does it: the lesson voice, the
// learner's take from the microphone, the score on screen, the take and the
// lesson voice heard again, the best score kept after a restart.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>

#include "ClientJourney.h"

namespace zelk::journey {
namespace {

// The run of rates the learner heard, consecutive buffers of one rate counted once.
std::vector<std::uint32_t> rateRuns(const std::vector<HeardBuffer>& heard) {
    std::vector<std::uint32_t> runs;
    for (const HeardBuffer& b : heard)
        if (runs.empty() || runs.back() != b.rate) runs.push_back(b.rate);
    return runs;
}

double rmsAt(const std::vector<HeardBuffer>& heard, std::uint32_t rate) {
    double sum = 0;
    std::size_t n = 0;
    for (const HeardBuffer& b : heard)
        if (b.rate == rate)
            for (std::int16_t s : b.samples) sum += double(s) * s, ++n;
    return n ? std::sqrt(sum / double(n)) : 0;
}

TEST(JourneyFollowReading, ATakeOfTheFirstSentenceIsScoredShownHeardBackAndKept) {
    const auto voice = learnerVoice("Good morning! What can I get for you today?");
    if (!voice) GTEST_SKIP() << "espeak-ng or sox is missing";
    JourneySetup s;
    s.screen = QSize(1920, 1080);
    s.microphone = *voice;
    ClientJourney j(s);
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    j.showScreen(2);
    ASSERT_EQ(j.window().state().PracticeMode, 2);
    j.clearHeard();
    j.click(QStringLiteral("Sti_Start_2"));
    EXPECT_EQ(j.find<QPlainTextEdit>(QStringLiteral("MemoHint_2"))->toPlainText(), QStringLiteral("正在播放原声"));

    // Lesson voice, then the take (state 2 once it is scored).
    ASSERT_TRUE(j.playUntil([&] { return j.window().state().ModeState == 2; }, 30.0))
        << "no scored take; state " << int(j.window().state().ModeState);
    const int score = j.engine().run().LastScore;
    EXPECT_GE(score, 1);
    EXPECT_LE(score, 120);
    const QString shown = j.textOf(QStringLiteral("LblScore_2"));
    EXPECT_TRUE(shown.contains(QStringLiteral("得分"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::number(score))) << shown.toStdString();
    EXPECT_EQ(j.model().lessonStudy.sentences.at(0).bestScore, score);
    j.saveShot(QStringLiteral("follow-reading-scored-1920x1080.png"));

    // The take is played back, then the lesson voice once more; then the hint clears.
    auto* memo = j.find<QPlainTextEdit>(QStringLiteral("MemoHint_2"));
    ASSERT_TRUE(j.playUntil([&] { return j.window().state().ModeState == 3; }, 30.0));
    ASSERT_TRUE(j.playUntil([&] { return memo->toPlainText().isEmpty(); }, 30.0));
    const std::vector<std::uint32_t> runs = rateRuns(j.heard());
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(runs[0], 22050u);
    EXPECT_EQ(runs[1], 11025u);
    EXPECT_EQ(runs[2], 22050u);
    EXPECT_GT(rmsAt(j.heard(), 11025), 300.0) << "the take played back was silent";
    EXPECT_GT(rmsAt(j.heard(), 22050), 300.0) << "the lesson voice was silent";

    // Back to the book list and a new start: the best score is still there.
    j.click(QStringLiteral("StiButton_Return"));
    j.restart();
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    EXPECT_EQ(j.model().lessonStudy.sentences.at(0).bestScore, score);
}

}  // namespace
}  // namespace zelk::journey
