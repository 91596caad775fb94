// MP3 data through the decoding layer under the player and the download's
// conversion: a byte range of any file either fails to open or gives 16-bit
// PCM of one fixed format in whole sample frames, and decoding ends.
//
// Input: byte 0 = bytes skipped at the front (a package's header area),
// byte 1 = bytes left off at the end, then the file. The file lives in a
// memfd the decoder opens by its /proc name, written once per input.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "FuzzScratch.h"
#include "FuzzSupport.h"
#include "audio/Mp3Decode.h"
#include "audio/Mp3Encoder.h"
#include "common/Files.h"

using namespace zelk;

namespace {

Bytes encodeTone(int rate, int channels, double seconds) {
    const auto file = fuzzScratch() / "seed.mp3";
    removeFile(file);
    Mp3Encoder encoder;
    encoder.OverwritePrompt = false;
    encoder.OpenOutput(file);
    encoder.SetInputFormat(channels, rate, 16);
    encoder.SetVbrQuality(0.25f);
    encoder.SetMaxBitrate(80000);
    encoder.SetConstantBitrate(80000);
    ByteWriter pcm;
    const int frames = static_cast<int>(rate * seconds);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm.i16(static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440.0 * (i + 40 * c) / rate)));
    encoder.EncodeBuffer(pcm.data().data(), pcm.data().size());
    encoder.Finish();
    return readFile(file).value_or(Bytes{});
}

Bytes input(std::uint8_t skip, std::uint8_t cut, const Bytes& file) {
    Bytes b{skip, cut};
    b.insert(b.end(), file.begin(), file.end());
    return b;
}

}  // namespace

std::vector<Bytes> zelkFuzzSeeds() {
    const Bytes mono = encodeTone(22050, 1, 0.12);
    Bytes packaged(200, 0x5a);  // a header area before the stream
    packaged.insert(packaged.end(), mono.begin(), mono.end());
    packaged.insert(packaged.end(), 64, 0);  // and a trailer behind it
    Bytes tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 10};
    tagged.insert(tagged.end(), 10, 0);
    tagged.insert(tagged.end(), mono.begin(), mono.end());
    return {input(0, 0, mono), input(200, 64, packaged), input(0, 0, packaged), input(0, 0, tagged),
            input(0, 0, encodeTone(44100, 2, 0.05)), input(0, 0, encodeTone(11025, 1, 0.2))};
}

void zelkFuzzOne(const Bytes& in) {
    static const int fd = ::memfd_create("zelk-fuzz-mp3", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || in.size() < 2) return;
    const std::size_t size = in.size() - 2;
    if (::ftruncate(fd, 0) != 0 || (size > 0 && ::pwrite(fd, in.data() + 2, size, 0) != static_cast<ssize_t>(size)))
        std::abort();
    const std::uint64_t from = in[0], to = size >= in[1] ? size - in[1] : 0;

    Mp3Decoder decoder;
    std::string why;
    if (!decoder.open(path, from, to, &why)) return;
    static const long rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    if (std::find(std::begin(rates), std::end(rates), decoder.sampleRate()) == std::end(rates)) std::abort();
    if (decoder.channels() != 1 && decoder.channels() != 2) std::abort();
    const std::size_t frame = 2 * static_cast<std::size_t>(decoder.channels());
    std::uint8_t pcm[8192 + 3];
    for (int reads = 0; reads < 4096; ++reads) {
        // An odd capacity: the decoder still hands out whole sample frames.
        const std::ptrdiff_t n = decoder.read(pcm, sizeof pcm, &why);
        if (n <= 0) break;
        if (static_cast<std::size_t>(n) % frame != 0 || static_cast<std::size_t>(n) > sizeof pcm) std::abort();
    }
    decoder.close();
    if (decoder.read(pcm, sizeof pcm) != 0) std::abort();  // a closed decoder reads nothing
}
