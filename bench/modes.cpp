// The mode engine on the follow-reading screen: one MM_WOM_DONE dispatch
// with the lesson view's append, and one Timer2 tick. Both run every 20 ms
// or so on the UI thread and must stay far below that (target: 1 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <vector>

#include "common/WindowMessage.h"
#include "modes/FollowSentenceScreen.h"
#include "modes/ModeEngine.h"
#include "platform/WaveDevice.h"
#include "waveform/StudyVoice.h"
#include "waveform/WaveView.h"

namespace zelk {
namespace {

// Drives the mode engine directly, without a main window or a sound device, and times two of its
// event handlers. Bench joins a stub host to a real engine, enters screen 2 and prepares one
// buffer of sound; the benchmarks then feed the engine the same message or timer tick again and
// again. The platform variable is set before the QApplication is constructed, because Qt reads it
// there; a value from the environment takes precedence.
QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_modes";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication a(argc, argv);
    return a;
}

// A main window reduced to what screen 2 touches.
class BenchHost : public ModeHost {
public:
    BenchHost() {
        // The panel owns the timers and deletes them with itself. The array is indexed by
        // timerNumber, which must therefore stay below 13.
        for (auto& t : timers) t = new QTimer(&panel2);
        panel2.resize(595, 466);
    }
    int practiceMode() const override { return 2; }
    void setPracticeMode(int) override {}
    int modeState() const override { return state; }
    // One of the few values the host really keeps, so that the engine reads back the state it has
    // set; most other setters do nothing.
    void setModeState(int s) override { state = s; }
    bool runActive() const override { return true; }
    void setRunActive(bool) override {}
    int resumeSentence() const override { return 1; }
    void setResumeSentence(int) override {}
    bool showEnglish() const override { return true; }
    bool showChinese() const override { return true; }
    void setShown(bool, bool) override {}
    bool tallScreen() const override { return false; }
    QWidget* panel(int mode) const override { return mode == 2 ? const_cast<QWidget*>(&panel2) : nullptr; }
    SkinButton* control(int, StudyControl) const override { return nullptr; }
    QTimer* timer(WindowTimer t) const override { return timers[static_cast<std::size_t>(timerNumber(t))]; }
    SkinScrollBar* speedBar() const override { return nullptr; }
    SkinScrollBar* noiseBar() const override { return nullptr; }
    const OpenLesson* lesson() const override { return nullptr; }
    const LessonRecord* lessonRecord() const override { return nullptr; }
    StudyRecord* studyRecord() override { return nullptr; }
    std::vector<SentenceStudy>* sentenceStudy() override { return nullptr; }
    void showLessonPoints(const QString&) override {}
    void showAverageScore(const QString&) override {}
    void refreshScreenButtons(int) override {}
    void showStudyScreen(int) override {}
    void openNoiseWindow() override {}
    void openSoundMonitor() override {}
    StudyVoice& voice() const override { return voice_; }

    int state = 0;
    // Mutable because voice() is const yet hands out a reference that can be modified.
    mutable StudyVoice voice_;
    QWidget panel2;
    std::array<QTimer*, 13> timers{};
};

struct Bench {
    BenchHost host;
    // Declared after host, which it is given on construction: members are built in this order and
    // destroyed in reverse.
    ModeEngine engine{host};
    std::vector<std::uint8_t> data = std::vector<std::uint8_t>(4096);
    WaveBuffer buffer;

    Bench() {
        installStandardScreens(engine);
        engine.enterScreen(2);
        for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
            // The angle grows by 0.1 per sample. At i = 2 the value is 898, or 0x0382, stored low
            // byte first as 0x82, 0x03.
            const auto s = static_cast<std::int16_t>(9000 * std::sin(double(i) * 0.05));
            data[i] = static_cast<std::uint8_t>(s & 0xFF);
            data[i + 1] = static_cast<std::uint8_t>((s >> 8) & 0xFF);
        }
        buffer.data = data.data();
        buffer.capacity = buffer.length = static_cast<std::uint32_t>(data.size());
        engine.setSentenceRange(0, 88200);  // a two-second sentence, its display filled as it plays
        host.voice_.lessonView.ResetView(88200 / 250.0 / 88.0);
    }
};

void BM_WomDoneDispatch(benchmark::State& state) {
    // Bench holds widgets and timers, so the application has to exist before it is built.
    app();
    Bench b;
    // The message carries only the address of the buffer, so b must outlive the loop that
    // dispatches it.
    const WindowMessageEvent m(MM_WOM_DONE, 0, reinterpret_cast<std::intptr_t>(&b.buffer));
    int n = 0;
    for (auto _ : state) {
        b.engine.dispatch(m);
        if (++n % 40 == 0) {  // a sentence's worth of buffers, then the next sentence
            state.PauseTiming();
            // Back to the view the constructor set up, so the appended sound does not pile up over
            // the whole run.
            b.host.voice_.lessonView.ResetView(88200 / 250.0 / 88.0);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_WomDoneDispatch);

void BM_Timer2Tick(benchmark::State& state) {
    app();
    Bench b;
    for (auto _ : state) {
        // The tick is called directly instead of waiting for a QTimer, so no timer interval enters
        // the measurement.
        b.engine.timerTick(WindowTimer::SentenceProgress);
        app().processEvents();  // the display's repaint
    }
}
BENCHMARK(BM_Timer2Tick);

}  // namespace
}  // namespace zelk

BENCHMARK_MAIN();
