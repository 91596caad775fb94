#pragma once
// The MP3 decoder component. Commands (input open, output open, play, stop,
// input close, output close) go to a decoding thread of its own, which
// carries them out in order over libmpg123; everything it reports comes back
// as events posted to this object and is raised on the UI thread: the
// acknowledgement of each command with its code, the player state (3: the
// end of the input was reached), and errors.
//
// Output: "wav:" + path writes the decoded sound as a 16-bit PCM wave file
// (44-byte header, sizes filled in at output close); any other name, or play
// without an output, plays through the audio engine's WaveOut. When playing
// to the device, state 3 comes once the last buffer has been played.
#include <QObject>
#include <array>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/WaveDevice.h"

namespace zelk {

// The command codes, as the decoder library numbers them.
enum XaudioCommand : int {
    XA_MSG_COMMAND_PLAY = 3,
    XA_MSG_COMMAND_STOP = 5,
    XA_MSG_COMMAND_INPUT_OPEN = 7,
    XA_MSG_COMMAND_INPUT_CLOSE = 8,
    XA_MSG_COMMAND_OUTPUT_OPEN = 16,
    XA_MSG_COMMAND_OUTPUT_CLOSE = 17,
};

enum XaudioPlayerState : int {
    XA_PLAYER_STATE_STOPPED = 0,
    XA_PLAYER_STATE_PLAYING = 1,
    XA_PLAYER_STATE_PAUSED = 2,
    XA_PLAYER_STATE_EOF = 3,
};

inline constexpr char kCannotStartXaudio[] = "Cannot Start Xaudio Player";

// How a failing decoder start is shown (the client puts up an error box with
// an OK button; the default writes to the log).
void setXaudioStartFailureReporter(std::function<void(const std::string& text)> reporter);

class Mp3Player : public QObject {
    Q_OBJECT
public:
    explicit Mp3Player(QObject* parent = nullptr);
    ~Mp3Player() override;

    bool Started() const { return started_; }

    // The decoding thread's priority, 0 (lowest) .. 6 (highest).
    void SetPriority(int priority);
    int Priority() const { return priority_; }

    void InputOpen(const std::filesystem::path& file);
    // Only the bytes from..to of file are offered to the decoder (a package's
    // MP3 between its header area and its trailer).
    void InputOpenRange(const std::filesystem::path& file, std::uint64_t from, std::uint64_t to);
    void OutputOpen(const std::string& name);
    void Play();
    void Stop();
    void InputClose();
    void OutputClose();

    // Events, raised on the UI thread.
    std::function<void(Mp3Player& sender, int state)> OnNotifyPlayerState;
    std::function<void(Mp3Player& sender, int command)> OnNotifyAck;
    std::function<void(Mp3Player& sender, int command, const std::string& text)> OnNotifyError;

    // Bytes the device has played since the last play (device output).
    std::uint64_t DevicePlayedBytes() const { return devicePlayed_; }

protected:
    bool event(QEvent* e) override;

private:
    struct Command {
        int code = 0;
        std::string name;
        std::uint64_t from = 0, to = 0;
        std::uint64_t play = 0;  // plays are numbered from 1
    };
    struct Block {
        std::vector<std::uint8_t> data;
    };
    struct DeviceBuffer {
        std::array<std::uint8_t, 8192> memory{};
        WaveBuffer header;
        bool queued = false;
    };
    class Worker;

    void send(Command c);
    void endDevicePlay();
    void onDeviceFormat(const WaveFormat& format);
    void onBufferDone(WaveBuffer* buffer);
    void feedDevice();
    void checkDeviceEnd();
    void raiseState(int state);

    bool started_ = false;
    int priority_ = 2;
    std::unique_ptr<Worker> worker_;

    // UI-thread side of device playback.
    std::unique_ptr<WaveOut> device_;
    WaveFormat deviceFormat_{};
    std::array<DeviceBuffer, 4> buffers_;
    bool devicePlay_ = false;  // the play under way goes to the device
    bool feeding_ = false;     // between the acknowledged play and stop / the end
    std::uint64_t playsSent_ = 0;
    std::uint64_t playsEnded_ = 0;  // plays up to this number are over, acknowledged or not
    std::uint64_t devicePlayed_ = 0;
};

}  // namespace zelk
