/*
 * Lets the user pick, test and download background noises. Two panels cover the same area: one
 * lists the installed noises, the other those the service offers, and it is shown only once a list
 * has arrived. activateNoisePanel fills the first list from disk and must run before it can show
 * entries. Each list widget mirrors a vector of "[label]value" entries, and a row number serves as
 * the index into it. Requests go through OnlineClient, whose callbacks update the vectors, the
 * widgets and the list file.
 */
#include "online/panels/NoiseWindow.h"

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QListWidget>

#include <optional>

#include "app/MainWindow.h"
#include "app/VoicePort.h"
#include "audio/NoiseConvert.h"
#include "common/Files.h"
#include "common/Gbk.h"
#include "common/Log.h"
#include "controls/SkinButton.h"
#include "online/HttpThreads.h"
#include "online/NoiseLibrary.h"
#include "online/panels/OnlineClient.h"
#include "online/panels/PanelSupport.h"

namespace zelk {

NoiseWindow::NoiseWindow(OnlineClient& client, std::filesystem::path noiseDir, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), client_(client), dir_(std::move(noiseDir)) {
    setObjectName(QStringLiteral("TFormActor"));
    setFixedSize(317, 281);
    // The widgets are created with a parent, so Qt deletes them with the window; the pointers kept
    // here do not own them.
    noisePanel_ = new QWidget(this);
    noisePanel_->setObjectName(QStringLiteral("Panel_Noise"));
    noisePanel_->setGeometry(0, 0, 317, 281);
    auto* l = new QLabel(QStringLiteral("请选择噪声，然后点击确定。"), noisePanel_);
    l->move(24, 16);
    installed_ = new QListWidget(noisePanel_);
    installed_->setObjectName(QStringLiteral("ListBox_Noise"));
    installed_->setGeometry(24, 40, 273, 193);
    auto* test = skinned("StiButton_Test", noisePanel_);
    test->move(8, 240);
    auto* more = skinned("StiButton_more", noisePanel_);
    more->move(59, 243);
    auto* use = skinned("StiButton_Noise", noisePanel_);
    use->move(187, 243);
    downPanel_ = new QWidget(this);
    downPanel_->setObjectName(QStringLiteral("Panel_NoiseDown"));
    downPanel_->setGeometry(0, 0, 317, 281);
    // This panel lies over noisePanel_ in the same rectangle; without a filled background the
    // controls beneath would show through.
    downPanel_->setAutoFillBackground(true);
    auto* l2 = new QLabel(QStringLiteral("请选择要下载的噪声，然后点击下载。"), downPanel_);
    l2->move(24, 16);
    offered_ = new QListWidget(downPanel_);
    offered_->setObjectName(QStringLiteral("ListBox_NoiseDown"));
    offered_->setGeometry(24, 40, 273, 193);
    auto* down = skinned("StiDownload", downPanel_);
    down->move(59, 243);
    auto* cancel = skinned("StiCancel", downPanel_);
    cancel->move(187, 243);
    downPanel_->hide();
    connect(installed_, &QListWidget::itemDoubleClicked, this, [this] { useSelection(); });
    connect(use, &SkinButton::clicked, this, &NoiseWindow::useSelection);
    connect(test, &SkinButton::clicked, this, &NoiseWindow::playTest);
    connect(more, &SkinButton::clicked, this, &NoiseWindow::fetchMore);
    connect(offered_, &QListWidget::itemDoubleClicked, this, [this] { download(); });
    connect(down, &SkinButton::clicked, this, &NoiseWindow::download);
    connect(cancel, &SkinButton::clicked, downPanel_, &QWidget::hide);
}

void NoiseWindow::activateNoisePanel() {
    downPanel_->hide();
    InstalledNoiseList = loadInstalledNoises(dir_ / "NoiseList.zelk");
    // Entries without a label are dropped from the vector before the widget is filled, so that row
    // numbers and indexes stay equal.
    dropUnlabelled(InstalledNoiseList);
    installed_->clear();
    for (const auto& e : InstalledNoiseList) installed_->addItem(fromGbkText(LabelOf(e)));
    if (installed_->count() > 0) installed_->setCurrentRow(0);
}

namespace {
std::optional<fs::path> installedFile(const fs::path& dir, const std::string& entry) {
    const std::string name = ValueOf(entry);
    // The name comes from a list file, so it is joined to the folder only after passing this
    // check.
    if (!isPlainFileName(name)) return std::nullopt;
    const fs::path p = dir / name;
    if (fileExists(p)) return p;
    // File names are compared without regard to case: the default entry
    // "[Default]Noise.zelk" names the folder's noise.zelk.
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty loop instead of an exception.
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file(ec) && gbkEqualsNoCase(e.path().filename().string(), name)) return e.path();
    return std::nullopt;
}
}  // namespace

// The dialog closes as accepted even when no row is selected or the file is gone; the noise then
// stays as it was. The client's hooks may be unset and are tested before use.
void NoiseWindow::useSelection() {
    const int i = installed_->currentRow();
    if (i >= 0 && static_cast<std::size_t>(i) < InstalledNoiseList.size())
        if (auto p = installedFile(dir_, InstalledNoiseList[static_cast<std::size_t>(i)]); p && client_.setNoiseFile)
            client_.setNoiseFile(*p);
    accept();
}

void NoiseWindow::playTest() {
    client_.window_.state().ModeState = 10;
    // Recording and playback are stopped before the noise is changed and the test starts. File and
    // level are set first, because playNoiseTest takes neither as an argument.
    client_.window_.voice().stopRecording();
    client_.window_.voice().stopAll();
    const int i = installed_->currentRow();
    if (i >= 0 && static_cast<std::size_t>(i) < InstalledNoiseList.size())
        if (auto p = installedFile(dir_, InstalledNoiseList[static_cast<std::size_t>(i)]); p && client_.setNoiseFile)
            client_.setNoiseFile(*p);
    if (client_.setNoiseLevel) client_.setNoiseLevel(8);
    if (client_.playNoiseTest) client_.playNoiseTest();
}

void NoiseWindow::fetchMore() {
    auto reply = std::make_unique<QBuffer>();
    // The buffer must be open for writing before it is handed over; the callback gets it back
    // through takeStream.
    reply->open(QIODevice::WriteOnly);
    client_.get(noiseListUrl(), false, std::move(reply), kReplyCap, [this](DownloadThread* t) {
        std::unique_ptr<QIODevice> stream = t->takeStream();
        if (t->Status() != tsDone) {
            client_.message("网络连接失败。");
            downPanel_->hide();
            return;
        }
        // Built against InstalledNoiseList, so activateNoisePanel should have loaded that list
        // first. The widget is refilled in the same order, which download relies on.
        OfferedNoiseList = offeredNoises(replyText(stream.get()), InstalledNoiseList);
        offered_->clear();
        for (const auto& e : OfferedNoiseList) offered_->addItem(fromGbkText(LabelOf(e)));
        if (offered_->count() > 0) offered_->setCurrentRow(0);
        downPanel_->raise();
        downPanel_->show();
    });
}

void NoiseWindow::download() {
    const int i = offered_->currentRow();
    if (offered_->count() == 0 || i < 0 || static_cast<std::size_t>(i) >= OfferedNoiseList.size()) {
        downPanel_->hide();
        return;
    }
    // A copy, since OfferedNoiseList may be replaced by a later reply.
    const std::string entry = OfferedNoiseList[static_cast<std::size_t>(i)];
    const std::string url = ValueOf(entry);
    const auto name = noiseFileNameOf(url);
    if (!name) {
        logWarning("a noise whose file name would leave the noise folder was refused");
        downPanel_->hide();
        return;
    }
    const fs::path target = dir_ / *name;
    if (fileExists(target)) removeFile(target);
    // Still there after the removal means the old file could not be deleted, so no download is
    // started onto it.
    if (fileExists(target)) return;
    auto file = std::make_unique<QFile>(QString::fromStdString(target.string()));
    if (!file->open(QIODevice::WriteOnly)) {
        return;
    }
    // The cap is 256 << 20 = 268435456 bytes. The file is moved into the request, which writes to
    // it until the callback takes it back.
    DownloadThread* t = client_.get(url, false, std::move(file), 256 << 20, [this](DownloadThread* th) {
        th->takeStream().reset();  // closed before it is read
        if (th->Status() != tsDone) {
            client_.message("网络连接失败。");
        } else if (!containsNoCase(InstalledNoiseList, th->TargetFile)) {
            // TargetFile carries the list entry, not a path, so label and file name reach the
            // callback together.
            const std::string& e = th->TargetFile;
            if (isPlainFileName(ValueOf(e))) {
                ConvertNoiseWave(dir_ / ValueOf(e));
                // Vector, widget and list file are extended together, after the conversion; a
                // missed one would shift the rows or lose the noise at the next load.
                InstalledNoiseList.push_back(e);
                installed_->addItem(fromGbkText(LabelOf(e)));
                saveInstalledNoises(dir_ / "NoiseList.zelk", InstalledNoiseList);
            }
        }
        downPanel_->hide();
    });
    // The callback reads this, so it must be set before the transfer finishes. Label Rain and name
    // rain.wav give "[Rain]rain.wav": the local name replaces the URL, as installedFile expects.
    t->TargetFile = "[" + LabelOf(entry) + "]" + *name;
    downPanel_->hide();
}

}  // namespace zelk
