/*
 * Reads wave headers, maps lesson files into memory and measures how loud and how voiced a stretch
 * of samples is. Both measures cut samples to their high byte and multiply mean power by the
 * number of direction turns, so a loud but steady signal scores 0. TurnWalk holds the direction
 * between samples.
 */
#include "audio/AudioFiles.h"

#include <algorithm>
#include <cstring>

namespace zelk {

std::optional<WaveHeaderInfo> parseWaveHeader(const std::uint8_t* data, std::size_t size) {
    if (!data || size < kWaveHeaderBytes) return std::nullopt;
    ByteReader r(data, kWaveHeaderBytes);
    WaveHeaderInfo info;
    r.seek(4);
    // Held in 64 bits so that the subtraction below can go negative: a size of 1036 gives 1000, a
    // size of 20 gives 0.
    std::int64_t riff = r.u32();
    r.seek(20);
    info.format.formatTag = r.u16();
    info.format.channels = r.u16();
    info.format.sampleRate = r.u32();
    info.format.bytesPerSecond = r.u32();
    info.format.blockAlign = r.u16();
    info.format.bitsPerSample = r.u16();
    if (!r.ok()) return std::nullopt;
    info.dataLength = std::max<std::int64_t>(riff - 36, 0);
    return info;
}

bool MappedFile::open(const std::filesystem::path& path) {
    close();
    if (path.empty()) return false;
    file_.setFileName(QString::fromStdString(path.string()));
    if (!file_.open(QIODevice::ReadOnly)) return false;
    size_ = static_cast<std::uint64_t>(file_.size());
    // An empty file has nothing to map and still counts as open, with data_ null.
    if (size_ > 0) {
        data_ = file_.map(0, static_cast<qint64>(size_));
        if (!data_) {
            file_.close();
            size_ = 0;
            return false;
        }
    }
    pos_ = 0;
    return true;
}

void MappedFile::close() {
    // The mapping goes before the file that owns it.
    if (data_) file_.unmap(const_cast<std::uint8_t*>(data_));
    data_ = nullptr;
    if (file_.isOpen()) file_.close();
    size_ = 0;
    pos_ = 0;
}

namespace {

// Counts turns of h over [from, to), with the direction memory carried in dir.
struct TurnWalk {
    int prev = 0;
    int dir = 0;  // 0 unknown, 1 rising, -1 falling
    bool started = false;

    // Returns 1 when the step to h is a turn.
    int step(int h) {
        // The first sample only sets prev, and equal neighbours keep dir: 5, 7, 7, 6 gives one
        // turn, at the 6.
        int turn = 0;
        if (started) {
            if (h > prev) {
                if (dir < 0) turn = 1;
                dir = 1;
            } else if (h < prev) {
                if (dir > 0) turn = 1;
                dir = -1;
            }
        }
        started = true;
        prev = h;
        return turn;
    }
};

}  // namespace

std::int64_t windowFeature(const std::uint8_t* samples, int count) {
    if (count <= 0) return 0;
    TurnWalk walk;
    std::int64_t s = 0, t = 0;
    for (int i = 0; i < count; ++i) {
        int h = sampleAt(samples + 2 * i) >> 8;
        s += h * h;
        t += walk.step(h);
    }
    // The division comes first and drops the fraction. High bytes 10, -10, 10 give s = 300 and t =
    // 1, so 100.
    return (s / count) * t;
}

std::int64_t voiceEnergy(const std::uint8_t* buffer, std::size_t bytes) {
    int samples = static_cast<int>(std::min<std::size_t>(bytes / 2, 2000));
    TurnWalk walk;
    std::int64_t best = 0;
    // 450 samples make three windows, the last holding 50.
    for (int w = 0; w * 200 < samples; ++w) {
        int end = std::min(samples, w * 200 + 200);
        std::int64_t s = 0, t = 0;
        for (int k = w * 200; k < end; ++k) {
            int h = sampleAt(buffer + 2 * k) >> 8;
            s += h * h;
            t += walk.step(h);
        }
        best = std::max(best, (s / 200) * t);
    }
    return best / 20;
}

}  // namespace zelk
