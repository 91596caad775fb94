#pragma once
// What the screen tests of the modes share: skipping without espeak-ng,
// screenshots, the played buffers summed up, and a whole-text screen (7, 8)
// brought to the front of a client and driven through its buttons.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <utility>
#include <vector>

#include "ModesFixture.h"
#include "controls/SkinButton.h"
#include "online/UploadRules.h"

namespace zelk::modestest {

#define REQUIRE_CLIENT(c)                                                          \
    if (!(c).ok) GTEST_SKIP() << "espeak-ng or the simulated client is missing"; \
    static_assert(true)

inline void saveShot(QWidget& w, const char* name) {
    const fs::path dir = apptest::screenshotDir();
    fs::create_directories(dir);
    const QImage img = w.grab().toImage();
    ASSERT_TRUE(img.save(QString::fromStdString((dir / name).string())));
}

// The played sample rates in order, consecutive buffers of one rate counted once.
inline std::vector<std::uint32_t> rateRuns(const std::vector<Played>& played) {
    std::vector<std::uint32_t> runs;
    for (const Played& p : played)
        if (runs.empty() || runs.back() != p.rate) runs.push_back(p.rate);
    return runs;
}

inline std::size_t playedBytes(const std::vector<Played>& played, std::uint32_t rate) {
    std::size_t n = 0;
    for (const Played& p : played)
        if (p.rate == rate) n += p.bytes;
    return n;
}

inline bool segmentHasTake(VoiceHost& voice, int seg) {
    SegmentFile::Span span;
    return voice.recorder()->GetSegment(seg, span) && span.end > span.start;
}

// A screen in front of a client; its takes lie in SentenceStudy segment slot
// takeSlot and make the upload panel's row uploadRow.
template <typename Screen>
struct ScreenDriver {
    ModesClient& c;
    Screen* s = nullptr;
    std::vector<int> clearedRows;  // the upload marks the screen cleared
    QObject hooks;                 // ends the window's connections to this driver
    int takeSlot, uploadRow;

    ScreenDriver(ModesClient& client, int mode, std::vector<int> timers, int slot, int row)
        : c(client), takeSlot(slot), uploadRow(row) {
        QObject::connect(c.window.get(), &MainWindow::uploadMarkCleared, &hooks, [this](int r) { clearedRows.push_back(r); });
        c.window->ShowStudyScreen(mode);
        c.window->hideHint();
        s = c.engine().template screenAs<Screen>(mode);
        c.tickTimers = std::move(timers);
    }
    ScreenDriver(const ScreenDriver&) = delete;  // the client's hook points here
    ScreenDriver& operator=(const ScreenDriver&) = delete;

    SkinButton* button(const char* name) const { return s->button(name); }
    void click(const char* name) const { apptest::click(button(name)); }
    int state() const { return c.state().ModeState; }
    int cursor() const { return c.engine().run().SentenceCursor; }
    std::vector<SentenceStudy>& study() const { return c.model->lessonStudy.sentences; }
    std::vector<Sentence>& sentences() const { return c.model->lesson.sentences; }
    StudyRecord& record() const { return c.model->library.lessons[0].study; }
    int segment(int k) const { return segment(k, takeSlot); }
    int segment(int k, int slot) const {
        return study()[static_cast<std::size_t>(k - 1)].segments[static_cast<std::size_t>(slot)];
    }
    SegmentFile::Span take(int k) const {
        SegmentFile::Span span;
        c.voiceHost().recorder()->GetSegment(segment(k), span);
        return span;
    }
    bool hasTake(int seg) const { return segmentHasTake(c.voiceHost(), seg); }
    bool rowComplete() const {
        const bool song = c.model->library.lessons[0].record.isSong();
        return uploadRowComplete(uploadRow, song, sentences(), study(), [this](int seg) { return hasTake(seg); });
    }
    std::vector<std::uint32_t> rateRuns() const { return modestest::rateRuns(c.played); }
    std::size_t playedBytes(std::uint32_t rate) const { return modestest::playedBytes(c.played, rate); }
};

}  // namespace zelk::modestest
