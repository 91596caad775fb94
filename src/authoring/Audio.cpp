/*
 * Converts between 16-bit mono samples and wave files, and trims and mixes samples in memory. The
 * writing side builds a header and appends the samples low byte first; the reading side walks the
 * chunks and accepts only that same sample format. Mixing passes each sum through clip16, so loud
 * overlaps flatten instead of wrapping round.
 */
#include "authoring/Audio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zelk::authoring {

Bytes waveHeader(std::uint32_t dataBytes, int sampleRate, int bits) {
    ByteWriter w;
    const int block = bits / 8;
    w.bytes("RIFF");
    // The RIFF size leaves out its own 8 bytes: 44 - 8 = 36 header bytes plus the data.
    w.u32(dataBytes + 36);
    w.bytes("WAVEfmt ");
    w.u32(16);
    w.u16(1);
    w.u16(1);
    w.u32(static_cast<std::uint32_t>(sampleRate));
    w.u32(static_cast<std::uint32_t>(sampleRate * block));
    w.u16(static_cast<std::uint16_t>(block));
    w.u16(static_cast<std::uint16_t>(bits));
    w.bytes("data");
    w.u32(dataBytes);
    return w.take();
}

Bytes waveFile(const Pcm& pcm) {
    Bytes out = waveHeader(static_cast<std::uint32_t>(pcm.size() * 2));
    out.reserve(out.size() + pcm.size() * 2);
    for (std::int16_t s : pcm) {
        out.push_back(static_cast<std::uint8_t>(s & 0xff));
        out.push_back(static_cast<std::uint8_t>((s >> 8) & 0xff));
    }
    return out;
}

// On false, sampleRate may already have been overwritten.
bool parseWave16(const Bytes& file, Pcm& out, int& sampleRate) {
    ByteReader r(file);
    if (r.bytes(4) != "RIFF") return false;
    r.skip(4);
    if (r.bytes(4) != "WAVE") return false;
    int channels = 0, bits = 0;
    while (r.ok() && r.remaining() >= 8) {
        std::string id = r.bytes(4);
        std::uint32_t size = r.u32();
        if (id == "fmt ") {
            std::size_t at = r.pos();
            if (r.u16() != 1) return false;
            channels = r.u16();
            sampleRate = static_cast<int>(r.u32());
            r.skip(6);
            bits = r.u16();
            // Jumps to the end by the stated size, because a fmt chunk may be longer than the 16
            // bytes read here.
            r.seek(at + size);
        } else if (id == "data") {
            // Both values are still 0 if no fmt chunk came first, so such a file is refused.
            if (channels != 1 || bits != 16) return false;
            std::size_t n = std::min<std::size_t>(size, r.remaining()) / 2;
            out.resize(n);
            for (std::size_t i = 0; i < n; ++i) out[i] = r.i16();
            return r.ok();
        } else if (!r.skip(size)) {
            return false;
        }
    }
    return false;
}

// last is one past the final loud sample. With keep at 220, about 10 ms, a first loud sample at
// 1000 starts the result at 780, and one at 100 starts it at 0. Input with no loud sample gives an
// empty result.
Pcm trimSilence(const Pcm& pcm, int threshold, std::size_t keep) {
    std::size_t first = 0, last = pcm.size();
    while (first < pcm.size() && std::abs(pcm[first]) < threshold) ++first;
    while (last > first && std::abs(pcm[last - 1]) < threshold) --last;
    if (first >= last) return {};
    first = first > keep ? first - keep : 0;
    last = std::min(pcm.size(), last + keep);
    return Pcm(pcm.begin() + static_cast<std::ptrdiff_t>(first), pcm.begin() + static_cast<std::ptrdiff_t>(last));
}

std::int16_t clip16(double v) {
    // Clamped before the cast, since a larger number would not fit: 30000 + 0.5 * 10000 = 35000
    // becomes 32767.
    return static_cast<std::int16_t>(std::clamp(std::lround(v), -32767L, 32767L));
}

void mixInto(Pcm& dst, const Pcm& src, std::size_t at, double gain) {
    if (dst.size() < at + src.size()) dst.resize(at + src.size(), 0);
    for (std::size_t i = 0; i < src.size(); ++i) dst[at + i] = clip16(dst[at + i] + gain * src[i]);
}

}  // namespace zelk::authoring
