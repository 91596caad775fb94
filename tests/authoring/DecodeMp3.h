#pragma once
// Gapless MP3 decoding for the round-trip tests through the client's own
// decoder (zelk::Mp3Decoder): the LAME tag's encoder delay and padding are
// dropped, as the client's conversion drops them.
#include <QTemporaryFile>

#include <stdexcept>

#include "authoring/Audio.h"
#include "audio/Mp3Decode.h"
#include "common/Files.h"

namespace zelk::authoring::test {

inline Pcm decodeMp3(std::span<const std::uint8_t> mp3) {
    // The decoder reads a byte range of a file.
    QTemporaryFile file;
    if (!file.open() || file.write(reinterpret_cast<const char*>(mp3.data()), static_cast<qint64>(mp3.size())) !=
                            static_cast<qint64>(mp3.size()) || !file.flush())
        throw std::runtime_error("cannot write a temporary MP3 file");
    Mp3Decoder decoder;
    std::string why;
    if (!decoder.open(file.fileName().toStdString(), 0, Mp3Decoder::kToEnd, &why)) throw std::runtime_error(why);
    Pcm out;
    std::vector<std::uint8_t> buf(1 << 16);
    for (;;) {
        const std::ptrdiff_t got = decoder.read(buf.data(), buf.size(), &why);
        if (got < 0) throw std::runtime_error(why);
        if (got == 0) break;
        for (std::ptrdiff_t i = 0; i + 1 < got; i += 2)
            out.push_back(static_cast<std::int16_t>(buf[static_cast<std::size_t>(i)] | (buf[static_cast<std::size_t>(i) + 1] << 8)));
    }
    return out;
}

}  // namespace zelk::authoring::test
