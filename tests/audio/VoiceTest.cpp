// The voice host over both components: position reports, the whole-text mix, the score.
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "audio/VoiceHost.h"

namespace zelk {
namespace {

using test::AudioBench;

// Runs the voice host with a simulated device, a generated three-second lesson and a microphone
// input, and checks the values it reports to its callers. init must come first in each test: it
// creates the bench, writes the lesson file and only then lets the host open its player and
// recorder. Results are read from the host's shared values, where the mix and the score also find
// their spans and reference length. The last test calls the scoring function directly, with a
// reader in place of files.
struct VoiceFixture : ::testing::Test {
    std::unique_ptr<AudioBench> bench;
    VoiceHost voice;
    std::vector<std::int16_t> lesson;

    void init(std::uint32_t lessonRate, Bytes microphone = {}) {
        SimulatedAudioConfig c;
        c.inputData = std::move(microphone);
        bench = std::make_unique<AudioBench>(c);
        // Speech-like: bursts of tone of varying loudness between pauses.
        lesson.assign(lessonRate * 3, 0);
        for (std::size_t i = 0; i < lesson.size(); ++i) {
            std::size_t burst = i / (lessonRate / 8);
            // Bursts last an eighth of a second and each third one is a pause. The arithmetic is
            // unsigned, so a negative value wraps, and narrowing to 16 bits brings it back: with i
            // % 23 at 0 in burst 0, -15000 * 1 / 4 gives -3750.
            if (burst % 3 != 2) lesson[i] = static_cast<std::int16_t>(((i % 23) * 1400 - 15000) * (1 + burst % 4) / 4);
        }
        test::writeLessonFile(bench->path("lesson.zelk"), lessonRate, lesson);
        voice.init(bench->path("user.zelk"), bench->path("lesson.zelk"), bench->path("noise.zelk"));
        ASSERT_TRUE(voice.player()->Opened());
        ASSERT_TRUE(voice.recorder()->Opened());
    }
    // Runs before the members are destroyed and also after a failed assertion, so the host is shut
    // down while the bench still exists.
    void TearDown() override { voice.shutdown(); }
};

TEST_F(VoiceFixture, PlayPositionAdvancesBetweenBufferCompletions) {
    init(22050);
    // The lesson has 22050 samples a second against the recorder's 11025.
    EXPECT_EQ(voice.rateRatio(), 2);
    voice.playRange(1000, 100000);
    SimulatedAudio::step();
    processPendingMessages();
    std::vector<std::int32_t> seen;
    for (int i = 0; i < 5; ++i) {
        voice.updatePlayPosition();
        seen.push_back(voice.values().PlayPosition);
    }
    // One finished buffer gives 4096, counted from the start of the range and not from 1000. No
    // further buffer finishes between the calls, so each later call moves the position on by an
    // estimated 1500 bytes.
    EXPECT_EQ(seen, (std::vector<std::int32_t>{4096, 5596, 7096, 8596, 10096}));
    voice.stopAll();
    voice.updatePlayPosition();
    EXPECT_EQ(voice.values().PlayPosition, 0);
}

TEST_F(VoiceFixture, RecordLengthIsScaledAndSmoothed) {
    init(22050, test::samplesToBytes(test::tone(2048 * 10)));
    voice.startRecording(1, 200000);
    // The length is given in lesson bytes and halved by the rate ratio of 2 for the recorder.
    EXPECT_EQ(voice.recorder()->ReferenceBytes, 100000);
    SimulatedAudio::run(3);  // voice starts on the first buffer
    std::vector<std::int32_t> seen;
    for (int i = 0; i < 3; ++i) {
        voice.updateRecordLength();
        seen.push_back(voice.values().RecordLength);
    }
    // No step runs between the three calls, so the recorded length is unchanged and the steps of
    // 1520 come from the smoothing alone.
    std::int32_t raw = voice.recorder()->RecordedBytes() * 2;
    EXPECT_EQ(seen, (std::vector<std::int32_t>{raw, raw + 1520, raw + 3040}));
    voice.stopRecorder();
    voice.updateRecordLength();
    EXPECT_EQ(voice.values().RecordLength, 0);
}

TEST_F(VoiceFixture, PlaySegmentWithoutTakeAnswersFalseAndStillEnds) {
    init(22050);
    test::MessageLog log(voice.recorder());
    EXPECT_FALSE(voice.playSegment(4));
    SimulatedAudio::run(5);
    EXPECT_EQ(log.count(PlayDoneMessage), 1);
    EXPECT_FALSE(voice.selectSegment(4));
    // The new table's ten segments are followed by number 11.
    EXPECT_EQ(voice.newSegment(), 11);
}

TEST_F(VoiceFixture, MixMovesLaterStartsBackOnceAndMixesTheLessonIn) {
    init(22050);
    WaveRecorder& rec = *voice.recorder();
    // 3000 samples are 6000 bytes, which the three spans below divide into 2000 each after the
    // 44-byte header.
    std::vector<std::int16_t> takeSamples(3000, 900);
    Bytes take = test::samplesToBytes(takeSamples);
    ASSERT_TRUE(rec.EnterTake(1, take.data(), take.size()));
    voice.values().RecSpanTable[0] = {44, 44 + 2000};
    voice.values().RecSpanTable[1] = {44 + 2000, 44 + 4000};
    voice.values().RecSpanTable[2] = {44 + 4000, 44 + 6000};
    voice.values().OrigSpanTable[0] = {6000, 0};
    voice.values().OrigSpanTable[1] = {10000, 0};
    voice.values().OrigSpanTable[2] = {5000, 0};
    voice.mixRecordings(3);
    EXPECT_EQ(voice.values().OrigSpanTable[0].start, 6000);
    // The second start lay past the third, 5000, and is moved to 100 bytes after it. The first
    // stays at 6000 although the second is now before it, because moved starts are not compared
    // again.
    EXPECT_EQ(voice.values().OrigSpanTable[1].start, 5100);
    EXPECT_EQ(voice.values().OrigSpanTable[2].start, 5000);
    Bytes mixed(6);
    rec.ReadRecording(44 + 2000, mixed.data(), mixed.size());
    // Sample k of sentence 2 takes the last of each pair of lesson samples.
    for (int k = 0; k < 3; ++k) {
        // Byte 5100 is lesson sample 2550, and each recorded sample stands for two lesson samples.
        // For k = 0 this reads sample 2551, which is 3600, so the mix is 600 + 2700 = 3300.
        int orig = lesson[static_cast<std::size_t>(5100 / 2 + 2 * k + 1)];
        EXPECT_EQ(sampleAt(mixed.data() + 2 * k), (900 * 2) / 3 + (orig * 3) / 4) << k;
    }
}

TEST_F(VoiceFixture, ScoreOfATakeIdenticalToItsReferenceIs120) {
    init(11025);
    const std::int32_t refStart = 4000, refEnd = 24000;
    // The sentence itself, followed by silence long enough for the alignment.
    Bytes take = test::samplesToBytes(
        std::vector<std::int16_t>(lesson.begin() + refStart / 2, lesson.begin() + refEnd / 2));
    // The reference is 20000 bytes long, and the silence brings the take to 34000.
    take.resize(take.size() + 14000, 0);
    ASSERT_TRUE(voice.recorder()->EnterTake(2, take.data(), take.size()));
    voice.values().ReferenceLength = refEnd - refStart;
    std::int32_t offset = 0;
    EXPECT_EQ(voice.score(offset, 2, refStart, refEnd), 120);
    // The take begins with the reference itself, so the best match lies at its very start.
    EXPECT_EQ(offset, 0);

    // A take shorter than the reference scores 1 without an alignment.
    Bytes shortTake(take.begin(), take.begin() + 8000);
    ASSERT_TRUE(voice.recorder()->EnterTake(3, shortTake.data(), shortTake.size()));
    // 8000 bytes are less than the reference's 20000; an offset of -1 marks that no position was
    // found.
    EXPECT_EQ(voice.score(offset, 3, refStart, refEnd), 1);
    EXPECT_EQ(offset, -1);

    // A silent reference gives nothing to compare.
    EXPECT_EQ(voice.score(offset, 2, 2 * 11025 * 3 + 100, 2 * 11025 * 3 + 8000), 1);
    EXPECT_EQ(offset, -1);
}

TEST(ScoreStretch, ReferenceWindowsFollowTheExpectedLength) {
    // A reference of 40 windows scored against a take read as all-voiced.
    Bytes voiced = test::samplesToBytes(test::tone(200));
    ScoreInputs in;
    in.takeStart = 0;
    in.takeEnd = 400 * 100;
    in.refStart = 0;
    in.refEnd = 400 * 40;
    in.ratio = 1;
    // The position is ignored and each read begins at the start of the tone, so take and reference
    // give the same windows of 200 samples, or 400 bytes.
    auto reader = [&](std::int64_t, std::uint8_t* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) out[i] = voiced[i % voiced.size()];
        return n;
    };
    // No expected length, one four times the reference, one a quarter of it and one equal to it:
    // the score must not depend on which.
    for (std::int64_t refLen : {std::int64_t{0}, in.refEnd * 4, in.refEnd / 4, in.refEnd}) {
        in.referenceLength = refLen;
        ScoreResult r = scoreTake(in, reader, reader);
        EXPECT_EQ(r.score, 120) << refLen;  // equal windows everywhere: stretch 0 and D 0
    }
}

}  // namespace
}  // namespace zelk
