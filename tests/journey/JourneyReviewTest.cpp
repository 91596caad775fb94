// A learner's two days with the review schedule: on the first a lesson is
// studied (takes of a sentence from the microphone, a dictation answer, a
// word of the trainer); the next morning the start screen shows "今日复习 N"
// for exactly what was studied, the session takes each due sentence on the
// follow-reading screen and each due word on the trainer, grades them from
// what the learner did without asking for a grade, and ends with the dates
// of the next reviews; the statistics window draws the days studied and
// exports its picture.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <set>

#include "ClientJourney.h"
#include "app/ReviewHookup.h"
#include "app/StatisticsWindow.h"
#include "common/DateTime.h"
#include "common/Gbk.h"
#include "controls/SkinButton.h"
#include "modes/DictationScreen.h"
#include "modes/WordTrainerScreen.h"
#include "review/ReviewService.h"
#include "review/StudyStatistics.h"
#include "textdisplay/SubtitlePane.h"

namespace zelk::journey {
namespace {

const char* const kLesson1[] = {"Good morning! What can I get for you today?",
                                "Hi. Could I have a large latte, please?",
                                "Sure. Would you like it hot or iced?",
                                "Hot, please. It's a bit cold outside.",
                                "Anything to eat with that?",
                                "Yes, I'll take a blueberry muffin.",
                                "That comes to six dollars and fifty cents.",
                                "Can I pay by card?",
                                "Of course. Your coffee will be ready in a minute.",
                                "Thank you. Have a nice day!"};

// The engine's clock for the whole test (the client reads it everywhere).
struct ClockScope {
    FakeClock clock{encodeDateTime(2027, 1, 4, 9, 0, 0)};
    ClockScope() { setAppClock(&clock); }
    ~ClockScope() { setAppClock(nullptr); }
};

// The screen-2 take of the sentence in front: scored, then played back and compared.
void takeSentence(ClientJourney& j) {
    j.click(QStringLiteral("Sti_Start_2"));
    ASSERT_TRUE(j.playUntil([&] { return j.window().state().ModeState == 2; }, 40.0)) << "no scored take";
    ASSERT_TRUE(j.playUntil([&] { return j.window().state().ModeState == 3; }, 40.0));
    j.play(6.0);
    j.click(QStringLiteral("Sti_Stop_2"));
}

void answerWord(ClientJourney& j, WordTrainerScreen& s) {
    QLineEdit* edit = j.find<QLineEdit>(QStringLiteral("Edit_FillWord"));
    ASSERT_NE(edit, nullptr);
    j.type(edit, QString::fromStdString(gbkToUtf8(s.question().word)));
    j.key(edit, Qt::Key_Return);
}

TEST(JourneyReview, ADayOfStudyComesBackTheNextDayAsItsReviewGradedFromWhatTheLearnerDid) {
    std::vector<std::int16_t> mic;
    for (const char* line : kLesson1) {
        const auto v = learnerVoice(line, 0.5, 2.5);
        if (!v) GTEST_SKIP() << "espeak-ng or sox is missing";
        mic.insert(mic.end(), v->begin(), v->end());
    }
    ClockScope time;
    JourneySetup setup;
    setup.microphone = mic;
    ClientJourney j(setup);
    REQUIRE_JOURNEY(j);
    auto reviewCaption = [&] { return j.find<SkinButton>(QStringLiteral("StiButton_Review"))->caption(); };
    EXPECT_EQ(reviewCaption(), QStringLiteral("今日复习 0"));

    // ---- Day 1: a take of sentence 1, a dictation answer, a word spelt.
    j.openLesson(1);
    auto markPixels = [&] { return countColour(j.grab(QStringLiteral("PbEnglish_1")), SubtitlePane::sentenceMarkColour(), 8); };
    EXPECT_EQ(markPixels(), 0) << "nothing studied, nothing due";
    const std::int32_t lessonId = j.model().library.lessons.at(static_cast<std::size_t>(j.window().state().CurrentLesson) - 1).record.lessonId;
    j.showScreen(2);
    takeSentence(j);
    j.showScreen(4);
    auto* dictation = j.engine().screenAs<DictationScreen>(4);
    ASSERT_NE(dictation, nullptr);
    // A sentence other than the one taken (the same sentence is one review item).
    j.click(QStringLiteral("Sti_Start_4"));
    for (int again = 0; again < 20 && dictation->question().sentence == 1; ++again) {
        j.click(QStringLiteral("Sti_Stop_4"));
        j.click(QStringLiteral("Sti_Start_4"));
    }
    const int dictated = dictation->question().sentence;
    ASSERT_GT(dictated, 1);
    j.type(j.find<QLineEdit>(QStringLiteral("EditFill_4")),
           QString::fromStdString(gbkToUtf8(dictation->question().words.answer)));
    j.click(QStringLiteral("Sti_Stop_4"));
    ASSERT_TRUE(j.visible(QStringLiteral("StiButton_11_T"))) << "the bundled book's words are missing";
    j.showScreen(11);
    auto* words = j.engine().screenAs<WordTrainerScreen>(11);
    ASSERT_NE(words, nullptr);
    const WordQuestion word = words->question();
    ASSERT_GE(word.entry, 0);
    // A right answer after long thought: a hard one, back the next day.
    time.clock.advanceSeconds(40);
    answerWord(j, *words);
    ASSERT_TRUE(words->answered());
    j.click(QStringLiteral("StiButton_Return"));

    const ReviewDeck& day1 = j.model().review.deck();
    std::set<ReviewItemKey> studied{ReviewItemKey::sentenceOf(lessonId, 1),
                                    ReviewItemKey::sentenceOf(lessonId, static_cast<std::uint16_t>(dictated)),
                                    ReviewItemKey::wordOf(word.book, word.word)};
    ASSERT_EQ(day1.items().size(), studied.size());
    for (const ReviewItemKey& k : studied) EXPECT_GE(day1.find(k), 0);
    EXPECT_GT(day1.studyDays().size(), 0u) << "no study time counted";
    EXPECT_FALSE(day1.lessonHistory(lessonId).empty()) << "no snapshot of the lesson's points";
    const std::size_t day1Reviews = day1.log().size();
    // What the schedule of day 1 puts before the end of day 2 (a take scored
    // high may have gone further).
    const DateTime day3 = encodeDate(2027, 1, 6);
    int dueSentences = 0, dueWords = 0;
    for (const ReviewItem& item : day1.items())
        if (item.card.due < day3) (item.key.kind == ItemKind::Sentence ? dueSentences : dueWords)++;
    EXPECT_EQ(dueWords, 1) << "a hard word comes back the next day";
    EXPECT_GE(dueSentences, 1) << "the dictation's sentence comes back the next day";

    // ---- Day 2: the client starts again the next morning.
    time.clock.set(encodeDateTime(2027, 1, 5, 8, 30, 0));
    j.restart();
    REQUIRE_JOURNEY(j);
    const int due = dueSentences + dueWords;
    EXPECT_EQ(reviewCaption(), QStringLiteral("今日复习 %1").arg(due));
    j.saveShot(QStringLiteral("review-start-1024x768.png"));
    // The lesson's text marks what is due.
    j.openLesson(1);
    EXPECT_GT(markPixels(), 0) << "the due sentences are not marked";
    j.saveShot(QStringLiteral("review-marks-1024x768.png"));
    j.click(QStringLiteral("StiButton_Return"));

    ReviewHookup& reviews = j.client().reviews();
    words = j.engine().screenAs<WordTrainerScreen>(11);  // the new client's
    ASSERT_NE(words, nullptr);
    int asked = 0;
    QString summaryTitle;
    reviews.showSummary = [&](const QString& title, const QString& text) {
        summaryTitle = title;
        j.messages.push_back(text);
    };
    QObject::connect(&reviews, &ReviewHookup::itemStarted, [&](int, int) { ++asked; });
    j.click(QStringLiteral("StiButton_Review"));
    ASSERT_TRUE(reviews.running());
    ASSERT_EQ(reviews.session()->count(), due);
    EXPECT_TRUE(reviews.progressLabel()->isVisible());
    EXPECT_EQ(reviews.progressLabel()->text(), QStringLiteral("今日复习 1 / %1").arg(due));
    // Each item as the learner meets it: a sentence plays, the take is
    // recorded and scored by itself; a word is heard and spelt.
    for (int guard = 0; guard < 4 * due && reviews.running(); ++guard) {
        const ReviewItemKey key = reviews.session()->current();
        if (key.kind == ItemKind::Sentence) {
            EXPECT_EQ(j.window().state().PracticeMode, 2);
            EXPECT_EQ(j.window().state().ResumeSentence, key.sentence);
            j.saveShot(QStringLiteral("review-session-sentence-%1-1024x768.png").arg(key.sentence));
            const int position = reviews.session()->position();
            EXPECT_TRUE(j.playUntil([&] { return !reviews.running() || reviews.session()->position() != position; }, 90.0))
                << "sentence " << key.sentence << " did not end";
        } else {
            EXPECT_EQ(j.window().state().PracticeMode, 11);
            ASSERT_EQ(words->question().word, key.word);
            time.clock.advanceSeconds(2);
            answerWord(j, *words);
            j.saveShot(QStringLiteral("review-session-word-1024x768.png"));
            // The trainer's delay brings the next item.
            EXPECT_TRUE(j.waitUntil([&] { return !reviews.running(); }, 10000));
        }
    }
    ASSERT_FALSE(reviews.running()) << "the session did not end";
    EXPECT_FALSE(reviews.progressLabel()->isVisible());
    EXPECT_EQ(asked, due);
    EXPECT_TRUE(j.questions.empty()) << "the learner was asked: " << j.questions.front().toStdString();
    EXPECT_EQ(summaryTitle, QStringLiteral("复习完成"));
    EXPECT_TRUE(j.told(QStringLiteral("本次复习了 %1 个句子、%2 个单词").arg(dueSentences).arg(dueWords)))
        << reviews.lastSummary().toStdString();
    EXPECT_TRUE(reviews.lastSummary().contains(QStringLiteral("下次复习：2027-01-"))) << reviews.lastSummary().toStdString();
    EXPECT_EQ(j.window().state().PracticeMode, 0) << "back on the start screen";

    // Every due item had one counted review on day 2, graded by the program.
    const ReviewDeck& day2 = j.model().review.deck();
    EXPECT_EQ(day2.log().size(), day1Reviews + static_cast<std::size_t>(due));
    for (const ReviewItem& item : day2.items()) {
        if (item.card.lastReview < encodeDate(2027, 1, 5)) continue;
        EXPECT_GT(item.card.due, time.clock.now());
    }
    EXPECT_EQ(reviewCaption(), QStringLiteral("今日复习 %1").arg(j.model().review.dueToday().size()));
    j.saveShot(QStringLiteral("review-after-1024x768.png"));

    // ---- The statistics: two days studied, drawn and exported.
    const fs::path exported = j.dataDir().parent_path() / "statistics.png";
    QImage drawn;
    int daysStudied = -1;
    j.onModal = [&](QWidget* modal) {
        auto* w = qobject_cast<StatisticsWindow*>(modal);
        if (!w) return false;
        StatisticsView* view = w->view();
        daysStudied = view->calendar().daysStudied;
        drawn = view->grab().toImage();
        w->chooseExportFile = [&] { return QString::fromStdString(exported.string()); };
        w->exportPng();
        w->accept();
        return true;
    };
    j.click(QStringLiteral("StiButton_Stats"));
    ASSERT_TRUE(j.waitUntil([&] { return daysStudied >= 0; }, 5000)) << "no statistics window";
    j.onModal = nullptr;
    EXPECT_EQ(daysStudied, 2);
    ASSERT_FALSE(drawn.isNull());
    drawn = drawn.scaled(StatisticsView::kWidth, StatisticsView::kHeight);
    // Yesterday's and today's cells are shaded; the day before is not.
    StatisticsView probe;
    const std::int32_t today = static_cast<std::int32_t>(encodeDate(2027, 1, 5));
    const std::int32_t firstDay = studyCalendar(j.model().review.deck(), time.clock.now()).firstDay;
    auto cellColour = [&](std::int32_t day) { return drawn.pixelColor(probe.dayCell(day - firstDay).center()); };
    EXPECT_NE(cellColour(today), StatisticsView::heatColour(0));
    EXPECT_NE(cellColour(today - 1), StatisticsView::heatColour(0));
    EXPECT_EQ(cellColour(today - 2), StatisticsView::heatColour(0));
    const QImage file(QString::fromStdString(exported.string()));
    ASSERT_FALSE(file.isNull()) << "no PNG exported";
    EXPECT_EQ(file.size(), QSize(StatisticsView::kWidth, StatisticsView::kHeight));
    EXPECT_EQ(file.pixelColor(probe.dayCell(today - firstDay).center()), cellColour(today));
    if (const char* dir = std::getenv("ZELK_SCREENSHOTS")) file.save(QString::fromLocal8Bit(dir) + "/review-statistics.png");
}

// What can no longer be asked (a lesson taken out of the library, a word its
// book's file lacks) is passed over and counted, and the session still ends.
TEST(JourneyReview, ItemsThatCannotBeAskedArePassedOverAndTold) {
    ClockScope time;
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    ReviewService& review = j.model().review;
    review.record(ReviewItemKey::sentenceOf(987654, 3), Grade::Good);
    review.record(ReviewItemKey::wordOf(4321, "nowhere"), Grade::Good);
    time.clock.advanceSeconds(3600);
    ReviewHookup& reviews = j.client().reviews();
    reviews.showSummary = [&](const QString&, const QString& text) { j.messages.push_back(text); };
    reviews.refreshCount();
    EXPECT_EQ(j.find<SkinButton>(QStringLiteral("StiButton_Review"))->caption(), QStringLiteral("今日复习 2"));
    j.click(QStringLiteral("StiButton_Review"));
    EXPECT_FALSE(reviews.running());
    EXPECT_TRUE(j.told(QStringLiteral("本次复习了 0 个句子、0 个单词（跳过 2 项）"))) << reviews.lastSummary().toStdString();
    EXPECT_EQ(j.window().state().PracticeMode, 0);
    // Nothing due: the button says so instead of starting.
    j.messages.clear();
    time.clock.advanceDays(-1);  // the day before, when nothing was due yet
    reviews.refreshCount();
    j.click(QStringLiteral("StiButton_Review"));
    EXPECT_TRUE(j.told(QStringLiteral("今天没有要复习的句子和单词"))) << reviews.lastSummary().toStdString();
}

}  // namespace
}  // namespace zelk::journey
