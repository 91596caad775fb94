/*
 * Connects the main window to the online service: sign-in, book catalogue, lesson and word file
 * downloads, a scrolling banner, recording upload and the noise window. The constructor builds the
 * panels and installs callbacks on the window, so user actions arrive here as signals or function
 * calls. A request usually goes through get(), which starts a DownloadThread whose completion
 * handler updates the shared ClientModel and then the widgets. Lesson downloads run one after
 * another from queue_. Uploads are guarded by MergeBusy and UploadBusy, so a second merge or
 * upload cannot begin while one is running.
 */
#include "online/panels/OnlineClient.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "app/ClientModel.h"
#include "app/MainWindow.h"
#include "app/MediaHookup.h"
#include "app/StudyPanel.h"
#include "app/ToolPanel.h"
#include "app/VoicePort.h"
#include "audio/NoiseConvert.h"
#include "audio/UploadMerge.h"
#include "common/Files.h"
#include "common/Gbk.h"
#include "common/Log.h"
#include "controls/SkinPainter.h"
#include "controls/SkinButton.h"
#include "library/BookList.h"
#include "library/screens/BookListScreen.h"
#include "online/HttpThreads.h"
#include "online/NoiseLibrary.h"
#include "online/SignIn.h"
#include "online/UploadRules.h"
#include "online/panels/NoiseWindow.h"
#include "online/panels/PanelSupport.h"

namespace zelk {

// Service and book texts are held as GBK bytes, while Qt wants Unicode, so such a string has to
// pass through here before it reaches a widget. Texts written as literals in this code are already
// UTF-8 and must not.
QString fromGbkText(const std::string& s) { return QString::fromStdString(gbkToUtf8(s)); }

// The one name serves twice: as the object name, by which findChild can locate the button, and as
// the key that picks its skin. Position is left to the caller; the parent owns the button.
SkinButton* skinned(const char* name, QWidget* parent) {
    auto* b = new SkinButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    skin::applyButtonSkin(*b, name);
    return b;
}

// Works on streams that are in-memory buffers. A null pointer or another device, such as a file,
// fails the cast and gives an empty string, so callers need no check of their own before parsing
// the reply.
std::string replyText(QIODevice* stream) {
    auto* b = qobject_cast<QBuffer*>(stream);
    if (!b) return {};
    return b->data().toStdString();
}

namespace {

// A box drawn by a function, clicked through another.
class DrawBox : public QWidget {
public:
    // The paint function must be callable, because paintEvent runs it without a test. The press
    // and move handlers are optional and are tested before use, so they can be set after
    // construction or left empty.
    DrawBox(const char* name, QWidget* parent, std::function<void(QPainter&, QWidget*)> paint)
        : QWidget(parent), paint_(std::move(paint)) {
        setObjectName(QString::fromLatin1(name));
        setAttribute(Qt::WA_TranslucentBackground);
    }
    std::function<void(QPoint)> onPress;
    std::function<void(QPoint)> onMove;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paint_(p, this);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (onPress) onPress(e->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (onMove) onMove(e->position().toPoint());
    }

private:
    std::function<void(QPainter&, QWidget*)> paint_;
};

// Enter released in an edit box.
class EnterFilter : public QObject {
public:
    // One filter object serves several widgets; the callback receives the watched object and
    // decides by its identity what to do.
    EnterFilter(QObject* parent, std::function<void(QObject*)> on) : QObject(parent), on_(std::move(on)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        // Acting on release rather than press matters when the handler moves the focus: had it
        // moved on the press, the release of the same key would arrive in the next edit box and
        // trigger that box's action too.
        if (e->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) on_(o);
        }
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
            // Mouse presses count for the user name box alone, told apart by its object name. In
            // the edit boxes a click must keep its normal meaning of placing the cursor.
            if (o->objectName() == QLatin1String("PaintBox_UserName")) on_(o);
        }
        // Returning false lets the event go on to the widget, so typing and clicking work as they
        // would without the filter.
        return false;
    }

private:
    std::function<void(QObject*)> on_;
};

// The 18 x 18 pictures of the visible tree: closed and open category, book,
// at 1x and at the screen's scale (the icon picks the one it draws at).
QIcon treeIcon(int visibleIcon) {
    // The second pixmap is added just on screens with a ratio above 1. At a ratio of 2, for
    // example, the icon holds the plain picture and one painted at 2x.
    auto icon = [](skin::Picture pic) {
        QIcon i(QPixmap::fromImage(skin::paintPicture(pic)));
        if (qGuiApp->devicePixelRatio() > 1) i.addPixmap(QPixmap::fromImage(skin::paintPicture(pic, qGuiApp->devicePixelRatio())));
        return i;
    };
    // Built once, at the first call, and then shared by the tree items. Pixmaps need a running
    // QGuiApplication, so this must not be called before the application object exists.
    static const QIcon icons[3] = {icon(skin::Picture::TreeFolder), icon(skin::Picture::TreeFolderOpen),
                                   icon(skin::Picture::TreeBook)};
    // An icon number outside 0 to 2 falls back to the closed folder, so an odd value in a
    // catalogue node cannot index past the array.
    return icons[visibleIcon >= 0 && visibleIcon <= 2 ? visibleIcon : 0];
}

// The panels' light background.
void paintPanelBackground(QWidget* panel) {
    // A plain child widget does not fill its own background, so without this flag the palette
    // colour set below would not show.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QColor(0xEE, 0xF3, 0xF9));
    panel->setPalette(pal);
}

// The shell's panel of that name (a hidden one of our own when it has none),
// with the background and a bold title at the top left.
QWidget* preparePanel(QWidget& window, const QString& name, const QString& title) {
    // A panel that the window already has keeps its place, size and children and just gains the
    // background and title. The fallback is created hidden so that it does not appear with the
    // window; its size is left at the default.
    auto* panel = window.findChild<QWidget*>(name);
    if (!panel) {
        panel = new QWidget(&window);
        panel->setObjectName(name);
        panel->hide();
    }
    paintPanelBackground(panel);
    auto* label = new QLabel(title, panel);
    label->setGeometry(20, 12, 200, 24);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSize(12);
    label->setFont(f);
    return panel;
}

}  // namespace

// ---- Set-up ------------------------------------------------------------------------------

OnlineClient::OnlineClient(MainWindow& window) : QObject(&window), window_(window) {
    openPage = [](const std::string& url) {
        std::string u = url.find("://") == std::string::npos ? "http://" + url : url;
        // Addresses come from the network too: the browser gets web pages only, never file: or smb: links.
        if (!isBrowserUrl(u)) {
            logWarning("not opened: a link that is not http or https");
            return;
        }
        QDesktopServices::openUrl(QUrl(QString::fromStdString(u)));
    };
    buildLoginPanel();
    buildCatalogue();
    buildUploadPanel();
    buildBanner();
    noise_ = std::make_unique<NoiseWindow>(*this, window_.model().appDir.path("Noise/"), &window_);
    // The window calls these functions without knowing this class. They capture this, so they must
    // not be called once the client is gone; the client is a child of the window.
    window_.downloadLink = [this](const std::string& url, const fs::path& target, std::function<void(bool)> done) {
        downloadLink(url, target, std::move(done));
    };
    window_.takeLink = [this](const std::string& link) { return takeLink(link); };
    window_.fetchWordFile = [this](const fs::path& target) { fetchWordFile(target); };
    window_.openNoiseWindow = [this] { openNoiseWindow(); };
    connect(&window_, &MainWindow::uploadMarkCleared, this, [this](int row) {
        // Rows count from 1 because row 0 of the upload grid is the heading: row 1 clears flag 0
        // and row 3 clears flag 2. Other row numbers are ignored. Clearing the flag allows a newly
        // made recording to be uploaded again.
        if (row >= 1 && row <= 3) UploadedFlags[static_cast<std::size_t>(row) - 1] = false;
    });
    // A press on a study screen closes the upload box as its exit button does.
    connect(&window_, &MainWindow::uploadBoxClosing, this, [this] {
        if (stopMp3) stopMp3();
        login_->hide();
    });
    // The voice facade behind the noise window and the upload; tests may replace them.
    VoicePort& voice = window_.voice();
    setNoiseFile = [&voice](const fs::path& file) { voice.setNoiseFile(file); };
    noiseLevel = [&voice] { return voice.noiseLevel(); };
    setNoiseLevel = [&voice](int level) { voice.setNoiseLevel(level); };
    // The range is read from the window state when the test is played, not when this function is
    // set up, so it follows the current selection.
    playNoiseTest = [this, &voice] { voice.playRange(window_.state().PlayRangeStart, window_.state().PlayRangeEnd); };
    segmentHasTake = [&voice](int segNo) { return voice.segmentHasTake(segNo); };
    // The lesson is collected anew at each call, so the merge works on the takes and segments as
    // they are at that moment.
    buildUploadMp3 = [this, &voice](int kind, const fs::path& out) { return voice.buildUploadMp3(out, kind, uploadLesson()); };
    if (ToolPanel* tool = window_.toolPanel()) {
        connect(tool, &ToolPanel::uploadRequested, this, &OnlineClient::openUploadPanel);
    }
    connect(window_.timer(WindowTimer::ServerProbe), &QTimer::timeout, this, [this] {
        // The probe works on a local copy, which is written back to the model after the tick. A
        // false result from tick means there is nothing more to measure, and the timer stops
        // itself.
        std::string fastest = window_.model().servers.fastest;
        if (!probe_.tick(fastest)) window_.timer(WindowTimer::ServerProbe)->stop();
        window_.model().servers.fastest = fastest;
    });
}

// Defined here because destroying the noise window through its owning pointer needs the complete
// NoiseWindow type, which this file includes.
OnlineClient::~OnlineClient() = default;

// Gathers what the voice code needs to merge a lesson: its record, its sentences and the segments
// of each sentence in study order.
UploadLesson OnlineClient::uploadLesson() const {
    const ClientModel& m = window_.model();
    UploadLesson l;
    const int index = m.lesson.lessonIndex;
    // lessonIndex counts from 1 and 0 means no lesson. With three lessons, index 3 reads element
    // 2, while 0 or 4 returns an empty lesson. The test for zero or less has to come first, before
    // the cast to an unsigned type.
    if (index <= 0 || static_cast<std::size_t>(index) > m.library.lessons.size()) return l;
    l.record = m.library.lessons[static_cast<std::size_t>(index) - 1].record;
    l.sentences = m.lesson.sentences;
    for (const SentenceStudy& s : m.lessonStudy.sentences) l.segments.push_back(s.segments);
    return l;
}

// Built anew for each request, because the current list and the signed-in member can change
// between two requests. The base values come from the application directory, and the model's
// current ids are then laid over them.
RequestContext OnlineClient::context() const {
    RequestContext c = readRequestContext(window_.model().appDir);
    c.currentListId = window_.model().books.list.listId;
    c.memberId = window_.model().signIn.memberId;
    c.memberCode = window_.model().signIn.memberCode;
    return c;
}

void OnlineClient::message(const char* utf8) {
    // Without a message handler installed the text is dropped silently, so nothing may depend on
    // the user having seen it.
    if (window_.showMessage) window_.showMessage(QString::fromUtf8(utf8));
}

void OnlineClient::hidePanels() {
    if (auto* s = window_.startScreen()) s->hideOverlays();
    login_->hide();
}

// Pushes the state of the queue into the lesson grid. It is called after each change of the queue,
// since the grid holds a copy of the download state and does not look at the queue itself.
void OnlineClient::repaintGrid() {
    auto* s = window_.startScreen();
    if (!s) return;
    const QueueEntry& e = queue_.current();
    // Lesson id 0 stands for no download. The real id is passed on just when both the waiting
    // count and the progress are zero or more; a negative value in either blanks the display.
    const BookListDownload shown{queue_.WaitingCount >= 0 && e.progress >= 0 ? e.lessonId : 0, e.progress};
    s->grid()->setDownload(shown);
    s->grid()->update();
    emit downloadShown(shown);
}

// Starts one request and returns its thread so that the caller can still set TargetFile or
// OnProgress on it. The stream's ownership moves into the thread; a completion handler gets it
// back with takeStream(). The cap limits how many bytes are accepted.
DownloadThread* OnlineClient::get(const std::string& url, bool noCache, std::unique_ptr<QIODevice> stream, std::int64_t cap,
                                       std::function<void(DownloadThread*)> done) {
    ++running_;
    return new DownloadThread(
        url, noCache,
        [this, done = std::move(done)](DownloadThread* t) {
            // Counted down before the handler runs, because the handler may start the next request
            // through get() and the finished one should no longer be counted then.
            --running_;
            done(t);
        },
        this, std::move(stream), cap);
}

// ---- Sign-in -----------------------------------------------------------------------------

void OnlineClient::buildLoginPanel() {
    login_ = preparePanel(window_, QStringLiteral("Panel_LogIn"), QStringLiteral("会员登录"));
    auto* l1 = new QLabel(QStringLiteral("用户名："), login_);
    l1->setGeometry(60, 70, 70, 24);
    name_ = new QLineEdit(login_);
    name_->setObjectName(QStringLiteral("Edit_LogIn_UserName"));
    name_->setGeometry(130, 70, 180, 24);
    name_->setMaxLength(25);
    auto* l2 = new QLabel(QStringLiteral("密  码："), login_);
    l2->setGeometry(60, 110, 70, 24);
    pass_ = new QLineEdit(login_);
    pass_->setObjectName(QStringLiteral("Edit_LogIn_UserPass"));
    pass_->setGeometry(130, 110, 180, 24);
    pass_->setEchoMode(QLineEdit::Password);
    pass_->setMaxLength(64);
    remember_ = new QCheckBox(QStringLiteral("记住密码"), login_);
    remember_->setObjectName(QStringLiteral("CheckBox_Save_Pass"));
    remember_->setGeometry(130, 145, 120, 22);
    loginButton_ = skinned("Sti_logIn", login_);
    loginButton_->move(40, 200);
    auto* regist = skinned("Sti_Regist", login_);
    regist->move(150, 200);
    auto* account = skinned("Sti_MyAccount", login_);
    account->move(260, 200);
    auto* close = skinned("Sti_Close_LogIn", login_);
    close->move(360, 8);
    connect(loginButton_, &SkinButton::clicked, this, &OnlineClient::loginClicked);
    connect(regist, &SkinButton::clicked, this, [this] { openPage(registrationPageUrl()); });
    connect(account, &SkinButton::clicked, this, [this] { openPage(accountPageUrl(context())); });
    // The login panel and the upload panel close together, here as well as from the upload panel's
    // own buttons, and a preview still playing is stopped with them.
    connect(close, &SkinButton::clicked, this, [this] {
        if (stopMp3) stopMp3();
        upload_->hide();
        login_->hide();
    });
    // Enter walks through the form: from the name to the password, and from the password to
    // signing in, provided a name is there. The remaining watched widget is the user name box on
    // the start screen, which opens this panel.
    auto* enter = new EnterFilter(this, [this](QObject* o) {
        if (o == name_) pass_->setFocus();
        else if (o == pass_) {
            if (!name_->text().isEmpty()) loginClicked();
        } else {
            openLoginPanel();
        }
    });
    name_->installEventFilter(enter);
    pass_->installEventFilter(enter);
    if (auto* s = window_.startScreen())
        if (auto* user = s->findChild<QWidget*>(QStringLiteral("PaintBox_UserName"))) user->installEventFilter(enter);
    // Brings the button caption and the fields in line with a sign-in that the model may already
    // hold at start-up. It needs loginButton_, name_ and pass_, so it has to come last.
    showSignedIn();
}

void OnlineClient::openLoginPanel() {
    login_->raise();
    login_->show();
}

// Makes the widgets follow the model; call it after each change of the sign-in state. While signed
// in, the fields are locked and the password box is emptied, and the button turns into the
// sign-out button.
void OnlineClient::showSignedIn() {
    ClientModel& m = window_.model();
    const bool in = m.signIn.signedIn();
    loginButton_->setActiveLight(in);
    loginButton_->setCaption(in ? QStringLiteral("注销") : QStringLiteral("登录"));
    name_->setEnabled(!in);
    pass_->setEnabled(!in);
    if (in) {
        name_->setText(fromGbkText(m.signIn.memberName));
        pass_->clear();
    }
    if (auto* s = window_.startScreen()) s->setUserName(in ? fromGbkText(m.signIn.memberName) : QStringLiteral("未登录"));
}

// One button, two jobs: signed in, it signs out locally without a request; signed out, it checks
// the input and asks the service.
void OnlineClient::loginClicked() {
    ClientModel& m = window_.model();
    if (m.signIn.signedIn()) {
        signOut(m.signIn, m.settings.savedSignIn);
        // The settings carry their own copy of the data file list. It is refreshed from the
        // library before saving, otherwise an older list would be written back.
        m.settings.dataFiles = m.library.dataFiles;
        m.settingsFile.SaveLearnerSettings(m.settings);
        showSignedIn();
        if (auto* s = window_.startScreen()) s->grid()->update();
        return;
    }
    const std::string name = name_->text().toStdString();
    std::string password = pass_->text().toStdString();
    // A null result means that the input is acceptable. Otherwise the returned text is shown and
    // no request is sent.
    if (const char* why = signInInputError(name, password)) {
        message(why);
        return;
    }
    auto reply = std::make_unique<QBuffer>();
    reply->open(QIODevice::WriteOnly);
    get(signInUrl(context(), name, password), true, std::move(reply), kReplyCap, [this](DownloadThread* t) {
        std::unique_ptr<QIODevice> stream = t->takeStream();
        // The model is fetched again inside the handler: the m outside is a local reference of a
        // function that has returned by the time the reply arrives.
        ClientModel& m = window_.model();
        signInAnswered(
            applySignInReply(m.signIn, m.settings.savedSignIn, remember_->isChecked(), t->Status(), replyText(stream.get())));
    });
    // The password leaves memory as soon as the request is built.
    std::fill(password.begin(), password.end(), '\0');
}

// The result tells whether the link was a sign-in link, not whether the sign-in worked. False lets
// the caller treat the link as something else; true means that a request is under way and its
// outcome comes later through signInAnswered.
bool OnlineClient::takeLink(const std::string& link) {
    const auto token = linkSignInToken(link);
    if (!token) return false;
    auto reply = std::make_unique<QBuffer>();
    reply->open(QIODevice::WriteOnly);
    get(linkSignInUrl(*token), true, std::move(reply), kReplyCap, [this](DownloadThread* t) {
        std::unique_ptr<QIODevice> stream = t->takeStream();
        ClientModel& m = window_.model();
        signInAnswered(applyLinkSignInReply(m.signIn, m.settings.savedSignIn, remember_->isChecked(), t->Status(),
                                            replyText(stream.get())));
    });
    return true;
}

// The common end of both ways to sign in, by password and by link. It runs for failures too:
// settings are saved, the panel closes and the message is shown in either case, while the list is
// changed just after a success.
void OnlineClient::signInAnswered(const SignInOutcome& out) {
    ClientModel& m = window_.model();
    m.settings.dataFiles = m.library.dataFiles;
    m.settingsFile.SaveLearnerSettings(m.settings);
    login_->hide();
    showSignedIn();
    message(out.reason.empty() ? std::string(out.message) : std::string(out.message) + "\n" + out.reason);
    // Without a credential store the kept sign-in is lost at the next start: say so, once a run.
    if (out.signedIn && m.settingsFile.signInNotKept() && !signInNotKeptSaid_) {
        signInNotKeptSaid_ = true;
        message(kMsgSignInNotKept);
    }
    if (out.signedIn) {
        // Passes a separate path object made from the list's own path, so the argument stays
        // intact even if selecting a list rewrites the fields it came from.
        m.selectList(2, fs::path(m.books.list.path));
        if (auto* s = window_.startScreen()) s->ShowBookList();
    }
}

// ---- Catalogue ---------------------------------------------------------------------------

void OnlineClient::buildCatalogue() {
    auto* s = window_.startScreen();
    // With a start screen the catalogue lives in that screen's panel. Without one a plain widget
    // takes its place, so the code below and the handlers can use catalogue_ without a null check.
    catalogue_ = s ? s->typeListPanel() : new QWidget(&window_);
    paintPanelBackground(catalogue_);
    tree_ = new QTreeWidget(catalogue_);
    tree_->setObjectName(QStringLiteral("TreeView_TypeList"));
    tree_->setHeaderHidden(true);
    tree_->setIconSize(QSize(18, 18));
    tree_->setGeometry(20, 40, 560, 320);
    // A second tree that stays hidden and carries the hidden text of the same nodes. refreshTrees
    // fills both in step.
    hiddenTree_ = new QTreeWidget(catalogue_);
    hiddenTree_->setObjectName(QStringLiteral("TreeView_Temp"));
    hiddenTree_->hide();
    typeLabel_ = new QLabel(QStringLiteral("正在连接网络。"), catalogue_);
    typeLabel_->setObjectName(QStringLiteral("Label_TypeList"));
    typeLabel_->setGeometry(20, 12, 300, 22);
    typeLabel_->setStyleSheet(QStringLiteral("color: #FF8000; font-weight: bold;"));
    typeLabel_->hide();
    auto* enterList = skinned("StiButton_EnterList", catalogue_);
    enterList->move(300, 372);
    auto* defaultList = skinned("StiButton_DefaultList", catalogue_);
    defaultList->move(420, 372);
    auto* close = skinned("Sti_Close_TypeList", catalogue_);
    close->move(570, 8);
    connect(enterList, &SkinButton::clicked, this, &OnlineClient::openSelectedNode);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { openSelectedNode(); });
    connect(defaultList, &SkinButton::clicked, this, [this] {
        window_.model().selectList(0);
        hidePanels();
        if (auto* sc = window_.startScreen()) sc->ShowBookList();
    });
    connect(close, &SkinButton::clicked, this, &OnlineClient::hidePanels);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        // The item stores its index into trees_.nodes(), which is how a widget row is tied back to
        // the catalogue data. The item is null when the tree has no current row.
        if (item) trees_.select(item->data(0, Qt::UserRole).toInt());
    });
    // Records the open state in the catalogue data as well, because refreshTrees rebuilds all the
    // items and would otherwise lose it. Books keep their picture; just the category icons below
    // kIconBook switch between closed and open.
    auto expand = [this](QTreeWidgetItem* item, bool on) {
        const int i = item->data(0, Qt::UserRole).toInt();
        trees_.setExpanded(i, on);
        if (trees_.nodes()[static_cast<std::size_t>(i)].visibleIcon < kIconBook) item->setIcon(0, treeIcon(on ? kIconOpen : 0));
    };
    connect(tree_, &QTreeWidget::itemExpanded, this, [expand](QTreeWidgetItem* i) { expand(i, true); });
    connect(tree_, &QTreeWidget::itemCollapsed, this, [expand](QTreeWidgetItem* i) { expand(i, false); });
    if (s) {
        // The catalogue button of the start screen already shows the panel.
        connect(s->control(StartControl::Catalogue), &SkinButton::clicked, this, &OnlineClient::openCatalogue);
        connect(s, &BookListScreen::downloadRequested, this, &OnlineClient::startDownload);
    }
}

void OnlineClient::refreshTrees() {
    // Clearing and refilling would fire the selection and expansion signals, whose handlers write
    // into trees_. Blocking them keeps the saved selection and open states intact while the
    // widgets are rebuilt from them.
    QSignalBlocker b(tree_);
    tree_->clear();
    hiddenTree_->clear();
    std::vector<QTreeWidgetItem*> items, hidden;
    const auto& nodes = trees_.nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const CatalogueNode& n = nodes[i];
        QTreeWidgetItem* it;
        QTreeWidgetItem* ht;
        // A parent must stand before its children in the node list, since its item is looked up by
        // index in what has been created so far. A node at index 5 with parent 2 is attached to
        // items[2]; a negative parent makes a top-level item.
        if (n.parent < 0) {
            it = new QTreeWidgetItem(tree_);
            ht = new QTreeWidgetItem(hiddenTree_);
        } else {
            it = new QTreeWidgetItem(items[static_cast<std::size_t>(n.parent)]);
            ht = new QTreeWidgetItem(hidden[static_cast<std::size_t>(n.parent)]);
        }
        it->setIcon(0, treeIcon(n.visibleIcon));
        it->setText(0, fromGbkText(n.visibleText));
        it->setData(0, Qt::UserRole, static_cast<int>(i));
        ht->setText(0, fromGbkText(n.hiddenText));
        items.push_back(it);
        hidden.push_back(ht);
    }
    // Done in a second pass, when the whole tree is in place and a node to be opened already has
    // its children.
    for (std::size_t i = 0; i < nodes.size(); ++i) items[i]->setExpanded(nodes[i].expanded);
    if (trees_.selected() >= 0) tree_->setCurrentItem(items[static_cast<std::size_t>(trees_.selected())]);
}

void OnlineClient::openCatalogue() {
    login_->hide();
    catalogue_->show();
    catalogue_->raise();
    tree_->setFocus();
    // The top level is asked for while the trees are still empty. Once nodes have arrived,
    // reopening the panel shows them without a request; after a failed first attempt the trees are
    // still empty, so reopening tries again.
    if (!trees_.empty()) return;
    requestLevel("-1");
}

// Fetches the entries below one category. The waiting label stays visible until catalogueArrived
// hides it, whatever the result.
void OnlineClient::requestLevel(const std::string& typeId) {
    typeLabel_->show();
    auto reply = std::make_unique<QBuffer>();
    reply->open(QIODevice::WriteOnly);
    get(catalogueUrl(context(), typeId), false, std::move(reply), kReplyCap, [this](DownloadThread* t) { catalogueArrived(t); });
}

void OnlineClient::catalogueArrived(DownloadThread* t) {
    typeLabel_->hide();
    std::unique_ptr<QIODevice> stream = t->takeStream();
    if (t->Status() != tsDone) {
        message("无法连接到网络。" + std::to_string(static_cast<int>(t->Status())));
        hidePanels();
        return;
    }
    // The new level is merged into the nodes already known, so levels opened earlier stay. The
    // widgets are then rebuilt from the merged data.
    trees_.merge(replyText(stream.get()));
    refreshTrees();
}

void OnlineClient::openSelectedNode() {
    // The catalogue data decides what opening the selected node means; this method just carries
    // the decision out. Kinds that need a network reply return at once and finish in their
    // handlers.
    const CatalogueTrees::Open o = trees_.open();
    using K = CatalogueTrees::Open;
    switch (o.kind) {
        case K::Nothing: return;
        case K::Refused: logWarning("a catalogue entry with an unusable ID was not opened"); return;
        case K::Level: requestLevel(o.typeId); return;
        case K::WebBook: openPage(webBookUrl(context(), o.url)); return;
        case K::OtherEdition:
            if (window_.askYesNo &&
                window_.askYesNo(QString(), QStringLiteral("本书内容不能在当前平台下使用。\n\r要使用本书需要下载另一个客户端。现在下载吗？")))
                openPage(newerClientUrl(o.bookId, 1));
            typeLabel_->hide();
            return;
        case K::NeedsNewer:
            // A suggestion, not a barrier: declining the newer client, or having no question
            // handler, goes on to fetch the book list. In the case above, declining ends the
            // matter.
            if (window_.askYesNo &&
                window_.askYesNo(QString(), QStringLiteral("客户端版本更新，建议您下载新的客户端。现在下载吗？"))) {
                openPage(newerClientUrl(o.bookId, 0));
                return;
            }
            fetchBookList(o);
            return;
        case K::BookList: fetchBookList(o); return;
    }
}

void OnlineClient::fetchBookList(const CatalogueTrees::Open& o) {
    const fs::path target = window_.model().appDir.path("Temp/" + o.listFile);
    // An older copy must be gone before the download starts. If it cannot be removed, the fetch is
    // given up, so that a stale list cannot be taken for the new one.
    if (fileExists(target)) removeFile(target);
    if (fileExists(target)) return;
    auto file = std::make_unique<QFile>(QString::fromStdString(target.string()));
    if (!file->open(QIODevice::WriteOnly)) {
        return;
    }
    typeLabel_->show();
    // The cap of 32 << 20 is 33,554,432 bytes, that is 32 MiB. The window is told of the end in
    // both cases, with false when the transfer did not finish.
    DownloadThread* t = get(bookListUrl(context(), o.url, o.bookId), false, std::move(file), 32 << 20, [this](DownloadThread* th) {
        th->takeStream().reset();  // closed before it is read
        typeLabel_->hide();
        window_.bookListCompletion(th->Status() == tsDone, fs::path(th->TargetFile));
    });
    // TargetFile is set after the thread object exists, and the handler reads it to learn where
    // the list was stored.
    t->TargetFile = target.string();
}

// ---- Lesson downloads --------------------------------------------------------------------

void OnlineClient::startDownload() {
    hidePanels();
    ClientModel& m = window_.model();
    // fill() turns the ticked rows into queue entries and reports whether it could. A queue that
    // is still working is left alone and its current file named to the user.
    switch (queue_.fill(m.books.rows, m.books.list, m.library, m.settings.mediaServer)) {
        case DownloadQueue::Fill::Busy:
            message("下载通道被占用，请您稍候再试。\r\n正在下载的文件：" + gbkToUtf8(queue_.current().fileName));
            return;
        case DownloadQueue::Fill::NothingTicked: message("请先选择要下载的段落。"); return;
        case DownloadQueue::Fill::Started: startNextEntry(); return;
    }
}

// Starts the next entry whose file can be opened; one whose file cannot is passed over and the
// loop tries the one after it. One transfer runs at a time: the method returns after starting it,
// and lessonArrived calls it again.
void OnlineClient::startNextEntry() {
    while (queue_.next()) {
        const QueueEntry& e = queue_.current();
        const fs::path dest = window_.model().appDir.path("Download/" + packageNameFor(e.fileName));
        auto file = std::make_unique<QFile>(QString::fromStdString(dest.string()));
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            continue;
        }
        DownloadThread* t =
            get(lessonAudioUrl(e.base, e.fileName), false, std::move(file), kFileCap, [this](DownloadThread* th) { lessonArrived(th); });
        t->TargetFile = dest.string();
        t->OnProgress = [this](DownloadThread* th, std::int64_t remaining) {
            // The thread reports the bytes still missing, so the queue needs the total length as
            // well to work out the share that is done.
            queue_.progress(th->ContentLength(), remaining);
            repaintGrid();
        };
        repaintGrid();
        return;
    }
    // Reached when no entry could be started. The queue is put back to idle, otherwise it would go
    // on counting as busy, and the repaint removes the progress display.
    queue_.idleAfterArrival();
    repaintGrid();
}

void OnlineClient::lessonArrived(DownloadThread* t) {
    // Releasing the stream closes the file, which must happen before it is converted or removed.
    t->takeStream().reset();
    lastLessonStatus_ = t->Status();
    const fs::path file(t->TargetFile);
    if (t->Status() == tsDone && fileExists(file)) {
        ClientModel& m = window_.model();
        // queue_.current() is still the entry that just arrived; it changes when startNextEntry
        // moves on. Marking the row and setting the progress therefore have to come before that
        // call.
        for (BookListRow& r : m.books.rows)
            if (r.lessonId == queue_.current().lessonId) r.state = kRowConverting;
        queue_.current().progress = 100;
        repaintGrid();
        if (convertPackage) convertPackage(file, [this] { repaintGrid(); });
    } else {
        // A cut or refused transfer leaves no package behind to be converted.
        removeFile(file);
        message("网络连接失败。");
        // One failure ends the run: the method returns without starting the next entry, so a lost
        // connection gives one message instead of one for each waiting lesson.
        queue_.fail();
        repaintGrid();
        return;
    }
    // True means that nothing is left to fetch, and a last repaint is enough. Otherwise
    // startNextEntry goes on and does its own repainting.
    if (!queue_.idleAfterArrival()) startNextEntry();
    else repaintGrid();
}

// ---- Link and word file downloads --------------------------------------------------------

void OnlineClient::downloadLink(const std::string& url, const fs::path& target, std::function<void(bool)> done) {
    auto file = std::make_unique<QFile>(QString::fromStdString(target.string()));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The caller is told of a file that cannot be opened at once, before this method returns.
        // For a started transfer the answer comes later, from the completion handler.
        done(false);
        return;
    }
    DownloadThread* t = get(url, false, std::move(file), 32 << 20, [done = std::move(done)](DownloadThread* th) {
        th->takeStream().reset();  // closed before it is read
        done(th->Status() == tsDone);
    });
    t->TargetFile = target.string();
}

void OnlineClient::fetchWordFile(const fs::path& target) {
    // The data goes into a neighbour file with "$" added to its name and replaces the target after
    // a complete transfer. A broken download thus leaves an existing word file as it was.
    const fs::path part = fs::path(target.string() + "$");
    auto file = std::make_unique<QFile>(QString::fromStdString(part.string()));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
    }
    // The list id is taken now and captured, because the user may have changed to another list by
    // the time the file arrives. Loading then uses the id the file was requested for.
    const std::int32_t listId = window_.model().books.list.listId;
    get(wordFileUrl(listId), true, std::move(file), 256 << 20, [this, part, target, listId](DownloadThread* th) {
        th->takeStream().reset();  // closed before it is read
        if (th->Status() != tsDone) {
            removeFile(part);
            return;
        }
        if (!installPartDurably(part, target)) {
            removeFile(part);
            return;
        }
        ClientModel& m = window_.model();
        const bool ok = LoadWordFile(m.words, target, static_cast<std::uint16_t>(listId));
        // The flag and the tool button both follow the result of loading, not of the transfer: a
        // file that arrived but cannot be read leaves the button hidden.
        m.books.hasWords = ok;
        if (ToolPanel* tool = window_.toolPanel())
            if (auto* b = tool->findChild<QWidget*>(QStringLiteral("StiButton_11_T"))) b->setVisible(ok);
    });
}

// ---- Banner ------------------------------------------------------------------------------

void OnlineClient::buildBanner() {
    auto* s = window_.startScreen();
    QWidget* host = s ? static_cast<QWidget*>(s) : &window_;
    auto* count = new DrawBox("PaintBox_UserCount", host, [this](QPainter& p, QWidget*) {
        p.setFont(QFont(QStringLiteral("宋体"), 10));
        p.setPen(Qt::black);
        const std::string line = banner_.visitorLine();
        if (!line.empty()) p.drawText(QRect(0, 0, 400, 20), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(line));
        // Called from painting on purpose: the first time the box is drawn with a visitor count,
        // the server probe is set going.
        paintedVisitorLine();
    });
    userCount_ = count;
    QWidget* old = s ? s->findChild<QWidget*>(QStringLiteral("PaintBox_ADMessage")) : nullptr;
    auto* strip = new DrawBox("PaintBox_ADMessage", host, [this](QPainter& p, QWidget*) {
        if (banner_.BannerText.empty()) return;
        p.setFont(QFont(QStringLiteral("宋体"), 10));
        p.setPen(QColor(255, 0, 0));
        const QString text = fromGbkText(banner_.BannerText);
        p.drawText(QPoint(banner_.BannerOffset, p.fontMetrics().ascent()), text);
        // The text width is known just here, where the font metrics are at hand. It is handed to
        // the banner data for its scrolling.
        banner_.afterPaint(p.fontMetrics().horizontalAdvance(text));
    });
    bannerStrip_ = strip;
    if (old) {
        // The strip of the banner reply replaces the start screen's own.
        old->setObjectName(QStringLiteral("PaintBox_ADMessage_Shell"));
        old->hide();
        strip->setGeometry(old->geometry().x(), old->geometry().y(), 457, 22);
    } else {
        strip->setGeometry(176, 552, 457, 22);
    }
    // Just below the title bar's edge line: where the designed place (y 116)
    // would run into the current book's line, and the study screens cover it.
    count->setGeometry(285, 90, 205, 20);
    // The strip is repainted just when tick() reports a change, so an idle banner costs no
    // drawing.
    connect(window_.timer(WindowTimer::AdvertScroll), &QTimer::timeout, this, [this] {
        if (banner_.tick()) bannerStrip_->update();
    });
    if (s) {
        connect(s, &BookListScreen::helpRequested, this, [this] {
            window_.model().settings.hintsShown = true;
            window_.startScreen()->control(StartControl::Help)->setActiveLight(true);
            window_.DisplayHint();
            openPage(helpPageUrl(context()));
        });
        using C = StartControl;
        // The number chooses the page: 0 is the home page, used by two of the links, 1 and 2 lead
        // to partnerA and a page below it, and 3 to partnerB.
        const std::pair<StartControl, int> links[] = {{C::HomeLink, 0}, {C::LinkA, 0}, {C::LinkB, 1}, {C::LinkC, 2}, {C::LinkD, 3}};
        for (auto [link, which] : links)
            connect(s->control(link), &SkinButton::clicked, this, [this, which = which] {
                for (StartControl c : {C::HomeLink, C::LinkA, C::LinkB, C::LinkC, C::LinkD})
                    window_.startScreen()->control(c)->setActiveLight(true);
                const ServiceSites& sites = serviceSites();
                openPage(which == 1 ? sites.partnerA : which == 2 ? sites.partnerA + "/dzyx" : which == 3 ? sites.partnerB : sites.homePage);
            });
        for (StartControl c : {C::LinkA, C::LinkB, C::LinkC, C::LinkD}) s->control(c)->hide();
    }
}

void OnlineClient::startBanner() {
    const fs::path file = window_.model().appDir.path("Download/ad.jpg$");
    auto f = std::make_unique<QFile>(QString::fromStdString(file.string()));
    if (!f->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
    }
    const std::string date = bannerDateValue(window_.model().appDir.path("Download/ad.jpg"));
    DownloadThread* t = get(bannerUrl(context(), date), false, std::move(f), kReplyCap, [this, file](DownloadThread* th) {
        th->takeStream().reset();  // closed before it is read
        std::string bytes;
        if (th->Status() == tsDone)
            if (auto b = readFile(file, kReplyCap)) bytes.assign(b->begin(), b->end());
        // A false result means that the reply brought nothing to show; offset and display then
        // stay as they are.
        if (!banner_.arrive(th->Status(), bytes)) return;
        // The strip is 457 wide, so at 500 the text starts out of sight beyond the right edge, 43
        // pixels past it.
        banner_.BannerOffset = 500;
        userCount_->update();
        bannerStrip_->update();
    });
    t->TargetFile = file.string();
}

void OnlineClient::paintedVisitorLine() {
    if (banner_.VisitorCount <= 0) return;
    ClientModel& m = window_.model();
    // This runs at each repaint. A filled value shows that the probe was already started, or that
    // a server is known, and keeps the timer from being restarted again and again.
    if (!m.servers.fastest.empty()) return;
    // Seeding the value makes the check above true from now on; the timer handler replaces it with
    // what the probe finds, at intervals of three seconds.
    m.servers.fastest = builtInFileServerLine(1);
    window_.timer(WindowTimer::ServerProbe)->start(3000);
}

// ---- Upload ------------------------------------------------------------------------------

void OnlineClient::buildUploadPanel() {
    upload_ = preparePanel(window_, QStringLiteral("Panel_Upload"), QStringLiteral("上传录音"));
    // The widths add up to 305, the width of the grid, and four rows of 26 give its height of 104.
    // The mouse handlers below use the resulting borders 80, 175 and 238 as plain numbers, so a
    // change here must be made there too.
    static const int widths[4] = {80, 95, 63, 67};
    auto* grid = new DrawBox("DrawGrid_Upload", upload_, [this](QPainter& p, QWidget*) {
        p.setFont(QFont(QStringLiteral("宋体"), 11));
        const ClientModel& m = window_.model();
        const bool song = m.lesson.lessonIndex > 0 && static_cast<std::size_t>(m.lesson.lessonIndex) <= m.library.lessons.size() &&
                          m.library.lessons[static_cast<std::size_t>(m.lesson.lessonIndex) - 1].record.isSong();
        static const char* head[4] = {"声音类型", "录音状态", "试  听", "上  传"};
        for (int r = 0; r < 4; ++r) {
            int x = 0;
            for (int c = 0; c < 4; ++c) {
                const QRect cell(x, r * 26, widths[c], 26);
                x += widths[c];
                if (r == 0) {
                    p.fillRect(cell, QColor(0xD4, 0xD0, 0xC8));
                    p.setPen(Qt::black);
                    p.drawRect(cell.adjusted(0, 0, -1, -1));
                    p.drawText(cell, Qt::AlignCenter, QString::fromUtf8(head[c]));
                    continue;
                }
                p.setPen(QColor(0xA0, 0xA0, 0xA0));
                p.drawRect(cell.adjusted(0, 0, -1, -1));
                p.setPen(Qt::black);
                const bool complete = rowComplete(r);
                if (c == 0) p.drawText(cell, Qt::AlignCenter, QString::fromStdString(uploadRowCaption(r, song)));
                else if (c == 1 && !(r == 1 && song))
                    p.drawText(cell, Qt::AlignCenter, uploadRowState(r));
                else if (complete && c >= 2) {
                    // The row being previewed shows the stop picture, since another click there
                    // ends the preview.
                    const skin::Picture listen = r == listeningRow_ ? skin::Picture::UploadStop : skin::Picture::UploadListen;
                    const QImage pic = skin::paintPicture(c == 2 ? listen : skin::Picture::UploadSend, skin::pixelRatioOf(p));
                    const QSize size = skin::logicalSize(pic);
                    // Centred by the logical size: on a 2x screen the image holds twice the pixels
                    // in each direction and would be placed too far to the upper left by its raw
                    // size.
                    p.drawImage(cell.center() - QPoint(size.width() / 2, size.height() / 2), pic);
                }
            }
        }
    });
    grid->setGeometry(20, 50, 305, 104);
    grid->setMouseTracking(true);
    grid->onMove = [this, grid](QPoint pos) {
        const int r = pos.y() / 26;
        // The same borders as the drawn columns. A click at x 200 and y 60 falls in row 2 and
        // column 2, the listening cell: 60 / 26 is 2, and 200 lies between 175 and 238.
        const int c = pos.x() < 80 ? 0 : pos.x() < 175 ? 1 : pos.x() < 238 ? 2 : 3;
        grid->setCursor(r >= 1 && c >= 2 && rowComplete(r) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    };
    grid->onPress = [this](QPoint pos) {
        const int r = pos.y() / 26;
        const int c = pos.x() < 80 ? 0 : pos.x() < 175 ? 1 : pos.x() < 238 ? 2 : 3;
        if (r >= 1 && r <= 3) uploadCell(r, c);
    };
    uploadGrid_ = grid;
    uploadLabel_ = new QLabel(QStringLiteral("正在上传，请稍候。"), upload_);
    uploadLabel_->setObjectName(QStringLiteral("Label_Upload"));
    uploadLabel_->setGeometry(20, 170, 200, 22);
    uploadLabel_->hide();
    uploadProgress_ = new QLabel(upload_);
    uploadProgress_->setGeometry(230, 170, 100, 22);
    uploadProgress_->hide();
    auto* link = new QLabel(QStringLiteral("<a href=\"#\">看看上传的声音</a>"), upload_);
    link->setObjectName(QStringLiteral("Label_UploadLink"));
    link->setGeometry(20, 205, 150, 22);
    connect(link, &QLabel::linkActivated, this, [this] {
        const auto& lines = window_.model().books.list.serviceUrlLines;
        // The third service line of the current book names the page with the uploaded recordings.
        // A list with fewer than three lines uses the built-in page.
        const std::string page = lines.size() >= 3 ? lines[2] : builtInServiceUrls()[2];
        openPage(uploadedRecordingsUrl(context(), page));
    });
    auto* close = skinned("Sti_Close_Upload", upload_);
    close->move(180, 240);
    auto* cancel = skinned("Sti_Cancel_Upload", upload_);
    cancel->move(280, 240);
    for (auto* b : {close, cancel})
        connect(b, &SkinButton::clicked, this, [this] {
            if (stopMp3) stopMp3();
            upload_->hide();
            login_->hide();
        });
    // While a preview plays its row shows the stop picture; this notices its end.
    listenPoll_ = new QTimer(this);
    listenPoll_->setInterval(250);
    connect(listenPoll_, &QTimer::timeout, this, [this] {
        // If there is no way to ask the player, the preview counts as ended, so the row cannot
        // stay stuck on the stop picture.
        if (!mp3Playing || !mp3Playing()) stopListening();
    });
    mp3Playing = [this] {
        MediaHookup* m = window_.media();
        return m && m->playerPlaying();
    };
}

QString OnlineClient::uploadRowState(int row) const {
    // The order matters: an unfinished recording hides the other states, and a running upload
    // comes before the uploaded mark, because uploadCell sets that mark before the transfer has
    // ended.
    if (!rowComplete(row)) return QStringLiteral("未完成录音");
    if (UploadBusy && row == uploadingRow_) return QStringLiteral("正在上传");
    if (row >= 1 && row <= 3 && UploadedFlags[static_cast<std::size_t>(row) - 1]) return QStringLiteral("已上传");
    return QStringLiteral("已完成录音");
}

void OnlineClient::stopListening() {
    listenPoll_->stop();
    // Row 0 is the heading and so serves as the value for no preview. Calling this without a
    // preview is harmless, and uploadCell does so before it starts something new.
    if (listeningRow_ == 0) return;
    listeningRow_ = 0;
    // The label is shared with the merge and upload messages, so it is hidden just when it still
    // shows the preview text.
    if (uploadLabel_->text() == QStringLiteral("正在试听，再次点击试听图标即停止。")) uploadLabel_->hide();
    uploadGrid_->update();
}

bool OnlineClient::rowComplete(int row) const {
    const ClientModel& m = window_.model();
    if (m.lesson.lessonIndex <= 0 || static_cast<std::size_t>(m.lesson.lessonIndex) > m.library.lessons.size()) return false;
    const bool song = m.library.lessons[static_cast<std::size_t>(m.lesson.lessonIndex) - 1].record.isSong();
    // Without a voice function no segment counts as recorded.
    auto has = segmentHasTake ? segmentHasTake : std::function<bool(int)>([](int) { return false; });
    return uploadRowComplete(row, song, m.lesson.sentences, m.lessonStudy.sentences, has);
}

void OnlineClient::openUploadPanel() {
    // Timers of a running exercise are stopped before the run itself, so that no late tick carries
    // it on while the upload panel is up. This happens even when the user is not signed in and
    // gets the login panel instead.
    for (WindowTimer t : {WindowTimer::PlaybackProgress, WindowTimer::SentenceProgress, WindowTimer::RolePlayProgress,
                          WindowTimer::StepPause})
        window_.timer(t)->stop();
    window_.StopCurrentRun();
    if (!window_.model().signIn.signedIn()) {
        openLoginPanel();
        return;
    }
    upload_->raise();
    upload_->show();
    uploadGrid_->update();
}

void OnlineClient::uploadCell(int row, int column) {
    // rowComplete is also false when no valid lesson is selected; the lesson lookup further down
    // rests on this check.
    if (!rowComplete(row) || column < 2) return;
    // merge() lets events through while it runs, so another click can arrive in the middle of it.
    // Such a click is dropped here without a message.
    if (MergeBusy) return;
    if (UploadBusy) {
        message("上传通道占用中。");
        return;
    }
    ClientModel& m = window_.model();
    const fs::path mp3 = m.appDir.path("temp/temp.mp3");
    const int kind = uploadKindOfRow(row);
    // Shared by listening and sending, which both need the takes joined into one temporary file. A
    // running preview is stopped first, since that same file is about to be written.
    auto merge = [&]() {
        uploadLabel_->setText(QStringLiteral("正在合成声音，请稍候。"));
        uploadLabel_->show();
        if (stopMp3) stopMp3();
        MergeBusy = true;
        // Gives the label a chance to appear before the merge blocks the window's thread.
        // MergeBusy has to be set already, because clicks are delivered here as well.
        QCoreApplication::processEvents();
        const bool ok = buildUploadMp3 && buildUploadMp3(kind, mp3);
        MergeBusy = false;
        return ok;
    };
    if (column == 2) {
        // A second click on the row being heard stops it.
        if (listeningRow_ == row) {
            if (stopMp3) stopMp3();
            stopListening();
            return;
        }
        stopListening();
        const bool ok = merge();
        uploadLabel_->hide();
        if (ok && playMp3) {
            playMp3(mp3);
            listeningRow_ = row;
            uploadLabel_->setText(QStringLiteral("正在试听，再次点击试听图标即停止。"));
            uploadLabel_->show();
            listenPoll_->start();
        }
        uploadGrid_->update();
        return;
    }
    stopListening();
    // A reference into the flags, so setting it back to false on the failure paths below changes
    // the stored mark and the row can be tried again.
    bool& flag = UploadedFlags[static_cast<std::size_t>(row) - 1];
    if (flag) {
        message("本声音已经上传过了。\r\n如果您想重新上传，请把本内容再完整录制一遍。");
        return;
    }
    flag = true;
    const bool merged = merge();
    uploadLabel_->setText(QStringLiteral("正在上传，请稍候。"));
    auto file = std::make_unique<QFile>(QString::fromStdString(mp3.string()));
    // A failed merge leaves no file worth sending.
    if (!merged || !uploadIdentityUsable(m.signIn) || !file->open(QIODevice::ReadOnly)) {
        uploadLabel_->hide();
        flag = false;
        message("无法打开临时文件，上传失败，请重试。");
        return;
    }
    const std::int32_t lessonId = m.library.lessons[static_cast<std::size_t>(m.lesson.lessonIndex) - 1].record.lessonId;
    const std::string type = uploadContentType(m.signIn, lessonId, kind);
    const auto& lines = m.books.list.serviceUrlLines;
    // The first service line of the book names the upload address; with no lines, or an empty
    // first one, the built-in address is used. Either way it still has to pass the check below.
    const std::string script = !lines.empty() && !lines[0].empty() ? lines[0] : builtInServiceUrls()[0];
    // The member code travels with the upload: only to our own service.
    if (!isOwnServiceUrl(script)) {
        uploadLabel_->hide();
        flag = false;
        message("这本书的上传地址不是本软件的服务地址，为保护您的帐户，没有上传。");
        return;
    }
    uploadProgress_->show();
    UploadBusy = true;
    uploadingRow_ = row;
    uploadGrid_->update();
    new UploadThread(uploadUrl(script, type), uploadFileName(m.signIn, lessonId, kind), type,
                          [this](UploadThread* t) {
                              // Closes the temporary file, so that the next merge can write to it.
                              t->takeStream().reset();
                              uploadLabel_->hide();
                              uploadProgress_->hide();
                              UploadBusy = false;
                              // A finished transfer is not enough: the service must also answer
                              // with exactly "OK".
                              const bool ok = t->Status() == tsDone && t->Reply() == "OK";
                              if (!ok) UploadedFlags = {};
                              // The row tells the outcome before the message box does.
                              uploadGrid_->update();
                              message(ok ? "上传成功。" : "上传失败。");
                          },
                          this, std::move(file));
}

// ---- Noise window ------------------------------------------------------------------------

void OnlineClient::openNoiseWindow() {
    window_.state().ModeState = 10;
    window_.voice().stopRecording();
    window_.voice().stopAll();
    // The level is remembered before the window opens and put back after it closes, so trying out
    // noises does not change the level in use before.
    const int level = noiseLevel ? noiseLevel() : 0;
    noise_->setWindowTitle(QStringLiteral("噪声选择窗口"));
    noise_->activateNoisePanel();
    // Centred on the screen every time (without a window manager it would open where it was last put).
    const QRect screen = window_.screen() ? window_.screen()->geometry() : window_.geometry();
    noise_->move(screen.center() - noise_->rect().center());
    // exec() blocks until the dialog closes. What follows therefore stops sounds and recording
    // that were started in the dialog, and sets the mode again in case it changed meanwhile.
    noise_->exec();
    window_.state().ModeState = 10;
    window_.voice().stopRecording();
    window_.voice().stopAll();
    if (setNoiseLevel) setNoiseLevel(level);
}

}  // namespace zelk
