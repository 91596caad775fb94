/*
 * Runs the main window of the learning program: it builds the child widgets, places them for the
 * screen size, switches between book list and study screens, and opens, saves and closes lessons.
 * User actions arrive as signals or through the application-wide event filter; most change state_
 * and model_ first and then have the panels and the ModeHookup engine follow. state_.PracticeMode
 * says which screen is current and state_.CurrentLesson which lesson is open, counted from 1 with
 * 0 for none. Leaving a screen must come before PracticeMode changes, and saving before
 * closeLesson. media_, review_ and several callables may be absent and are tested before most
 * uses.
 */
#include "app/MainWindow.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "app/ClientModel.h"
#include "app/DialogTexts.h"
#include "app/HintBalloon.h"
#include "app/InstanceChannel.h"
#include "app/MediaHookup.h"
#include "app/ModeHookup.h"
#include "app/StudyPanel.h"
#include "app/ScoreStrip.h"
#include "app/ToolPanel.h"
#include "app/StudyKeyDispatch.h"
#include "app/VoicePort.h"
#include "common/Files.h"
#include "common/Gbk.h"
#include "common/Log.h"
#include "common/WindowMessage.h"
#include "controls/SkinPainter.h"
#include "controls/SkinButton.h"
#include "controls/SkinScrollBar.h"
#include "import/window/ReviewListWindow.h"
#include "library/LessonLibrary.h"
#include "library/NamedFile.h"
#include "library/screens/BookListScreen.h"
#include "library/screens/MyBooksBox.h"
#include "platform/WaveDevice.h"
#include "textdisplay/DictPanel.h"

namespace zelk {

namespace {

// Milliseconds, indexed by timer number. Numbers start at 1, so entry 0 only fills the gap and
// buildTimers never reads it.
constexpr int kTimerIntervals[13] = {0, 20, 20, 20, 2000, 500, 2000, 20, 10, 100, 20000, 500, 3000};
constexpr int kCompactAbove = 100;  // discarded recordings before the store is worth compacting

}  // namespace

// Centres an 800-pixel-wide area on the screen and derives each part from its corner. For
// 1024x768: left = 112, top = 0, and the study area starts at (317, 134). The parts meet without
// gaps: 205 + 595 = 800 across, 90 + 44 = 134 from score strip to study area, and 134 + 634 = 768
// down (134 + 466 = 600 in the low layout).
ShellLayout shellLayoutFor(QSize screen) {
    ShellLayout l;
    // A height of exactly 768 already gets the tall layout; 767 gets the 600-pixel one.
    l.tall = screen.height() > 767;
    const int mainHeight = l.tall ? 768 : 600;
    // Halves of the differences, rounded toward zero.
    const int left = (screen.width() - 800) / 2;
    // On a screen smaller than the area the offsets turn negative, so the edges are cut evenly:
    // 640x480 gives left = -80 and top = -60.
    const int top = (screen.height() - mainHeight) / 2;
    l.main = QRect(left, top, 800, mainHeight);
    l.study = QRect(left + 205, top + 134, 595, l.tall ? 634 : 466);
    l.tool = QRect(left, top + 90, 205, l.tall ? 678 : 510);
    l.score = QRect(l.study.left(), l.tool.top(), 595, 44);
    // Only the corner of this rectangle and of the upload one is used, hence the zero sizes;
    // layoutForScreen supplies the box size and the balloon has its own.
    l.hint = QRect(l.study.left() + 130, l.study.top() + 230, 0, 0);
    l.upload = QRect(left + 204, top + 113, 0, 0);
    return l;
}

// Builds everything hidden or provisional; the work that needs a visible window waits for
// firstActivation. The order matters: the panels and timers must exist before the connections use
// them, and the mode hookup and key dispatch come last because they are handed this window.
// Children get this as parent, so Qt deletes them.
MainWindow::MainWindow(ClientModel& model, VoicePort& voice, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), model_(model), voice_(voice) {
    setObjectName(QStringLiteral("Form1"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    // Creation: the hook first, so no message reaches a component unseen.
    qApp->installEventFilter(this);
    installDialogTexts();  // Qt's own dialog buttons in Chinese
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    state_.PracticeMode = ModeStartScreen;
    char version[16];
    std::snprintf(version, sizeof version, "%.5f", kClientVersion);
    model_.writeSetting("zelkClient", version);

    // The learner's remembered display choices of screens 1..8.
    for (int m = 1; m <= 8; ++m) {
        // Screens count from 1 but the settings rows from 0, so screen 8 reads row 7.
        // saveLearnerFiles writes the same rows back.
        state_.ModeEnglish[m] = model_.settings.modeDisplayFlags[m - 1][0] != 0;
        state_.ModeChinese[m] = model_.settings.modeDisplayFlags[m - 1][1] != 0;
    }
    state_.DiscardedRecordingCount = model_.settings.discardedRecordingCount;

    main_ = new BookListScreen(model_.appDir, model_.books, model_.library, model_.settings.mediaServer, this);
    main_->myBooks()->setWordTable(&model_.words.table);
    // A switch in the word bank is the learner's data: kept at once, not only at closing.
    connect(main_->myBooks(), &MyBooksBox::wordBankChanged, this, [this] {
        if (!model_.saveWordRecords()) logWarning("word records not saved");
    });
    tool_ = new ToolPanel(this);
    score_ = new ScoreStrip(this);
    // Slot 0 of panels_ gets no panel, so loops over the whole array have to test for null.
    for (int mode = 1; mode <= kStudyModes; ++mode) {
        panels_[mode] = new StudyPanel(mode, this);
        panels_[mode]->hide();
    }
    tool_->hide();
    score_->hide();
    dict_ = new DictPanel(&model_.dictionary, this);
    login_ = new QWidget(this);
    login_->setObjectName(QStringLiteral("Panel_LogIn"));
    upload_ = new QWidget(this);
    upload_->setObjectName(QStringLiteral("Panel_Upload"));
    // The cast gives the braced list one element type; DictPanel* next to QWidget* would not
    // compile.
    for (QWidget* w : {static_cast<QWidget*>(dict_), login_, upload_}) w->hide();
    return_ = new SkinButton(this);
    return_->setObjectName(QStringLiteral("StiButton_Return"));
    skin::applyButtonSkin(*return_, "StiButton_Return");
    return_->setActiveLight(true);
    return_->hide();
    edit1_ = new QLineEdit(this);
    edit1_->setObjectName(QStringLiteral("Edit1"));
    edit1_->setGeometry(-100, -100, 10, 10);  // hidden, but able to take the focus
    hint_ = new HintBalloon(this);
    hint_->hide();
    intro_ = new QWidget(this);
    intro_->setObjectName(QStringLiteral("Panel1"));
    intro_->setAutoFillBackground(true);
    intro_->setPalette(pal);
    auto* introImage = new QLabel(intro_);
    introImage->setObjectName(QStringLiteral("Image_Intro"));
    intro_->installEventFilter(this);
    introImage->installEventFilter(this);
    intro_->hide();

    buildTimers();

    // The index must be in state_ before the call, because EnterLesson takes no argument and reads
    // the lesson from there.
    connect(main_, &BookListScreen::enterLessonRequested, this, [this](int index) {
        edit1_->setFocus();
        state_.CurrentLesson = index;
        EnterLesson();
    });
    connect(main_, &BookListScreen::exitRequested, this, &QWidget::close);
    connect(main_, &BookListScreen::minimiseRequested, this, &QWidget::showMinimized);
    connect(main_, &BookListScreen::cheatDoubleClicked, this, &MainWindow::openLessonFromCheat);
    connect(main_, &BookListScreen::loginHideRequested, this, [this] { login_->hide(); });
    connect(main_, &BookListScreen::myBookListChosen, this, [this](const QString& path) {
        model_.selectList(2, fs::path(path.toStdString()));
        main_->ShowBookList();
    });
    connect(tool_, &ToolPanel::screenRequested, this, &MainWindow::ShowStudyScreen);
    connect(tool_, &ToolPanel::listRequested, this, &MainWindow::ReturnToBookList);
    connect(tool_, &ToolPanel::settingsRequested, this, &MainWindow::openSettings);
    connect(return_, &SkinButton::clicked, this, &MainWindow::ReturnToBookList);
    // The picture is a label and has no click signal, so eventFilter recognises a press on it by
    // its object name.
    if (auto* ret = panels_[ModePlayback]->findChild<QLabel*>(QStringLiteral("ImgReturn_1"))) ret->installEventFilter(this);
    // The time the balloon stays up counts from the end of its slide, not from its start.
    connect(hint_, &HintBalloon::slideDone, this, [this] { timer(WindowTimer::HintHide)->start(); });
    connect(hint_->exportButton(), &QPushButton::clicked, this, &MainWindow::exportTextFrames);
    // The choice goes into the settings, which saveLearnerFiles stores later; with hintsShown
    // false, DisplayHint returns at once.
    connect(hint_, &HintBalloon::closeClicked, this, [this](bool dontShow) {
        timer(WindowTimer::HintHide)->stop();
        hint_->hide();
        model_.settings.hintsShown = !dontShow;
    });

    // Dialogs go through these three callables, so they can be replaced without touching the
    // callers. message and askCompaction also accept an empty one: nothing is shown, and the
    // question counts as refused.
    showMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    askQuestion = [this](const QString& title, const QString& text) {
        return QMessageBox::question(this, title, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    askYesNo = [this](const QString& title, const QString& text) {
        return QMessageBox::question(this, title.isEmpty() ? windowTitle() : title, text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    // A provisional layout, so that every widget has a valid place before the real screen size is
    // known; firstActivation lays out again.
    layoutForScreen(QSize(800, 600));
    modes_ = new ModeHookup(*this, model_);
    keys_ = new StudyKeyDispatch(*this, model_.appDir);
}

// The filter goes first, so that no event reaches eventFilter while the objects it uses are being
// destroyed. The two helpers are deleted by hand because they must go before the child widgets,
// which QWidget's destructor deletes later.
MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    delete keys_;  // its filter acts on the screens
    delete modes_;  // before the members its hook and screens point at
}

// Creates timers 1 to kWindowTimers, so that timer() can index by number. All repeat until stopped
// except the four made single-shot below. Only the advert timer starts here; the others wait for
// the code that needs them.
void MainWindow::buildTimers() {
    for (int n = 1; n <= kWindowTimers; ++n) {
        auto* t = new QTimer(this);
        t->setObjectName(QStringLiteral("Timer%1").arg(n));
        t->setInterval(kTimerIntervals[n]);
        timers_[n] = t;
    }
    for (WindowTimer t : {WindowTimer::StepPause, WindowTimer::WordNext, WindowTimer::ChartRedraw, WindowTimer::HintHide})
        timer(t)->setSingleShot(true);
    connect(timer(WindowTimer::WordNext), &QTimer::timeout, this, [this] {
        // Emitting clicked runs the same handlers as a press by the learner. It does not look at
        // whether the button is enabled.
        if (auto* b = panels_[ModeWords]->control(StudyControl::NextWord)) emit b->clicked();
    });
    connect(timer(WindowTimer::TempFileCleanup), &QTimer::timeout, this, [this] {
        // Repeats until removeFile reports success, so a file that cannot be deleted at first is
        // tried again at each tick. endIntro starts this timer.
        const fs::path f = model_.appDir.path("temp/A$.zelk");
        if (removeFile(f)) timer(WindowTimer::TempFileCleanup)->stop();
    });
    connect(timer(WindowTimer::HintHide), &QTimer::timeout, this, &MainWindow::hideHint);
    connect(timer(WindowTimer::AdvertScroll), &QTimer::timeout, main_, &BookListScreen::stepAdText);
    timer(WindowTimer::AdvertScroll)->start();
    introWait_ = new QTimer(this);
    introWait_->setSingleShot(true);
    // 100 * 30 = 3000 ms, so the intro picture stays three seconds unless a click ends it sooner.
    introWait_->setInterval(100 * 30);
    connect(introWait_, &QTimer::timeout, this, &MainWindow::endIntro);
}

QTimer* MainWindow::timer(WindowTimer t) const { return timers_[static_cast<std::size_t>(timerNumber(t))]; }

// Returns null for the start screen or any number out of range, so callers may pass PracticeMode
// unchecked but must test the result.
StudyPanel* MainWindow::studyPanel(int mode) const { return mode >= 1 && mode <= kStudyModes ? panels_[mode] : nullptr; }

void MainWindow::message(const char* utf8) {
    if (showMessage) showMessage(QString::fromUtf8(utf8));
}

// ---- Window life ------------------------------------------------------------------------

void MainWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Later showings stop here, for instance when exportTextFrames hides the window and shows it
    // again; intro and start-up work must not run twice.
    if (activated_) return;
    // Showing: no intro once the learner has opened a book list before.
    if (fileExists(model_.appDir.path("Lib/CurrentList.zelk"))) intro_->hide();
    else showIntro();
    firstActivation();
}

// Start-up may be triggered by the first showing or by the first activation, whichever comes
// first; activated_ lets only one of them through.
void MainWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !activated_) firstActivation();
}

// One-time start-up in a fixed order: audio, book list, layout for the real screen, start
// argument, instance channel, first hint and last the collected notices. Notices come at the end
// so that their dialogs appear over a finished window.
void MainWindow::firstActivation() {
    if (activated_) return;
    // Set before any work, because a dialog opened further down can change the activation and
    // bring changeEvent back here.
    activated_ = true;
    setWindowTitle(QString::fromStdString(mainWindowCaption()));
    if (!voice_.created()) {
        fs::path dataFile;
        // The voice port is created with a data file even when the library has none; a copy of the
        // noise file then takes that place.
        if (model_.library.dataFiles.empty()) {
            copyFile(model_.appDir.path("lib/noise.zelk"), model_.appDir.path("lib/noise.zels"));
            dataFile = model_.appDir.path("lib/noise.zels");
        } else {
            dataFile = resolveDataFile(model_.appDir, model_.library.dataFiles.front());
        }
        voice_.create(model_.appDir.path("User/user.zelk"), dataFile, model_.appDir.path("noise/noise.zelk"));
        voice_.setDetection(model_.settings.detectionThreshold(), model_.settings.detectionSilenceTenths());
        // Only queued here; the loop at the end of this function shows it.
        if (!voice_.recorderReady()) model_.startNotices.push_back(kMsgRecorderInitError);
    }
    // Tells Qt that paintEvent covers the whole window, so nothing is erased beforehand.
    // paintEvent must therefore go on filling all of rect(), or old pixels would remain.
    setAttribute(Qt::WA_OpaquePaintEvent);

    if (startArgument.kind == ArgumentKind::File) openStartFile(fs::path(startArgument.value));
    else model_.selectList(0);
    // A valid override wins; otherwise the real screen counts, and 800x600 stands in when the
    // window has no screen.
    QSize screenSize = screenSizeOverride;
    if (!screenSize.isValid()) screenSize = screen() ? screen()->geometry().size() : QSize(800, 600);
    layoutForScreen(screenSize);
    main_->ShowBookList();
    emit bookListShown();

    main_->setUserName(model_.signIn.signedIn() ? QString::fromStdString(gbkToUtf8(model_.signIn.memberName))
                                                : QStringLiteral("未登录"));
    main_->setVersionText(QString::number(kClientVersion, 'f', 2));
    tool_->noise()->setPosition(9);
    tool_->speed()->setPosition(5);

    // The advertisement request needs its temporary file; without it the
    // start-up links are skipped as well.
    const fs::path ad = model_.appDir.path("Download/ad.jpg$");
    if (writeFile(ad, Bytes{})) {
        // Unpacking is attempted only while the plain library file is absent and the packed one is
        // there, so an existing library is left alone.
        if (!fileExists(model_.appDir.path("lib/Default.zelk")) && fileExists(model_.appDir.path("lib/Default.zelkm"))) {
            if (media_) media_->unpackDefaultLibrary();
            else logWarning("lib/Default.zelkm present but no media conversion to unpack it");
        }
        std::string link;
        // Decides whether ProcessLink also looks for a content id: yes for a link given at the
        // start, no for one stored in the settings. A start with a file leaves link empty, so
        // nothing is processed.
        bool parse = false;
        if (startArgument.kind == ArgumentKind::None) {
            link = takeStoredLink([this](std::string_view k) { return model_.readSetting(k); },
                                  [this](std::string_view k, std::string_view v) { model_.writeSetting(k, v); });
        } else if (startArgument.kind == ArgumentKind::Link) {
            link = linkToHttp(startArgument.value);
            parse = true;
        }
        if (!link.empty()) ProcessLink(link, parse);
    }
    // From now on a second start finds this one.
    if (!instanceName.isEmpty()) {
        channel_ = new InstanceChannel(instanceName, this, this);
        channel_->listen();
    }
    // While the intro is up the first hint has to wait; endIntro then sets page 0 and shows it.
    if (!introShowing()) {
        state_.HintPage = 0;
        DisplayHint();
    }
    for (const std::string& notice : model_.startNotices) message(notice.c_str());
    model_.startNotices.clear();
}

// Opens the book list or lesson file the program was started with. The context points at the
// model's own library and list, so openNamedFile works on them directly. If it fails, the default
// list is selected, so the book list screen still has something to show.
void MainWindow::openStartFile(const fs::path& path) {
    NamedFileContext ctx;
    ctx.appDir = model_.appDir;
    ctx.library = &model_.library;
    ctx.list = &model_.books.list;
    ctx.env = model_.bookListEnv();
    ctx.convertLesson = [this](const fs::path& installed) { convertInstalledLesson(installed); };
    const NamedFileOutcome out = openNamedFile(ctx, true, path);
    if (out.ok) model_.selectList(2, fs::path(model_.books.list.path));
    else model_.selectList(0);
}

// Adds an installed lesson file to the library. The media conversion does it when present;
// otherwise the lessons are appended here.
void MainWindow::convertInstalledLesson(const fs::path& installed) {
    if (media_) {
        media_->registerDataFile(installed);
        return;
    }
    // The index is taken before the push, so it equals the place the path will get: with 3 files
    // it is 3, and the path becomes dataFiles[3]. The path is added only when appending succeeds,
    // which keeps lessons and files in step.
    const auto index = static_cast<std::uint16_t>(model_.library.dataFiles.size());
    if (appendDataFileLessons(model_.library, installed, index, 1) >= 0)
        model_.library.dataFiles.push_back(installed.string());
}

// Applies one layout to all children and keeps it in layout_, which loadBackgrounds, endIntro and
// DisplayHint's placing rely on. Runs once with 800x600 in the constructor and once with the real
// size, so it must stay repeatable.
void MainWindow::layoutForScreen(QSize screen) {
    layout_ = shellLayoutFor(screen);
    setGeometry(0, 0, screen.width(), screen.height());
    loadBackgrounds(layout_.tall);
    main_->applyLayout(layout_.tall);
    main_->setGeometry(layout_.main);
    tool_->applyLayout(layout_.tall);
    tool_->move(layout_.tool.topLeft());
    score_->move(layout_.score.topLeft());
    for (int mode = 1; mode <= kStudyModes; ++mode) {
        panels_[mode]->applyLayout(layout_.tall);
        panels_[mode]->move(layout_.study.topLeft());
    }
    hint_->move(layout_.hint.topLeft());
    // The login and upload boxes share one place and size.
    login_->setGeometry(layout_.upload.left(), layout_.upload.top(), 392, 300);
    upload_->setGeometry(layout_.upload.left(), layout_.upload.top(), 392, 300);
    // Keeps the button's top 55 pixels above the lower edge in both layouts: 768 - 713 and 600 -
    // 545.
    return_->move(layout_.main.left() + 680, layout_.main.top() + (layout_.tall ? 713 : 545));
    intro_->setGeometry(rect());
}

// Fills the four backgrounds in the order of kinds, which is also the picture order in the pack:
// picture k for the low layout, k + PackTallLayout for the tall one. The first three go straight
// to their panels; the fourth is only kept in backgrounds_.
void MainWindow::loadBackgrounds(bool tall) {
    const skin::Background kinds[4] = {skin::Background::StartScreen, skin::Background::ToolPanel,
                                       skin::Background::StudyScreen, skin::Background::MonitorDialog};
    for (int k = 0; k < 4; ++k) {
        QImage img;
        const QSize want = skin::backgroundSize(kinds[k], tall);
        // The pack's pictures when it has them at the size the layout needs; else our own.
        if (!model_.pack.loadPicture(k + (tall ? PackTallLayout : 0), img) || img.size() != want)
            img = skin::paintBackground(kinds[k], tall, devicePixelRatioF());
        backgrounds_[k] = img;
    }
    main_->setBackground(backgrounds_[0]);
    tool_->setBackground(backgrounds_[1]);
    for (int mode = 1; mode <= kStudyModes; ++mode) panels_[mode]->setBackground(backgrounds_[2]);
}

void MainWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

namespace {

// Boxes, lists and sliders keep the wheel for their own scrolling.
bool scrollsItself(const QWidget* w, const QWidget* window) {
    // Climbs from the widget under the pointer, because the wheel often hits an inner part such as
    // a list's viewport, whose parent is the scrolling widget. The window itself is not tested.
    for (; w && w != window; w = w->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
            qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSlider*>(w))
            return true;
    return false;
}

}  // namespace

// Turns wheel movement into text steps and returns true when the event is used up. The filter sees
// the whole application, so events over other windows are turned away, as are those with no study
// screen or over a widget that scrolls itself.
bool MainWindow::wheel(QWidget* over, const QWheelEvent& e) {
    if (!modes_ || state_.PracticeMode < 1 || over->window() != this || scrollsItself(over, this)) return false;
    constexpr int kNotch = 120, kStepsPerNotch = 3;  // a notch scrolls 36 pixels of text
    // Fine wheels and touchpads send less than a notch at a time, so the rest is carried over: 50,
    // 50, 50 adds up to 150, which gives one notch and leaves 30. Division rounds toward zero, so
    // -150 likewise gives -1 and leaves -30.
    wheelRemainder_ += e.angleDelta().y();
    const int notches = wheelRemainder_ / kNotch;
    wheelRemainder_ -= notches * kNotch;
    // Qt counts a turn away from the user as positive; the engine gets the opposite sign, so one
    // such notch becomes -3 steps.
    if (notches != 0) modes_->engine().wheel(-notches * kStepsPerNotch);
    return true;
}

// ---- Intro -----------------------------------------------------------------------------

void MainWindow::showIntro() {
    if (media_) {
        // The conversion window shows the picture and plays the sound; its end handler comes back to endIntro.
        media_->playIntro();
        return;
    }
    introPicture_ = QImage();
    model_.pack.loadPicture(PackIntroPicture, introPicture_);
    model_.pack.copyToFile(PackIntroSound, model_.appDir.path("temp/A$.zelk"));
    auto* label = intro_->findChild<QLabel*>(QStringLiteral("Image_Intro"));
    if (!introPicture_.isNull()) {
        label->setPixmap(QPixmap::fromImage(introPicture_));
        label->adjustSize();
    } else {
        // Without a picture the label is emptied and shrunk, so that nothing from before stays on
        // the black panel.
        label->clear();
        label->resize(0, 0);
    }
    intro_->setGeometry(rect());
    // Needs the label's final size, so it comes after adjustSize or resize.
    label->move((width() - label->width()) / 2, (height() - label->height()) / 2);
    intro_->show();
    intro_->raise();
    // The sound needs the media player; the wait after it starts at once.
    if (!introPicture_.isNull()) introWait_->start();
}

bool MainWindow::introShowing() const { return intro_->isVisible(); }

// Reached by a click, by the wait timer and by the media conversion, possibly more than once. The
// visibility test lets only the first call do the work. It then shows the first hint, which
// firstActivation left out while the intro was up.
void MainWindow::endIntro() {
    if (media_ && media_->introRunning()) {
        media_->endIntro();  // frees the player, then calls this again
        return;
    }
    if (!intro_->isVisible()) return;
    introWait_->stop();
    // The result is not looked at here; the cleanup timer started below keeps trying until the
    // file is gone.
    removeFile(model_.appDir.path("temp/A$.zelk"));
    intro_->hide();
    timer(WindowTimer::TempFileCleanup)->start();
    loadBackgrounds(layout_.tall);
    state_.HintPage = 0;
    DisplayHint();
}

// ---- The hook --------------------------------------------------------------------------

// A take the recorder could not save (a full disk) is told once, after the
// screen has handled the take's end; takes failing one after another are
// not told again until one is saved.
void MainWindow::tellTakeSaveFailure() {
    const std::string text = voice_.takeSaveFailure();
    if (text.empty() || takeFailureTold_) {
        // One assignment serves both cases: an empty text clears the flag, so the next failure is
        // told again, while a repeated failure leaves it set.
        takeFailureTold_ = !text.empty();
        return;
    }
    takeFailureTold_ = true;
    // The text is captured by value, because the local string is gone when the timer fires.
    QTimer::singleShot(0, this, [this, text] { message(text.c_str()); });
}

// Installed on the application, so it sees events for every object and has to check watched
// itself. Returning true swallows an event; false or the base call lets it go on to its receiver.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == WindowMessageEvent::eventType()) {
        const auto* m = static_cast<const WindowMessageEvent*>(event);
        // Handled only when this window is the receiver, and swallowed. All other window messages
        // go out as modeMessage and still reach their own receiver.
        if (m->number() == HandOffMessage && watched == this) {
            onHandOffMessage(m->wParam(), static_cast<HandOffKind>(m->lParam()));
            return true;
        }
        emit modeMessage(*m);
        if (m->number() == RecordDoneMessage) tellTakeSaveFailure();
        return false;
    }
    // The wheel anywhere on the window scrolls the text or paper of the screen.
    if (event->type() == QEvent::Wheel)
        if (auto* w = qobject_cast<QWidget*>(watched); w && wheel(w, *static_cast<QWheelEvent*>(event))) return true;
    // Once the pointer is over a study screen it has left the tool panel, so hover lights still on
    // there are switched off.
    if (event->type() == QEvent::MouseMove && tool_->isVisible())
        if (auto* w = qobject_cast<QWidget*>(watched); w && isStudyWidget(w)) tool_->resetHoverLights();
    // Presses on the intro or the return picture are swallowed. A press on a study screen only
    // closes the floating boxes and then still reaches the widget under it.
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == intro_ || (watched && watched->parent() == intro_)) {
            endIntro();
            return true;
        }
        if (watched && watched->objectName() == QLatin1String("ImgReturn_1")) {
            ReturnFromPicture();
            return true;
        }
        // A press on a study screen hides the dictionary balloon and the boxes.
        if (auto* w = qobject_cast<QWidget*>(watched); w && isStudyWidget(w)) closeFloatingPanels();
    }
    return QWidget::eventFilter(watched, event);
}

// Writes the lesson's text as pictures. The window is hidden during the run and must be shown
// again on both outcomes, so show() stands before the error test.
void MainWindow::exportTextFrames() {
    if (!modes_ || state_.CurrentLesson == 0) {
        message("请先打开一课课文，再输出图片。");
        return;
    }
    hide();
    std::string error;
    const int frames = modes_->exportTextFrames(error);
    show();
    if (!error.empty()) {
        logWarning("frame export: " + error);
        message("输出图片失败：无法写入 export 文件夹。");
    } else {
        showMessage(QStringLiteral("已输出 %1 幅图片到 export 文件夹。").arg(frames));
    }
}

bool MainWindow::isStudyWidget(const QWidget* w) const {
    for (int mode = 1; mode <= kStudyModes; ++mode)
        if (w == panels_[mode] || panels_[mode]->isAncestorOf(w)) return true;
    return false;
}

void MainWindow::closeFloatingPanels() {
    // The dictionary balloon may be the text display's own panel of that name.
    for (QWidget* d : findChildren<QWidget*>(QStringLiteral("PanelDict"))) d->hide();
    login_->hide();
    // The signal belongs to closing an open box, so it is sent only if the box was visible, and
    // before it is hidden so that receivers still find it open.
    if (!upload_->isVisible()) return;
    emit uploadBoxClosing();
    upload_->hide();
}

// ---- Switching screens -----------------------------------------------------------------

bool MainWindow::firstSentenceHasChinese() const {
    // The first sentence stands for the whole lesson. ResetScreens, initScreenState and
    // refreshScreenButtons all rely on this one test, so their views of the lesson agree.
    return !model_.lesson.sentences.empty() && model_.lesson.sentences.front().chineseText >= 1;
}

// A screen may have one button for normal lessons and another for songs; both are kept alike so
// that it does not matter which one is displayed. The current screen's button is disabled but lit.
void MainWindow::setScreenButtons(int mode, bool enabled, bool lit) {
    const ToolPanel::ScreenSwitch& s = tool_->screenSwitch(mode);
    for (SkinButton* b : {s.normal, s.song})
        if (b) {
            b->setEnabled(enabled);
            b->setActiveLight(lit);
        }
}

// The panel sets its buttons from state_ first and the engine follows, so where both touch a light
// the engine has the last word.
void MainWindow::refreshScreenButtons(int mode) {
    if (mode >= 1 && mode <= kStudyModes) panels_[mode]->refreshButtons(state_, firstSentenceHasChinese());
    if (modes_) modes_->engine().refreshLights(mode);
}

// Stops playing, recording and timed steps but stays on the screen. The timers go first, so that
// no tick advances a run whose state is being cleared.
void MainWindow::StopCurrentRun() {
    for (WindowTimer t : {WindowTimer::PlaybackProgress, WindowTimer::SentenceProgress, WindowTimer::RolePlayProgress,
                          WindowTimer::StepPause})
        timer(t)->stop();
    state_.RunActive = false;
    state_.ModeState = kStoppedState;
    voice_.stopRecording();
    voice_.stopAll();
    const int mode = state_.PracticeMode;
    if (mode == ModePlayback) {
        // Playback returns to the start of its range and to the first sentence, so the next start
        // begins there.
        state_.PlayPosition = state_.PlayRangeStart;
        state_.SentenceCursor = 1;
    }
    if (mode == ModeFollowText) timer(WindowTimer::FollowTextProgress)->stop();
    if (mode >= ModeRolePlay && mode <= ModeRecite) state_.CurrentSentenceKey = -1;
    // The screen's own part: its play position, charts, hints and highlight.
    if (modes_) modes_->engine().stopRun(mode);
    if (mode >= 1 && mode <= kStudyModes) panels_[mode]->update();
    refreshScreenButtons(mode);
}

// Leaves the current screen and puts everything into a neutral state: panels hidden, timers
// stopped, all tool buttons enabled and lit. PracticeMode must still name the old screen here,
// since the display choices are stored under it; callers set the new mode afterwards.
void MainWindow::ResetScreens() {
    if (modes_) modes_->engine().leaveScreen();
    for (int i = 0; i < 2; ++i) {
        state_.ModeState = kStoppedState;
        voice_.stopRecording();
        voice_.stopAll();
    }
    const int mode = state_.PracticeMode;
    if (mode >= 1 && mode <= 8) {
        // Display.chinese is forced off for a lesson without Chinese, so it is stored only when
        // the lesson has some. Otherwise opening such a lesson would wipe out the learner's choice
        // for all others.
        state_.ModeEnglish[mode] = state_.Display.english;
        if (firstSentenceHasChinese()) state_.ModeChinese[mode] = state_.Display.chinese;
    }
    for (int m = 1; m <= kStudyModes; ++m) panels_[m]->hide();
    for (int m = ModeFollowSentence; m <= ModeRecite; ++m) panels_[m]->setBackground(backgrounds_[2]);
    for (WindowTimer t : {WindowTimer::PlaybackProgress, WindowTimer::SentenceProgress, WindowTimer::RolePlayProgress,
                          WindowTimer::StepPause, WindowTimer::AnswerClock, WindowTimer::FollowTextProgress})
        timer(t)->stop();
    for (auto* b : tool_->screenButtons()) {
        b->setEnabled(true);
        b->setActiveLight(true);
    }
    // The answer marks of screens 3 to 5 go.
    if (modes_) modes_->engine().resetScreens();
}

// Counterpart of ResetScreens: brings back the display choices of the new screen and rewinds
// cursor and play range to the whole lesson. Call it after PracticeMode has changed.
void MainWindow::initScreenState(int mode) {
    if (mode >= 1 && mode <= 8) {
        state_.Display.english = state_.ModeEnglish[mode];
        state_.Display.chinese = state_.ModeChinese[mode];
        if (!firstSentenceHasChinese()) state_.Display.chinese = false;
        // This screen shows exactly one language, so English follows from Chinese. It must come
        // after the test above: without Chinese in the lesson, chinese is false and English comes
        // on.
        if (mode == ModeListenPick) state_.Display.english = !state_.Display.chinese;
    }
    state_.Display.third = state_.Display.fourth = false;
    state_.RunActive = false;
    state_.SentenceCursor = 1;
    state_.CurrentSentenceKey = -1;
    const int index = state_.CurrentLesson;
    // With no lesson open the index is 0 and the play range stays as it was. Otherwise it runs
    // from start to start plus length: 5000 and 1200 give 5000 to 6200.
    if (index >= 1 && static_cast<std::size_t>(index) <= model_.library.lessons.size()) {
        const LessonRecord& r = model_.library.lessons[static_cast<std::size_t>(index) - 1].record;
        state_.PlayPosition = state_.PlayRangeStart = r.lessonStart;
        state_.PlayRangeEnd = r.lessonStart + r.lessonLength;
    }
}

// Switches to a study screen: leave the old one, set the mode, restore its choices, show the
// panel, and only then let the engine enter. An engine entering earlier would find the state of
// the screen before.
void MainWindow::ShowStudyScreen(int mode) {
    if (mode < 1 || mode > kStudyModes) return;
    // A lesson without role names has no role-play: its tab does nothing.
    if (mode == ModeRolePlay && model_.lesson.roleNames.empty()) return;
    ResetScreens();
    state_.PracticeMode = static_cast<std::uint8_t>(mode);
    setScreenButtons(mode, false, true);
    initScreenState(mode);
    StudyPanel* panel = panels_[mode];
    panel->show();
    // Only a screen with two button names has a separate song title, so being a song is not
    // enough.
    score_->showTitle(mode, tool_->arrangedKind() == LessonKind::Song && toolButtonNames(mode).size() == 2);
    // The last one raised lies on top, so the tool panel, score strip and return button end up
    // above the study panel.
    panel->raise();
    tool_->raise();
    score_->raise();
    if (return_->isVisible()) return_->raise();
    refreshScreenButtons(mode);
    state_.HintPage = static_cast<std::uint16_t>(mode);
    if (modes_) modes_->engine().enterScreen(mode);
    // Placed once the screen has shown what it shows on entering (the word
    // trainer's statistics), so that the balloon can keep clear of it.
    DisplayHint();
}

// ---- Entering and leaving a lesson -----------------------------------------------------

void MainWindow::arrangeToolPanelForLesson() {
    // Reads the table without a range check, so CurrentLesson must be valid; EnterLesson has made
    // sure of that before it calls this.
    const LessonRecord& r = model_.library.lessons[static_cast<std::size_t>(state_.CurrentLesson) - 1].record;
    const LessonKind kind = lessonKindOf(r);
    tool_->arrangeForLesson(kind, model_.books.hasWords);
    const bool song = kind == LessonKind::Song;
    for (int m = 1; m <= kStudyModes; ++m) panels_[m]->setSong(song);
    if (song)
        for (int m : {1, 2, 7, 8}) {
            // Writes into the per-screen choices, not into Display, so it takes effect when
            // initScreenState next loads one of these screens.
            state_.ModeEnglish[m] = true;
            state_.ModeChinese[m] = false;
        }
}

// Copies the current list into MyBook so that it stays available there. Two sources count: a
// downloaded list in temp and the default list in lib. Any other location is left alone, including
// lists already in MyBook. Names are compared without regard to case.
void MainWindow::keepBookListAmongMyBooks() {
    const fs::path current(model_.books.list.path);
    const std::string name = current.filename().string();
    const std::string parent = current.parent_path().filename().string();
    auto lower = [](std::string s) {
        // tolower is undefined for negative values, and bytes above 127 in a file name may be
        // negative as plain char; hence the cast.
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // 4 + 9 is "List" plus nine more characters, for example four digits and ".zelk" as in
    // List0042.zelk. Other names in temp are not taken for book lists.
    if (lower(parent) == "temp" && lower(name).rfind("list", 0) == 0 && name.size() == 4 + 9 && isPlainFileName(name)) {
        const fs::path target = model_.appDir.path("MyBook/" + name);
        // A copy of equal size is taken as the same list, and the copying is skipped.
        if (!(fileExists(target) && fileSizeOf(target) == fileSizeOf(current))) copyFile(current, target);
    } else if (lower(name) == "defaultlist.zelk" && lower(parent) == "lib") {
        const fs::path target = model_.appDir.path("MyBook/List" + listIdDigits(model_.books.list.listId) + ".zelk");
        if (!fileExists(target)) copyFile(current, target);
    }
}

// Gets the word file of the list into MyBook, trying the cheapest source first: the file already
// there, then a copy in temp, then fetchWordFile. Lists whose flag is not 1 have no such step.
void MainWindow::prepareWordFile() {
    const BookList& list = model_.books.list;
    if (list.wordFileFlag != 1) return;
    const std::string id = listIdDigits(list.listId);
    const fs::path w = model_.appDir.path("MyBook/Word" + id + ".zelk");
    // values[0] is compared as the expected size, and 0 turns the check off. With 5000 expected
    // and 4200 on disk, the file is removed and obtained anew below.
    if (list.values[0] != 0 && fileExists(w) && fileSizeOf(w) != list.values[0]) removeFile(w);
    if (fileExists(w)) return;
    const fs::path temp = model_.appDir.path("temp/Word" + id + ".zelk");
    if (fileExists(temp)) copyFile(temp, w);
    else if (fetchWordFile) fetchWordFile(w);
}

void MainWindow::allocateRecordingSegments() {
    for (auto& s : model_.lessonStudy.sentences) {
        // The segments of a sentence are given out together, so a first one other than 0 means the
        // sentence already has its set. Recordings made earlier thus keep their segments.
        if (s.segments[0] != 0) continue;
        for (auto& seg : s.segments) seg = voice_.newSegment();
    }
}

// Loads the lesson in CurrentLesson and shows it on the playback screen, or on the mock test for a
// test paper. Loading comes first and can still be given up; after that come the study data, tool
// panel and scores, then the state, and last the panel and the engine.
void MainWindow::EnterLesson() {
    const int index = state_.CurrentLesson;
    if (index < 1 || static_cast<std::size_t>(index) > model_.library.lessons.size()) return;
    LessonTableEntry& entry = model_.library.lessons[static_cast<std::size_t>(index) - 1];
    // An index beyond the file table gives an empty path instead of an access out of range; the
    // result of loadLesson then decides.
    const fs::path file = entry.fileIndex < model_.library.dataFiles.size()
                              ? resolveDataFile(model_.appDir, model_.library.dataFiles[entry.fileIndex])
                              : fs::path();
    std::string why;
    bool loaded;
    if (!file.empty() && voice_.lessonAudio() == file) {
        // When the lesson lies in the file already open for audio, that file is closed during the
        // load and opened again even if loading fails, so the voice port keeps its audio.
        voice_.closeLessonAudio();
        loaded = loadLesson(model_.library, model_.appDir, index, model_.lesson, &why);
        voice_.openLessonAudio(file);
    } else {
        loaded = loadLesson(model_.library, model_.appDir, index, model_.lesson, &why);
        if (loaded) voice_.openLessonAudio(file);
    }
    if (!loaded) {
        // Back to "no lesson", so that later code does not treat a failed index as an open lesson.
        state_.CurrentLesson = 0;
        message(why.empty() ? kOpenDataFileFailed : why.c_str());
        return;
    }
    // A problem with the study data is reported, but the lesson still opens.
    if (auto m = model_.studyFile.LoadLessonStudy(model_.library, model_.lesson, model_.lessonStudy); !m.empty())
        message(m.c_str());
    if (modes_) modes_->engine().lessonEntered();
    keepBookListAmongMyBooks();
    prepareWordFile();
    model_.words.range = entry.record.lessonId;

    arrangeToolPanelForLesson();
    for (int m = 1; m <= kStudyModes; ++m) panels_[m]->hide();
    for (auto* b : tool_->screenButtons()) b->setEnabled(true);
    tool_->listButton()->setActiveLight(true);
    tool_->settingsButton()->setActiveLight(true);

    score_->setScores(entry.study);
    ResetScreens();
    state_.PracticeMode = ModePlayback;
    // A picture lesson shows one language at most on these two screens; with both chosen, Chinese
    // gives way. Must precede initScreenState, which copies the choices into Display.
    if (model_.lesson.pictureLesson)
        for (int m : {ModePlayback, ModeRolePlay})
            if (state_.ModeEnglish[m] && state_.ModeChinese[m]) state_.ModeChinese[m] = false;
    initScreenState(ModePlayback);

    // Resume at the first sentence that has text in the English pane.
    const auto& sentences = model_.lesson.sentences;
    // Sentences count from 1, so a stored 0 becomes 1. The loop passes over sentences without an
    // English run or of kind 16 and above: starting at 3, with 3 and 4 empty, it stops at 5. If
    // none fits, the result is one past the last, such as 11 for ten sentences.
    int resume = std::max<int>(1, entry.study.resumeSentence);
    while (resume <= static_cast<int>(sentences.size())) {
        const auto k = static_cast<std::size_t>(resume) - 1;
        const std::uint16_t firstRun = k < model_.lessonStudy.sentences.size() ? model_.lessonStudy.sentences[k].firstRunEnglish : 0;
        if (firstRun != 0 && sentences[k].kind < 16) break;
        ++resume;
    }
    state_.ResumeSentence = resume;

    // The panels receive addresses of the table entry and of the model's lesson, not copies made
    // here; closeLesson passes null when the lesson ends.
    for (StudyPanel* p : panels_)
        if (p) p->setLesson(&entry.record, &model_.lesson);
    setScreenButtons(ModePlayback, false, true);
    StudyPanel* panel = panels_[ModePlayback];
    panel->show();
    score_->showTitle(ModePlayback, tool_->arrangedKind() == LessonKind::Song);
    panel->raise();
    refreshScreenButtons(ModePlayback);
    // Nothing is playing yet. It follows refreshScreenButtons, which could otherwise enable the
    // button again.
    if (auto* stop = panel->control(StudyControl::Stop)) stop->setEnabled(false);
    if (modes_) modes_->engine().enterScreen(ModePlayback);
    tool_->show();
    score_->show();
    tool_->raise();
    score_->raise();
    tool_->noise()->setPosition(0);
    tool_->speed()->setPosition(0);

    allocateRecordingSegments();
    // The return button first: the balloon is placed clear of it.
    return_->show();
    return_->raise();
    state_.HintPage = ModePlayback;
    DisplayHint();
    processPendingMessages();

    // A test paper goes on to the mock test after playback has been fully set up. ShowStudyScreen
    // is not used here, so the steps of a switch are done by hand.
    if (entry.record.isTestPaper()) {
        // Playback's button was disabled as the current screen's; it has to be freed now that
        // another screen takes over.
        setScreenButtons(ModePlayback, true, true);
        setScreenButtons(ModeMockTest, false, true);
        panel->hide();
        state_.PracticeMode = ModeMockTest;
        state_.ModeState = 0;
        panels_[ModeMockTest]->setBackground(backgrounds_[2]);
        panels_[ModeMockTest]->show();
        score_->showTitle(ModeMockTest, false);
        panels_[ModeMockTest]->raise();
        tool_->raise();
        score_->raise();
        return_->raise();
        refreshScreenButtons(ModeMockTest);
        state_.HintPage = ModeMockTest;
        DisplayHint();
        if (modes_) modes_->engine().enterScreen(ModeMockTest);
    }
}

// Asks only above the limit: 100 discarded recordings pass silently, 101 bring the question. A
// refusal keeps the count, so the question returns next time. Callers run this before
// saveLearnerFiles, so that a count set to 0 is stored.
void MainWindow::askCompaction() {
    if (state_.DiscardedRecordingCount <= kCompactAbove) return;
    if (askQuestion && askQuestion(QStringLiteral("清除无用声音"), QStringLiteral("是否清除无用的录音？"))) {
        voice_.compact();
        state_.DiscardedRecordingCount = 0;
    }
}

// Copies the display choices and the discard count from state_ into the settings and writes them
// with the study data. Must run before closeLesson, which empties lessonStudy.
void MainWindow::saveLearnerFiles() {
    for (int m = 1; m <= 8; ++m) {
        model_.settings.modeDisplayFlags[m - 1][0] = state_.ModeEnglish[m] ? 1 : 0;
        model_.settings.modeDisplayFlags[m - 1][1] = state_.ModeChinese[m] ? 1 : 0;
    }
    model_.settings.discardedRecordingCount = state_.DiscardedRecordingCount;
    if (auto m = model_.saveSettingsAndStudy(); !m.empty()) message(m.c_str());
}

void MainWindow::saveWordRecords() {
    // Cleared first, so that a message left from an earlier save is not shown again. A failure
    // that sets no text stays silent here.
    model_.wordSaveMessage.clear();
    if (!model_.saveWordRecords() && !model_.wordSaveMessage.empty()) message(model_.wordSaveMessage.c_str());
}

// Ends the lesson without saving anything. The engine is told first, while the lesson is still
// loaded; afterwards the panels get null and CurrentLesson becomes 0, which marks that no lesson
// is open.
void MainWindow::closeLesson() {
    if (modes_) modes_->engine().lessonClosed();
    releaseLesson(model_.library, model_.lesson);
    model_.lessonStudy = LessonStudyData{};
    for (StudyPanel* p : panels_)
        if (p) p->setLesson(nullptr, nullptr);
    state_.CurrentLesson = 0;
}

void MainWindow::hideOverlays() {
    main_->hideOverlays();
    login_->hide();
}

// The normal way back from a lesson. The resume position is stored in the table first, then
// settings, study data and words are saved, and only then is the lesson closed, since closing
// clears the index and the data. The rows are refreshed last, so they show the new results.
void MainWindow::ReturnToBookList() {
    StopCurrentRun();
    return_->hide();
    tool_->listButton()->setActiveLight(true);
    const int index = state_.CurrentLesson;
    if (index >= 1 && static_cast<std::size_t>(index) <= model_.library.lessons.size())
        model_.library.lessons[static_cast<std::size_t>(index) - 1].study.resumeSentence =
            static_cast<std::uint16_t>(std::clamp(state_.ResumeSentence, 0, 65535));
    ResetScreens();
    state_.PracticeMode = ModeStartScreen;
    hideOverlays();
    main_->show();
    main_->raise();
    askCompaction();
    saveLearnerFiles();
    saveWordRecords();
    closeLesson();
    main_->refreshRows();
    main_->update();
    emit bookListShown();
    state_.HintPage = 0;
    DisplayHint();
}

// The way back by the return picture. As in ReturnToBookList, the resume position is set before
// saving and the lesson is closed last.
void MainWindow::ReturnFromPicture() {
    main_->raise();
    ResetScreens();
    askCompaction();
    const int index = state_.CurrentLesson;
    if (index >= 1 && static_cast<std::size_t>(index) <= model_.library.lessons.size())
        model_.library.lessons[static_cast<std::size_t>(index) - 1].study.resumeSentence =
            static_cast<std::uint16_t>(std::clamp(state_.ResumeSentence, 0, 65535));
    saveLearnerFiles();
    closeLesson();
}

void MainWindow::openSettings() {
    if (modes_) {
        modes_->openSettings();
        return;
    }
    StopCurrentRun();
    tool_->settingsButton()->setActiveLight(true);
    // The sound monitoring dialog belongs to the audio engine; without it
    // the practice mode simply stays as it was.
    const std::uint8_t mode = state_.PracticeMode;
    state_.PracticeMode = mode;
}

// ---- Hint balloon ----------------------------------------------------------------------

void MainWindow::DisplayHint() {
    // Finds a place for the balloon and lets it slide in. First choice is a spot that covers
    // nothing readable, second one that considers only the buttons. Call it after the screen's
    // widgets are shown, since it measures what is visible at that moment.
    if (!model_.settings.hintsShown) return;
    timer(WindowTimer::HintHide)->stop();
    hint_->setPage(state_.HintPage);
    // The balloon rises from the bottom-left corner of the 800-pixel screen
    // area, or from the nearest place where it covers none of the buttons
    // its text names (Start, the catalogue, my books ...).
    std::vector<QRect> buttons;
    // Positions are mapped to window coordinates, because buttons sit in different panels; the
    // balloon's own buttons do not count as obstacles.
    for (SkinButton* b : findChildren<SkinButton*>())
        if (shownToLearner(b) && !hint_->isAncestorOf(b)) buttons.push_back(QRect(b->mapTo(this, QPoint(0, 0)), b->size()));
    // Where it can, it also leaves what the learner reads or moves uncovered
    // (the lesson text, labels, edit boxes, lists, the speed and noise bars:
    // the word trainer's statistics).
    std::vector<QRect> readable = buttons;
    // A quarter of the main area: 153600 pixels in the tall layout, 120000 in the low one. Larger
    // widgets are containers or whole panels, such as a 595x634 study panel; counting them would
    // leave no free place.
    const int large = layout_.main.width() * layout_.main.height() / 4;
    for (QWidget* w : findChildren<QWidget*>()) {
        if (!shownToLearner(w) || hint_->isAncestorOf(w) || w->width() * w->height() > large) continue;
        const auto* label = qobject_cast<QLabel*>(w);
        const bool reads = (label && (!label->text().isEmpty() || !label->pixmap().isNull())) ||
                           qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                           qobject_cast<QAbstractButton*>(w) || w->inherits("zelk::SubtitlePane") ||
                           w->inherits("zelk::TStiScrollbar");
        if (reads) readable.push_back(QRect(w->mapTo(this, QPoint(0, 0)), w->size()));
    }
    // (inside the 800-pixel area only; beside it, it looks lost)
    const std::optional<QPoint> clear = freeHintPlace(hint_->size(), layout_.main, layout_.main, readable);
    if (hint_->isVisible()) {
        // A balloon still up from the screen before stays where it is unless
        // it covers something of this screen (the return button comes up with
        // the first study screen): then it rises again elsewhere.
        const QRect resting = hint_->restingRect();
        auto under = [&](const std::vector<QRect>& rects) {
            return std::any_of(rects.begin(), rects.end(), [&](const QRect& r) { return r.intersects(resting); });
        };
        // The balloon stays if it covers nothing readable, or if no clear place exists and it at
        // least covers no button. Its time then starts afresh.
        if (!under(readable) || (!clear && !under(buttons))) {
            hint_->raise();
            hint_->update();
            timer(WindowTimer::HintHide)->start();
            return;
        }
        // Hidden before the grab below, or the old balloon would be part of its own backdrop.
        hint_->hide();
    }
    const QPoint at = clear.value_or(hintRestingPlace(hint_->size(), layout_.main, rect(), buttons));
    const QRect finalPlace(at, hint_->size());
    // The picture is taken of the final place while the balloon is hidden, so it shows what lies
    // underneath.
    hint_->setBackdrop(grab(finalPlace).toImage());
    // It rises from 10 pixels above its bottom edge, or from just above the
    // first thing below its place that it keeps clear of: the rise passes
    // over none of them either.
    int startTop = finalPlace.bottom() + 1 - 10;
    // Example: a balloon 100 high with its top at 500 ends at 600 and would start at 590. An
    // obstacle below with its top at 620 lowers that to 620 - 100 = 520, so the balloon begins
    // just above it. The final max keeps the start from lying above the resting place.
    for (const QRect& b : clear ? readable : buttons)
        if (b.left() <= finalPlace.right() && b.right() >= finalPlace.left() && b.top() > finalPlace.top())
            startTop = std::min(startTop, b.top() - finalPlace.height());
    hint_->slideIn(at.x(), finalPlace.bottom() + 1, std::max(startTop, finalPlace.top()));
}

// The book list is not hidden while a study screen lies over it, so Qt still calls its widgets
// visible. Outside the start screen they count as shown only if neither tool panel, score strip
// nor current study panel overlaps them; a partial overlap is enough to rule one out.
bool MainWindow::shownToLearner(const QWidget* w) const {
    if (!w->isVisibleTo(this)) return false;
    if (state_.PracticeMode == ModeStartScreen || !main_->isAncestorOf(w)) return true;
    const QRect r(w->mapTo(this, QPoint(0, 0)), w->size());
    const QWidget* covers[] = {tool_, score_, studyPanel(state_.PracticeMode)};
    return std::none_of(std::begin(covers), std::end(covers), [&](const QWidget* c) {
        return c && c->isVisibleTo(this) && QRect(c->mapTo(this, QPoint(0, 0)), c->size()).intersects(r);
    });
}

void MainWindow::hideHint() {
    timer(WindowTimer::HintHide)->stop();
    hint_->hide();
}

// ---- Closing ---------------------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* e) {
    // A second close event is accepted at once. The flag is set before dialogs and pending
    // messages are handled, since those can bring another close while this one is still running.
    if (closed_) {
        e->accept();
        return;
    }
    closed_ = true;
    state_.ModeState = kStoppedState;
    voice_.stopRecording();
    voice_.stopAll();
    if (media_) media_->stopPlayer();
    // Messages still queued are handled while the lesson and the voice port are open, before
    // anything is closed or saved.
    processPendingMessages();
    // Must come before closeAll, because compacting needs the recording store, and before saving,
    // so that the new count is written.
    askCompaction();
    voice_.closeAll();
    saveLearnerFiles();
    if (state_.CurrentLesson != 0) closeLesson();
    saveWordRecords();
    if (review_) review_->close();
    e->accept();
}

// ---- Hand-off and links ----------------------------------------------------------------

fs::path MainWindow::handOffFile() const {
    // The path depends only on the data folder and the program's own path, so it does not have to
    // be passed along with the message.
    return handOffFilePath(model_.appDir.root(), fs::path(QCoreApplication::applicationFilePath().toStdString()));
}

// Handles a message from another start of the program. The window always comes to the front; a
// length below 1 means there is no text to read. When the text cannot be read or the link is not
// dealt with, the function returns early, leaving the hand-off file in place and skipping the
// login check.
void MainWindow::onHandOffMessage(std::int64_t length, HandOffKind kind) {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    if (length >= 1) {
        const auto text = readHandOffFile(handOffFile(), length);
        if (!text) return;
        if (kind == HandOffKind::Link || kind == HandOffKind::StoredLink) {
            if (!ProcessLink(*text, true)) return;
        } else if (kind == HandOffKind::FilePath) {
            NamedFileContext ctx;
            ctx.appDir = model_.appDir;
            ctx.library = &model_.library;
            ctx.list = &model_.books.list;
            ctx.env = model_.bookListEnv();
            ctx.convertLesson = [this](const fs::path& installed) { convertInstalledLesson(installed); };
            openNamedFile(ctx, true, fs::path(*text));
        }
        removeFile(handOffFile());
    }
    model_.pickUpWebLogin();
}

// Sends a link on to the download of a book list. True means the link is dealt with, even when it
// was unusable or the download could not start. False is returned only if an old target file
// cannot be removed.
bool MainWindow::ProcessLink(const std::string& link, bool parseContentId) {
    // takeLink gets the first chance; if it accepts the link, nothing below runs and
    // PendingContentId stays unchanged.
    if (takeLink && takeLink(link)) return true;
    const LinkTarget t = parseLink(link, parseContentId);
    if (t.contentId) state_.PendingContentId = *t.contentId;
    if (!t.ok) return true;
    const fs::path target = model_.appDir.path("Temp/" + t.fileName);
    // The second test checks that the removal worked, so that an old list is not mistaken for the
    // downloaded one.
    if (fileExists(target)) removeFile(target);
    if (fileExists(target)) return false;
    // Creating the empty target shows before the download whether the place can be written to.
    if (!writeFile(target, Bytes{})) {
        bookListCompletion(false, target);
        return true;
    }
    if (!downloadLink) {
        bookListCompletion(false, target);
        return true;
    }
    // target is captured by value, so the callback may run after this function has returned.
    downloadLink(t.url, target, [this, target](bool ok) { bookListCompletion(ok, target); });
    return true;
}

// Ends a list download, successful or not. On success the new list is selected and shown; if the
// link named a lesson, its row is marked as well.
void MainWindow::bookListCompletion(bool ok, const fs::path& target) {
    main_->hideOverlays();
    login_->hide();
    if (!ok) {
        message("无法连接到网络。");
        return;
    }
    if (!fileExists(target)) {
        message("没有内容。");
        return;
    }
    model_.selectList(2, target);
    main_->ShowBookList();
    if (state_.PendingContentId > 0) {
        const auto& rows = model_.books.rows;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (rows[r].lessonId != state_.PendingContentId) continue;
            // Grid rows count one higher than the model's, so the lesson in rows[0] is grid row 1.
            // The search does not stop at a match; with duplicates the last one stays selected.
            main_->grid()->selectRow(static_cast<int>(r) + 1);
            main_->grid()->setTopRow(static_cast<int>(r) + 1);
            main_->grid()->setFocus();
        }
    }
    // Used up, so that the next list does not jump to the same lesson.
    state_.PendingContentId = 0;
}

void MainWindow::openLessonFromCheat() {
    if (review_) review_->AddLessonFile();
    if (model_.library.lessons.empty()) return;
    // Lessons count from 1, so the size is the number of the last one: with 12 lessons, number 12
    // opens. After AddLessonFile has appended a lesson, that is the new one.
    state_.CurrentLesson = static_cast<std::int32_t>(model_.library.lessons.size());
    EnterLesson();
    edit1_->setFocus();
}

}  // namespace zelk
