// A learner's day through the service: study, save, start again the next
// day and find what is due, with an injected clock and random source.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "common/Files.h"
#include "review/ReviewService.h"

using namespace zelk;

namespace {

// Checks the review service from outside: takes, words and study time go in, and the due lists,
// forecast and saved file come out. A restart is played by building a second service on the same
// path, so what it knows must come through load() from that file. FixedRandom answers with the
// middle of the range, which makes spread intervals repeat from run to run, and time moves only
// when a test advances the clock.
class FixedRandom final : public RandomSource {
public:
    int below(int n) override { return n / 2; }
};

// Members are built in the order written: file needs dir's path, so dir must stay first.
struct ServiceFixture : ::testing::Test {
    QTemporaryDir dir;
    fs::path file = fs::path(dir.path().toStdString()) / "review.dat";
    FakeClock clock{encodeDateTime(2026, 9, 1, 19, 30, 0)};
    FixedRandom random;
};

}  // namespace

TEST_F(ServiceFixture, StudiedTodayIsDueTomorrowAfterARestart) {
    {
        ReviewService service(file, clock, random);
        EXPECT_TRUE(service.load());
        EXPECT_EQ(service.recordTake(1201, 1, 95), Recorded::Entered);   // easy: days away
        EXPECT_EQ(service.recordTake(1201, 2, 40), Recorded::Entered);   // again: a minute
        EXPECT_EQ(service.recordFirstTry(1201, 3, true), Recorded::Entered);
        EXPECT_EQ(service.recordWord(42, "apple", WordDrillKind::Meaning, false, 2), Recorded::Entered);
        service.addStudySeconds(600);
        // Sentences 2 and 3 and the word are due within the day; sentence 1, answered as easy, is
        // not.
        EXPECT_EQ(service.dueToday().size(), 3u);
        EXPECT_EQ(service.dueSentences(1201), std::vector<int>({2, 3}));
        clock.advanceSeconds(20);
        EXPECT_EQ(service.recordTake(1201, 2, 100), Recorded::NotDue);  // its minute has not passed
        ASSERT_TRUE(service.save());
    }
    clock.advanceDays(1);
    ReviewService next(file, clock, random);
    ASSERT_TRUE(next.load());
    EXPECT_EQ(next.deck().items().size(), 4u);
    EXPECT_EQ(next.dueToday().size(), 3u);
    EXPECT_EQ(next.recordTake(1201, 2, 80), Recorded::Reviewed);
    EXPECT_EQ(next.dueToday().size(), 2u);
    auto forecast = next.dueForecast();
    ASSERT_EQ(forecast.size(), 30u);
    int total = 0;
    for (int n : forecast) total += n;
    // Each of the four items is counted on one day of the thirty.
    EXPECT_EQ(total, 4);
    const auto yesterday = static_cast<std::int32_t>(std::floor(clock.now())) - 1;
    // 600 seconds are 10 minutes, booked on the day before the clock was advanced.
    EXPECT_DOUBLE_EQ(next.deck().minutesPerDay(yesterday, yesterday)[0], 10);
}

TEST_F(ServiceFixture, NothingChangedWritesNothingAndRetentionIsKept) {
    ReviewService service(file, clock, random);
    service.load();
    ASSERT_TRUE(service.save());
    EXPECT_FALSE(fileExists(file));
    service.setRetention(0.85);
    ASSERT_TRUE(service.save());
    ReviewService again(file, clock, random);
    again.load();
    EXPECT_DOUBLE_EQ(again.retention(), 0.85);
    // A lower retention gives longer intervals than the default does.
    again.recordTake(7, 1, 95);
    // A second path keeps this service away from the saved 0.85.
    ReviewService plain(fs::path(file).replace_filename("other.dat"), clock, random);
    plain.recordTake(7, 1, 95);
    clock.advanceDays(9);
    again.recordTake(7, 1, 95);
    plain.recordTake(7, 1, 95);
    // Each deck holds one item, so index 0 is the same sentence in both.
    EXPECT_GT(again.deck().items()[0].card.scheduledDays, plain.deck().items()[0].card.scheduledDays);
}

TEST_F(ServiceFixture, DamagedFileReportsAndStartsEmpty) {
    // Four bytes end inside the file's eleven-byte magic.
    ASSERT_TRUE(writeFile(file, Bytes{'z', 'e', 'l', 'k'}));
    ReviewService service(file, clock, random);
    EXPECT_FALSE(service.load());
    EXPECT_FALSE(service.error().empty());
    EXPECT_TRUE(service.deck().items().empty());
    EXPECT_TRUE(fileExists(fs::path(file) += ".damaged"));
}
