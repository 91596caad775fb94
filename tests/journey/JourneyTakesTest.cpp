// Whole-text follow-reading (screen 7) and recitation (screen 8) as a
// learner does them: every sentence of the coffee-shop dialogue taken into
// the microphone, once read right and once with other words; the takes are
// scored, the points shown in the score strip, and Compare plays the lesson
// voice and the learner's take of each sentence in turn.
#include <gtest/gtest.h>

#include "ClientJourney.h"

namespace zelk::journey {
namespace {

const char* const kLesson1[] = {"Good morning! What can I get for you today?",
                                "Hi. Could I have a large latte, please?",
                                "Sure. Would you like it hot or iced?",
                                "Hot, please. It's a bit cold outside.",
                                "Anything to eat with that?",
                                "Yes, I'll take a blueberry muffin.",
                                "That comes to six dollars and fifty cents.",
                                "Can I pay by card?",
                                "Of course. Your coffee will be ready in a minute.",
                                "Thank you. Have a nice day!"};
const char* const kOtherWords = "Seven purple elephants swim across the river at midnight.";

std::vector<std::uint32_t> rateRuns(const std::vector<HeardBuffer>& heard) {
    std::vector<std::uint32_t> runs;
    for (const HeardBuffer& b : heard)
        if (runs.empty() || runs.back() != b.rate) runs.push_back(b.rate);
    return runs;
}

struct Outcome {
    std::vector<int> best;  // per sentence
    int points = 0;
};

// One run of the screen over the whole lesson with a take per sentence.
Outcome takeEverySentence(int mode, bool right) {
    std::vector<std::int16_t> mic;
    for (const char* line : kLesson1) {
        const auto v = learnerVoice(right ? line : kOtherWords, 0.5, 2.5);
        if (!v) return {};
        mic.insert(mic.end(), v->begin(), v->end());
    }
    JourneySetup setup;
    setup.microphone = mic;
    ClientJourney j(setup);
    if (!j.running()) return {};
    j.openLesson(1);
    j.showScreen(mode);
    EXPECT_EQ(j.window().state().PracticeMode, mode);
    const QString n = QString::number(mode);
    const int pointsBefore = j.model().library.lessons[0].study.points;
    j.click(QStringLiteral("Sti_Start_") + n);
    EXPECT_TRUE(j.window().state().RunActive);
    EXPECT_TRUE(j.playUntil([&] { return !j.window().state().RunActive; }, 200.0)) << "the run did not end";
    Outcome o;
    for (const auto& s : j.model().lessonStudy.sentences) o.best.push_back(s.bestScore);
    o.points = j.model().library.lessons[0].study.points;
    EXPECT_EQ(j.textOf(QStringLiteral("LblScore_CurBok")).section(QLatin1Char('/'), 0, 0), QString::number(o.points));
    if (right) {
        EXPECT_GT(o.points, pointsBefore) << "no points for the takes";
    }
    j.saveShot(QStringLiteral("screen%1-%2-1024x768.png").arg(mode).arg(right ? "right" : "wrong"));

    // Compare: lesson voice, then the take, sentence by sentence.
    j.clearHeard();
    j.click(QStringLiteral("Sti_Compare_") + n);
    EXPECT_TRUE(j.playUntil([&] { return !j.window().state().RunActive; }, 200.0)) << "Compare did not end";
    const auto runs = rateRuns(j.heard());
    EXPECT_EQ(std::count(runs.begin(), runs.end(), 11025u), std::ssize(kLesson1)) << "takes heard in Compare";
    EXPECT_EQ(std::count(runs.begin(), runs.end(), 22050u), std::ssize(kLesson1)) << "lesson voices heard in Compare";
    if (!runs.empty()) {
        EXPECT_EQ(runs.front(), 22050u);
    }
    EXPECT_GT(j.heardRms(11025), 300.0) << "the takes were silent";
    return o;
}

TEST(JourneyTakes, EverySentenceTakenRightScoresAboveEverySentenceTakenWithOtherWords) {
    if (!learnerVoice("test")) GTEST_SKIP() << "espeak-ng or sox is missing";
    for (int mode : {7, 8}) {
        SCOPED_TRACE("screen " + std::to_string(mode));
        const Outcome right = takeEverySentence(mode, true);
        const Outcome wrong = takeEverySentence(mode, false);
        if (right.best.empty() && wrong.best.empty()) GTEST_SKIP() << "the client did not start";
        ASSERT_EQ(right.best.size(), std::size(kLesson1));
        ASSERT_EQ(wrong.best.size(), std::size(kLesson1));
        // The scorer is not perfect sentence by sentence (a right take of
        // "six dollars and fifty cents" scores low): over the lesson, and on
        // nearly every sentence, a right reading scores above other words.
        int sumRight = 0, sumWrong = 0, higher = 0;
        for (std::size_t k = 0; k < right.best.size(); ++k) {
            EXPECT_GE(right.best[k], 1) << "sentence " << k + 1 << " not scored";
            sumRight += right.best[k];
            sumWrong += wrong.best[k];
            if (right.best[k] > wrong.best[k]) ++higher;
        }
        EXPECT_GE(higher, 8);
        EXPECT_GT(sumRight, sumWrong * 3 / 2);
        EXPECT_GT(right.points, wrong.points);
    }
}

}  // namespace
}  // namespace zelk::journey
