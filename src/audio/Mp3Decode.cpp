/*
 * Decodes a byte range of a file with libmpg123 into 16-bit samples and writes them as a wave
 * file. decodeToWaveFile joins the two halves: Mp3Decoder reads through callbacks that confine the
 * library to the range, and WaveFileWriter counts the bytes it is given. The wave header is
 * written twice, first as a placeholder when the file is opened and again in finish(), when the
 * length is known. Without a successful finish() the sizes in the file are not valid.
 */
#include "audio/Mp3Decode.h"

#include <fcntl.h>
#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "audio/AudioFiles.h"
#include "common/Bytes.h"

namespace zelk {

namespace {

// The static is initialised once, even when several threads ask at the same time, and a failed
// start is remembered rather than tried again.
bool libraryReady() {
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

// libmpg123's reader callbacks over [from, to) of a file; it sees offset 0
// at from, so its own seeks (the Xing/LAME tag, the length probe) stay inside.
ssize_t rangeRead(void* handle, void* out, size_t n) {
    auto* r = static_cast<Mp3Decoder::Range*>(handle);
    if (r->pos >= r->to) return 0;
    // Cut to the end of the range: at pos 90 with to 100, a request for 4096 bytes reads 10, and
    // the next call returns 0, which mpg123 takes as the end of the stream.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, r->to - r->pos));
    ssize_t got;
    do {
        got = ::pread(r->fd, out, want, static_cast<off_t>(r->pos));
    } while (got < 0 && errno == EINTR);
    if (got > 0) r->pos += static_cast<std::uint64_t>(got);
    return got;
}

// Translates between offsets in the range and positions in the file. For a range of 1000 to 5000,
// seeking to -128 from the end gives target 3872 and pos 4872. The end itself is a valid target;
// anything outside the range fails and leaves pos unchanged.
off_t rangeSeek(void* handle, off_t offset, int whence) {
    auto* r = static_cast<Mp3Decoder::Range*>(handle);
    std::int64_t base = whence == SEEK_SET   ? 0
                        : whence == SEEK_CUR ? static_cast<std::int64_t>(r->pos - r->from)
                                             : static_cast<std::int64_t>(r->to - r->from);
    std::int64_t target = base + static_cast<std::int64_t>(offset);
    if (target < 0 || target > static_cast<std::int64_t>(r->to - r->from)) return -1;
    r->pos = r->from + static_cast<std::uint64_t>(target);
    return static_cast<off_t>(target);
}

}  // namespace

bool mp3DecoderLibraryReady() { return libraryReady(); }

Mp3Decoder::~Mp3Decoder() { close(); }

void Mp3Decoder::close() {
    // The mpg123 handle goes first because it reads through range_. No cleanup callback was
    // registered with it, so the descriptor is closed here separately.
    if (handle_) {
        mpg123_close(handle_);
        mpg123_delete(handle_);
        handle_ = nullptr;
    }
    if (range_.fd >= 0) ::close(range_.fd);
    range_ = Range{};
    rate_ = 0;
    channels_ = 0;
}

bool Mp3Decoder::open(const std::filesystem::path& path, std::uint64_t from, std::uint64_t to, std::string* why) {
    close();
    // The text is complete before close() runs, so messages taken from handle_ can still be read
    // from it.
    auto fail = [&](std::string text) {
        if (why) *why = std::move(text);
        close();
        return false;
    };
    if (!libraryReady()) return fail("the MP3 decoder library did not start");
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("cannot open " + path.string());
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("not a regular file: " + path.string());
    }
    auto size = static_cast<std::uint64_t>(st.st_size);
    // Both ends are limited to the file size: 1000 to 9000 in a file of 5000 bytes becomes 1000 to
    // 5000. From here on range_ owns fd, and close() releases it on later failures.
    range_ = Range{fd, std::min(from, size), std::min(to, size), std::min(from, size)};

    int err = MPG123_OK;
    handle_ = mpg123_new(nullptr, &err);
    if (!handle_) return fail(std::string("mpg123_new: ") + mpg123_plain_strerror(err));
    // Gapless: the LAME tag's delay and padding are removed. Quiet: junk
    // around the stream is expected (a package's header area and trailer).
    // No resync limit: a header area may be longer than mpg123's default.
    mpg123_param(handle_, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    mpg123_param(handle_, MPG123_RESYNC_LIMIT, -1, 0);
    // Clears the formats mpg123 would accept by default, then allows only signed 16-bit samples,
    // in mono or stereo, at each rate it supports. The stream picks its own rate and channels from
    // these.
    mpg123_format_none(handle_);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_replace_reader_handle(handle_, rangeRead, rangeSeek, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle_, &range_) != MPG123_OK)
        return fail(std::string("mpg123_open: ") + mpg123_strerror(handle_));
    int encoding = 0;
    if (mpg123_getformat(handle_, &rate_, &channels_, &encoding) != MPG123_OK)
        return fail("no MP3 frame in " + path.string());
    if (encoding != MPG123_ENC_SIGNED_16) return fail("unexpected decoder output encoding");
    // The first frame has settled the format; from now on only this one is allowed.
    mpg123_format_none(handle_);
    mpg123_format(handle_, rate_, channels_, MPG123_ENC_SIGNED_16);
    return true;
}

// Fills the buffer as far as the stream allows. 0 means the end or no open stream. After a
// decoding error the bytes already obtained are still returned, and -1 comes only when there are
// none; a change of format gives -1 in any case.
std::ptrdiff_t Mp3Decoder::read(std::uint8_t* out, std::size_t capacity, std::string* why) {
    if (!handle_) return 0;
    std::size_t frame = static_cast<std::size_t>(2 * std::max(channels_, 1));
    // Rounds down to whole sample frames: stereo takes 4 bytes per frame, so a capacity of 4099
    // becomes 4096. The max() above keeps the divisor from being 0.
    capacity -= capacity % frame;
    std::size_t total = 0;
    while (total < capacity) {
        std::size_t done = 0;
        int rc = mpg123_read(handle_, out + total, capacity - total, &done);
        total += done;
        if (rc == MPG123_DONE) break;
        if (rc == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(handle_, &rate, &channels, &encoding);
            // A stream that changes format midway is not one lesson's sound.
            if (rate != rate_ || channels != channels_) {
                if (why) *why = "the MP3 stream changes its format";
                return -1;
            }
            continue;
        }
        if (rc != MPG123_OK) {
            if (why) *why = std::string("mpg123_read: ") + mpg123_strerror(handle_);
            return total > 0 ? static_cast<std::ptrdiff_t>(total) : -1;
        }
        // Success without any output would otherwise repeat forever.
        if (done == 0) break;
    }
    return static_cast<std::ptrdiff_t>(total);
}

// ---- WaveFileWriter -------------------------------------------------------------

WaveFileWriter::~WaveFileWriter() {
    if (file_) std::fclose(file_);
}

bool WaveFileWriter::open(const std::filesystem::path& path, std::uint32_t sampleRate, std::uint16_t channels) {
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "wb");
    dataBytes_ = 0;
    failed_ = false;
    rate_ = sampleRate;
    channels_ = channels;
    if (!file_) return false;
    // Has to precede the first write, since C allows a stream's buffer to be set only before other
    // operations on it.
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
    return writeHeader();
}

// Changes only the stored values; they reach the file when finish() writes the header again.
bool WaveFileWriter::setFormat(std::uint32_t sampleRate, std::uint16_t channels) {
    rate_ = sampleRate;
    channels_ = channels;
    return true;
}

bool WaveFileWriter::writeHeader() {
    WaveFormat f;
    f.channels = channels_;
    f.sampleRate = rate_;
    f.blockAlign = static_cast<std::uint16_t>(2 * channels_);
    f.bytesPerSecond = rate_ * f.blockAlign;
    f.bitsPerSample = 16;
    // The limit leaves room for the 36 bytes that the RIFF size adds to the data size, so that
    // neither field overflows 32 bits.
    Bytes header = makeWaveHeader(f, static_cast<std::uint32_t>(std::min<std::uint64_t>(dataBytes_, 0xFFFFFFFFu - 36)));
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) failed_ = true;
    return !failed_;
}

bool WaveFileWriter::write(const std::uint8_t* data, std::size_t n) {
    // A failure is permanent until the next open(): later writes are refused, and finish() reports
    // false.
    if (!file_ || failed_) return false;
    if (std::fwrite(data, 1, n, file_) != n) failed_ = true;
    dataBytes_ += n;
    return !failed_;
}

bool WaveFileWriter::finish() {
    if (!file_) return false;
    bool ok = !failed_ && std::fseek(file_, 0, SEEK_SET) == 0 && writeHeader();
    // fclose stands first so that it runs even when ok is already false. Its result matters
    // because it writes out the buffered rest, which can still fail on a full disk.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

std::int64_t decodeToWaveFile(const std::filesystem::path& mp3, std::uint64_t from, std::uint64_t to,
                              const std::filesystem::path& wave, std::string* why) {
    Mp3Decoder decoder;
    if (!decoder.open(mp3, from, to, why)) return -1;
    WaveFileWriter out;
    if (!out.open(wave, static_cast<std::uint32_t>(decoder.sampleRate()), static_cast<std::uint16_t>(decoder.channels()))) {
        if (why) *why = "cannot write " + wave.string();
        return -1;
    }
    std::vector<std::uint8_t> block(1 << 16);
    for (;;) {
        std::ptrdiff_t n = decoder.read(block.data(), block.size(), why);
        if (n < 0) return -1;
        // An empty read ends the loop normally, so a range without samples gives a wave file with
        // no data and the result 0, not -1.
        if (n == 0) break;
        if (!out.write(block.data(), static_cast<std::size_t>(n))) {
            if (why) *why = "cannot write " + wave.string();
            return -1;
        }
    }
    std::int64_t bytes = static_cast<std::int64_t>(out.dataBytes());
    if (!out.finish()) {
        if (why) *why = "cannot write " + wave.string();
        return -1;
    }
    return bytes;
}

}  // namespace zelk
