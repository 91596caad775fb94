#pragma once
// Wave output and input in the shape the components were designed around:
// the component owns a few fixed buffers, queues them on the device, and gets
// each one back, in order, as a posted window message (MM_WOM_DONE for output,
// MM_WIM_DATA for input) whose lParam is the WaveBuffer*. Two backends: the
// sound card through PortAudio, and a simulated device for tests and for
// machines without a sound card.
#include <QObject>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace zelk {

struct WaveFormat {
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint32_t sampleRate = 11025;
    std::uint32_t bytesPerSecond = 22050;
    std::uint16_t blockAlign = 2;
    std::uint16_t bitsPerSample = 16;

    bool operator==(const WaveFormat&) const = default;
};

// Buffer header flags, as the device keeps them.
enum WaveBufferFlags : std::uint32_t {
    WhdrDone = 1,
    WhdrInQueue = 2,
};

// The flags of a buffer header: set by the device's notifier thread when
// the buffer comes back, read by its owner on the UI thread (which may look
// while buffers are still out), so every access is atomic.
class WaveBufferFlagWord {
public:
    WaveBufferFlagWord(std::uint32_t v = 0) : v_(v) {}
    WaveBufferFlagWord(const WaveBufferFlagWord& o) : v_(std::uint32_t(o)) {}
    WaveBufferFlagWord& operator=(const WaveBufferFlagWord& o) { return *this = std::uint32_t(o); }
    WaveBufferFlagWord& operator=(std::uint32_t v) {
        v_.store(v, std::memory_order_release);
        return *this;
    }
    operator std::uint32_t() const { return v_.load(std::memory_order_acquire); }

private:
    std::atomic<std::uint32_t> v_;
};

// One buffer: the memory belongs to the component, the header travels through
// the device and comes back in the completion message.
struct WaveBuffer {
    std::uint8_t* data = nullptr;
    std::uint32_t capacity = 0;
    std::uint32_t length = 0;    // output: bytes to play; input: bytes recorded
    std::intptr_t user = 0;      // the owner's tag
    WaveBufferFlagWord flags = 0;
};

class WaveOut {
public:
    virtual ~WaveOut() = default;
    // Completions are posted to notify as MM_WOM_DONE (lParam = WaveBuffer*).
    virtual bool open(const WaveFormat& format, QObject* notify) = 0;
    // Resets (every queued buffer is reported back) and closes.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Queues a buffer; buffers play in the order queued.
    virtual bool write(WaveBuffer* buffer) = 0;
    // Stops at once and reports every queued buffer back, in order.
    virtual void reset() = 0;
};

class WaveIn {
public:
    virtual ~WaveIn() = default;
    // Filled buffers are posted to notify as MM_WIM_DATA (lParam = WaveBuffer*).
    virtual bool open(const WaveFormat& format, QObject* notify) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Queues an empty buffer to be filled.
    virtual bool addBuffer(WaveBuffer* buffer) = 0;
    virtual bool start() = 0;
    // Pauses recording; queued buffers stay queued.
    virtual void stop() = 0;
    // Stops and reports every queued buffer back (those not filled with length 0).
    virtual void reset() = 0;
};

enum class AudioBackend { PortAudio, Simulated };

// What the learner is told when there is no microphone to record with.
inline constexpr const char* kMsgRecorderInitError = "录音设备初始化错误。";

// The backend the factories use, chosen for output and input separately (a
// machine may have speakers but no microphone). Default for both: Simulated
// when ZELK_AUDIO=simulated, else PortAudio. audioBackend() is the output's.
AudioBackend audioBackend();
AudioBackend outputBackend();
AudioBackend inputBackend();
// Sets both sides.
void setAudioBackend(AudioBackend backend);
void setAudioBackends(AudioBackend output, AudioBackend input);

// What the client plays and records with, decided from the command line
// ("--audio=simulated" / "--audio=portaudio", else ZELK_AUDIO) and the
// sound card's devices. A side without a device falls back to the simulated
// device (output: silent; input: silence) and the other side keeps the card.
struct AudioChoice {
    AudioBackend output = AudioBackend::PortAudio;
    AudioBackend input = AudioBackend::PortAudio;
    bool outputMissing = false;  // the card was wanted but has no output device
    bool inputMissing = false;   // the card was wanted but has no input device
};
AudioChoice chooseAudioDevices(const QStringList& arguments, int outputDevices, int inputDevices);

// chooseAudioDevices with PortAudio's device counts, applied to the
// factories. note says what fell back (empty when nothing did).
AudioChoice chooseAudioBackend(const QStringList& arguments, std::string* note);
// What the learner is told of a choice (empty when nothing fell back).
std::string audioChoiceNote(const AudioChoice& choice);

std::unique_ptr<WaveOut> createWaveOut();
std::unique_ptr<WaveIn> createWaveIn();

// PortAudio's view of the machine: default devices present.
int portAudioOutputDevices();
int portAudioInputDevices();

}  // namespace zelk
