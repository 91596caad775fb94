// The lesson contour read from pitch marks: voiced spans give the mark
// periods' exact frequency; the fixed-step marks through noise and silence
// leave gaps.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "prosody/MarkContour.h"
#include "prosody/TestSignals.h"

namespace zelk::prosody {
namespace {

constexpr int kRate = 22050;

// Audio and marks as the lesson builder lays them out: voiced stretches with
// one mark per period, unvoiced ones with a mark every 5 ms.
struct MarkedLesson {
    std::vector<std::int16_t> audio;
    std::vector<std::int32_t> marks;

    void voiced(int period, double seconds) {
        int n = static_cast<int>(seconds * kRate) / period;
        for (int p = 0; p < n; ++p) {
            marks.push_back(static_cast<std::int32_t>(2 * audio.size()));
            for (int i = 0; i < period; ++i) {
                double x = double(i) / period;
                audio.push_back(static_cast<std::int16_t>(9000 * std::exp(-4 * x) * std::sin(2 * std::numbers::pi * 3 * x)));
            }
        }
    }
    void unvoiced(double seconds, double rms, unsigned seed) {
        auto noise = noiseSamples(static_cast<std::size_t>(seconds * kRate), rms, seed);
        for (std::size_t i = 0; i < noise.size(); i += 110) marks.push_back(static_cast<std::int32_t>(2 * (audio.size() + i)));
        audio.insert(audio.end(), noise.begin(), noise.end());
    }
    std::int64_t bytes() const { return static_cast<std::int64_t>(2 * audio.size()); }
};

TEST(MarkContour, VoicedSpansGiveTheMarkPeriodsAndUnvoicedOnesGaps) {
    MarkedLesson l;
    l.voiced(100, 0.3);       // 220.5 Hz, 0 .. 0.3 s
    l.unvoiced(0.2, 2000, 5); // a fricative
    l.unvoiced(0.2, 0, 6);    // silence
    l.voiced(150, 0.3);       // 147 Hz
    l.marks.push_back(static_cast<std::int32_t>(l.bytes()));
    Contour c = markContour(l.marks, l.audio, kRate, 0, l.bytes());
    ASSERT_EQ(c.size(), frameCount(l.audio.size(), kRate));
    ASSERT_EQ(c.size(), static_cast<std::size_t>(std::floor((l.audio.size() - 1) / 220.5)) + 1);
    int voicedFirst = 0, voicedSecond = 0;
    for (std::size_t k = 0; k < c.size(); ++k) {
        double t = c.timeOf(k);
        if (t > 0.31 && t < 0.69) {
            EXPECT_FALSE(c.voiced(k)) << "noise or silence voiced at " << t;
        }
        if (t > 0.01 && t < 0.29) {
            ASSERT_TRUE(c.voiced(k)) << t;
            EXPECT_DOUBLE_EQ(c.hz[k], 220.5);
            ++voicedFirst;
        }
        if (t > 0.71 && t < 0.99) {
            ASSERT_TRUE(c.voiced(k)) << t;
            EXPECT_DOUBLE_EQ(c.hz[k], 147.0);
            ++voicedSecond;
        }
    }
    EXPECT_GT(voicedFirst, 20);
    EXPECT_GT(voicedSecond, 20);
}

TEST(MarkContour, FramesStartAtTheSentenceAndAverageJitteredPeriods) {
    MarkedLesson l;
    l.unvoiced(0.1, 0, 1);
    // Periods of 99 and 101 samples in turn: a frame spans whole periods, so
    // it reads their mean, 100 samples.
    for (int p = 0; p < 60; ++p) l.voiced(p % 2 ? 101 : 99, 0.005);
    l.marks.push_back(static_cast<std::int32_t>(l.bytes()));
    const std::int64_t from = 2 * static_cast<std::int64_t>(0.1 * kRate);
    Contour c = markContour(l.marks, l.audio, kRate, from, l.bytes());
    ASSERT_GT(c.size(), 20u);
    EXPECT_TRUE(c.voiced(2));
    for (std::size_t k = 2; k + 2 < c.size(); ++k) EXPECT_NEAR(c.hz[k], 220.5, 220.5 * 0.011) << k;
}

TEST(MarkContour, BadInputGivesNoVoice) {
    MarkedLesson l;
    l.voiced(100, 0.2);
    EXPECT_EQ(markContour(l.marks, l.audio, kRate, 100, 100).size(), 0u);          // empty range
    EXPECT_EQ(markContour({}, l.audio, kRate, 0, l.bytes()).voicedCount(), 0u);    // no marks
    std::vector<std::int32_t> backwards(l.marks.rbegin(), l.marks.rend());
    EXPECT_EQ(markContour(backwards, l.audio, kRate, 0, l.bytes()).voicedCount(), 0u);
    // A range past the audio is cut to it.
    EXPECT_EQ(markContour(l.marks, l.audio, kRate, 0, 10 * l.bytes()).size(),
              markContour(l.marks, l.audio, kRate, 0, l.bytes()).size());
}

}  // namespace
}  // namespace zelk::prosody
