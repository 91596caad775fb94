/*
 * Stands in for a sound card by completing queued wave buffers: output goes to a tap and a WAV
 * capture, input is filled from bytes loaded beforehand. A tick takes a device's front buffer,
 * advances that device's clock and posts the buffer back to its owner. Ticks come from the
 * device's own timer when clockRate is above 0, or from step() and run(). One SimState holds the
 * configuration, input position, capture and open devices for the whole process, without locking,
 * so it must stay on one thread. configure() starts input, capture and clock over.
 */
#include "platform/SimulatedAudio.h"

#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "common/Files.h"
#include "common/Log.h"
#include "common/WindowMessage.h"
#include "platform/WaveHeader.h"

namespace zelk {
namespace {

class SimDevice;

struct SimState {
    SimulatedAudioConfig config;
    Bytes input;
    bool inputLoaded = false;
    // Shared by the input devices, so two recording at once split the input between them. It runs
    // past input.size() once zeros are being handed out.
    std::uint64_t inputPos = 0;
    // Not owned: openDevice enters a device, closing or destroying it takes it out.
    std::vector<SimDevice*> devices;
    SimulatedAudio::PlayTap tap;
    QFile output;
    // Set at the first attempt to create the capture and cleared by configure(), so neither a
    // failed open nor closeOutput() is followed by another open, which would truncate the file.
    bool outputTried = false;
    WaveFormat outputFormat;
    // Sample bytes written so far, counted in the capture's format, after any conversion.
    std::uint64_t outputBytes = 0;
    double clockMs = 0;
};

SimState& state() {
    static SimState s;
    return s;
}

void loadInput() {
    SimState& s = state();
    if (s.inputLoaded) return;
    // Set before reading, so an unreadable file is tried and logged once; input then keeps the
    // bytes of inputData.
    s.inputLoaded = true;
    s.input = s.config.inputData;
    if (s.config.inputWav.empty()) return;
    auto file = readFile(s.config.inputWav);
    if (!file || file->size() < 44) {
        logWarning("simulated input: cannot read ", s.config.inputWav.string());
        return;
    }
    // The data chunk as the header states it, cut to what the file holds.
    ByteReader r(*file);
    // Relies on the 44-byte layout that makeWaveHeader writes: data size at offset 40, samples
    // from 44. A file of 1044 bytes whose header states 5000 yields min(5000, 1000) = 1000 bytes.
    r.seek(40);
    std::uint64_t size = r.u32();
    size = std::min<std::uint64_t>(size, file->size() - 44);
    s.input.assign(file->begin() + 44, file->begin() + 44 + static_cast<std::ptrdiff_t>(size));
}

// Overwrites the header in place and leaves the file position behind it, so capture() has to seek
// before it writes samples.
void writeWavHeader(QFile& f, const WaveFormat& fmt, std::uint32_t dataBytes) {
    const Bytes header = makeWaveHeader(fmt, dataBytes);
    f.seek(0);
    f.write(reinterpret_cast<const char*>(header.data()), static_cast<qint64>(header.size()));
}

// One PCM sample as a signed 16-bit value (8-bit PCM is unsigned).
int sampleAt(const WaveFormat& f, const std::uint8_t* frame, int channel) {
    // Centres on zero and scales to the 16-bit range: 128 gives 0, 255 gives 32512, 0 gives
    // -32768.
    if (f.bitsPerSample == 8) return (static_cast<int>(frame[channel]) - 128) * 256;
    const std::uint8_t* p = frame + 2 * channel;
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

// Rate by nearest earlier frame, channels mixed or repeated, 8 or 16 bits:
// enough for a listening check, not for the lesson path.
std::vector<std::uint8_t> convertPcm(const WaveFormat& from, const std::uint8_t* data, std::size_t n,
                                     const WaveFormat& to) {
    std::vector<std::uint8_t> out;
    // The zero checks guard the divisions below. An unsupported format gives an empty result, so
    // capture() then adds no samples.
    if (from.blockAlign == 0 || from.sampleRate == 0 || from.channels == 0 || to.channels == 0 ||
        (from.bitsPerSample != 8 && from.bitsPerSample != 16) || (to.bitsPerSample != 8 && to.bitsPerSample != 16))
        return out;
    const std::size_t frames = n / from.blockAlign;
    // 100 frames at 22050 Hz become 50 at 11025 Hz, where output frame i reads source frame 2i.
    // The other way 50 become 100 and each source frame is used twice. Rounding down here keeps
    // the source index below frames.
    const std::size_t outFrames = frames * to.sampleRate / from.sampleRate;
    out.reserve(outFrames * to.blockAlign);
    for (std::size_t i = 0; i < outFrames; ++i) {
        const std::uint8_t* frame = data + (i * from.sampleRate / to.sampleRate) * from.blockAlign;
        for (int c = 0; c < to.channels; ++c) {
            int v = 0;
            if (from.channels == to.channels) {
                v = sampleAt(from, frame, c);
            } else {
                for (int k = 0; k < from.channels; ++k) v += sampleAt(from, frame, k);
                // The average, unlike the sum, stays within 16 bits.
                v /= from.channels;
            }
            if (to.bitsPerSample == 8) {
                // The reverse of sampleAt: -32768 gives 0 and 32767 gives 127 + 128 = 255, so the
                // result fits a byte.
                out.push_back(static_cast<std::uint8_t>(v / 256 + 128));
            } else {
                out.push_back(static_cast<std::uint8_t>(v & 0xFF));
                out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
            }
        }
    }
    return out;
}

void capture(const WaveFormat& fmt, const std::uint8_t* data, std::size_t n) {
    SimState& s = state();
    // The tap gets the buffer in the device's own format, before any conversion and whether or not
    // a capture is configured.
    if (s.tap) s.tap(fmt, data, n);
    if (s.config.outputWav.empty()) return;
    if (!s.output.isOpen()) {
        if (s.outputTried) return;
        s.outputTried = true;
        s.output.setFileName(QString::fromStdString(s.config.outputWav.string()));
        if (!s.output.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
            logWarning("simulated output: cannot create ", s.config.outputWav.string());
            return;
        }
        // The first buffer played fixes the capture's format until configure() is called.
        s.outputFormat = fmt;
        writeWavHeader(s.output, fmt, 0);
    }
    // Takes (11025 Hz) and lesson voice (22050 Hz) go to one capture, so a
    // buffer of another format is converted to the capture's own.
    std::vector<std::uint8_t> converted;
    if (!(fmt == s.outputFormat)) {
        converted = convertPcm(fmt, data, n, s.outputFormat);
        data = converted.data();
        n = converted.size();
    }
    // The header rewrite after the previous buffer left the position near the start, so go back to
    // the end of the samples.
    s.output.seek(static_cast<qint64>(44 + s.outputBytes));
    s.output.write(reinterpret_cast<const char*>(data), static_cast<qint64>(n));
    s.outputBytes += n;
    writeWavHeader(s.output, s.outputFormat, static_cast<std::uint32_t>(s.outputBytes));
    // QFile holds the header write in its buffer until the next seek; the
    // client is often ended without closing the capture (a time-out's
    // signal), and the file must be whole after every buffer.
    s.output.flush();
}

class SimDevice {
public:
    explicit SimDevice(bool output) : output_(output) {
        // Single shot, because each buffer sets its own delay. The tick removes the finished
        // buffer first, so arm() then times the next one.
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            tick();
            arm();
        });
    }
    virtual ~SimDevice() { unregister(); }

    bool openDevice(const WaveFormat& format, QObject* notify) {
        // blockAlign and bytesPerSecond are divisors in fill(), arm() and advanceClock(), so zero
        // is refused here.
        if (open_ || !notify || format.blockAlign == 0 || format.bytesPerSecond == 0) return false;
        format_ = format;
        notify_ = notify;
        open_ = true;
        state().devices.push_back(this);
        if (!output_) loadInput();
        return true;
    }
    void closeDevice() {
        if (!open_) return;
        // Must come before notify_ is cleared, since the reset posts the remaining buffers to it.
        resetDevice();
        unregister();
        open_ = false;
        notify_ = nullptr;
    }
    // Keeps only the pointer: the buffer and its memory must stay valid until the completion
    // message has been handled.
    bool queue(WaveBuffer* b) {
        if (!open_ || !b) return false;
        b->flags = (b->flags & ~WhdrDone) | WhdrInQueue;
        // A buffer that a reset returns unfilled thus reports no recorded bytes.
        if (!output_) b->length = 0;
        queue_.push_back(b);
        arm();
        return true;
    }
    // Buffers returned here are marked done like the others, but they skip the tap, the capture
    // and the clock.
    void resetDevice() {
        running_ = false;
        timer_.stop();
        while (!queue_.empty()) finish();
    }
    // Completes the first queued buffer, when this device is moving.
    bool tick() {
        if (!open_ || queue_.empty() || (!output_ && !running_)) return false;
        WaveBuffer* b = queue_.front();
        if (output_) {
            capture(format_, b->data, b->length);
            advanceClock(b->length);
        } else {
            fill(b);
            advanceClock(b->length);
        }
        finish();
        return true;
    }
    // The same condition as in tick(). A stopped input does not count even with buffers queued, so
    // run() ends instead of spinning on it.
    bool hasWork() const { return open_ && !queue_.empty() && (output_ || running_); }

    bool open_ = false;
    bool running_ = false;

protected:
    // Times only the front buffer. While the timer runs, further calls change nothing, so it can
    // be called after every queue(), start() and tick. At rate 0 no timer starts and only step()
    // moves the device.
    void arm() {
        double rate = state().config.clockRate;
        if (rate <= 0 || timer_.isActive() || !hasWork()) return;
        WaveBuffer* b = queue_.front();
        std::uint32_t bytes = output_ ? b->length : b->capacity;
        // 4410 bytes at 22050 bytes per second last 200 ms; at clockRate 2 the timer is set to 100
        // ms.
        double ms = 1000.0 * bytes / format_.bytesPerSecond / rate;
        timer_.start(static_cast<int>(ms));
    }

private:
    void fill(WaveBuffer* b) {
        SimState& s = state();
        // Whole frames only: capacity 1001 with blockAlign 2 gives n = 1000. With 300 input bytes
        // left, 300 are copied and 700 zeroed, and length is still 1000.
        std::uint32_t n = b->capacity - b->capacity % format_.blockAlign;
        // The comparison comes first because inputPos may lie beyond the end, where the unsigned
        // subtraction would wrap.
        std::uint64_t have = s.inputPos < s.input.size() ? s.input.size() - s.inputPos : 0;
        std::uint64_t copy = std::min<std::uint64_t>(have, n);
        if (copy) std::memcpy(b->data, s.input.data() + s.inputPos, copy);
        std::memset(b->data + copy, 0, n - copy);
        s.inputPos += n;
        b->length = n;
    }
    // The queue must not be empty. The flags change before the message is posted, so the owner
    // finds the buffer already marked done.
    void finish() {
        WaveBuffer* b = queue_.front();
        queue_.pop_front();
        b->flags = (b->flags & ~WhdrInQueue) | WhdrDone;
        postWindowMessage(notify_, output_ ? MM_WOM_DONE : MM_WIM_DATA, 0, reinterpret_cast<std::intptr_t>(b));
    }
    void advanceClock(std::uint32_t bytes) {
        elapsedMs_ += 1000.0 * bytes / format_.bytesPerSecond;
        // Devices play side by side, so their times are not added: an output at 100 ms and an
        // input at 80 ms give 100.
        state().clockMs = std::max(state().clockMs, elapsedMs_);
    }
    void unregister() {
        auto& d = state().devices;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
    }

    bool output_;
    WaveFormat format_;
    QObject* notify_ = nullptr;
    std::deque<WaveBuffer*> queue_;
    QTimer timer_;
    double elapsedMs_ = 0;

};

class SimWaveOut final : public WaveOut, private SimDevice {
public:
    SimWaveOut() : SimDevice(true) {}
    // Reports the queued buffers back; the base destructor would only take the device off the
    // list.
    ~SimWaveOut() override { closeDevice(); }
    bool open(const WaveFormat& f, QObject* n) override { return openDevice(f, n); }
    void close() override { closeDevice(); }
    bool isOpen() const override { return open_; }
    bool write(WaveBuffer* b) override { return queue(b); }
    void reset() override { resetDevice(); }
};

class SimWaveIn final : public WaveIn, private SimDevice {
public:
    SimWaveIn() : SimDevice(false) {}
    ~SimWaveIn() override { closeDevice(); }
    bool open(const WaveFormat& f, QObject* n) override { return openDevice(f, n); }
    void close() override { closeDevice(); }
    bool isOpen() const override { return open_; }
    bool addBuffer(WaveBuffer* b) override { return queue(b); }
    bool start() override {
        if (!open_) return false;
        running_ = true;
        arm();
        return true;
    }
    // The timer is left alone. If it fires while stopped, tick() does nothing and the buffer stays
    // queued; start() arms it again.
    void stop() override { running_ = false; }
    void reset() override { resetDevice(); }
};

}  // namespace

void SimulatedAudio::configure(SimulatedAudioConfig config) {
    SimState& s = state();
    // An open capture would keep receiving samples under the new configuration, because capture()
    // opens outputWav only when no file is open.
    closeOutput();
    s.config = std::move(config);
    s.inputLoaded = false;
    s.inputPos = 0;
    s.outputTried = false;
    s.outputBytes = 0;
    s.clockMs = 0;
    loadInput();
}

const SimulatedAudioConfig& SimulatedAudio::config() { return state().config; }

// A tick is one buffer per device, not a fixed span of time: devices with buffers of different
// lengths advance by different amounts.
int SimulatedAudio::step() {
    int done = 0;
    // A copy: a completion may not close devices, but keep the walk safe anyway.
    std::vector<SimDevice*> devices = state().devices;
    for (SimDevice* d : devices)
        if (d->tick()) ++done;
    return done;
}

// Messages posted while messages are delivered wait for the next round; a few
// rounds let a completion's own follow-up messages (an end message) through.
static void deliverMessages() {
    for (int round = 0; round < 4; ++round) processPendingMessages();
}

int SimulatedAudio::run(int maxSteps, const std::function<bool()>& done) {
    int ticks = 0;
    // Pending messages may queue the first buffers, so they are handled before looking for work.
    // Delivering again after each step lets owners requeue, which keeps the loop going.
    deliverMessages();
    while (ticks < maxSteps) {
        // Asked before each tick, so a condition that already holds returns 0 ticks.
        if (done && done()) break;
        bool work = std::any_of(state().devices.begin(), state().devices.end(),
                                [](SimDevice* d) { return d->hasWork(); });
        if (!work) break;
        step();
        ++ticks;
        deliverMessages();
    }
    return ticks;
}

// With no input at all this is true from the start, as 0 >= 0.
bool SimulatedAudio::inputExhausted() { return state().inputPos >= state().input.size(); }
std::uint64_t SimulatedAudio::inputPosition() { return state().inputPos; }
void SimulatedAudio::setPlayTap(PlayTap tap) { state().tap = std::move(tap); }

void SimulatedAudio::closeOutput() {
    SimState& s = state();
    if (s.output.isOpen()) s.output.close();
}

std::uint64_t SimulatedAudio::outputBytes() { return state().outputBytes; }
double SimulatedAudio::clockMs() { return state().clockMs; }

std::unique_ptr<WaveOut> createSimulatedWaveOut() { return std::make_unique<SimWaveOut>(); }
std::unique_ptr<WaveIn> createSimulatedWaveIn() { return std::make_unique<SimWaveIn>(); }

}  // namespace zelk
