/*
 * Decodes MP3 input on a thread of its own, for the sound device or a wave file, and reports back
 * through posted events. Opening, playing, stopping and closing become Commands in the Worker's
 * queue; the thread answers with an Ack or an Error and decodes one step at a time between
 * commands. Data for a file is written there directly; data for the device waits in a bounded
 * block queue until feedDevice() moves it into free device buffers. Both queues and two flags are
 * shared under one mutex. Plays are numbered so that a late event cannot start the device for a
 * play already ended.
 */
#include "audio/Mp3Player.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <utility>

#include "audio/Mp3Decode.h"
#include "common/Log.h"
#include "common/WindowMessage.h"

namespace zelk {

namespace {

// A function-local static, so a reporter can be set before the first player exists. The
// constructor calls it unchecked, so it must hold a callable function.
std::function<void(const std::string&)>& startFailureReporter() {
    static std::function<void(const std::string&)> reporter = [](const std::string& text) { logError(text); };
    return reporter;
}

constexpr std::size_t kBlockBytes = 8192;   // one device buffer
constexpr std::size_t kMaxBlocks = 8;       // decoded ahead of the device (~1.5 s at 22050 Hz mono)
constexpr std::size_t kFileChunk = 1 << 16; // decoded per step when writing a file

// What the decoding thread posts to the component.
class XaudioEvent final : public QEvent {
public:
    enum Kind { Ack, State, Error, DeviceFormat, DataReady };
    XaudioEvent(Kind kind, int code, std::string text = {}, WaveFormat format = {}, std::uint64_t play = 0)
        : QEvent(type()), kind(kind), code(code), text(std::move(text)), format(format), play(play) {}
    static QEvent::Type type() {
        // Registered once, on first use; the language makes this initialisation thread-safe, which
        // matters because both the decoding thread and the UI thread call type().
        static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
        return t;
    }
    Kind kind;
    // The command's code for Ack and Error, the player state for State, 0 for DeviceFormat and
    // DataReady.
    int code;
    std::string text;
    WaveFormat format;
    std::uint64_t play;  // DeviceFormat and the play's Ack: the number of the play command
};

// The decoder's output is 16-bit, so a sample frame takes 2 bytes per channel: 22050 Hz mono gives
// blockAlign 2 and 44100 bytes per second, stereo 4 and 88200.
WaveFormat pcmFormat(long rate, int channels) {
    WaveFormat f;
    f.channels = static_cast<std::uint16_t>(std::max(channels, 1));
    f.sampleRate = static_cast<std::uint32_t>(rate);
    f.blockAlign = static_cast<std::uint16_t>(2 * f.channels);
    f.bytesPerSecond = f.sampleRate * f.blockAlign;
    f.bitsPerSample = 16;
    return f;
}

}  // namespace

void setXaudioStartFailureReporter(std::function<void(const std::string&)> reporter) {
    startFailureReporter() = std::move(reporter);
}

// The decoding thread. It owns the decoder and the wave file; the queue of
// decoded blocks for the device is shared with the UI thread under the lock.
class Mp3Player::Worker {
public:
    explicit Worker(Mp3Player* owner) : owner_(owner), thread_([this] { run(); }) {}

    // quit_ is looked at before the queue, so commands still waiting are discarded. A wave file
    // whose OUTPUT_CLOSE was not yet taken does not get its finish() from handle().
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void push(Command c) {
        {
            std::lock_guard lock(mutex_);
            commands_.push_back(std::move(c));
        }
        wake_.notify_all();
    }

    // UI thread: the next decoded block for the device.
    bool popBlock(Block& out) {
        {
            std::lock_guard lock(mutex_);
            if (blocks_.empty()) return false;
            out = std::move(blocks_.front());
            blocks_.pop_front();
        }
        // The thread may be asleep because kMaxBlocks blocks were waiting; the room just made lets
        // it decode on.
        wake_.notify_all();
        return true;
    }

    // UI thread: decoding reached the end and every block was taken.
    bool drained() {
        std::lock_guard lock(mutex_);
        return decodeDone_ && blocks_.empty();
    }

private:
    enum class Output { None, File, Device };

    void post(XaudioEvent::Kind kind, int code, std::string text = {}, WaveFormat format = {}, std::uint64_t play = 0) {
        // Qt takes ownership of the event and delivers it on the owner's thread, in the order
        // posted. The owner must outlive this thread, which is why its destructor ends the worker
        // first.
        QCoreApplication::postEvent(owner_, new XaudioEvent(kind, code, std::move(text), format, play));
    }

    void run() {
        std::vector<std::uint8_t> chunk(kFileChunk);
        for (;;) {
            Command command;
            bool haveCommand = false;
            {
                std::unique_lock lock(mutex_);
                // Sleeps unless there is a command, or a play with somewhere to put its data. A
                // file takes data without limit; for the device, 8 waiting blocks stop decoding
                // until popBlock() leaves 7.
                wake_.wait(lock, [&] {
                    return quit_ || !commands_.empty() ||
                           (playing_ && (output_ != Output::Device || blocks_.size() < kMaxBlocks));
                });
                if (quit_) return;
                // Commands go before decoding, so a stop waits for one decode step at most, not
                // for the rest of the input.
                if (!commands_.empty()) {
                    command = std::move(commands_.front());
                    commands_.pop_front();
                    haveCommand = true;
                }
            }
            // Runs with the lock released: both calls may take mutex_ again, which is not
            // recursive, and the UI thread must not wait for a whole decode step.
            if (haveCommand)
                handle(command);
            else
                decodeStep(chunk);
        }
    }

    void decodeStep(std::vector<std::uint8_t>& chunk) {
        std::size_t want = output_ == Output::Device ? kBlockBytes : chunk.size();
        std::string why;
        std::ptrdiff_t n = decoder_.read(chunk.data(), want, &why);
        if (n > 0) {
            if (output_ == Output::File) {
                if (!file_.write(chunk.data(), static_cast<std::size_t>(n))) {
                    // This ends the play with the Error alone, without an EOF state. The output
                    // stays a file until OUTPUT_CLOSE.
                    playing_ = false;
                    post(XaudioEvent::Error, XA_MSG_COMMAND_PLAY, "cannot write the wave file");
                }
            } else {
                {
                    std::lock_guard lock(mutex_);
                    // Copied, because chunk is used again for the next step while the block waits
                    // for the UI thread.
                    blocks_.push_back(Block{std::vector<std::uint8_t>(chunk.begin(), chunk.begin() + n)});
                }
                post(XaudioEvent::DataReady, 0);
            }
            return;
        }
        // Reached at the end of the stream (0) and on a decoding error (-1). An error is posted
        // first and the end is then reported in the usual way.
        playing_ = false;
        if (n < 0) post(XaudioEvent::Error, XA_MSG_COMMAND_PLAY, why);
        if (output_ == Output::Device) {
            {
                std::lock_guard lock(mutex_);
                decodeDone_ = true;
            }
            post(XaudioEvent::DataReady, 0);  // the UI reports the end once the device played it all
        } else {
            post(XaudioEvent::State, XA_PLAYER_STATE_EOF);
        }
    }

    // Blocks and end flag change under one lock; otherwise drained() could see the emptied queue
    // together with the flag of an earlier play and report an end too soon.
    void clearBlocks(bool done) {
        std::lock_guard lock(mutex_);
        blocks_.clear();
        decodeDone_ = done;
    }

    void handle(const Command& c) {
        std::string why;
        switch (c.code) {
        case XA_MSG_COMMAND_INPUT_OPEN:
            playing_ = false;
            clearBlocks(false);
            if (!decoder_.open(c.name, c.from, c.to, &why)) return post(XaudioEvent::Error, c.code, why);
            // The wave file may have been opened before the input, with 22050 Hz mono assumed; now
            // the real format is known.
            if (output_ == Output::File) file_.setFormat(static_cast<std::uint32_t>(decoder_.sampleRate()),
                                                         static_cast<std::uint16_t>(decoder_.channels()));
            return post(XaudioEvent::Ack, c.code);
        case XA_MSG_COMMAND_OUTPUT_OPEN:
            // "wav:out.wav" creates out.wav. Any other name selects the sound device, which is
            // opened only at play, on the UI thread, when the format is known.
            if (c.name.rfind("wav:", 0) == 0) {
                if (!file_.open(c.name.substr(4), decoder_.isOpen() ? static_cast<std::uint32_t>(decoder_.sampleRate()) : 22050,
                                decoder_.isOpen() ? static_cast<std::uint16_t>(decoder_.channels()) : 1))
                    return post(XaudioEvent::Error, c.code, "cannot create " + c.name.substr(4));
                output_ = Output::File;
            } else {
                output_ = Output::Device;
            }
            return post(XaudioEvent::Ack, c.code);
        case XA_MSG_COMMAND_PLAY:
            if (!decoder_.isOpen()) return post(XaudioEvent::Error, c.code, "no input is open");
            if (output_ == Output::None) output_ = Output::Device;
            clearBlocks(false);
            // DeviceFormat must be posted before the Ack: event() recognises a device play by
            // having seen it, and has the device open before the first block is fed.
            if (output_ == Output::Device)
                post(XaudioEvent::DeviceFormat, 0, {}, pcmFormat(decoder_.sampleRate(), decoder_.channels()), c.play);
            else
                file_.setFormat(static_cast<std::uint32_t>(decoder_.sampleRate()),
                                static_cast<std::uint16_t>(decoder_.channels()));
            playing_ = true;
            post(XaudioEvent::Ack, c.code, {}, {}, c.play);
            return post(XaudioEvent::State, XA_PLAYER_STATE_PLAYING);
        case XA_MSG_COMMAND_STOP:
            playing_ = false;
            clearBlocks(false);
            post(XaudioEvent::Ack, c.code);
            return post(XaudioEvent::State, XA_PLAYER_STATE_STOPPED);
        case XA_MSG_COMMAND_INPUT_CLOSE:
            playing_ = false;
            clearBlocks(false);
            decoder_.close();
            return post(XaudioEvent::Ack, c.code);
        case XA_MSG_COMMAND_OUTPUT_CLOSE: {
            playing_ = false;
            // Set to None even when finish() fails, so a later play without a new OUTPUT_OPEN goes
            // to the device.
            Output was = std::exchange(output_, Output::None);
            if (was == Output::File && !file_.finish())
                return post(XaudioEvent::Error, c.code, "cannot complete the wave file");
            return post(XaudioEvent::Ack, c.code);
        }
        default:
            return post(XaudioEvent::Error, c.code, "unknown command");
        }
    }

    Mp3Player* owner_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Command> commands_;
    std::deque<Block> blocks_;
    bool quit_ = false;
    bool decodeDone_ = false;
    // Decoding thread only.
    bool playing_ = false;
    Output output_ = Output::None;
    Mp3Decoder decoder_;
    WaveFileWriter file_;
    std::thread thread_;  // last: starts once everything above exists
};

Mp3Player::Mp3Player(QObject* parent) : QObject(parent) {
    started_ = mp3DecoderLibraryReady();
    if (!started_) {
        startFailureReporter()(kCannotStartXaudio);
        return;
    }
    worker_ = std::make_unique<Worker>(this);
}

Mp3Player::~Mp3Player() {
    // Joins the decoding thread before anything it posts to, or the device, is taken down.
    worker_.reset();
    if (device_) device_->close();
}

void Mp3Player::SetPriority(int priority) { priority_ = std::clamp(priority, 0, 6); }

void Mp3Player::send(Command c) {
    // Without the decoder library there is no worker: commands are dropped and no Ack or Error
    // follows.
    if (worker_) worker_->push(std::move(c));
}

void Mp3Player::InputOpen(const std::filesystem::path& file) { InputOpenRange(file, 0, Mp3Decoder::kToEnd); }

void Mp3Player::InputOpenRange(const std::filesystem::path& file, std::uint64_t from, std::uint64_t to) {
    endDevicePlay();
    send({XA_MSG_COMMAND_INPUT_OPEN, file.string(), from, to});
}

void Mp3Player::OutputOpen(const std::string& name) { send({XA_MSG_COMMAND_OUTPUT_OPEN, name}); }

void Mp3Player::Play() {
    Command c{XA_MSG_COMMAND_PLAY};
    c.play = ++playsSent_;
    send(std::move(c));
}

// The device stops at once; the decoding thread follows when it takes the
// command. A play sent before this whose acknowledgement is still on its way
// stays stopped: its blocks may already be decoded and would otherwise reach
// the device after the stop.
void Mp3Player::endDevicePlay() {
    feeding_ = false;
    // If Play sent number 5, this sets playsEnded_ to 5. The late Ack of 5 fails the test 5 > 5 in
    // event(), while the next Play, number 6, passes.
    playsEnded_ = playsSent_;
    if (device_) device_->reset();
}

void Mp3Player::Stop() {
    endDevicePlay();
    send({XA_MSG_COMMAND_STOP});
}

void Mp3Player::InputClose() {
    endDevicePlay();
    send({XA_MSG_COMMAND_INPUT_CLOSE});
}

void Mp3Player::OutputClose() {
    endDevicePlay();
    send({XA_MSG_COMMAND_OUTPUT_CLOSE});
}

void Mp3Player::raiseState(int state) {
    if (OnNotifyPlayerState) OnNotifyPlayerState(*this, state);
}

void Mp3Player::onDeviceFormat(const WaveFormat& format) {
    // An open device of the same format is kept, so playing again does not reopen it.
    if (device_ && device_->isOpen() && deviceFormat_ == format) return;
    if (device_) device_->close();
    device_ = createWaveOut();
    deviceFormat_ = format;
    if (!device_ || !device_->open(format, this)) {
        // Without a device the sound is dropped as it is decoded, so the end
        // of the input is still reported.
        logWarning("MP3 player: the sound device cannot be opened");
        if (OnNotifyError) OnNotifyError(*this, XA_MSG_COMMAND_OUTPUT_OPEN, "the sound device cannot be opened");
    }
}

void Mp3Player::feedDevice() {
    if (!feeding_ || !worker_) return;
    bool deviceOk = device_ && device_->isOpen();
    Block block;
    for (DeviceBuffer& b : buffers_) {
        // This buffer is still with the device; its memory must not be overwritten until
        // onBufferDone() releases it.
        if (b.queued && deviceOk) continue;
        if (!worker_->popBlock(block)) break;
        if (!deviceOk) continue;  // dropped: no device
        std::size_t n = std::min(block.data.size(), b.memory.size());
        std::memcpy(b.memory.data(), block.data.data(), n);
        b.header = WaveBuffer{b.memory.data(), static_cast<std::uint32_t>(b.memory.size()), static_cast<std::uint32_t>(n),
                              0, 0};
        // When the device refuses the buffer it counts as free again, and its block is not played.
        b.queued = device_->write(&b.header);
    }
    if (!deviceOk) {
        // The loop above drops no more than one block per buffer; emptying the queue keeps the
        // decoder running to its end.
        while (worker_->popBlock(block)) {}
    }
    checkDeviceEnd();
}

void Mp3Player::checkDeviceEnd() {
    if (!feeding_) return;
    for (const DeviceBuffer& b : buffers_)
        if (b.queued) return;
    // No buffer at the device is not enough: decoding may merely be behind. The end needs the
    // decoder finished and its queue empty too.
    if (!worker_->drained()) return;
    // Cleared before the callback, so the end is reported once and a handler may start the next
    // play.
    feeding_ = false;
    raiseState(XA_PLAYER_STATE_EOF);
}

void Mp3Player::onBufferDone(WaveBuffer* buffer) {
    for (DeviceBuffer& b : buffers_) {
        if (&b.header != buffer) continue;
        b.queued = false;
        // A buffer that comes back after the play was ended is freed but not counted as played.
        if (feeding_) devicePlayed_ += buffer->length;
    }
    feedDevice();
}

bool Mp3Player::event(QEvent* e) {
    if (e->type() == WindowMessageEvent::eventType()) {
        const auto& msg = static_cast<const WindowMessageEvent&>(*e);
        if (msg.number() != MM_WOM_DONE) return false;
        onBufferDone(reinterpret_cast<WaveBuffer*>(msg.lParam()));
        return true;
    }
    if (e->type() != XaudioEvent::type()) return QObject::event(e);
    const auto& x = static_cast<const XaudioEvent&>(*e);
    switch (x.kind) {
    case XaudioEvent::Ack:
        // Only a device play sets devicePlay_, so the Ack of a play into a file feeds nothing. The
        // exchange stands before the number test so that the flag is taken back for an ended play
        // as well.
        if (x.code == XA_MSG_COMMAND_PLAY && std::exchange(devicePlay_, false) && x.play > playsEnded_) {
            feeding_ = true;
            devicePlayed_ = 0;
            feedDevice();
        }
        if (OnNotifyAck) OnNotifyAck(*this, x.code);
        break;
    case XaudioEvent::State:
        raiseState(x.code);
        break;
    case XaudioEvent::Error:
        if (OnNotifyError) OnNotifyError(*this, x.code, x.text);
        break;
    case XaudioEvent::DeviceFormat:
        // Its acknowledgement follows and takes devicePlay_ back; a play
        // already ended does not open the device.
        devicePlay_ = true;
        if (x.play > playsEnded_) onDeviceFormat(x.format);
        break;
    case XaudioEvent::DataReady:
        feedDevice();
        break;
    }
    return true;
}

}  // namespace zelk
