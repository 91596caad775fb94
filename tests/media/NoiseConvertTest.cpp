// ConvertNoiseWave: an 11025 Hz 8-bit noise of n samples becomes 22050 Hz
// 16-bit with 2n samples, a midpoint before every sample; anything else stays.
#include <gtest/gtest.h>

#include "MediaFixtures.h"
#include "audio/NoiseConvert.h"

namespace zelk {
namespace {

using namespace mediatest;

// Builds a PCM file with whatever rate, channels and bit depth are passed, not just 8 bits. The
// samples go in as raw bytes, so their number should be a multiple of channels * bits / 8.
Bytes wave8(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits, const Bytes& samples) {
    WaveFormat f{1, channels, rate, rate * channels * bits / 8, static_cast<std::uint16_t>(channels * bits / 8), bits};
    Bytes file = makeWaveHeader(f, static_cast<std::uint32_t>(samples.size()));
    file.insert(file.end(), samples.begin(), samples.end());
    return file;
}

class NoiseConvertTest : public ::testing::Test {
protected:
    fs::path file() const { return fs::path(dir_.path().toStdString()) / "noise1.wav"; }
    QTemporaryDir dir_;
};

TEST_F(NoiseConvertTest, EightBitNoiseBecomesSixteenBitWithMidpoints) {
    // 1234 samples: more than two 500-byte blocks, so prev crosses blocks.
    Bytes in(1234);
    // 97 is odd, so any 256 samples in a row within a block take every byte value, including the 0
    // and 255 that the peak checks below need. The second term shifts the pattern from block to
    // block.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>((i * 97 + (i / 500) * 61) % 256);
    writeFile(file(), wave8(11025, 1, 8, in));
    EXPECT_EQ(ConvertNoiseWave(file()), NoiseConversion::Converted);
    // += appends to the name without a separator, giving noise1.wava beside the noise file.
    EXPECT_FALSE(fileExists(fs::path(file()) += "a")) << "the copy must be deleted";

    auto out = readFile(file()).value();
    // Each 8-bit sample becomes two 16-bit ones, 4 bytes: 44 + 4 * 1234 = 4980.
    ASSERT_EQ(out.size(), 44 + 4 * in.size());
    auto header = parseWaveHeader(out.data(), out.size());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->format, (WaveFormat{1, 1, 22050, 44100, 2, 16}));
    EXPECT_EQ(header->dataLength, static_cast<std::int64_t>(4 * in.size()));
    EXPECT_EQ(ByteReader(out.data() + 40, 4).u32(), 4 * in.size());
    auto s = pcmSamples(out.data() + 44, out.size() - 44);
    ASSERT_EQ(s.size(), 2 * in.size());
    // 128 is silence in unsigned 8-bit sound, so the first midpoint lies between silence and the
    // first sample. That sample is 0, which gives (128 + 0 - 256) * kNoiseGain / 2, or -64 *
    // kNoiseGain.
    int prev = 128;
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(s[2 * i + 1], (in[i] - 128) * kNoiseGain) << i;
        EXPECT_EQ(s[2 * i], (prev + in[i] - 256) * kNoiseGain / 2) << i;
        EXPECT_EQ(s[2 * i], (s[2 * i + 1] + (i ? s[2 * i - 1] : 0)) / 2) << "midpoint on the same scale, " << i;
        prev = in[i];
    }
    // The extremes come from the inputs 255 and 0, less 128. A wrap in 16 bits would show up here.
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 127 * kNoiseGain);
    EXPECT_EQ(*std::min_element(s.begin(), s.end()), -128 * kNoiseGain);
}

TEST_F(NoiseConvertTest, OtherFormatsAreLeftAsTheyWere) {
    Bytes samples(800, 0x40);
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"16-bit 11025", wave8(11025, 1, 16, samples)},
        {"8-bit 22050", wave8(22050, 1, 8, samples)},
        {"8-bit stereo", wave8(11025, 2, 8, samples)},
        {"shorter than a header", Bytes(30, 1)},
    };
    for (const Case& c : cases) {
        writeFile(file(), c.bytes);
        EXPECT_EQ(ConvertNoiseWave(file()), NoiseConversion::LeftAsItWas) << c.name;
        EXPECT_EQ(readFile(file()).value(), c.bytes) << c.name;
        EXPECT_FALSE(fileExists(fs::path(file()) += "a")) << c.name;
    }
    // A missing file is reported as a failure, apart from a file that was read and needs no
    // change.
    EXPECT_EQ(ConvertNoiseWave(fs::path(file()) += ".missing"), NoiseConversion::Failed);
}

// Bytes behind the data chunk (a LIST chunk) are not taken for samples.
TEST_F(NoiseConvertTest, OnlyTheDataChunkIsConverted) {
    Bytes in(300, 200);
    Bytes file8 = wave8(11025, 1, 8, in);
    // A whole chunk of 12 bytes: name, little-endian length 4 and four bytes of content.
    Bytes tail = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'a', 'b', 'c', 'd'};
    file8.insert(file8.end(), tail.begin(), tail.end());
    writeFile(file(), file8);
    EXPECT_EQ(ConvertNoiseWave(file()), NoiseConversion::Converted);
    auto out = readFile(file()).value();
    // 300 samples give 1200 bytes. Taking the tail for samples would give 4 * 312 = 1248.
    EXPECT_EQ(ByteReader(out.data() + 40, 4).u32(), 4 * in.size());
}

}  // namespace
}  // namespace zelk
