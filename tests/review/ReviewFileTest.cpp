// The review file: what is saved reads back the same, damaged files are
// refused with a reason and kept aside, saves never leave half a file.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

#include "common/Bytes.h"
#include "common/DateTime.h"
#include "common/Files.h"
#include "review/ReviewFile.h"

using namespace zelk;

namespace {

ReviewDeck sampleDeck() {
    FsrsModel model;
    ReviewScheduler scheduler(model);
    ReviewDeck deck;
    deck.setRetention(0.93);
    DateTime t = encodeDateTime(2026, 7, 1, 10, 0, 0);
    deck.record(ReviewItemKey::sentenceOf(-5, 12), Grade::Good, t, scheduler);
    deck.record(ReviewItemKey::wordOf(9, "\xc4\xe3\xba\xc3 hello"), Grade::Easy, t, scheduler);
    deck.record(ReviewItemKey::sentenceOf(-5, 12), Grade::Good, t + 0.01, scheduler);
    deck.addStudySeconds(t, 125);
    deck.snapshotLesson(t, -5, 12, 80);
    return deck;
}

// Offsets in the sample's image: 11 magic + 2 version + 8 retention + 4 count.
constexpr std::size_t kFirstItem = 25;

}  // namespace

TEST(ReviewFile, RoundTrip) {
    ReviewDeck deck = sampleDeck();
    Bytes image = encodeReviewDeck(deck);
    std::string why;
    auto back = decodeReviewDeck(image, &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->items(), deck.items());
    EXPECT_EQ(back->log(), deck.log());
    EXPECT_EQ(back->studyDays(), deck.studyDays());
    EXPECT_EQ(back->snapshots(), deck.snapshots());
    EXPECT_DOUBLE_EQ(back->retention(), 0.93);
    EXPECT_EQ(back->find(ReviewItemKey::wordOf(9, "\xc4\xe3\xba\xc3 hello")), 1);
    EXPECT_EQ(encodeReviewDeck(*back), image);
    EXPECT_TRUE(decodeReviewDeck(encodeReviewDeck(ReviewDeck{})));
}

TEST(ReviewFile, DamagedImagesAreRefusedWithAReason) {
    const Bytes good = encodeReviewDeck(sampleDeck());
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        const char* reason;
    } cases[] = {
        {"magic", [](Bytes& b) { b[0] = 'Z'; }, "magic"},
        {"newer version", [](Bytes& b) { b[11] = 3; }, "version"},
        {"version zero", [](Bytes& b) { b[11] = 0; }, "version"},
        {"a lesson's day twice", [](Bytes& b) {
             // The snapshot block at the end: one more copy of its last entry.
             b[b.size() - 15] += 1;
             const Bytes last(b.end() - 11, b.end());
             b.insert(b.end(), last.begin(), last.end());
         }, "two entries"},
        {"cut short", [](Bytes& b) { b.resize(b.size() - 3); }, ""},
        {"empty", [](Bytes& b) { b.clear(); }, ""},
        {"huge item count", [](Bytes& b) { b[21] = b[22] = b[23] = 0xff; }, "too many"},
        {"unknown kind", [](Bytes& b) { b[kFirstItem] = 7; }, "kind"},
        {"sentence zero", [](Bytes& b) { b[kFirstItem + 5] = 0; b[kFirstItem + 6] = 0; }, "sentence"},
        {"unknown state", [](Bytes& b) { b[kFirstItem + 8] = 9; }, "state"},
        {"stability not a number", [](Bytes& b) { for (int i = 0; i < 8; ++i) b[kFirstItem + 11 + i] = 0xff; }, "stability"},
        {"trailing bytes", [](Bytes& b) { b.push_back(0); }, "after the end"},
        {"duplicate key", [](Bytes& b) {
             // The word item becomes a second copy of the sentence item.
             std::size_t second = kFirstItem + 59;
             for (std::size_t i = 0; i < 8; ++i) b[second + i] = b[kFirstItem + i];
             b.erase(b.begin() + static_cast<long>(second + 8), b.begin() + static_cast<long>(second + 8 + 10));
         }, "same key"},
    };
    for (const auto& c : cases) {
        Bytes b = good;
        c.damage(b);
        std::string why;
        EXPECT_FALSE(decodeReviewDeck(b, &why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
}

// A file of the first version ends after the study days: it reads with no
// lesson history, and the next save writes the current version.
TEST(ReviewFile, AFileOfTheFirstVersionReadsWithoutLessonHistory) {
    ReviewDeck deck = sampleDeck();
    Bytes image = encodeReviewDeck(deck);
    image[11] = 1;
    image.resize(image.size() - 4 - 11);  // the snapshot count and its one entry
    std::string why;
    auto back = decodeReviewDeck(image, &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->items(), deck.items());
    EXPECT_EQ(back->studyDays(), deck.studyDays());
    EXPECT_TRUE(back->snapshots().empty());
    EXPECT_EQ(encodeReviewDeck(*back)[11], kReviewFileVersion);
    // Trailing snapshot bytes are not part of a first-version file.
    Bytes withTail = encodeReviewDeck(deck);
    withTail[11] = 1;
    EXPECT_FALSE(decodeReviewDeck(withTail, &why));
    EXPECT_NE(why.find("after the end"), std::string::npos) << why;
}

// One snapshot a lesson and day, the day's last values; a day without change adds none.
TEST(ReviewDeckHistory, ALessonKeepsItsValuesOfEachDayItChanged) {
    ReviewDeck deck;
    const DateTime day1 = encodeDateTime(2026, 7, 1, 9, 0, 0);
    EXPECT_TRUE(deck.snapshotLesson(day1, 3, 10, 60));
    EXPECT_TRUE(deck.snapshotLesson(day1 + 0.2, 3, 25, 70));    // same day: replaced
    EXPECT_FALSE(deck.snapshotLesson(day1 + 1, 3, 25, 70));     // no change the next day
    EXPECT_TRUE(deck.snapshotLesson(day1 + 1, 4, 5, 50));       // another lesson
    EXPECT_TRUE(deck.snapshotLesson(day1 + 2, 3, 40, 75));
    const auto history = deck.lessonHistory(3);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0], (LessonSnapshot{static_cast<std::int32_t>(day1), 3, 25, 70}));
    EXPECT_EQ(history[1], (LessonSnapshot{static_cast<std::int32_t>(day1) + 2, 3, 40, 75}));
    ASSERT_EQ(deck.snapshots().size(), 3u);
    EXPECT_EQ(deck.snapshots()[1].lessonId, 4);  // ascending by day
}

TEST(ReviewFile, LoadMissingEmptyAndDamagedKeptAside) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    fs::path file = fs::path(dir.path().toStdString()) / "review.dat";
    ReviewLoad none = loadReviewDeck(file);
    EXPECT_TRUE(none.error.empty());
    EXPECT_TRUE(none.deck.items().empty());

    ASSERT_TRUE(saveReviewDeck(file, sampleDeck()));
    EXPECT_FALSE(fileExists(fs::path(file) += ".part"));
    ReviewLoad loaded = loadReviewDeck(file);
    EXPECT_TRUE(loaded.error.empty());
    EXPECT_EQ(loaded.deck.items().size(), 2u);

    Bytes damaged = *readFile(file);
    damaged.resize(damaged.size() / 2);
    ASSERT_TRUE(writeFile(file, damaged));
    ReviewLoad bad = loadReviewDeck(file);
    EXPECT_FALSE(bad.error.empty());
    EXPECT_TRUE(bad.deck.items().empty());
    EXPECT_EQ(bad.keptDamagedCopy, fs::path(file) += ".damaged");
    EXPECT_EQ(readFile(bad.keptDamagedCopy), damaged);
    EXPECT_FALSE(fileExists(file));
}
