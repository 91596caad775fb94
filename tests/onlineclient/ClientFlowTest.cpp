// The online client as a learner uses it, against the reference service on
// 127.0.0.1: the catalogue's three levels, a book opened, its three lessons
// downloaded one after another with the progress in the grid, converted by
// the media conversion window, joined to the library and one of them entered;
// a download cut mid-body; an upload of the merged MP3 that then shows on the
// service's uploads page; the noise window reaching the voice port. The
// offscreen grabs of the panels go to $ZELK_SCREENSHOT_DIR (or ./screenshots).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <set>

#include "../app/ShellSupport.h"
#include "../online/OnlineSupport.h"
#include "../server/ServiceFixture.h"
#include "app/HandOff.h"
#include "app/MediaHookup.h"
#include "audio/UploadMerge.h"
#include "library/LessonDataFile.h"
#include "library/PackageFile.h"
#include "library/screens/BookListScreen.h"
#include "online/panels/NoiseWindow.h"
#include "online/panels/OnlineClient.h"
#include "platform/SimulatedAudio.h"
#include "platform/WaveDevice.h"

namespace zelk::apptest {

namespace {

using service::test::ServiceFixture;

constexpr std::int32_t kBookLessons[3] = {301, 302, 303};

// A slow line in front of the service: each request is passed on as it
// came, the reply handed back in pieces of 4 KiB every 15 ms, so the grid's
// progress can be watched. Progress reports are coalesced (a busy UI thread
// sees only the latest), so pacing alone may let a whole reply through before
// the first report is painted: with holdLastByte() the last byte of each
// reply waits for a release(), which the test gives once it has seen the
// grid show a per cent.
class PacedRelay {
public:
    explicit PacedRelay(int target) : target_(target) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = loopback(0);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 8);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                relay(c);
                ::close(c);
            }
        });
    }
    ~PacedRelay() {
        {
            std::lock_guard<std::mutex> g(lock_);
            stopping_ = true;
        }
        released_.notify_all();
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int port() const { return port_; }
    void holdLastByte() { hold_ = true; }
    // Lets one held reply finish.
    void release() {
        {
            std::lock_guard<std::mutex> g(lock_);
            ++permits_;
        }
        released_.notify_all();
    }

private:
    static sockaddr_in loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        return a;
    }
    void relay(int c) {
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            request.append(buf, static_cast<std::size_t>(n));
        }
        // One request per connection.
        request.insert(request.find("\r\n") + 2, "Connection: close\r\n");
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(target_);
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::send(s, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            // With the hold, the reply's last byte stays behind until the end is known.
            std::string pending;
            for (;;) {
                const ssize_t n = ::recv(s, buf, sizeof buf, 0);
                if (n <= 0) break;
                pending.append(buf, static_cast<std::size_t>(n));
                const std::size_t keep = hold_ ? 1 : 0;
                if (!sendAll(c, pending.substr(0, pending.size() - keep))) {
                    pending.clear();
                    break;
                }
                pending.erase(0, pending.size() - keep);
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            }
            if (!pending.empty()) {
                std::unique_lock<std::mutex> g(lock_);
                // Bounded so that a client that never shows progress fails the test, not hangs it.
                if (released_.wait_for(g, std::chrono::seconds(20), [&] { return permits_ > 0 || stopping_; }) && permits_ > 0)
                    --permits_;
                g.unlock();
                sendAll(c, pending);
            }
        }
        ::close(s);
    }
    static bool sendAll(int c, const std::string& data) {
        return data.empty() || ::send(c, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
    }
    int target_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> hold_{false};
    std::mutex lock_;
    std::condition_variable released_;
    int permits_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

std::string fileNameOf(std::int32_t id) { return "BB0" + std::to_string(id) + "a.zelk"; }

// The service with a real book behind 日常对话 (ListID 7): three lessons whose
// packages (MP3 sound and trailer) lie in its lessons folder, and the client
// as main() puts it together on a fresh install.
class OnlineFlow : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        if (HasFatalFailure()) return;
        app();
        relay = std::make_unique<PacedRelay>(port);
        writeBook();
        ServiceHosts h;
        h.userService = "127.0.0.1:" + std::to_string(port);
        h.fileServers = {h.userService, h.userService, h.userService};
        setServiceHosts(h);
        setTransferCacheDir({});

        setAudioBackend(AudioBackend::Simulated);
        SimulatedAudio::configure({});
        folder = std::make_unique<FixtureFolder>();
        model = std::make_unique<ClientModel>(folder->appDir(), nullptr);
        ASSERT_TRUE(model->setUp());
        window = std::make_unique<MainWindow>(*model, voice);
        window->screenSizeOverride = QSize(800, 600);
        window->showMessage = [this](const QString& t) { messages.push_back(t); };
        window->askQuestion = [this](const QString&, const QString& t) {
            questions.push_back(t);
            return answer;
        };
        window->askYesNo = window->askQuestion;
        media = std::make_unique<MediaHookup>(*window, *model);
        media->showStartFailure = [this](const std::string& t) { messages.push_back(QString::fromStdString(t)); };
        window->setMedia(media.get());
        online = new OnlineClient(*window);
        online->openPage = [this](const std::string& url) { pages.push_back(url); };
        // As main() hands downloads to the media conversion window.
        online->convertPackage = [this](const fs::path& package, std::function<void()> done) {
            media->convertPackage(package);
            done();
        };
        window->show();
        window->endIntro();
    }

    void TearDown() override {
        if (window) window->close();
        media.reset();
        window.reset();
        model.reset();
        folder.reset();
        SimulatedAudio::configure({});
        setServiceHosts(ServiceHosts{});
        relay.reset();
        ServiceFixture::TearDown();
    }

    void writeBook() {
        BookList list;
        list.listId = 7;
        list.title = gbk("日常对话");
        list.fileServerLines = {gbk("[本地服务器]") + "http://127.0.0.1:" + std::to_string(relay->port()) + "/lessons/"};
        list.serviceUrlLines = {base() + "/zelk_ForProduct/zelk_Upload.asp", "", base() + "/zelk_ForProduct/zelk_MyRecordings.asp",
                                base() + "/zelk_ForProduct/zelk_WordExercise.asp", ""};
        const char* titles[3] = {"第一课 问路", "第二课 点餐", "第三课 购物"};
        for (int i = 0; i < 3; ++i) {
            const std::int32_t id = kBookLessons[i];
            DataFileSource f;
            f.samples = toneSamples(3 * 22050, 220 + 110 * i, 6000);
            f.title = gbk("日常对话");
            f.version = 45000.5;
            f.lessons.push_back(fixtureLesson(id, titles[i], "Everyday talk",
                                              {{"Excuse me, where is the station?", "请问车站在哪里？"},
                                               {"It is next to the bank.", "在银行旁边。"}},
                                              0));
            const fs::path data = root / fileNameOf(id);
            writeLessonDataFile(data, f);
            const Bytes bytes = readFile(data).value();
            const Bytes mp3 = mp3OfSamples(root, f.samples);
            service::test::put(content / "lessons" / fileNameOf(id), [&] {
                const Bytes p = buildPackage(bytes, mp3).value();
                return std::string(p.begin(), p.end());
            }());
            LessonEntry e;
            e.lessonId = id;
            e.title = gbk(titles[i]);
            e.version = 45000.5;
            e.sizeKb = 40;
            e.fileName = fileNameOf(id);
            list.entries.push_back(e);
        }
        QImage title(220, 60, QImage::Format_RGB32);
        title.fill(QColor(0x2F, 0x6F, 0xB2));
        const Bytes list7 = encodeBookList(list, encodeJpeg(title, 90).value());
        service::test::put(content / "lists" / "List0007.zelk", std::string(list7.begin(), list7.end()));
    }

    bool idle() const { return online->transfersRunning() == 0; }
    bool said(const char* utf8) const {
        return std::find(messages.begin(), messages.end(), QString::fromUtf8(utf8)) != messages.end();
    }
    QTreeWidgetItem* item(const char* utf8) const {
        const auto found = online->visibleTree()->findItems(QString::fromUtf8(utf8), Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    int nodeOf(const char* utf8) const {
        QTreeWidgetItem* i = item(utf8);
        return i ? i->data(0, Qt::UserRole).toInt() : -1;
    }
    void open(const char* utf8) {
        QTreeWidgetItem* i = item(utf8);
        ASSERT_NE(i, nullptr) << utf8;
        online->visibleTree()->setCurrentItem(i);
        online->openSelectedNode();
    }
    // The catalogue down to 口语, whose level is fetched when it is opened.
    void browseToSpoken() {
        online->openCatalogue();
        ASSERT_TRUE(waitFor([&] { return idle() && item("口语"); }, 20000));
        open("口语");
        ASSERT_TRUE(waitFor([&] { return idle() && item("日常对话"); }, 20000));
    }
    void openBook() {
        open("日常对话");
        ASSERT_TRUE(waitFor([&] { return idle() && model->books.list.listId == 7 && model->books.rows.size() == 3; }, 20000));
    }
    std::string stateText(std::size_t r, const BookListDownload& d = {}) const {
        return bookListCellText(model->books.rows[r], static_cast<int>(r) + 1, 2, model->library, d);
    }
    static fs::path shotDir() {
        const fs::path d = screenshotDir();
        fs::create_directories(d);
        return d;
    }
    void grab(QWidget* w, const char* name) { EXPECT_TRUE(w->grab().save(QString::fromStdString((shotDir() / name).string()))); }

    std::unique_ptr<PacedRelay> relay;
    std::unique_ptr<FixtureFolder> folder;
    std::unique_ptr<ClientModel> model;
    NullVoicePort voice;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MediaHookup> media;
    OnlineClient* online = nullptr;  // a child of the window
    std::vector<QString> messages, questions;
    std::vector<std::string> pages;
    bool answer = false;
};

}  // namespace

TEST_F(OnlineFlow, ThreeLessonsDownloadedOneAfterAnotherConvertedAndOneEntered) {
    browseToSpoken();
    // Three levels: 英语 > 初级 > 口语, the books under the last.
    const int spoken = nodeOf("口语");
    EXPECT_EQ(online->trees().depth(spoken), 2);
    EXPECT_EQ(online->trees().nodes()[static_cast<std::size_t>(nodeOf("日常对话"))].parent, spoken);
    online->visibleTree()->expandAll();
    online->visibleTree()->setCurrentItem(item("日常对话"));
    grab(window.get(), "online-catalogue.png");

    // Another edition asks and, answered No, opens nothing.
    answer = false;
    open("新版");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], QStringLiteral("本书内容不能在当前平台下使用。\n\r要使用本书需要下载另一个客户端。现在下载吗？"));
    EXPECT_TRUE(pages.empty());
    // A book for a newer client, answered Yes, opens the newer-client page.
    answer = true;
    open("新客户端");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].find("/zelk_ForProduct/zelk_Product_Reinstall.asp?ListID=9&VersionID=0"), std::string::npos) << pages[0];

    openBook();
    EXPECT_TRUE(fileExists(folder->appDir().path("Temp/List0007.zelk")));
    EXPECT_FALSE(online->trees().empty());
    const std::size_t before = model->library.lessons.size();

    struct Seen {
        std::int32_t lesson;
        int progress;
        std::string text;
    };
    std::vector<Seen> seen;
    bool grabbed = false;
    // Each lesson's last byte waits until the grid has shown it under way.
    relay->holdLastByte();
    std::set<std::int32_t> released;
    const QMetaObject::Connection shownHook =
        QObject::connect(online, &OnlineClient::downloadShown, [&](const BookListDownload& d) {
            if (d.lessonId == 0) return;
            for (std::size_t r = 0; r < model->books.rows.size(); ++r)
                if (model->books.rows[r].lessonId == d.lessonId)
                    seen.push_back({d.lessonId, d.progress, stateText(r, d)});
            if (d.progress >= 1 && d.progress <= 99) {
                if (!grabbed) {
                    grabbed = true;
                    grab(window.get(), "online-download-progress.png");
                }
                if (released.insert(d.lessonId).second) relay->release();
            }
        });
    for (BookListRow& r : model->books.rows) r.marked = true;
    online->startDownload();
    EXPECT_EQ(online->queue().WaitingCount, 2) << "one under way, two waiting";
    // The download button again while it runs: the channel is busy.
    online->startDownload();
    EXPECT_TRUE(said(("下载通道被占用，请您稍候再试。\r\n正在下载的文件：" + fileNameOf(301)).c_str()));

    ASSERT_TRUE(waitFor(
        [&] {
            if (online->queue().WaitingCount != -1 || model->library.lessons.size() != before + 3) return false;
            for (std::size_t r = 0; r < 3; ++r)
                if (stateText(r) != "已下载") return false;
            return true;
        },
        60000));
    QObject::disconnect(shownHook);

    // One lesson after another, each connecting first, then per cent.
    std::vector<std::int32_t> order;
    for (const Seen& s : seen)
        if (order.empty() || order.back() != s.lesson) order.push_back(s.lesson);
    EXPECT_EQ(order, std::vector<std::int32_t>(std::begin(kBookLessons), std::end(kBookLessons)));
    for (std::int32_t id : kBookLessons) {
        std::vector<const Seen*> mine;
        for (const Seen& s : seen)
            if (s.lesson == id) mine.push_back(&s);
        ASSERT_FALSE(mine.empty()) << id;
        EXPECT_EQ(mine.front()->progress, 0) << id;
        EXPECT_EQ(mine.front()->text, "连接网络") << id;
        int lastPercent = 0;
        bool percent = false;
        for (const Seen* s : mine)
            if (s->progress >= 1 && s->progress <= 99) {
                percent = true;
                EXPECT_EQ(s->text, std::to_string(s->progress) + "%");
                EXPECT_GE(s->progress, lastPercent);
                lastPercent = s->progress;
            }
        EXPECT_TRUE(percent) << "no progress shown for " << id;
    }
    EXPECT_TRUE(grabbed);

    // Converted: data files beside nothing left half-done, rows in the library.
    for (std::int32_t id : kBookLessons) {
        EXPECT_TRUE(fileExists(folder->appDir().path("Download/" + fileNameOf(id)))) << id;
        EXPECT_FALSE(fileExists(folder->appDir().path("Download/BB0" + std::to_string(id) + "a.zelq"))) << id;
    }
    for (const BookListRow& r : model->books.rows) {
        ASSERT_GT(r.libraryIndex, 0);
        EXPECT_EQ(model->library.lessons[static_cast<std::size_t>(r.libraryIndex) - 1].record.lessonId, r.lessonId);
    }
    EXPECT_FALSE(said("网络连接失败。"));

    // The second downloaded lesson is entered on the playback screen.
    const int index = model->books.rows[1].libraryIndex;
    window->state().CurrentLesson = index;
    window->EnterLesson();
    EXPECT_EQ(model->lesson.lessonIndex, index);
    EXPECT_EQ(model->lesson.sentences.size(), 2u);
    EXPECT_EQ(window->state().PracticeMode, ModePlayback);
    EXPECT_EQ(voice.lessonAudio(), folder->appDir().path("Download/" + fileNameOf(302)));
}

TEST_F(OnlineFlow, ADownloadCutMidBodyAddsNoLessonAndLeavesNoPackage) {
    browseToSpoken();
    openBook();
    // A media server that announces more than it sends, then hangs up.
    zelk::test::RawPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x'), 0);
    model->settings.mediaServer = "[cut]http://127.0.0.1:" + std::to_string(peer.port()) + "/m/";
    const std::size_t before = model->library.lessons.size();
    model->books.rows[0].marked = true;
    online->startDownload();
    ASSERT_TRUE(waitFor([&] { return said("网络连接失败。"); }, 20000));
    EXPECT_EQ(online->lastLessonStatus(), tsIncomplete);
    EXPECT_EQ(online->queue().WaitingCount, -1);
    EXPECT_FALSE(fileExists(folder->appDir().path("Download/BB0301a.zelq")));
    waitFor([] { return false; }, 200);  // nothing is converted late
    EXPECT_EQ(model->library.lessons.size(), before);
    EXPECT_EQ(stateText(0), "未下载");
    EXPECT_NE(peer.received().find("GET /m/" + fileNameOf(301) + " HTTP/1.1"), std::string::npos);
}

TEST_F(OnlineFlow, WithoutACredentialStoreTheSignInSaysOnceThatItIsNotKept) {
    // The fixture's client has no credential store, as on a desktop without a Secret Service.
    addMember("li_wei", "Secret_123");
    for (int round = 0; round < 2; ++round) {
        online->openLoginPanel();
        online->nameEdit()->setText(QStringLiteral("li_wei"));
        online->passEdit()->setText(QStringLiteral("Secret_123"));
        online->rememberBox()->setChecked(true);
        const std::size_t before = messages.size();
        online->loginClicked();
        ASSERT_TRUE(waitFor([&] { return idle() && messages.size() > before; }, 20000));
        ASSERT_TRUE(model->signIn.signedIn());
        online->loginClicked();  // signs out again
        ASSERT_FALSE(model->signIn.signedIn());
    }
    EXPECT_EQ(std::count(messages.begin(), messages.end(), QString::fromUtf8(kMsgSignInNotKept)), 1);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), QStringLiteral("登录成功。")), 2);
}

TEST_F(OnlineFlow, TheAccountPagesClientLinkSignsTheClientInOnce) {
    const service::Member member = addMember("li_wei", "Secret_123");
    // The learner's browser shows the account page with its link...
    auto page = client().Get("/zelk_ForProduct/Current_UserCenter.asp?Content=" + std::to_string(member.id) + ",," +
                             member.code);
    ASSERT_TRUE(page);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(page->body, m, std::regex("href=\"(zelk://[^\"]+)\">在客户端中打开")));
    const std::string link = m[1].str();
    // ...and the desktop hands it to the client, which takes its http form as any zelk:// link.
    ASSERT_TRUE(window->ProcessLink(linkToHttp(link), true));
    ASSERT_TRUE(waitFor([&] { return idle() && said("登录成功。"); }, 20000));
    EXPECT_EQ(model->signIn.memberId, member.id);
    EXPECT_TRUE(service->accounts().check(member.id, model->signIn.memberCode));
    EXPECT_NE(model->signIn.memberCode, member.code);
    grab(window.get(), "online-link-sign-in.png");
    // The same link a second time is refused, and the learner stays signed in.
    const std::size_t before = messages.size();
    ASSERT_TRUE(window->ProcessLink(linkToHttp(link), true));
    ASSERT_TRUE(waitFor([&] { return idle() && messages.size() > before; }, 20000));
    EXPECT_EQ(messages.back().left(5), QStringLiteral("登录失败。"));
    EXPECT_EQ(model->signIn.memberId, member.id);
    EXPECT_TRUE(model->signIn.signedIn());
}

TEST_F(OnlineFlow, SignedInUploadOfTheMergedMp3ShowsOnTheUploadsPage) {
    const service::Member member = addMember("li_wei", "Secret_123");
    // The sign-in panel, filled in.
    online->openLoginPanel();
    online->nameEdit()->setText(QStringLiteral("li_wei"));
    online->passEdit()->setText(QStringLiteral("Secret_123"));
    online->rememberBox()->setChecked(true);
    grab(window.get(), "online-sign-in.png");
    online->loginClicked();
    ASSERT_TRUE(waitFor([&] { return idle() && said("登录成功。"); }, 20000));
    EXPECT_EQ(model->signIn.memberId, member.id);
    EXPECT_FALSE(online->loginPanel()->isVisible());
    EXPECT_EQ(online->passEdit()->text(), QString());

    // The uploads go to the book's own script; its list is opened from the catalogue.
    browseToSpoken();
    openBook();

    // Lesson 101 of the default library, with a role-play take on its first sentence.
    int index = 0;
    for (std::size_t i = 0; i < model->library.lessons.size(); ++i)
        if (model->library.lessons[i].record.lessonId == kLessonNormal) index = static_cast<int>(i) + 1;
    ASSERT_GT(index, 0);
    window->state().CurrentLesson = index;
    window->EnterLesson();
    ASSERT_EQ(model->lesson.lessonIndex, index);
    ASSERT_FALSE(model->lessonStudy.sentences.empty());
    model->lessonStudy.sentences[0].segments[1] = 42;
    // A sentence with text, as the screen's text layout marks it.
    if (model->lessonStudy.sentences[0].firstRunEnglish == 0) model->lessonStudy.sentences[0].firstRunEnglish = 1;
    online->segmentHasTake = [](int segNo) { return segNo == 42; };
    int merges = 0;
    online->buildUploadMp3 = [&](int kind, const fs::path& out) {
        ++merges;
        EXPECT_EQ(kind, 2);
        FileUploadSource source;
        if (!source.open(folder->root() / "lib" / "Default.zelk", folder->root() / "User" / "none.zelk")) return false;
        BuildUploadMp3(out, kind, online->uploadLesson(), source);
        return true;
    };
    online->openUploadPanel();
    ASSERT_TRUE(online->uploadPanel()->isVisible());
    EXPECT_TRUE(online->rowComplete(1));
    EXPECT_FALSE(online->rowComplete(2));
    grab(window.get(), "online-upload.png");

    online->uploadCell(1, 3);
    EXPECT_TRUE(online->UploadBusy);
    online->uploadCell(1, 2);
    EXPECT_TRUE(said("上传通道占用中。"));
    ASSERT_TRUE(waitFor([&] { return !online->UploadBusy; }, 20000));
    EXPECT_TRUE(said("上传成功。")) << (messages.empty() ? std::string() : messages.back().toStdString());
    EXPECT_EQ(merges, 1);
    // The same set again without recording it anew.
    online->uploadCell(1, 3);
    EXPECT_TRUE(said("本声音已经上传过了。\r\n如果您想重新上传，请把本内容再完整录制一遍。"));
    EXPECT_EQ(merges, 1);

    // The uploads page link, and the page itself lists the recording.
    ASSERT_NE(online->uploadPanel()->findChild<QLabel*>(QStringLiteral("Label_UploadLink")), nullptr);
    emit online->uploadPanel()->findChild<QLabel*>(QStringLiteral("Label_UploadLink"))->linkActivated(QStringLiteral("#"));
    ASSERT_FALSE(pages.empty());
    const std::string page = pages.back();
    const std::string prefix = base();
    ASSERT_EQ(page.rfind(prefix, 0), 0u) << page;
    EXPECT_NE(page.find("/zelk_ForProduct/zelk_MyRecordings.asp?MainProductID=7&ProductID=7"), std::string::npos) << page;
    httplib::Client c = client();
    auto r = c.Get(page.substr(prefix.size()) + "&Content=" + std::to_string(member.id) + ",," + member.code);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // The service read its book lists before this one was written: the lesson shows by its number.
    EXPECT_NE(r->body.find("<td>课文 101</td><td>角色扮演</td>"), std::string::npos);
    EXPECT_NE(r->body.find("User_Audio.asp?RecID="), std::string::npos);
}

TEST_F(OnlineFlow, NoiseWindowFetchesDownloadsAndSetsTheNoiseOnTheVoicePort) {
    NoiseWindow* w = online->noiseWindow();
    w->activateNoisePanel();
    ASSERT_EQ(w->installedBox()->count(), 1);
    EXPECT_EQ(w->installedBox()->item(0)->text(), QStringLiteral("Default"));
    w->show();
    grab(w, "online-noise.png");
    w->fetchMore();
    ASSERT_TRUE(waitFor([&] { return idle() && w->downloadPanel()->isVisible(); }, 20000));
    ASSERT_EQ(w->offeredBox()->count(), 1);
    EXPECT_EQ(w->offeredBox()->item(0)->text(), QStringLiteral("Rain"));
    grab(w, "online-noise-download.png");
    w->download();
    ASSERT_TRUE(waitFor([&] { return idle() && w->installedBox()->count() == 2; }, 20000));
    const fs::path rain = folder->appDir().path("Noise/rain.zelk");
    EXPECT_EQ(readFile(rain).value_or(Bytes{}), Bytes(noiseBytes.begin(), noiseBytes.end()));
    w->hide();

    // Opened the way screen 1's noise label opens it; the level comes back after a test at 8.
    voice.noise = 3;
    QTimer::singleShot(0, w, [&] {
        w->installedBox()->setCurrentRow(1);
        w->playTest();
        EXPECT_EQ(voice.noise, 8);
        w->useSelection();
    });
    ASSERT_TRUE(static_cast<bool>(window->openNoiseWindow));
    window->openNoiseWindow();
    EXPECT_EQ(voice.noiseFile, rain);
    EXPECT_EQ(voice.rangesPlayed, 1);
    EXPECT_EQ(voice.noise, 3);
    EXPECT_EQ(window->state().ModeState, 10);

    // The default entry names Noise.zelk; the folder's file is noise.zelk.
    const fs::path fallback = folder->appDir().path("Noise") / "noise.zelk";
    ASSERT_TRUE(writeFile(fallback, Bytes(100, 1)));
    w->activateNoisePanel();
    w->installedBox()->setCurrentRow(0);
    w->useSelection();
    EXPECT_EQ(voice.noiseFile, fallback);
}

}  // namespace zelk::apptest
