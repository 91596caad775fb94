// The interface resource pack: directory, pictures, copies, and a missing pack.
#include <gtest/gtest.h>

#include "BookListFixtures.h"
#include "library/ResourcePack.h"

namespace zelk {
namespace {

using test::ScratchDataDir;

// Each item sits at the index of its pair. The slots left unassigned stay empty and serve as the
// empty pairs of the tests. The two pictures differ in size, so a mixed-up index shows in the size
// checks.
std::vector<Bytes> packItems() {
    std::vector<Bytes> items(11);
    items[PackStartBackground] = test::smallJpeg(40, 30);
    items[PackTallLayout + PackStudyBackground] = test::smallJpeg(8, 50);
    items[PackNoise] = Bytes(5000, 0x11);
    items[PackIntroSound] = Bytes{0xff, 0xfb, 0x90, 0x00};
    return items;
}

TEST(ResourcePack, MissingOrShortPackIsAllZero) {
    ScratchDataDir dir;
    fs::path packFile = dir / "lib/DefaultTitle.zelk";
    // The first round has no file, the second one that is too short. Its bytes are 0x40 rather
    // than zero, so a partly accepted directory would show up as non-zero ranges.
    for (bool exists : {false, true}) {
        if (exists) {
            ASSERT_TRUE(writeFile(packFile, Bytes(887, 0x40)));  // one byte short of the directory
        }
        ResourcePack pack;
        EXPECT_FALSE(pack.open(packFile));
        for (int pair = 0; pair < kResourcePackPairs; ++pair) {
            EXPECT_EQ(pack.range(pair).offset, 0u);
            EXPECT_EQ(pack.range(pair).size, 0u);
        }
        QImage image;
        EXPECT_FALSE(pack.loadPicture(PackStartBackground, image));
        EXPECT_TRUE(image.isNull());
        EXPECT_FALSE(extractNoiseIfMissing(dir.appDir(), pack));
        EXPECT_FALSE(fileExists(dir / "Noise/noise.zelk"));
    }
}

TEST(ResourcePack, WriterAndReaderAgree) {
    ScratchDataDir dir;
    const std::vector<Bytes> items = packItems();
    fs::path packFile = dir / "lib/DefaultTitle.zelk";
    ASSERT_TRUE(writeFile(packFile, ResourcePack::write(items)));
    ResourcePack pack;
    ASSERT_TRUE(pack.open(packFile));
    EXPECT_EQ(pack.range(PackStartBackground).offset, kResourcePackDirectorySize);
    for (int pair = 0; pair < 11; ++pair) {
        EXPECT_EQ(pack.range(pair).size, items[static_cast<std::size_t>(pair)].size()) << pair;
        const Bytes& item = items[static_cast<std::size_t>(pair)];
        // For an empty pair only the size of zero is checked, not what read returns.
        if (!item.empty()) {
            EXPECT_EQ(pack.read(pair), item) << pair;
        }
    }
    EXPECT_EQ(pack.range(-1).size, 0u);
    EXPECT_EQ(pack.range(kResourcePackPairs).size, 0u);

    // The same image is passed to each load below, so the size check after a failed load proves
    // that the earlier picture survived.
    QImage image;
    ASSERT_TRUE(pack.loadPicture(PackStartBackground, image));
    EXPECT_EQ(image.size(), QSize(40, 30));
    ASSERT_TRUE(pack.loadPicture(PackTallLayout + PackStudyBackground, image));
    EXPECT_EQ(image.size(), QSize(8, 50));
    EXPECT_FALSE(pack.loadPicture(PackToolPanel, image));  // empty pair: image unchanged
    EXPECT_EQ(image.size(), QSize(8, 50));
    EXPECT_FALSE(pack.loadPicture(PackNoise, image));  // not a JPEG

    fs::path intro = dir / "temp/intro.mp3";
    ASSERT_TRUE(pack.copyToFile(PackIntroSound, intro));
    EXPECT_EQ(readFile(intro), items[PackIntroSound]);
    // An empty pair must fail without creating the target, or an empty file would be left behind.
    EXPECT_FALSE(pack.copyToFile(PackIntroPicture, dir / "temp/none.jpg"));
    EXPECT_FALSE(fileExists(dir / "temp/none.jpg"));
}

TEST(ResourcePack, NoiseIsExtractedOnlyWhenMissing) {
    ScratchDataDir dir;
    ResourcePack pack = ResourcePack::fromBytes(ResourcePack::write(packItems()));
    ASSERT_TRUE(extractNoiseIfMissing(dir.appDir(), pack));
    EXPECT_EQ(readFile(dir / "Noise/noise.zelk"), Bytes(5000, 0x11));
    // A single byte 9 takes the place of the noise. The second extraction succeeds without
    // touching it: true means that the file is there, not that it was written.
    ASSERT_TRUE(writeFile(dir / "Noise/noise.zelk", Bytes{9}));
    ASSERT_TRUE(extractNoiseIfMissing(dir.appDir(), pack));
    EXPECT_EQ(readFile(dir / "Noise/noise.zelk"), Bytes{9});
}

TEST(ResourcePack, PairsOutsideThePackGiveNothing) {
    Bytes data = ResourcePack::write(packItems());
    const auto size = static_cast<std::uint32_t>(data.size());
    struct Case {
        const char* what;
        std::uint32_t offset, size;
    };
    // The end, offset plus size, decides. size - 10 plus 11 ends at size + 1, one byte too far.
    // 0xfffffff0 + 0x20 wraps to 0x10 in 32 bits, which would look like a place inside the pack.
    const Case cases[] = {{"runs past the end", size - 10, 11},
                          {"starts past the end", size + 1, 1},
                          {"wraps around", 0xfffffff0u, 0x20},
                          {"whole file plus one", 0, size + 1}};
    for (const Case& c : cases) {
        Bytes damaged = data;
        ByteWriter w;
        w.u32(c.offset);
        w.u32(c.size);
        // A directory pair is eight bytes, offset then size, so this replaces the noise pair and
        // leaves the others alone.
        std::copy(w.data().begin(), w.data().end(), damaged.begin() + 8 * PackNoise);
        ResourcePack pack = ResourcePack::fromBytes(damaged);
        EXPECT_FALSE(pack.read(PackNoise)) << c.what;
        QImage image;
        EXPECT_FALSE(pack.loadPicture(PackNoise, image)) << c.what;
    }
    // The last byte of the pack is still inside.
    Bytes edge = data;
    ByteWriter w;
    // size - 1 plus 1 equals size, the highest end that is still allowed.
    w.u32(size - 1);
    w.u32(1);
    std::copy(w.data().begin(), w.data().end(), edge.begin() + 8 * PackNoise);
    EXPECT_EQ(ResourcePack::fromBytes(edge).read(PackNoise), Bytes{data.back()});
}

}  // namespace
}  // namespace zelk
