/*
 * Strips the reading markup from a text, has espeak-ng speak what remains as a child process, and
 * turns the wave file from its standard output into silence-trimmed samples. A process that fails,
 * or sound in another format, ends in an exception, so the caller gets no partial result.
 */
#include "Speech.h"

#include <QProcess>
#include <QStringList>
#include <stdexcept>

namespace zelk::kit {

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
            // A meaning counts only when "(" directly follows the closing bracket: "{run}(pao)
            // (fast)" gives "run (fast)", with the second pair kept as ordinary text.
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
    // The "--" ends the options, so a text beginning with "-" is still spoken.
    QStringList args{"-v", QString::fromStdString(voice.name), "-s", QString::number(voice.speed),
                     "-p", QString::number(voice.pitch), "--stdout", "--",
                     QString::fromStdString(spokenText(text))};
    p.start("espeak-ng", args);
    if (!p.waitForStarted(10000)) throw std::runtime_error("espeak-ng could not be started");
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        throw std::runtime_error("espeak-ng failed for: " + text);
    QByteArray wav = p.readAllStandardOutput();
    Bytes bytes(wav.begin(), wav.end());
    Pcm pcm;
    int rate = 0;
    if (!parseWave16(bytes, pcm, rate) || rate != kSampleRate)
        throw std::runtime_error("espeak-ng gave no 22050 Hz 16-bit speech for: " + text);
    return trimSilence(pcm);
}

}  // namespace zelk::kit
