#include "authoring/Mp3.h"

#include <QDir>
#include <QTemporaryFile>

#include <algorithm>
#include <string>

#include <stdexcept>

#include "audio/Mp3Encoder.h"
#include "common/Files.h"

namespace zelk::authoring {

Bytes encodeMp3(const Pcm& pcm, const Mp3Options& options) {
    // The client's encoder writes a file (the LAME tag goes in place at the
    // end); each call gets its own, as lessons are encoded in parallel.
    QTemporaryFile file(QStringLiteral("%1/lessonkit-XXXXXX.mp3").arg(QDir::tempPath()));
    if (!file.open()) throw std::runtime_error("cannot create a temporary MP3 file");
    const std::filesystem::path path = file.fileName().toStdString();
    {
        Mp3Encoder encoder;
        encoder.OverwritePrompt = false;
        encoder.OpenOutput(path);
        encoder.SetInputFormat(1, static_cast<int>(kSampleRate), 16);
        encoder.SetVbrQuality(-1);  // constant bit rate
        encoder.SetConstantBitrate(options.kbps * 1000);
        encoder.AlgorithmQuality = options.quality;
        const std::size_t chunk = 8192;
        for (std::size_t at = 0; at < pcm.size(); at += chunk)
            encoder.EncodeBuffer(reinterpret_cast<const std::uint8_t*>(pcm.data() + at),
                                 2 * std::min(chunk, pcm.size() - at));
        encoder.Finish();
    }
    auto bytes = readFile(path);
    if (!bytes) throw std::runtime_error("cannot read back " + path.string());
    // Without the tag a decoder cannot drop the delay and padding, and every
    // stored offset would point at other samples.
    const std::string head(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes->size(), 256)));
    if (head.find("Info") == std::string::npos && head.find("Xing") == std::string::npos)
        throw std::runtime_error("no LAME tag frame");
    return std::move(*bytes);
}

}  // namespace zelk::authoring
