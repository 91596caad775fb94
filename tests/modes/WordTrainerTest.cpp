// Screen 11, the vocabulary trainer, in the real client: a word file of five
// words merged into the learner's table; the learner opens the screen from
// the tool panel, hears each word through the window's MP3 player, types
// spellings, picks meanings, switches the helping texts, changes the range
// and the order; scores land in the word table and in User/user.whr.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "WordsFixture.h"
#include "app/HintBalloon.h"
#include "common/Gbk.h"
#include "controls/SkinButton.h"
#include "library/WordRecords.h"
#include "textdisplay/XSampa.h"

namespace zelk::modestest {
namespace {

using namespace wordstest;

#define REQUIRE_WORDS(w)                                                                   \
    if (!(w).ok) GTEST_SKIP() << "espeak-ng, the simulated client or the word file is missing"; \
    static_assert(true)

QString text(WordTrainerScreen& s, const char* name) {
    QLabel* l = s.label(name);
    return l ? l->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}
bool shown(WordTrainerScreen& s, const char* name) {
    QLabel* l = s.label(name);
    return l && l->isVisibleTo(l->parentWidget());
}
bool visible(QWidget* w) { return w && w->isVisibleTo(w->parentWidget()); }
SkinButton* panelButton(WordsClient& w, const char* name) {
    return w.c.window->studyPanel(ModeWords)->button(name);
}

void enterWords(WordsClient& w) {
    ToolPanel* tool = w.c.window->toolPanel();
    tool->arrangeForLesson(LessonKind::Normal, true);
    SkinButton* b = tool->button("StiButton_11_T");
    ASSERT_TRUE(b && b->isVisibleTo(tool));
    apptest::click(b);
    w.c.window->hideHint();
}

void typeAnswer(WordTrainerScreen& s, const QString& typed) {
    s.Edit_FillWord()->setText(typed);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(s.Edit_FillWord(), &press);
}

void clickOption(WordTrainerScreen& s, int option) {
    const auto boxes = s.optionBoxes();
    ASSERT_GE(static_cast<int>(boxes.size()), option);
    const OptionBox& b = boxes[static_cast<std::size_t>(option - 1)];
    apptest::click(s.PaintBox_Word(), QPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2));
}

int wrongOption(const WordQuestion& q) { return q.rightOption == 1 ? 2 : 1; }

void saveShot(QWidget& w, const char* name) {
    const fs::path dir = apptest::screenshotDir();
    fs::create_directories(dir);
    ASSERT_TRUE(w.grab().toImage().save(QString::fromStdString((dir / name).string())));
}

TEST(WordTrainerScreen, SpellingRightThenWrongWithTheWordHeardAndTheScoresSaved) {
    WordsClient w({0});  // the random order's first draw: apple
    REQUIRE_WORDS(w);
    WordTrainerScreen& s = *w.screen;
    const std::size_t before = w.playedBytes();
    enterWords(w);
    EXPECT_EQ(w.c.state().PracticeMode, ModeWords);
    EXPECT_EQ(w.c.state().HintPage, 11);
    EXPECT_STREQ(hintText(11), "拼写模式下请写出单词的正确拼写，词义模式下请选择正确的词义。");
    ASSERT_EQ(s.question().word, "apple");
    EXPECT_EQ(text(s, "Label_Hint_Word"), QStringLiteral("请填写听到的单词，然后按回车键确认"));
    EXPECT_EQ(text(s, "Label_WordCount"), "5");
    EXPECT_EQ(text(s, "Label_Learned"), "0");
    EXPECT_EQ(text(s, "Label_Rate"), "0%");
    EXPECT_EQ(text(s, "Label_LearnedCap"), QStringLiteral("已背过的单词"));
    EXPECT_EQ(text(s, "Label_MasteredCap"), QStringLiteral("已达标的单词"));
    EXPECT_TRUE(visible(s.Edit_FillWord()));
    EXPECT_FALSE(visible(s.PaintBox_Word()));
    EXPECT_FALSE(panelButton(w, "StiButton_Spell")->isEnabled());
    EXPECT_TRUE(panelButton(w, "StiButton_Explain")->isEnabled());
    EXPECT_TRUE(visible(panelButton(w, "StiButton_ShowExplain")));
    EXPECT_FALSE(visible(panelButton(w, "StiButton_ShowSpell")));
    EXPECT_FALSE(shown(s, "Label_Explain"));  // the meaning switch is off
    EXPECT_FALSE(shown(s, "Label_Spell"));

    // The word is heard: its own sound, all of it, from a temporary file.
    ASSERT_TRUE(w.heard(before, soundSamples(0) * 2));
    EXPECT_EQ(w.playedBytes() - before, soundSamples(0) * 2);
    EXPECT_EQ(w.c.played.back().rate, 22050u);
    const fs::path first = s.lastSoundFile();
    EXPECT_EQ(first.parent_path().filename(), "temp");
    const auto file = readWordFile(w.wordFile).value();
    EXPECT_EQ(readFile(first), readWordSound(w.wordFile, file, file.records[0]));

    // Right, in other letters' case: +10, learned.
    typeAnswer(s, QStringLiteral("Apple"));
    EXPECT_TRUE(s.Edit_FillWord()->isReadOnly());
    EXPECT_EQ(s.Edit_FillWord()->text(), "Apple");
    EXPECT_EQ(w.entryOf("apple").spellScore, 10);
    EXPECT_EQ(w.entryOf("apple").meaningScore, 0);
    EXPECT_TRUE(shown(s, "Image_Right"));
    EXPECT_FALSE(shown(s, "Image_Wrong"));
    EXPECT_FALSE(shown(s, "Label_RightWord"));
    EXPECT_EQ(text(s, "Label_Learned"), "1");
    EXPECT_EQ(text(s, "Label_Mastered"), "0");
    EXPECT_EQ(text(s, "Label_Answered"), "1");
    EXPECT_EQ(text(s, "Label_Rate"), "100%");
    QTimer* timer6 = w.c.window->timer(WindowTimer::WordNext);
    EXPECT_TRUE(timer6->isActive());
    EXPECT_EQ(timer6->interval(), 2000);
    // Enter again in the read-only box counts nothing.
    typeAnswer(s, QStringLiteral("Apple"));
    EXPECT_EQ(w.entryOf("apple").spellScore, 10);
    EXPECT_EQ(text(s, "Label_Answered"), "1");

    // Timer6 asks the next word.
    w.random->draws = {1};  // banana
    const std::size_t beforeSecond = w.playedBytes();
    timer6->setInterval(1);
    ASSERT_TRUE(w.pump([&] { return s.question().word == "banana"; }));
    EXPECT_FALSE(timer6->isActive());
    EXPECT_FALSE(s.Edit_FillWord()->isReadOnly());
    EXPECT_TRUE(s.Edit_FillWord()->text().isEmpty());
    EXPECT_FALSE(shown(s, "Image_Right"));
    ASSERT_TRUE(w.heard(beforeSecond, soundSamples(1) * 2));
    EXPECT_EQ(w.playedBytes() - beforeSecond, soundSamples(1) * 2);
    EXPECT_NE(s.lastSoundFile(), first);  // the next free temporary file

    // Wrong: the word is shown, the typing turns red, the score stays at 0.
    typeAnswer(s, QStringLiteral("banan"));
    EXPECT_TRUE(shown(s, "Label_RightWord"));
    EXPECT_EQ(text(s, "Label_RightWord"), "banana");
    EXPECT_TRUE(s.Edit_FillWord()->styleSheet().contains("red"));
    EXPECT_TRUE(shown(s, "Image_Wrong"));
    EXPECT_EQ(w.entryOf("banana").spellScore, 0);
    EXPECT_EQ(text(s, "Label_Answered"), "2");
    EXPECT_EQ(text(s, "Label_Rate"), "50%");

    // Back to the book list: the word table is written.
    w.c.window->ReturnToBookList();
    EXPECT_FALSE(timer6->isActive());
    const auto saved = decodeWordRecords(readFile(w.c.folder.appDir().path("User/user.whr")).value()).value();
    ASSERT_EQ(saved.size(), 5u);
    EXPECT_EQ(saved[0].key, "apple");
    EXPECT_EQ(saved[0].spellScore, 10);
    EXPECT_EQ(saved[1].spellScore, 0);
}

TEST(WordTrainerScreen, MeaningAnswersStepByTheSwitchesAndMarkTheOptions) {
    WordsClient w({0});
    REQUIRE_WORDS(w);
    WordTrainerScreen& s = *w.screen;
    enterWords(w);
    s.ComboBox_QueeType()->setCurrentIndex(kOrderKey);
    emit s.ComboBox_QueeType()->activated(kOrderKey);  // "拼写序"
    apptest::click(panelButton(w, "StiButton_Explain"));
    EXPECT_EQ(s.drillKind(), kKindMeaning);
    EXPECT_EQ(text(s, "Label_Hint_Word"), QStringLiteral("请选择单词词义"));
    EXPECT_TRUE(visible(s.PaintBox_Word()));
    EXPECT_FALSE(visible(s.Edit_FillWord()));
    EXPECT_FALSE(panelButton(w, "StiButton_Explain")->isEnabled());
    EXPECT_TRUE(panelButton(w, "StiButton_Spell")->isEnabled());
    EXPECT_TRUE(visible(panelButton(w, "StiButton_ShowSpell")));
    EXPECT_FALSE(visible(panelButton(w, "StiButton_ShowExplain")));

    // Key order after apple: banana. Four options, the right one holds its meaning.
    ASSERT_EQ(s.question().word, "banana");
    ASSERT_EQ(s.question().optionCount, 4);
    EXPECT_EQ(s.question().meanings[static_cast<std::size_t>(s.question().rightOption - 1)], gbk("n. 香蕉"));
    // A click beside the options answers nothing but closes the dictionary panel.
    QWidget* dict = w.c.window->findChild<QWidget*>(QStringLiteral("PanelDict"));
    ASSERT_TRUE(dict);
    dict->show();
    apptest::click(s.PaintBox_Word(), QPoint(400, 115));
    EXPECT_FALSE(dict->isVisible());
    EXPECT_EQ(s.question().chosen, 0);
    EXPECT_TRUE(s.PaintBox_Word()->isEnabled());
    clickOption(s, s.question().rightOption);
    EXPECT_EQ(w.entryOf("banana").meaningScore, 10);
    EXPECT_EQ(w.entryOf("banana").spellScore, 0);
    EXPECT_TRUE(shown(s, "Image_Right"));
    EXPECT_FALSE(s.PaintBox_Word()->isEnabled());
    EXPECT_EQ(s.question().chosen, s.question().rightOption);
    clickOption(s, wrongOption(s.question()));  // answered: the options take no click
    EXPECT_EQ(w.entryOf("banana").meaningScore, 10);
    EXPECT_EQ(text(s, "Label_Answered"), "1");

    // With the phonetic switch on a right meaning adds 7.
    apptest::click(panelButton(w, "StiButton_ShowPhonetic"));
    EXPECT_TRUE(panelButton(w, "StiButton_ShowPhonetic")->activeLight());
    apptest::click(panelButton(w, "StiButton_WordNext"));
    ASSERT_EQ(s.question().word, "cherry");
    EXPECT_TRUE(shown(s, "Label_Phonetic"));
    EXPECT_EQ(text(s, "Label_Phonetic"), QStringLiteral(" / ") + xsampaToIpa("tSeri") + QStringLiteral(" / "));
    EXPECT_FALSE(shown(s, "Label_Spell"));
    clickOption(s, s.question().rightOption);
    EXPECT_EQ(w.entryOf("cherry").meaningScore, 7);

    // With the spelling switch on as well, 5; the word is written out.
    apptest::click(panelButton(w, "StiButton_ShowSpell"));
    EXPECT_TRUE(panelButton(w, "StiButton_ShowSpell")->activeLight());
    apptest::click(panelButton(w, "StiButton_WordNext"));
    ASSERT_EQ(s.question().word, "grape");
    EXPECT_TRUE(shown(s, "Label_Spell"));
    EXPECT_EQ(text(s, "Label_Spell"), "grape");
    clickOption(s, s.question().rightOption);
    EXPECT_EQ(w.entryOf("grape").meaningScore, 5);

    // A wrong pick: the score stays at 0, the choice is marked apart from the right one.
    apptest::click(panelButton(w, "StiButton_WordNext"));
    ASSERT_EQ(s.question().word, "lemon");
    const int right = s.question().rightOption;
    clickOption(s, wrongOption(s.question()));
    EXPECT_EQ(w.entryOf("lemon").meaningScore, 0);
    EXPECT_TRUE(shown(s, "Image_Wrong"));
    EXPECT_EQ(s.question().chosen, wrongOption(s.question()));
    EXPECT_EQ(s.question().rightOption, right);
    EXPECT_EQ(text(s, "Label_Answered"), "4");
    EXPECT_EQ(text(s, "Label_Rate"), "75%");
    EXPECT_EQ(text(s, "Label_Learned"), "1");  // banana's 10
    saveShot(*w.c.window->studyPanel(ModeWords), "screen11_meaning.png");

    // The spelling kind keeps its own counts of this visit.
    apptest::click(panelButton(w, "StiButton_Spell"));
    EXPECT_EQ(text(s, "Label_Answered"), "0");
    EXPECT_EQ(text(s, "Label_Rate"), "0%");
    EXPECT_EQ(text(s, "Label_Hint_Word"), QStringLiteral("请填写听到的单词，然后按回车键确认"));
    saveShot(*w.c.window->studyPanel(ModeWords), "screen11_spelling.png");
}

TEST(WordTrainerScreen, TheTallLayoutKeepsTheDrillAboveTheButtons) {
    WordsClient w({0}, QSize(1024, 768));
    REQUIRE_WORDS(w);
    WordTrainerScreen& s = *w.screen;
    enterWords(w);
    QWidget* panel = w.c.window->studyPanel(ModeWords);
    EXPECT_EQ(panel->height(), 634);
    const int buttonsTop = panelButton(w, "StiButton_ShowExplain")->y();
    EXPECT_EQ(buttonsTop, 523);
    EXPECT_GT(s.Edit_FillWord()->y(), 88);
    EXPECT_LT(s.label("Label_Rate")->geometry().bottom(), buttonsTop);
    typeAnswer(s, QStringLiteral("appel"));
    EXPECT_TRUE(shown(s, "Image_Wrong"));
    EXPECT_EQ(s.label("Image_Wrong")->y(), s.Edit_FillWord()->y());
    saveShot(*panel, "screen11_tall.png");
}

TEST(WordTrainerScreen, TwoOptionsOfTheSameMeaningAreBothRight) {
    WordsClient w({0});
    REQUIRE_WORDS(w);
    // The book's word file again, now with cherry meaning what apple means.
    const WordFile before = readWordFile(w.wordFile).value();
    std::vector<WordFileWord> words;
    for (std::size_t k = 0; k < fixtureWords().size(); ++k) {
        const FixtureWord& f = fixtureWords()[k];
        words.push_back({f.word, f.phonetic, gbk(k == 2 ? "n. 苹果" : f.meaning), f.lesson,
                         readWordSound(w.wordFile, before, before.records[k]).value()});
    }
    ASSERT_TRUE(writeWordFile(w.wordFile, words));
    ASSERT_TRUE(LoadWordFile(w.c.model->words, w.wordFile, w.book));
    ASSERT_EQ(w.table().entries.size(), 5u);
    WordTrainerScreen& s = *w.screen;
    // apple; others drawn: records 3 (cherry), 2, 4; apple's meaning at option 1, cherry's at 2.
    w.random->draws = {0};
    enterWords(w);
    w.random->draws = {0, 2, 1, 3, 0};
    apptest::click(panelButton(w, "StiButton_Explain"));
    ASSERT_EQ(s.question().word, "apple");
    ASSERT_EQ(s.question().rightOption, 1);
    ASSERT_EQ(s.question().meanings[1], gbk("n. 苹果"));
    clickOption(s, 2);
    EXPECT_EQ(s.question().rightOption, 2);
    EXPECT_TRUE(shown(s, "Image_Right"));
    EXPECT_EQ(w.entryOf("apple").meaningScore, 10);
}

TEST(WordTrainerScreen, RangesCountTheirWordsAndAnEmptyRangeAsksNothing) {
    WordsClient w({0});
    REQUIRE_WORDS(w);
    WordTrainerScreen& s = *w.screen;
    // Scores from earlier visits count on entering.
    auto& entries = w.c.model->words.table.entries;
    entries[0].spellScore = 35;  // apple: learned and mastered
    entries[4].spellScore = 12;  // lemon: learned
    enterWords(w);
    EXPECT_EQ(text(s, "Label_Learned"), "2");
    EXPECT_EQ(text(s, "Label_Mastered"), "1");

    auto choose = [&](int item) {
        s.ComboBox_Range()->setCurrentIndex(item);
        emit s.ComboBox_Range()->activated(item);
    };
    choose(kRangeItemLesson);  // "本课": apple, banana and lemon are the open lesson's
    EXPECT_EQ(w.c.model->words.range, apptest::kLessonNormal);
    EXPECT_EQ(text(s, "Label_WordCount"), "3");
    EXPECT_EQ(text(s, "Label_Learned"), "2");
    EXPECT_NE(s.question().word, "cherry");
    EXPECT_NE(s.question().word, "grape");
    choose(kRangeItemWordBank);  // a new book's words joined the word bank
    EXPECT_EQ(w.c.model->words.range, kRangeMyWordBank);
    EXPECT_EQ(text(s, "Label_WordCount"), "5");
    EXPECT_EQ(s.ComboBox_Range()->currentText(), QStringLiteral("我的词库"));

    // Out of the word bank: nothing to ask, and Enter changes no score.
    SetWordListOwned(w.c.model->words.table, w.book, false);
    choose(kRangeItemWordBank);
    EXPECT_EQ(text(s, "Label_WordCount"), "0");
    EXPECT_EQ(s.question().entry, -1);
    const std::size_t before = w.playedBytes();
    apptest::click(panelButton(w, "StiButton_Play_Word"));
    typeAnswer(s, QStringLiteral("apple"));
    EXPECT_EQ(text(s, "Label_Answered"), "0");
    EXPECT_EQ(w.entryOf("apple").spellScore, 35);
    w.pump([] { return false; }, 200);
    EXPECT_EQ(w.playedBytes(), before);

    choose(kRangeItemBook);
    EXPECT_EQ(text(s, "Label_WordCount"), "5");
    ASSERT_GE(s.question().entry, 0);
    // The delay box sets Timer6; leaving the screen stops it.
    s.ComboBox_Timer()->setCurrentIndex(3);
    emit s.ComboBox_Timer()->activated(3);  // "8秒"
    typeAnswer(s, QStringLiteral("x"));
    EXPECT_TRUE(w.c.window->timer(WindowTimer::WordNext)->isActive());
    EXPECT_EQ(w.c.window->timer(WindowTimer::WordNext)->interval(), 8000);
    w.c.window->ShowStudyScreen(ModePlayback);
    EXPECT_FALSE(w.c.window->timer(WindowTimer::WordNext)->isActive());
}

TEST(WordTrainerScreen, AWordOfAnotherBookIsAskedAndHeardFromItsOwnFile) {
    WordsClient w;
    REQUIRE_WORDS(w);
    // Book 8's file, loaded once (its words join the table and the word bank), then this book again.
    const std::uint16_t other = 8;
    const fs::path otherFile = w.c.folder.appDir().path("MyBook/" + wordFileName(other));
    const std::size_t zebraSamples = 22050 / 2;
    ASSERT_TRUE(writeWordFile(otherFile, {{"zebra", "zi:br@", gbk("n. 斑马"), 50,
                                           mp3OfSamples(w.c.folder.root(), toneSamples(zebraSamples, 900))}}));
    ASSERT_TRUE(LoadWordFile(w.c.model->words, otherFile, other));
    ASSERT_TRUE(LoadWordFile(w.c.model->words, w.wordFile, w.book));
    WordTrainerScreen& s = *w.screen;
    enterWords(w);
    s.ComboBox_QueeType()->setCurrentIndex(kOrderList);
    emit s.ComboBox_QueeType()->activated(kOrderList);  // "课程序"
    const std::size_t before = w.playedBytes();
    s.ComboBox_Range()->setCurrentIndex(kRangeItemWordBank);
    emit s.ComboBox_Range()->activated(kRangeItemWordBank);
    EXPECT_EQ(text(s, "Label_WordCount"), "6");
    // Lesson 50 comes first in the word bank's order.
    ASSERT_EQ(s.question().word, "zebra");
    EXPECT_EQ(s.question().book, other);
    EXPECT_EQ(s.question().optionCount, 1);
    apptest::click(panelButton(w, "StiButton_ShowExplain"));
    EXPECT_TRUE(shown(s, "Label_Explain"));
    EXPECT_EQ(text(s, "Label_Explain"), QStringLiteral("n. 斑马"));
    ASSERT_TRUE(w.heard(before, zebraSamples * 2));
    EXPECT_EQ(w.playedBytes() - before, zebraSamples * 2);
    // With the meaning switch on a right spelling adds 7.
    typeAnswer(s, QStringLiteral("ZEBRA"));
    EXPECT_EQ(w.entryOf("zebra").spellScore, 7);
    EXPECT_EQ(w.entryOf("zebra").book, other);
}

}  // namespace
}  // namespace zelk::modestest
