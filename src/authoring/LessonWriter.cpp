/*
 * Joins built lessons into one data file source and writes it to disk as header, samples and
 * trailer. Joining moves each lesson's byte positions to where its audio lands in the common
 * sample data. Writing goes to a neighbouring .part file that replaces the target only once
 * everything has been written and synced.
 */
#include "authoring/LessonWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "common/Files.h"
#include "common/Gbk.h"

namespace zelk::authoring {

namespace {

bool writeSamples(int fd, std::span<const std::int16_t> samples) {
    std::array<std::uint8_t, 1 << 16> buf;
    for (std::size_t at = 0; at < samples.size();) {
        // The buffer holds 65536 bytes, so at most 32768 samples are converted per round, whatever
        // the length of the audio.
        std::size_t n = std::min(buf.size() / 2, samples.size() - at);
        for (std::size_t i = 0; i < n; ++i) {
            auto v = static_cast<std::uint16_t>(samples[at + i]);
            buf[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
            buf[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        if (!writeAll(fd, buf.data(), 2 * n)) return false;
        at += n;
    }
    return true;
}

}  // namespace

std::string gbk(const std::string& utf8) {
    auto g = utf8ToGbk(utf8);
    if (!g) throw std::runtime_error("text has no GBK form: " + utf8);
    return *g;
}

DataFileSource assembleDataFile(const std::vector<const BuiltLesson*>& lessons, const std::string& titleUtf8,
                                DateTime version) {
    DataFileSource d;
    d.title = gbk(titleUtf8);
    d.version = version;
    for (const BuiltLesson* b : lessons) {
        // Taken before this lesson's samples are appended, so it is the byte length of all earlier
        // ones. After a first lesson of 22050 samples it is 44100, and a sentence at 1000 moves to
        // 45100.
        const std::int32_t base = bytesOf(d.samples.size());
        LessonSource s = b->source;
        s.record.lessonStart += base;
        // A start of 0 is left alone, so it does not turn into a position inside the joined audio.
        if (s.record.accompStart > 0) s.record.accompStart += base;
        for (Sentence& sen : s.sentences) sen.start += base;
        for (std::int32_t m : b->marks) d.marks.push_back(m + base);
        d.samples.insert(d.samples.end(), b->audio.begin(), b->audio.end());
        d.lessons.push_back(std::move(s));
    }
    return d;
}

bool writeDataFileStreamed(const fs::path& path, const DataFileSource& source, std::span<const std::int16_t> samples) {
    // Keeps the audio 1024 bytes below the 32-bit limit, so the cast below cannot lose high bits.
    if (samples.size() > (0xFFFFFFFFull - 1024) / 2) return false;
    const auto audioBytes = static_cast<std::uint32_t>(samples.size() * 2);
    const Bytes header = zelk::waveHeader(audioBytes, source.sampleRate);
    const Bytes trailer = buildLessonTrailer(source, audioBytes);
    fs::path part = path;
    part += ".part";
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, header.data(), header.size()) && writeSamples(fd, samples) &&
              writeAll(fd, trailer.data(), trailer.size()) && ::fsync(fd) == 0;
    // close stands first in the expression so that it runs even after a failed write, and its own
    // failure counts too.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = renameDurably(part, path);
    if (!ok) ::unlink(part.c_str());
    return ok;
}

}  // namespace zelk::authoring
