#pragma once
// The real client on a fresh data folder with the simulated sound device in
// stepped mode: the default library holds a lesson spoken by espeak-ng at
// 22050 Hz, and the learner's microphone is a WAV of the same sentences
// spoken at 11025 Hz with pauses between them. Every played buffer is kept
// in order with its sample rate. A fixture of another lesson builds on the
// same client (ModesClient::OwnLesson).
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../app/AppFixtures.h"
#include "app/ClientModel.h"
#include "app/MainWindow.h"
#include "app/ModeHookup.h"
#include "app/StudyPanel.h"
#include "app/ScoreStrip.h"
#include "app/ToolPanel.h"
#include "app/VoicePort.h"
#include "audio/AudioFiles.h"
#include "audio/VoiceHost.h"
#include "platform/SimulatedAudio.h"
#include "platform/WaveDevice.h"

namespace zelk::modestest {

namespace fs = std::filesystem;
using apptest::gbk;

// espeak-ng's voice for a text (22050 Hz mono), or nothing without the program.
inline std::optional<std::vector<std::int16_t>> speak(const std::string& text, const fs::path& dir) {
    const fs::path wav = dir / "espeak.wav";
    const std::string cmd = "espeak-ng -s 150 -w '" + wav.string() + "' \"" + text + "\" 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    const Bytes b = readFile(wav).value_or(Bytes{});
    // The data chunk, wherever it is.
    for (std::size_t i = 12; i + 8 <= b.size();) {
        const std::uint32_t size = b[i + 4] | b[i + 5] << 8 | b[i + 6] << 16 | std::uint32_t(b[i + 7]) << 24;
        if (std::equal(b.begin() + i, b.begin() + i + 4, "data")) {
            const std::size_t n = std::min<std::size_t>(size, b.size() - i - 8) / 2;
            std::vector<std::int16_t> s(n);
            for (std::size_t k = 0; k < n; ++k) s[k] = sampleAt(b.data() + i + 8 + 2 * k);
            return s;
        }
        i += 8 + size + (size & 1);
    }
    return std::nullopt;
}

inline std::vector<std::int16_t> halfRate(const std::vector<std::int16_t>& s) {
    std::vector<std::int16_t> out(s.size() / 2);
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = static_cast<std::int16_t>((s[2 * k] + s[2 * k + 1]) / 2);
    return out;
}

inline void writeWav(const fs::path& p, std::uint32_t rate, const std::vector<std::int16_t>& s) {
    Bytes all = makeWaveHeader(WaveFormat{1, 1, rate, rate * 2, 2, 16}, static_cast<std::uint32_t>(s.size() * 2));
    const std::size_t at = all.size();
    all.resize(at + s.size() * 2);
    for (std::size_t i = 0; i < s.size(); ++i) setSampleAt(all.data() + at + 2 * i, s[i]);
    writeFile(p, all);
}

inline const std::vector<std::pair<const char*, const char*>>& lessonLines() {
    static const std::vector<std::pair<const char*, const char*>> lines = {
        {"Good morning, Mister Black.", "早上好，布莱克先生。"},
        {"How are you today?", "你今天好吗？"},
        {"I am fine, thank you.", "我很好，谢谢。"}};
    return lines;
}

struct Played {
    std::uint32_t rate;
    std::size_t bytes;
};

// What the fixture lesson holds beyond its three sentences: role numbers per
// sentence and the role name list (a dialogue), or an accompaniment (a song:
// a quiet 220 Hz tone as long as the lesson, after it in the audio).
struct LessonShape {
    std::vector<int> roles;              // per sentence, 0 = no role; empty = none
    std::vector<std::string> roleNames;  // UTF-8, role r is line r - 1
    bool accompaniment = false;
    std::vector<int> kinds;              // per sentence; empty = running text (kind 1)
};

struct ModesClient {
    apptest::FixtureFolder folder;
    LessonShape shape;
    std::vector<std::vector<std::int16_t>> voices;  // 22050 Hz, per sentence
    std::vector<Played> played;                     // every played buffer in order
    std::size_t playedBytes = 0;                    // their bytes together
    std::vector<std::int16_t> listen;               // all of it at 22050 Hz
    bool ok = false;
    std::unique_ptr<ClientModel> model;
    std::unique_ptr<VoicePort> voice;
    std::unique_ptr<MainWindow> window;
    QSize screenSize;

    // takesPerSentence: how often the microphone WAV repeats each sentence;
    // screen: the screen the window takes (above 767 high: the tall layout).
    explicit ModesClient(int takesPerSentence = 1, double gapSeconds = 3.5, QSize screen = QSize(800, 600),
                         LessonShape lessonShape = {})
        : shape(std::move(lessonShape)), screenSize(screen) {
        apptest::app();
        for (const auto& [en, zh] : lessonLines())
            if (!addVoice(en)) return;
        writeLesson();
        writeMicrophone(takesPerSentence, gapSeconds);
        useDevice();
        start();
    }
    // A fixture of its own lesson: it speaks its texts (addVoice), writes
    // lib/Default.zelk and mic.wav, then calls useDevice() and start().
    struct OwnLesson {};
    explicit ModesClient(OwnLesson, QSize screen = QSize(800, 600)) : screenSize(screen) { apptest::app(); }

    // espeak-ng's voice of the text joins voices; false without it.
    bool addVoice(const std::string& text) {
        auto v = speak(text, folder.root());
        if (!v || v->empty()) return false;
        voices.push_back(std::move(*v));
        return true;
    }
    // The simulated device with mic.wav as the microphone and every played buffer kept.
    void useDevice() {
        setAudioBackend(AudioBackend::Simulated);
        SimulatedAudioConfig c;
        c.inputWav = folder.root() / "mic.wav";
        SimulatedAudio::configure(c);
        SimulatedAudio::setPlayTap([this](const WaveFormat& f, const std::uint8_t* d, std::size_t n) {
            played.push_back({f.sampleRate, n});
            playedBytes += n;
            for (std::size_t i = 0; i + 1 < n; i += 2) {
                const std::int16_t s = sampleAt(d + i);
                listen.push_back(s);
                if (f.sampleRate == 11025) listen.push_back(s);  // the take at the lesson's rate
            }
        });
    }
    // The client started on the folder, lesson 1 entered.
    void start() {
        ok = false;
        model = std::make_unique<ClientModel>(folder.appDir(), nullptr);
        if (!model->setUp()) return;
        voice = makeAudioVoicePort();
        window = std::make_unique<MainWindow>(*model, *voice);
        window->screenSizeOverride = screenSize;
        window->showMessage = [](const QString&) {};
        window->askQuestion = [](const QString&, const QString&) { return false; };
        window->askYesNo = window->askQuestion;
        window->show();
        window->endIntro();
        window->hideHint();
        window->state().CurrentLesson = 1;
        window->EnterLesson();
        window->hideHint();
        ok = window->state().CurrentLesson == 1 && voiceHost().player() && voiceHost().recorder();
    }
    // The client closed (saving what closing saves) and started again.
    void restart() {
        if (window) window->close();
        window.reset();
        voice.reset();
        model.reset();
        start();
    }
    // The window's voice: its player and recorder, the two wave views.
    VoiceHost& voiceHost() const { return voice->study().host; }
    WaveView& lessonView() const { return voice->study().lessonView; }
    WaveView& learnerView() const { return voice->study().learnerView; }
    ModesClient(const ModesClient&) = delete;
    ModesClient& operator=(const ModesClient&) = delete;
    ~ModesClient() {
        if (window) window->close();
        window.reset();
        voice.reset();
        SimulatedAudio::setPlayTap({});
        SimulatedAudio::configure({});
    }

    // Lesson 1 with these titles (UTF-8); its sound starts with 0.2 s of silence.
    static LessonSource titledLesson(DataFileSource& f, const char* chinese, const char* english) {
        f.samples.assign(22050 / 5, 0);
        LessonSource l;
        l.record.lessonId = apptest::kLessonNormal;
        l.record.chineseTitle = gbk(chinese);
        l.record.englishTitle = english;
        return l;
    }
    // Voice k appended to the sound s, then pauseSamples of silence; the sentence of it.
    Sentence voicedSentence(std::vector<std::int16_t>& s, std::size_t k, std::int16_t kind, std::size_t pauseSamples) {
        Sentence st;
        st.kind = kind;
        st.start = static_cast<std::int32_t>(s.size() * 2);
        st.length = static_cast<std::int32_t>(voices[k].size() * 2);
        s.insert(s.end(), voices[k].begin(), voices[k].end());
        s.resize(s.size() + pauseSamples, 0);
        return st;
    }

    // An own lesson l, its sound already in f.samples, written as the whole
    // lesson of lib/Default.zelk; then the microphone, the device and the start.
    void startOnOwnLesson(DataFileSource& f, LessonSource& l) {
        const std::vector<std::int16_t>& s = f.samples;
        l.record.lessonStart = 0;
        l.record.lessonLength = static_cast<std::int32_t>(s.size() * 2);
        for (int m = 100; m + 200 < static_cast<int>(s.size()); m += 180) f.marks.push_back(m);
        f.title = gbk("新概念英语 第一册");
        f.version = 45000.5;
        f.lessons.push_back(l);
        writeLessonDataFile(folder.root() / "lib" / "Default.zelk", f);
        writeMicrophone(1, 3.5);
        useDevice();
        start();
    }

    void writeLesson() {
        DataFileSource f;
        std::vector<std::int16_t>& s = f.samples;
        LessonSource l = titledLesson(f, "第一课 问候", "Lesson 1 Greetings");
        int k = 0;
        for (const auto& [en, zh] : lessonLines()) {
            const std::int16_t kind = static_cast<std::size_t>(k) < shape.kinds.size()
                                          ? static_cast<std::int16_t>(shape.kinds[static_cast<std::size_t>(k)])
                                          : std::int16_t{1};  // running text
            Sentence st = voicedSentence(s, static_cast<std::size_t>(k), kind, 22050 * 3 / 10);
            st.anchorX = 10;
            st.anchorY = static_cast<std::int16_t>(30 * (k + 1));
            st.fontSize = 19;
            st.english[0] = TextBlock{0, static_cast<std::int16_t>(std::string(en).size()), 0, 0, 300, 20};
            if (static_cast<std::size_t>(k) < shape.roles.size()) st.number = static_cast<std::int16_t>(shape.roles[k]);
            addSentence(l, st, en, gbk(zh));
            ++k;
        }
        l.record.lessonStart = 0;
        l.record.lessonLength = static_cast<std::int32_t>(s.size() * 2);
        for (const auto& name : shape.roleNames) l.roleNames.push_back(gbk(name.c_str()));
        if (shape.accompaniment) {
            const std::size_t n = s.size();
            s.resize(n + 22050 / 10, 0);
            l.record.accompStart = static_cast<std::int32_t>(s.size() * 2);
            l.record.accompLength = static_cast<std::int32_t>(n * 2);
            for (std::size_t i = 0; i < n; ++i)
                s.push_back(static_cast<std::int16_t>(1500 * std::sin(2 * 3.14159265358979 * 220.0 * double(i) / 22050)));
        }
        for (int m = 100; m + 200 < static_cast<int>(s.size()); m += 180) f.marks.push_back(m);
        f.title = gbk("新概念英语 第一册");
        f.version = 45000.5;
        f.lessons.push_back(l);
        writeLessonDataFile(folder.root() / "lib" / "Default.zelk", f);
    }

    void writeMicrophone(int repeats, double gapSeconds) {
        std::vector<std::int16_t> mic(11025 / 2, 0);
        for (const auto& v : voices)
            for (int r = 0; r < repeats; ++r) {
                const auto half = halfRate(v);
                mic.insert(mic.end(), half.begin(), half.end());
                mic.resize(mic.size() + static_cast<std::size_t>(11025 * gapSeconds), 0);
            }
        writeWav(folder.root() / "mic.wav", 11025, mic);
    }

    ModeEngine& engine() { return window->modes()->engine(); }
    StudyState& state() { return window->state(); }
    // The main window's timers that runUntil ticks (once per device buffer).
    std::vector<int> tickTimers = {1, 2};
    // Steps the device (and the 20 ms timers once per buffer) until cond holds.
    template <typename F>
    bool runUntil(F cond, int maxSteps = 3000) {
        SimulatedAudio::run(maxSteps, [&] {
            for (int n : tickTimers)
                if (window->timer(WindowTimer(n))->isActive()) engine().timerTick(WindowTimer(n));
            return cond();
        });
        return cond();
    }
};

}  // namespace zelk::modestest
