// Screen 2's practice of a stretch of the sentence: the learner drags a part
// of the lesson waveform and releases its play image; the stretch plays
// (state 5), a take is recorded in scratch segment 1 against the stretch's
// length (7), the take plays (8), the stretch plays once more and the screen
// goes idle (10). A click without a drag selects the whole sentence, which
// simply starts it again (0).
#include <gtest/gtest.h>

#include "ScreenDriver.h"
#include "modes/FollowSentenceScreen.h"
#include "waveform/ViewImage.h"
#include "waveform/WaveView.h"

namespace zelk::modestest {
namespace {

QString memo(FollowSentenceScreen& s) { return s.MemoHint_2()->toPlainText(); }

// Screen 2 with sentence 1 played and waiting for the take.
struct StretchDriver {
    ModesClient& c;
    FollowSentenceScreen* s = nullptr;
    explicit StretchDriver(ModesClient& client) : c(client) {
        c.window->ShowStudyScreen(ModeFollowSentence);
        c.window->hideHint();
        s = c.engine().screenAs<FollowSentenceScreen>(2);
        emit s->button("Sti_Start_2")->clicked();
    }
    // A drag over the lesson chart between these shares of its waveform's width.
    void drag(double from, double to) const {
        WaveView& v = c.lessonView();
        const int p0 = v.PixelFromPos(0), p1 = v.PixelFromPos(v.Total());
        const int y = (v.model()->Inner.top + v.model()->Inner.bottom) / 2;
        const QPoint a(p0 + static_cast<int>((p1 - p0) * from), y), b(p0 + static_cast<int>((p1 - p0) * to), y);
        apptest::sendMouse(s->WavChart1_2(), QEvent::MouseButtonPress, a);
        apptest::sendMouse(s->WavChart1_2(), QEvent::MouseMove, b);
        apptest::sendMouse(s->WavChart1_2(), QEvent::MouseButtonRelease, b);
    }
    ViewImage* playImage() const {
        return c.window->studyPanel(2)->findChild<ViewImage*>(QStringLiteral("ImgZoomPlay1U_2"));
    }
};

TEST(FollowSentenceScreen, AStretchOfTheLessonWaveIsPlayedRecordedAndComparedThroughStates5To8) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    StretchDriver d(c);
    FollowSentenceScreen& s = *d.s;
    ASSERT_TRUE(c.runUntil([&] { return c.state().ModeState == 1; }));
    const Sentence& first = c.model->lesson.sentences[0];
    ViewImage* play = d.playImage();
    ASSERT_TRUE(play);
    ASSERT_TRUE(play->isVisible());

    // Starting a selection stops the take that was waiting.
    d.drag(0.25, 0.75);
    EXPECT_EQ(c.state().ModeState, kStoppedState);
    EXPECT_FALSE(c.voiceHost().recorder()->Recording());
    EXPECT_FALSE(c.window->timer(WindowTimer::SentenceProgress)->isActive());
    EXPECT_FALSE(c.lessonView().WholeSelected());

    c.played.clear();
    apptest::click(play);
    EXPECT_EQ(c.state().ModeState, 5);
    EXPECT_EQ(memo(s), QStringLiteral("正在播放原声"));
    const std::int32_t from = c.engine().playFromPos(), to = c.engine().playToPos();
    // The middle half of the sentence, in the lesson audio.
    EXPECT_NEAR(from, first.start + first.length / 4, first.length / 50);
    EXPECT_NEAR(to, first.start + first.length * 3 / 4, first.length / 50);
    EXPECT_EQ(c.voiceHost().player()->PlayStart(), from);
    EXPECT_TRUE(c.lessonView().CursorMode);

    // The stretch played: a take in scratch segment 1 with the stretch as reference.
    ASSERT_TRUE(c.runUntil([&] { return c.state().ModeState == 7; }));
    EXPECT_EQ(memo(s), QStringLiteral("等待您的录音"));
    EXPECT_EQ(c.engine().run().ChartState, 1);
    EXPECT_TRUE(c.voiceHost().recorder()->Recording());
    EXPECT_EQ(c.voiceHost().recorder()->CurSegNo(), 1);
    EXPECT_EQ(c.voiceHost().values().ReferenceLength, to - from);
    EXPECT_NEAR(double(playedBytes(c.played, 22050)), double(to - from), 4096 * 2);

    // The learner speaks; the take plays back from segment 1.
    ASSERT_TRUE(c.runUntil([&] { return c.state().ModeState == 8; }, 5000));
    EXPECT_TRUE(segmentHasTake(c.voiceHost(), 1));
    EXPECT_EQ(c.voiceHost().recorder()->CurSegNo(), 1);
    // The stretch is practice only: the sentence's own take and score are untouched.
    const SentenceStudy& st = c.model->lessonStudy.sentences[0];
    EXPECT_EQ(st.takeCount, 0);
    EXPECT_EQ(st.bestScore, 0);
    EXPECT_FALSE(segmentHasTake(c.voiceHost(), st.segments[0]));

    // The take played: the stretch plays once more and the screen is idle.
    ASSERT_TRUE(c.runUntil([&] { return c.state().ModeState == kStoppedState; }));
    EXPECT_EQ(memo(s), QStringLiteral("正在播放原声"));
    EXPECT_EQ(c.engine().run().ChartState, 0);
    EXPECT_EQ(c.voiceHost().player()->PlayStart(), from);
    const std::size_t before = c.played.size();
    ASSERT_TRUE(c.runUntil([&] { return !c.voiceHost().player()->Playing(); }));
    c.runUntil([] { return false; }, 200);  // nothing follows
    EXPECT_EQ(c.state().ModeState, kStoppedState);
    EXPECT_FALSE(c.voiceHost().recorder()->Recording());
    const std::vector<Played> tail(c.played.begin() + static_cast<std::ptrdiff_t>(before), c.played.end());
    EXPECT_NEAR(double(playedBytes(tail, 22050)), double(to - from), 4096 * 2);
    EXPECT_EQ(playedBytes(tail, 11025), 0u);
    // Heard in order: the stretch, the take, the stretch.
    const std::vector<std::uint32_t> expected = {22050, 11025, 22050};
    EXPECT_EQ(rateRuns(c.played), expected);
    EXPECT_TRUE(c.state().RunActive);  // the run goes on with Next or Start
}

TEST(FollowSentenceScreen, AClickOnTheLessonWaveSelectsAllAndStartsTheSentenceAgain) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    StretchDriver d(c);
    ASSERT_TRUE(c.runUntil([&] { return c.state().ModeState == 1; }));
    d.drag(0.5, 0.5);
    EXPECT_TRUE(c.lessonView().WholeSelected());
    apptest::click(d.playImage());
    const Sentence& first = c.model->lesson.sentences[0];
    EXPECT_EQ(c.state().ModeState, 0);
    EXPECT_TRUE(c.window->timer(WindowTimer::SentenceProgress)->isActive());
    EXPECT_EQ(c.engine().playFromPos(), first.start);
    EXPECT_EQ(c.engine().playToPos(), first.start + first.length);
    // The ordinary path follows: the sentence's own take.
    ASSERT_TRUE(c.runUntil([&] { return c.state().ModeState == 1; }));
    EXPECT_EQ(memo(*d.s), QStringLiteral("等待您的录音"));
    EXPECT_EQ(c.voiceHost().recorder()->CurSegNo(), c.model->lessonStudy.sentences[0].segments[0]);
}

// Mouse rules of the charts: AutoFollow on, or a right button, starts no selection.
TEST(FollowSentenceScreen, NoStretchIsSelectedWithAutoFollowOn) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    StretchDriver d(c);
    ASSERT_TRUE(c.runUntil([&] { return c.state().ModeState == 1; }));
    d.s->toggleAutoFollow();
    d.drag(0.25, 0.75);
    EXPECT_EQ(c.state().ModeState, 1);
    EXPECT_TRUE(c.voiceHost().recorder()->Recording());
    EXPECT_FALSE(d.playImage()->isVisible());
}

}  // namespace
}  // namespace zelk::modestest
