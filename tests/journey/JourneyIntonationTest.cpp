// The melody of a take on the sentence follow-reading screen, as a learner
// meets it: the 语调 switch draws the lesson's contour in blue over the lesson
// chart and the take's in orange over the learner chart, the three
// sub-scores and their hints stand under the score, the best ones are kept
// across a restart, and a click on a contour plays that part.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>

#include <cmath>
#include <optional>

#include "ClientJourney.h"
#include "controls/SkinButton.h"
#include "modes/ModeEngine.h"
#include "prosody/SubScores.h"
#include "waveform/Chart.h"
#include "waveform/ContourOverlay.h"

namespace zelk::journey {
namespace {

constexpr int kTolerance = 12;

// A pixel of the colour in the chart, left of its zoom images; nullopt when none.
std::optional<QPoint> pixelOf(const QImage& chart, QColor colour) {
    for (int x = 40; x < chart.width() - 110; ++x)
        for (int y = 0; y < chart.height(); ++y) {
            const QRgb p = chart.pixel(x, y);
            if (std::abs(qRed(p) - colour.red()) <= kTolerance && std::abs(qGreen(p) - colour.green()) <= kTolerance &&
                std::abs(qBlue(p) - colour.blue()) <= kTolerance)
                return QPoint(x, y);
        }
    return std::nullopt;
}

// Seconds and loudness of what was heard at a rate.
struct Heard {
    double seconds = 0, rms = 0;
};
Heard heardAt(const std::vector<HeardBuffer>& heard, std::uint32_t rate) {
    double sum = 0;
    std::size_t n = 0;
    for (const HeardBuffer& b : heard)
        if (b.rate == rate)
            for (std::int16_t s : b.samples) sum += double(s) * s, ++n;
    return {double(n) / rate, n ? std::sqrt(sum / double(n)) : 0};
}

TEST(JourneyIntonation, ContoursSubScoresTheirBestAndAClickOnAContour) {
    const auto voice = learnerVoice("Good morning! What can I get for you today?");
    if (!voice) GTEST_SKIP() << "espeak-ng or sox is missing";
    JourneySetup s;
    s.microphone = *voice;
    ClientJourney j(s);
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    j.showScreen(2);
    ASSERT_EQ(j.window().state().PracticeMode, 2);
    auto* toggle = j.find<SkinButton>(QStringLiteral("Sti_Intonation_2"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->caption(), QStringLiteral("语调"));
    j.click(toggle);
    EXPECT_TRUE(toggle->activeLight()) << "the switch is lit once on";

    j.click(QStringLiteral("Sti_Start_2"));
    ASSERT_TRUE(j.playUntil([&] { return j.window().state().ModeState == 2; }, 30.0))
        << "no scored take; state " << int(j.window().state().ModeState);
    const std::shared_ptr<const prosody::ProsodyReport> report = j.engine().run().LastProsody;
    ASSERT_NE(report, nullptr) << "the take was not analysed";
    EXPECT_GT(report->take.voicedCount(), 20u) << "the take's voice was not tracked";

    // The sub-scores and their hints under the score, as text.
    const QString sub = j.textOf(QStringLiteral("LblSubScores_2"));
    EXPECT_TRUE(j.visible(QStringLiteral("LblSubScores_2")));
    for (const auto& [name, part] : {std::pair{"语调", &report->intonation}, std::pair{"节奏", &report->rhythm},
                                     std::pair{"流利", &report->fluency}}) {
        EXPECT_TRUE(sub.contains(QString::fromUtf8(name) + QStringLiteral("</b> <b style='color:")))
            << name << ": " << sub.toStdString();
        EXPECT_TRUE(sub.contains(QStringLiteral(">%1</b>").arg(part->score))) << name << ": " << sub.toStdString();
        if (!part->hint.empty()) {
            EXPECT_TRUE(sub.contains(QString::fromStdString(part->hint))) << sub.toStdString();
        }
    }
    // The existing score is shown as before.
    EXPECT_TRUE(j.textOf(QStringLiteral("LblScore_2")).contains(QString::number(j.engine().run().LastScore)));

    // The take played back and the lesson voice again: then both contours lie over their charts.
    auto* memo = j.find<QPlainTextEdit>(QStringLiteral("MemoHint_2"));
    ASSERT_TRUE(j.playUntil([&] { return memo->toPlainText().isEmpty(); }, 30.0));
    const QImage lessonChart = j.grab(QStringLiteral("WavChart1_2")), takeChart = j.grab(QStringLiteral("WavChart2_2"));
    EXPECT_GT(countColour(lessonChart, kLessonContour, kTolerance), 60) << "no blue contour over the lesson chart";
    EXPECT_GT(countColour(takeChart, kTakeContour, kTolerance), 60) << "no orange contour over the learner chart";
    EXPECT_EQ(countColour(lessonChart, kTakeContour, kTolerance), 0);
    j.saveShot(QStringLiteral("intonation-1024x768.png"));
    // Off: the charts are plain waves again; the sub-scores stay with the score.
    j.click(toggle);
    EXPECT_EQ(countColour(j.grab(QStringLiteral("WavChart1_2")), kLessonContour, kTolerance), 0);
    EXPECT_EQ(countColour(j.grab(QStringLiteral("WavChart2_2")), kTakeContour, kTolerance), 0);
    EXPECT_TRUE(j.visible(QStringLiteral("LblSubScores_2")));
    j.click(toggle);

    // A click on the orange line plays that part of the take, shorter than the take.
    const std::optional<QPoint> onTake = pixelOf(j.grab(QStringLiteral("WavChart2_2")), kTakeContour);
    ASSERT_TRUE(onTake) << "no orange pixel to click";
    j.clearHeard();
    j.click(j.findWidget(QStringLiteral("WavChart2_2")), *onTake);
    EXPECT_EQ(j.window().state().ModeState, 6) << "a part of the take should be playing";
    ASSERT_TRUE(j.playUntil([&] { return j.window().state().ModeState != 6; }, 10.0));
    const Heard takePart = heardAt(j.heard(), 11025);
    EXPECT_GT(takePart.rms, 300.0) << "the part of the take was silent";
    EXPECT_GT(takePart.seconds, 0.1);
    EXPECT_LT(takePart.seconds, double(voice->size()) / 11025 - 1.0) << "the whole take played, not a part";

    // A click on the blue line plays that part of the lesson voice.
    j.click(QStringLiteral("Sti_Stop_2"));
    j.click(QStringLiteral("Sti_Start_2"));
    ASSERT_TRUE(j.playUntil([&] { return j.window().state().ModeState == 1; }, 30.0));
    const std::optional<QPoint> onLesson = pixelOf(j.grab(QStringLiteral("WavChart1_2")), kLessonContour);
    ASSERT_TRUE(onLesson) << "no blue pixel to click";
    j.clearHeard();
    j.click(j.findWidget(QStringLiteral("WavChart1_2")), *onLesson);
    EXPECT_EQ(j.window().state().ModeState, 5) << "a part of the lesson voice should be playing";
    ASSERT_TRUE(j.playUntil([&] { return j.window().state().ModeState != 5; }, 10.0));
    const Heard lessonPart = heardAt(j.heard(), 22050);
    EXPECT_GT(lessonPart.rms, 300.0) << "the part of the lesson voice was silent";
    EXPECT_GT(lessonPart.seconds, 0.1);
    const double sentenceSeconds = (j.engine().sentenceEndPos() - j.engine().sentenceStartPos()) / 44100.0;
    EXPECT_LT(lessonPart.seconds, sentenceSeconds - 0.3) << "the whole sentence played, not a part";

    // The best sub-scores are kept beside the study records and come back after a restart.
    const std::int32_t lessonId = j.engine().host().lessonRecord()->lessonId;
    const prosody::BestSubScores best = j.model().bestSubScores.best(lessonId, 1);
    EXPECT_EQ(best.intonation, report->intonation.score);
    EXPECT_EQ(best.rhythm, report->rhythm.score);
    EXPECT_EQ(best.fluency, report->fluency.score);
    j.click(QStringLiteral("Sti_Stop_2"));
    j.click(QStringLiteral("StiButton_Return"));
    j.restart();
    REQUIRE_JOURNEY(j);
    EXPECT_TRUE(fs::exists(j.dataDir() / "User" / "user.prosody"));
    EXPECT_EQ(j.model().bestSubScores.best(lessonId, 1), best);
}

// Whole-text follow-reading and recitation: every sentence's take gets its
// sub-scores, shown under the buttons for the sentence just taken, and the
// best of each sentence is kept.
TEST(JourneyIntonation, TheWholeTextScreensShowEachTakesSubScoresAndKeepTheBest) {
    const char* const lines[] = {"Good morning! What can I get for you today?",
                                 "Hi. Could I have a large latte, please?",
                                 "Sure. Would you like it hot or iced?",
                                 "Hot, please. It's a bit cold outside.",
                                 "Anything to eat with that?",
                                 "Yes, I'll take a blueberry muffin.",
                                 "That comes to six dollars and fifty cents.",
                                 "Can I pay by card?",
                                 "Of course. Your coffee will be ready in a minute.",
                                 "Thank you. Have a nice day!"};
    std::vector<std::int16_t> mic;
    for (const char* line : lines) {
        const auto v = learnerVoice(line, 0.5, 2.5);
        if (!v) GTEST_SKIP() << "espeak-ng or sox is missing";
        mic.insert(mic.end(), v->begin(), v->end());
    }
    for (const int mode : {7, 8}) {
        JourneySetup s;
        s.microphone = mic;
        ClientJourney j(s);
        REQUIRE_JOURNEY(j);
        j.openLesson(1);
        j.showScreen(mode);
        ASSERT_EQ(j.window().state().PracticeMode, mode);
        const QString n = QString::number(mode), label = QStringLiteral("LblSubScores_") + n;
        EXPECT_FALSE(j.visible(label)) << "sub-scores before any take";
        j.click(QStringLiteral("Sti_Start_") + n);
        ASSERT_TRUE(j.playUntil([&] { return j.engine().run().LastProsody != nullptr; }, 60.0))
            << mode << ": no take analysed";
        EXPECT_TRUE(j.visible(label)) << mode;
        const QString first = j.textOf(label);
        EXPECT_TRUE(first.startsWith(QStringLiteral("第1句"))) << mode << ": " << first.toStdString();
        EXPECT_TRUE(first.contains(QStringLiteral("语调")) && first.contains(QStringLiteral("节奏")) &&
                    first.contains(QStringLiteral("流利")))
            << first.toStdString();
        EXPECT_TRUE(first.contains(QStringLiteral(">%1</b>").arg(j.engine().run().LastProsody->intonation.score)));
        ASSERT_TRUE(j.playUntil([&] { return !j.window().state().RunActive; }, 200.0)) << mode << ": the run did not end";
        EXPECT_TRUE(j.textOf(label).startsWith(QStringLiteral("第10句"))) << j.textOf(label).toStdString();
        j.saveShot(QStringLiteral("screen%1-sub-scores-1024x768.png").arg(mode));

        // A best for every sentence, most of them a clear melody.
        const std::int32_t lessonId = j.engine().host().lessonRecord()->lessonId;
        int melodic = 0;
        for (std::uint16_t k = 1; k <= std::size(lines); ++k) {
            const prosody::BestSubScores b = j.model().bestSubScores.best(lessonId, k);
            EXPECT_GT(b.fluency, 0) << mode << " sentence " << k;
            melodic += b.intonation >= 50;
        }
        EXPECT_GE(melodic, 7) << mode;
        EXPECT_EQ(j.model().bestSubScores.size(), std::size(lines)) << mode;
    }
}

}  // namespace
}  // namespace zelk::journey
