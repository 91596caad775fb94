// Screen 1 in the real client over the simulated device, seen as pixels: the
// sentence heard is red in both panes in every loop round, after a pause and
// when a sentence heard before is clicked; Stop keeps the sentence shown.
#include <gtest/gtest.h>

#include <QImage>

#include "ScreenDriver.h"
#include "controls/RepeatTimer.h"
#include "controls/SkinScrollBar.h"
#include "modes/PlaybackScreen.h"
#include "textdisplay/SubtitlePanes.h"
#include "textdisplay/TextLayout.h"

namespace zelk::modestest {
namespace {

int redPixels(QWidget* box) {
    const QImage img = box->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qRed(p) > 150 && qGreen(p) < 120 && qBlue(p) < 120) ++n;
        }
    return n;
}

struct PlaybackPixels {
    ModesClient& c;
    PlaybackScreen* s;
    explicit PlaybackPixels(ModesClient& client) : c(client), s(client.engine().screenAs<PlaybackScreen>(1)) {}
    QWidget* english() const { return s->panes()->englishBox(); }
    QWidget* chinese() const { return s->panes()->chineseBox(); }
    std::int32_t current() { return c.engine().sentenceStartPos(); }
    std::int32_t startOf(int k) const { return c.model->lesson.sentences[static_cast<std::size_t>(k - 1)].start; }
};

TEST(PlaybackPixels, BothPanesFollowTheSentenceHeardThroughTwoLoopRounds) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    PlaybackPixels v(c);
    v.s->StiCircle1Click();
    v.s->StiPlay1Click();
    // Red pixels of each pane just after each sentence change, round by round.
    struct Seen {
        int round, sentence, english, chinese;
    };
    std::vector<Seen> seen;
    int round = 1;
    std::int32_t last = -1;
    const auto& sentences = c.model->lesson.sentences;
    ASSERT_TRUE(c.runUntil([&] {
        const std::int32_t cur = v.current();
        if (cur >= 0 && cur != last) {
            if (cur == sentences.front().start && last != -1) ++round;
            int k = 0;
            for (std::size_t i = 0; i < sentences.size(); ++i)
                if (sentences[i].start == cur) k = static_cast<int>(i) + 1;
            seen.push_back({round, k, redPixels(v.english()), redPixels(v.chinese())});
            last = cur;
        }
        return round > 2 && seen.back().sentence == 2;
    }, 8000));
    ASSERT_GE(seen.size(), 4u);
    for (const Seen& s : seen) {
        EXPECT_GT(s.english, 20) << "round " << s.round << " sentence " << s.sentence;
        EXPECT_GT(s.chinese, 20) << "round " << s.round << " sentence " << s.sentence;
    }
    EXPECT_TRUE(c.state().RunActive);
}

TEST(PlaybackPixels, PauseKeepsTheSentenceRedAndResumingRedsItAgain) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    PlaybackPixels v(c);
    v.s->StiPlay1Click();
    ASSERT_TRUE(c.runUntil([&] { return v.current() == v.startOf(2); }));
    v.s->StiPlay1Click();  // pause
    EXPECT_EQ(v.current(), v.startOf(2));
    EXPECT_GT(redPixels(v.english()), 20);
    EXPECT_GT(redPixels(v.chinese()), 20);
    v.s->StiPlay1Click();  // resume: the first tick finds the sentence again
    ASSERT_TRUE(c.runUntil([&] { return v.current() == v.startOf(2); }, 20));
    EXPECT_GT(redPixels(v.english()), 20);
    EXPECT_GT(redPixels(v.chinese()), 20);
    // Stop leaves the sentence where it was, red; the next Play starts at the lesson start.
    v.s->StiStop1Click();
    EXPECT_EQ(v.current(), v.startOf(2));
    EXPECT_GT(redPixels(v.english()), 20);
    EXPECT_EQ(c.engine().run().PlaybackBase, 0);
}

TEST(PlaybackPixels, AClickedSentenceHeardBeforeTurnsRed) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    PlaybackPixels v(c);
    v.s->StiPlay1Click();
    ASSERT_TRUE(c.runUntil([&] { return !c.state().RunActive; }, 5000));  // every sentence heard once
    EXPECT_EQ(redPixels(v.english()), 0);
    const TextLayout& layout = c.engine().layout();
    const TextRun& run = layout.pane(PaneEnglish).run(layout.firstRun(1, PaneEnglish));
    apptest::click(v.english(), QPoint(run.x + 3, run.y + 3 - v.s->panes()->englishBox()->offset()));
    ASSERT_EQ(v.current(), v.startOf(1));
    EXPECT_GT(redPixels(v.english()), 20);
    EXPECT_GT(redPixels(v.chinese()), 20);
    ASSERT_TRUE(c.runUntil([&] { return !c.state().RunActive; }, 3000));
}

// The tool panel's bars step by one level a press, repeating every 500 ms
// while the press is held, and the player follows each step at once.
class SteppedTimer final : public RepeatTimer {
public:
    bool start(unsigned ms) override {
        interval = ms;
        return active = true;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    void fire() {
        if (active) tick();
    }
    bool active = false;
    unsigned interval = 0;
};

// A press in the track beyond the thumb (after: true) or before it, held.
void pressTrack(SkinScrollBar& bar, bool after) {
    const StiScrollbarEngine& e = bar.engine();
    const int along = after ? (e.thumbRect.a1 + e.trackEnd) / 2 : (e.trackStart + e.thumbPos) / 2;
    apptest::sendMouse(&bar, QEvent::MouseButtonPress, QPoint(along, bar.height() / 2));
}
void releaseBar(SkinScrollBar& bar) { apptest::sendMouse(&bar, QEvent::MouseButtonRelease, QPoint(1, 1)); }

TEST(ToolBars, OnePressInTheTrackMovesOneStepAndAHeldPressRepeatsEvery500Ms) {
    ModesClient c;
    REQUIRE_CLIENT(c);
    struct Case {
        SkinScrollBar* bar;
        int from;
    };
    SkinScrollBar* speed = c.window->toolPanel()->speed();
    SkinScrollBar* noise = c.window->toolPanel()->noise();
    for (const Case& k : {Case{speed, 0}, Case{noise, 0}, Case{speed, -6}, Case{noise, 3}}) {
        auto timer = std::make_unique<SteppedTimer>();
        SteppedTimer* t = timer.get();
        k.bar->setRepeatTimer(std::move(timer));
        k.bar->setPosition(k.from);
        EXPECT_EQ(k.bar->largeChange(), 1);
        EXPECT_EQ(k.bar->interval(), 500u);
        pressTrack(*k.bar, true);
        EXPECT_EQ(k.bar->position(), k.from + 1) << k.bar->objectName().toStdString();
        EXPECT_EQ(t->interval, 500u);
        t->fire();  // held for 500 ms
        EXPECT_EQ(k.bar->position(), k.from + 2);
        releaseBar(*k.bar);
        EXPECT_FALSE(t->active);
        pressTrack(*k.bar, false);
        releaseBar(*k.bar);
        EXPECT_EQ(k.bar->position(), k.from + 1);
        if (k.bar == speed) EXPECT_EQ(int(c.voiceHost().player()->PlaySpeed()), k.from + 1 + 6);
        else EXPECT_EQ(int(c.voiceHost().player()->NoiseMixVol), k.from + 1);
    }
}

}  // namespace
}  // namespace zelk::modestest
