#include "authoring/Speech.h"

#include "common/ChildProcess.h"

#include <stdexcept>
#include <string>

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
const std::vector<std::pair<std::string, std::string>> kSpeechEnvironment = {
    {"PULSE_SERVER", "unix:/nonexistent/no-sound-server"}};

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
    std::vector<std::string> args{"-v", voice.name, "-s", std::to_string(voice.speed), "-p", std::to_string(voice.pitch),
                                  "--stdout", "--", spokenText(text)};
    if (voice.ssml) args.insert(args.begin(), "-m");
    const ChildRun run = runChild("espeak-ng", args, {}, 60000, kSpeechEnvironment);
    if (!run.started) throw std::runtime_error("espeak-ng could not be started");
    // A crashed program leaves a partial wave whose exit code may read 0.
    if (!run.finished || run.exitCode != 0) throw std::runtime_error("espeak-ng failed for: " + text);
    Bytes bytes(run.out.begin(), run.out.end());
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
