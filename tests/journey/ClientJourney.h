#pragma once
// A learner's session with the client as main() assembles it. The data
// folder starts empty and is seeded from the portable build's bundled files
// (build/app), exactly as `zelk --data-dir DIR` does; the sound device is the
// simulated one, stepped by the test; message boxes are recorded instead of
// shown. Everything else is the real thing: the window, its panels, the
// dictionary panel, the online side, the voice. The test acts only through
// widget events (mouse, wheel, keys) and reads what is drawn and heard.
//
//   ClientJourney j;                          // started, intro skipped, hint closed
//   j.openLesson(1);                          // double click on the first row
//   j.click(j.find<SkinButton>("Sti_Play_1"));
//   j.playUntil([&] { ... }, 20.0);           // up to 20 s of sound
//   EXPECT_GT(countColour(j.grab("PbEnglish_1"), kRed), 0);
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClientAssembly.h"
#include "app/ClientModel.h"
#include "app/MainWindow.h"
#include "app/ModeHookup.h"
#include "app/VoicePort.h"

namespace zelk::journey {

namespace fs = std::filesystem;

// The portable build the data folders are seeded from.
fs::path appBuildDir();

struct JourneySetup {
    QSize screen{1024, 768};
    // Empty: a fresh folder of the journey's own, removed at the end.
    fs::path dataDir;
    // The learner's voice at 11025 Hz 16-bit mono (given to --audio-input); empty: silence.
    std::vector<std::int16_t> microphone;
    // Extra command-line arguments.
    QStringList arguments;
    // The device choice instead of asking the machine's sound card.
    std::optional<AudioChoice> audio;
    // Skip the intro and close the start hint as a learner would.
    bool settle = true;
};

// The heard sound: every buffer the simulated device played, in order.
struct HeardBuffer {
    std::uint32_t rate;
    std::vector<std::int16_t> samples;
};

class ClientJourney {
public:
    explicit ClientJourney(JourneySetup setup = {});
    ~ClientJourney();
    ClientJourney(const ClientJourney&) = delete;
    ClientJourney& operator=(const ClientJourney&) = delete;

    bool running() const { return outcome_ == ClientAssembly::Outcome::Running; }
    ClientAssembly& client() { return *client_; }
    MainWindow& window() { return client_->window(); }
    ClientModel& model() { return client_->model(); }
    ModeEngine& engine() { return window().modes()->engine(); }
    StudyVoice& voice() { return window().voice().study(); }
    const fs::path& dataDir() const { return dataDir_; }

    // The learner closes the window (saving as closing saves) and starts the
    // client again on the same folder.
    void restart();
    // The client destroyed with its window still open (the program ends
    // without the learner closing it), then started again on the folder.
    void dropWithWindowOpen();
    void close();

    // ---- what the learner was told
    std::vector<QString> messages;   // message boxes, in order
    std::vector<QString> questions;  // "title|text" of every question asked
    bool answerYes = true;
    bool told(const QString& part) const;
    // Modal windows (the role choice, boxes a part shows itself) are given to
    // onModal while they are up; without it, or when it returns false, a
    // message box's text joins messages and the window is closed (rejected).
    std::function<bool(QWidget* modal)> onModal;
    std::vector<QString> modalTitles;  // every modal window seen, in order

    // ---- time
    // Processes events (no sound is played) until cond holds or ms pass.
    bool waitUntil(const std::function<bool()>& cond, int ms = 5000);
    // Plays: steps the device buffer by buffer (ticking the window's 20 ms
    // timers once per buffer, as they would fire meanwhile) until cond holds
    // or maxSeconds of sound were played.
    bool playUntil(const std::function<bool()>& cond, double maxSeconds);
    void play(double seconds) { playUntil([] { return false; }, seconds); }

    // ---- finding and acting
    // The visible widget of that object name (a test failure when none).
    QWidget* findWidget(const QString& name) const;
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return qobject_cast<T*>(findWidget(name));
    }
    bool visible(const QString& name) const;
    void click(QWidget* w, QPoint at = {}, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier);
    void click(const QString& name) { click(findWidget(name)); }
    void rightClick(QWidget* w, QPoint at) { click(w, at, Qt::RightButton); }
    void doubleClick(QWidget* w, QPoint at);
    void wheel(QWidget* w, QPoint at, int steps);  // steps > 0: away from the learner (up)
    void type(QWidget* w, const QString& text);
    void key(QWidget* w, Qt::Key key);

    // Start screen: double click on data row `row` (1-based) of the book list.
    void openLesson(int row);
    // The book list's row (1-based) of the first test paper, 0 without one.
    int testPaperRow() const;
    // The tool panel's button of a study screen (StiButton_N_T).
    void showScreen(int mode);

    // ---- what is drawn
    // The window's pixels where the widget is (covering widgets included).
    QImage grab(QWidget* w) const;
    QImage grab(const QString& name) const { return grab(findWidget(name)); }
    QImage grabWindow() const { return grab(&client_->window()); }
    // Written to the screenshot folder (ZELK_SCREENSHOTS or build/screenshots/journey).
    void saveShot(const QString& fileName) const;
    // The text a label, button or edit box of that name shows.
    QString textOf(const QString& name) const;

    // ---- what is heard
    const std::vector<HeardBuffer>& heard() const { return heard_; }
    // Seconds of sound at that rate since the start (or since clearHeard).
    double heardSeconds(std::uint32_t rate = 22050) const;
    // The root mean square of the samples heard at that rate.
    double heardRms(std::uint32_t rate = 22050) const;
    void clearHeard() { heard_.clear(); }

private:
    void start();
    void settle();
    void tapDevice();
    void serveModal();

    JourneySetup setup_;
    fs::path dataDir_;
    bool ownFolder_ = false;
    std::unique_ptr<ClientAssembly> client_;
    ClientAssembly::Outcome outcome_ = ClientAssembly::Outcome::Failed;
    std::vector<HeardBuffer> heard_;
    std::unique_ptr<QTimer> modalWatch_;
    QWidget* servedModal_ = nullptr;
};

// A learner's voice for the microphone: espeak-ng speaking text, at 11025 Hz,
// after leadSeconds of silence and followed by tailSeconds of it; nothing
// without espeak-ng.
std::optional<std::vector<std::int16_t>> learnerVoice(const std::string& text, double leadSeconds = 0.3,
                                                      double tailSeconds = 2.0);

// How many pixels of the image have this colour (each channel within tolerance).
int countColour(const QImage& image, QColor colour, int tolerance = 0);


// Skips a test when the portable build's bundled content is missing.
#define REQUIRE_JOURNEY(j)                                                                  \
    if (!(j).running()) GTEST_SKIP() << "the client did not start (bundled content missing?)"; \
    static_assert(true)

}  // namespace zelk::journey
