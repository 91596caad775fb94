/*
 * Runs the whole client inside a test process and plays the learner: it starts the assembly on a
 * data folder, sends mouse and key events to its widgets and reads back texts, pixels and sound.
 * By default audio goes to a simulated device whose clock moves as playUntil steps it, while
 * waitUntil pumps Qt events in real time. A tap on the device collects what was played in heard_,
 * and a timer answers modal dialogs that would otherwise block the test. Starting, closing and
 * restarting keep the same data folder, so a journey can check what survives a restart.
 */
#include "ClientJourney.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QAbstractButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <unistd.h>

#include "QtTestApp.h"
#include "app/HintBalloon.h"
#include "app/StudyPanel.h"
#include "app/ScoreStrip.h"
#include "app/ToolPanel.h"
#include "audio/AudioFiles.h"
#include "common/Files.h"
#include "controls/SkinButton.h"
#include "library/screens/BookListScreen.h"
#include "platform/CredentialStore.h"
#include "platform/SimulatedAudio.h"
#include "platform/WaveHeader.h"

namespace zelk::journey {

namespace {

// The window's 20 ms timers: while the device is stepped faster than real
// time they are fired once per device buffer, as they would meanwhile.
constexpr int kFastTimers[] = {1, 2, 3, 7};

// One store for the process, kept outside the client, so what it saved is still there after
// restart() and for later journeys in the same run.
MemoryCredentialStore& credentials() {
    static MemoryCredentialStore store;
    return store;
}

void writeMicrophone(const fs::path& file, const std::vector<std::int16_t>& samples) {
    // PCM, one channel, 11025 Hz, 16 bits; 22050 is the byte rate, 11025 * 2. The last argument is
    // the data size in bytes, hence two per sample.
    Bytes all = makeWaveHeader(WaveFormat{1, 1, 11025, 22050, 2, 16}, static_cast<std::uint32_t>(samples.size() * 2));
    const std::size_t at = all.size();
    all.resize(at + samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) setSampleAt(all.data() + at + 2 * i, samples[i]);
    writeFile(file, all);
}

}  // namespace

fs::path appBuildDir() { return fs::path(ZELK_APP_DIR); }

// The order matters: the application must exist before a QTimer can run, and the modal watch must
// tick before start(), which may open a dialog with its own event loop.
ClientJourney::ClientJourney(JourneySetup setup) : setup_(std::move(setup)) {
    testsupport::qtTestApp();
    modalWatch_ = std::make_unique<QTimer>();
    modalWatch_->setInterval(10);
    QObject::connect(modalWatch_.get(), &QTimer::timeout, [this] { serveModal(); });
    modalWatch_->start();
    static std::atomic<int> counter{0};
    if (setup_.dataDir.empty()) {
        // The process id keeps parallel test processes apart, and the counter keeps journeys
        // within one process apart. A folder left by an earlier process with the same id is
        // removed first.
        const fs::path root =
            fs::temp_directory_path() / ("zelk-journey-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(root);
        fs::create_directories(root);
        // The data sits one level down, so the microphone file can lie beside it without being
        // part of the client's data.
        dataDir_ = root / "data";
        ownFolder_ = true;
    } else {
        // The caller owns this folder: ownFolder_ is not set here, and the destructor leaves it in
        // place for a later journey.
        dataDir_ = setup_.dataDir;
    }
    start();
}

// The client goes first, while the tap it may still feed is valid. The tap holds this object's
// address and the simulated device outlives it, so it has to be cleared here. Removal uses the
// error code form because a destructor must not throw.
ClientJourney::~ClientJourney() {
    close();
    SimulatedAudio::setPlayTap({});
    SimulatedAudio::configure({});
    std::error_code ec;
    if (ownFolder_) fs::remove_all(dataDir_.parent_path(), ec);
}

// Runs on each tick of the modal watch, also inside a dialog's own event loop. A dialog is noted
// once, when it is first seen.
void ClientJourney::serveModal() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
        // Forgetting the last dialog lets the next one count as new, even if it is created at the
        // same address.
        servedModal_ = nullptr;
        return;
    }
    if (modal != servedModal_) modalTitles.push_back(modal->windowTitle());
    const bool first = modal != servedModal_;
    servedModal_ = modal;
    // The hook is asked on every tick while the dialog is open, so it can work through it in
    // steps. Returning true keeps the dialog open, and its text is then not added to messages.
    if (onModal && onModal(modal)) return;
    // The automatic answer belongs to the first tick. A hook that took that tick must therefore
    // close the dialog itself.
    if (!first) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) messages.push_back(box->text());
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    else modal->close();
}

void ClientJourney::tapDevice() {
    SimulatedAudio::setPlayTap([this](const WaveFormat& f, const std::uint8_t* d, std::size_t n) {
        HeardBuffer b{f.sampleRate, std::vector<std::int16_t>(n / 2)};
        // n counts bytes and a sample has two; the i + 1 < n test keeps an odd last byte from
        // being read as half a sample.
        for (std::size_t i = 0; i + 1 < n; i += 2) b.samples[i / 2] = sampleAt(d + i);
        heard_.push_back(std::move(b));
    });
}

void ClientJourney::start() {
    // Without the bundled list in the build folder no client is made and client_ stays null, so
    // tests must check for a running client before they use the window.
    if (!fs::is_regular_file(appBuildDir() / "lib" / "DefaultList.zelk")) return;
    QStringList args{QStringLiteral("zelk"), QStringLiteral("--data-dir"), QString::fromStdString(dataDir_.string())};
    if (!setup_.microphone.empty()) {
        // Written anew at each start, beside the data folder, so the parent of a folder given by
        // the caller must already exist.
        const fs::path mic = dataDir_.parent_path() / "microphone.wav";
        writeMicrophone(mic, setup_.microphone);
        args << QStringLiteral("--audio-input=") + QString::fromStdString(mic.string());
    }
    args << setup_.arguments;
    ClientEnvironment env;
    env.exeDir = appBuildDir();
    env.credentials = &credentials();
    env.simulatedClockRate = 0;  // the journey steps the device itself
    if (setup_.audio) {
        env.audio = setup_.audio;
    } else {
        AudioChoice simulated;
        simulated.output = simulated.input = AudioBackend::Simulated;
        env.audio = simulated;
    }
    // Messages from the client and the texts of message boxes closed by serveModal land in the
    // same list, which told() searches.
    env.showMessage = [this](const QString& text) { messages.push_back(text); };
    env.askQuestion = [this](const QString& title, const QString& text) {
        questions.push_back(title + "|" + text);
        // Read when the question comes, so a test can change the answer between two steps.
        return answerYes;
    };
    client_ = std::make_unique<ClientAssembly>(ClientOptions::parse(args), env);
    outcome_ = client_->start();
    // A client that did not come up is kept, so the test can look at its outcome.
    if (!running()) return;
    // The tap is in place before the window shows, so sound played on opening is heard too. heard_
    // is not emptied here and goes on growing over a restart.
    tapDevice();
    client_->show(setup_.screen);
    if (setup_.settle) settle();
}

// Clears what a first start puts in the way, in the order it appears: the intro, then the library
// being unpacked, then the hint. The waits raise no failure when they run out.
void ClientJourney::settle() {
    waitUntil([&] { return window().activated(); }, 5000);
    if (window().introShowing()) click(window().introPanel());
    // A first start unpacks the bundled library (decoded on its own thread).
    waitUntil([&] { return !model().library.lessons.empty() && !window().introShowing(); }, 20000);
    HintBalloon* hint = window().hint();
    // The hint need not come at all, for instance on a later start, so this wait is short.
    waitUntil([&] { return hint->isVisible(); }, 1500);
    if (hint->isVisible()) click(hint->closeButton());
}

void ClientJourney::close() {
    if (!client_) return;
    if (running()) window().close();
    client_.reset();
    outcome_ = ClientAssembly::Outcome::Failed;
}

// Destroys the client without closing its window first, unlike close(), to exercise the teardown
// of a window that is still open.
void ClientJourney::dropWithWindowOpen() {
    client_.reset();
    outcome_ = ClientAssembly::Outcome::Failed;
}

void ClientJourney::restart() {
    close();
    start();
}

bool ClientJourney::told(const QString& part) const {
    for (const QString& m : messages)
        if (m.contains(part)) return true;
    return false;
}

// Counts real time and hands Qt its events in slices of up to 10 ms. The condition is asked once
// more at the end, so one that comes true in the last slice still counts.
bool ClientJourney::waitUntil(const std::function<bool()>& cond, int ms) {
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return cond();
}

// The limit is in seconds of the device's clock, not of real time: maxSeconds = 60 allows 60000 ms
// of sound, however fast the steps run.
bool ClientJourney::playUntil(const std::function<bool()>& cond, double maxSeconds) {
    const double until = SimulatedAudio::clockMs() + maxSeconds * 1000;
    QElapsedTimer idle;
    while (!cond() && SimulatedAudio::clockMs() < until) {
        const int completed = SimulatedAudio::step();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The window's timers run on real time and would lag far behind the stepped device.
        // Inactive ones are left alone, as firing them would run work the window has stopped.
        if (running())
            for (int n : kFastTimers)
                if (QTimer* timer = window().timer(WindowTimer(n)); timer && timer->isActive()) QMetaObject::invokeMethod(timer, "timeout");
        if (completed > 0) {
            // Finished buffers restart the patience, so the break below needs three real seconds
            // on end without one.
            idle.invalidate();
            continue;
        }
        // Nothing queued: the decoder thread may still be filling buffers.
        if (!idle.isValid()) idle.start();
        if (idle.elapsed() > 3000) break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return cond();
}

// A visible widget in the main window wins, then a visible top-level one such as a dialog.
// Otherwise the test is marked failed but goes on, with a hidden match or null; the input helpers
// ignore null.
QWidget* ClientJourney::findWidget(const QString& name) const {
    QWidget* hidden = nullptr;
    for (QWidget* w : client_->window().findChildren<QWidget*>(name)) {
        if (w->isVisible()) return w;
        hidden = w;
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == name && top->isVisible()) return top;
    ADD_FAILURE() << "no visible widget " << name.toStdString() << (hidden ? " (one is hidden)" : "");
    return hidden;
}

// Searches the main window alone and reports no failure, so it also suits checks that something is
// absent.
bool ClientJourney::visible(const QString& name) const {
    for (QWidget* w : client_->window().findChildren<QWidget*>(name))
        if (w->isVisible()) return true;
    return false;
}

void ClientJourney::click(QWidget* w, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
    if (!w) return;
    // QPoint(0, 0) is the null point, so a click asked for at the very corner goes to the centre
    // instead.
    if (at.isNull()) at = w->rect().center();
    QTest::mouseClick(w, button, mods, at);
    QCoreApplication::processEvents();
}

void ClientJourney::doubleClick(QWidget* w, QPoint at) {
    if (!w) return;
    // A real double click arrives as a full click followed by the double-click event, and widgets
    // may act on both.
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    QTest::mouseDClick(w, Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
}

void ClientJourney::wheel(QWidget* w, QPoint at, int steps) {
    if (!w) return;
    // One wheel notch is 120 units in Qt. A positive step turns the wheel away from the user, a
    // negative one towards them.
    QWheelEvent e(QPointF(at), w->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    QCoreApplication::processEvents();
}

void ClientJourney::type(QWidget* w, const QString& text) {
    if (!w) return;
    QTest::keyClicks(w, text);
    QCoreApplication::processEvents();
}

void ClientJourney::key(QWidget* w, Qt::Key k) {
    if (!w) return;
    QTest::keyClick(w, k);
    QCoreApplication::processEvents();
}

void ClientJourney::openLesson(int row) {
    BookListGrid* grid = window().startScreen()->grid();
    // Walks down a column 40 pixels in until rowAt names the wanted row, so no row height is
    // assumed. The first match is the row's top edge, and the 4 pixels added put the click inside
    // it.
    for (int y = 0; y < grid->height(); ++y)
        if (grid->rowAt(QPoint(40, y)) == row) {
            doubleClick(grid, QPoint(40, y + 4));
            waitUntil([&] { return window().state().PracticeMode != 0; }, 3000);
            return;
        }
    ADD_FAILURE() << "the book list shows no row " << row;
}

int ClientJourney::testPaperRow() const {
    const auto& rows = client_->model().books.rows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int index = rows[r].libraryIndex;
        // libraryIndex counts from 1, so index 1 is lessons[0], and rows at 0 or below have no
        // lesson. The result counts from 1 as well, with 0 for no test paper.
        if (index > 0 && client_->model().library.lessons[static_cast<std::size_t>(index - 1)].record.isTestPaper())
            return static_cast<int>(r) + 1;
    }
    return 0;
}

void ClientJourney::showScreen(int mode) {
    click(QString::fromStdString("StiButton_" + std::to_string(mode) + "_T"));
}

QImage ClientJourney::grab(QWidget* w) const {
    if (!w) return {};
    // What the learner sees there: the window's pixels under the widget,
    // with whatever covers it.
    QWidget* top = w->window();
    // RGB32 gives four bytes a pixel, which countColour relies on when it reads scan lines as
    // QRgb.
    const QImage all = top->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (w == top) return all;
    return all.copy(QRect(w->mapTo(top, QPoint(0, 0)), w->size()));
}

void ClientJourney::saveShot(const QString& fileName) const {
    const char* env = std::getenv("ZELK_SCREENSHOTS");
    // ZELK_SCREENSHOTS overrides the folder; otherwise the pictures go beside the build folder.
    const fs::path dir = env ? fs::path(env) : appBuildDir().parent_path() / "screenshots" / "journey";
    fs::create_directories(dir);
    grabWindow().save(QString::fromStdString((dir / fileName.toStdString()).string()));
}

QString ClientJourney::textOf(const QString& name) const {
    // May be null after a failed search; qobject_cast passes null through, and the result is then
    // empty.
    QWidget* w = findWidget(name);
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    return {};
}

double ClientJourney::heardSeconds(std::uint32_t rate) const {
    std::size_t n = 0;
    for (const HeardBuffer& b : heard_)
        if (b.rate == rate) n += b.samples.size();
    // Takes the sound as mono: 22050 samples at 11025 Hz are 2 seconds.
    return double(n) / rate;
}

// Silent stretches count too and lower the value. With nothing heard at that rate the result is 0,
// not a division by zero.
double ClientJourney::heardRms(std::uint32_t rate) const {
    double sum = 0;
    std::size_t n = 0;
    for (const HeardBuffer& b : heard_)
        if (b.rate == rate)
            for (std::int16_t s : b.samples) {
                sum += double(s) * s;
                ++n;
            }
    return n ? std::sqrt(sum / double(n)) : 0;
}

std::optional<std::vector<std::int16_t>> learnerVoice(const std::string& text, double leadSeconds, double tailSeconds) {
    const fs::path wav = fs::temp_directory_path() / ("zelk-journey-voice-" + std::to_string(::getpid()) + ".wav");
    // 11025 Hz straight from espeak-ng through sox, the recorder's own rate.
    const std::string cmd = "espeak-ng -s 150 --stdout \"" + text + "\" 2>/dev/null | sox -t wav - -r 11025 -b 16 -c 1 '" +
                            wav.string() + "' 2>/dev/null";
    // The shell reports the status of the last command in the pipe, here sox. A test gets nullopt
    // where the tools are missing and can skip itself.
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    const Bytes b = readFile(wav).value_or(Bytes{});
    std::error_code ec;
    fs::remove(wav, ec);
    // A plain PCM wave header takes 44 bytes, so a file no longer than that holds no speech.
    if (b.size() <= 44) return std::nullopt;
    // Silence before and after the speech, in whole samples: a lead of 0.5 s is 5512, the fraction
    // cut off.
    std::vector<std::int16_t> s(static_cast<std::size_t>(leadSeconds * 11025), 0);
    for (std::size_t i = 44; i + 1 < b.size(); i += 2) s.push_back(sampleAt(b.data() + i));
    s.resize(s.size() + static_cast<std::size_t>(tailSeconds * 11025), 0);
    return s;
}

// Each channel must lie within the tolerance by itself: with 10, a red of 100 accepts 90 to 110.
// The image must have 32-bit pixels, as those from grab() do.
int countColour(const QImage& image, QColor colour, int tolerance) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            if (std::abs(qRed(p) - colour.red()) <= tolerance && std::abs(qGreen(p) - colour.green()) <= tolerance &&
                std::abs(qBlue(p) - colour.blue()) <= tolerance)
                ++n;
        }
    }
    return n;
}

}  // namespace zelk::journey
