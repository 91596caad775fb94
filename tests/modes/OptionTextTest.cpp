// Option sentences (kind 4) start with their bold label run ("A:", "B:" ...):
// the sentence screens and the question screens still get the sentence's
// whole text, without the label, to show, to blank and to shuffle.
#include <gtest/gtest.h>

#include "ScreenDriver.h"
#include "modes/AssembleScreen.h"
#include "modes/DictationScreen.h"
#include "modes/FollowSentenceScreen.h"
#include "modes/ListenPickScreen.h"

namespace zelk::modestest {
namespace {

LessonShape optionLesson() {
    LessonShape shape;
    shape.kinds = {4, 4, 4};
    shape.roles = {1, 2, 3};  // the number field: the option number
    return shape;
}

std::string englishOf(int sentence) { return lessonLines()[static_cast<std::size_t>(sentence - 1)].first; }

TEST(OptionSentences, TheFollowReadingDisplayShowsTheWholeSentence) {
    ModesClient c(1, 3.5, QSize(800, 600), optionLesson());
    REQUIRE_CLIENT(c);
    c.window->ShowStudyScreen(ModeFollowSentence);
    auto* s = c.engine().screenAs<FollowSentenceScreen>(ModeFollowSentence);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->PbSentenDisp_2()->english().toStdString(), englishOf(c.state().ResumeSentence));
    EXPECT_EQ(s->PbSentenDisp_2()->chinese().toStdString(),
              lessonLines()[static_cast<std::size_t>(c.state().ResumeSentence - 1)].second);
}

TEST(OptionSentences, QuestionScreensAskTheWholeSentence) {
    struct Case {
        int mode;
        const char* name;
    };
    for (const Case k : {Case{ModeListenPick, "listen"}, Case{ModeDictation, "dictation"}, Case{ModeAssemble, "assemble"}}) {
        SCOPED_TRACE(k.name);
        ModesClient c(1, 3.5, QSize(800, 600), optionLesson());
        REQUIRE_CLIENT(c);
        QStringList messages;
        questionMessageBox() = [&](const QString& t) { messages << t; };
        c.window->ShowStudyScreen(k.mode);
        auto* s = c.engine().screenAs<QuestionScreen>(k.mode);
        ASSERT_TRUE(s);
        s->StiStartClick();
        questionMessageBox() = [](const QString&) {};
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char(' ')).toStdString();
        const QuestionChoice& q = s->question();
        ASSERT_GE(q.sentence, 1);
        EXPECT_EQ(q.english, englishOf(q.sentence));
        // Every sentence has at least four words to blank or to shuffle.
        EXPECT_GE(q.words.entries.size(), 4u);
    }
}

}  // namespace
}  // namespace zelk::modestest
