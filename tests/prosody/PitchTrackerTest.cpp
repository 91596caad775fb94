// The take's pitch tracker on signals of known F0, and the median-relative
// semitone view.
#include <gtest/gtest.h>

#include <cmath>

#include "prosody/PitchTracker.h"
#include "prosody/TestSignals.h"

namespace zelk::prosody {
namespace {

// Runs trackPitch on generated glides, silence, noise and very short input and checks the contour
// frame by frame. For a glide, measure compares the voiced frames with glideHzAt and fills an
// Accuracy, whose truthFrames count is the base of both the voiced share and the gross-error
// share. The last test needs no tracker: it feeds hand-made contours to medianHz and semitones.
struct Accuracy {
    int truthFrames = 0, voiced = 0, gross = 0;
    double meanCents = 0;  // over the voiced frames that are not gross errors
};

// Frames whose analysis window lies wholly inside the glide.
Accuracy measure(const Glide& g, const Contour& c) {
    Accuracy a;
    double cents = 0;
    for (std::size_t k = 0; k < c.size(); ++k) {
        double t = c.timeOf(k);
        if (t < 0.04 || t > g.seconds - 0.04) continue;
        ++a.truthFrames;
        // A missed frame has already been counted in truthFrames, so it lowers the voiced share
        // instead of vanishing from the result.
        if (!c.voiced(k)) continue;
        ++a.voiced;
        double truth = glideHzAt(g, t);
        // At a truth of 200 Hz, readings outside 160 to 240 are gross, which catches an octave
        // slip to 100 or 400. Its 1200 cents would swamp the mean, so it is only counted.
        if (std::abs(c.hz[k] - truth) > 0.2 * truth) {
            ++a.gross;
            continue;
        }
        cents += std::abs(centsBetween(c.hz[k], truth));
    }
    // With no fine frame the mean is 0, which passes the cents limit; the voiced and gross checks
    // have to fail such a contour.
    int fine = a.voiced - a.gross;
    a.meanCents = fine > 0 ? cents / fine : 0;
    return a;
}

struct GlideCase {
    const char* name;
    Glide glide;
    double maxCents;
};

class TrackerOnGlides : public ::testing::TestWithParam<GlideCase> {};

TEST_P(TrackerOnGlides, FollowsTheKnownF0) {
    const GlideCase& c = GetParam();
    auto samples = glideSamples(c.glide);
    Contour contour = trackPitch(samples, c.glide.sampleRate);
    ASSERT_EQ(contour.size(), frameCount(samples.size(), c.glide.sampleRate));
    Accuracy a = measure(c.glide, contour);
    EXPECT_GE(a.voiced, a.truthFrames * 97 / 100) << "voiced " << a.voiced << " of " << a.truthFrames;
    // Integer division rounds the allowance down: the 1 s glides have fewer than 100 inner frames
    // at a 10 ms step, so one gross error fails them.
    EXPECT_LE(a.gross, a.truthFrames / 100) << "gross errors";
    EXPECT_LT(a.meanCents, c.maxCents);
}

INSTANTIATE_TEST_SUITE_P(
    Glides, TrackerOnGlides,
    ::testing::Values(GlideCase{"up_80_400_clean", {80, 400, 2.0, 11025}, 8},
                      GlideCase{"down_400_80_clean", {400, 80, 2.0, 11025}, 8},
                      GlideCase{"steady_150_clean", {150, 150, 1.0, 11025}, 3},
                      GlideCase{"up_100_300_snr20", {100, 300, 1.5, 11025, 20}, 15},
                      GlideCase{"down_300_90_snr10", {300, 90, 1.5, 11025, 10, 7}, 30},
                      GlideCase{"lesson_rate_120_250", {120, 250, 1.0, 22050}, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrackerOnNonVoice, SilenceAndNoiseAreUnvoiced) {
    std::vector<std::int16_t> silence(11025, 0);
    EXPECT_EQ(trackPitch(silence, 11025).voicedCount(), 0u);
    auto noise = noiseSamples(11025, 3000, 3);
    Contour c = trackPitch(noise, 11025);
    EXPECT_LE(c.voicedCount(), c.size() / 20) << "white noise taken for voice";
}

TEST(TrackerOnNonVoice, VoiceBetweenSilencesIsFoundWhereItIs) {
    std::vector<std::int16_t> s(5512, 0);
    auto voice = glideSamples({200, 200, 0.5, 11025});
    s.insert(s.end(), voice.begin(), voice.end());
    s.insert(s.end(), 5512, 0);
    Contour c = trackPitch(s, 11025);
    for (std::size_t k = 0; k < c.size(); ++k) {
        double t = c.timeOf(k);
        // The voice runs from about 0.5 to 1.0 s. Frames within 30 ms of either edge may see both
        // voice and silence, so they are left unchecked.
        if (t < 0.47 || (t > 0.53 && t < 0.97) || t > 1.03) {
            bool inVoice = t > 0.5 && t < 1.0;
            EXPECT_EQ(c.voiced(k), inVoice) << "frame at " << t << " s";
            if (inVoice && c.voiced(k)) {
                EXPECT_NEAR(c.hz[k], 200, 1);
            }
        }
    }
}

TEST(TrackerOnNonVoice, ShortAndEmptyInputGiveUnvoicedFrames) {
    EXPECT_EQ(trackPitch({}, 11025).size(), 0u);
    std::vector<std::int16_t> tiny(50, 1000);
    Contour c = trackPitch(tiny, 11025);
    EXPECT_EQ(c.size(), 1u);
    EXPECT_EQ(c.voicedCount(), 0u);
    EXPECT_EQ(trackPitch(tiny, 0).size(), 0u);
}

TEST(Semitones, AreRelativeToTheSpeakersMedian) {
    Contour low, high;
    for (double f : {100.0, 0.0, 110.0, 120.0, 90.0}) {
        low.hz.push_back(f);
        high.hz.push_back(f * 2.1);
    }
    // The 0 is an unvoiced frame and is left out: the median of 90, 100, 110 and 120 is (100 +
    // 110) / 2 = 105. Counting it would give 100.
    EXPECT_DOUBLE_EQ(medianHz(low), 105.0);
    auto a = semitones(low), b = semitones(high);
    ASSERT_EQ(a.size(), 5u);
    EXPECT_TRUE(std::isnan(a[1]));
    for (std::size_t k : {0u, 2u, 3u, 4u}) EXPECT_NEAR(a[k], b[k], 1e-9);
    EXPECT_NEAR(a[0], 12 * std::log2(100.0 / 105.0), 1e-9);
    EXPECT_TRUE(std::isnan(semitones(Contour{0.01, {0, 0}})[0]));
}

}  // namespace
}  // namespace zelk::prosody
