#include "audio/WavePlayer.h"

#include <algorithm>
#include <cstring>
#include <bit>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelk {
namespace {

// Phases (bit p) that repeat the period at the slower speeds 0..5.
constexpr std::array<unsigned, 6> kSlowRepeats = {
    0b111110, 0b111100, 0b101100, 0b010100, 0b001000, 0,
};
// Phases that drop the second period at the faster speeds 7..12.
constexpr std::array<unsigned, 6> kFastDrops = {
    0b0000010, 0b0010010, 0b0101010, 0b0110110, 0b0111110, 0b1111110,
};

std::int32_t littleEndianI32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native != std::endian::little) v = __builtin_bswap32(v);
    return static_cast<std::int32_t>(v);
}

bool repeats(int speed, int phase) { return phase > 0 && (kSlowRepeats[speed] >> phase) & 1u; }
bool drops(int speed, int phase) { return phase > 0 && (kFastDrops[speed - psFast] >> phase) & 1u; }

// Splices are smoothed over two samples toward the stored neighbours j; i is a
// sample index in the 2048-sample buffer.
void smoothBefore(std::uint8_t* buf, std::int64_t i, const std::array<int, 2>& j) {
    if (i < 0 || i + 1 >= 2048) return;
    std::uint8_t* p = buf + 2 * i;
    setSampleAt(p, (5 * sampleAt(p) + j[0]) / 6);
    setSampleAt(p + 2, (2 * sampleAt(p + 2) + j[1]) / 3);
}

void smoothAfter(std::uint8_t* buf, std::int64_t i, const std::array<int, 2>& j) {
    if (i < 0 || i + 1 >= 2048) return;
    std::uint8_t* p = buf + 2 * i;
    setSampleAt(p, (2 * sampleAt(p) + j[0]) / 3);
    setSampleAt(p + 2, (5 * sampleAt(p + 2) + j[1]) / 6);
}

// The two samples at byte offset at (zeros for any outside the buffer).
std::array<int, 2> pairAt(const std::uint8_t* buf, std::int64_t at) {
    std::array<int, 2> r{};
    for (int k = 0; k < 2; ++k) {
        std::int64_t b = at + 2 * k;
        if (b >= 0 && b + 2 <= static_cast<std::int64_t>(kDeviceBufferBytes) + 8) r[k] = sampleAt(buf + b);
    }
    return r;
}

// Two samples at p, all inside the data.
std::array<int, 2> pairOf(const std::uint8_t* p) { return {sampleAt(p), sampleAt(p + 2)}; }

// out := ((20 - v) * in + v * noise) div 20 over n samples (in may be out).
// The vector form takes 8 samples at a time (SSE2, which every x86-64 has):
// pmaddwd forms (20 - v) * in + v * noise in 32 bits, and x * 0.05f truncated
// is exactly x div 20 for every |x| <= 655360 (all that two 16-bit samples
// can give), so both forms give the same bytes; the scalar form takes the rest.
void mixScalar(std::uint8_t* out, const std::uint8_t* in, const std::uint8_t* noise, std::size_t n, int v) {
    const int keep = 20 - v;
    for (std::size_t i = 0; i < n; ++i) setSampleAt(out + 2 * i, (keep * sampleAt(in + 2 * i) + v * sampleAt(noise + 2 * i)) / 20);
}

#if defined(__SSE2__)
std::int32_t mixWeights(int v) {
    return static_cast<std::int32_t>((static_cast<unsigned>(v) << 16) | static_cast<unsigned>(20 - v));
}

std::size_t mixVector(std::uint8_t* out, const std::uint8_t* in, const std::uint8_t* noise, std::size_t n, int v) {
    const __m128i weights = _mm_set1_epi32(mixWeights(v));
    const __m128 twentieth = _mm_set1_ps(0.05f);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(noise + 2 * i));
        __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights);
        __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights);
        lo = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(lo), twentieth));
        hi = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(hi), twentieth));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(lo, hi));
    }
    return i;
}
#else
std::size_t mixVector(std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::size_t, int) { return 0; }
#endif

NoiseMixer forcedMixer = NoiseMixer::Vector;

void mixRun(std::uint8_t* out, const std::uint8_t* in, const std::uint8_t* noise, std::size_t n, int v) {
    const std::size_t done = forcedMixer == NoiseMixer::Vector ? mixVector(out, in, noise, n, v) : 0;
    mixScalar(out + 2 * done, in + 2 * done, noise + 2 * done, n - done, v);
}

}  // namespace

void forceNoiseMixer(NoiseMixer mixer) { forcedMixer = mixer; }

WavePlayer::WavePlayer(QObject* parent) : QObject(parent) {}

WavePlayer::~WavePlayer() { CloseFiles(); }

void WavePlayer::SetPlaySpeed(int v) {
    playSpeed_ = speedOpened_ ? static_cast<SpeedStep>(std::clamp(v, 0, 12)) : psNormal;
}

void WavePlayer::OpenWave() {
    CloseFiles();
    if (!lesson_.open(Filename)) return;
    auto header = parseWaveHeader(lesson_.data(), lesson_.size());
    if (!header || header->format.blockAlign == 0) {
        lesson_.close();
        return;
    }
    format_ = header->format;
    alignMask_ = std::has_single_bit(format_.blockAlign) ? static_cast<std::int32_t>(format_.blockAlign) - 1 : 0;
    dataLength_ = static_cast<LessonBytes>(std::min<std::int64_t>(header->dataLength, std::numeric_limits<LessonBytes>::max() - 8192));
    device_ = createWaveOut();
    if (!device_->open(format_, this)) {
        device_.reset();
        lesson_.close();
        return;
    }
    playStart_ = 0;
    playEnd_ = dataLength_;
    opened_ = true;
    playing_ = false;
    stopRequested_ = false;
}

void WavePlayer::OpenNoise() {
    if (!opened_ || noiseOpened_) return;
    if (!noise_.open(NoiseName)) return;
    auto header = parseWaveHeader(noise_.data(), noise_.size());
    // A noise file the mixer could not step through is no noise.
    if (!header || header->format.blockAlign < 2 || header->format.sampleRate == 0) {
        noise_.close();
        return;
    }
    noiseFormat_ = header->format;
    noiseLength_ = header->dataLength;
    // Rate matching, worked out once rather than for every buffer.
    const std::uint32_t lessonRate = std::max<std::uint32_t>(format_.sampleRate, 1), noiseRate = noiseFormat_.sampleRate;
    noiseRates_.spread = noiseRate <= lessonRate;  // one noise frame over k output frames
    noiseRates_.k = std::max<std::uint32_t>(noiseRates_.spread ? lessonRate / noiseRate : noiseRate / lessonRate, 1);
    std::int64_t noiseBps = static_cast<std::int64_t>(noiseFormat_.blockAlign) * noiseRate;
    std::int64_t lessonBps = static_cast<std::int64_t>(format_.blockAlign) * lessonRate;
    noiseRates_.noiseFaster = noiseBps >= lessonBps;
    noiseRates_.ratio = noiseRates_.noiseFaster ? noiseBps / lessonBps : std::max<std::int64_t>(lessonBps / noiseBps, 1);
    noisePos_ = 0;
    noiseOpened_ = true;
}

void WavePlayer::OpenSpeedData() {
    if (!opened_ || speedOpened_) return;
    if (!speed_.open(SpeedDataFile)) return;
    if (speed_.size() < 4) {
        speed_.close();
        return;
    }
    std::int32_t count = static_cast<std::int32_t>(ByteReader(speed_.data(), 4).u32());
    // Only the marks the file really holds are used.
    markCount_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 0, (speed_.size() - 4) / 4));
    marksAscending_ = true;
    for (std::int32_t k = 1; k < markCount_ && marksAscending_; ++k)
        marksAscending_ = littleEndianI32(speed_.data() + 4 * static_cast<std::size_t>(k)) <
                          littleEndianI32(speed_.data() + 4 * static_cast<std::size_t>(k) + 4);
    lastFound_ = 1;
    speedOpened_ = true;
}

void WavePlayer::OpenFiles() {
    OpenWave();
    OpenNoise();
    OpenSpeedData();
}

void WavePlayer::CloseFiles() {
    if (opened_) {
        stopRequested_ = true;
        Stop();
        device_->close();
        deliverPostedMessages();
        lesson_.close();
        opened_ = false;
        device_.reset();
    }
    if (noiseOpened_) {
        noise_.close();
        noiseOpened_ = false;
        NoiseMixVol = nv0;
    }
    if (speedOpened_) {
        speed_.close();
        speedOpened_ = false;
        playSpeed_ = psNormal;
    }
}

void WavePlayer::SetPlayStart(LessonBytes a) {
    if (!opened_) return;
    if (a < 0 || a > dataLength_) a = 0;
    playStart_ = a - a % format_.blockAlign;
}

void WavePlayer::SetPlayEnd(LessonBytes b) {
    if (!opened_) return;
    if (b < 0 || b > dataLength_) b = dataLength_;
    playEnd_ = b - b % format_.blockAlign;
}

bool WavePlayer::anyQueued() const {
    return std::any_of(buffers_.begin(), buffers_.end(), [](const Buffer& b) { return b.header.flags & WhdrInQueue; });
}

// Buffers of a finished playback may still be with the device (the empty one
// that found the end); they come back before any is filled again.
void WavePlayer::drainDevice() {
    if (!anyQueued()) return;
    device_->reset();
    deliverPostedMessages();
}

void WavePlayer::Play() {
    if (!opened_) return;
    if (playing_) {
        stopRequested_ = true;
        Stop();
    }
    drainDevice();
    // The stop above belonged to the old playback; the new one ends with its message.
    stopRequested_ = false;
    PrepareRange();
    for (Buffer& b : buffers_) {
        std::uint32_t n = FillAndMix(b.memory.data());
        queueBuffer(b, n, static_cast<std::uint32_t>(consumed_));
        if (endOfData_) break;
    }
}

void WavePlayer::PrepareRange() {
    lesson_.seek(static_cast<std::uint64_t>(playStart_) + kWaveHeaderBytes);
    readPos_ = playStart_;
    playedPos_ = playStart_;
    endOfData_ = false;
    playing_ = readPos_ < playEnd_;
    phase_ = 0;
    join_ = {0, 0};
}

std::uint32_t WavePlayer::Refill(std::uint8_t* work, std::uint32_t& consumed) {
    std::uint32_t n = FillAndMix(work);
    consumed = static_cast<std::uint32_t>(consumed_);
    return n;
}

void WavePlayer::queueBuffer(Buffer& b, std::uint32_t length, std::uint32_t consumed) {
    b.header.data = b.memory.data();
    b.header.capacity = kDeviceBufferBytes;
    b.header.length = length;
    b.header.user = consumed;
    b.header.flags = 0;
    device_->write(&b.header);
}

void WavePlayer::Stop() {
    if (!opened_ || !playing_) return;
    playing_ = false;
    device_->reset();
    playedPos_ = static_cast<std::int64_t>(dataLength_) + 1;
    deliverPostedMessages();
}

bool WavePlayer::event(QEvent* e) {
    if (e->type() != WindowMessageEvent::eventType()) return QObject::event(e);
    const auto& msg = static_cast<const WindowMessageEvent&>(*e);
    bool handled = false;
    switch (msg.number()) {
    case MM_WOM_DONE:
        notifyCode_ = 2;
        if (OnNotify) OnNotify(msg, handled);
        OnOutputDone(reinterpret_cast<WaveBuffer*>(msg.lParam()));
        return true;
    case PlayDoneMessage:
        notifyCode_ = 1;
        if (OnNotify) OnNotify(msg, handled);
        return true;
    case PlayOverrunMessage:
        notifyCode_ = 3;
        if (OnNotify) OnNotify(msg, handled);
        return true;
    default:
        return QObject::event(e);
    }
}

void WavePlayer::OnOutputDone(WaveBuffer* returned) {
    if (!opened_) return;
    auto it = std::find_if(buffers_.begin(), buffers_.end(), [&](const Buffer& b) { return &b.header == returned; });
    // Only our own buffers; one queued again since this notice was posted is
    // reported again when it really comes back.
    if (it == buffers_.end() || (returned->flags & WhdrInQueue)) return;
    playedPos_ += returned->user;
    if (!playing_) return;
    if (playedPos_ >= playEnd_) {
        playing_ = false;
        if (stopRequested_) {
            stopRequested_ = false;
            return;
        }
        postWindowMessage(this, playedPos_ == playEnd_ ? PlayDoneMessage : PlayOverrunMessage);
        return;
    }
    if (endOfData_) return;
    std::uint32_t n = FillAndMix(work_.data());
    std::memcpy(it->memory.data(), work_.data(), n);
    queueBuffer(*it, n, static_cast<std::uint32_t>(consumed_));
}

std::size_t WavePlayer::ReadData(std::uint8_t* destination, std::size_t count) {
    std::uint64_t from = lesson_.pos();
    std::size_t got = lesson_.read(destination, count);
    std::uint64_t dataEnd = kWaveHeaderBytes + static_cast<std::uint64_t>(dataLength_);
    if (from + got > dataEnd) {
        std::uint64_t zeroFrom = std::max(from, dataEnd) - from;
        std::memset(destination + zeroFrom, 0, got - zeroFrom);
    }
    return got;
}

std::vector<std::int16_t> WavePlayer::LessonSamples(LessonBytes from, LessonBytes to) const {
    std::vector<std::int16_t> out;
    if (!opened_ || format_.formatTag != 1 || format_.channels != 1 || format_.bitsPerSample != 16) return out;
    const std::int64_t fileData = static_cast<std::int64_t>(lesson_.size()) - static_cast<std::int64_t>(kWaveHeaderBytes);
    const std::int64_t end = std::min<std::int64_t>({to, dataLength_, fileData});
    const std::int64_t start = std::max<std::int64_t>(from, 0) & ~std::int64_t{1};
    if (end <= start) return out;
    out.resize(static_cast<std::size_t>((end - start) / 2));
    const std::uint8_t* p = lesson_.data() + kWaveHeaderBytes + start;
    for (std::size_t i = 0; i < out.size(); ++i, p += 2) out[i] = static_cast<std::int16_t>(p[0] | (p[1] << 8));
    return out;
}

std::vector<std::int32_t> WavePlayer::MarksBetween(LessonBytes from, LessonBytes to) const {
    std::vector<std::int32_t> out;
    if (!speedOpened_) return out;
    for (std::int32_t k = 0; k < markCount_; ++k) {
        const std::int32_t m = littleEndianI32(speed_.data() + 4 + 4 * static_cast<std::size_t>(k));
        if (m >= from && m <= to) out.push_back(m);
        else if (marksAscending_ && m > to) break;
    }
    return out;
}

// The two samples at data offset at as ReadData delivers them; only for bytes
// the file holds.
std::array<int, 2> WavePlayer::sourcePair(std::int64_t at) const {
    std::uint64_t from = static_cast<std::uint64_t>(at) + kWaveHeaderBytes;
    std::uint64_t dataEnd = kWaveHeaderBytes + static_cast<std::uint64_t>(dataLength_);
    std::uint32_t v = static_cast<std::uint32_t>(littleEndianI32(lesson_.data() + from));
    if (from + 4 > dataEnd) {  // bytes past the data chunk read as zeros
        std::uint64_t keep = dataEnd > from ? dataEnd - from : 0;
        v &= keep == 0 ? 0u : 0xFFFFFFFFu >> (32 - 8 * keep);
    }
    return {static_cast<std::int16_t>(v & 0xFFFF), static_cast<std::int16_t>(v >> 16)};
}

std::uint32_t WavePlayer::FillBuffer(std::uint8_t* out) {
    consumed_ = 0;
    std::uint32_t produced = 0;
    if (playSpeed_ == psNormal) {
        if (readPos_ < playEnd_) {
            std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(playEnd_ - readPos_, kDeviceBufferBytes));
            // From ReadPos: a slow step reads four bytes beyond its period.
            lesson_.seek(static_cast<std::uint64_t>(readPos_) + kWaveHeaderBytes);
            std::size_t n = ReadData(out, want);
            consumed_ = static_cast<std::int64_t>(n);
            produced = static_cast<std::uint32_t>(n);
            if (n < kDeviceBufferBytes) endOfData_ = true;
        } else {
            endOfData_ = true;
        }
    } else {
        SyncMarks();
        if (playSpeed_ < psNormal) {
            while (SlowStep(out, produced)) {}
        } else {
            while (FastStep(out, produced)) {}
        }
    }
    readPos_ += consumed_;
    return produced;
}

bool WavePlayer::SlowStep(std::uint8_t* buf, std::uint32_t& out) {
    std::int64_t cur = markAt();
    if (cur >= playEnd_) {
        endOfData_ = true;
        return false;
    }
    NextMark();
    std::int64_t len = markAt() - cur;
    std::uint32_t room = kDeviceBufferBytes - out;
    if (len > room / 2) {
        if (out > 0) {
            --cursor_;
            return false;
        }
        // A period that can never fit twice: copied once, as much as fits, so
        // that playback always moves on; the next buffer resynchronises.
        lesson_.seek(static_cast<std::uint64_t>(cur) + kWaveHeaderBytes);
        std::size_t n = ReadData(buf, static_cast<std::size_t>(std::min<std::int64_t>(len, kDeviceBufferBytes)));
        out = static_cast<std::uint32_t>(n);
        join_ = pairAt(buf, static_cast<std::int64_t>(out) - 4);
        consumed_ += static_cast<std::int64_t>(n);
        advancePhase();
        if (n == 0) endOfData_ = true;
        return false;
    }
    lesson_.seek(static_cast<std::uint64_t>(cur) + kWaveHeaderBytes);
    std::size_t got = ReadData(buf + out, static_cast<std::size_t>(len) + 4);
    std::uint32_t n = static_cast<std::uint32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(got), len));
    // Samples just copied are taken again from the mapping where they are
    // still what the copy put there: reading them back from the buffer would
    // wait for the copy's wide stores.
    std::array<int, 2> next2 = got >= static_cast<std::size_t>(len) + 4 ? sourcePair(cur + len) : std::array<int, 2>{};
    if (repeats(playSpeed_, phase_)) {
        // The second copy comes from the mapping, which the first copy left
        // unchanged, unless it reaches past the data (zeros in the buffer).
        if (cur + n <= dataLength_)
            std::memcpy(buf + out + n, lesson_.data() + kWaveHeaderBytes + cur, n);
        else
            std::memmove(buf + out + n, buf + out, n);
        smoothBefore(buf, (static_cast<std::int64_t>(out) + n) / 2 - 2, join_);
        join_ = next2;
        smoothAfter(buf, (static_cast<std::int64_t>(out) + n) / 2, join_);
        out += n;
    }
    out += n;
    // With n >= 8 the last four bytes lie clear of both smoothed pairs.
    join_ = n >= 8 ? sourcePair(cur + n - 4) : pairAt(buf, static_cast<std::int64_t>(out) - 4);
    consumed_ += n;
    advancePhase();
    if (got < static_cast<std::size_t>(len)) {  // the file ended
        endOfData_ = true;
        return false;
    }
    return true;
}

// The common noise case (one noise sample for each output sample, both
// 16-bit mono) at a slow speed: the buffer's periods are planned first and
// then written once, mixed as they are copied, instead of copied and then
// mixed in a second pass over the same bytes. Anything the plan does not
// cover (short periods, the data's end, a noise file too short for a few
// runs) is done the two-pass way from where the plan stopped, with the same
// bytes as the result.
bool WavePlayer::mixWhileCopying() const {
    return playSpeed_ < psNormal && NoiseMixVol > nv0 && noiseOpened_ && noiseRates_.spread && noiseRates_.k == 1 &&
           format_.blockAlign == 2 && noiseFormat_.blockAlign == 2;
}

std::uint32_t WavePlayer::FillAndMix(std::uint8_t* out) {
    if (!mixWhileCopying()) {
        std::uint32_t n = FillBuffer(out);
        MixNoise(out, n);
        return n;
    }
    consumed_ = 0;
    std::uint32_t produced = 0;
    SyncMarks();
    spliceCount_ = 0;
    planJoin_ = join_;
    int step = 1;
    while ((step = PlanSlowStep(produced)) > 0) {}
    // The neighbours the next period is smoothed toward, as SlowStep leaves them.
    if (spliceCount_ > 0) {
        const Splice& last = splices_[static_cast<std::size_t>(spliceCount_ - 1)];
        join_ = pairOf(lesson_.data() + kWaveHeaderBytes + last.from + last.n - 4);
    }
    if (step == 0 && planNoise(produced)) {
        readPos_ += consumed_;
        mixSplices(out);
        advanceNoise(produced);
        return produced;
    }
    copySplices(out);
    if (step < 0)
        while (SlowStep(out, produced)) {}
    readPos_ += consumed_;
    MixNoise(out, produced);
    return produced;
}

// SlowStep for a period that lies whole in the data and the file, 8 bytes or
// more: the same state changes, the copy only noted. 1 goes on, 0 ends the
// buffer as SlowStep would, -1 leaves the period (cursor unchanged) to SlowStep.
int WavePlayer::PlanSlowStep(std::uint32_t& out) {
    std::int64_t cur = markAt();
    if (cur >= playEnd_) {
        endOfData_ = true;
        return 0;
    }
    NextMark();
    std::int64_t len = markAt() - cur;
    std::uint32_t room = kDeviceBufferBytes - out;
    if (len > room / 2) {
        --cursor_;
        return out > 0 ? 0 : -1;
    }
    std::int64_t dataEnd = std::min<std::int64_t>(dataLength_, static_cast<std::int64_t>(lesson_.size()) - static_cast<std::int64_t>(kWaveHeaderBytes));
    if (len < 8 || (len & 1) || cur < 0 || cur + len + 4 > dataEnd || spliceCount_ == static_cast<int>(splices_.size())) {
        --cursor_;
        return -1;
    }
    // Where SlowStep's read of the period and four bytes more leaves the file.
    lesson_.seek(static_cast<std::uint64_t>(cur + len + 4) + kWaveHeaderBytes);
    const std::uint32_t n = static_cast<std::uint32_t>(len);
    Splice& s = splices_[static_cast<std::size_t>(spliceCount_++)];
    s.out = out;
    s.n = n;
    s.from = static_cast<std::int32_t>(cur);
    s.repeat = repeats(playSpeed_, phase_);
    out += s.repeat ? 2 * n : n;
    consumed_ += n;
    advancePhase();
    return 1;
}

// The planned periods written as SlowStep writes them, for the two-pass way.
void WavePlayer::copySplices(std::uint8_t* buf) const {
    const std::uint8_t* data = lesson_.data() + kWaveHeaderBytes;
    for (int k = 0; k < spliceCount_; ++k) {
        const Splice& s = splices_[static_cast<std::size_t>(k)];
        std::memcpy(buf + s.out, data + s.from, s.n + 4);
        if (!s.repeat) continue;
        std::memcpy(buf + s.out + s.n, data + s.from, s.n);
        smoothBefore(buf, (static_cast<std::int64_t>(s.out) + s.n) / 2 - 2, spliceBefore(k));
        smoothAfter(buf, (static_cast<std::int64_t>(s.out) + s.n) / 2, pairOf(data + s.from + s.n));
    }
}

// The neighbours a planned repeat's join is smoothed toward: the last two
// samples of the period before, as SlowStep keeps them.
std::array<int, 2> WavePlayer::spliceBefore(int k) const {
    if (k == 0) return planJoin_;
    const Splice& p = splices_[static_cast<std::size_t>(k - 1)];
    return pairOf(lesson_.data() + kWaveHeaderBytes + p.from + p.n - 4);
}

namespace {

// The noise file read in blocks as the mixer walks it: each block is a view
// of the mapping, the bytes a read of one device buffer at the file position
// would give, without copying them.
struct NoiseBlocks {
    const std::uint8_t* file;
    std::uint64_t size;
    std::uint64_t pos;
    NoiseBlocks(const std::uint8_t* f, std::uint64_t n, std::uint64_t at) : file(f), size(n), pos(at) {}
    std::size_t next(const std::uint8_t*& block) {
        const std::size_t n = pos < size ? static_cast<std::size_t>(std::min<std::uint64_t>(kDeviceBufferBytes, size - pos)) : 0;
        block = file + std::min(pos, size);
        pos += n;
        return n;
    }
};

}  // namespace

// MixNoise's walk through the noise blocks for count bytes as runs of output
// bytes; false where MixNoise would stop early or the runs are too many.
bool WavePlayer::planNoise(std::uint32_t count) {
    NoiseBlocks blocks(noise_.data(), noise_.size(), static_cast<std::uint64_t>(noisePos_) + kWaveHeaderBytes);
    const std::uint8_t* block = nullptr;
    auto readBlock = [&] { return blocks.next(block); };
    std::size_t held = readBlock(), lastRead = held;
    std::size_t np = 0;
    noiseRunCount_ = 0;
    for (std::uint32_t op = 0; op + 2 <= count;) {
        if (np + 2 > held) {
            if (lastRead < kDeviceBufferBytes) blocks.pos = kWaveHeaderBytes;
            held = lastRead = readBlock();
            np = 0;
            if (held < 2) return false;
        }
        if (noiseRunCount_ == static_cast<int>(noiseRuns_.size())) return false;
        std::uint32_t run = static_cast<std::uint32_t>(std::min<std::size_t>((count - op) / 2, (held - np) / 2));
        noiseRuns_[static_cast<std::size_t>(noiseRunCount_++)] = {op, op + 2 * run, block + np};
        op += 2 * run;
        np += 2 * run;
    }
    return true;
}

const std::uint8_t* WavePlayer::noiseFor(std::uint32_t at) const {
    int r = 0;
    while (noiseRuns_[static_cast<std::size_t>(r)].to <= at) ++r;
    const NoiseRun& run = noiseRuns_[static_cast<std::size_t>(r)];
    return run.noise + (at - run.from);
}

// The planned periods written mixed: each copy straight from the mapping with
// its noise, then the four smoothed samples of a repeat mixed again from their
// smoothed values.
void WavePlayer::mixSplices(std::uint8_t* buf) const {
    const std::uint8_t* data = lesson_.data() + kWaveHeaderBytes;
    const int v = NoiseMixVol;
    // Usually one run of the noise covers the whole buffer.
    const bool oneRun = noiseRunCount_ == 1;
    const std::uint8_t* noise0 = noiseRuns_[0].noise;
    int r = 0;
    auto mixCopy = [&](std::uint32_t at, const std::uint8_t* from, std::uint32_t bytes) {
        if (oneRun) {
            mixRun(buf + at, from, noise0 + at, bytes / 2, v);
            return;
        }
        while (bytes > 0) {
            while (noiseRuns_[static_cast<std::size_t>(r)].to <= at) ++r;
            const NoiseRun& run = noiseRuns_[static_cast<std::size_t>(r)];
            std::uint32_t part = std::min(bytes, run.to - at);
            mixRun(buf + at, from, run.noise + (at - run.from), part / 2, v);
            at += part;
            from += part;
            bytes -= part;
        }
    };
    auto mixOne = [&](std::uint32_t at, int sample) {
        const std::uint8_t* noise = oneRun ? noise0 + at : noiseFor(at);
        setSampleAt(buf + at, ((20 - v) * sample + v * sampleAt(noise)) / 20);
    };
    std::array<int, 2> before = planJoin_;
    for (int k = 0; k < spliceCount_; ++k) {
        const Splice& s = splices_[static_cast<std::size_t>(k)];
        const std::uint8_t* from = data + s.from;
        mixCopy(s.out, from, s.n);
        if (s.repeat) mixCopy(s.out + s.n, from, s.n);
        if (s.repeat) {
            const std::uint32_t join = s.out + s.n;
            // As smoothBefore and smoothAfter change the copies' samples.
            mixOne(join - 4, static_cast<std::int16_t>((5 * sampleAt(from + s.n - 4) + before[0]) / 6));
            mixOne(join - 2, static_cast<std::int16_t>((2 * sampleAt(from + s.n - 2) + before[1]) / 3));
            mixOne(join, static_cast<std::int16_t>((2 * sampleAt(from) + sampleAt(from + s.n)) / 3));
            mixOne(join + 2, static_cast<std::int16_t>((5 * sampleAt(from + 2) + sampleAt(from + s.n + 2)) / 6));
        }
        before = pairOf(from + s.n - 4);
    }
}

bool WavePlayer::FastStep(std::uint8_t* buf, std::uint32_t& out) {
    std::int64_t cur = markAt();
    if (cur >= playEnd_) {
        endOfData_ = true;
        return false;
    }
    NextMark();
    std::int64_t mid = markAt();
    NextMark();
    std::int64_t next = markAt();
    std::int64_t span = next - cur;
    if (span > static_cast<std::int64_t>(kDeviceBufferBytes - out)) {
        if (out > 0) {
            cursor_ -= 2;
            return false;
        }
        // Two periods that can never fit: copied as they come, without a drop.
        lesson_.seek(static_cast<std::uint64_t>(cur) + kWaveHeaderBytes);
        std::size_t n = ReadData(buf, kDeviceBufferBytes);
        out = static_cast<std::uint32_t>(n);
        join_ = pairAt(buf, static_cast<std::int64_t>(out) - 4);
        consumed_ += static_cast<std::int64_t>(n);
        advancePhase();
        if (n == 0) endOfData_ = true;
        return false;
    }
    lesson_.seek(static_cast<std::uint64_t>(cur) + kWaveHeaderBytes);
    std::size_t got = ReadData(buf + out, static_cast<std::size_t>(span));
    std::int64_t n = static_cast<std::int64_t>(got);
    int previous = phase_ == 1 ? 6 : phase_ - 1;
    if (phase_ != 0 && drops(playSpeed_, previous)) smoothAfter(buf, out / 2, join_);
    consumed_ += n;
    if (drops(playSpeed_, phase_)) {
        // As in the slow step: from the mapping where no smoothing touched them.
        join_ = n >= 8 ? sourcePair(cur + n - 4) : pairAt(buf, out + n - 4);
        std::int64_t read = n;
        n = std::min(n, mid - cur);
        smoothBefore(buf, (out + n) / 2 - 2, join_);
        join_ = n >= 4 && n + 4 <= read ? sourcePair(cur + n) : pairAt(buf, out + n);
    }
    out += static_cast<std::uint32_t>(n);
    advancePhase();
    if (got < static_cast<std::size_t>(span)) {  // the file ended
        endOfData_ = true;
        return false;
    }
    return true;
}

void WavePlayer::SyncMarks() {
    // k is 1..MarkCount, all inside the file (OpenSpeedData checked).
    auto mark = [&](std::int32_t k) { return littleEndianI32(speed_.data() + 4 * static_cast<std::size_t>(k)); };
    std::int32_t found = -1;
    // Strictly ascending marks have one answer, the first mark above ReadPos,
    // and ReadPos moves on by a few marks per buffer: a short walk from the
    // last answer finds it without the search.
    if (marksAscending_ && (lastFound_ == 1 || mark(lastFound_ - 1) <= readPos_)) {
        std::int32_t k = lastFound_;
        for (int steps = 0; steps < 64 && k <= markCount_ && mark(k) <= readPos_; ++steps) ++k;
        if (k > markCount_ || mark(k) > readPos_) found = k;
    }
    std::int32_t lo = 1, hi = markCount_;
    while (found < 0 && lo <= hi) {
        std::int32_t mid = lo + (hi - lo) / 2;
        std::int64_t m = mark(mid);
        if (m == readPos_) {
            found = mid + 1;
            break;
        }
        // Selects rather than jumps: the direction is a coin toss each time.
        bool below = m < readPos_;
        lo = below ? mid + 1 : lo;
        hi = below ? hi : mid - 1;
    }
    if (found < 0) found = lo;
    lastFound_ = found;
    speed_.seek(4 * static_cast<std::uint64_t>(found));
    markCache_[200] = static_cast<std::int32_t>(readPos_);  // ReadPos never passes the data
    cursor_ = 200;
    fill_ = 200;
    loaded_ = 200;
}

// Reading count marks into slots 2.. takes them from the mapping as the
// cursor reaches each slot: a buffer uses a few of the 199.
std::size_t WavePlayer::readSpeedMarks(std::size_t count) {
    std::uint64_t end = 4 + 4 * static_cast<std::uint64_t>(markCount_);
    std::uint64_t pos = speed_.pos();
    if (pos >= end) return 0;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, (end - pos) / 4));
    cacheSource_ = speed_.data() + pos;
    loaded_ = 1;
    speed_.seek(pos + 4 * n);
    return n;
}

void WavePlayer::NextMark() {
    std::int32_t previous = markCache_[cursor_];
    if (cursor_ < fill_) {
        ++cursor_;
    } else {
        markCache_[1] = markCache_[fill_];
        std::size_t n = fill_ == 200 ? readSpeedMarks(199) : 0;
        if (n == 0) {  // no further mark: the range end is the next one
            markCache_[2] = playEnd_;
            fill_ = 2;
            loaded_ = 2;
        } else {
            fill_ = static_cast<int>(n) + 1;
        }
        cursor_ = 2;
    }
    std::int32_t& m = markCache_[cursor_];
    if (cursor_ > loaded_) {  // the slot's mark comes from the mapping when first reached
        m = littleEndianI32(cacheSource_ + 4 * static_cast<std::size_t>(cursor_ - 2));
        loaded_ = cursor_;
    }
    // An odd mark would split a sample (a mask for the usual power-of-two align).
    if (m >= 0 && alignMask_ != 0)
        m &= ~alignMask_;
    else
        m -= m % static_cast<std::int32_t>(format_.blockAlign);
    if (m > playEnd_ || m < previous) m = playEnd_;  // marks out of order end the pitch path
}

void WavePlayer::MixNoise(std::uint8_t* buffer, std::uint32_t count) {
    if (NoiseMixVol <= nv0 || !noiseOpened_) return;
    const int v = NoiseMixVol;
    const std::uint32_t la = format_.blockAlign, na = noiseFormat_.blockAlign;
    const bool spread = noiseRates_.spread;
    const std::uint32_t k = noiseRates_.k;
    count = std::min(count, kDeviceBufferBytes);

    NoiseBlocks blocks(noise_.data(), noise_.size(), static_cast<std::uint64_t>(noisePos_) + kWaveHeaderBytes);
    const std::uint8_t* block = nullptr;
    auto readBlock = [&] { return blocks.next(block); };
    std::size_t held = readBlock(), lastRead = held;
    std::size_t np = 0;
    auto mix = [&](std::uint32_t at, int noise) {
        setSampleAt(buffer + at, ((20 - v) * sampleAt(buffer + at) + v * noise) / 20);
    };
    std::uint32_t op = 0;
    while (op + 2 <= count) {
        if (np + 2 > held) {  // the noise loops endlessly
            if (lastRead < kDeviceBufferBytes) blocks.pos = kWaveHeaderBytes;
            held = lastRead = readBlock();
            np = 0;
            if (held < 2) return;
        }
        if (spread && k == 1 && la == 2 && na == 2) {  // the common case: sample for sample
            std::size_t run = std::min<std::size_t>((count - op) / 2, (held - np) / 2);
            mixRun(buffer + op, buffer + op, block + np, run, v);
            op += static_cast<std::uint32_t>(2 * run);
            np += 2 * run;
            continue;
        }
        int noise = sampleAt(block + np);
        if (spread) {
            for (std::uint32_t r = 0; r < k && op + 2 <= count; ++r, op += la) mix(op, noise);
            np += na;
        } else {
            mix(op, noise);
            op += la;
            np += static_cast<std::size_t>(k) * na;
        }
    }
    advanceNoise(count);
}

void WavePlayer::advanceNoise(std::uint32_t count) {
    if (noiseRates_.noiseFaster)
        noisePos_ += static_cast<std::int64_t>(count) * noiseRates_.ratio;
    else
        noisePos_ += 2 * ((count / noiseRates_.ratio) / 2);
    if (noisePos_ > noiseLength_) noisePos_ -= noiseLength_;
}

}  // namespace zelk
