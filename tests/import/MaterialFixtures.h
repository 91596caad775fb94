#pragma once
// Learner material made by code: espeak-ng speech with known pauses (so the
// true sentence times are known), subtitle files in any code page, and the
// containers a learner brings, made by the ffmpeg and sox programs.
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "authoring/Audio.h"
#include "authoring/Speech.h"
#include "common/Files.h"
#include "import/AudioPauses.h"

namespace zelk::importer::test {

inline const std::vector<std::pair<std::string, std::string>>& dialogue() {
    static const std::vector<std::pair<std::string, std::string>> lines = {
        {"Good morning, how are you today?", "早上好，你今天好吗？"},
        {"I am fine, thank you very much.", "我很好，非常感谢。"},
        {"Let us start the lesson now.", "我们现在开始上课吧。"},
    };
    return lines;
}

struct Spoken {
    authoring::Pcm pcm;        // 22050 Hz mono
    std::vector<Range> truth;  // each sentence's speech, in samples
};

// The sentences spoken one after another: 0.6 s of silence first, 0.8 s
// between them, 0.7 s after.
inline Spoken speakDialogue(const std::vector<std::string>& sentences) {
    Spoken s;
    authoring::appendSilence(s.pcm, 0.6);
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        if (i > 0) authoring::appendSilence(s.pcm, 0.8);
        authoring::Spoken at = authoring::speakInto(s.pcm, sentences[i], authoring::Voice{});
        s.truth.push_back({at.start / 2, (at.start + at.length) / 2});
    }
    authoring::appendSilence(s.pcm, 0.7);
    return s;
}

inline Spoken speakDialogue() {
    std::vector<std::string> en;
    for (const auto& l : dialogue()) en.push_back(l.first);
    return speakDialogue(en);
}

// Runs a program; true when it ran and ended with 0.
inline bool runProgram(const QString& program, const QStringList& args, QString* output = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(20000) || !p.waitForFinished(120000)) return false;
    if (output) *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline bool ffmpeg(QStringList args) {
    args.prepend("-y");
    args.prepend("error");
    args.prepend("-loglevel");
    args.prepend("-nostdin");
    return runProgram("ffmpeg", args);
}

inline QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

// "00:00:01,500"
inline std::string srtClock(std::int64_t ms, char sep = ',') {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld%c%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60), sep,
                  static_cast<long long>(ms % 1000));
    return buf;
}

// A bilingual SRT whose cues are the true ranges moved by shiftMs (a slightly
// off subtitle file, as downloaded ones are).
inline std::string bilingualSrt(const Spoken& s, std::int64_t shiftMs = 0) {
    std::string out;
    for (std::size_t i = 0; i < s.truth.size(); ++i) {
        std::int64_t a = msOfSamples(s.truth[i].start) + shiftMs, b = msOfSamples(s.truth[i].end) + shiftMs;
        out += std::to_string(i + 1) + "\r\n" + srtClock(a) + " --> " + srtClock(b) + "\r\n" + dialogue()[i].first + "\r\n" +
               dialogue()[i].second + "\r\n\r\n";
    }
    return out;
}

inline bool writeText(const fs::path& p, const std::string& text) { return writeFile(p, Bytes(text.begin(), text.end())); }

}  // namespace zelk::importer::test
