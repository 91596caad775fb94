#include "ClientAssembly.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QThread>

#include <string>
#include <vector>

#include "LinkDownload.h"
#include "app/ClientModel.h"
#include "app/HandOff.h"
#include "app/ImportHookup.h"
#include "app/InstanceChannel.h"
#include "app/MainWindow.h"
#include "app/MediaHookup.h"
#include "app/ReviewHookup.h"
#include "app/VoicePort.h"
#include "common/AppDir.h"
#include "common/InterfaceScale.h"
#include "common/Log.h"
#include "controls/Fonts.h"
#include "library/DataFolders.h"
#include "import/window/ReviewListWindow.h"
#include "online/HttpThreads.h"
#include "online/ServiceAddresses.h"
#include "online/panels/OnlineClient.h"
#include "platform/CredentialStore.h"
#include "platform/SimulatedAudio.h"
#include "platform/WaveDevice.h"

namespace zelk {

namespace {
constexpr int kLockedFolderPollMs = 250;
}  // namespace

ClientOptions ClientOptions::parse(const QStringList& arguments) {
    ClientOptions o;
    o.arguments = arguments;
    for (int i = 1; i < arguments.size(); ++i) {
        const std::string a = arguments[i].toStdString();
        if (a == "--data-dir" && i + 1 < arguments.size()) o.dataDir = arguments[++i].toStdString();
        else if (a.rfind("--data-dir=", 0) == 0) o.dataDir = a.substr(11);
        else if (a.rfind("--audio-capture=", 0) == 0) o.audioCapture = a.substr(16);
        else if (a.rfind("--audio-input=", 0) == 0) o.audioInput = a.substr(14);
        else if (a.rfind("--audio=", 0) == 0) continue;
        else if (!o.first) o.first = a;
    }
    return o;
}

const std::vector<fs::path>& bundledDataFiles() {
    static const std::vector<fs::path> files = {
        "lib/Default.zelkm", "lib/DefaultList.zelk", "lib/DefaultTitle.zelk", "lib/noise.zelk", "lib/owner.zelk",
        "lib/service.ini",   "Dict.idx",            "Dict.lib",              "MyBook/Word1000.zelk"};
    return files;
}

void seedDataFolder(const fs::path& dataDir, const fs::path& exeDir) {
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (fs::is_directory(dataDir / "lib", ec)) return;
    for (const fs::path& root : {exeDir, exeDir.parent_path() / "share" / "zelk"}) {
        if (!fs::is_directory(root / "lib", ec) || fs::equivalent(root, dataDir, ec)) continue;
        for (const fs::path& file : bundledDataFiles()) {
            if (!fs::is_regular_file(root / file, ec)) continue;
            fs::create_directories((dataDir / file).parent_path(), ec);
            fs::copy_file(root / file, dataDir / file, fs::copy_options::skip_existing, ec);
            if (ec) logWarning("cannot seed ", (dataDir / file).string(), ": ", ec.message());
        }
        break;
    }
    fs::create_directories(dataDir / "lib", ec);
}

void applyInterfaceScale(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) return;
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return;
    const fs::path dataDir = chooseDataFolder(exe.parent_path(), ClientOptions::parse(arguments).dataDir);
    const int choice = readInterfaceScale(AppDir(dataDir));
    QSize screen;
    if (choice == kScaleFitScreen) {
        // A short-lived application object tells the screen's size; Qt reads
        // the scale factor when the real one is made. It gets a copy of the
        // arguments, since Qt takes its own options out of them.
        std::vector<std::string> copies(argv, argv + argc);
        std::vector<char*> probeArgv;
        for (std::string& a : copies) probeArgv.push_back(a.data());
        probeArgv.push_back(nullptr);
        int probeArgc = argc;
        QGuiApplication probe(probeArgc, probeArgv.data());
        if (const QScreen* s = QGuiApplication::primaryScreen()) screen = s->geometry().size();
    }
    const double factor = interfaceScaleFactor(choice, screen.width(), screen.height());
    if (factor != 1.0) qputenv("QT_SCALE_FACTOR", QByteArray::number(factor, 'g', 6));
}

ClientAssembly::ClientAssembly(ClientOptions options, ClientEnvironment environment)
    : options_(std::move(options)), env_(std::move(environment)) {}

ClientAssembly::~ClientAssembly() {
    // Closing saves and reaches the review window and the online side, so it
    // comes first; then the online side and the conversion, which refer to
    // the window, go before it.
    if (window_) window_->close();
    online_.reset();
    import_.reset();
    reviews_.reset();
    review_.reset();
    media_.reset();
    window_.reset();
    voice_.reset();
    model_.reset();
}

void ClientAssembly::tell(const QString& text) {
    if (env_.showMessage) env_.showMessage(text);
    else QMessageBox::critical(nullptr, QStringLiteral("zelk英语听说训练平台"), text, QMessageBox::Ok);
}

void ClientAssembly::chooseDevices() {
    AudioChoice choice;
    if (env_.audio) {
        choice = *env_.audio;
        setAudioBackends(choice.output, choice.input);
        audioNote_ = audioChoiceNote(choice);
    } else {
        choice = chooseAudioBackend(options_.arguments, &audioNote_);
    }
    if (!audioNote_.empty()) logWarning(audioNote_);
    if (choice.output == AudioBackend::Simulated || choice.input == AudioBackend::Simulated) {
        SimulatedAudioConfig sim;
        sim.clockRate = env_.simulatedClockRate;
        sim.outputWav = options_.audioCapture;
        sim.inputWav = options_.audioInput;
        SimulatedAudio::configure(sim);
    }
}

ClientAssembly::Outcome ClientAssembly::start() {
    dataDir_ = chooseDataFolder(env_.exeDir, options_.dataDir);
    seedDataFolder(dataDir_, env_.exeDir);
    const AppDir appDir(dataDir_);
    // The service addresses first: the settings store and the window caption
    // are named after the service's host.
    if (!loadServiceIni(appDir.path("lib/service.ini"))) logWarning("lib/service.ini cannot be read; built-in addresses used");

    const StartArgument argument = classifyArgument(options_.first);
    const QString instance = InstanceChannel::serverNameFor(dataDir_);
    // A running instance takes the argument over. This is checked before the
    // module set-up: that set-up clears temporary files the running instance
    // may be using.
    auto handOver = [&] {
        SettingsStore store(appDir.path("User/cookies.txt"), mainWindowCaption());
        const HandOff handOff = secondInstanceHandOff(
            argument, [&](std::string_view k) { return store.ReadSetting(k); },
            [&](std::string_view k, std::string_view v) { store.WriteSetting(k, v); });
        const fs::path exe = QCoreApplication::applicationFilePath().toStdString();
        const HandOffMessageParams p = writeHandOffFile(handOffFilePath(dataDir_, exe), handOff);
        InstanceChannel::sendToRunning(instance, p.length, static_cast<std::int32_t>(p.kind));
        return Outcome::HandedOver;
    };
    if (InstanceChannel::isRunning(instance)) return handOver();
    // The lock closes the gap before the running instance listens (its first
    // activation): a start then waits for it instead of cleaning up its files.
    lock_ = std::make_unique<DataFolderLock>(appDir);
    if (lock_->state() == DataFolderLock::State::HeldElsewhere) {
        lock_.reset();
        for (int waited = 0;; waited += kLockedFolderPollMs) {
            if (InstanceChannel::isRunning(instance, kLockedFolderPollMs)) return handOver();
            if (waited >= env_.lockedFolderWaitMs) break;
            QThread::msleep(kLockedFolderPollMs);
        }
        failure_ = "另一个 zelk英语听说训练平台 正在使用这个数据文件夹，但没有应答。请稍后再启动。\n" + dataDir_.string();
        logError("the data folder ", dataDir_.string(), " is locked by a client that does not answer");
        tell(QString::fromStdString(failure_));
        return Outcome::Failed;
    }

    // The devices only now: a start that hands over never opens the sound card.
    chooseDevices();
    installFontSubstitutions(dataDir_);
    setTransferCacheDir(appDir.path("temp"));
    CredentialStore* credentials = env_.credentials;
    if (!credentials) {
        ownCredentials_ = std::make_unique<SecretServiceStore>();
        credentials = ownCredentials_.get();
    }
    model_ = std::make_unique<ClientModel>(appDir, credentials);
    if (!model_->setUp()) {
        failure_ = "无法在数据文件夹中建立临时文件，程序无法运行。\n请检查该文件夹是否可写：\n" + dataDir_.string();
        logError("the data folder ", dataDir_.string(), " cannot be used (temp/temp.zelk)");
        tell(QString::fromStdString(failure_));
        return Outcome::Failed;
    }
    if (!audioNote_.empty()) model_->startNotices.insert(model_->startNotices.begin(), audioNote_);

    QApplication::setApplicationName(QStringLiteral("zelk英语听说训练平台"));
    QApplication::setApplicationDisplayName(QStringLiteral("zelk英语听说训练平台"));
    voice_ = makeAudioVoicePort();
    window_ = std::make_unique<MainWindow>(*model_, *voice_);
    window_->startArgument = argument;
    window_->instanceName = instance;
    if (env_.showMessage) window_->showMessage = env_.showMessage;
    if (env_.askQuestion) window_->askQuestion = window_->askYesNo = env_.askQuestion;
    makeWindows();
    return Outcome::Running;
}

void ClientAssembly::makeWindows() {
    MainWindow& window = *window_;
    window.downloadLink = [&window](const std::string& url, const fs::path& target, std::function<void(bool)> done) {
        downloadLinkToFile(&window, url, target, std::move(done));
    };
    // The media conversion window comes after the main window's companions
    // (the voice components are made at its first activation).
    media_ = std::make_unique<MediaHookup>(window, *model_);
    if (env_.showMessage) media_->showStartFailure = [this](const std::string& t) { env_.showMessage(QString::fromStdString(t)); };
    window.setMedia(media_.get());
    review_ = std::make_unique<ReviewListWindow>(model_->library);
    window.setReviewWindow(review_.get());
    // The box of the learner's own material: start screen, my-books box, drops.
    import_ = std::make_unique<ImportHookup>(window, *model_, *voice_, *media_);
    // Today's reviews from the start screen.
    reviews_ = std::make_unique<ReviewHookup>(window, *model_);
    // The online side: sign-in, catalogue and downloads, upload, noises, banner.
    online_ = std::make_unique<OnlineClient>(window);
    MediaHookup* media = media_.get();
    online_->convertPackage = [media](const fs::path& package, std::function<void()> done) {
        media->convertPackage(package);
        done();
    };
    online_->playMp3 = [media](const fs::path& mp3) { media->playFile(mp3); };
    online_->stopMp3 = [media] { media->stopPlayer(); };
}

void ClientAssembly::show(std::optional<QSize> screenSize) {
    MainWindow& window = *window_;
    if (screenSize) {
        window.screenSizeOverride = *screenSize;
        window.setGeometry(QRect(QPoint(0, 0), *screenSize));
        window.show();
    } else {
        // Without a window manager full screen keeps the old size: set it as well.
        if (QScreen* screen = QGuiApplication::primaryScreen()) window.setGeometry(screen->geometry());
        window.showFullScreen();
    }
    online_->startBanner();
}

}  // namespace zelk
