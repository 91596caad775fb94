// The answering screens as a learner meets them in the assembled client:
// each answered once right and once wrong through mouse and keys, the
// feedback read from the screen. Screens 3, 4, 5 on the first lesson of the
// bundled book (a dialogue), 9 on its test paper, 11 on its words.
// Which sentence or word is asked is read from the screen, as the learner
// hears it; the answer itself goes in by clicks, drags and typing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "ClientJourney.h"
#include "common/Gbk.h"
#include "controls/SkinScrollBar.h"
#include "modes/AssembleScreen.h"
#include "modes/DictationScreen.h"
#include "modes/ListenPickScreen.h"
#include "modes/MockTestScreen.h"
#include "modes/QuestionDrillScreen.h"
#include "modes/TestPaperView.h"
#include "modes/WordTrainerScreen.h"
#include "textdisplay/TextLayout.h"

namespace zelk::journey {
namespace {

const QString kRight = QStringLiteral("正确");

template <typename Screen>
Screen* screen(ClientJourney& j, int mode) {
    return j.engine().template screenAs<Screen>(mode);
}

bool shows(ClientJourney& j, const QString& name) { return j.visible(name); }

// ---- 3: listening discrimination -------------------------------------------------------

TEST(JourneyAnswers, ListenPickRightAndWrong) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    j.showScreen(3);
    auto* s = screen<ListenPickScreen>(j, 3);
    ASSERT_NE(s, nullptr);
    j.click(QStringLiteral("Sti_Start_3"));
    ASSERT_GE(s->question().sentence, 1);
    j.play(1.0);

    // Wrong: a line of another sentence; the learner is told and may try again.
    const Pane pane = s->displaysChinese() ? PaneChinese : PaneEnglish;
    const PaneLayout& p = j.engine().layout().pane(pane);
    const int asked = s->question().sentence;
    const std::int32_t askedStart = j.engine().playFromPos();
    std::optional<QPoint> other;
    for (int k = 1; k <= p.runCount() && !other; ++k) {
        const TextRun& r = p.run(k);
        const int y = r.y + 2 - s->scrollOffset();
        if (r.kind > 0 && r.start != askedStart && r.length > 0 && y > 0 && y < s->PbDisplay_3()->height() - 2)
            other = QPoint(r.x + 2, y);
    }
    ASSERT_TRUE(other) << "no other sentence in view";
    j.click(s->PbDisplay_3(), *other);
    const QString wrongHint = j.textOf(QStringLiteral("LblHint_3"));
    EXPECT_NE(wrongHint, kRight);
    EXPECT_TRUE(wrongHint.contains(QStringLiteral("不对"))) << wrongHint.toStdString();
    EXPECT_FALSE(shows(j, QStringLiteral("PaintBox_Right_3")));
    EXPECT_EQ(j.window().state().ModeState, 0);
    j.saveShot(QStringLiteral("screen3-wrong-1024x768.png"));

    // Right: the question's own line.
    EXPECT_EQ(s->question().sentence, asked);
    const auto hit = s->questionPoint();
    ASSERT_TRUE(hit);
    j.click(s->PbDisplay_3(), *hit - QPoint(0, s->scrollOffset()));
    EXPECT_EQ(j.textOf(QStringLiteral("LblHint_3")), kRight);
    EXPECT_TRUE(shows(j, QStringLiteral("PaintBox_Right_3")));
    EXPECT_EQ(j.window().state().ModeState, 1);
    // "正确" is readable: drawn larger than the instruction text.
    EXPECT_GE(j.find<QLabel>(QStringLiteral("LblHint_3"))->fontInfo().pixelSize(), 16);
    j.saveShot(QStringLiteral("screen3-right-1024x768.png"));
    j.click(QStringLiteral("Sti_Stop_3"));
}

// ---- 4: dictation ----------------------------------------------------------------------

TEST(JourneyAnswers, DictationRightAndWrong) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    j.showScreen(4);
    auto* s = screen<DictationScreen>(j, 4);
    ASSERT_NE(s, nullptr);
    for (bool right : {true, false}) {
        SCOPED_TRACE(right ? "right" : "wrong");
        j.click(QStringLiteral("Sti_Start_4"));
        QLineEdit* box = j.find<QLineEdit>(QStringLiteral("EditFill_4"));
        ASSERT_NE(box, nullptr);
        const QString answer = QString::fromStdString(gbkToUtf8(s->question().words.answer));
        ASSERT_FALSE(answer.isEmpty());
        QString typed = answer;
        if (!right) typed = QString(answer.size(), QLatin1Char(answer.startsWith(QLatin1Char('q')) ? 'x' : 'q'));
        j.type(box, typed);
        EXPECT_EQ(j.textOf(QStringLiteral("LblHint_4")), right ? kRight : QStringLiteral("错误"));
        EXPECT_EQ(shows(j, QStringLiteral("PaintBox_Right_4")), right);
        // The box shows the answer; what follows the gap stays in sight.
        EXPECT_EQ(box->text().toUpper(), answer.toUpper());
        j.saveShot(right ? QStringLiteral("screen4-right-1024x768.png") : QStringLiteral("screen4-wrong-1024x768.png"));
        j.click(QStringLiteral("Sti_Stop_4"));
    }
}

// ---- 5: sentence assembly --------------------------------------------------------------

// Drags piece `from` (0-based, display order) so that it goes before piece `before`.
void dragPiece(AssembleScreen& s, int from, int before) {
    QWidget* box = s.PbDisplay_5();
    const Piece a = s.pieces()[static_cast<std::size_t>(from)];
    const QPoint start((a.left + a.right) / 2, (a.top + a.bottom) / 2);
    QPoint drop;
    if (before >= static_cast<int>(s.pieces().size())) {
        const Piece& last = s.pieces().back();
        drop = QPoint(last.right + 3, (last.top + last.bottom) / 2);
    } else {
        const Piece& b = s.pieces()[static_cast<std::size_t>(before)];
        drop = QPoint(b.left + 1, (b.top + b.bottom) / 2);
    }
    QTest::mousePress(box, Qt::LeftButton, {}, start);
    QTest::mouseMove(box, (start + drop) / 2);
    QTest::mouseMove(box, drop);
    QTest::mouseRelease(box, Qt::LeftButton, {}, drop);
    QCoreApplication::processEvents();
}

TEST(JourneyAnswers, AssemblyWrongDropThenPutInOrder) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    j.showScreen(5);
    auto* s = screen<AssembleScreen>(j, 5);
    ASSERT_NE(s, nullptr);
    j.click(QStringLiteral("Sti_Start_5"));
    ASSERT_GE(s->pieces().size(), 3u);
    const QString ask = j.textOf(QStringLiteral("LblHint_5"));

    // Wrong: the sentence's first word dragged to the end.
    auto textIndex = [&](int k) {  // display index of the k-th word in text order
        std::vector<int> pos;
        for (const Piece& p : s->pieces()) pos.push_back(p.word.position);
        std::vector<int> sorted = pos;
        std::sort(sorted.begin(), sorted.end());
        return static_cast<int>(std::find(pos.begin(), pos.end(), sorted[static_cast<std::size_t>(k)]) - pos.begin());
    };
    dragPiece(*s, textIndex(0), static_cast<int>(s->pieces().size()));
    EXPECT_EQ(j.textOf(QStringLiteral("LblHint_5")), ask);
    EXPECT_FALSE(shows(j, QStringLiteral("PaintBox_Right_5")));

    // Right: each word in turn dragged to its place.
    for (int k = 0; k < static_cast<int>(s->pieces().size()) && j.window().state().ModeState == 0; ++k) {
        const int at = textIndex(k);
        if (at != k) dragPiece(*s, at, k);
    }
    EXPECT_EQ(j.textOf(QStringLiteral("LblHint_5")), kRight);
    EXPECT_TRUE(shows(j, QStringLiteral("PaintBox_Right_5")));
    j.saveShot(QStringLiteral("screen5-right-1024x768.png"));
    j.click(QStringLiteral("Sti_Stop_5"));
}

// ---- 9 and 10: the test paper ----------------------------------------------------------

TEST(JourneyAnswers, MockTestOneRightOneWrongSubmitted) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    const int row = j.testPaperRow();
    ASSERT_GT(row, 0) << "no test paper in the bundled book";
    j.openLesson(row);
    ASSERT_EQ(j.window().state().PracticeMode, 9);
    auto* s = screen<MockTestScreen>(j, 9);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(j.find<QWidget>(QStringLiteral("Sti_Ans_9"))->isEnabled()) << "the key before the test";
    j.click(QStringLiteral("Sti_Start_9"));
    TestPaperView* view = s->PbDisplay_9();
    TestSession& t = view->session();
    QLineEdit* box = view->answerBox();
    ASSERT_TRUE(box->isVisible());
    const std::string key1 = t.keyLine(1), key2 = t.keyLine(2);
    ASSERT_FALSE(key1.empty());
    // Question 1 right, question 2 wrong (another letter).
    j.type(box, QString::fromStdString(gbkToUtf8(key1)).toLower());
    // The letter is whole in the box: "B" must not lose its left half.
    EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->text()) + 4);
    j.saveShot(QStringLiteral("screen9-answer-1024x768.png"));
    j.key(box, Qt::Key_Return);
    const QString wrong = key2 == "A" ? QStringLiteral("c") : QStringLiteral("a");
    j.type(box, wrong);
    j.key(box, Qt::Key_Return);
    j.click(QStringLiteral("Sti_Handle_9"));
    EXPECT_EQ(j.window().state().ModeState, 2);
    const int p1 = t.paper.questions[0].points;
    const QString score = j.textOf(QStringLiteral("Label_Timer5"));
    EXPECT_TRUE(score.contains(QStringLiteral("得分：%1").arg(p1))) << score.toStdString();
    j.saveShot(QStringLiteral("screen9-marked-1024x768.png"));
}

// Clicks part (0 play, 1 submit, 2 source text) of section k's button on
// screen 10, scrolling the paper with the wheel until the button is in view.
void clickSectionPart(ClientJourney& j, TestPaperView& view, int k, int part) {
    const PaperSection& sec = view.session().paper.sections[static_cast<std::size_t>(k - 1)];
    const QImage* button = view.session().symbol(0);
    ASSERT_NE(button, nullptr) << "the paper has no section button picture";
    const QPoint at(sec.x + button->width() * (2 * part + 1) / 6, sec.y + button->height() / 2);
    for (int round = 0; round < 40; ++round) {
        const int y = at.y() - view.scrollOffset();
        if (y >= 2 && y < view.height() - 2) break;
        j.wheel(&view, QPoint(view.width() / 2, view.height() / 2), y < 2 ? 1 : -1);
    }
    const QPoint there = at - QPoint(0, view.scrollOffset());
    ASSERT_EQ(view.sectionAt(at), std::make_pair(k, part)) << "the part is not under the point";
    ASSERT_TRUE(view.rect().contains(there)) << "section " << k << " not in view";
    j.click(&view, there);
}

TEST(JourneyAnswers, QuestionDrillSectionPlayedAnsweredRightAndWrongThenMarked) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    const int row = j.testPaperRow();
    ASSERT_GT(row, 0) << "no test paper in the bundled book";
    j.openLesson(row);
    j.showScreen(10);
    ASSERT_EQ(j.window().state().PracticeMode, 10);
    auto* s = screen<QuestionDrillScreen>(j, 10);
    ASSERT_NE(s, nullptr);
    TestPaperView* view = s->PbDisplay_10();
    TestSession& t = view->session();
    ASSERT_FALSE(t.paper.sections.empty());
    // The first section with two questions or more: one answered right, one wrong.
    int k = 0;
    for (std::size_t i = 0; i < t.paper.sections.size() && !k; ++i)
        if (t.paper.sections[i].questionCount >= 2) k = static_cast<int>(i) + 1;
    ASSERT_GT(k, 0) << "no section with two questions";
    const PaperSection sec = t.paper.sections[static_cast<std::size_t>(k - 1)];
    const int q1 = sec.firstQuestion, q2 = sec.firstQuestion + 1;

    // Play: the section's sound is heard and the box waits on its first question.
    j.clearHeard();
    clickSectionPart(j, *view, k, 0);
    EXPECT_EQ(j.window().state().ModeState, 1);
    EXPECT_EQ(t.currentQuestion, q1);
    j.play(3.0);
    EXPECT_GT(j.heardRms(), 300.0) << "the section was not heard";
    QLineEdit* box = view->answerBox();
    ASSERT_TRUE(box->isVisible());
    const std::string key2 = t.keyLine(q2);
    j.type(box, QString::fromStdString(gbkToUtf8(t.keyLine(q1))));
    j.key(box, Qt::Key_Return);
    ASSERT_EQ(t.currentQuestion, q2);
    j.type(box, NormalizeAnswer(key2) == "A" ? QStringLiteral("C") : QStringLiteral("A"));

    // Submit part: the section is marked on the paper (a tick at the right
    // answer, the key in red over the wrong one) and its points are awarded.
    const StudyRecord before = j.model().library.lessons[static_cast<std::size_t>(j.model().books.rows[row - 1].libraryIndex - 1)].study;
    clickSectionPart(j, *view, k, 1);
    EXPECT_EQ(j.window().state().ModeState, 2);
    EXPECT_FALSE(box->isVisible());
    const QRect wrongBlank = view->blankRect(q2).translated(0, -view->scrollOffset());
    const QImage paper = j.grab(view);
    if (t.paper.questions[static_cast<std::size_t>(q2 - 1)].choiceCount != -1) {
        EXPECT_GT(countColour(paper.copy(wrongBlank), QColor(Qt::red), 40), 3) << "no key in red over the wrong answer";
    }
    EXPECT_EQ(countColour(paper.copy(view->blankRect(q1).translated(0, -view->scrollOffset())), QColor(Qt::red), 40), 0);
    EXPECT_EQ(t.submitted[static_cast<std::size_t>(q1 - 1)], t.current[static_cast<std::size_t>(q1 - 1)]);
    const StudyRecord after = j.model().library.lessons[static_cast<std::size_t>(j.model().books.rows[row - 1].libraryIndex - 1)].study;
    EXPECT_GT(after.points, before.points) << "no points for the section";
    EXPECT_TRUE(j.textOf(QStringLiteral("LblScore_CurBok")).startsWith(QString::number(after.points) + "/"));
    j.saveShot(QStringLiteral("screen10-section-marked-1024x768.png"));

    // The whole paper submitted: the score of the right answer in the label.
    j.click(QStringLiteral("Sti_Start_10"));
    ASSERT_EQ(j.window().state().ModeState, 1);
    j.click(QStringLiteral("Sti_Handle_10"));
    EXPECT_EQ(j.window().state().ModeState, 2);
    const QString score = j.textOf(QStringLiteral("Label_Score_10"));
    EXPECT_TRUE(score.contains(QStringLiteral("得分：%1").arg(t.paper.questions[static_cast<std::size_t>(q1 - 1)].points)))
        << score.toStdString();
    j.saveShot(QStringLiteral("screen10-submitted-1024x768.png"));
}

// ---- 11: the word trainer --------------------------------------------------------------

TEST(JourneyAnswers, WordTrainerSpellingAndMeaningRightAndWrong) {
    ClientJourney j;
    REQUIRE_JOURNEY(j);
    j.openLesson(1);
    ASSERT_TRUE(j.visible(QStringLiteral("StiButton_11_T"))) << "the bundled book's words are missing";
    j.showScreen(11);
    auto* s = screen<WordTrainerScreen>(j, 11);
    ASSERT_NE(s, nullptr);
    // Spelling: right, then wrong.
    for (bool right : {true, false}) {
        SCOPED_TRACE(right ? "spelling right" : "spelling wrong");
        if (!right) j.click(QStringLiteral("StiButton_WordNext"));
        ASSERT_GE(s->question().entry, 0);
        const int before = s->rightCount(0);
        QLineEdit* edit = j.find<QLineEdit>(QStringLiteral("Edit_FillWord"));
        j.type(edit, right ? QString::fromStdString(gbkToUtf8(s->question().word)) : QStringLiteral("qqqq"));
        j.key(edit, Qt::Key_Return);
        EXPECT_TRUE(s->answered());
        EXPECT_EQ(s->rightCount(0), before + (right ? 1 : 0));
        EXPECT_EQ(edit->palette().color(QPalette::Text) == QColor(Qt::red) ||
                      edit->styleSheet().contains(QStringLiteral("red")),
                  !right);
        // The phonetic line frames the transcription once: no "/ /".
        const QString phonetic = s->label("Label_Phonetic")->text();
        EXPECT_FALSE(phonetic.contains(QStringLiteral("/ /")) || phonetic.contains(QStringLiteral("//")))
            << phonetic.toStdString();
        j.saveShot(right ? QStringLiteral("screen11-spell-right-1024x768.png")
                         : QStringLiteral("screen11-spell-wrong-1024x768.png"));
    }
    // Meaning: the right option, then a wrong one.
    j.click(QStringLiteral("StiButton_Explain"));
    for (bool right : {true, false}) {
        SCOPED_TRACE(right ? "meaning right" : "meaning wrong");
        if (!right) j.click(QStringLiteral("StiButton_WordNext"));
        const WordQuestion& q = s->question();
        ASSERT_GE(q.optionCount, 2);
        const auto boxes = s->optionBoxes();
        ASSERT_EQ(static_cast<int>(boxes.size()), q.optionCount);
        int pick = q.rightOption;
        for (int o = 1; o <= q.optionCount && !right; ++o) {
            if (q.meanings[static_cast<std::size_t>(o - 1)] != q.meanings[static_cast<std::size_t>(q.rightOption - 1)]) pick = o;
        }
        const OptionBox& b = boxes[static_cast<std::size_t>(pick - 1)];
        const int before = s->rightCount(1);
        j.click(s->PaintBox_Word(), QPoint(b.left + 5, (b.top + b.bottom) / 2));
        EXPECT_TRUE(s->answered());
        EXPECT_EQ(s->rightCount(1), before + (right ? 1 : 0));
    }
    j.saveShot(QStringLiteral("screen11-meaning-1024x768.png"));
}

}  // namespace
}  // namespace zelk::journey
