#pragma once
// The client as a learner gets it: the one place where the program's parts
// are made and joined. main() makes one ClientAssembly and runs the message
// loop; the journey tests make the same object (with a fresh data folder,
// the simulated device and recorded message boxes), so what they drive is
// exactly what main assembles.
//
// Start order: the data folder (seeded from the bundled files on first use),
// the service addresses of lib/service.ini, a running instance (which then
// takes the argument over; so does a start that finds the data folder
// locked by another), the sound devices (output and input chosen
// separately), the module set-up, the windows and the online side.
#include <QSize>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/WaveDevice.h"

namespace zelk {

namespace fs = std::filesystem;

class ClientModel;
class CredentialStore;
class DataFolderLock;
class MediaHookup;
class OnlineClient;
class ImportHookup;
class ReviewHookup;
class ReviewListWindow;
class MainWindow;
class VoicePort;

// The command line.
struct ClientOptions {
    fs::path dataDir;       // --data-dir DIR
    fs::path audioCapture;  // --audio-capture=OUT.wav: everything the simulated device played
    fs::path audioInput;    // --audio-input=MIC.wav: the simulated device's microphone
    std::optional<std::string> first;  // the first positional argument, as given
    QStringList arguments;             // all of them (the device choice reads --audio=)

    static ClientOptions parse(const QStringList& arguments);
};

// What differs between a learner's start and a test's.
struct ClientEnvironment {
    fs::path exeDir;  // the folder the client was started from
    // Null: the desktop's Secret Service.
    CredentialStore* credentials = nullptr;
    // Pace of the simulated device: 1 real time; 0 stepped by the caller.
    double simulatedClockRate = 1;
    // The sound devices to use instead of asking the sound card (tests).
    std::optional<AudioChoice> audio;
    // Replace the message boxes (tests record what the learner would read).
    std::function<void(const QString& text)> showMessage;
    std::function<bool(const QString& title, const QString& text)> askQuestion;
    // How long a start that finds the data folder locked waits for the
    // client holding it to listen.
    int lockedFolderWaitMs = 10000;
};

// The files a data folder is seeded with from the bundle (paths relative to
// the data folder): the default library and its book list, the look, the
// noise, the service addresses, the dictionary and the bundled word file.
const std::vector<fs::path>& bundledDataFiles();

// A data folder without lib/ gets the bundled files of the first bundle root
// that has lib/: the folder the client was started from (the portable
// build), then share/zelk beside the install's bin/. Never overwrites.
void seedDataFolder(const fs::path& dataDir, const fs::path& exeDir);

// "界面大小" (common/InterfaceScale.h): reads the learner's choice from the
// data folder the command line leads to and sets Qt's scale factor for it;
// 适合屏幕 first asks the desktop for the screen's size. Runs before the
// application object exists; a scale factor set in the environment wins.
void applyInterfaceScale(int argc, char** argv);

class ClientAssembly {
public:
    enum class Outcome { Running, HandedOver, Failed };

    ClientAssembly(ClientOptions options, ClientEnvironment environment);
    ~ClientAssembly();
    ClientAssembly(const ClientAssembly&) = delete;
    ClientAssembly& operator=(const ClientAssembly&) = delete;

    // Everything up to the windows. Failed: the learner has been told why
    // (failure()); HandedOver: a running instance took the argument.
    Outcome start();
    // Full screen on the window's screen, or laid out for the given size
    // (tests; offscreen screens are all 800x600).
    void show(std::optional<QSize> screenSize = std::nullopt);

    const std::string& failure() const { return failure_; }
    const fs::path& dataDir() const { return dataDir_; }
    const ClientOptions& options() const { return options_; }

    // After start() returned Running.
    ClientModel& model() { return *model_; }
    MainWindow& window() { return *window_; }
    VoicePort& voice() { return *voice_; }
    MediaHookup& media() { return *media_; }
    OnlineClient& online() { return *online_; }
    ImportHookup& importHookup() { return *import_; }
    ReviewHookup& reviews() { return *reviews_; }

private:
    void chooseDevices();
    void tell(const QString& text);
    void makeWindows();

    ClientOptions options_;
    ClientEnvironment env_;
    fs::path dataDir_;
    std::string failure_;
    std::string audioNote_;
    std::unique_ptr<CredentialStore> ownCredentials_;
    std::unique_ptr<DataFolderLock> lock_;  // released last
    std::unique_ptr<ClientModel> model_;
    std::unique_ptr<VoicePort> voice_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<MediaHookup> media_;
    std::unique_ptr<ReviewListWindow> review_;
    std::unique_ptr<ImportHookup> import_;
    std::unique_ptr<OnlineClient> online_;
    std::unique_ptr<ReviewHookup> reviews_;
};

}  // namespace zelk
