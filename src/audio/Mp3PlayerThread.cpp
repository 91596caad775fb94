/*
 * Runs MP3 decoders for three jobs: turning packages into wave files, playing an intro sound, and
 * playing single files. The decoders take queued commands and report by posted events, so each job
 * is a chain of callbacks. A conversion goes from the end of its input through the two closes to
 * the acknowledged output close, where the result is finished. The intro goes from its sound
 * through a timed tail to EndIntro, which a click can reach first.
 */
#include "audio/Mp3PlayerThread.h"

#include <QTimer>

#include <algorithm>
#include <array>
#include <fstream>

#include "audio/Mp3Player.h"
#include "common/Files.h"
#include "common/Log.h"
#include "library/ResourcePack.h"

namespace zelk {

Mp3PlayerThread::Mp3PlayerThread(ConversionContext context, QObject* parent)
    : QObject(parent), context_(std::move(context)) {
    XaudioPlayer1 = new Mp3Player(this);
    // Raised from the default 2 on the 0 to 6 scale. The conversion decoders and the intro keep 2,
    // so single sounds are favoured over background conversions.
    XaudioPlayer1->SetPriority(4);
    // A stop within PlayFile reports STOPPED before its play begins: only the
    // end of the file (EOF once the device played it out) and errors end it.
    XaudioPlayer1->OnNotifyPlayerState = [this](Mp3Player&, int state) {
        if (state == XA_PLAYER_STATE_EOF) filePlaying_ = false;
    };
    XaudioPlayer1->OnNotifyError = [this](Mp3Player&, int, const std::string&) { filePlaying_ = false; };
}

Mp3PlayerThread::~Mp3PlayerThread() {
    // The decoders end (their threads are joined) before their files go.
    for (Mp3Player* p : findChildren<Mp3Player*>(Qt::FindDirectChildrenOnly)) delete p;
    XaudioPlayer1 = nullptr;
    intro_ = nullptr;
    if (!pendingPackage_.empty() && fileExists(pendingPackage_)) removeFile(pendingPackage_);
    for (const auto& part : unfinished_) removeFile(part);
}

void Mp3PlayerThread::ConvertPackage(const std::filesystem::path& packagePath, std::function<void()> grid) {
    std::string why;
    auto header = prepareConversion(packagePath, &why);
    if (!header) {
        logInfo("package not converted: ", packagePath.string(), ": ", why);
        return;
    }
    pendingPackage_ = packagePath;
    auto* decoder = new Mp3Player(this);
    if (!decoder->Started()) {
        delete decoder;
        return;
    }
    ++running_;
    decoder->OnNotifyPlayerState = [](Mp3Player& d, int state) {
        if (state != XA_PLAYER_STATE_EOF) return;
        // The output is closed last: that fills in the sizes in the wave header, and its
        // acknowledgement starts the finishing step.
        d.InputClose();
        d.OutputClose();
    };
    decoder->OnNotifyAck = [this, packagePath, grid = std::move(grid)](Mp3Player& d, int command) {
        onConversionAck(d, command, packagePath, grid);
    };
    decoder->InputOpenRange(packagePath, header->fieldsPos + 12, static_cast<std::uint64_t>(header->trailerOffset));
    // Noted before the output is opened, so that a half-written wave file is deleted if this
    // object goes first.
    unfinished_.push_back(convertingDataFilePath(packagePath));
    decoder->OutputOpen("wav:" + convertingDataFilePath(packagePath).string());
    decoder->Play();
}

void Mp3PlayerThread::onConversionAck(Mp3Player& decoder, int command, const std::filesystem::path& package,
                                          std::function<void()> grid) {
    if (command != XA_MSG_COMMAND_OUTPUT_CLOSE) return;
    decoder.deleteLater();  // after this event: the handler running now belongs to it
    --running_;
    // The growth of the lesson list is what gets reported: 40 before and 52 after gives 12, while
    // a failure or a null library gives 0.
    std::size_t before = context_.library ? context_.library->lessons.size() : 0;
    bool ok = FinishConversion(package, context_);
    std::erase(unfinished_, convertingDataFilePath(package));
    int added = ok && context_.library ? static_cast<int>(context_.library->lessons.size() - before) : 0;
    if (grid) grid();
    emit conversionFinished(QString::fromStdString(convertedDataFilePath(package).string()), added);
}

void Mp3PlayerThread::ConvertDefaultLibrary() {
    std::filesystem::path data = context_.appDir.path("lib\\Default.zelk");
    if (fileExists(data)) return;
    // With the data file missing, its companion Default.zelks is removed before the package is
    // converted.
    std::filesystem::path speed = data;
    speed += "s";
    removeFile(speed);
    std::filesystem::path packed = context_.appDir.path("lib\\Default.zelkm");
    if (fileExists(packed)) ConvertPackage(packed);
}

void Mp3PlayerThread::PlayIntro(const std::filesystem::path& packPath, const std::filesystem::path& tempPath,
                                    IntroView view, std::function<void()> onEnd) {
    if (intro_) return;  // one intro at a time
    ResourcePack pack;
    pack.open(packPath);
    QImage picture;
    pack.loadPicture(PackIntroPicture, picture);

    // The sound is copied in blocks of 1024 bytes, stopping at the end of the pack.
    removeFile(tempPath);
    {
        // This scope closes the copy, and so writes out its buffer, before the decoder opens the
        // file below.
        const ResourceRange range = pack.range(PackIntroSound);
        std::ifstream in(packPath, std::ios::binary);
        std::ofstream out(tempPath, std::ios::binary | std::ios::trunc);
        in.seekg(static_cast<std::streamoff>(range.offset));
        std::array<char, 1024> block{};
        // A sound of 2500 bytes is copied as 1024, 1024 and 452. When the pack ends early, the
        // bytes of the short read are still written before the loop stops.
        for (std::uint64_t left = range.size; in && out && left > 0;) {
            in.read(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(left, block.size())));
            const std::streamsize got = in.gcount();
            if (got <= 0) break;
            out.write(block.data(), got);
            left -= static_cast<std::uint64_t>(got);
        }
    }

    introView_ = std::move(view);
    introEnd_ = std::move(onEnd);
    introTemp_ = tempPath;
    if (introView_.showPicture) introView_.showPicture(picture);
    intro_ = new Mp3Player(this);
    intro_->OnNotifyPlayerState = [this](Mp3Player&, int state) {
        if (state == XA_PLAYER_STATE_EOF) onIntroEof();
    };
    intro_->OnNotifyError = [this](Mp3Player&, int command, const std::string& text) {
        // An intro sound that cannot be opened or played ends like a played one.
        logInfo("intro sound: ", text);
        if (command == XA_MSG_COMMAND_INPUT_OPEN || command == XA_MSG_COMMAND_PLAY) onIntroEof();
    };
    // No output is opened, so the sound goes to the device and EOF comes only after the last
    // buffer was played.
    intro_->InputOpen(tempPath);
    intro_->Play();
}

void Mp3PlayerThread::onIntroEof() {
    Mp3Player* running = intro_;
    if (!running) return;
    // Cleared so that an error and an EOF from the same decoder start a single tail.
    running->OnNotifyPlayerState = nullptr;
    running->OnNotifyError = nullptr;
    // The timer is bound to this object and dies with it. The captured decoder is only compared,
    // never dereferenced, since it may be deleted by then.
    QTimer::singleShot(IntroTailMs, this, [this, running] {
        if (intro_ != running) return;  // a click ended it meanwhile
        removeFile(introTemp_);
        if (!introView_.panelVisible || introView_.panelVisible()) EndIntro();
    });
}

void Mp3PlayerThread::EndIntro() {
    // Emptied first, so that a nested call from hidePanel or onEnd returns at once and
    // IntroRunning is already false there.
    Mp3Player* decoder = std::exchange(intro_, nullptr);
    if (!decoder) return;
    if (introView_.hidePanel) introView_.hidePanel();
    decoder->OnNotifyPlayerState = nullptr;
    decoder->OnNotifyError = nullptr;
    decoder->Stop();
    decoder->InputClose();
    decoder->deleteLater();  // we may be inside its own event
    removeFile(introTemp_);
    // Moved out before the call, so that onEnd may start another intro, which sets introEnd_ anew.
    auto onEnd = std::move(introEnd_);
    introEnd_ = nullptr;
    if (onEnd) onEnd();
}

void Mp3PlayerThread::PlayFile(const std::filesystem::path& mp3) {
    if (!XaudioPlayer1) return;
    XaudioPlayer1->Stop();
    XaudioPlayer1->InputClose();
    XaudioPlayer1->InputOpen(mp3);
    XaudioPlayer1->Play();
    filePlaying_ = true;
}

void Mp3PlayerThread::StopPlayer() {
    if (XaudioPlayer1) XaudioPlayer1->Stop();
    filePlaying_ = false;
}

}  // namespace zelk
