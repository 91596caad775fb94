#pragma once
// Plays a range of a lesson wave file at thirteen speeds without changing the
// pitch, by repeating or dropping pitch periods whose boundaries come from the
// speed data file, and mixes a noise file in at ten levels. Four device
// buffers are kept filled; each comes back as MM_WOM_DONE and is refilled on
// the UI thread. Positions are LessonBytes into the data chunk.
#include <QObject>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "audio/AudioFiles.h"
#include "common/WindowMessage.h"
#include "platform/WaveDevice.h"

namespace zelk {

enum SpeedStep : int {
    psVerySlow, psSlow4, psSlow3, psSlow2, psSlow1, psSlow, psNormal,
    psFast, psFast1, psFast2, psFast3, psFast4, psVeryFast,
};

enum NoiseLevel : int { nv0, nv1, nv2, nv3, nv4, nv5, nv6, nv7, nv8, nv9 };

// The noise mix in its two forms, which give the same bytes: the vector one
// (where the processor has it) and the scalar one. Tests force either.
enum class NoiseMixer { Vector, Scalar };
void forceNoiseMixer(NoiseMixer mixer);

// Raised for each message a component handles; Handled is not read back.
using WaveNotifyHandler = std::function<void(const WindowMessageEvent& msg, bool& handled)>;

class WavePlayer : public QObject {
    Q_OBJECT
public:
    explicit WavePlayer(QObject* parent = nullptr);
    ~WavePlayer() override;

    // Published properties.
    std::filesystem::path Filename, NoiseName, SpeedDataFile;
    NoiseLevel NoiseMixVol = nv0;
    WaveNotifyHandler OnNotify;
    SpeedStep PlaySpeed() const { return playSpeed_; }
    void SetPlaySpeed(int v);

    void OpenWave();
    void OpenNoise();
    void OpenSpeedData();
    void OpenFiles();
    void CloseFiles();
    void SetPlayStart(LessonBytes a);
    void SetPlayEnd(LessonBytes b);
    void Play();
    void Stop();

    // ReadData on the lesson file: count bytes from the file position; bytes at
    // or past the end of the data chunk come as zeros; fewer only at the end of
    // the file. Returns the bytes delivered.
    std::size_t ReadData(std::uint8_t* destination, std::size_t count);
    void SeekLesson(std::uint64_t fileOffset) { lesson_.seek(fileOffset); }
    // For the pitch contour of a lesson sentence, without touching what plays:
    // the 16-bit mono samples of from..to (LessonBytes, cut to the data chunk;
    // empty for another sample format) and the speed data file's pitch marks
    // inside from..to, in the file's order (empty without the file).
    std::vector<std::int16_t> LessonSamples(LessonBytes from, LessonBytes to) const;
    std::vector<std::int32_t> MarksBetween(LessonBytes from, LessonBytes to) const;

    bool Opened() const { return opened_; }
    bool NoiseOpened() const { return noiseOpened_; }
    bool SpeedDataOpened() const { return speedOpened_; }
    bool Playing() const { return playing_; }
    const WaveFormat& Format() const { return format_; }
    LessonBytes DataLength() const { return dataLength_; }
    LessonBytes PlayStart() const { return playStart_; }
    LessonBytes PlayEnd() const { return playEnd_; }
    std::int64_t PlayedPos() const { return playedPos_; }
    std::int64_t ReadPos() const { return readPos_; }
    bool EndOfData() const { return endOfData_; }
    int NotifyCode() const { return notifyCode_; }

    // The refill path without a device (tools and benchmarks): PrepareRange
    // sets the read state as Play does; Refill fills work (at least 4096 + 8
    // bytes) as a returned buffer is refilled and returns the bytes produced,
    // with consumed set to the source bytes they cover.
    void PrepareRange();
    std::uint32_t Refill(std::uint8_t* work, std::uint32_t& consumed);

protected:
    bool event(QEvent* e) override;

private:
    struct Buffer {
        std::array<std::uint8_t, kDeviceBufferBytes + 8> memory{};
        WaveBuffer header;
    };

    void OnOutputDone(WaveBuffer* buffer);
    std::uint32_t FillBuffer(std::uint8_t* out);
    void MixNoise(std::uint8_t* buffer, std::uint32_t count);
    std::uint32_t FillAndMix(std::uint8_t* out);
    bool mixWhileCopying() const;
    int PlanSlowStep(std::uint32_t& out);
    void copySplices(std::uint8_t* buf) const;
    std::array<int, 2> spliceBefore(int k) const;
    bool planNoise(std::uint32_t count);
    const std::uint8_t* noiseFor(std::uint32_t at) const;
    void mixSplices(std::uint8_t* buf) const;
    void advanceNoise(std::uint32_t count);
    bool SlowStep(std::uint8_t* buf, std::uint32_t& out);
    bool FastStep(std::uint8_t* buf, std::uint32_t& out);
    void SyncMarks();
    void NextMark();
    std::int64_t markAt() const { return markCache_[cursor_]; }
    void advancePhase() { phase_ = phase_ == 0 ? 1 : phase_ % 6 + 1; }
    void queueBuffer(Buffer& b, std::uint32_t length, std::uint32_t consumed);
    bool anyQueued() const;
    void drainDevice();
    std::size_t readSpeedMarks(std::size_t count);
    std::array<int, 2> sourcePair(std::int64_t at) const;

    SpeedStep playSpeed_ = psNormal;
    bool opened_ = false, noiseOpened_ = false, speedOpened_ = false;
    MappedFile lesson_, noise_, speed_;
    std::unique_ptr<WaveOut> device_;
    WaveFormat format_, noiseFormat_;
    LessonBytes dataLength_ = 0;
    std::int64_t noiseLength_ = 0;
    struct NoiseRates {
        bool spread = true;       // noise rate <= lesson rate: one noise frame over k output frames
        std::uint32_t k = 1;
        bool noiseFaster = true;  // noise bytes/s >= lesson bytes/s
        std::int64_t ratio = 1;   // the larger bytes/s div the smaller
    } noiseRates_;
    std::int32_t markCount_ = 0;
    bool marksAscending_ = false;  // strictly, as the file should hold them
    std::int32_t lastFound_ = 1;   // SyncMarks' last answer
    std::int32_t alignMask_ = 0;  // blockAlign - 1 when a power of two, else 0

    LessonBytes playStart_ = 0, playEnd_ = 0;
    std::int64_t playedPos_ = 0, readPos_ = 0, consumed_ = 0;
    bool playing_ = false, endOfData_ = false, stopRequested_ = false;
    int phase_ = 0;
    std::array<int, 2> join_{};
    std::array<std::int32_t, 201> markCache_{};  // LessonBytes
    int cursor_ = 200, fill_ = 200;
    int loaded_ = 200;                            // slots up to this one hold their marks
    const std::uint8_t* cacheSource_ = nullptr;   // the mapped marks of slots 2..fill
    std::int64_t noisePos_ = 0;
    // A slow buffer with sample-for-sample noise is first planned as the
    // periods it copies, then written once, mixed while copied.
    struct Splice {
        std::uint32_t out, n;
        std::int32_t from;
        bool repeat;
    };
    std::array<Splice, kDeviceBufferBytes / 8> splices_{};  // a planned period is 8 bytes or more
    int spliceCount_ = 0;
    std::array<int, 2> planJoin_{};  // the join the buffer's first period follows
    struct NoiseRun {
        std::uint32_t from, to;      // output bytes
        const std::uint8_t* noise;   // the noise of output byte from
    };
    std::array<NoiseRun, 8> noiseRuns_{};
    int noiseRunCount_ = 0;
    std::array<Buffer, 4> buffers_;
    std::array<std::uint8_t, kDeviceBufferBytes + 8> work_{};
    int notifyCode_ = 0;
};

}  // namespace zelk
