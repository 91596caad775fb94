/*
 * Opens a media file, lists its streams, then in one pass over the packets turns its audio into
 * mono and side pieces and its text subtitles into cues. A file is opened first, which fills the
 * stream list that decode then relies on. Audio packets go through the decoder to the resampler,
 * then through a counting wrapper to the caller's sink. Subtitle packets become cues as they turn
 * up between the audio packets. Both are measured from one origin, the file's start time, so cue
 * times and sample positions agree.
 */
#include "import/MediaDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

#include "common/Log.h"

namespace zelk::importer {

namespace {

// A missing tag gives an empty string, not an error.
std::string tagOf(AVDictionary* metadata, const char* key) {
    AVDictionaryEntry* e = av_dict_get(metadata, key, nullptr, 0);
    return e && e->value ? e->value : "";
}

std::string errorText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// Frees the decoder on every return path of decode. The pointer may still be null, as when no
// subtitle stream is read.
struct CodecContext {
    AVCodecContext* ctx = nullptr;
    ~CodecContext() { avcodec_free_context(&ctx); }
};

struct Packet {
    AVPacket* p = av_packet_alloc();
    ~Packet() { av_packet_free(&p); }
};

struct Frame {
    AVFrame* f = av_frame_alloc();
    ~Frame() { av_frame_free(&f); }
};

// Opens a decoder for one stream on this thread only (the import works on
// one core; the caller runs it beside the window).
bool openDecoder(AVStream* st, CodecContext& out) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return false;
    out.ctx = avcodec_alloc_context3(codec);
    if (!out.ctx || avcodec_parameters_to_context(out.ctx, st->codecpar) < 0) return false;
    // The decoder needs the unit of the packet times to turn them into durations, for instance
    // when it trims priming samples and moves the timestamp along.
    out.ctx->pkt_timebase = st->time_base;
    out.ctx->thread_count = 1;
    return avcodec_open2(out.ctx, codec, nullptr) >= 0;
}

std::int64_t msOf(std::int64_t ts, AVRational tb) { return av_rescale_q(ts, tb, AVRational{1, 1000}); }

// Turns decoded frames of any layout, rate and sample format into mono and
// side pieces at the output rate. Reconfigures when a stream changes format
// midway (some broadcasts do).
class Resampler {
public:
    // The sink is kept by reference, so it must outlive the resampler; decode declares its wrapper
    // first for that reason.
    Resampler(int outputRate, const AudioSink& sink) : rate_(outputRate), sink_(sink) {}
    ~Resampler() { swr_free(&swr_); }

    bool push(const AVFrame* f) {
        if (!swr_ || f->sample_rate != inRate_ || f->format != inFormat_ ||
            av_channel_layout_compare(&f->ch_layout, &inLayout_) != 0) {
            // The old converter still holds a tail of samples. They must go out before the new
            // format's first samples, or they would be lost when configure frees it. On the first
            // frame there is no converter and this does nothing.
            flush();
            if (!configure(f)) return false;
        }
        // extended_data also reaches the planes of planar audio with more than eight channels,
        // which data cannot hold.
        return convert(const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
    }

    // Converting with no input draws out what the converter has buffered. The loop ends when a
    // call yields no samples or fails.
    void flush() {
        if (swr_)
            while (convert(nullptr, 0) && produced_ > 0) {
            }
    }

    std::uint64_t samples() const { return total_; }

private:
    bool configure(const AVFrame* f) {
        swr_free(&swr_);
        av_channel_layout_uninit(&inLayout_);
        // The layout is kept just as the frame gave it, even when unspecified, because push
        // compares it with the next frame's. Storing the substituted layout instead would make an
        // unchanged stream look like a new format.
        if (av_channel_layout_copy(&inLayout_, &f->ch_layout) < 0) return false;
        inRate_ = f->sample_rate;
        inFormat_ = f->format;
        // Two or more channels are converted to stereo first, so a 5.1 stream also yields a side
        // signal. One channel stays mono and leaves side empty.
        stereo_ = f->ch_layout.nb_channels >= 2;
        AVChannelLayout out;
        av_channel_layout_default(&out, stereo_ ? 2 : 1);
        AVChannelLayout in;
        if (av_channel_layout_copy(&in, &f->ch_layout) < 0) return false;
        // A stream that names no layout gets the usual one for its count.
        if (in.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, in.nb_channels);
        int r = swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_S16, rate_, &in, static_cast<AVSampleFormat>(f->format),
                                    f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        return r >= 0 && swr_init(swr_) >= 0;
    }

    bool convert(const std::uint8_t** in, int count) {
        produced_ = 0;
        // An upper bound that includes samples buffered from earlier calls; swr_convert then says
        // how many were really written.
        int room = swr_get_out_samples(swr_, count);
        if (room <= 0) return true;
        const std::size_t ch = stereo_ ? 2 : 1;
        buffer_.resize(static_cast<std::size_t>(room) * ch);
        std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(buffer_.data())};
        int n = swr_convert(swr_, out, room, in, count);
        if (n < 0) return false;
        produced_ = n;
        const auto samples = static_cast<std::size_t>(n);
        mono_.resize(samples);
        side_.resize(stereo_ ? samples : 0);
        if (stereo_) {
            for (std::size_t i = 0; i < samples; ++i) {
                // The sums are made in int, since two 16-bit samples can exceed 16 bits; the
                // halves fit again. For l = 1000 and r = 400, mono is 700 and side is 300, and
                // their sum and difference give l and r back, apart from rounding.
                int l = buffer_[2 * i], r = buffer_[2 * i + 1];
                mono_[i] = static_cast<std::int16_t>((l + r) / 2);
                side_[i] = static_cast<std::int16_t>((l - r) / 2);
            }
        } else {
            std::copy(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(samples), mono_.begin());
        }
        // The spans point into buffers that the next call overwrites, so a sink must copy what it
        // wants to keep.
        if (samples > 0) sink_(mono_, side_);
        total_ += samples;
        return true;
    }

    int rate_;
    const AudioSink& sink_;
    SwrContext* swr_ = nullptr;
    AVChannelLayout inLayout_{};
    int inRate_ = 0, inFormat_ = -1;
    bool stereo_ = false;
    int produced_ = 0;
    std::uint64_t total_ = 0;
    std::vector<std::int16_t> buffer_, mono_, side_;
};

// The text of a decoded subtitle event. Decoders give ASS events as
// "ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text".
std::string eventText(const AVSubtitleRect* rect) {
    if (rect->type == SUBTITLE_ASS && rect->ass) {
        std::string_view line = rect->ass;
        if (line.rfind("Dialogue:", 0) == 0) line.remove_prefix(9);
        std::size_t at = 0;
        // Skips eight commas, so commas in the text itself survive: "0,0,Default,,0,0,0,,Hello,
        // Tom" gives "Hello, Tom". A line with fewer commas gives an empty text.
        for (int k = 0; k < 8 && at != std::string_view::npos; ++k) {
            at = line.find(',', at);
            if (at != std::string_view::npos) ++at;
        }
        return at == std::string_view::npos ? std::string() : assPlainText(line.substr(at));
    }
    if (rect->type == SUBTITLE_TEXT && rect->text) return assPlainText(rect->text);
    return {};
}

}  // namespace

struct MediaFile::Impl {
    AVFormatContext* fmt = nullptr;
    ~Impl() { avformat_close_input(&fmt); }
};

// Defined here because destroying the unique_ptr needs the complete Impl.
MediaFile::~MediaFile() = default;

std::unique_ptr<MediaFile> MediaFile::open(const fs::path& path, std::string* message) {
    // FFmpeg's own messages would go to stderr, in English; ours say what failed.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    std::unique_ptr<MediaFile> m(new MediaFile);
    m->impl_ = std::make_unique<Impl>();
    int r = avformat_open_input(&m->impl_->fmt, path.c_str(), nullptr, nullptr);
    if (r >= 0) r = avformat_find_stream_info(m->impl_->fmt, nullptr);
    if (r < 0) {
        // The technical reason goes to the log only; the learner's message names just the file.
        logInfo(path.string(), ": ", errorText(r));
        if (message) *message = std::string(kCannotOpenMedia) + "：" + path.filename().string();
        return nullptr;
    }
    AVFormatContext* fmt = m->impl_->fmt;
    MediaInfo& info = m->info_;
    info.container = fmt->iformat ? fmt->iformat->name : "";
    // The container's duration is in microseconds: 90500000 becomes 90.5 seconds. An unknown one
    // leaves the field at 0.
    if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) info.durationSeconds = double(fmt->duration) / AV_TIME_BASE;
    info.audioStream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // FFmpeg returns various negative error codes here; they all become -1.
    if (info.audioStream < 0) info.audioStream = -1;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        AVStream* st = fmt->streams[i];
        MediaStream s;
        s.index = static_cast<int>(i);
        s.audio = st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        s.subtitle = st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
        const AVCodecDescriptor* d = avcodec_descriptor_get(st->codecpar->codec_id);
        s.textSubtitle = s.subtitle && d && (d->props & AV_CODEC_PROP_TEXT_SUB);
        s.codec = avcodec_get_name(st->codecpar->codec_id);
        s.language = tagOf(st->metadata, "language");
        s.title = tagOf(st->metadata, "title");
        if (s.index == info.audioStream) {
            info.sampleRate = st->codecpar->sample_rate;
            info.channels = st->codecpar->ch_layout.nb_channels;
        }
        // One entry is added for each stream, in order, so a position in this list equals FFmpeg's
        // stream index. decode uses it that way.
        info.streams.push_back(std::move(s));
    }
    return m;
}

MediaFile::Result MediaFile::decode(int outputRate, const AudioSink& sink, int subtitleStream, const Progress& progress) {
    Result res;
    AVFormatContext* fmt = impl_->fmt;
    if (info_.audioStream < 0) {
        res.message = kNoAudioInMedia;
        return res;
    }
    AVStream* ast = fmt->streams[info_.audioStream];
    CodecContext audio, subs;
    if (!openDecoder(ast, audio)) {
        res.message = std::string(kNoAudioInMedia) + "（" + avcodec_get_name(ast->codecpar->codec_id) + "）";
        return res;
    }
    AVStream* sst = nullptr;
    // An index out of range, a bitmap format or a decoder that won't open just leaves sst null:
    // the audio is still decoded, without cues.
    if (subtitleStream >= 0 && subtitleStream < static_cast<int>(fmt->nb_streams) &&
        info_.streams[static_cast<std::size_t>(subtitleStream)].textSubtitle) {
        sst = fmt->streams[subtitleStream];
        if (!openDecoder(sst, subs)) sst = nullptr;
    }
    // The demuxer skips what we do not read (video above all).
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (fmt->streams[i] != ast && fmt->streams[i] != sst) fmt->streams[i]->discard = AVDISCARD_ALL;

    // Sample 0 of the lesson is the file's start: audio that begins later
    // (a video whose sound starts after its picture) is preceded by silence,
    // so subtitle times stay right.
    // A negative start (WebM's Opus delay) is a codec's, not the film's: time
    // 0 stays the origin, as players count it.
    const std::int64_t originMs =
        fmt->start_time == AV_NOPTS_VALUE ? 0 : std::max<std::int64_t>(0, av_rescale(fmt->start_time, 1000, AV_TIME_BASE));
    bool started = false;
    std::uint64_t delivered = 0, toDrop = 0;
    // A drop may span several pieces: with 500 samples to drop, a piece of 300 vanishes and the
    // next loses its first 200. side is empty for mono input, so its cut is limited to its own
    // size.
    AudioSink counting = [&](std::span<const std::int16_t> mono, std::span<const std::int16_t> side) {
        // Samples stamped before the start (a codec's delay that the
        // container states as a negative time) are not heard.
        std::size_t drop = static_cast<std::size_t>(std::min<std::uint64_t>(toDrop, mono.size()));
        toDrop -= drop;
        mono = mono.subspan(drop);
        side = side.subspan(std::min(drop, side.size()));
        if (mono.empty()) return;
        delivered += mono.size();
        sink(mono, side);
    };
    Resampler resampler(outputRate, counting);
    auto leadIn = [&](const AVFrame* f) {
        started = true;
        std::int64_t ts = f->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) return;
        // At 22050 Hz, with an origin of 1400 ms and a first frame at 1900 ms, this is 41895 -
        // 30870 = 11025 samples of silence, half a second. A negative result is the number of
        // samples to drop.
        const std::int64_t leadSamples =
            av_rescale_q(ts, ast->time_base, AVRational{1, outputRate}) - av_rescale(originMs, outputRate, 1000);
        if (leadSamples < 0) toDrop = static_cast<std::uint64_t>(-leadSamples);
        if (leadSamples <= 0) return;
        std::vector<std::int16_t> zeros(static_cast<std::size_t>(leadSamples));
        std::vector<std::int16_t> sideZeros(f->ch_layout.nb_channels >= 2 ? zeros.size() : 0);
        // The silence passes the same wrapper, so it counts as delivered; its side part keeps both
        // signals equally long.
        counting(zeros, sideZeros);
    };

    Packet pkt;
    Frame frame;
    bool convertFailed = false;
    auto drain = [&] {
        // One packet may give no frame or several. A negative result means that more input is
        // needed or that the stream has ended.
        while (avcodec_receive_frame(audio.ctx, frame.f) >= 0) {
            if (!started) leadIn(frame.f);
            if (!resampler.push(frame.f)) convertFailed = true;
            av_frame_unref(frame.f);
        }
    };
    const std::int64_t fileBytes = fmt->pb ? avio_size(fmt->pb) : -1;
    std::uint64_t packets = 0;
    while (av_read_frame(fmt, pkt.p) >= 0) {
        if (pkt.p->stream_index == ast->index) {
            // A damaged packet is dropped; the decoder goes on with the next.
            if (avcodec_send_packet(audio.ctx, pkt.p) >= 0) drain();
        } else if (sst && pkt.p->stream_index == sst->index) {
            AVSubtitle sub{};
            int got = 0;
            if (avcodec_decode_subtitle2(subs.ctx, &sub, &got, pkt.p) >= 0 && got) {
                std::int64_t pts = pkt.p->pts != AV_NOPTS_VALUE ? msOf(pkt.p->pts, sst->time_base) - originMs : 0;
                Cue cue;
                cue.startMs = pts + sub.start_display_time;
                // The packet's own duration is preferred to the decoder's display time. With an
                // origin of 1400 ms, a packet at 3400 ms lasting 1500 ms gives a cue end of 3500.
                cue.endMs = pkt.p->duration > 0 ? pts + msOf(pkt.p->duration, sst->time_base)
                                                 : pts + static_cast<std::int64_t>(sub.end_display_time);
                for (unsigned k = 0; k < sub.num_rects; ++k) {
                    std::string t = eventText(sub.rects[k]);
                    if (t.empty()) continue;
                    if (!cue.text.empty()) cue.text += '\n';
                    cue.text += t;
                }
                res.cues.push_back(std::move(cue));
                avsubtitle_free(&sub);
            }
        }
        // Read before the unref, which resets the packet's fields.
        const std::int64_t pos = pkt.p->pos;
        av_packet_unref(pkt.p);
        if (progress && ++packets % 256 == 0 && fileBytes > 0 && pos >= 0 &&
            !progress(std::min(1.0, double(pos) / double(fileBytes)))) {
            // The sink has already received the audio up to here; the caller has to discard it.
            res.cancelled = true;
            return res;
        }
    }
    // A null packet makes the decoder release its delayed frames. These must reach the resampler
    // before its own tail is flushed.
    avcodec_send_packet(audio.ctx, nullptr);
    drain();
    resampler.flush();
    if (convertFailed || resampler.samples() == 0) {
        res.message = std::string(kNoAudioInMedia) + "（" + avcodec_get_name(ast->codecpar->codec_id) + "）";
        return res;
    }
    // Counts the leading silence but not the dropped samples, so it matches what the sink
    // received.
    res.samples = delivered;
    res.ok = true;
    if (progress) progress(1.0);
    return res;
}

}  // namespace zelk::importer
