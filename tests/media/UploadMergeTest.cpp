// The upload merge: lesson sound with the learner's takes in place of the
// recorded sentences, takes doubled in rate through InterpolateMid, and the
// MP3 the encoder control writes from it.
#include <gtest/gtest.h>

#include "MediaFixtures.h"
#include "audio/UploadMerge.h"
#include "audio/VoiceHost.h"
#include "platform/SimulatedAudio.h"

namespace zelk {
namespace {

using namespace mediatest;

// Fills the 14 samples that InterpolateMid works on with f(0) to f(13). Indexes 6 and 7 are the
// middle pair, and the interpolated value lies between them. f has to stay within 16 bits, because
// the cast cannot keep a larger value.
std::array<std::int16_t, 14> window(const std::function<int(int)>& f) {
    std::array<std::int16_t, 14> w{};
    for (int i = 0; i < 14; ++i) w[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(f(i));
    return w;
}

// The constants include both ends of the 16-bit range, so a sum kept in too narrow a type would
// show here.
TEST(InterpolateMid, ConstantsGiveTheConstant) {
    for (int c : {0, 1, -1, 1000, -32768, 32767})
        EXPECT_EQ(InterpolateMid(window([&](int) { return c; })), c) << c;
}

// On a straight line only the mean of the middle pair remains, and the integer division cuts it
// towards zero. With base 3000 and slope -37 the pair is 2778 and 2741; their sum 5519 gives 2759.
TEST(InterpolateMid, StraightRampsGiveTheMidpointOfTheMiddlePair) {
    struct Ramp {
        // The two steep ramps cross nearly the whole 16-bit range without leaving it: -32768 + 13
        // * 5000 is 32232, and 32767 - 13 * 5041 is -32766.
        int base, slope;
    } ramps[] = {{0, 1}, {0, 2}, {-500, 100}, {3000, -37}, {-32768, 5000}, {32767, -5041}, {7, 3}};
    for (const Ramp& r : ramps) {
        auto w = window([&](int i) { return r.base + r.slope * i; });
        EXPECT_EQ(InterpolateMid(w), (w[6] + w[7]) / 2) << r.base << " + " << r.slope << " i";
    }
}

TEST(InterpolateMid, CurvatureBendsTheMidpointAndTheResultIsClamped) {
    // A parabola: the second differences are constant, so the correction is
    // Trunc(T / 1845.5 / 16) with T = 2 * (780 - 209 + 56 - 15 + 4 - 1) * 3 * 2a.
    const int a = 40;
    // The parabola is zero at both middle samples and rises to 1680 at either end, so the result
    // is the correction alone.
    auto w = window([&](int i) { return a * (i - 6) * (i - 7); });
    // The bracket is 615, so t is 295200; divided by 1845.5 and 16 that is 9.997, which the cast
    // cuts to 9. The expected midpoint is therefore -9; rounding instead of cutting would give
    // -10.
    int t = 2 * (780 - 209 + 56 - 15 + 4 - 1) * 3 * 2 * a;
    EXPECT_EQ(InterpolateMid(w), (w[6] + w[7]) / 2 - static_cast<int>(t / 1845.5 / 16));
    // Alternating full-scale samples push the result past the 16-bit range.
    auto hi = window([](int i) { return i == 6 || i == 7 ? 32767 : (i % 2 ? -32768 : 32767); });
    // The plain midpoint is already 32767, so a correction upwards can only be cut off; without
    // the clamp it would wrap to a negative sample.
    EXPECT_EQ(InterpolateMid(hi), 32767);
    auto lo = window([](int i) { return i == 6 || i == 7 ? -32768 : (i % 2 ? 32767 : -32768); });
    EXPECT_EQ(InterpolateMid(lo), -32768);
}

// Lesson and recording in memory.
class MemorySource final : public UploadAudioSource {
public:
    Bytes lesson, recording;
    std::vector<std::pair<RecorderBytes, RecorderBytes>> spans;  // segment k at k - 1
    int ratio = 2;
    std::size_t largestRead = 0;
    // Bytes behind the end of the lesson read as zero, which is silence in 16-bit sound, so the
    // caller gets the full count it asked for.
    void readLesson(LessonBytes from, std::uint8_t* out, std::size_t count) override {
        largestLessonRead = std::max(largestLessonRead, count);
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t at = static_cast<std::size_t>(from) + i;
            out[i] = at < lesson.size() ? lesson[at] : 0;
        }
    }
    // Segment numbers count from 1, so 0 means no segment. An end of 0 marks a segment without a
    // recording: s and e are still written then, and only the result tells the caller to keep the
    // lesson sound.
    bool selectTake(int segNo, RecorderBytes& s, RecorderBytes& e) override {
        if (segNo < 1 || static_cast<std::size_t>(segNo) > spans.size()) return false;
        std::tie(s, e) = spans[static_cast<std::size_t>(segNo - 1)];
        return e > 0;
    }
    // Returns fewer bytes than asked for at the end of the recording. The largest request is kept
    // so that a test can check that takes are read in pieces.
    std::size_t readTake(std::int64_t offset, std::uint8_t* out, std::size_t count) override {
        largestRead = std::max(largestRead, count);
        std::size_t n = offset < static_cast<std::int64_t>(recording.size())
                            ? std::min(count, recording.size() - static_cast<std::size_t>(offset))
                            : 0;
        std::copy_n(recording.begin() + offset, n, out);
        return n;
    }
    int rateRatio() const override { return ratio; }
    // Keeps the lesson rate and the ratio consistent for a recorder at 11025 Hz: ratio 2 gives
    // 22050 Hz.
    int lessonSampleRate() const override { return 11025 * ratio; }
    std::size_t largestLessonRead = 0;
};

// Joins the encoded pieces into one buffer to compare with the expected bytes, and notes the
// largest piece to show how the merge cuts its output.
class CollectSink final : public PcmSink {
public:
    Bytes pcm;
    std::size_t pieces = 0, largest = 0;
    void encode(const std::uint8_t* data, std::size_t bytes) override {
        pcm.insert(pcm.end(), data, data + bytes);
        ++pieces;
        largest = std::max(largest, bytes);
    }
};

// Builds a lesson whose segments list has one entry per sentence, so a test can assign segments[k]
// for sentence k. The accompaniment range is what makes the merge treat it as a song; its values
// are otherwise arbitrary.
UploadLesson lessonOf(std::vector<Sentence> sentences, std::int32_t start = 1000, bool song = false) {
    UploadLesson l;
    l.record.lessonStart = start;
    if (song) {
        l.record.accompStart = 100;
        l.record.accompLength = 100;
    }
    l.sentences = std::move(sentences);
    l.segments.resize(l.sentences.size());
    return l;
}

class UploadMergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 60000 samples make 120000 bytes; the sentence positions in the tests are byte offsets
        // into these.
        src_.lesson = pcmBytes(speechLike(60000));
        for (int i = 0; i < 40000; ++i) {
            Bytes b(2);
            // A sawtooth from -1500 to 1499 in steps of 7. Neighbouring samples differ, so a take
            // shifted by even one sample fails the comparison.
            setSampleAt(b.data(), (i * 7) % 3000 - 1500);
            src_.recording.insert(src_.recording.end(), b.begin(), b.end());
        }
    }
    // Cuts out the bytes from `from` up to but not including `to`, the same byte units as the
    // start and length of a sentence.
    Bytes lessonRange(std::size_t from, std::size_t to) const {
        return Bytes(src_.lesson.begin() + static_cast<std::ptrdiff_t>(from), src_.lesson.begin() + static_cast<std::ptrdiff_t>(to));
    }
    MemorySource src_;
};

TEST_F(UploadMergeTest, WithoutTakesTheLessonRunsFromItsStartToItsLastSentence) {
    // The sentence of length 0 lies in the gap between 35000 and 50000 and must neither add nor
    // drop bytes. The output ends at 50000 + 9000, hence 59000 - 1000 = 58000 bytes.
    auto lesson = lessonOf({sentenceAt(3000, 20000), sentenceAt(30000, 5000), sentenceAt(40000, 0), sentenceAt(50000, 9000)});
    CollectSink sink;
    auto stats = mergeUploadPcm(1, lesson, src_, sink);
    EXPECT_EQ(stats.takes, 0);
    EXPECT_EQ(sink.pcm, lessonRange(1000, 59000));
    EXPECT_EQ(stats.pcmBytes, 58000u);
    // Gaps stream in pieces of at most 4096 bytes; only a sentence is read whole.
    EXPECT_EQ(sink.largest, 20000u);
}

TEST_F(UploadMergeTest, ASongLessonGivesOnlyItsSentencesBackToBack) {
    // The sound before 3000 and between 5000 and 10000 is left out, so 2000 + 4000 bytes remain.
    auto lesson = lessonOf({sentenceAt(3000, 2000), sentenceAt(10000, 4000)}, 0, true);
    CollectSink sink;
    mergeUploadPcm(1, lesson, src_, sink);
    Bytes want = lessonRange(3000, 5000);
    Bytes second = lessonRange(10000, 14000);
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(sink.pcm, want);
}

// A take of three 4096-byte pieces (odd) at RateRatio 2: twice its bytes,
// seven samples late (seven history samples of silence first), each original
// sample followed by the interpolated one.
TEST_F(UploadMergeTest, TakeIsDoubledInRateSevenSamplesLate) {
    const RecorderBytes takeStart = 1000, takeLength = 3 * 4096;
    src_.spans = {{0, 0}, {takeStart, takeStart + takeLength}};
    // The lesson starts where its first sentence does, so the output opens with the take and has
    // no lead-in.
    auto lesson = lessonOf({sentenceAt(2000, 6000), sentenceAt(9000, 3000)}, 2000);
    lesson.segments[0] = {0, 2, 0, 0};  // slot 2: segment 2
    lesson.segments[1] = {2, 1, 0, 0};  // slot 2: segment 1, which holds no take
    CollectSink sink;
    auto stats = mergeUploadPcm(2, lesson, src_, sink);
    EXPECT_EQ(stats.takes, 1);
    EXPECT_LE(src_.largestRead, 4096u);
    // The take replaces the 6000 bytes of the first sentence with 24576 of its own; the gap from
    // 8000 to 9000 and the second sentence follow.
    ASSERT_EQ(sink.pcm.size(), 2u * takeLength + 1000 + 3000);
    auto out = pcmSamples(sink.pcm.data(), 2 * takeLength);
    auto take = pcmSamples(src_.recording.data() + takeStart, takeLength);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(out[2 * i], 0) << "history sample " << i;
    // Even outputs hold the original samples. The output stays at exactly twice the take, so the
    // delay means that its last seven samples never appear as originals. Going through all k also
    // covers the borders between pieces, where the history has to carry over.
    for (std::size_t k = 7; k < take.size(); ++k) EXPECT_EQ(out[2 * k], take[k - 7]) << k;
    std::array<std::int16_t, 14> w{};
    for (std::size_t i = 0; i < 14; ++i) w[i] = take[100 + i];
    // The middle pair of this window is take[106] and take[107]. take[106] comes out at 2 * 113
    // because of the delay, and the value between the two follows at 227.
    EXPECT_EQ(out[2 * (106 + 7) + 1], InterpolateMid(w));
    // Behind it the gap and the sentence without a take.
    Bytes rest(sink.pcm.begin() + 2 * takeLength, sink.pcm.end());
    EXPECT_EQ(rest, lessonRange(8000, 12000));
}

TEST_F(UploadMergeTest, OtherRatiosEncodeTheTakeAsItIsAndBadSlotsHaveNoTakes) {
    src_.ratio = 1;
    src_.spans = {{500, 500 + 5000}};
    auto lesson = lessonOf({sentenceAt(1000, 8000)});
    // The segment is entered in all four slots, so a slot number outside 1 to 4 that was bent to a
    // valid one would find a take and fail the loop below.
    lesson.segments[0] = {1, 1, 1, 1};
    CollectSink sink;
    mergeUploadPcm(4, lesson, src_, sink);
    EXPECT_EQ(sink.pcm, Bytes(src_.recording.begin() + 500, src_.recording.begin() + 5500));
    for (int slot : {0, 5, -1}) {
        CollectSink other;
        EXPECT_EQ(mergeUploadPcm(slot, lesson, src_, other).takes, 0) << slot;
        EXPECT_EQ(other.pcm, lessonRange(1000, 9000));
    }
}

TEST_F(UploadMergeTest, ReadsPastTheLessonAreSilence) {
    // The lesson holds 120000 bytes and the sentence ends at 123000: 2000 real bytes are followed
    // by 3000 of silence, and the length is not cut short.
    auto lesson = lessonOf({sentenceAt(119000, 4000)}, 118000);
    CollectSink sink;
    mergeUploadPcm(1, lesson, src_, sink);
    ASSERT_EQ(sink.pcm.size(), 5000u);
    EXPECT_EQ(Bytes(sink.pcm.begin(), sink.pcm.begin() + 2000), lessonRange(118000, 120000));
    EXPECT_TRUE(std::all_of(sink.pcm.begin() + 2000, sink.pcm.end(), [](std::uint8_t b) { return b == 0; }));
}

// The file written: an MP3 with the LAME tag whose decoded sound is the merge.
TEST_F(UploadMergeTest, BuildUploadMp3WritesAnMp3OfTheMergedSound) {
    QTemporaryDir dir;
    fs::path out = fs::path(dir.path().toStdString()) / "temp.mp3";
    writeFile(out, Bytes{1, 2, 3});  // an old file is replaced without asking
    src_.spans = {{0, 8000}};
    auto lesson = lessonOf({sentenceAt(2000, 30000), sentenceAt(40000, 6000)});
    // Only the second sentence has a take: 39000 bytes of lesson sound, then 8000 bytes doubled to
    // 16000, make 55000 in all.
    lesson.segments[1] = {1, 0, 0, 0};
    CollectSink sink;
    auto merged = mergeUploadPcm(1, lesson, src_, sink);
    auto stats = BuildUploadMp3(out, 1, lesson, src_);
    EXPECT_EQ(stats.pcmBytes, merged.pcmBytes);
    fs::path wav = out;
    wav.replace_extension(".wav");
    // The decoded length must match to the byte, so the delay and padding that MP3 encoding adds
    // have to be trimmed again.
    EXPECT_EQ(decodeToWaveFile(out, 0, Mp3Decoder::kToEnd, wav), static_cast<std::int64_t>(stats.pcmBytes));
    auto decoded = readFile(wav).value();
    auto a = pcmSamples(sink.pcm.data(), sink.pcm.size());
    // Skips the 44-byte WAV header.
    auto b = pcmSamples(decoded.data() + 44, decoded.size() - 44);
    // MP3 is lossy, so the samples cannot be equal. The ratio is taken sample by sample and drops
    // sharply if the sound is shifted; the rms check catches a change in loudness.
    EXPECT_GT(snrDb(a, b), 10.0);
    EXPECT_NEAR(rms(b) / rms(a), 1.0, 0.1);
}

TEST(Mp3Encoder, FailingCallsRaiseErrors) {
    QTemporaryDir dir;
    fs::path out = fs::path(dir.path().toStdString()) / "x.mp3";
    writeFile(out, Bytes{1});
    {
        Mp3Encoder e;  // OverwritePrompt is on by default
        EXPECT_THROW(e.OpenOutput(out), Mp3EncoderError);
    }
    {
        Mp3Encoder e;
        EXPECT_THROW(e.SetInputFormat(1, 22050, 8), Mp3EncoderError);
        EXPECT_THROW(e.SetInputFormat(3, 22050, 16), Mp3EncoderError);
        std::uint8_t pcm[4] = {};
        EXPECT_THROW(e.EncodeBuffer(pcm, 4), Mp3EncoderError) << "no output open";
    }
    {
        Mp3Encoder e;
        e.OverwritePrompt = false;
        // The folder "no" does not exist, so the output cannot be created.
        EXPECT_THROW(e.OpenOutput(fs::path(dir.path().toStdString()) / "no" / "dir.mp3"), Mp3EncoderError);
    }
    {
        // Constant bit rate when the quality asks for it.
        Mp3Encoder e;
        e.OverwritePrompt = false;
        e.OpenOutput(out);
        e.SetInputFormat(1, 22050, 16);
        // A negative quality selects the constant bit rate.
        e.SetVbrQuality(-1);
        e.SetConstantBitrate(56000);
        Bytes pcm = pcmBytes(speechLike(22050 * 4));
        e.EncodeBuffer(pcm.data(), pcm.size());
        e.Finish();
        // Four seconds at 56000 bits per second are 28000 bytes; 5 % leaves room for frame padding
        // and the like.
        EXPECT_NEAR(static_cast<double>(e.OutputBytes()), 4 * 56000 / 8.0, 4 * 56000 / 8.0 * 0.05);
    }
}

// Through the voice facade: takes come from the recorder's segments, and a
// number the recorder does not know never gives another sentence's take.
TEST(VoiceUploadSource, UnknownSegmentsGiveTheLessonSound) {
    app();
    // Chosen before init, which opens the recorder, so that the test runs without a sound device.
    setAudioBackend(AudioBackend::Simulated);
    QTemporaryDir dir;
    fs::path root = dir.path().toStdString();
    auto samples = speechLike(44100);
    Bytes lessonFile = makeWaveHeader(WaveFormat{1, 1, 22050, 44100, 2, 16}, 88200);
    Bytes data = pcmBytes(samples);
    lessonFile.insert(lessonFile.end(), data.begin(), data.end());
    writeFile(root / "lesson.zelk", lessonFile);
    VoiceHost voice;
    voice.init(root / "user.zelk", root / "lesson.zelk", root / "noise.zelk");
    ASSERT_TRUE(voice.recorder() && voice.recorder()->Opened());
    // 6000 samples at the recorder's 11025 Hz; at ratio 2 their 12000 bytes become 24000 in the
    // merge.
    Bytes take = pcmBytes(speechLike(6000, 11025, 3000));
    ASSERT_TRUE(voice.recorder()->EnterTake(2, take.data(), take.size()));

    auto lesson = lessonOf({sentenceAt(1000, 10000), sentenceAt(20000, 10000), sentenceAt(40000, 4000)}, 0);
    lesson.segments[0] = {2, 0, 0, 0};
    lesson.segments[1] = {0, 0, 0, 0};       // never recorded
    lesson.segments[2] = {100000, 0, 0, 0};  // beyond the table
    VoiceUploadSource source(voice);
    EXPECT_EQ(source.rateRatio(), 2);
    CollectSink sink;
    auto stats = mergeUploadPcm(1, lesson, source, sink);
    EXPECT_EQ(stats.takes, 1);
    // In order: lead-in, doubled take, gap from 11000 to 20000, second sentence, gap from 30000 to
    // 40000, third sentence; 58000 bytes together.
    EXPECT_EQ(sink.pcm.size(), 1000 + 2 * take.size() + 9000 + 10000 + 10000 + 4000);
    Bytes last(sink.pcm.end() - 4000, sink.pcm.end());
    // data has no WAV header, so this also shows that sentence positions count from the first
    // sample and not from the start of the file.
    EXPECT_EQ(last, Bytes(data.begin() + 40000, data.begin() + 44000));
    voice.shutdown();
}

// The tool's source reads the segment table beside the recording as it is
// on disk: an entry a damaged table points past the recording is no take
// (merged, it would be gigabytes of silence), nor one that ends before it starts.
TEST(FileUploadSource, OnlySpansInsideTheRecordingAreTakes) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    Bytes lessonFile = makeWaveHeader(WaveFormat{1, 1, 22050, 44100, 2, 16}, 20000);
    // The header takes 44 bytes and resize fills the rest with sevens, a value that tells lesson
    // sound from the nines of the recording.
    lessonFile.resize(44 + 20000, 7);
    writeFile(root / "lesson.zelk", lessonFile);
    Bytes recording = makeWaveHeader(kRecorderFormat, 4000);
    recording.resize(44 + 4000, 9);
    writeFile(root / "user.zelk", recording);
    struct Entry {
        std::int32_t start, end;
        // Offsets count from the start of the file, header included, and the recording file is
        // 4044 bytes long. An end of 4044 is therefore still a take, while 4045 is one byte too
        // far.
        bool take;
    } entries[] = {{44, 2044, true},        {2044, 4044, true}, {44, 4045, false}, {44, 0x7fffffff, false},
                   {-4, 100, false},        {300, 200, false},  {0, 0, false}};
    ByteWriter table;
    // The table is the number of entries followed by a start and end pair for each.
    table.i32(static_cast<std::int32_t>(std::size(entries)));
    for (const Entry& e : entries) {
        table.i32(e.start);
        table.i32(e.end);
    }
    // open below gets only the path of the recording, so the table must lie beside it under this
    // name.
    writeFile(root / "user.zelks", table.data());

    FileUploadSource source;
    ASSERT_TRUE(source.open(root / "lesson.zelk", root / "user.zelk"));
    for (std::size_t k = 0; k < std::size(entries); ++k) {
        RecorderBytes start = 0, end = 0;
        EXPECT_EQ(source.selectTake(static_cast<int>(k) + 1, start, end), entries[k].take)
            << entries[k].start << ".." << entries[k].end;
    }
    // The far entry on a sentence: the lesson's own sound goes up.
    auto lesson = lessonOf({sentenceAt(1000, 3000)}, 1000);
    // Segment 4 is the entry that ends at 0x7fffffff. It is refused, so the sentence keeps its own
    // 3000 bytes of sevens.
    lesson.segments[0] = {4, 4, 4, 4};
    CollectSink sink;
    EXPECT_EQ(mergeUploadPcm(1, lesson, source, sink).takes, 0);
    EXPECT_EQ(sink.pcm, Bytes(3000, 7));
}

}  // namespace
}  // namespace zelk
