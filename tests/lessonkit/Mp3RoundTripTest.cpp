/*
 * Encodes known samples to MP3, decodes them again and checks that the length is the same and that
 * nothing has moved by even one sample. The first test uses synthetic clicks; the second builds
 * and packs a whole lesson and takes the audio back out of the package. Both measure the shift
 * with bestLag, where 0 means in place.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Lessons.h"
#include "Kit.h"
#include "authoring/DecodeMp3.h"
#include "library/PackageFile.h"

using namespace zelk::kit;
using zelk::authoring::test::decodeMp3;

namespace {

// The lag (in samples, -range..range) at which b best matches a around at.
int bestLag(const Pcm& a, const Pcm& b, std::size_t at, std::size_t n, int range) {
    double best = -1e300;
    int lag = 0;
    // Only a strictly larger sum wins, so a tie goes to the lowest lag. Over a silent stretch
    // every sum is 0 and the result is -range, which fails a check for 0.
    for (int d = -range; d <= range; ++d) {
        double s = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Signed, because the position can fall below 0; positions outside b add nothing. The
            // window in a has no such check, so at + n must not exceed a.size().
            long j = static_cast<long>(at + i) + d;
            if (j < 0 || static_cast<std::size_t>(j) >= b.size()) continue;
            s += double(a[at + i]) * b[static_cast<std::size_t>(j)];
        }
        if (s > best) best = s, lag = d;
    }
    return lag;
}

}  // namespace

TEST(Mp3RoundTrip, DecodedLengthEqualsInputAndClicksStayOnTheirSamples) {
    // Silence with sharp clicks at known samples, some at odd positions.
    Pcm pcm(kSampleRate * 3, 0);
    const std::size_t clicks[] = {1105, 22051, 40000, 61111};
    for (std::size_t c : clicks)
        for (int k = 0; k < 30; ++k) pcm[c + static_cast<std::size_t>(k)] = static_cast<std::int16_t>(20000 * std::exp(-k / 6.0) * (k % 2 ? -1 : 1));
    Pcm back = decodeMp3(encodeMp3(pcm));
    ASSERT_EQ(back.size(), pcm.size()) << "the LAME tag must remove delay and padding";
    for (std::size_t c : clicks) EXPECT_EQ(bestLag(pcm, back, c - 20, 80, 60), 0) << "click at " << c;
}

TEST(Mp3RoundTrip, SentenceStartsOfABuiltLessonLandOnTheSameSamples) {
    SourceLesson l;
    l.code = "ZZ0001";
    l.id = *lessonIdOf(l.code);
    l.type = "dialogue";
    l.en = "Test";
    l.zh = "测试";
    l.roles = {{"Amy", {"en-us+f3", 150, 50}}, {"Bob", {"en-gb+m3", 150, 50}}};
    l.sentences = {{"paragraph", 1, "Good morning, how are you today?", "早上好", 0, {}, {}},
                   {"paragraph", 2, "Very well, thank you.", "很好", 0, {}, {}},
                   {"paragraph", 1, "Shall we start the lesson?", "开始吧", 0, {}, {}}};
    BuiltLesson b = buildLesson(l);
    zelk::DataFileSource d = assembleDataFile({&b}, "Test", 0);
    zelk::Bytes dataFile = zelk::buildLessonDataFile(d);
    zelk::Bytes mp3 = encodeMp3(d.samples);
    auto pkg = zelk::buildPackage(dataFile, mp3);
    ASSERT_TRUE(pkg);
    auto info = zelk::checkPackage(zelk::MemorySource(*pkg));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->header.audioLength, static_cast<std::int32_t>(d.samples.size() * 2));

    // Decode the package's audio the way the client's conversion does.
    std::span<const std::uint8_t> audio(pkg->data() + zelk::kPackageHeadSize,
                                        static_cast<std::size_t>(info->header.trailerOffset) - zelk::kPackageHeadSize);
    Pcm back = decodeMp3(audio);
    ASSERT_EQ(back.size() * 2, static_cast<std::size_t>(info->header.audioLength));
    for (const zelk::Sentence& s : d.lessons[0].sentences) {
        // Starts are byte offsets into 16-bit samples: byte 88200 is sample 44100.
        std::size_t start = static_cast<std::size_t>(s.start / 2);
        EXPECT_EQ(bestLag(d.samples, back, start, 600, 40), 0) << "sentence at byte " << s.start;
        // The sentence begins where speech begins: silence before, sound after.
        double before = 0, after = 0;
        for (std::size_t i = 1; i <= 200; ++i) before += std::abs(back[start - i]);
        // Leaves out the first 300 samples, where speech may still be rising; 300 to 2499 are the
        // 2200 samples averaged below.
        for (std::size_t i = 300; i < 2500; ++i) after += std::abs(back[start + i]);
        EXPECT_LT(before / 200, 300);
        EXPECT_GT(after / 2200, 300);
    }
}
