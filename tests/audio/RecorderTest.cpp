// The recorder fed through the simulated microphone: voice start, end by
// silence and by length, time-outs, forced start, segment playback, compaction.
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "audio/WaveRecorder.h"

namespace zelk {
namespace {

using test::AudioBench;
using test::MessageLog;

// Feeds the recorder a scripted run of silent and voiced buffers and checks at which buffer it
// posts each message, which bytes end up in a take and how takes move when the file is compacted.
// The fixture counts finished input buffers and stamps each posted message with that count, so
// timing is checked in buffers and not in clock time. Two plain tests at the end exercise the
// segment table and the energy measures without a device.
constexpr std::size_t kBufSamples = 2048;

// Buffers of silence (0) and voice (1) in order.
Bytes microphone(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<std::int16_t> s;
    for (auto [kind, buffers] : runs) {
        auto part = kind ? test::tone(kBufSamples * buffers) : std::vector<std::int16_t>(kBufSamples * buffers);
        s.insert(s.end(), part.begin(), part.end());
    }
    return test::samplesToBytes(s);
}

// buffer is the number of input buffers finished when the message came, counted from 1. The
// defaulted comparison lets whole vectors of messages be compared.
struct Posted {
    int number;
    int buffer;
    bool operator==(const Posted&) const = default;
};

struct RecorderFixture : ::testing::Test {
    std::unique_ptr<AudioBench> bench;
    std::unique_ptr<WaveRecorder> rec;
    std::vector<Posted> posted;
    // Counts on through several record calls in one test; nothing sets it back.
    int buffers = 0;

    void open(Bytes input) {
        SimulatedAudioConfig c;
        c.inputData = std::move(input);
        bench = std::make_unique<AudioBench>(c);
        rec = std::make_unique<WaveRecorder>();
        rec->Filename = bench->path("user.zelk");
        rec->SegName = bench->path("user.zelks");
        // The input message raises the count before any message that the recorder posts for that
        // buffer, so a voice start in the eleventh buffer is logged with 11. Messages numbered
        // below VoiceStartMessage are not logged.
        rec->OnNotify = [this](const WindowMessageEvent& m, bool&) {
            if (m.number() == MM_WIM_DATA) ++buffers;
            else if (m.number() >= VoiceStartMessage) posted.push_back({m.number(), buffers});
        };
        rec->OpenDevice();
        ASSERT_TRUE(rec->Opened());
        rec->SetRecLast(1000);     // 5 buffers
        rec->SetRecWaitTime(1000);  // 5 buffers
    }
    // With input that never starts a take, only maxBuffers ends the run, and the recorder is then
    // still recording.
    void record(int maxBuffers) {
        rec->StartRecording();
        SimulatedAudio::run(maxBuffers, [&] { return !rec->Recording(); });
    }
};

TEST_F(RecorderFixture, PropertyUnitsAndDefaults) {
    WaveRecorder fresh;
    EXPECT_EQ(fresh.RecLastBuffers(), 30);
    EXPECT_EQ(fresh.RecWaitBuffers(), 30);
    // 30 buffers of 2048 samples at 11025 a second last 5572.8 ms, and the fraction is dropped.
    // The other way round, 3000 ms holds 16.1 buffers and gives 16.
    EXPECT_EQ(fresh.RecLast(), 5572);
    EXPECT_EQ(fresh.RecEnergy(), 1000);
    fresh.SetRecLast(3000);
    EXPECT_EQ(fresh.RecLastBuffers(), 16);
    // Zero is refused and the earlier value stays, as does the energy after the 20000 below.
    fresh.SetRecLast(0);
    EXPECT_EQ(fresh.RecLastBuffers(), 16);
    fresh.SetRecEnergy(20000);
    EXPECT_EQ(fresh.RecEnergy(), 1000);
}

TEST_F(RecorderFixture, SilenceSpeechSilenceMakesOneTake) {
    open(microphone({{0, 10}, {1, 15}, {0, 40}}));
    record(100);
    // Voice in buffer 11; the sixth silent buffer (31) ends the take.
    std::vector<Posted> expected = {{VoiceStartMessage, 11}, {VoiceTimeoutMessage, 6}, {RecordDoneMessage, 31}};
    // The list above is written by kind of message, while the log is in order of arrival. The
    // time-out at 6 comes from the wait before the voice; the next would fall at 12, but the voice
    // in 11 comes first.
    std::sort(expected.begin(), expected.end(), [](auto a, auto b) { return a.buffer < b.buffer; });
    EXPECT_EQ(posted, expected);
    // Buffers 11 to 31 are 21; the pre-roll buffer is not counted here.
    EXPECT_EQ(rec->RecordedBytes(), 21 * 4096);
    SegmentFile::Span span;
    ASSERT_TRUE(rec->GetSegment(1, span));
    EXPECT_EQ(span.start, 44);
    // The pre-roll and those 21 buffers make 22, and the entered span stops half a buffer, 2048
    // bytes, before their end.
    EXPECT_EQ(span.end, 44 + 22 * 4096 - 2048);
    // The pre-roll is the silent buffer before the voice; then the voice itself.
    Bytes take(4096 * 2);
    rec->ReadRecording(span.start, take.data(), take.size());
    EXPECT_EQ(Bytes(take.begin(), take.begin() + 4096), Bytes(4096, 0));
    // A tone starts the same way whatever its length, so one freshly made voiced buffer equals the
    // first of the fifteen.
    EXPECT_EQ(Bytes(take.begin() + 4096, take.end()), Bytes(microphone({{1, 1}})));
}

TEST_F(RecorderFixture, WaitingPostsATimeOutEveryWaitTimePlusOneBuffers) {
    open(microphone({{0, 20}}));
    record(18);
    // A wait of five buffers runs out on the sixth, and the count then starts again.
    std::vector<Posted> expected = {{VoiceTimeoutMessage, 6}, {VoiceTimeoutMessage, 12}, {VoiceTimeoutMessage, 18}};
    EXPECT_EQ(posted, expected);
}

TEST_F(RecorderFixture, ForceStartTakesTheFirstBufferWithoutPreRoll) {
    open(microphone({{0, 30}}));
    rec->ForceStart = true;
    record(40);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], (Posted{VoiceStartMessage, 1}));
    EXPECT_EQ(posted[1], (Posted{RecordDoneMessage, 7}));
    EXPECT_EQ(rec->TakeEnd - rec->TakeStart, 7 * 4096);
    // One buffer less than the take, just as with a pre-roll, although this take has none.
    EXPECT_EQ(rec->RecordedBytes(), 6 * 4096);
}

TEST_F(RecorderFixture, TakeShorterThanTheReferenceDoesNotEndBySilence) {
    open(microphone({{1, 2}, {0, 60}}));
    // Without this, two voiced and six silent buffers would end the take at buffer 8.
    rec->ReferenceBytes = 60000;
    record(80);
    // Silence is counted but held below RecLast - 2 until the take reaches
    // 60000 bytes (after buffer 13); then buffers 14..17 end it.
    std::vector<Posted> expected = {{VoiceStartMessage, 1}, {RecordDoneMessage, 17}};
    EXPECT_EQ(posted, expected);
}

TEST_F(RecorderFixture, TakeEndsAtTheMaximumLength) {
    open(microphone({{1, 60}}));
    rec->ReferenceBytes = 30000;
    record(80);
    // Pre-roll plus 24 buffers is the first length above 2 x 30000 and 100000.
    std::vector<Posted> expected = {{VoiceStartMessage, 1}, {RecordDoneMessage, 24}};
    EXPECT_EQ(posted, expected);
    // 25 buffers are 102400 bytes, while 24 are 98304 and still below 100000. Twice the reference
    // is only 60000, so the fixed limit decides here.
    EXPECT_EQ(rec->TakeEnd - rec->TakeStart, 25 * 4096);
    // Nothing more happens once the take has ended.
    SimulatedAudio::run(10);
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(RecorderFixture, PlaySegmentPlaysTheTakeAndAnEmptySegmentEndsAtOnce) {
    open(microphone({{0, 2}, {1, 5}, {0, 10}}));
    record(40);
    MessageLog log(rec.get());
    rec->SetCurSegNo(2);
    rec->PlaySegment();  // no take
    SimulatedAudio::run(10);
    // An empty segment still reports its end, once, so code that waits for the message is not left
    // hanging.
    EXPECT_EQ(log.count(PlayDoneMessage), 1);

    rec->SetCurSegNo(1);
    bench->played.clear();
    rec->PlaySegment();
    SimulatedAudio::run(100);
    // The log runs on from the empty segment, so this is one more message and not two.
    EXPECT_EQ(log.count(PlayDoneMessage), 2);
    EXPECT_EQ(static_cast<std::int64_t>(bench->played.size()), rec->PlaySpanEnd - rec->PlaySpanStart);
}

TEST_F(RecorderFixture, CompactFileKeepsEveryTakeAndDropsDeadSpace) {
    open(microphone({{1, 3}, {0, 8}, {1, 4}, {0, 8}, {1, 2}, {0, 8}}));
    auto take = [&](int k) {
        SegmentFile::Span s;
        rec->GetSegment(k, s);
        Bytes b(static_cast<std::size_t>(s.end - s.start));
        rec->ReadRecording(s.start, b.data(), b.size());
        return b;
    };
    rec->SetCurSegNo(1);
    record(40);  // soon replaced: dead space
    record(40);
    rec->SetCurSegNo(4);
    record(40);
    // Read before compaction, because the spans change with it; the lambda looks the span up anew
    // on each call.
    Bytes one = take(1), four = take(4);
    std::int64_t before = fileSizeOf(rec->Filename);
    ASSERT_TRUE(rec->CompactFile());
    EXPECT_EQ(take(1), one);
    EXPECT_EQ(take(4), four);
    SegmentFile::Span s1, s2, s4;
    rec->GetSegment(1, s1);
    rec->GetSegment(2, s2);
    rec->GetSegment(4, s4);
    EXPECT_EQ(s1.start, 44);
    // The takes lie back to back from byte 44 on. Segment 2 has no take and stays 0 to 0 instead
    // of being given an offset.
    EXPECT_EQ(s4.start, s1.end);
    EXPECT_EQ(s2.start, 0);
    EXPECT_EQ(s2.end, 0);
    EXPECT_EQ(fileSizeOf(rec->Filename), s4.end);
    EXPECT_LT(fileSizeOf(rec->Filename), before);
    EXPECT_EQ(rec->DataLength, s4.end - 44);
}

TEST(SegFile, NewTableHasTenSegmentsAndWindowsMoveThroughTheFile) {
    QTemporaryDir dir;
    std::filesystem::path name = dir.path().toStdString() + "/t.zelks";
    {
        SegmentFile t(name);
        ASSERT_TRUE(t.IsOpen);
        EXPECT_EQ(t.Count, 10);
        SegmentFile::Span s;
        EXPECT_TRUE(t.GetSpan(10, s));
        // Segment numbers run from 1 to Count; 0 and Count + 1 are refused.
        EXPECT_FALSE(t.GetSpan(11, s));
        EXPECT_FALSE(t.GetSpan(0, s));
        while (t.Count < 260) ASSERT_GT(t.Append(), 0);
        // The order jumps back and forth through the table, so entries far apart are written in
        // turn. The inner block ends the first object, and the values are then read back through a
        // second one opened on the same file.
        for (int k : {3, 250, 120, 7, 260}) ASSERT_TRUE(t.SetSpan(k, {k * 10, k * 10 + 5}));
    }
    SegmentFile t(name);
    EXPECT_EQ(t.Count, 260);
    for (int k : {3, 7, 120, 250, 260}) {
        SegmentFile::Span s;
        ASSERT_TRUE(t.GetSpan(k, s));
        EXPECT_EQ(s.start, k * 10);
        EXPECT_EQ(s.end, k * 10 + 5);
    }
}

TEST(VoiceMeasure, EnergyOfSilenceAndVoice) {
    Bytes silent(4096, 0);
    EXPECT_EQ(voiceEnergy(silent.data(), silent.size()), 0);
    Bytes loud = test::samplesToBytes(test::tone(2048));
    // 1000 is the default of RecEnergy, so a buffer of the test tone lies above it.
    EXPECT_GT(voiceEnergy(loud.data(), loud.size()), 1000);
    // A square wave of period 2: a turn at every step after the first.
    std::vector<std::int16_t> sq(200);
    for (int i = 0; i < 200; ++i) sq[static_cast<std::size_t>(i)] = i % 2 ? 256 : -256;
    Bytes b = test::samplesToBytes(sq);
    // 200 samples have 199 steps between them, and the first has no earlier step to turn against,
    // which leaves 198 turns. Each sample of size 256 counts as 1, so the mean is 200 / 200 = 1
    // and the result is 198.
    EXPECT_EQ(windowFeature(b.data(), 200), (200 * 1 / 200) * 198);
}

}  // namespace
}  // namespace zelk
