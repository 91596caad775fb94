#include "audio/WaveRecorder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/Files.h"
#include "common/Log.h"

namespace zelk {
namespace {

constexpr std::int64_t kMaxTakeFloor = 100000;  // bytes, about 4.5 s
constexpr std::size_t kCompactBlock = 16384;

int msToBuffers(std::int64_t ms) { return static_cast<int>(ms * 22050 / 4096000); }
int buffersToMs(std::int64_t buffers) { return static_cast<int>(buffers * 4096 * 1000 / 22050); }

std::filesystem::path withSuffix(std::filesystem::path p, const char* suffix) {
    p += suffix;
    return p;
}

// A compaction writes the new recording and the new table beside the old
// ones ("$$$"), then renames the recording (the point of no return) and the
// table. Whatever a crash left is finished or undone here: a new recording
// still beside the old one means the old pair is whole; a new table alone
// means the recording was already replaced.
void finishInterruptedCompaction(const std::filesystem::path& recording, const std::filesystem::path& table) {
    const auto recTemp = withSuffix(recording, "$$$"), tabTemp = withSuffix(table, "$$$");
    if (fileExists(recTemp)) {
        removeFile(recTemp);
        removeFile(tabTemp);
        removeFile(withSuffix(tabTemp, ".part"));
        logInfo("recording: an unfinished compaction dropped");
    } else if (fileExists(tabTemp)) {
        if (renameDurably(tabTemp, table)) logInfo("recording: an interrupted compaction completed");
    }
}

template <typename Buffers>
auto findBuffer(Buffers& buffers, const WaveBuffer* h) {
    return std::find_if(buffers.begin(), buffers.end(), [&](const auto& b) { return &b.header == h; });
}

}  // namespace

WaveRecorder::WaveRecorder(QObject* parent) : QObject(parent) {}

WaveRecorder::~WaveRecorder() { CloseDevice(); }

void WaveRecorder::SetRecEnergy(int v) { recEnergy_ = (v <= 0 || v > 10000) ? 1000 : v; }
int WaveRecorder::RecLast() const { return buffersToMs(recLast_); }
void WaveRecorder::SetRecLast(int ms) { recLast_ = msToBuffers((ms < 1 || ms > 10000) ? 3000 : ms); }
int WaveRecorder::RecWaitTime() const { return buffersToMs(recWait_); }
void WaveRecorder::SetRecWaitTime(int ms) { recWait_ = msToBuffers(ms); }

void WaveRecorder::SetCurSegNo(int k) {
    if (!table_ || k < 1 || k > table_->Count) return;
    curSegNo_ = k;
    loadSpan();
}

void WaveRecorder::loadSpan() {
    SegmentFile::Span span;
    if (table_ && table_->GetSpan(curSegNo_, span)) {
        PlaySpanStart = span.start;
        PlaySpanEnd = span.end;
    }
}

// DataLength is taken from the file's size rather than its header: after a
// crash the header may be older than the takes behind it. Entries pointing
// past the end (their bytes never reached the disk) are dropped.
bool WaveRecorder::openRecordingFile() {
    file_.setFileName(QString::fromStdString(Filename.string()));
    if (file_.exists() && file_.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        fileEnd_ = file_.size();
        if (fileEnd_ >= static_cast<std::int64_t>(kWaveHeaderBytes)) {
            DataLength = fileEnd_ - static_cast<std::int64_t>(kWaveHeaderBytes);
            table_->DropSpansBeyond(fileEnd_);
            WriteHeader();
            return true;
        }
        file_.close();  // cut short while it was being created: made anew
    }
    if (!file_.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered)) return false;
    table_->Reset();
    DataLength = 0;
    fileEnd_ = 0;
    WriteHeader();
    return fileEnd_ == static_cast<std::int64_t>(kWaveHeaderBytes);
}

void WaveRecorder::OpenDevice() {
    if (opened_) CloseDevice();
    finishInterruptedCompaction(Filename, SegName);
    table_ = std::make_unique<SegmentFile>(SegName);
    if (!table_->IsOpen) {
        table_.reset();
        return;
    }
    if (!openRecordingFile()) {
        file_.close();
        table_.reset();
        return;
    }
    SetCurSegNo(1);
    in_ = createWaveIn();
    out_ = createWaveOut();
    bool ok = in_->open(kRecorderFormat, this);
    if (ok) {
        for (Buffer& b : inBuffers_) {
            b.header = WaveBuffer{b.memory.data(), kDeviceBufferBytes, 0, 0, 0};
            in_->addBuffer(&b.header);
        }
    }
    ok = ok && out_->open(kRecorderFormat, this);
    if (!ok) {
        in_->reset();
        in_->close();
        out_->close();
        in_.reset();
        out_.reset();
        file_.close();
        table_.reset();
        return;
    }
    WriteHeader();
    opened_ = true;
}

void WaveRecorder::CloseDevice() {
    if (!opened_) return;
    StopAll();
    in_->reset();
    in_->close();
    out_->close();
    WriteHeader();
    table_.reset();
    file_.close();
    opened_ = false;
    in_.reset();
    out_.reset();
}

void WaveRecorder::WriteHeader() {
    if (file_.isOpen()) {
        WaveFormat f = kRecorderFormat;
        ByteWriter w;
        w.zeros(20);
        w.u16(f.formatTag);
        w.u16(f.channels);
        w.u32(f.sampleRate);
        w.u32(f.bytesPerSecond);
        w.u16(f.blockAlign);
        w.u16(f.bitsPerSample);
        w.u32(static_cast<std::uint32_t>(DataLength));
        w.bytes("DATA");
        if (file_.seek(0)) file_.write(reinterpret_cast<const char*>(w.data().data()), 44);
        fileEnd_ = std::max<std::int64_t>(fileEnd_, file_.size());
    }
    if (table_) table_->Flush();
}

void WaveRecorder::StartRecording() {
    StopAll();
    if (!in_ || !in_->start()) return;
    recording_ = true;
    PreRoll.fill(0);
    loadSpan();
    TakeBase = static_cast<RecorderBytes>(fileEnd_);
    silenceCount_ = 0;
    detectState_ = 0;
}

void WaveRecorder::StopAll() {
    if (recording_) {
        recording_ = false;
        in_->stop();
        deliverPostedMessages();
    }
    if (segPlaying_) {
        segPlaying_ = false;
        out_->reset();
        deliverPostedMessages();
    }
}

void WaveRecorder::NewSegment() {
    int k = table_ ? table_->Append() : 0;
    if (k > 0) SetCurSegNo(k);
}

void WaveRecorder::ClearSegment(int k) {
    if (table_) table_->Commit(k, {});
}

void WaveRecorder::SetSegment(int k, RecorderBytes start, RecorderBytes end) {
    if (table_) table_->Commit(k, {start, end});
}

// The take's bytes reach the disk before the table points at them, so a
// listed take is always whole.
bool WaveRecorder::commitTake(int k, SegmentFile::Span span) {
    if (!table_) return false;
    errno = 0;
    bool synced = file_.isOpen() && ::fdatasync(file_.handle()) == 0;
    bool ok = synced && table_->Commit(k, span);
    if (!ok) {
        takeSaveError_ = errno != 0 ? errno : EIO;
        table_->SetSpan(k, span);  // kept for this run at least
        logWarning("recording: take of segment ", k, " could not be made durable");
    }
    WriteHeader();
    return ok;
}

std::string takeSaveFailureMessage(int err) {
    switch (err) {
        case 0: return {};
        case ENOSPC:
        case EDQUOT: return "磁盘空间不足，录音没有保存。以前的录音没有改变。";
        case EROFS:
        case EACCES:
        case EPERM: return "数据文件夹无法写入，录音没有保存。以前的录音没有改变。";
        default: return "录音没有保存。以前的录音没有改变。";
    }
}

bool WaveRecorder::event(QEvent* e) {
    if (e->type() != WindowMessageEvent::eventType()) return QObject::event(e);
    const auto& msg = static_cast<const WindowMessageEvent&>(*e);
    static constexpr std::array<std::pair<int, int>, 7> codes = {{
        {MM_WOM_DONE, 2}, {MM_WIM_DATA, 4}, {PlayDoneMessage, 1}, {PlayOverrunMessage, 3},
        {VoiceStartMessage, 5}, {RecordDoneMessage, 6}, {VoiceTimeoutMessage, 7},
    }};
    auto code = std::find_if(codes.begin(), codes.end(), [&](auto c) { return c.first == msg.number(); });
    if (code == codes.end()) return QObject::event(e);
    notifyCode_ = code->second;
    bool handled = false;
    if (OnNotify) OnNotify(msg, handled);
    if (msg.number() == MM_WOM_DONE) OnOutputDone(reinterpret_cast<WaveBuffer*>(msg.lParam()));
    if (msg.number() == MM_WIM_DATA) OnInputData(reinterpret_cast<WaveBuffer*>(msg.lParam()));
    return true;
}

bool WaveRecorder::append(const std::uint8_t* data, std::size_t n) {
    errno = 0;
    const bool ok = file_.seek(fileEnd_) &&
                    [&] {
                        qint64 written = file_.write(reinterpret_cast<const char*>(data), static_cast<qint64>(n));
                        if (written > 0) fileEnd_ += written;
                        return written == static_cast<qint64>(n);
                    }();
    if (!ok && takeSaveError_ == 0) {
        const bool full = errno == ENOSPC || file_.error() == QFileDevice::ResourceError;
        takeSaveError_ = full ? ENOSPC : errno != 0 ? errno : EIO;
    }
    return ok;
}

void WaveRecorder::OnInputData(WaveBuffer* b) {
    auto it = findBuffer(inBuffers_, b);
    if (it == inBuffers_.end() || (b->flags & WhdrInQueue) || !opened_) return;
    const std::uint8_t* data = b->data;
    const std::size_t bytes = std::min(b->length, kDeviceBufferBytes);
    // A buffer that arrives after the recording was stopped starts no take.
    if (recording_ && detectState_ == 0) {
        std::int64_t e = voiceEnergy(data, bytes);
        if (e > recEnergy_ || ForceStart) {
            postWindowMessage(this, VoiceStartMessage);
            silenceCount_ = 0;
            detectState_ = 1;
            takeSaveError_ = 0;
            TakeStart = static_cast<RecorderBytes>(fileEnd_);
            if (!ForceStart) append(PreRoll.data(), PreRoll.size());
            append(data, bytes);
            TakeEnd = static_cast<RecorderBytes>(fileEnd_);
            DataLength = TakeEnd - static_cast<std::int64_t>(kWaveHeaderBytes);
        } else {
            std::memcpy(PreRoll.data(), data, bytes);
            std::memset(PreRoll.data() + bytes, 0, PreRoll.size() - bytes);
            if (++silenceCount_ > recWait_) {
                postWindowMessage(this, VoiceTimeoutMessage);
                silenceCount_ = 0;
            }
        }
    } else if (recording_ && detectState_ == 1) {
        append(data, bytes);
        TakeEnd = static_cast<RecorderBytes>(fileEnd_);
        DataLength = TakeEnd - static_cast<std::int64_t>(kWaveHeaderBytes);
        std::int64_t len = TakeEnd - TakeStart;
        if (len > 2 * static_cast<std::int64_t>(ReferenceBytes) && len > kMaxTakeFloor) {
            endTake();
            silenceCount_ = 0;
        } else if (voiceEnergy(data, bytes) > recEnergy_) {
            silenceCount_ = 0;
        } else {
            ++silenceCount_;
            // A take shorter than the reference never ends by silence.
            if (len < ReferenceBytes && silenceCount_ >= recLast_ - 2) silenceCount_ -= 1;
            if (silenceCount_ > recLast_) endTake();
        }
    }
    b->length = 0;
    in_->addBuffer(b);
}

void WaveRecorder::endTake() {
    detectState_ = 2;
    in_->stop();
    if (takeSaveError_ != 0) {
        // Not all of the take reached the file (a full disk): it is no take.
        // Its bytes are given back; the table and the earlier takes stay as
        // they were, and TakeSaveError() tells the learner.
        logWarning("recording: take of segment ", curSegNo_, " not saved: ", std::strerror(takeSaveError_));
        fileEnd_ = TakeStart;
        TakeEnd = TakeStart;
        file_.resize(fileEnd_);
        DataLength = fileEnd_ - static_cast<std::int64_t>(kWaveHeaderBytes);
        WriteHeader();
    } else {
        // The last half buffer is dropped.
        RecorderBytes end = std::max<RecorderBytes>(TakeStart, TakeEnd - 2048);
        commitTake(curSegNo_, {TakeStart, end});
    }
    recording_ = false;
    postWindowMessage(this, RecordDoneMessage);
}

bool WaveRecorder::fillOutput(Buffer& b) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(playEnd_ - readPos_, kDeviceBufferBytes));
    std::size_t got = ReadRecording(readPos_, b.memory.data(), want);
    // A span that runs past the file ends where the file ends.
    if (got < want) playEnd_ = readPos_ + static_cast<std::int64_t>(got);
    readPos_ += static_cast<std::int64_t>(got);
    if (got == 0) return false;
    b.header = WaveBuffer{b.memory.data(), kDeviceBufferBytes, static_cast<std::uint32_t>(got), 0, 0};
    return out_->write(&b.header);
}

void WaveRecorder::PlaySegment() {
    StopAll();
    SegmentFile::Span span;
    if (!table_ || !table_->GetSpan(curSegNo_, span)) return;
    PlaySpanStart = span.start;
    PlaySpanEnd = span.end;
    if (PlaySpanEnd == 0) {
        postWindowMessage(this, PlayDoneMessage);
        return;
    }
    if (!opened_) return;
    readPos_ = PlaySpanStart - PlaySpanStart % 2;
    playedPos_ = readPos_;
    playEnd_ = std::min<std::int64_t>(PlaySpanEnd, DataLength);
    segPlaying_ = readPos_ < playEnd_;
    int queued = 0;
    for (Buffer& b : outBuffers_) {
        if (readPos_ >= playEnd_) break;
        if (fillOutput(b)) ++queued;
    }
    if (segPlaying_ && queued == 0) {  // nothing of the span could be read
        segPlaying_ = false;
        postWindowMessage(this, PlayDoneMessage);
    }
}

void WaveRecorder::OnOutputDone(WaveBuffer* b) {
    auto it = findBuffer(outBuffers_, b);
    if (it == outBuffers_.end() || (b->flags & WhdrInQueue) || !opened_) return;
    playedPos_ += b->length;
    if (!segPlaying_) return;
    if (playedPos_ < playEnd_) {
        if (readPos_ < playEnd_) fillOutput(*it);
        if (playedPos_ < playEnd_) return;  // a short read may have moved the end
    }
    segPlaying_ = false;
    postWindowMessage(this, playedPos_ == playEnd_ ? PlayDoneMessage : PlayOverrunMessage);
}

std::size_t WaveRecorder::ReadRecording(std::int64_t offset, std::uint8_t* out, std::size_t n) {
    if (!file_.isOpen() || offset < 0 || !file_.seek(offset)) return 0;
    qint64 got = file_.read(reinterpret_cast<char*>(out), static_cast<qint64>(n));
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

bool WaveRecorder::WriteRecording(std::int64_t offset, const std::uint8_t* data, std::size_t n) {
    if (!file_.isOpen() || offset < 0 || !file_.seek(offset)) return false;
    bool ok = file_.write(reinterpret_cast<const char*>(data), static_cast<qint64>(n)) == static_cast<qint64>(n);
    fileEnd_ = std::max<std::int64_t>(fileEnd_, file_.size());
    return ok;
}

bool WaveRecorder::EnterTake(int k, const std::uint8_t* data, std::size_t n) {
    if (!opened_ || !table_ || k < 1 || k > table_->Count) return false;
    takeSaveError_ = 0;
    RecorderBytes start = static_cast<RecorderBytes>(fileEnd_);
    if (!append(data, n)) return false;
    DataLength = fileEnd_ - static_cast<std::int64_t>(kWaveHeaderBytes);
    bool ok = commitTake(k, {start, static_cast<RecorderBytes>(fileEnd_)});
    if (k == curSegNo_) loadSpan();
    return ok;
}

// The takes are copied into a new recording and the entries into a new
// table beside the old ones; only when both are complete on disk do they
// replace the old pair (see finishInterruptedCompaction), so a failed copy
// or a crash loses nothing. A running take is stopped first: it would be
// written into the file being replaced.
bool WaveRecorder::CompactFile() {
    if (!opened_) return false;
    StopAll();
    table_->Flush();
    const std::filesystem::path temp = withSuffix(Filename, "$$$"), tableTemp = withSuffix(SegName, "$$$");
    QFile out(QString::fromStdString(temp.string()));
    if (out.exists() && !out.remove()) return false;
    removeFile(tableTemp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    std::array<std::uint8_t, kCompactBlock> block{};
    bool ok = ReadRecording(0, block.data(), kWaveHeaderBytes) == kWaveHeaderBytes &&
              out.write(reinterpret_cast<const char*>(block.data()), kWaveHeaderBytes) == kWaveHeaderBytes;
    const std::int32_t count = table_->Count;
    std::vector<SegmentFile::Span> spans(static_cast<std::size_t>(count));
    for (int k = 1; ok && k <= count; ++k) {
        SegmentFile::Span span;
        if (!table_->GetSpan(k, span) || span.end == 0) continue;
        std::int64_t start = out.size();
        for (std::int64_t pos = span.start; ok && pos < span.end;) {
            std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(span.end - pos, kCompactBlock));
            std::size_t got = ReadRecording(pos, block.data(), want);
            if (got == 0) break;  // the span ran past the file
            ok = out.write(reinterpret_cast<const char*>(block.data()), static_cast<qint64>(got)) ==
                 static_cast<qint64>(got);
            pos += static_cast<std::int64_t>(got);
        }
        spans[static_cast<std::size_t>(k - 1)] = {static_cast<std::int32_t>(start), static_cast<std::int32_t>(out.size())};
    }
    std::int64_t newSize = out.size();
    ok = ok && out.flush() && ::fdatasync(out.handle()) == 0;
    out.close();
    ok = ok && writeFileAtomic(tableTemp, SegmentFile::Image(count, spans));
    if (!ok) {
        out.remove();
        removeFile(tableTemp);
        return false;
    }
    file_.close();
    removeFile(table_->JournalName());
    // The recording's new name reaches the disk before the table's: a start
    // after a power loss then finds either the old pair or a new table alone.
    const bool renamed = renameDurably(temp, Filename);
    if (!renamed) {
        out.remove();
        removeFile(tableTemp);
    } else {
        table_->Detach();
        finishInterruptedCompaction(Filename, SegName);
        table_ = std::make_unique<SegmentFile>(SegName);
        DataLength = newSize - static_cast<std::int64_t>(kWaveHeaderBytes);
    }
    opened_ = table_->IsOpen && file_.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (opened_) {
        fileEnd_ = file_.size();
        WriteHeader();
        loadSpan();
    }
    return opened_ && renamed;
}

}  // namespace zelk
