/*
 * Joins the window and the model to the conversion object, which does the decoding. The conversion
 * object works through pointers to the model's own library and book rows, so results need no
 * copying back, only a repaint of the start screen's grid. Requests go straight through to it;
 * results return as callbacks or the conversionFinished signal. The model must therefore outlive
 * this object, and the destructor has to wind the conversion down before its callbacks lose their
 * target.
 */
#include "app/MediaHookup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>

#include "app/ClientModel.h"
#include "app/MainWindow.h"
#include "audio/MediaConversion.h"
#include "audio/Mp3PlayerThread.h"
#include "audio/Mp3Player.h"
#include "common/Files.h"
#include "common/Log.h"
#include "library/screens/BookListScreen.h"

namespace zelk {

MediaHookup::MediaHookup(MainWindow& window, ClientModel& model, QObject* parent)
    : QObject(parent), window_(window), model_(model) {
    showStartFailure = [this](const std::string& text) {
        QMessageBox::critical(&window_, QApplication::applicationDisplayName(), QString::fromStdString(text),
                              QMessageBox::Ok);
    };
    // The reporter looks up showStartFailure at each failure, so a function assigned later
    // replaces the box, and an empty one keeps failures quiet.
    setXaudioStartFailureReporter([this](const std::string& text) {
        if (showStartFailure) showStartFailure(text);
    });

    ConversionContext context;
    context.appDir = model_.appDir;
    context.library = &model_.library;
    context.rows = &model_.books.rows;
    // A row now showing a lesson of the library (or its converting state).
    context.rowChanged = [this](std::int32_t, int) { repaintGrid(); };
    conversion_ = std::make_unique<Mp3PlayerThread>(std::move(context));
    connect(conversion_.get(), &Mp3PlayerThread::conversionFinished, this, [this](const QString& file, int added) {
        logInfo("converted ", file.toStdString(), ": ", added, " lessons added");
        repaintGrid();
    });
}

MediaHookup::~MediaHookup() {
    // A package still decoding would be deleted with the window; the bundled
    // library's packed form is the only copy of it, so the decoder gets the
    // few moments it needs.
    QElapsedTimer waited;
    waited.start();
    // Events are processed while waiting so that queued work can still arrive and the count can
    // fall. With exitWaitMs at 10000 the loop gives up after about ten seconds, even if a
    // conversion is still running.
    while (conversion_->ConversionsRunning() > 0 && waited.elapsed() < exitWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    conversion_.reset();
    // The earlier reporter captured this object; the replacement captures nothing and stays usable
    // after it is gone.
    setXaudioStartFailureReporter([](const std::string& text) { logError(text); });
}

void MediaHookup::repaintGrid() {
    if (BookListScreen* screen = window_.startScreen()) screen->grid()->update();
}

void MediaHookup::unpackDefaultLibrary() { conversion_->ConvertDefaultLibrary(); }

void MediaHookup::convertPackage(const std::filesystem::path& package) {
    conversion_->ConvertPackage(package, [this] { repaintGrid(); });
}

void MediaHookup::registerDataFile(const std::filesystem::path& dataFile) {
    // A negative result is only logged; the grid is repainted either way.
    if (RegisterDataFile(dataFile, conversion_->Context()) < 0)
        logWarning("lesson file added without readable lessons: ", dataFile.string());
    repaintGrid();
}

// Needs the window's intro panel to exist, while the label in it is optional. Pictures arrive
// through showPicture; the end comes back through the last callback to the window's endIntro.
void MediaHookup::playIntro() {
    QWidget* panel = window_.introPanel();
    auto* label = panel->findChild<QLabel*>(QStringLiteral("Image_Intro"));
    IntroView view;
    view.showPicture = [this, panel, label](const QImage& picture) {
        if (label) {
            if (picture.isNull()) {
                label->clear();
                label->resize(0, 0);
            } else {
                label->setPixmap(QPixmap::fromImage(picture));
                label->adjustSize();
            }
            label->setCursor(Qt::PointingHandCursor);
        }
        panel->setGeometry(window_.rect());
        // Centring relies on the label's size set just above: a window 1920 wide and a label 800
        // wide give x = 560. A null picture leaves a label of size zero.
        if (label) label->move((window_.width() - label->width()) / 2, (window_.height() - label->height()) / 2);
        panel->setCursor(Qt::PointingHandCursor);
        panel->show();
        panel->raise();
    };
    view.panelVisible = [panel] { return panel->isVisible(); };
    // The window hides the panel itself at the end handler (endIntro).
    view.hidePanel = [] {};
    conversion_->PlayIntro(model_.appDir.path("lib/DefaultTitle.zelk"), model_.appDir.path("temp/A$.zelk"),
                           std::move(view), [this] { window_.endIntro(); });
}

bool MediaHookup::introRunning() const { return conversion_->IntroRunning(); }

void MediaHookup::endIntro() { conversion_->EndIntro(); }

void MediaHookup::playFile(const std::filesystem::path& mp3) { conversion_->PlayFile(mp3); }

void MediaHookup::stopPlayer() { conversion_->StopPlayer(); }

bool MediaHookup::playerPlaying() const { return conversion_->FilePlaying(); }

}  // namespace zelk
