#pragma once
// The hidden window that converts downloaded lesson packages in the
// background (a decoder per package), plays the intro sound at the first
// start, and is the window's own MP3 player for word sounds and the upload
// preview.
#include <QImage>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

#include "audio/MediaConversion.h"

namespace zelk {

class Mp3Player;

// The intro's picture and panel belong to the main window; it shows them.
struct IntroView {
    std::function<void(const QImage& picture)> showPicture;  // panel to the front, picture centred, hand cursor
    std::function<bool()> panelVisible;
    std::function<void()> hidePanel;
};

class Mp3PlayerThread : public QObject {
    Q_OBJECT
public:
    explicit Mp3PlayerThread(ConversionContext context, QObject* parent = nullptr);
    // A package whose decoding never finished is deleted.
    ~Mp3PlayerThread() override;

    // grid: repaints the book list grid when this package is done (may be empty).
    void ConvertPackage(const std::filesystem::path& packagePath, std::function<void()> grid = {});
    void ConvertDefaultLibrary();

    // First start: shows the pack's intro picture and plays its intro sound
    // from tempPath; onEnd runs once the intro is over (by itself about three
    // seconds after the sound ended, or at once on EndIntro).
    void PlayIntro(const std::filesystem::path& packPath, const std::filesystem::path& tempPath, IntroView view,
                   std::function<void()> onEnd);
    // A mouse press on the panel or the picture.
    void EndIntro();
    bool IntroRunning() const { return intro_ != nullptr; }

    // Word sounds and the upload preview: stop, input close, input open, play.
    void PlayFile(const std::filesystem::path& mp3);
    void StopPlayer();
    // From PlayFile until the device has played the file out (or a stop, or an error).
    bool FilePlaying() const { return filePlaying_; }

    const std::filesystem::path& PendingPackage() const { return pendingPackage_; }
    int ConversionsRunning() const { return running_; }
    ConversionContext& Context() { return context_; }

    // The pause after the intro sound, in which the picture stays up (the
    // window answers meanwhile: a click still ends it).
    int IntroTailMs = 3000;

    Mp3Player* XaudioPlayer1 = nullptr;

signals:
    // A package became a lesson data file (its path), or was given up.
    void conversionFinished(QString dataFile, int lessonsAdded);

private:
    void onConversionEof(Mp3Player& decoder);
    void onConversionAck(Mp3Player& decoder, int command, const std::filesystem::path& package,
                         std::function<void()> grid);
    void onIntroEof();

    ConversionContext context_;
    std::filesystem::path pendingPackage_;
    std::vector<std::filesystem::path> unfinished_;  // decoded parts not yet finished
    int running_ = 0;

    bool filePlaying_ = false;

    Mp3Player* intro_ = nullptr;
    std::filesystem::path introTemp_;
    IntroView introView_;
    std::function<void()> introEnd_;
};

}  // namespace zelk
