/*
 * Encodes mono samples to MP3 in memory with LAME: set up, feed in chunks, flush, then overwrite
 * the first frame with the finished tag. The order matters, because the tag describes the whole
 * stream and is complete only after the flush.
 */
#include "Mp3.h"

#include <lame/lame.h>

#include <memory>
#include <stdexcept>

namespace zelk::kit {

Bytes encodeMp3(const Pcm& pcm, const Mp3Options& options) {
    // Closes the encoder on each way out, including the throws below.
    std::unique_ptr<lame_global_flags, decltype(&lame_close)> gf(lame_init(), &lame_close);
    if (!gf) throw std::runtime_error("lame_init failed");
    lame_set_in_samplerate(gf.get(), kSampleRate);
    lame_set_out_samplerate(gf.get(), kSampleRate);
    lame_set_num_channels(gf.get(), 1);
    lame_set_mode(gf.get(), MONO);
    lame_set_brate(gf.get(), options.kbps);
    lame_set_quality(gf.get(), options.quality);
    lame_set_bWriteVbrTag(gf.get(), 1);
    if (lame_init_params(gf.get()) < 0) throw std::runtime_error("lame_init_params failed");

    Bytes out;
    std::vector<unsigned char> buf;
    const std::size_t chunk = 8192;
    for (std::size_t at = 0; at < pcm.size(); at += chunk) {
        int n = static_cast<int>(std::min(chunk, pcm.size() - at));
        // LAME's worst case for n samples: a full chunk of 8192 gets 10240 + 7200 = 17440 bytes.
        buf.resize(static_cast<std::size_t>(1.25 * n + 7200));
        // LAME takes non-const buffers but does not write to them.
        short* data = const_cast<short*>(reinterpret_cast<const short*>(pcm.data() + at));
        int got = lame_encode_buffer(gf.get(), data, data, n, buf.data(), static_cast<int>(buf.size()));
        if (got < 0) throw std::runtime_error("lame_encode_buffer failed");
        out.insert(out.end(), buf.begin(), buf.begin() + got);
    }
    buf.resize(7200);
    // Brings out the samples LAME still holds back; without it the end of the sound would be
    // missing.
    int got = lame_encode_flush(gf.get(), buf.data(), static_cast<int>(buf.size()));
    if (got < 0) throw std::runtime_error("lame_encode_flush failed");
    out.insert(out.end(), buf.begin(), buf.begin() + got);

    // The tag frame was reserved as the first frame; now that the delay and
    // padding are known, write it in place.
    unsigned char tag[2880];
    std::size_t tagSize = lame_get_lametag_frame(gf.get(), tag, sizeof tag);
    if (tagSize == 0 || tagSize > out.size()) throw std::runtime_error("no LAME tag frame");
    // Replaces bytes and inserts none, so the frames behind the tag keep their positions.
    std::copy(tag, tag + tagSize, out.begin());
    return out;
}

}  // namespace zelk::kit
