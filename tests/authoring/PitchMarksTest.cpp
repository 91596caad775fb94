/*
 * Builds synthetic signals and checks where pitchMarks puts its marks. The marks are byte offsets
 * into 16-bit samples, so sample counts are doubled before they are compared with marks, and mark
 * distances are halved to get samples. A voiced tone must be marked once per period, silence and
 * noise at a fixed step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "authoring/PitchMarks.h"

using namespace zelk::authoring;

namespace {

// A voice-like tone: a glottal pulse train (fundamental plus decaying
// harmonics) of F0 hz between two stretches of silence.
Pcm tone(double f0, double seconds, double silence) {
    Pcm pcm(samplesOfSeconds(silence), 0);
    std::size_t n = samplesOfSeconds(seconds);
    for (std::size_t i = 0; i < n; ++i) {
        double t = double(i) / kSampleRate, v = 0;
        // The weights 1/k sum to about 2.72 over eight harmonics, so the peak stays under 13,600
        // and fits 16 bits.
        for (int k = 1; k <= 8; ++k) v += std::sin(2 * std::numbers::pi * k * f0 * t) / k;
        pcm.push_back(clip16(5000 * v));
    }
    pcm.insert(pcm.end(), samplesOfSeconds(silence), 0);
    return pcm;
}

}  // namespace

class PitchMarksOnTone : public ::testing::TestWithParam<double> {};

TEST_P(PitchMarksOnTone, OneMarkPerPeriodInVoicedFiveMillisecondsInSilence) {
    const double f0 = GetParam();
    const double silence = 0.3, voiced = 0.8;
    Pcm pcm = tone(f0, voiced, silence);
    std::vector<std::int32_t> marks = pitchMarks(pcm);
    ASSERT_FALSE(marks.empty());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i] % 2, 0);
        EXPECT_GT(marks[i], 0);
        EXPECT_LT(marks[i], static_cast<std::int32_t>(pcm.size() * 2));
        if (i) {
            // ASSERT, because the spans measured below only make sense for strictly rising marks.
            ASSERT_GT(marks[i], marks[i - 1]);
        }
    }
    const double period = kSampleRate / f0;
    // The 0.05 s margins keep spans that straddle the change between silence and tone out of both
    // exact checks; those only have to meet the size limit.
    const std::int32_t voicedFrom = bytesOf(samplesOfSeconds(silence + 0.05));
    const std::int32_t voicedTo = bytesOf(samplesOfSeconds(silence + voiced - 0.05));
    int inside = 0;
    for (std::size_t i = 1; i < marks.size(); ++i) {
        double span = (marks[i] - marks[i - 1]) / 2.0;
        if (marks[i - 1] >= voicedFrom && marks[i] <= voicedTo) {
            // Peak picking lands on the same point of every period (±1 sample).
            EXPECT_NEAR(span, period, 1.5) << "at byte " << marks[i];
            ++inside;
        } else if (marks[i] < bytesOf(samplesOfSeconds(silence - 0.05))) {
            EXPECT_EQ(span, 110) << "silence is marked every 5 ms";
        }
        // Every span fits into a player buffer with room to spare.
        EXPECT_LE(marks[i] - marks[i - 1], 1024);
    }
    // Catches skipped or doubled periods: the checked stretch is 0.7 s, so 90 Hz should give about
    // 63 spans.
    EXPECT_NEAR(inside, (voiced - 0.1) * f0, 3);
}

INSTANTIATE_TEST_SUITE_P(F0, PitchMarksOnTone, ::testing::Values(90.0, 150.0, 220.0, 310.0));

TEST(PitchMarks, SilenceAndNoiseGetEvenFiveMillisecondMarks) {
    Pcm pcm(22050, 0);
    std::uint32_t s = 1;
    for (std::size_t i = 11025; i < pcm.size(); ++i) {
        // Unsigned wrap-around and a fixed seed give the same noise on every run.
        s = s * 1664525u + 1013904223u;
        pcm[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(s >> 16) - 32768) / 4;
    }
    std::vector<std::int32_t> marks = pitchMarks(pcm);
    // 22050 samples in steps of 110 make about 200 marks; the lower bound leaves room at the ends.
    ASSERT_GT(marks.size(), 190u);
    for (std::size_t i = 1; i < marks.size(); ++i) EXPECT_EQ(marks[i] - marks[i - 1], 220);
}

TEST(PitchMarks, EmptyAndTinyInputs) {
    EXPECT_TRUE(pitchMarks({}).empty());
    // 50 samples are 100 bytes, less than one 110-sample step, so no mark is required, but one
    // that is returned must lie inside the input.
    Pcm tiny(50, 1000);
    for (std::int32_t m : pitchMarks(tiny)) EXPECT_LT(m, 100);
}
