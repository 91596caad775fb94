// The sound monitoring dialog: values at activation, OK and Cancel, the
// defaults, and the microphone test cycle with a WAV fed in as the microphone.
#include <gtest/gtest.h>

#include <QLabel>
#include <memory>

#include "AudioBench.h"
#include "audio/monitor/SoundMonitorDialog.h"
#include "controls/SkinButton.h"
#include "controls/SkinScrollBar.h"
#include "waveform/WaveView.h"

namespace zelk {
namespace {

// The tests drive the monitoring dialog through its widgets and click handlers and then read the
// effect in four places: the dialog's own labels and result, the two settings variables, the voice
// host with its recorder, and the states noted by the standalone host. The fixture opens a fresh
// dialog over the simulated audio bench for each test. A microphone test moves only when the
// simulated device is stepped, so the longer tests step it until a given prompt appears and check
// the state at that point. A cycle runs from waiting through recording and playback back to
// waiting, and lasts until the test click or Cancel stops it.
struct DialogFixture : ::testing::Test {
    test::AudioBench bench;
    // The dialog writes both back on OK, so they have to outlive it. The second is in tenths of a
    // second: 5 appears on the scroll bar as 500 ms.
    std::int32_t energy = 500, tenths = 5;  // the learner settings' initial values
    StandaloneDoorLimitHost host{bench.voice};
    // Declared last, so it is destroyed before the values, host and bench it works on, even
    // without the reset in TearDown.
    std::unique_ptr<SoundMonitorDialog> dlg;

    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so the tests can use recorder()
        // without a null check.
        ASSERT_TRUE(bench.voice.host.recorder() && bench.voice.host.recorder()->Opened());
        dlg = std::make_unique<SoundMonitorDialog>(energy, tenths, host);
        dlg->resize(800, 600);
        dlg->show();
    }
    void TearDown() override { dlg.reset(); }
    QString prompt() const { return dlg->LabelPrompt()->text(); }
    // Steps the simulated device until the prompt reads text.
    bool runUntil(const char* text, int steps = 400) {
        // The run ends after the given number of steps at the latest, so the prompt is read once
        // more to tell success from running out of steps.
        SimulatedAudio::run(steps, [&] { return prompt() == QString::fromUtf8(text); });
        return prompt() == QString::fromUtf8(text);
    }
};

TEST_F(DialogFixture, ActivationShowsTheStoredValuesAndEntersModeZero) {
    EXPECT_EQ(dlg->StiScrollbar1()->position(), 500);
    EXPECT_EQ(dlg->StiScrollbar2()->position(), 500);
    EXPECT_EQ(dlg->LabelStartDoorLimit()->text(), "500");
    EXPECT_EQ(dlg->LabelEndDoorLimit()->text(), "500");
    EXPECT_EQ(host.practiceMode, 0);
    EXPECT_EQ(host.modeStateValue, 9);
    EXPECT_EQ(host.chartStateValue, 0);
    // On activation the dialog has bound the shared learner view to its own chart; the cycle test
    // reads its drawn totals from that view.
    EXPECT_EQ(bench.voice.learnerView.chart(), dlg->WavChart1_2());
    EXPECT_FALSE(dlg->LabelPrompt()->isVisible());
    EXPECT_FALSE(dlg->Testing());
}

TEST_F(DialogFixture, ScrollBarsDriveTheirLabels) {
    dlg->StiScrollbar1()->setPosition(1234);
    dlg->StiScrollbar2()->setPosition(50);  // below its minimum of 100
    EXPECT_EQ(dlg->LabelStartDoorLimit()->text(), "1234");
    EXPECT_EQ(dlg->LabelEndDoorLimit()->text(), "100");
}

TEST_F(DialogFixture, OkStoresTheLabelsWithTheSilenceInTenths) {
    dlg->StiScrollbar1()->setPosition(800);
    dlg->StiScrollbar2()->setPosition(150);
    dlg->StiOkClick();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(energy, 800);
    // The division drops the remainder, so 50 ms of the slider value are lost.
    EXPECT_EQ(tenths, 1);  // 150 ms div 100
    EXPECT_EQ(bench.voice.host.values().DetectionEnergy, 800);
    // The host gets the stored tenths times 100, which is 100 ms here and not the 150 ms shown on
    // the slider.
    EXPECT_EQ(bench.voice.host.values().DetectionLastMs, 100);
    EXPECT_EQ(bench.voice.host.recorder()->RecEnergy(), 800);
    EXPECT_EQ(host.modeStateValue, 10);
}

TEST_F(DialogFixture, CancelAfterATestPutsTheStoredValuesBackInForce) {
    dlg->StiScrollbar1()->setPosition(3000);
    dlg->StiScrollbar2()->setPosition(2500);
    dlg->StiTestClick();
    // The test runs with the values on the sliders.
    EXPECT_EQ(bench.voice.host.values().DetectionEnergy, 3000);
    EXPECT_EQ(bench.voice.host.values().DetectionLastMs, 2500);
    // Cancel comes while the test is still recording, so it has to stop the recorder as well as
    // put the old values back into the host and the recorder.
    dlg->StiCancelClick();
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(energy, 500);
    EXPECT_EQ(tenths, 5);
    EXPECT_EQ(bench.voice.host.values().DetectionEnergy, 500);
    EXPECT_EQ(bench.voice.host.values().DetectionLastMs, 500);
    EXPECT_EQ(bench.voice.host.recorder()->RecEnergy(), 500);
    EXPECT_FALSE(bench.voice.host.recorder()->Recording());
    EXPECT_FALSE(dlg->Testing());
}

TEST_F(DialogFixture, DefaultsOnlyWhileNoTestRuns) {
    dlg->StiScrollbar1()->setPosition(3000);
    dlg->StiTestClick();
    EXPECT_FALSE(dlg->StiDefault()->isEnabled());
    // The direct call bypasses the disabled button, which shows that the handler itself refuses
    // while a test runs.
    dlg->StiDefaultClick();
    EXPECT_EQ(dlg->StiScrollbar1()->position(), 3000);
    dlg->StiTestClick();  // stop
    EXPECT_TRUE(dlg->StiDefault()->isEnabled());
    dlg->StiDefaultClick();
    EXPECT_EQ(dlg->LabelStartDoorLimit()->text(), "500");
    // The default silence of 1000 ms differs from the 500 ms the fixture stores, so defaults and
    // stored values can't be confused here.
    EXPECT_EQ(dlg->LabelEndDoorLimit()->text(), "1000");
}

TEST_F(DialogFixture, AClickOnTheBackdropCancels) {
    dlg->StiScrollbar1()->setPosition(900);
    // A press alone is enough to cancel; no release is sent.
    test::sendMouse(*dlg, QEvent::MouseButtonPress, {3, 3});
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(energy, 500);
}

TEST_F(DialogFixture, TestCycleWaitsRecordsPlaysBackAndWaitsAgain) {
    dlg->StiTestClick();
    EXPECT_TRUE(dlg->Testing());
    EXPECT_TRUE(dlg->Sti_Test()->activeLight());
    EXPECT_TRUE(dlg->LabelPrompt()->isVisible());
    EXPECT_EQ(prompt(), QString::fromUtf8(kPromptWaiting));
    EXPECT_EQ(host.modeStateValue, 0);
    EXPECT_EQ(host.chartStateValue, 1);
    EXPECT_TRUE(bench.voice.host.recorder()->Recording());

    // Waiting: the chart shows only the latest two buffers (pre-roll and buffer).
    SimulatedAudio::run(2);
    // At ratio 2 a group holds 44 samples and counts 44 x 2 bytes x 2 = 176 view bytes. A group is
    // drawn only once a later sample closes it, hence the minus 1: 4095 / 44 gives 93 groups, or
    // 16368 view bytes.
    EXPECT_EQ(bench.voice.learnerView.Total(), (4096 - 1) / 44 * 176);

    ASSERT_TRUE(runUntil(kPromptRecording));
    EXPECT_EQ(host.chartStateValue, 2);
    ASSERT_TRUE(runUntil(kPromptPlaying));
    EXPECT_EQ(host.chartStateValue, 0);
    // Taken before the playback runs, so that the later comparison shows whether playback added
    // anything to the chart.
    const ViewBytes drawn = bench.voice.learnerView.Total();
    SegmentFile::Span take;
    ASSERT_TRUE(bench.voice.host.recorder()->GetSegment(kSoundTestSegment, take));
    EXPECT_GT(take.end - take.start, 11025 * 2);  // about a second of voice and the silence after it
    // Drawn at RateRatio 2 (a view byte is half a recorder byte): the take as
    // kept, with the half buffer the recorder drops at its end, less the open group.
    EXPECT_NEAR(drawn, 2 * (take.end - take.start + 2048), 176);
    EXPECT_TRUE(bench.voice.host.recorder()->SegPlaying());

    // Leaves only the sound of the coming playback to compare with the take.
    bench.played.clear();
    ASSERT_TRUE(runUntil(kPromptAgain));
    // The take was played back as recorded, and not drawn.
    Bytes recorded(static_cast<std::size_t>(take.end - take.start));
    // Shrinks the buffer to the count really read, so a short read shows up as a difference in the
    // comparison below.
    recorded.resize(bench.voice.host.recorder()->ReadRecording(take.start, recorded.data(), recorded.size()));
    EXPECT_EQ(bench.played, recorded);
    EXPECT_EQ(bench.voice.learnerView.Total(), drawn);
    EXPECT_TRUE(bench.voice.host.recorder()->Recording());
    // One redraw for the whole cycle so far, from the click to the second wait.
    EXPECT_EQ(host.redraws, 1);

    dlg->StiTestClick();
    EXPECT_FALSE(bench.voice.host.recorder()->Recording());
    EXPECT_EQ(host.modeStateValue, 10);
    EXPECT_FALSE(dlg->LabelPrompt()->isVisible());
}

TEST_F(DialogFixture, MessagesAreIgnoredOnceStopped) {
    // No test has been started; the state is set by hand to 10, the value that stopping a test
    // leaves behind.
    host.modeStateValue = 10;
    // 1 is the waiting value. In a running cycle it becomes 2 when recording begins, so an
    // accepted start message would show here.
    host.chartStateValue = 1;
    WindowMessageEvent start(VoiceStartMessage, 0, 0);
    EXPECT_FALSE(dlg->HandleMessage(start));
    EXPECT_EQ(host.chartStateValue, 1);
}

TEST_F(DialogFixture, ScreenshotMidTake) {
    dlg->resize(1024, 640);
    // Same size as the dialog after the resize above.
    QImage backdrop(1024, 640, QImage::Format_RGB32);
    backdrop.fill(QColor(0x30, 0x50, 0x78));
    dlg->setBackdrop(backdrop);
    dlg->StiScrollbar1()->setPosition(700);
    dlg->StiTestClick();
    ASSERT_TRUE(runUntil(kPromptRecording));
    SimulatedAudio::run(4);
    QImage shot = test::rendered(*dlg);
    EXPECT_TRUE(shot.save(QString::fromStdString(test::screenshotPath("doorlimitset_test.png").string())));
    // Ends the running test before TearDown destroys the dialog.
    dlg->StiCancelClick();
}

}  // namespace
}  // namespace zelk
