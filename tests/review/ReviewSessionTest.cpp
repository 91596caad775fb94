// A review session's order (lessons once each, sentences in text order,
// words after them), what it reports at the end, and the statistics'
// calendar, shades and lesson lines.
#include <gtest/gtest.h>

#include "common/DateTime.h"
#include "review/ReviewSession.h"
#include "review/StudyStatistics.h"

using namespace zelk;

namespace {

struct SessionFixture : ::testing::Test {
    FsrsModel model{[] {
        FsrsParameters p;
        p.fuzz = false;
        return p;
    }()};
    ReviewScheduler scheduler{model};
    ReviewDeck deck;
    DateTime day1 = encodeDateTime(2027, 1, 4, 9, 0, 0);  // a Monday
    DateTime day2 = encodeDateTime(2027, 1, 5, 8, 0, 0);

    void study(const ReviewItemKey& key, Grade g, DateTime when) { deck.record(key, g, when, scheduler); }
};

TEST_F(SessionFixture, SentencesComeLessonByLessonInTextOrderAndTheWordsAfterThem) {
    // Studied out of order: a word first, lesson 9 before lesson 2, sentence 5 before 1.
    study(ReviewItemKey::wordOf(7, "apple"), Grade::Good, day1);
    study(ReviewItemKey::sentenceOf(9, 5), Grade::Good, day1);
    study(ReviewItemKey::sentenceOf(2, 3), Grade::Good, day1);
    study(ReviewItemKey::wordOf(7, "pear"), Grade::Good, day1);
    study(ReviewItemKey::sentenceOf(9, 1), Grade::Good, day1);
    const ReviewSession session(deck, deck.dueToday(day2), day2);
    ASSERT_EQ(session.count(), 5);
    std::vector<ReviewItemKey> order = session.items();
    // The lessons in the order their first due sentence fell due (dueToday
    // gives the earliest first: all were due ten minutes after day1).
    EXPECT_EQ(order[0].kind, ItemKind::Sentence);
    EXPECT_EQ(order[1].owner, order[0].owner);
    EXPECT_LT(order[0].sentence, order[1].sentence);
    EXPECT_EQ(order[2], ReviewItemKey::sentenceOf(2, 3));
    EXPECT_EQ(order[3].kind, ItemKind::Word);
    EXPECT_EQ(order[4].kind, ItemKind::Word);
}

TEST_F(SessionFixture, TheSummaryCountsWhatWasDoneItsGradesAndTheNextReview) {
    const ReviewItemKey s1 = ReviewItemKey::sentenceOf(2, 1), s2 = ReviewItemKey::sentenceOf(2, 2),
                        w = ReviewItemKey::wordOf(7, "apple");
    for (const auto& k : {s1, s2, w}) study(k, Grade::Good, day1);
    ReviewSession session(deck, deck.dueToday(day2), day2);
    ASSERT_EQ(session.count(), 3);
    // Sentence 1 taken badly, sentence 2 could not be asked, the word right.
    study(session.current(), Grade::Again, day2);
    session.done();
    session.skip();
    study(session.current(), Grade::Easy, day2 + 0.001);
    session.done();
    EXPECT_TRUE(session.finished());
    const ReviewSummary sum = session.summary(deck, day2 + 0.002);
    EXPECT_EQ(sum.sentences, 1);
    EXPECT_EQ(sum.words, 1);
    EXPECT_EQ(sum.skipped, 1);
    EXPECT_EQ(sum.again, 1);
    EXPECT_EQ(sum.easy, 1);
    EXPECT_EQ(sum.good + sum.hard, 0);
    // The skipped sentence is still due: the next review is today.
    EXPECT_LE(sum.nextReview, day2 + 0.002);
    const std::string text = reviewSummaryText(sum, day2 + 0.002);
    EXPECT_NE(text.find("本次复习了 1 个句子、1 个单词（跳过 1 项）"), std::string::npos) << text;
    EXPECT_NE(text.find("忘记 1，困难 0，良好 0，容易 1"), std::string::npos) << text;
    EXPECT_NE(text.find("下次复习：2027-01-05（今天 08:02）"), std::string::npos) << text;
}

TEST_F(SessionFixture, TheNextReviewIsNamedByItsDayFromToday) {
    struct Case {
        double daysAhead;
        const char* says;
    };
    const DateTime now = encodeDateTime(2027, 1, 5, 22, 0, 0);
    for (const Case c : {Case{0.05, "2027-01-05（今天 23:12）"}, Case{0.2, "2027-01-06（明天）"},
                         Case{3, "2027-01-08（3 天后）"}}) {
        ReviewSummary s;
        s.nextReview = now + c.daysAhead;
        s.dueThatDay = 4;
        const std::string text = reviewSummaryText(s, now);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_NE(text.find("到期 4 项"), std::string::npos) << text;
    }
    EXPECT_NE(reviewSummaryText(ReviewSummary{}, now).find("目前没有安排复习"), std::string::npos);
    // A moment a hair before midnight is still that day's last minute.
    EXPECT_EQ(reviewTimeText(encodeDate(2027, 1, 6) - 1e-9), "23:59");
}

TEST_F(SessionFixture, TheCalendarEndsWithTheWeekOfTodayAndShadesByMinutes) {
    deck.addStudySeconds(day1, 25 * 60);
    deck.addStudySeconds(day2, 5 * 60);
    deck.addStudySeconds(day2 - 90, 60 * 60);  // before the twelve weeks
    const StudyCalendar c = studyCalendar(deck, day2 + 0.1);
    EXPECT_EQ(c.minutes.size(), 7u * kHeatMapWeeks);
    EXPECT_EQ(dayOfWeek(c.firstDay), 1) << "columns start on Monday";
    const int today = c.today - c.firstDay;
    EXPECT_EQ(StudyCalendar::column(today), kHeatMapWeeks - 1);
    EXPECT_EQ(StudyCalendar::row(today), 1);  // Tuesday
    EXPECT_DOUBLE_EQ(c.minutes[static_cast<std::size_t>(today)], 5);
    EXPECT_DOUBLE_EQ(c.minutes[static_cast<std::size_t>(today - 1)], 25);
    EXPECT_EQ(c.daysStudied, 2);
    EXPECT_DOUBLE_EQ(c.totalMinutes, 30);
    struct Shade {
        double minutes;
        int level;
    };
    for (const Shade s : {Shade{0, 0}, Shade{0.5, 1}, Shade{9.9, 1}, Shade{10, 2}, Shade{39, 3}, Shade{40, 4}, Shade{500, 4}})
        EXPECT_EQ(heatLevel(s.minutes), s.level) << s.minutes;
}

TEST_F(SessionFixture, LessonLinesComeMostRecentFirstAndTheForecastCountsTheDue) {
    deck.snapshotLesson(day1, 2, 10, 50);
    deck.snapshotLesson(day1, 3, 5, 40);
    deck.snapshotLesson(day2, 2, 20, 60);
    deck.snapshotLesson(day2 + 3, 3, 9, 70);
    const auto series = lessonSeries(deck, 1);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].lessonId, 3);
    EXPECT_EQ(series[0].points.size(), 2u);
    EXPECT_EQ(lessonSeries(deck, 10).size(), 2u);

    study(ReviewItemKey::sentenceOf(2, 1), Grade::Good, day1);
    study(ReviewItemKey::wordOf(7, "apple"), Grade::Easy, day1);
    const auto forecast = reviewForecast(deck, day2);
    ASSERT_EQ(forecast.size(), static_cast<std::size_t>(kForecastDays));
    EXPECT_EQ(forecast[0], 1);  // the sentence's step, overdue
    int total = 0;
    for (int n : forecast) total += n;
    EXPECT_EQ(total, 2);
}

}  // namespace
