#pragma once
// Records the learner into one growing recording file (11025 Hz, 16-bit mono)
// and keeps a table of numbered segments, each pointing at one take. A take
// starts by itself when the input gets loud enough and ends after a stretch
// of silence or at a maximum length; the recorder posts VoiceStartMessage,
// RecordDoneMessage and VoiceTimeoutMessage to itself. It also plays a
// segment's take back. Positions are RecorderBytes (offsets in the file).
#include <QFile>
#include <QObject>
#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "audio/AudioFiles.h"
#include "audio/WavePlayer.h"
#include "audio/SegmentFile.h"

namespace zelk {

// What the learner reads when a take could not be saved (err as
// TakeSaveError() gives it); empty for 0.
std::string takeSaveFailureMessage(int err);

class WaveRecorder : public QObject {
    Q_OBJECT
public:
    explicit WaveRecorder(QObject* parent = nullptr);
    ~WaveRecorder() override;

    // Published properties.
    int CurSegNo() const { return curSegNo_; }
    void SetCurSegNo(int k);  // only 1..Count; loads PlaySpanStart/PlaySpanEnd
    RecorderBytes ReferenceBytes = 0;  // the length of what the take answers (its longest take is twice that)
    int RecEnergy() const { return recEnergy_; }
    void SetRecEnergy(int v);
    int RecLast() const;  // ms, from the buffers kept
    void SetRecLast(int ms);
    int RecWaitTime() const;
    void SetRecWaitTime(int ms);
    int RecLastBuffers() const { return recLast_; }
    int RecWaitBuffers() const { return recWait_; }
    std::filesystem::path Filename, SegName;
    WaveNotifyHandler OnNotify;
    bool ForceStart = false;

    void OpenDevice();
    void CloseDevice();
    void WriteHeader();
    void StartRecording();
    void StopAll();
    void NewSegment();
    void ClearSegment(int k);
    void SetSegment(int k, RecorderBytes start, RecorderBytes end);
    void PlaySegment();
    RecorderBytes PlayedBytes() const { return segPlaying_ ? static_cast<RecorderBytes>(playedPos_ - PlaySpanStart) : 0; }
    RecorderBytes RecordedBytes() const { return TakeEnd - TakeStart - static_cast<RecorderBytes>(kDeviceBufferBytes); }
    bool CompactFile();

    // State other parts read.
    std::array<std::uint8_t, kDeviceBufferBytes> PreRoll{};
    RecorderBytes TakeBase = 0, TakeStart = 0, TakeEnd = 0;
    RecorderBytes PlaySpanStart = 0, PlaySpanEnd = 0;
    std::int64_t DataLength = 0;
    bool Opened() const { return opened_; }
    bool Recording() const { return recording_; }
    bool SegPlaying() const { return segPlaying_; }
    int DetectState() const { return detectState_; }
    int SilenceCount() const { return silenceCount_; }
    int NotifyCode() const { return notifyCode_; }
    int SegmentCount() const { return table_ ? table_->Count : 0; }
    // The errno of the last take when it could not be saved (a full disk:
    // its bytes were not all written, or its entry not committed); 0 when
    // it was. A take not written whole is not entered at all.
    int TakeSaveError() const { return takeSaveError_; }
    bool GetSegment(int k, SegmentFile::Span& span) { return table_ && table_->GetSpan(k, span); }

    // The recording file, for the score and the mix: reads fewer bytes at the
    // end of the file; writes over existing bytes.
    std::size_t ReadRecording(std::int64_t offset, std::uint8_t* out, std::size_t n);
    bool WriteRecording(std::int64_t offset, const std::uint8_t* data, std::size_t n);
    // Appends a take made elsewhere (a WAV fed in by a tool) and enters it as
    // segment k's take; false when the recorder is closed or k is unknown.
    bool EnterTake(int k, const std::uint8_t* data, std::size_t n);

protected:
    bool event(QEvent* e) override;

private:
    struct Buffer {
        std::array<std::uint8_t, kDeviceBufferBytes> memory{};
        WaveBuffer header;
    };

    void OnInputData(WaveBuffer* b);
    void OnOutputDone(WaveBuffer* b);
    void endTake();
    bool commitTake(int k, SegmentFile::Span span);
    bool append(const std::uint8_t* data, std::size_t n);
    void loadSpan();
    bool fillOutput(Buffer& b);
    void closeAll();
    bool openRecordingFile();

    bool opened_ = false, recording_ = false, segPlaying_ = false;
    int detectState_ = 0, silenceCount_ = 0, curSegNo_ = 1, notifyCode_ = 0, takeSaveError_ = 0;
    int recEnergy_ = 1000, recLast_ = 30, recWait_ = 30;
    std::unique_ptr<SegmentFile> table_;
    QFile file_;
    std::int64_t fileEnd_ = 0;
    std::unique_ptr<WaveIn> in_;
    std::unique_ptr<WaveOut> out_;
    std::array<Buffer, 4> inBuffers_, outBuffers_;
    std::int64_t readPos_ = 0, playedPos_ = 0, playEnd_ = 0;
};

}  // namespace zelk
