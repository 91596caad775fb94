#pragma once
// The simulated sound device: the same WaveOut/WaveIn contract as the sound
// card, driven by a clock that is either stepped explicitly (tests and tools:
// as fast as the code runs, fully deterministic) or paced by timers at real
// time or N times faster. Input comes from a WAV file or given bytes, then
// silence; everything played can be captured to a WAV file.
// UI thread only.
#include <cstdint>
#include <filesystem>
#include <functional>

#include "common/Bytes.h"
#include "platform/WaveDevice.h"

namespace zelk {

struct SimulatedAudioConfig {
    // 0: the clock only moves through SimulatedAudio::step(); above 0: real
    // time times this factor, paced by timers on the UI thread.
    double clockRate = 0;
    // Recorded from this WAV file's data chunk (taken as it is), then silence.
    std::filesystem::path inputWav;
    // Used instead of inputWav when that is empty.
    Bytes inputData;
    // Everything played, in order, is written here as a WAV file in the format
    // of the first device that plays (bytes of devices in another format are
    // left out). Empty: nothing is written.
    std::filesystem::path outputWav;
};

class SimulatedAudio {
public:
    // Replaces the configuration; the input starts again from its beginning.
    static void configure(SimulatedAudioConfig config);
    static const SimulatedAudioConfig& config();

    // One tick: completes the first queued buffer of every output device and
    // fills the first queued buffer of every started input device, posting
    // their messages. Returns how many buffers completed.
    static int step();

    // step() and process posted messages until done() says so, nothing is
    // left to complete, or maxSteps ticks ran. Returns the ticks run.
    static int run(int maxSteps, const std::function<bool()>& done = {});

    // True once the input has been recorded to its end.
    static bool inputExhausted();
    static std::uint64_t inputPosition();

    // Called with each played buffer before it is reported back.
    using PlayTap = std::function<void(const WaveFormat&, const std::uint8_t*, std::size_t)>;
    static void setPlayTap(PlayTap tap);

    // Closes the output WAV file (its header is kept current after each write).
    static void closeOutput();
    static std::uint64_t outputBytes();

    // Simulated time in milliseconds of the device that has played or recorded most.
    static double clockMs();
};

std::unique_ptr<WaveOut> createSimulatedWaveOut();
std::unique_ptr<WaveIn> createSimulatedWaveIn();

}  // namespace zelk
