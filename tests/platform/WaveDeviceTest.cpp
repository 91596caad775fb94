// The simulated device keeps the WaveOut/WaveIn contract: buffers finish in
// the order queued, a reset returns all of them, input comes from the given
// bytes then silence. PortAudio without a sound card fails cleanly.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "common/Bytes.h"
#include "common/Files.h"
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

// Paced by its own timers, a short last buffer completes too, a buffer
// written while the device is idle is picked up, and the capture on disk is a
// whole WAV after every buffer, without being closed (the client is often
// ended by a signal).
TEST(SimulatedWave, TimerPacedCaptureIsWholeOnDiskAfterEveryBuffer) {
    app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path wav = std::filesystem::path(dir.path().toStdString()) / "capture.wav";
    SimulatedAudioConfig c;
    c.clockRate = 20;
    c.outputWav = wav;
    SimulatedAudio::configure(c);
    WaveFormat f{1, 1, 22050, 44100, 2, 16};
    Sink sink;
    auto out = createSimulatedWaveOut();
    ASSERT_TRUE(out->open(f, &sink));
    auto waitFor = [&](std::size_t done) {
        QElapsedTimer t;
        t.start();
        while (sink.got.size() < done && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return sink.got.size() >= done;
    };
    auto onDisk = [&](std::uint32_t expected) {
        auto file = readFile(wav);
        ASSERT_TRUE(file.has_value());
        ASSERT_EQ(file->size(), 44u + expected);
        ByteReader r(*file);
        r.seek(4);
        EXPECT_EQ(r.u32(), 36u + expected);
        r.seek(40);
        EXPECT_EQ(r.u32(), expected);
    };
    std::vector<std::uint8_t> mem[2] = {std::vector<std::uint8_t>(8192, 1), std::vector<std::uint8_t>(8164, 2)};
    WaveBuffer b[2] = {{mem[0].data(), 8192, 8192, 0, 0}, {mem[1].data(), 8192, 8164, 1, 0}};
    ASSERT_TRUE(out->write(&b[0]));
    ASSERT_TRUE(waitFor(1));
    onDisk(8192);
    ASSERT_TRUE(out->write(&b[1]));  // the device is idle now
    ASSERT_TRUE(waitFor(2));
    onDisk(8192 + 8164);
    EXPECT_EQ(SimulatedAudio::outputBytes(), 8192u + 8164u);
    out->close();
    SimulatedAudio::configure({});
}

TEST(SimulatedWave, CaptureTakesTakesAtTheirRateIntoTheLessonFormat) {
    // A take (11025 Hz) played after the lesson voice (22050 Hz) must be heard
    // in the capture too, at the capture's rate.
    app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path wav = std::filesystem::path(dir.path().toStdString()) / "capture.wav";
    SimulatedAudioConfig c;
    c.outputWav = wav;
    SimulatedAudio::configure(c);
    Sink sink;
    auto lesson = createSimulatedWaveOut();
    ASSERT_TRUE(lesson->open(WaveFormat{1, 1, 22050, 44100, 2, 16}, &sink));
    std::uint8_t voice[4] = {0x10, 0x00, 0x20, 0x00};  // samples 16, 32
    WaveBuffer b1{voice, 4, 4, 0, 0};
    ASSERT_TRUE(lesson->write(&b1));
    SimulatedAudio::run(5);
    lesson->close();
    auto take = createSimulatedWaveOut();
    ASSERT_TRUE(take->open(WaveFormat{1, 1, 11025, 22050, 2, 16}, &sink));
    std::uint8_t mic[4] = {0x01, 0x01, 0xFF, 0xFF};  // samples 257, -1
    WaveBuffer b2{mic, 4, 4, 0, 0};
    ASSERT_TRUE(take->write(&b2));
    SimulatedAudio::run(5);
    take->close();
    SimulatedAudio::closeOutput();
    auto file = readFile(wav);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(Bytes(file->begin() + 44, file->end()),
              (Bytes{0x10, 0x00, 0x20, 0x00, 0x01, 0x01, 0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
    SimulatedAudio::configure({});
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
    const AudioChoice c = chooseAudioBackend({"zelk", "--audio=portaudio"}, &note);
    EXPECT_EQ(c.output, AudioBackend::Simulated);
    EXPECT_EQ(outputBackend(), AudioBackend::Simulated);
    EXPECT_FALSE(note.empty());
    setAudioBackend(AudioBackend::Simulated);
}

// Speakers without a microphone still play: each side falls back on its own.
TEST(AudioChoice, OutputAndInputFallBackSeparately) {
    using B = AudioBackend;
    struct Case {
        const char* arg;
        int outputs, inputs;
        B output, input;
        bool outputMissing, inputMissing;
    } cases[] = {
        {"--audio=portaudio", 2, 1, B::PortAudio, B::PortAudio, false, false},
        {"--audio=portaudio", 1, 0, B::PortAudio, B::Simulated, false, true},
        {"--audio=portaudio", 0, 1, B::Simulated, B::PortAudio, true, false},
        {"--audio=portaudio", 0, 0, B::Simulated, B::Simulated, true, true},
        {"--audio=simulated", 2, 2, B::Simulated, B::Simulated, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arg) + " " + std::to_string(c.outputs) + "/" + std::to_string(c.inputs));
        const AudioChoice got = chooseAudioDevices({"zelk", c.arg}, c.outputs, c.inputs);
        EXPECT_EQ(got.output, c.output);
        EXPECT_EQ(got.input, c.input);
        EXPECT_EQ(got.outputMissing, c.outputMissing);
        EXPECT_EQ(got.inputMissing, c.inputMissing);
    }
    // The factories follow each side's own choice.
    setAudioBackends(B::PortAudio, B::Simulated);
    EXPECT_EQ(outputBackend(), B::PortAudio);
    EXPECT_EQ(inputBackend(), B::Simulated);
    setAudioBackend(B::Simulated);
}

}  // namespace
}  // namespace zelk
