// zelk: the client. Program start: find a running instance (hand the
// argument over and end), else set the modules up, make the windows and run
// the message loop until the main window closes.
#include <QApplication>
#include <QScreen>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "LinkDownload.h"
#include "app/ClientModel.h"
#include "app/HandOff.h"
#include "app/InstanceChannel.h"
#include "app/MainWindow.h"
#include "app/MediaHookup.h"
#include "app/VoicePort.h"
#include "common/AppDir.h"
#include "common/Log.h"
#include "controls/Fonts.h"
#include "import/window/ReviewListWindow.h"
#include "online/HttpThreads.h"
#include "online/ServiceAddresses.h"
#include "online/panels/OnlineClient.h"
#include "platform/CredentialStore.h"
#include "platform/SimulatedAudio.h"
#include "platform/WaveDevice.h"

namespace fs = std::filesystem;
using namespace zelk;

namespace {

struct Options {
    fs::path dataDir;
    fs::path audioCapture;  // with the simulated device: everything played, as a WAV file
    fs::path audioInput;    // with the simulated device: the microphone, from a WAV file
    std::optional<std::string> first;  // the first positional argument, as given
};

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--data-dir" && i + 1 < argc) o.dataDir = argv[++i];
        else if (a.rfind("--data-dir=", 0) == 0) o.dataDir = a.substr(11);
        else if (a.rfind("--audio-capture=", 0) == 0) o.audioCapture = a.substr(16);
        else if (a.rfind("--audio-input=", 0) == 0) o.audioInput = a.substr(14);
        else if (a.rfind("--audio=", 0) == 0) continue;
        else if (!o.first) o.first = a;
    }
    return o;
}

// A data folder outside the executable's gets the bundled lib/ of the install.
void seedDataFolder(const fs::path& dataDir, const fs::path& exeDir) {
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (fs::is_directory(dataDir / "lib", ec)) return;
    const fs::path bundled = exeDir.parent_path() / "share" / "zelk" / "lib";
    if (fs::is_directory(bundled, ec)) fs::copy(bundled, dataDir / "lib", fs::copy_options::recursive, ec);
    else fs::create_directories(dataDir / "lib", ec);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const Options options = parseOptions(argc, argv);
    std::string audioNote;
    chooseAudioBackend(app.arguments(), &audioNote);
    if (!audioNote.empty()) logWarning(audioNote);
    if (audioBackend() == AudioBackend::Simulated) {
        // Without a sound card the simulated device plays at real time, so
        // playback ends and the screens move on as they would.
        SimulatedAudioConfig sim;
        sim.clockRate = 1;
        sim.outputWav = options.audioCapture;
        sim.inputWav = options.audioInput;
        SimulatedAudio::configure(sim);
    }

    const fs::path exe = QCoreApplication::applicationFilePath().toStdString();
    const fs::path exeDir = exe.parent_path();
    const fs::path dataDir = chooseDataFolder(exeDir, options.dataDir);
    seedDataFolder(dataDir, exeDir);
    const AppDir appDir(dataDir);
    const StartArgument argument = classifyArgument(options.first);
    const QString instance = InstanceChannel::serverNameFor(dataDir);

    // A running instance takes the argument over. This is checked before the
    // module set-up: that set-up clears temporary files the running instance
    // may be using.
    if (InstanceChannel::isRunning(instance)) {
        SettingsStore store(appDir.path("User/cookies.txt"), mainWindowCaption());
        const HandOff handOff = secondInstanceHandOff(
            argument, [&](std::string_view k) { return store.ReadSetting(k); },
            [&](std::string_view k, std::string_view v) { store.WriteSetting(k, v); });
        const HandOffMessageParams p = writeHandOffFile(handOffFilePath(dataDir, exe), handOff);
        InstanceChannel::sendToRunning(instance, p.length, static_cast<std::int32_t>(p.kind));
        return 0;
    }

    installFontSubstitutions(dataDir);
    if (!loadServiceIni(appDir.path("lib/service.ini"))) logWarning("lib/service.ini cannot be read; built-in addresses used");
    setTransferCacheDir(appDir.path("temp"));
    SecretServiceStore credentials;
    ClientModel model(appDir, &credentials);
    if (!model.setUp()) {
        logError("the data folder ", dataDir.string(), " cannot be used (temp/temp.zelk)");
        return 1;
    }

    QApplication::setApplicationName(QStringLiteral("zelk英语听说训练平台"));
    QApplication::setApplicationDisplayName(QStringLiteral("zelk英语听说训练平台"));
    std::unique_ptr<VoicePort> voice = makeAudioVoicePort();
    TForm1 window(model, *voice);
    window.startArgument = argument;
    window.instanceName = instance;
    window.downloadLink = [&window](const std::string& url, const fs::path& target, std::function<void(bool)> done) {
        downloadLinkToFile(&window, url, target, std::move(done));
    };
    // The media conversion window comes after the main window's companions
    // (the voice components are made at its first activation).
    MediaHookup media(window, model);
    window.setMedia(&media);
    ReviewListWindow review(model.library);
    window.setReviewWindow(&review);
    // The online side: sign-in, catalogue and downloads, upload, noises, banner.
    OnlineClient online(window);
    online.convertPackage = [&media](const fs::path& package, std::function<void()> done) {
        media.convertPackage(package);
        done();
    };
    online.playMp3 = [&media](const fs::path& mp3) { media.playFile(mp3); };
    online.stopMp3 = [&media] { media.stopPlayer(); };

    // Without a window manager full screen keeps the old size: set it as well.
    if (QScreen* screen = QGuiApplication::primaryScreen()) window.setGeometry(screen->geometry());
    window.showFullScreen();
    online.startBanner();
    return app.exec();
}
