#pragma once
// The box "导入素材" joined to the shell. It is opened by the start screen's
// button, by the my-books box's button and by files dropped on the window
// (they are sorted into media and subtitle or text and filled in). The
// box's sentences are played through the client's voice; the lesson audio
// the player had open comes back when the box closes. An imported lesson
// joins the running library, "我的素材" becomes the current book and the
// lesson opens on the playback screen.
#include <QObject>

#include <filesystem>
#include <vector>

#include "import/MaterialImport.h"

namespace zelk {

class ClientModel;
class ImportPanel;
class MainWindow;
class MediaHookup;
class VoicePort;

class ImportHookup : public QObject {
    Q_OBJECT
public:
    ImportHookup(MainWindow& window, ClientModel& model, VoicePort& voice, MediaHookup& media);
    ~ImportHookup() override;

    ImportPanel& panel() const { return *panel_; }
    // The box with these files filled in (a drop, or nothing for the buttons).
    void open(const std::vector<std::filesystem::path>& files = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void play(const std::filesystem::path& wave, std::int32_t start, std::int32_t end);
    void stopPreview();
    void imported(const importer::InstallResult& result);

    MainWindow& window_;
    ClientModel& model_;
    VoicePort& voice_;
    MediaHookup& media_;
    ImportPanel* panel_;
    // The lesson audio the player had before the box played its own.
    std::filesystem::path lessonAudio_;
    bool previewOpen_ = false;
};

}  // namespace zelk
