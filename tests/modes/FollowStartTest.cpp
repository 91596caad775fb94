// Screen 2's Start on a sentence chosen with the bar that cannot be
// practised (no English text): the practice starts at the next sentence
// that can, instead of waiting for a voice that never plays.
#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "ScreenDriver.h"
#include "controls/SkinScrollBar.h"
#include "modes/FollowSentenceScreen.h"

namespace zelk::modestest {
namespace {

// The fixture lesson with a second sentence that has only a Chinese text
// (a picture caption), between "Good morning" and "How are you".
struct CaptionClient : ModesClient {
    CaptionClient() : ModesClient(OwnLesson{}) {
        for (const auto& [en, zh] : lessonLines())
            if (!addVoice(en)) return;
        DataFileSource f;
        std::vector<std::int16_t>& s = f.samples;
        LessonSource l = titledLesson(f, "第一课 问候", "Lesson 1 Greetings");
        for (std::size_t k = 0; k < lessonLines().size(); ++k) {
            const auto& [en, zh] = lessonLines()[k];
            addSentence(l, voicedSentence(s, k, 3, 22050 * 3 / 10), en, gbk(zh));
            if (k == 0) {
                Sentence caption;
                caption.kind = 3;
                caption.start = static_cast<std::int32_t>(s.size() * 2);
                caption.length = 22050;
                s.resize(s.size() + 22050 / 2, 0);
                addSentence(l, caption, "", gbk("（图）"));
            }
        }
        startOnOwnLesson(f, l);
    }
};

TEST(FollowSentenceStart, StartOnASentenceWithoutEnglishChosenWithTheBarPlaysTheNextOne) {
    CaptionClient c;
    REQUIRE_CLIENT(c);
    ScreenDriver<FollowSentenceScreen> d(c, 2, {2}, 0, 0);
    ASSERT_EQ(c.model->lesson.sentences.size(), 4u);
    ASSERT_EQ(c.model->lessonStudy.sentences[1].firstRunEnglish, 0);
    auto* bar = c.window->studyPanel(2)->findChild<SkinScrollBar*>(QStringLiteral("StiScrollbar_CurFollowSent"));
    ASSERT_TRUE(bar);
    bar->setPosition(2);  // the caption
    EXPECT_EQ(c.state().ResumeSentence, 2);
    d.click("Sti_Start_2");
    const Sentence& third = c.model->lesson.sentences[2];
    EXPECT_EQ(c.state().ResumeSentence, 3);
    EXPECT_EQ(bar->position(), 3);
    EXPECT_EQ(c.state().ModeState, 0);
    EXPECT_EQ(c.engine().sentenceStartPos(), third.start);
    EXPECT_EQ(c.voiceHost().player()->PlayStart(), third.start);
    // The lesson voice plays to its end and the take is awaited.
    ASSERT_TRUE(c.runUntil([&] { return c.state().ModeState == 1; }, 1000));
    EXPECT_EQ(d.s->MemoHint_2()->toPlainText(), QStringLiteral("等待您的录音"));
}

}  // namespace
}  // namespace zelk::modestest
