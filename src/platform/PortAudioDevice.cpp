// The sound card through PortAudio. The audio callback only copies samples
// between the device and the queued buffers and moves finished buffers into a
// lock-free queue and wakes a notifier thread, which posts their completion
// messages in order and otherwise sleeps. The callback never allocates, locks
// or touches a Qt object.
#include <portaudio.h>

#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <semaphore>
#include <thread>

#include "common/Log.h"
#include "common/WindowMessage.h"
#include "platform/SimulatedAudio.h"
#include "platform/SpscQueue.h"
#include "platform/WaveDevice.h"

namespace zelk {
namespace {

constexpr std::size_t QueueSize = 64;

// Pa_Initialize is reference counted; each device holds one reference.
struct PaSession {
    // A failed Pa_Initialize must not be paired with Pa_Terminate, so the result is kept for the
    // destructor.
    bool ok = Pa_Initialize() == paNoError;
    ~PaSession() {
        if (ok) Pa_Terminate();
    }
};

// Playback and recording share this class; output_ picks the direction. A buffer goes from enqueue
// through pending_ to process on the audio thread, then through done_ to the notifier, which
// reports it. Buffers are never copied or freed here: the caller's pointer travels the whole way
// and comes back in the message.
class PaDevice {
public:
    explicit PaDevice(bool output) : output_(output) {}
    virtual ~PaDevice() { closeStream(); }

    // Opens without starting: samples move only after startStream. Refuses a device that is
    // already open, and any format but 16-bit, because the stream is always opened as paInt16.
    bool openStream(const WaveFormat& format, QObject* notify) {
        if (stream_ || !notify || format.bitsPerSample != 16 || format.channels == 0) return false;
        session_ = std::make_unique<PaSession>();
        if (!session_->ok) {
            session_.reset();
            return false;
        }
        // A channel count of 0 switches that direction off, so each device is one-way.
        PaError err = Pa_OpenDefaultStream(&stream_, output_ ? 0 : format.channels, output_ ? format.channels : 0,
                                           paInt16, format.sampleRate, paFramesPerBufferUnspecified,
                                           &PaDevice::callback, this);
        if (err != paNoError) {
            logInfo("sound device: ", Pa_GetErrorText(err));
            // stream_ doubles as the "is open" flag, so it must be null again after a failed open.
            stream_ = nullptr;
            session_.reset();
            return false;
        }
        format_ = format;
        notify_ = notify;
        // An earlier closeStream left this true; it has to be cleared before the new thread
        // starts, or that thread would end at its first wake.
        quit_ = false;
        notifier_ = std::thread([this] { notifierLoop(); });
        return true;
    }

    // Safe to call twice: the second call finds stream_ null and returns. The order matters:
    // resetStream hands every buffer back first, because the notifier leaves without draining
    // done_ once quit_ is set, and the session goes last because the stream needs PortAudio
    // running.
    void closeStream() {
        if (!stream_) return;
        resetStream();
        quit_ = true;
        // Released after quit_ is set, so a sleeping notifier wakes up and sees it.
        wake_.release();
        if (notifier_.joinable()) notifier_.join();
        Pa_CloseStream(stream_);
        stream_ = nullptr;
        session_.reset();
    }

    // Returns false when the device is closed, the buffer is null or the queue is full.
    bool enqueue(WaveBuffer* b) {
        if (!stream_ || !b) return false;
        b->flags = (b->flags & ~WhdrDone) | WhdrInQueue;
        // A recording buffer counts as empty until process has filled it completely; one handed
        // back early by resetStream therefore reports length 0.
        if (!output_) b->length = 0;
        if (!pending_.push(b)) return false;
        // Playback starts itself, after the push so that the first callback finds data. Recording
        // waits for an explicit startStream. If the start fails, started_ stays false and the next
        // enqueue tries again.
        if (output_ && !started_) startStream();
        return true;
    }

    bool startStream() {
        if (!stream_) return false;
        if (started_) return true;
        started_ = Pa_StartStream(stream_) == paNoError;
        return started_;
    }

    // Aborts the stream (the callback no longer runs afterwards), then reports
    // every buffer back: finished ones first, then the one in progress, then
    // those still waiting.
    void resetStream() {
        if (!stream_) return;
        abortStream();
        // done_ allows one reader at a time. Waiting here also lets a notifier in the middle of
        // its drain finish, so its older buffers are reported before these.
        std::lock_guard<std::mutex> lock(consumer_);
        WaveBuffer* b = nullptr;
        while (done_.pop(b)) report(b);
        if (current_) {
            report(current_);
            current_ = nullptr;
        }
        while (pending_.pop(b)) report(b);
    }

    // Leaves current_ and the queues alone and only rewinds offset_. With started_ false, the next
    // playback enqueue or a startStream call sets the stream going again.
    void abortStream() {
        if (started_) Pa_AbortStream(stream_);
        started_ = false;
        offset_ = 0;
    }

    bool isOpenStream() const { return stream_ != nullptr; }

private:
    // Audio thread.
    static int callback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* self) {
        static_cast<PaDevice*>(self)->process(static_cast<const std::uint8_t*>(input),
                                             static_cast<std::uint8_t*>(output), frames);
        return paContinue;
    }

    // Audio thread.
    void process(const std::uint8_t* in, std::uint8_t* out, unsigned long frames) {
        std::size_t bytes = frames * format_.blockAlign;
        while (bytes > 0) {
            // While recording, samples that arrive with no buffer queued are dropped.
            if (!current_ && !pending_.pop(current_)) break;
            // Playback ends at the bytes the caller supplied, recording at the room the buffer
            // has.
            std::uint32_t size = output_ ? current_->length : current_->capacity;
            std::size_t n = std::min<std::size_t>(bytes, size - offset_);
            if (output_) {
                std::memcpy(out, current_->data + offset_, n);
                out += n;
            } else {
                std::memcpy(current_->data + offset_, in, n);
                in += n;
            }
            offset_ += static_cast<std::uint32_t>(n);
            bytes -= n;
            if (offset_ >= size) {
                if (!output_) current_->length = size;
                done_.push(current_);
                wake_.release();
                current_ = nullptr;
                offset_ = 0;
            }
        }
        if (output_ && bytes > 0) std::memset(out, 0, bytes);  // nothing queued: silence
    }

    // Notifier thread: sleeps until the callback finishes a buffer, then
    // turns finished buffers into posted messages, in order.
    void notifierLoop() {
        for (;;) {
            // One wake can drain several buffers, so later wakes may find done_ empty and simply
            // go back to sleep.
            wake_.acquire();
            if (quit_) return;
            std::lock_guard<std::mutex> lock(consumer_);
            WaveBuffer* b = nullptr;
            while (done_.pop(b)) report(b);
        }
    }

    // Runs with consumer_ held. The flags change before the message is posted, so the receiver
    // sees the buffer as done.
    void report(WaveBuffer* b) {
        b->flags = (b->flags & ~WhdrInQueue) | WhdrDone;
        postWindowMessage(notify_, output_ ? MM_WOM_DONE : MM_WIM_DATA, 0, reinterpret_cast<std::intptr_t>(b));
    }

    bool output_;
    std::unique_ptr<PaSession> session_;
    PaStream* stream_ = nullptr;
    WaveFormat format_;
    QObject* notify_ = nullptr;
    bool started_ = false;
    SpscQueue<WaveBuffer*, QueueSize> pending_;  // UI thread → audio thread
    SpscQueue<WaveBuffer*, QueueSize> done_;     // audio thread → notifier
    WaveBuffer* current_ = nullptr;              // audio thread (UI thread only while stopped)
    // Bytes of current_ already played or filled.
    std::uint32_t offset_ = 0;
    std::mutex consumer_;  // between the two non-real-time readers of done_
    std::thread notifier_;
    std::atomic<bool> quit_{false};
    // Released once per finished buffer (and at close); a release only wakes
    // a sleeping notifier, it never blocks the callback.
    std::counting_semaphore<1 << 20> wake_{0};
};

// The destructor closes the device itself; the base destructor's second close then does nothing.
class PaWaveOut final : public WaveOut, private PaDevice {
public:
    PaWaveOut() : PaDevice(true) {}
    ~PaWaveOut() override { closeStream(); }
    bool open(const WaveFormat& f, QObject* n) override { return openStream(f, n); }
    void close() override { closeStream(); }
    bool isOpen() const override { return isOpenStream(); }
    bool write(WaveBuffer* b) override { return enqueue(b); }
    void reset() override { resetStream(); }
};

class PaWaveIn final : public WaveIn, private PaDevice {
public:
    PaWaveIn() : PaDevice(false) {}
    ~PaWaveIn() override { closeStream(); }
    bool open(const WaveFormat& f, QObject* n) override { return openStream(f, n); }
    void close() override { closeStream(); }
    bool isOpen() const override { return isOpenStream(); }
    bool addBuffer(WaveBuffer* b) override { return enqueue(b); }
    bool start() override { return startStream(); }
    // A partly filled buffer starts over when recording resumes.
    void stop() override { abortStream(); }
    void reset() override { resetStream(); }
};

// A device with both directions counts in both totals. An error from Pa_GetDeviceCount is
// negative, so the loop is skipped and the result is 0.
int countDevices(bool output) {
    PaSession session;
    if (!session.ok) return 0;
    int n = 0;
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info && (output ? info->maxOutputChannels : info->maxInputChannels) > 0) ++n;
    }
    return n;
}

// -1 means nothing has been chosen yet, and backendOf then asks the environment.
std::atomic<int> chosenOutput{-1}, chosenInput{-1};

AudioBackend fromEnvironment() {
    return qgetenv("ZELK_AUDIO") == "simulated" ? AudioBackend::Simulated : AudioBackend::PortAudio;
}

// The last --audio= argument overrides ZELK_AUDIO: with the variable set to "simulated" and
// --audio=card given, the answer is false.
bool simulatedWanted(const QStringList& arguments) {
    QString wanted = QString::fromLocal8Bit(qgetenv("ZELK_AUDIO"));
    for (const QString& a : arguments)
        if (a.startsWith("--audio=")) wanted = a.mid(8);
    return wanted == "simulated";
}

AudioBackend backendOf(const std::atomic<int>& chosen) {
    const int b = chosen.load();
    return b < 0 ? fromEnvironment() : static_cast<AudioBackend>(b);
}

}  // namespace

int portAudioOutputDevices() { return countDevices(true); }
int portAudioInputDevices() { return countDevices(false); }

// Reports the output side only; the input may use another backend.
AudioBackend audioBackend() { return outputBackend(); }
AudioBackend outputBackend() { return backendOf(chosenOutput); }
AudioBackend inputBackend() { return backendOf(chosenInput); }

void setAudioBackend(AudioBackend backend) { setAudioBackends(backend, backend); }

void setAudioBackends(AudioBackend output, AudioBackend input) {
    chosenOutput = static_cast<int>(output);
    chosenInput = static_cast<int>(input);
}

// Each direction falls back on its own: 0 outputs and 2 inputs give simulated playback and leave
// the input choice as it was. When simulation is asked for, the counts are ignored and nothing is
// marked missing.
AudioChoice chooseAudioDevices(const QStringList& arguments, int outputDevices, int inputDevices) {
    AudioChoice c;
    if (simulatedWanted(arguments)) {
        c.output = c.input = AudioBackend::Simulated;
        return c;
    }
    c.outputMissing = outputDevices <= 0;
    c.inputMissing = inputDevices <= 0;
    if (c.outputMissing) c.output = AudioBackend::Simulated;
    if (c.inputMissing) c.input = AudioBackend::Simulated;
    return c;
}

AudioChoice chooseAudioBackend(const QStringList& arguments, std::string* note) {
    if (note) note->clear();
    // Counting devices starts PortAudio, which is slow and noisy: only when the card is wanted.
    const AudioChoice c = simulatedWanted(arguments)
                              ? chooseAudioDevices(arguments, 0, 0)
                              : chooseAudioDevices(arguments, portAudioOutputDevices(), portAudioInputDevices());
    setAudioBackends(c.output, c.input);
    if (note) *note = audioChoiceNote(c);
    return c;
}

// Returns an empty text when nothing is missing, and two lines when both directions are.
std::string audioChoiceNote(const AudioChoice& c) {
    std::string note;
    if (c.outputMissing) note = "未找到放音设备，使用模拟声音设备。";
    if (c.inputMissing) note += std::string(note.empty() ? "" : "\n") + kMsgRecorderInitError;
    return note;
}

// The backend is read at creation, so a later setAudioBackends leaves existing devices as they
// are.
std::unique_ptr<WaveOut> createWaveOut() {
    if (outputBackend() == AudioBackend::Simulated) return createSimulatedWaveOut();
    return std::make_unique<PaWaveOut>();
}

std::unique_ptr<WaveIn> createWaveIn() {
    if (inputBackend() == AudioBackend::Simulated) return createSimulatedWaveIn();
    return std::make_unique<PaWaveIn>();
}

}  // namespace zelk
