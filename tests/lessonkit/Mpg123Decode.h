#pragma once
// Gapless MP3 decoding for the round-trip tests, as the client's conversion
// does it: libmpg123 reads the LAME tag and drops encoder delay and padding.
#include <mpg123.h>

#include <stdexcept>

#include "Audio.h"

namespace zelk::kit::test {

inline Pcm decodeMp3(std::span<const std::uint8_t> mp3) {
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    if (!h) throw std::runtime_error("mpg123_new");
    mpg123_param(h, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    mpg123_format_none(h);
    mpg123_format(h, kSampleRate, MPG123_MONO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(h);
    Pcm out;
    std::vector<unsigned char> buf(1 << 16);
    std::size_t done = 0;
    int rc = mpg123_decode(h, mp3.data(), mp3.size(), buf.data(), buf.size(), &done);
    for (;;) {
        for (std::size_t i = 0; i + 1 < done; i += 2)
            out.push_back(static_cast<std::int16_t>(buf[i] | (buf[i + 1] << 8)));
        if (rc == MPG123_ERR || rc == MPG123_NEED_MORE) break;
        rc = mpg123_decode(h, nullptr, 0, buf.data(), buf.size(), &done);
    }
    mpg123_delete(h);
    return out;
}

}  // namespace zelk::kit::test
