#pragma once
// The online side of the main window: the sign-in and upload panels, the
// catalogue with the book list and lesson downloads, the banner with the
// visitor line and the server probing, the noise window and the word file
// and link downloads. It fills the panels the window made (found by name)
// and listens to the start screen's and the tool panel's buttons, so the
// window itself only needs a few hooks.
#include <QDialog>
#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/UploadMerge.h"
#include "library/screens/BookListScreen.h"
#include "online/Banner.h"
#include "online/Catalogue.h"
#include "online/DownloadQueue.h"
#include "online/HttpThreads.h"
#include "online/ServiceAddresses.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTreeWidget;
class QTimer;
class QWidget;

namespace zelk {

class MainWindow;
class SkinButton;
class DownloadThread;

class NoiseWindow;
struct SignInOutcome;

class OnlineClient : public QObject {
    Q_OBJECT
public:
    explicit OnlineClient(MainWindow& window);
    ~OnlineClient() override;

    // What the client does outside the window; tests replace them.
    std::function<void(const std::string& url)> openPage;
    // The media conversion of a downloaded package; done repaints the grid.
    std::function<void(const std::filesystem::path& package, std::function<void()> done)> convertPackage;
    // Word sounds and the upload preview.
    std::function<void(const std::filesystem::path& mp3)> playMp3;
    std::function<void()> stopMp3;
    // Whether the MP3 played last still sounds (the window's media player by default).
    std::function<bool()> mp3Playing;
    // Builds temp/temp.mp3 for the row's kind; false when the merge failed.
    std::function<bool(int kind, const std::filesystem::path& out)> buildUploadMp3;
    // Whether a recording segment holds a take.
    std::function<bool(int segment)> segmentHasTake;
    // The noise file of the player and its level (0..9).
    std::function<void(const std::filesystem::path&)> setNoiseFile;
    std::function<int()> noiseLevel;
    std::function<void(int)> setNoiseLevel;
    std::function<void()> playNoiseTest;

    RequestContext context() const;
    // The open lesson with its take segments, as the upload merge reads it.
    UploadLesson uploadLesson() const;

    // Sign-in.
    void openLoginPanel();
    void loginClicked();
    // A sign-in link of the service's pages: its token traded for a sign-in. False for other links.
    bool takeLink(const std::string& link);
    void showSignedIn();
    QWidget* loginPanel() const { return login_; }
    QLineEdit* nameEdit() const { return name_; }
    QLineEdit* passEdit() const { return pass_; }
    QCheckBox* rememberBox() const { return remember_; }

    // Catalogue and downloads.
    void openCatalogue();
    void openSelectedNode();
    void startDownload();
    CatalogueTrees& trees() { return trees_; }
    QTreeWidget* visibleTree() const { return tree_; }
    DownloadQueue& queue() { return queue_; }
    // How the last lesson transfer ended (tsHttpError before any).
    TransferStatus lastLessonStatus() const { return lastLessonStatus_; }

    // Upload.
    void openUploadPanel();
    void uploadCell(int row, int column);
    bool rowComplete(int row) const;
    // Column 1 of a row: "未完成录音", "已完成录音", "正在上传" or "已上传".
    QString uploadRowState(int row) const;
    // The row whose merged recording is being listened to, 0 none; a second
    // click on its listen cell stops it.
    int listeningRow() const { return listeningRow_; }
    void stopListening();
    QWidget* uploadPanel() const { return upload_; }
    std::array<bool, 3> UploadedFlags{};
    bool UploadBusy = false;
    bool MergeBusy = false;

    // Banner and probing.
    void startBanner();
    BannerState& banner() { return banner_; }
    QWidget* userCountBox() const { return userCount_; }
    QWidget* bannerStrip() const { return bannerStrip_; }
    void paintedVisitorLine();

    // Noise window.
    NoiseWindow* noiseWindow() const { return noise_.get(); }
    void openNoiseWindow();

    // Link and word file downloads.
    void downloadLink(const std::string& url, const std::filesystem::path& target, std::function<void(bool)> done);
    void fetchWordFile(const std::filesystem::path& target);

    int transfersRunning() const { return running_; }

signals:
    // Each time the grid is given the download's state.
    void downloadShown(const BookListDownload& shown);

private:
    DownloadThread* get(const std::string& url, bool noCache, std::unique_ptr<QIODevice> stream, std::int64_t cap,
                             std::function<void(DownloadThread*)> done);
    void buildLoginPanel();
    void signInAnswered(const SignInOutcome& out);
    void buildCatalogue();
    void buildUploadPanel();
    void buildBanner();
    void refreshTrees();
    void catalogueArrived(DownloadThread* t);
    void startNextEntry();
    void lessonArrived(DownloadThread* t);
    void requestLevel(const std::string& typeId);
    void fetchBookList(const CatalogueTrees::Open& o);
    void hidePanels();
    void message(const char* utf8);
    void message(const std::string& utf8) { message(utf8.c_str()); }
    void repaintGrid();

    MainWindow& window_;
    QWidget* login_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* pass_ = nullptr;
    QCheckBox* remember_ = nullptr;
    bool signInNotKeptSaid_ = false;  // the notice that no credential store keeps the sign-in
    SkinButton* loginButton_ = nullptr;
    QWidget* catalogue_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QTreeWidget* hiddenTree_ = nullptr;
    QLabel* typeLabel_ = nullptr;
    CatalogueTrees trees_;
    DownloadQueue queue_;
    QWidget* upload_ = nullptr;
    QWidget* uploadGrid_ = nullptr;
    QLabel* uploadLabel_ = nullptr;
    QLabel* uploadProgress_ = nullptr;
    QTimer* listenPoll_ = nullptr;
    int listeningRow_ = 0;
    int uploadingRow_ = 0;
    BannerState banner_;
    ServerProbe probe_;
    QWidget* userCount_ = nullptr;
    QWidget* bannerStrip_ = nullptr;
    std::unique_ptr<NoiseWindow> noise_;
    int running_ = 0;
    TransferStatus lastLessonStatus_ = tsHttpError;
    friend class NoiseWindow;
};

}  // namespace zelk
