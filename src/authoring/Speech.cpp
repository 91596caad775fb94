#include "authoring/Speech.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <stdexcept>

namespace zelk::authoring {

namespace {

// espeak-ng probes for a sound server even when it writes to stdout, and its
// breathy voices ("+f3" and the like) take their noise from the C library's
// rand() sequence, which the PulseAudio client it loads shares. In a home
// folder without PulseAudio's runtime link that client draws 12 values for
// every /tmp/pulse-* name it tries, and the count depends on how many such
// folders exist and on other processes creating one at the same time, so
// concurrent builds spoke the same sentence with other noise. A server address
// that cannot exist makes the probe fail at once, the same way every time,
// without creating anything.
QProcessEnvironment speechEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/no-sound-server"));
    return env;
}

}  // namespace

std::string spokenText(const std::string& text) {
    // Keep what lies outside brackets; drop the meaning that follows "}" or "]".
    std::string out;
    bool inMeaning = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inMeaning) {
            if (c == ')') inMeaning = false;
            continue;
        }
        if (c == '{' || c == '[') continue;
        if (c == '}' || c == ']') {
            if (i + 1 < text.size() && text[i + 1] == '(') {
                inMeaning = true;
                ++i;
            }
            continue;
        }
        out += c;
    }
    return out;
}

Pcm speak(const std::string& text, const Voice& voice) {
    QProcess p;
    QStringList args{"-v", QString::fromStdString(voice.name), "-s", QString::number(voice.speed),
                     "-p", QString::number(voice.pitch), "--stdout", "--",
                     QString::fromStdString(spokenText(text))};
    if (voice.ssml) args.prepend("-m");
    p.setProcessEnvironment(speechEnvironment());
    p.start("espeak-ng", args);
    if (!p.waitForStarted(10000)) throw std::runtime_error("espeak-ng could not be started");
    p.closeWriteChannel();
    // A crashed program leaves a partial wave whose exit code may read 0.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("espeak-ng failed for: " + text);
    QByteArray wav = p.readAllStandardOutput();
    Bytes bytes(wav.begin(), wav.end());
    Pcm pcm;
    int rate = 0;
    if (!parseWave16(bytes, pcm, rate) || rate != kSampleRate)
        throw std::runtime_error("espeak-ng gave no 22050 Hz 16-bit speech for: " + text);
    return trimSilence(pcm);
}

void appendSilence(Pcm& pcm, double seconds) { pcm.insert(pcm.end(), samplesOfSeconds(seconds), 0); }

Spoken speakInto(Pcm& audio, const std::string& en, const Voice& v) {
    Pcm speech = speak(en, v);
    Spoken s{bytesOf(audio.size()), bytesOf(speech.size())};
    audio.insert(audio.end(), speech.begin(), speech.end());
    return s;
}

}  // namespace zelk::authoring
