#pragma once
// The media conversion window joined to the shell. It is made at program
// start after the main window's companions and lives until the message loop
// ends; the main window calls it for the intro, for unpacking the bundled
// library at first activation, for lesson files handed in from outside and
// to stop the MP3 player when it closes. Converted lessons join the model's
// library and book list rows, and the start screen's grid is repainted.
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace zelk {

class ClientModel;
class MainWindow;
class Mp3PlayerThread;

class MediaHookup : public QObject {
    Q_OBJECT
public:
    MediaHookup(MainWindow& window, ClientModel& model, QObject* parent = nullptr);
    // Lets a running conversion finish (bounded), then destroys the
    // conversion window, which deletes a package left unfinished.
    ~MediaHookup() override;

    Mp3PlayerThread& conversion() { return *conversion_; }

    // First activation: lib/Default.zelk from lib/Default.zelkm when needed.
    void unpackDefaultLibrary();
    // A downloaded package: converted, the grid repainted when it is done.
    void convertPackage(const std::filesystem::path& package);
    // A lesson data file installed from outside joins the library.
    void registerDataFile(const std::filesystem::path& dataFile);

    // The intro of a first start: picture over Panel1, sound from the
    // resource pack through the decoder; the window's endIntro runs at its end.
    void playIntro();
    bool introRunning() const;
    void endIntro();

    // The window's own MP3 player: a file played (the upload panel's
    // listening), and stopped, also when the window closes.
    void playFile(const std::filesystem::path& mp3);
    void stopPlayer();
    bool playerPlaying() const;

    // How a failing decoder start is shown; an error box by default.
    std::function<void(const std::string& text)> showStartFailure;
    // Upper bound of the wait at exit for conversions still decoding.
    int exitWaitMs = 10000;

private:
    void repaintGrid();

    MainWindow& window_;
    ClientModel& model_;
    std::unique_ptr<Mp3PlayerThread> conversion_;
};

}  // namespace zelk
