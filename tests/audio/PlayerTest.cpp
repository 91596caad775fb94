// The player through the simulated device: end messages, output lengths at
// every speed, the pitch-mark path at normal tempo, noise mixing.
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "audio/WavePlayer.h"

namespace zelk {
namespace {

using test::AudioBench;
using test::MessageLog;

constexpr int kPeriodBytes = 200;  // equal periods of 100 samples

struct PlayerFixture : ::testing::Test {
    AudioBench bench;
    WavePlayer player;
    std::vector<std::int16_t> lesson;

    // periods of distinct content at 22050 Hz with a mark after each.
    void makeLesson(int periods, bool withMarks = true) {
        lesson.resize(static_cast<std::size_t>(periods) * kPeriodBytes / 2);
        for (std::size_t i = 0; i < lesson.size(); ++i) lesson[i] = static_cast<std::int16_t>((i * 37) % 20000 - 10000);
        player.Filename = bench.path("lesson.zelk");
        player.SpeedDataFile = bench.path("lesson.zelks");
        std::vector<std::int32_t> marks;
        for (int k = 1; k <= periods; ++k) marks.push_back(k * kPeriodBytes);
        std::filesystem::remove(player.SpeedDataFile);
        test::writeLessonFile(player.Filename, 22050, lesson, marks, withMarks);
    }
    int runToEnd() { return SimulatedAudio::run(100000); }
};

// The noise tests run with each form of the mix.
struct NoiseMixFixture : PlayerFixture, ::testing::WithParamInterface<NoiseMixer> {
    void SetUp() override { forceNoiseMixer(GetParam()); }
    void TearDown() override { forceNoiseMixer(NoiseMixer::Vector); }
};
INSTANTIATE_TEST_SUITE_P(Mixers, NoiseMixFixture, ::testing::Values(NoiseMixer::Vector, NoiseMixer::Scalar),
                         [](const auto& info) { return info.param == NoiseMixer::Vector ? "vector" : "scalar"; });

// Output length for a range of equal periods follows the speed table; the
// range ends exactly with one PlayDoneMessage.
TEST_F(PlayerFixture, OutputLengthAtEverySpeedFollowsTheTable) {
    // Repeated (slow) or dropped (fast) periods per six-step cycle.
    const int perCycle[13] = {5, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5, 6};
    const int k = 10;  // cycles after the plain first step
    for (int speed = 0; speed <= 12; ++speed) {
        SCOPED_TRACE(speed);
        bool fast = speed > psNormal;
        int periods = fast ? 2 * (1 + 6 * k) : 1 + 6 * k;
        makeLesson(periods + 5);
        player.OpenFiles();
        ASSERT_TRUE(player.Opened());
        player.SetPlaySpeed(speed);
        MessageLog log(&player);
        bench.played.clear();
        player.SetPlayStart(0);
        player.SetPlayEnd(periods * kPeriodBytes);
        player.Play();
        runToEnd();
        long expected = speed == psNormal ? periods : fast ? periods - k * perCycle[speed] : periods + k * perCycle[speed];
        EXPECT_EQ(static_cast<long>(bench.played.size()), expected * kPeriodBytes);
        EXPECT_EQ(log.count(PlayDoneMessage), 1);
        EXPECT_EQ(log.count(PlayOverrunMessage), 0);
        EXPECT_EQ(player.PlayedPos(), periods * kPeriodBytes);
        player.CloseFiles();
    }
}

TEST_F(PlayerFixture, SlowThroughPitchMarksPlaysTheSourceUnchanged) {
    makeLesson(300);
    player.OpenFiles();
    player.SetPlaySpeed(psSlow);
    player.SetPlayStart(1000);
    player.SetPlayEnd(51001);  // rounded down to the block align
    EXPECT_EQ(player.PlayEnd(), 51000);
    player.Play();
    runToEnd();
    Bytes expected = test::samplesToBytes(std::vector<std::int16_t>(lesson.begin() + 500, lesson.begin() + 25500));
    EXPECT_EQ(bench.played, expected);
}

TEST_F(PlayerFixture, WithoutSpeedDataEverySpeedIsNormal) {
    makeLesson(50, false);
    player.OpenFiles();
    player.SetPlaySpeed(psVerySlow);
    EXPECT_EQ(player.PlaySpeed(), psNormal);
}

TEST_F(PlayerFixture, StopAndANewPlayPostNoEndMessageForTheOldRange) {
    makeLesson(400);
    player.OpenFiles();
    MessageLog log(&player);
    player.Play();
    SimulatedAudio::run(2);
    player.Stop();
    SimulatedAudio::run(1000);
    EXPECT_EQ(log.count(PlayDoneMessage), 0);

    player.SetPlayStart(0);
    player.SetPlayEnd(40000);
    player.Play();
    SimulatedAudio::run(3);
    player.SetPlayStart(40000);
    player.SetPlayEnd(60000);
    player.Play();  // interrupts the first
    runToEnd();
    EXPECT_EQ(log.count(PlayDoneMessage), 1);
    EXPECT_EQ(player.PlayedPos(), 60000);

    // A playback that ended on its empty last buffer can be followed at once.
    player.SetPlayStart(0);
    player.SetPlayEnd(8192);
    player.Play();
    SimulatedAudio::run(100000, [&] { return log.count(PlayDoneMessage) == 2; });
    player.SetPlayStart(0);
    player.SetPlayEnd(4096);
    player.Play();
    runToEnd();
    EXPECT_EQ(log.count(PlayDoneMessage), 3);
}

TEST_F(PlayerFixture, EmptyRangeQueuesOneEmptyBufferAndPostsNothing) {
    makeLesson(20);
    player.OpenFiles();
    MessageLog log(&player);
    player.SetPlayStart(2000);
    player.SetPlayEnd(1000);
    player.Play();
    EXPECT_EQ(runToEnd(), 1);
    EXPECT_TRUE(bench.played.empty());
    EXPECT_EQ(log.count(PlayDoneMessage) + log.count(PlayOverrunMessage), 0);
}

TEST_F(PlayerFixture, RangeOutsideTheDataIsClamped) {
    makeLesson(20);
    player.OpenFiles();
    player.SetPlayStart(-5);
    player.SetPlayEnd(1 << 30);
    EXPECT_EQ(player.PlayStart(), 0);
    EXPECT_EQ(player.PlayEnd(), 20 * kPeriodBytes);
}

// Level v: ((20 - v) * speech + v * noise) div 20; the noise loops inside the
// buffer and a half-rate noise sample covers two output frames.
TEST_P(NoiseMixFixture, NoiseFollowsTheMixFormula) {
    struct Case {
        int level;
        std::uint32_t noiseRate;
        std::size_t noiseSamples;
    };
    for (Case c : {Case{5, 22050, 300}, Case{9, 22050, 5000}, Case{3, 11025, 700}, Case{0, 22050, 300}}) {
        SCOPED_TRACE(c.level);
        makeLesson(100);
        std::vector<std::int16_t> noise(c.noiseSamples);
        for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::int16_t>(i * 7 - 3000);
        player.NoiseName = bench.path("noise.wav");
        test::writeWav(player.NoiseName, test::monoFormat(c.noiseRate), noise);
        player.OpenFiles();
        player.NoiseMixVol = static_cast<NoiseLevel>(c.level);
        bench.played.clear();
        player.Play();
        runToEnd();
        auto out = test::bytesToSamples(bench.played);
        ASSERT_EQ(out.size(), lesson.size());
        // The noise position of each 4096-byte buffer, as the player keeps it:
        // advanced by the matching noise bytes, NoiseLength taken off once.
        const std::size_t step = 22050 / c.noiseRate, n = noise.size();
        std::vector<std::size_t> startOf;
        for (std::int64_t pos = 0; startOf.size() * 2048 < out.size();) {
            startOf.push_back(static_cast<std::size_t>(pos) / 2 < n ? static_cast<std::size_t>(pos) / 2 : 0);
            pos += c.noiseRate == 22050 ? 4096 : 2 * ((4096 / 2) / 2);
            if (pos > static_cast<std::int64_t>(2 * n)) pos -= static_cast<std::int64_t>(2 * n);
        }
        for (std::size_t i = 0; i < out.size(); ++i) {
            int noiseSample = noise[(startOf[i / 2048] + (i % 2048) / step) % n];
            int expected = c.level == 0 ? lesson[i] : ((20 - c.level) * lesson[i] + c.level * noiseSample) / 20;
            ASSERT_EQ(out[i], expected) << "sample " << i;
        }
        player.CloseFiles();
        EXPECT_EQ(player.NoiseMixVol, nv0);
    }
}

// The mix is exact at the ends of the sample range, at every level, also over
// a last buffer whose length is not a multiple of the vector width.
TEST_P(NoiseMixFixture, NoiseMixIsExactAtTheExtremes) {
    const std::int16_t ends[] = {-32768, -32767, -20001, -1, 0, 1, 19999, 32766, 32767};
    lesson.resize(2047 * 3);
    std::vector<std::int16_t> noise(lesson.size() + 100);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = ends[(i * 7 + i / 9) % 9];
    for (std::size_t i = 0; i < lesson.size(); ++i) lesson[i] = ends[i % 9];
    player.Filename = bench.path("lesson.zelk");
    player.NoiseName = bench.path("noise.wav");
    test::writeLessonFile(player.Filename, 22050, lesson);
    test::writeWav(player.NoiseName, test::monoFormat(22050), noise);
    for (int level = 1; level <= 9; ++level) {
        SCOPED_TRACE(level);
        player.OpenFiles();
        player.NoiseMixVol = static_cast<NoiseLevel>(level);
        bench.played.clear();
        player.Play();
        runToEnd();
        auto out = test::bytesToSamples(bench.played);
        ASSERT_EQ(out.size(), lesson.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], ((20 - level) * lesson[i] + level * noise[i]) / 20) << "sample " << i;
        player.CloseFiles();
    }
}

// At the slow speeds the noise is mixed while the periods are copied; the
// result must be the mix of what plays without noise, sample for sample,
// also where short periods, odd or backward marks, a period too long to
// repeat, the end of the data or noise wrapping inside a buffer send
// the buffer the two-pass way. A noise file of a buffer or more is one
// endless stream across the buffers, whatever their lengths.
TEST_P(NoiseMixFixture, SlowSpeedNoiseIsTheMixOfTheQuietOutput) {
    makeLesson(120);
    std::vector<std::int32_t> marks;
    for (int k = 1; k <= 40; ++k) marks.push_back(k * kPeriodBytes);
    for (int at : {8002, 8004, 8010, 8015, 8300, 8100, 11000, 11006, 18000}) marks.push_back(at);
    for (int k = 91; k <= 125; ++k) marks.push_back(k * kPeriodBytes);  // the last ones past the data
    test::writeMarks(player.SpeedDataFile, marks);
    for (std::size_t noiseSamples : {std::size_t{5000}, std::size_t{2100}}) {
        std::vector<std::int16_t> noise(noiseSamples);
        for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::int16_t>(i * 7919 % 60000 - 30000);
        player.NoiseName = bench.path("noise.wav");
        test::writeWav(player.NoiseName, test::monoFormat(22050), noise);
        for (int speed = psVerySlow; speed < psNormal; ++speed) {
            SCOPED_TRACE(testing::Message() << "speed " << speed << ", noise " << noiseSamples);
            auto play = [&](int level) {
                player.OpenFiles();
                player.SetPlaySpeed(speed);
                player.NoiseMixVol = static_cast<NoiseLevel>(level);
                bench.played.clear();
                player.Play();
                runToEnd();
                player.CloseFiles();
                return test::bytesToSamples(bench.played);
            };
            auto quiet = play(0), mixed = play(7);
            ASSERT_EQ(mixed.size(), quiet.size());
            ASSERT_GE(quiet.size(), lesson.size());
            for (std::size_t j = 0; j < quiet.size(); ++j)
                ASSERT_EQ(mixed[j], (13 * quiet[j] + 7 * noise[j % noise.size()]) / 20) << "sample " << j;
        }
    }
}

TEST_F(PlayerFixture, CloseFilesResetsSpeedAndNoise) {
    makeLesson(20);
    player.OpenFiles();
    player.SetPlaySpeed(psFast2);
    player.CloseFiles();
    player.OpenFiles();
    EXPECT_EQ(player.PlaySpeed(), psNormal);
}

// A period too long to fit twice is copied once, so playback always ends.
TEST_F(PlayerFixture, OversizedPeriodStillProgresses) {
    makeLesson(100);
    test::writeMarks(player.SpeedDataFile, {6000, 12000, 14000});
    for (int speed : {psVerySlow, psVeryFast}) {
        player.OpenFiles();
        player.SetPlaySpeed(speed);
        MessageLog log(&player);
        player.Play();
        runToEnd();
        EXPECT_EQ(log.count(PlayDoneMessage), 1) << speed;
        player.CloseFiles();
    }
}

}  // namespace
}  // namespace zelk
