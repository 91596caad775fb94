/*
 * Lays out the fields of a WAV header in file order and returns the bytes; the samples are left to
 * the caller.
 */
#include "platform/WaveHeader.h"

namespace zelk {

Bytes makeWaveHeader(const WaveFormat& f, std::uint32_t dataBytes) {
    ByteWriter w;
    w.bytes("RIFF");
    // The size leaves out the first 8 of the 44 header bytes: 1000 data bytes give 1036.
    w.u32(dataBytes + 36);
    w.bytes("WAVEfmt ");
    w.u32(16);
    w.u16(f.formatTag);
    w.u16(f.channels);
    w.u32(f.sampleRate);
    w.u32(f.bytesPerSecond);
    w.u16(f.blockAlign);
    w.u16(f.bitsPerSample);
    w.bytes("data");
    w.u32(dataBytes);
    return w.take();
}

}  // namespace zelk
