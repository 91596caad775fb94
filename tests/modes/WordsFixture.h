#pragma once
// The vocabulary trainer's fixtures: a scripted random source, a small word
// table, and the real client with a word file of five words (each with its
// own MP3 sound, a tone of its own length) merged into the learner's table
// and the window's MP3 player attached.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <deque>

#include "ModesFixture.h"
#include "app/MediaHookup.h"
#include "library/WordFile.h"
#include "modes/WordRules.h"
#include "modes/WordTrainerScreen.h"

namespace zelk::modestest::wordstest {

// Gives the listed draws in turn, then 0, 1, 2, ... (each modulo n), so
// that a search for distinct values always ends.
struct ScriptedWordRandom final : RandomSource {
    std::deque<int> draws;
    int next = 0;
    int reseeds = 0;
    int calls = 0;
    explicit ScriptedWordRandom(std::deque<int> d = {}) : draws(std::move(d)) {}
    void reseed() override { ++reseeds; }
    int below(int n) override {
        ++calls;
        int v = 0;
        if (draws.empty()) {
            v = next++;
        } else {
            v = draws.front();
            draws.pop_front();
        }
        return n <= 0 ? 0 : v % n;
    }
};

// A table and a drill list of words with the given spelling scores.
inline WordRecordTable tableOfScores(const std::vector<int>& spellScores) {
    WordRecordTable t;
    for (std::size_t i = 0; i < spellScores.size(); ++i) {
        WordEntry e;
        e.book = 7;
        e.recordNumber = static_cast<std::uint16_t>(i + 1);
        e.spellScore = static_cast<std::int8_t>(spellScores[i]);
        e.key = std::string(1, static_cast<char>('a' + i));
        t.entries.push_back(e);
    }
    return t;
}
inline DrillList listOf(std::vector<int> entries) {
    DrillList d;
    d.entries = std::move(entries);
    return d;
}

// A word's sound: a tone at a moderate level.
inline std::vector<std::int16_t> toneSamples(std::size_t n, double hz) { return apptest::toneSamples(n, hz, 6000); }
using apptest::mp3OfSamples;

struct FixtureWord {
    const char* word;
    const char* phonetic;  // X-SAMPA
    const char* meaning;   // UTF-8
    std::int32_t lesson;
};

inline const std::vector<FixtureWord>& fixtureWords() {
    static const std::vector<FixtureWord> words = {
        {"apple", "{p@l", "n. 苹果", apptest::kLessonNormal},
        {"banana", "b@n{n@", "n. 香蕉", apptest::kLessonNormal},
        {"cherry", "tSeri", "n. 樱桃", apptest::kLessonPlain},
        {"grape", "greIp", "n. 葡萄", apptest::kLessonPlain},
        {"lemon", "lem@n", "n. 柠檬", apptest::kLessonNormal}};
    return words;
}

// Word k's sound: a tone of 0.2 s + k * 0.05 s, so what is heard tells the word.
inline std::size_t soundSamples(std::size_t k) { return 22050 / 5 + k * 22050 / 20; }

struct WordsClient {
    ModesClient c;
    std::unique_ptr<MediaHookup> media;
    ScriptedWordRandom* random = nullptr;
    WordTrainerScreen* screen = nullptr;
    std::uint16_t book = 0;
    fs::path wordFile;
    bool ok = false;

    explicit WordsClient(std::deque<int> draws = {}, QSize screenSize = QSize(800, 600)) : c(1, 3.5, screenSize) {
        if (!c.ok) return;
        book = static_cast<std::uint16_t>(c.model->books.list.listId);
        std::vector<WordFileWord> words;
        for (std::size_t k = 0; k < fixtureWords().size(); ++k) {
            const FixtureWord& w = fixtureWords()[k];
            words.push_back({w.word, w.phonetic, gbk(w.meaning), w.lesson,
                             mp3OfSamples(c.folder.root(), toneSamples(soundSamples(k), 300 + 100 * double(k)))});
        }
        wordFile = c.folder.appDir().path("MyBook/" + wordFileName(book));
        if (!writeWordFile(wordFile, words)) return;
        if (!LoadWordFile(c.model->words, wordFile, book)) return;
        media = std::make_unique<MediaHookup>(*c.window, *c.model);
        c.window->setMedia(media.get());
        screen = c.engine().screenAs<WordTrainerScreen>(ModeWords);
        if (!screen) return;
        auto r = std::make_unique<ScriptedWordRandom>(std::move(draws));
        random = r.get();
        screen->setRandom(std::move(r));
        c.tickTimers = {};
        ok = true;
    }
    ~WordsClient() {
        if (c.window) {
            c.window->close();
            c.window->setMedia(nullptr);
        }
        media.reset();
    }

    WordRecordTable& table() { return c.model->words.table; }
    const WordEntry& entryOf(const char* word) {
        for (const auto& e : table().entries)
            if (e.key == word) return e;
        static const WordEntry none;
        return none;
    }
    std::size_t playedBytes() const {
        std::size_t n = 0;
        for (const Played& p : c.played) n += p.bytes;
        return n;
    }
    // Runs the event loop with the device ticking until cond holds (or ms pass).
    template <typename F>
    bool pump(F cond, int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (!cond() && t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            SimulatedAudio::step();
        }
        return cond();
    }
    // Until the MP3 player has played `bytes` more than `before`, and a little longer.
    bool heard(std::size_t before, std::size_t bytes) {
        const bool reached = pump([&] { return playedBytes() >= before + bytes; });
        pump([] { return false; }, 150);
        return reached;
    }
};

}  // namespace zelk::modestest::wordstest
