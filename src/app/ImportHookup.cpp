/*
 * Joins the import panel to the window, the voice and the library. Files reach open() from the
 * start screen's signal or from drops caught by an event filter on the window. While the panel
 * plays sentences, the voice is on loan: the first play remembers the lesson audio and stopPreview
 * gives it back. A finished import ends that loan, then registers the new data, shows its book
 * list and opens its first lesson.
 */
#include "app/ImportHookup.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "app/ClientModel.h"
#include "app/MainWindow.h"
#include "app/MediaHookup.h"
#include "app/VoicePort.h"
#include "common/Log.h"
#include "import/window/ImportPanel.h"
#include "library/screens/BookListScreen.h"

namespace zelk {

namespace {

// Links that are not local files are skipped, so a mixed drop keeps its local part. An empty
// result tells eventFilter that the drag is not for the import box.
std::vector<std::filesystem::path> localFiles(const QMimeData* data) {
    std::vector<std::filesystem::path> files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
    return files;
}

}  // namespace

ImportHookup::ImportHookup(MainWindow& window, ClientModel& model, VoicePort& voice, MediaHookup& media)
    : window_(window), model_(model), voice_(voice), media_(media) {
    panel_ = new ImportPanel(model.appDir, &window);
    panel_->play = [this](const std::filesystem::path& wave, std::int32_t start, std::int32_t end) { play(wave, start, end); };
    panel_->stopPlaying = [this] { stopPreview(); };
    panel_->showMessage = [this](const std::string& text) {
        if (window_.showMessage) window_.showMessage(QString::fromStdString(text));
    };
    connect(panel_, &ImportPanel::imported, this, &ImportHookup::imported);
    connect(window.startScreen(), &BookListScreen::importRequested, this, [this] { open(); });
    window.setAcceptDrops(true);
    // Drops arrive at the window, not at this object, so the filter is what brings them here.
    window.installEventFilter(this);
}

ImportHookup::~ImportHookup() {
    // Runs while the voice can still be reached through this object, so a running preview does not
    // leave its file open in the player.
    stopPreview();
    // The box lives as long as the window, this hookup not.
    panel_->play = nullptr;
    panel_->stopPlaying = nullptr;
    panel_->showMessage = nullptr;
    window_.removeEventFilter(this);
}

void ImportHookup::open(const std::vector<std::filesystem::path>& files) {
    // The box belongs to the start screen: a lesson being studied is left
    // (and saved) first, so no take or playback runs under it.
    if (window_.state().PracticeMode != ModeStartScreen) window_.ReturnToBookList();
    window_.hideHint();
    panel_->openWith(importer::importSourceOf(files));
}

bool ImportHookup::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Enter and move events both derive from QDropEvent, which has all that is used here, so
        // one cast serves both.
        auto* e = static_cast<QDropEvent*>(event);
        // False hands the event on to the window's own handling.
        if (localFiles(e->mimeData()).empty()) return false;
        e->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const std::vector<std::filesystem::path> files = localFiles(e->mimeData());
        if (files.empty()) return false;
        e->acceptProposedAction();
        open(files);
        return true;
    }
    default: return false;
    }
}

// The wave is opened by the first call of a preview only; later calls just play another range of
// it. A different file therefore needs stopPreview first.
void ImportHookup::play(const std::filesystem::path& wave, std::int32_t start, std::int32_t end) {
    if (!voice_.created()) return;
    voice_.stopAll();
    if (!previewOpen_) {
        // Must be read before openLessonAudio puts the preview in its place.
        lessonAudio_ = voice_.lessonAudio();
        previewOpen_ = true;
        voice_.openLessonAudio(wave);
    }
    voice_.playRange(start, end);
}

void ImportHookup::stopPreview() {
    // Does nothing without an open preview, so the panel, an import and the destructor may each
    // call it in any order.
    if (!previewOpen_ || !voice_.created()) return;
    voice_.stopAll();
    previewOpen_ = false;
    // The player keeps the file open; give it its lesson back so the preview can go.
    voice_.openLessonAudio(lessonAudio_);
}

void ImportHookup::imported(const importer::InstallResult& result) {
    // The list is filled from the library, so the order counts: register the data, select the
    // book, show it, and only then search the rows.
    stopPreview();
    media_.registerDataFile(result.dataFile);
    model_.selectList(2, result.bookList);
    BookListScreen* screen = window_.startScreen();
    screen->ShowBookList();
    const std::int32_t first = result.entries.empty() ? 0 : result.entries.front().lessonId;
    const auto& rows = model_.books.rows;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].lessonId == first && rows[r].libraryIndex > 0) {
            // openRow counts from 1, so the match at index 0 opens row 1.
            screen->openRow(static_cast<int>(r) + 1);
            return;
        }
    logWarning("the imported lesson is not in the library: ", result.dataFile.string());
    if (window_.showMessage) window_.showMessage(QStringLiteral("课程已导入“我的素材”，但无法打开。"));
}

}  // namespace zelk
