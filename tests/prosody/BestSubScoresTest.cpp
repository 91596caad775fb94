// The file of the learner's best sub-scores: round trip, each sub-score kept
// on its own, damaged and missing files, and a save that never leaves half a file.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "common/Files.h"
#include "prosody/BestSubScores.h"

namespace zelk::prosody {
namespace {

struct TempFolder {
    QTemporaryDir dir;
    std::filesystem::path file(const char* name) const { return std::filesystem::path(dir.path().toStdString()) / name; }
};

TEST(BestSubScores, EachSubScoreKeepsItsOwnBestAndSurvivesASave) {
    BestSubScoreFile f;
    EXPECT_TRUE(f.offer(-7, 3, 40, 80, 10));
    EXPECT_TRUE(f.offer(-7, 3, 60, 20, 10));   // intonation rose
    EXPECT_FALSE(f.offer(-7, 3, 50, 70, 5));   // nothing rose
    EXPECT_TRUE(f.offer(12, 800, 150, -4, 99)); // clamped to 0..100
    EXPECT_EQ(f.best(-7, 3), (BestSubScores{60, 80, 10}));
    EXPECT_EQ(f.best(12, 800), (BestSubScores{100, 0, 99}));
    EXPECT_EQ(f.best(12, 1), BestSubScores{});

    TempFolder t;
    ASSERT_TRUE(f.save(t.file("user.prosody")));
    EXPECT_FALSE(fileExists(t.file("user.prosody.part")));
    BestSubScoreFile g;
    EXPECT_EQ(g.load(t.file("user.prosody")), BestSubScoreFile::Load::Loaded);
    EXPECT_EQ(g.size(), 2u);
    EXPECT_EQ(g.best(-7, 3), (BestSubScores{60, 80, 10}));
    EXPECT_EQ(g.best(12, 800), (BestSubScores{100, 0, 99}));
    EXPECT_EQ(fileSizeOf(t.file("user.prosody")), 16 + 2 * 9);
}

TEST(BestSubScores, MissingAndDamagedFiles) {
    TempFolder t;
    BestSubScoreFile f;
    EXPECT_EQ(f.load(t.file("none")), BestSubScoreFile::Load::Missing);
    f.offer(1, 1, 10, 20, 30);
    f.offer(1, 2, 11, 21, 31);
    Bytes good = f.serialise();

    struct Case {
        const char* name;
        Bytes data;
        std::size_t kept;
    };
    Bytes badMagic = good;
    badMagic[0] = 'X';
    Bytes newerVersion = good;
    newerVersion[8] = 2;
    Bytes cut = good;
    cut.resize(cut.size() - 3);  // the second record incomplete
    Bytes overHundred = good;
    overHundred[16 + 9 + 6] = 101;
    const Case cases[] = {{"bad magic", badMagic, 0},      {"newer version", newerVersion, 0},
                          {"cut record", cut, 1},          {"value above 100", overHundred, 1},
                          {"header only", Bytes(good.begin(), good.begin() + 10), 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(t.file("damaged"), c.data));
        BestSubScoreFile g;
        EXPECT_EQ(g.load(t.file("damaged")), BestSubScoreFile::Load::Damaged) << c.name;
        EXPECT_EQ(g.size(), c.kept) << c.name;
        // What was kept is saved into a sound file.
        ASSERT_TRUE(g.save(t.file("damaged")));
        BestSubScoreFile h;
        EXPECT_EQ(h.load(t.file("damaged")), BestSubScoreFile::Load::Loaded) << c.name;
        EXPECT_EQ(h.size(), c.kept) << c.name;
    }
}

TEST(BestSubScores, AFailedSaveLeavesTheOldFile) {
    TempFolder t;
    BestSubScoreFile f;
    f.offer(5, 1, 70, 70, 70);
    ASSERT_TRUE(f.save(t.file("user.prosody")));
    EXPECT_FALSE(f.save(t.file("no-such-folder") / "user.prosody"));
    // A folder in the file's place cannot be replaced: the save fails, the folder stays.
    std::filesystem::create_directory(t.file("blocked"));
    std::filesystem::create_directory(t.file("blocked") / "x");
    EXPECT_FALSE(f.save(t.file("blocked")));
    BestSubScoreFile g;
    EXPECT_EQ(g.load(t.file("user.prosody")), BestSubScoreFile::Load::Loaded);
    EXPECT_EQ(g.best(5, 1), (BestSubScores{70, 70, 70}));
}

}  // namespace
}  // namespace zelk::prosody
