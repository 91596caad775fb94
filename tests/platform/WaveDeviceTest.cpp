// The simulated device keeps the WaveOut/WaveIn contract: buffers finish in
// the order queued, a reset returns all of them, input comes from the given
// bytes then silence. PortAudio without a sound card fails cleanly.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "common/WindowMessage.h"
#include "platform/SimulatedAudio.h"

namespace zelk {
namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *a;
}

struct Sink : QObject {
    std::vector<std::pair<int, WaveBuffer*>> got;
    bool event(QEvent* e) override {
        if (e->type() != WindowMessageEvent::eventType()) return QObject::event(e);
        auto* m = static_cast<WindowMessageEvent*>(e);
        got.push_back({m->number(), reinterpret_cast<WaveBuffer*>(m->lParam())});
        return true;
    }
};

TEST(SimulatedWave, OutputFinishesInOrderAndResetReturnsEveryBuffer) {
    app();
    SimulatedAudio::configure({});
    Bytes played;
    SimulatedAudio::setPlayTap([&](const WaveFormat&, const std::uint8_t* d, std::size_t n) { played.insert(played.end(), d, d + n); });
    Sink sink;
    auto out = createSimulatedWaveOut();
    ASSERT_TRUE(out->open(WaveFormat{}, &sink));
    std::uint8_t mem[3][4] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
    WaveBuffer b[3];
    for (int i = 0; i < 3; ++i) {
        b[i] = WaveBuffer{mem[i], 4, 4, i, 0};
        ASSERT_TRUE(out->write(&b[i]));
    }
    SimulatedAudio::run(1);
    EXPECT_EQ(played, (Bytes{1, 1, 1, 1}));
    out->reset();
    processPendingMessages();
    ASSERT_EQ(sink.got.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sink.got[static_cast<std::size_t>(i)], std::make_pair(int(MM_WOM_DONE), &b[i]));
    EXPECT_EQ(SimulatedAudio::run(10), 0);  // nothing left queued
    SimulatedAudio::setPlayTap({});
}

TEST(SimulatedWave, InputComesFromTheGivenBytesThenSilenceAndOnlyWhileStarted) {
    app();
    SimulatedAudioConfig c;
    c.inputData = Bytes{9, 9, 9, 9, 9, 9};
    SimulatedAudio::configure(c);
    Sink sink;
    auto in = createSimulatedWaveIn();
    ASSERT_TRUE(in->open(WaveFormat{}, &sink));
    std::uint8_t mem[2][4] = {};
    WaveBuffer b[2] = {{mem[0], 4, 0, 0, 0}, {mem[1], 4, 0, 0, 0}};
    in->addBuffer(&b[0]);
    in->addBuffer(&b[1]);
    EXPECT_EQ(SimulatedAudio::step(), 0);  // not started
    in->start();
    SimulatedAudio::run(5);
    ASSERT_EQ(sink.got.size(), 2u);
    EXPECT_EQ(Bytes(mem[0], mem[0] + 4), (Bytes{9, 9, 9, 9}));
    EXPECT_EQ(Bytes(mem[1], mem[1] + 4), (Bytes{9, 9, 0, 0}));
    EXPECT_EQ(b[1].length, 4u);
    EXPECT_TRUE(SimulatedAudio::inputExhausted());
}

TEST(PortAudioWave, WithoutASoundCardOpeningFailsAtOnce) {
    app();
    if (portAudioOutputDevices() > 0) GTEST_SKIP() << "this machine has a sound card";
    setAudioBackend(AudioBackend::PortAudio);
    Sink sink;
    auto out = createWaveOut();
    EXPECT_FALSE(out->open(WaveFormat{}, &sink));
    EXPECT_FALSE(out->isOpen());
    std::string note;
    // Asked for explicitly, since the test environment selects the simulated device.
    EXPECT_EQ(chooseAudioBackend({"zelk", "--audio=portaudio"}, &note), AudioBackend::Simulated);
    EXPECT_FALSE(note.empty());
}

}  // namespace
}  // namespace zelk
