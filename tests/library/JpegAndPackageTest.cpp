// The JPEG codec shared by all pictures, and the package header and trailer check.
#include <gtest/gtest.h>

#include "LessonFixtures.h"
#include "library/PackageFile.h"

namespace zelk::lessontest {
namespace {

TEST(Jpeg, RoundTripKeepsSizeAndColour) {
    // The image is split at x = 32. The samples at x = 8 and x = 56 lie well inside their halves,
    // where the compression of the edge does not reach them.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 48; ++y) image.setPixel(x, y, qRgb(10, 220, 30));
    auto jpeg = encodeJpeg(image, 95);
    ASSERT_TRUE(jpeg);
    QImage back = decodeJpeg(*jpeg);
    ASSERT_EQ(back.size(), image.size());
    EXPECT_EQ(back.format(), QImage::Format_RGB32);
    // Lossy: a few levels of difference away from the colour edge.
    QColor left(back.pixel(8, 20)), right(back.pixel(56, 20));
    EXPECT_NEAR(left.red(), 10, 6);
    EXPECT_NEAR(left.green(), 220, 6);
    EXPECT_NEAR(right.red(), 200, 6);
    EXPECT_NEAR(right.blue(), 90, 6);
}

TEST(Jpeg, QualityChangesTheSize) {
    QImage image(128, 128, QImage::Format_RGB32);
    // The colours change from pixel to pixel, because a plain area compresses well at every
    // quality and would hide the difference that the size check looks for.
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) image.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, (x * y) & 255));
    auto low = encodeJpeg(image, 10), high = encodeJpeg(image, 95);
    ASSERT_TRUE(low && high);
    EXPECT_LT(low->size() * 2, high->size());
    EXPECT_TRUE(encodeJpeg(image, 0));    // clamped to 1
    EXPECT_TRUE(encodeJpeg(image, 500));  // clamped to 100
    // A null image has no pixels to encode, so the result is empty, while a quality out of range
    // is merely clamped.
    EXPECT_FALSE(encodeJpeg(QImage()));
}

TEST(Jpeg, GreyImagesDecode) {
    QImage grey(20, 10, QImage::Format_Grayscale8);
    grey.fill(128);
    // The source has one grey channel, and the decoded pixels are read back through qGray as
    // ordinary colours.
    QImage back = decodeJpeg(*encodeJpeg(grey));
    ASSERT_EQ(back.size(), QSize(20, 10));
    EXPECT_NEAR(qGray(back.pixel(5, 5)), 128, 3);
}

TEST(Jpeg, DamagedDataGivesANullImage) {
    Bytes good = jpegOf(40, 40);
    std::string why;
    EXPECT_TRUE(decodeJpeg(Bytes{}, &why).isNull());
    EXPECT_TRUE(decodeJpeg(Bytes{0xFF, 0xD8}, &why).isNull());
    Bytes text(100, 'x');
    EXPECT_TRUE(decodeJpeg(text, &why).isNull());
    EXPECT_FALSE(why.empty());
    // Every truncation either decodes to the full size (libjpeg pads the
    // missing rows) or fails; it never reads beyond the buffer.
    for (std::size_t n = 2; n < good.size(); n += 7) {
        QImage img = decodeJpeg(std::span<const std::uint8_t>(good.data(), n));
        if (!img.isNull()) {
            EXPECT_EQ(img.size(), QSize(40, 40));
        }
    }
}

TEST(Jpeg, HugeClaimedSizeIsRefused) {
    Bytes jpeg = jpegOf(16, 16);
    // SOF0 marker: FF C0, length(2), precision(1), height(2), width(2), big-endian.
    bool patched = false;
    // The first FF C0 pair marks the frame header. Bytes i + 5 to i + 8 hold height and width, and
    // 4E 20 is 20000. The loop condition keeps all the patched bytes inside the buffer.
    for (std::size_t i = 0; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = 0x4E, jpeg[i + 6] = 0x20, jpeg[i + 7] = 0x4E, jpeg[i + 8] = 0x20;  // 20000 x 20000
            patched = true;
            break;
        }
    }
    // If no such marker were found, the picture would decode normally and the failure below would
    // point at the wrong cause.
    ASSERT_TRUE(patched);
    std::string why;
    EXPECT_TRUE(decodeJpeg(jpeg, &why).isNull());
    EXPECT_EQ(why, "picture size out of range");
}

// The header is found by counting stars, not at a fixed place. Straight after the tenth come the
// trailer offset, the audio length and four closing stars, four bytes each.
TEST(Package, HeaderFieldsFollowTheTenthStar) {
    Bytes head(1024, ' ');
    std::size_t at = 990;  // the run ends at byte 999, the last one scanned
    for (int i = 0; i < 10; ++i) head[at + static_cast<std::size_t>(i)] = '*';
    putU32(head, 1000, 123456);
    putU32(head, 1004, 7777);
    std::memcpy(head.data() + 1008, "****", 4);
    auto h = parsePackageHeader(head);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->fieldsPos, 1000u);
    EXPECT_EQ(h->trailerOffset, 123456);
    EXPECT_EQ(h->audioLength, 7777);
    EXPECT_TRUE(h->closingStars);

    Bytes late(1024, ' ');
    for (int i = 0; i < 10; ++i) late[991 + static_cast<std::size_t>(i)] = '*';  // tenth star at byte 1000
    EXPECT_FALSE(parsePackageHeader(late));
    Bytes nine(1024, ' ');
    for (int i = 0; i < 9; ++i) nine[100 + static_cast<std::size_t>(i)] = '*';
    EXPECT_FALSE(parsePackageHeader(nine));
    // The same bytes that passed above are refused when one is cut off, since the header needs the
    // full 1024.
    EXPECT_FALSE(parsePackageHeader(std::span<const std::uint8_t>(head.data(), 1023)));

    // A longer run: the fields start inside it, right after the tenth star.
    Bytes longer(1024, ' ');
    // The stars fill bytes 10 to 23, and the tenth is byte 19. The fields therefore start at 20,
    // where the four remaining stars (0x2A each) are read as the trailer offset.
    for (int i = 0; i < 14; ++i) longer[10 + static_cast<std::size_t>(i)] = '*';
    auto l = parsePackageHeader(longer);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->fieldsPos, 20u);
    EXPECT_EQ(l->trailerOffset, 0x2A2A2A2A);
}

TEST(Package, BuiltPackagePassesTheCheckAndKeepsTheTrailerBytes) {
    Bytes data = buildLessonDataFile(makeDataFile({makeLesson(5, 2), makeLesson(6, 1)}, 3000));
    Bytes mp3(777, 0x55);
    auto package = buildPackage(data, mp3);
    ASSERT_TRUE(package);
    MemorySource src(*package);
    std::string why;
    auto info = checkPackage(src, &why);
    ASSERT_TRUE(info) << why;
    // The compressed audio follows the 1024 header bytes, so the trailer begins behind its 777
    // bytes. audioLength, in contrast, is the 6000 bytes of the decoded audio.
    EXPECT_EQ(info->header.trailerOffset, 1024 + 777);
    EXPECT_EQ(info->header.audioLength, 6000);
    EXPECT_TRUE(info->header.closingStars);
    ASSERT_TRUE(info->library);
    EXPECT_EQ(info->library->lessonCount, 2);
    ASSERT_EQ(info->lessons.size(), 2u);
    EXPECT_EQ(info->lessons[1].lessonId, 6);
    // What the conversion rebuilds: the decoded audio then the trailer.
    Bytes trailer(package->begin() + info->header.trailerOffset, package->end());
    // In the data file the trailer lies behind 44 header bytes and 6000 audio bytes. Equality
    // there means the package carries it over byte for byte.
    EXPECT_TRUE(std::equal(trailer.begin(), trailer.end(), data.begin() + 44 + 6000));
}

TEST(Package, FailedChecks) {
    Bytes data = buildLessonDataFile(makeDataFile({makeLesson(5, 1)}, 1000));
    const Bytes good = *buildPackage(data, Bytes(100, 1));
    // The star run begins at byte 64 and is ten long, which puts the trailer offset at byte 74,
    // where the cases below overwrite it.
    const std::size_t fields = 64 + 10;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    // With 100 bytes of audio the trailer starts at 1124. Its mark count is at 512, followed by
    // the marks of four bytes each, so 11 marks put the signature behind 516 + 44. Cutting the
    // trailer to 300 bytes removes the count itself, and 0x80000000 is negative when read as a
    // signed number.
    const std::vector<Case> cases = {
        {"shorter than 1024", [](Bytes& b) { b.resize(1000); }},
        {"no stars", [](Bytes& b) { std::fill(b.begin(), b.begin() + 1000, ' '); }},
        {"negative TrailerOffset", [&](Bytes& b) { putU32(b, fields, 0xFFFFFF00u); }},
        {"TrailerOffset beyond the end", [&](Bytes& b) { putU32(b, fields, static_cast<std::uint32_t>(b.size() + 1)); }},
        {"trailer cut before MarkCount", [&](Bytes& b) { b.resize(1024 + 100 + 300); }},
        {"MarkCount past the end", [&](Bytes& b) { putU32(b, 1024 + 100 + 512, 0x10000000); }},
        {"negative MarkCount", [&](Bytes& b) { putU32(b, 1024 + 100 + 512, 0x80000000u); }},
        {"signature differs", [&](Bytes& b) { b[1024 + 100 + 516 + 4 * 11 + 3] ^= 0x40; }},
    };
    // The undamaged package has to pass first; otherwise each row below would fail for a reason of
    // its own and prove nothing about the damage.
    ASSERT_TRUE(checkPackage(MemorySource(good)));
    ASSERT_EQ(readDataFileTrailer(MemorySource(data))->markCount, 11);  // the offsets used above
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The damage is done to a copy, so every row has exactly one defect.
        Bytes b = good;
        c.damage(b);
        std::string why;
        EXPECT_FALSE(checkPackage(MemorySource(b), &why));
        EXPECT_FALSE(why.empty());
    }
}

}  // namespace
}  // namespace zelk::lessontest
