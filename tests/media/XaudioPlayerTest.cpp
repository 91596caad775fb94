// The decoder component: command acknowledgements and the end-of-input state
// arrive as events on the UI thread; "wav:" output writes a 16-bit wave file
// with a 44-byte header; play without an output goes to the sound device.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "MediaFixtures.h"
#include "audio/Mp3Player.h"
#include "platform/SimulatedAudio.h"

namespace zelk {
namespace {

using namespace mediatest;

struct EventLog {
    std::vector<int> acks, states, errors;
    void attach(Mp3Player& p) {
        p.OnNotifyAck = [this](Mp3Player&, int c) { acks.push_back(c); };
        p.OnNotifyPlayerState = [this](Mp3Player&, int s) { states.push_back(s); };
        p.OnNotifyError = [this](Mp3Player&, int c, const std::string&) { errors.push_back(c); };
    }
    int count(const std::vector<int>& v, int x) const { return static_cast<int>(std::count(v.begin(), v.end(), x)); }
};

class XaudioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        ASSERT_TRUE(dir_.isValid());
    }
    fs::path dir() const { return fs::path(dir_.path().toStdString()); }
    QTemporaryDir dir_;
};

// Gapless decoding gives back exactly as many samples as went in, aligned,
// for lengths around the 576-sample granule and 1152-sample frame.
TEST_F(XaudioPlayerTest, DecodedLengthEqualsInputForAnyLength) {
    for (std::size_t n : {std::size_t{1}, std::size_t{575}, std::size_t{1152}, std::size_t{1153}, std::size_t{66167}}) {
        auto samples = speechLike(n);
        fs::path mp3 = dir() / "x.mp3";
        writeFile(mp3, encodeMp3(dir(), samples));
        std::int64_t bytes = decodeToWaveFile(mp3, 0, Mp3Decoder::kToEnd, dir() / "x.wav");
        EXPECT_EQ(bytes, static_cast<std::int64_t>(2 * n)) << n << " samples";
        if (n > 20000) {
            auto wav = readFile(dir() / "x.wav").value();
            auto decoded = pcmSamples(wav.data() + 44, wav.size() - 44);
            EXPECT_GT(snrDb(samples, decoded), 12.0) << "decoded sound is not aligned with the input";
        }
    }
}

TEST_F(XaudioPlayerTest, DecodeToWavWritesHeaderAndPcmWithOneEndOfInput) {
    auto samples = speechLike(30000);
    fs::path mp3 = dir() / "in.mp3";
    writeFile(mp3, encodeMp3(dir(), samples));
    fs::path wav = dir() / "out.wav";

    Mp3Player player;
    ASSERT_TRUE(player.Started());
    EventLog log;
    log.attach(player);
    player.OnNotifyPlayerState = [&](Mp3Player& p, int s) {
        log.states.push_back(s);
        if (s == XA_PLAYER_STATE_EOF) {
            p.InputClose();
            p.OutputClose();
        }
    };
    player.InputOpen(mp3);
    player.OutputOpen("wav:" + wav.string());
    player.Play();
    ASSERT_TRUE(pumpUntil([&] { return log.count(log.acks, XA_MSG_COMMAND_OUTPUT_CLOSE) == 1; }));
    pumpUntil([] { return false; }, 50);  // nothing more may follow

    EXPECT_EQ(log.acks, (std::vector<int>{XA_MSG_COMMAND_INPUT_OPEN, XA_MSG_COMMAND_OUTPUT_OPEN, XA_MSG_COMMAND_PLAY,
                                          XA_MSG_COMMAND_INPUT_CLOSE, XA_MSG_COMMAND_OUTPUT_CLOSE}));
    EXPECT_EQ(log.count(log.states, XA_PLAYER_STATE_EOF), 1);
    EXPECT_TRUE(log.errors.empty());

    auto file = readFile(wav).value();
    ASSERT_EQ(file.size(), 44u + 2 * samples.size());
    auto header = parseWaveHeader(file.data(), file.size());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->format, (WaveFormat{1, 1, 22050, 44100, 2, 16}));
    EXPECT_EQ(header->dataLength, static_cast<std::int64_t>(2 * samples.size()));
    EXPECT_EQ(ByteReader(file.data() + 40, 4).u32(), 2 * samples.size());
    EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
}

TEST_F(XaudioPlayerTest, MissingInputIsAnErrorNotAnAcknowledgement) {
    Mp3Player player;
    EventLog log;
    log.attach(player);
    player.InputOpen(dir() / "none.mp3");
    player.Play();
    ASSERT_TRUE(pumpUntil([&] { return log.errors.size() == 2; }));
    EXPECT_EQ(log.errors, (std::vector<int>{XA_MSG_COMMAND_INPUT_OPEN, XA_MSG_COMMAND_PLAY}));
    EXPECT_TRUE(log.acks.empty());
    EXPECT_TRUE(log.states.empty());
}

// Without an output the sound goes to the device; the end of input is
// reported once the device has played all of it.
TEST_F(XaudioPlayerTest, PlaysThroughTheDeviceAndEndsAfterTheLastBuffer) {
    setAudioBackend(AudioBackend::Simulated);
    SimulatedAudio::configure({});
    std::uint64_t played = 0;
    SimulatedAudio::setPlayTap([&](const WaveFormat& f, const std::uint8_t*, std::size_t n) {
        EXPECT_EQ(f.sampleRate, 22050u);
        played += n;
    });
    auto samples = speechLike(40000);
    fs::path mp3 = dir() / "word.mp3";
    writeFile(mp3, encodeMp3(dir(), samples));

    Mp3Player player;
    EventLog log;
    log.attach(player);
    player.InputOpen(mp3);
    player.Play();
    ASSERT_TRUE(pumpUntil([&] {
        SimulatedAudio::step();
        return !log.states.empty() && log.states.back() == XA_PLAYER_STATE_EOF;
    }));
    EXPECT_EQ(played, 2 * samples.size()) << "state 3 came before the device played everything";
    EXPECT_EQ(player.DevicePlayedBytes(), 2 * samples.size());
    EXPECT_EQ(log.count(log.states, XA_PLAYER_STATE_EOF), 1);
    SimulatedAudio::setPlayTap({});
}

TEST_F(XaudioPlayerTest, StopEndsDevicePlaybackWithoutEndOfInput) {
    setAudioBackend(AudioBackend::Simulated);
    SimulatedAudio::configure({});
    auto samples = speechLike(200000);
    fs::path mp3 = dir() / "long.mp3";
    writeFile(mp3, encodeMp3(dir(), samples));
    Mp3Player player;
    EventLog log;
    log.attach(player);
    player.InputOpen(mp3);
    player.Play();
    ASSERT_TRUE(pumpUntil([&] {
        SimulatedAudio::step();
        return player.DevicePlayedBytes() > 20000;
    }));
    player.Stop();
    ASSERT_TRUE(pumpUntil([&] { return log.count(log.acks, XA_MSG_COMMAND_STOP) == 1; }));
    for (int i = 0; i < 50; ++i) {
        SimulatedAudio::step();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(log.count(log.states, XA_PLAYER_STATE_EOF), 0);
    EXPECT_LT(player.DevicePlayedBytes(), 2 * samples.size());

    // The same player plays again after the designed sequence.
    player.Stop();
    player.InputClose();
    player.InputOpen(mp3);
    player.Play();
    ASSERT_TRUE(pumpUntil([&] {
        SimulatedAudio::step();
        return log.count(log.states, XA_PLAYER_STATE_EOF) == 1;
    }));
    EXPECT_EQ(player.DevicePlayedBytes(), 2 * samples.size());
}

// A word clicked and the window closed at once: the stop comes while the
// play's acknowledgement is still on its way, and the decoding thread may
// already have decoded blocks ahead. Nothing of that play reaches the device,
// and a play sent after the stop plays whole.
TEST_F(XaudioPlayerTest, AStopBeforeThePlayIsAcknowledgedKeepsTheDeviceSilent) {
    setAudioBackend(AudioBackend::Simulated);
    SimulatedAudio::configure({});
    std::uint64_t played = 0;
    SimulatedAudio::setPlayTap([&](const WaveFormat&, const std::uint8_t*, std::size_t n) { played += n; });
    auto samples = speechLike(22050 * 2);
    fs::path mp3 = dir() / "word.mp3";
    writeFile(mp3, encodeMp3(dir(), samples));

    Mp3Player player;
    EventLog log;
    log.attach(player);
    for (int round = 0; round < 20; ++round) {
        player.Stop();
        player.InputClose();
        player.InputOpen(mp3);
        player.Play();
        // The UI thread busy for a moment: the decoding thread takes the play
        // and decodes ahead, its events wait in the queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        player.Stop();
        // The waiting acknowledgement handled before the decoding thread
        // takes the stop (the order a busy machine gives).
        QCoreApplication::sendPostedEvents(&player, 0);
        for (int i = 0; i < 20; ++i) {
            SimulatedAudio::step();
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(played, 0u) << "round " << round << ": the stopped play reached the device";
    }
    EXPECT_EQ(log.count(log.states, XA_PLAYER_STATE_EOF), 0);

    player.Stop();
    player.InputClose();
    player.InputOpen(mp3);
    player.Play();
    ASSERT_TRUE(pumpUntil([&] {
        SimulatedAudio::step();
        return log.count(log.states, XA_PLAYER_STATE_EOF) == 1;
    }));
    EXPECT_EQ(played, 2 * samples.size());
    EXPECT_EQ(player.DevicePlayedBytes(), 2 * samples.size());
    SimulatedAudio::setPlayTap({});
}

// The device paced by its own timers as in the client (here eight times
// faster), a sound that leaves a short last device buffer: the capture holds
// the whole decoded length, and state 3 comes only after the last buffer was
// played.
TEST_F(XaudioPlayerTest, TimerPacedDevicePlaysTheShortLastBufferBeforeTheEnd) {
    auto samples = speechLike(57330);  // 13 device buffers and 8164 bytes
    fs::path mp3 = dir() / "intro.mp3";
    writeFile(mp3, encodeMp3(dir(), samples));
    const std::int64_t decoded = decodeToWaveFile(mp3, 0, Mp3Decoder::kToEnd, dir() / "intro.wav");
    ASSERT_EQ(decoded % 8192, 8164);

    setAudioBackend(AudioBackend::Simulated);
    SimulatedAudioConfig paced;
    paced.clockRate = 8;
    paced.outputWav = dir() / "capture.wav";
    SimulatedAudio::configure(paced);
    std::uint64_t played = 0, playedAtEnd = 0;
    SimulatedAudio::setPlayTap([&](const WaveFormat&, const std::uint8_t*, std::size_t n) { played += n; });

    Mp3Player player;
    EventLog log;
    log.attach(player);
    player.OnNotifyPlayerState = [&](Mp3Player&, int s) {
        log.states.push_back(s);
        if (s == XA_PLAYER_STATE_EOF) playedAtEnd = played;
    };
    player.InputOpen(mp3);
    player.Play();
    ASSERT_TRUE(pumpUntil([&] { return log.count(log.states, XA_PLAYER_STATE_EOF) == 1; }));
    EXPECT_EQ(playedAtEnd, static_cast<std::uint64_t>(decoded)) << "state 3 came before the last buffer was played";
    // What the client's end handler does at once: nothing may be lost by it.
    player.Stop();
    player.InputClose();
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(played, static_cast<std::uint64_t>(decoded));
    EXPECT_EQ(log.count(log.states, XA_PLAYER_STATE_EOF), 1);

    // The capture as it stands on disk, not closed (the client is ended by a signal).
    auto wav = readFile(dir() / "capture.wav").value();
    ASSERT_GE(wav.size(), 44u);
    ByteReader header(wav);
    header.seek(40);
    EXPECT_EQ(header.u32(), static_cast<std::uint32_t>(decoded)) << "the capture's header lags its data";
    EXPECT_EQ(wav.size() - 44, static_cast<std::size_t>(decoded));
    SimulatedAudio::setPlayTap({});
    SimulatedAudio::configure({});
}
}  // namespace
}  // namespace zelk
