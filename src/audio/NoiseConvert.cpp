/*
 * Rewrites a small 8-bit wave in place at twice the sample rate and twice the sample width, so its
 * sample data grows fourfold. The file is first copied, then samples are read from the copy and
 * written over the original, and the header fields are patched last, once the data length is
 * known. A file whose format does not match gets no writes. When a write fails after conversion
 * has begun, the copy is put back over the original.
 */
#include "audio/NoiseConvert.h"

#include <array>
#include <cstdio>
#include <memory>

#include "audio/AudioFiles.h"
#include "common/Bytes.h"
#include "common/Files.h"
#include "common/Log.h"

namespace zelk {

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

FilePtr openFile(const std::filesystem::path& p, const char* mode) { return FilePtr(std::fopen(p.c_str(), mode), &std::fclose); }

bool readAt(std::FILE* f, long offset, std::uint8_t* out, std::size_t n) {
    return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
}

// The absolute seek also meets the C rule that an update stream is repositioned between a read and
// a write.
bool writeAt(std::FILE* f, long offset, const std::uint8_t* data, std::size_t n) {
    return std::fseek(f, offset, SEEK_SET) == 0 && std::fwrite(data, 1, n, f) == n;
}

// Steps a and b: the samples of the copy as 16-bit pairs into path from 44.
// The output data length, or -1 when a write failed.
std::int64_t convertSamples(std::FILE* copy, std::FILE* out, std::uint64_t sampleBytes) {
    std::array<std::uint8_t, 500> in{};
    std::array<std::uint8_t, 4 * 500> pairs{};
    if (std::fseek(copy, static_cast<long>(kWaveHeaderBytes), SEEK_SET) != 0 ||
        std::fseek(out, static_cast<long>(kWaveHeaderBytes), SEEK_SET) != 0)
        return -1;
    // Starting at silence gives the first sample a predecessor: inputs 138, 148 become 320, 640,
    // 960, 1280.
    int prev = 128;  // carried from block to block
    std::int64_t written = 0;
    while (sampleBytes > 0) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sampleBytes, in.size()));
        std::size_t got = std::fread(in.data(), 1, want, copy);
        // Input that ends early is no failure; the sizes written later follow what was really
        // produced.
        if (got == 0) break;
        sampleBytes -= got;
        for (std::size_t i = 0; i < got; ++i) {
            int s = in[i];
            setSampleAt(pairs.data() + 4 * i, noiseMidpoint16(prev, s));
            setSampleAt(pairs.data() + 4 * i + 2, noiseSample16(s));
            prev = s;
        }
        if (std::fwrite(pairs.data(), 1, 4 * got, out) != 4 * got) return -1;
        written += static_cast<std::int64_t>(4 * got);
    }
    return written;
}

}  // namespace

NoiseConversion ConvertNoiseWave(const std::filesystem::path& path) {
    std::filesystem::path backup = path;
    backup += "a";
    if (!copyFile(path, backup)) return NoiseConversion::Failed;
    NoiseConversion result = NoiseConversion::LeftAsItWas;
    bool restore = false;
    {
        FilePtr copy = openFile(backup, "rb");
        // Opened without truncation, because the header bytes that are not patched below must
        // survive.
        FilePtr out = openFile(path, "r+b");
        std::array<std::uint8_t, 18> format{};
        std::array<std::uint8_t, 4> sizes{};
        std::array<std::uint8_t, 4> dataSize{};
        if (!copy || !out) {
            result = NoiseConversion::Failed;
        } else if (readAt(copy.get(), 20, format.data(), format.size()) && readAt(copy.get(), 4, sizes.data(), 4) &&
                   readAt(copy.get(), 40, dataSize.data(), 4)) {
            ByteReader r(format.data(), format.size());
            r.u16();  // format tag
            std::uint16_t channels = r.u16();
            std::uint32_t rate = r.u32();
            r.u32();  // bytes per second
            r.u16();  // block align
            std::uint16_t bits = r.u16();
            // More than one channel is not provided for: such a file stays as it was.
            if (rate == 11025 && bits == 8 && channels == 1) {
                std::int64_t fileSize = fileSizeOf(backup);
                // Clamped before the cast, since a negative difference would turn into a huge
                // unsigned count. With 1044 bytes on disk and 5000 declared, 1000 samples are read
                // and 4000 bytes written.
                std::uint64_t inFile = static_cast<std::uint64_t>(std::max<std::int64_t>(fileSize - 44, 0));
                std::uint64_t declared = ByteReader(dataSize.data(), 4).u32();
                std::int64_t outBytes = convertSamples(copy.get(), out.get(), std::min(inFile, declared));
                ByteWriter header;
                header.u16(ByteReader(format.data(), 2).u16());
                header.u16(channels);
                header.u32(22050);
                header.u32(44100);
                header.u16(2);
                header.u16(16);
                // The 18 bytes reach two past the 16 format bytes, so offsets 36 and 37 go back
                // unchanged.
                header.bytes(std::span<const std::uint8_t>(format.data() + 16, 2));
                ByteWriter riff, data;
                riff.u32(static_cast<std::uint32_t>(36 + outBytes));
                data.u32(static_cast<std::uint32_t>(outBytes));
                // A result of -1 stops here, before the sizes computed from it can reach the file.
                bool ok = outBytes >= 0 && writeAt(out.get(), 20, header.data().data(), 18) &&
                          writeAt(out.get(), 4, riff.data().data(), 4) && writeAt(out.get(), 40, data.data().data(), 4);
                // Buffered writes may fail only when flushed, and the closing deleter discards its
                // result. The flush stands first so that it runs even when ok is already false.
                ok = std::fflush(out.get()) == 0 && ok;
                result = ok ? NoiseConversion::Converted : NoiseConversion::Failed;
                restore = !ok;
            }
        }
    }
    // Both streams are closed by the end of the block above, so no buffered output can land on the
    // restored file.
    if (restore) {
        logWarning("noise conversion failed, original kept: ", path.string());
        copyFile(backup, path);
    }
    removeFile(backup);
    return result;
}

}  // namespace zelk
