// Transfers against the reference service on 127.0.0.1 and against raw peers
// that cut a body, hang, or refuse: status, bytes, progress and completion
// on the creating thread.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <memory>
#include <random>

#include "OnlineSupport.h"
#include "ZelkService.h"
#include "common/Files.h"
#include "online/HttpThreads.h"
#include "online/ReplyParsers.h"
#include "online/ServiceAddresses.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using test::waitFor;

// The same seed gives the same bytes on each run, so a failure can be repeated. The bytes cover
// the full range, including zeros and line ends, which shows up code that treats a body as text.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// What the completion handler saw, copied out because the thread and its stream do not last. The
// defaults stand for failure, so a handler that never ran cannot look like a finished download.
struct DownloadResult {
    bool done = false;
    TransferStatus status = tsHttpError;
    std::string body;
    std::int64_t contentLength = -1;
    bool fromCache = false;
    bool onCreatingThread = false;
    std::vector<std::int64_t> progress;
};

// Starts a download into memory and waits for its completion.
DownloadResult download(const std::string& url, bool noCache = false, std::int64_t cap = kFileCap) {
    test::app();
    // Both handlers hold the result by shared pointer, so it stays valid for them even if the wait
    // below gives up first.
    auto r = std::make_shared<DownloadResult>();
    auto buffer = std::make_unique<QBuffer>();
    buffer->open(QIODevice::WriteOnly);
    auto* t = new DownloadThread(
        url, noCache,
        [r](DownloadThread* th) {
            r->done = true;
            r->status = th->Status();
            // Stream() only lends the buffer, which remains the thread's, so the bytes are copied
            // here and the pointer is not kept.
            auto* b = static_cast<QBuffer*>(th->Stream());
            r->body = b->data().toStdString();
            r->contentLength = th->ContentLength();
            r->fromCache = th->FromCache();
            r->onCreatingThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        },
        nullptr, std::move(buffer), cap);
    // Set before the wait, because the progress values come in during it. The value is what
    // remains, not what has arrived.
    t->OnProgress = [r](DownloadThread*, std::int64_t remaining) { r->progress.push_back(remaining); };
    EXPECT_TRUE(waitFor([&] { return r->done; })) << url;
    return *r;
}

// Gives each test its own folder, a service on that folder with one lesson and a one-book
// catalogue, and short transfer limits. Tests that need a faulty server use a RawPeer instead.
class Transfers : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        TransferTimeouts t;
        t.connectSeconds = 5;
        // The idle limit of 2 seconds is what ends the tests with a silent peer, well inside the
        // 10 seconds they allow.
        t.idleSeconds = 2;
        t.uploadPauseMs = 1;
        setTransferTimeouts(t);
        // The process ID separates test processes and the counter separates tests within one, so
        // no test sees another's files or database.
        root = fs::temp_directory_path() / ("zelk-online-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
        fs::remove_all(root);
        fs::create_directories(root / "content" / "lessons");
        fs::create_directories(root / "temp");
        package = randomBytes(300000, 1);
        ASSERT_TRUE(writeFile(root / "content" / "lessons" / "L0101.zelk", Bytes(package.begin(), package.end())));
        std::string cat = R"({"categories":[{"name":"A","books":[{"listId":7,"title":"B","list":"lists/List0007.zelk"}]}]})";
        ASSERT_TRUE(writeFileAtomic(root / "content" / "catalogue.json", std::string_view(cat)));
        // Comes last, because the service opens the content folder filled above.
        startService();
    }
    void TearDown() override {
        setTransferCacheDir({});
        // The service has its database under root, so it is stopped and destroyed before the
        // folder is removed.
        if (service) service->stop();
        service.reset();
        fs::remove_all(root);
    }
    void startService() {
        service::ServiceOptions o;
        o.contentDir = root / "content";
        o.dbFile = root / "db" / "s.db";
        // On the first call port is 0, which leaves the choice to the system, and start() returns
        // the port in use. A further call in the same test would ask for that same port, so
        // addresses built with base() would stay valid.
        o.port = port > 0 ? port : 0;
        o.policy.iterations = 1000;
        service = std::make_unique<service::ZelkService>(o);
        std::string error;
        ASSERT_TRUE(service->open(&error)) << error;
        port = service->start();
        ASSERT_GT(port, 0);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

    static inline int n = 0;
    fs::path root;
    std::string package;
    std::unique_ptr<service::ZelkService> service;
    int port = 0;
};

TEST_F(Transfers, PackageArrivesWholeWithProgressOnTheUiThread) {
    DownloadResult r = download(base() + "/zelk_ForProduct/zelkMediaFile/L0101.zelk");
    EXPECT_EQ(r.status, tsDone);
    EXPECT_EQ(r.contentLength, static_cast<std::int64_t>(package.size()));
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both 300000-byte strings on a
    // failure.
    EXPECT_TRUE(r.body == package);
    EXPECT_TRUE(r.onCreatingThread);
    ASSERT_FALSE(r.progress.empty());
    EXPECT_EQ(r.progress.back(), 0);  // Remaining = ContentLength - received
    // Strictly falling: no report may repeat a value or go back up. Together with the final 0 this
    // shows that the reports follow the bytes received.
    for (std::size_t i = 1; i < r.progress.size(); ++i) EXPECT_LT(r.progress[i], r.progress[i - 1]);
}

TEST_F(Transfers, StatusTable) {
    // tsNoRequest is for addresses that can never be asked, such as one without a host or with
    // port 99999, above the limit of 65535. tsNoConnection means that the address was good but
    // nobody answered. An error status from the service gives tsHttpError.
    struct Case {
        std::string what, url;
        TransferStatus status;
    } cases[] = {
        {"404 keeps the error page", base() + "/lessons/none.zelk", tsHttpError},
        {"refused connection", "http://127.0.0.1:" + std::to_string(test::closedPort()) + "/x", tsNoConnection},
        {"no host", "http:///x", tsNoRequest},
        {"bad port", "http://127.0.0.1:99999/x", tsNoRequest},
        {"catalogue", base() + "/zelk_ForProduct/zelk_ProductCategory.asp?TypeID=-1", tsDone},
        {"refused query", base() + "/zelk_ForProduct/zelk_ProductCategory.asp?TypeID=x", tsHttpError},
    };
    for (const Case& c : cases) {
        DownloadResult r = download(c.url, true);
        EXPECT_EQ(r.status, c.status) << c.what;
    }
    DownloadResult cat = download(base() + "/zelk_ForProduct/zelk_ProductCategory.asp?TypeID=1", true, kReplyCap);
    ASSERT_EQ(cat.status, tsDone);
    // The book's address is the last line of the reply. The catalogue file holds the relative
    // "lists/List0007.zelk", and the service puts its own address in front.
    TaggedLine info = parseTaggedLine(splitLines(cat.body).back());
    EXPECT_EQ(info.key, CatalogueKey::BookInfoFile);
    EXPECT_EQ(info.value, base() + "/lists/List0007.zelk");
    DownloadResult notFound = download(base() + "/lessons/none.zelk", true);
    // The error page stays in the stream, so a caller that saves to a file must check the status
    // before using what was written.
    EXPECT_EQ(notFound.body, "Not Found");
}

TEST_F(Transfers, BodyCutMidWayIsIncomplete) {
    test::RawPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" +
                       std::string(40000, 'x'));
    DownloadResult r = download("http://127.0.0.1:" + std::to_string(peer.port()) + "/cut", true);
    EXPECT_EQ(r.status, tsIncomplete);
    // The length is the announced one, not the 40000 bytes received, so a caller can tell how much
    // is missing.
    EXPECT_EQ(r.contentLength, 100000);
    EXPECT_EQ(r.body.size(), 40000u);  // the stream keeps what arrived
}

TEST_F(Transfers, HungServerEndsAtTheIdleTimeOut) {
    test::RawPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x'), 20000);
    QElapsedTimer t;
    t.start();
    DownloadResult r = download("http://127.0.0.1:" + std::to_string(peer.port()) + "/hang", true);
    EXPECT_EQ(r.status, tsIncomplete);
    // The peer is given 20000, twice this bound, so passing means that the client's own idle limit
    // ended the transfer.
    EXPECT_LT(t.elapsed(), 10000);
}

TEST_F(Transfers, NoContentLengthEndsByTheStatusCode) {
    test::RawPeer peer("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nOK\r\nID=1\r\n");
    DownloadResult r = download("http://127.0.0.1:" + std::to_string(peer.port()) + "/x", true);
    EXPECT_EQ(r.status, tsDone);
    // A missing length is reported as 0. Remaining is then 0 minus the bytes received, down to -10
    // for this body, so progress code has to cope with negative values.
    EXPECT_EQ(r.contentLength, 0);
    EXPECT_EQ(r.body, "OK\r\nID=1\r\n");
    ASSERT_FALSE(r.progress.empty());
    EXPECT_LT(r.progress.back(), 0);  // 0 minus the bytes received
    std::string request = peer.received();
    EXPECT_NE(request.find("GET /x HTTP/1.1\r\n"), std::string::npos);
    EXPECT_NE(request.find("User-Agent: Quorble\r\n"), std::string::npos);
    EXPECT_NE(request.find("Accept: */*\r\n"), std::string::npos);
}

TEST_F(Transfers, BodyAboveTheCapIsRefused) {
    // The lesson has 300000 bytes against a cap of 1000, and its announced length is enough to
    // refuse it.
    DownloadResult r = download(base() + "/lessons/L0101.zelk", true, 1000);
    EXPECT_EQ(r.status, tsHttpError);
    EXPECT_TRUE(r.body.empty());  // announced too large: nothing is written
}

TEST_F(Transfers, CachedReplyServesWhenTheServiceIsGoneUnlessNoCache) {
    setTransferCacheDir(root / "temp");
    std::string url = base() + "/zelk_ForProduct/zelk_ProductCategory.asp?TypeID=-1";
    DownloadResult first = download(url);
    ASSERT_EQ(first.status, tsDone);
    EXPECT_FALSE(first.fromCache);
    // With the service stopped, the next download can only succeed from the cache.
    service->stop();
    DownloadResult offline = download(url);
    EXPECT_EQ(offline.status, tsDone);
    EXPECT_TRUE(offline.fromCache);
    EXPECT_EQ(offline.body, first.body);
    // noCache passes over the stored reply even when there is no connection, so the caller gets
    // the failure and not old data.
    DownloadResult fresh = download(url, true);
    EXPECT_EQ(fresh.status, tsNoConnection);
    // TypeID=5 was never loaded. The cache goes by the whole URL with its query, so the reply
    // stored for -1 must not be used here.
    DownloadResult other = download(base() + "/zelk_ForProduct/zelk_ProductCategory.asp?TypeID=5");
    EXPECT_EQ(other.status, tsNoConnection);
}

// noCache works in both directions: the reply is not read from the cache, as the test before
// shows, and it is not written there either.
TEST_F(Transfers, NoCacheRepliesAreNeverStored) {
    setTransferCacheDir(root / "temp");
    DownloadResult r = download(base() + "/zelk_ForProduct/zelk_ProductCategory.asp?TypeID=-1", true);
    ASSERT_EQ(r.status, tsDone);
    EXPECT_TRUE(fs::is_empty(root / "temp"));
}

struct UploadResult {
    bool done = false;
    TransferStatus status = tsHttpError;
    std::string reply;
    std::vector<std::int64_t> progress;
};

UploadResult upload(const std::string& url, const std::string& fileName, const std::string& contentType,
                    const std::string& data) {
    auto r = std::make_shared<UploadResult>();
    auto buffer = std::make_unique<QBuffer>();
    // The data has to be set before the buffer is opened, as QBuffer ignores setData while open.
    // The size is passed along, so zero bytes in the data do not cut it short.
    buffer->setData(QByteArray(data.data(), static_cast<qsizetype>(data.size())));
    buffer->open(QIODevice::ReadOnly);
    auto* t = new UploadThread(
        url, fileName, contentType,
        [r](UploadThread* th) {
            r->done = true;
            r->status = th->Status();
            r->reply = th->Reply();
        },
        nullptr, std::move(buffer));
    t->OnProgress = [r](UploadThread*, std::int64_t remaining) { r->progress.push_back(remaining); };
    EXPECT_TRUE(waitFor([&] { return r->done; }));
    return *r;
}

TEST_F(Transfers, UploadBytesAreTheDesignedBody) {
    test::RawPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK");
    std::string data = randomBytes(20000, 3);
    std::string url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/zelk_ForProduct/zelk_Check_Upload.asp"
                      "?ContentType=li.35.CODE..1201.4";
    UploadResult r = upload(url, "li.1201_4.mp3", "li.35.CODE..1201.4", data);
    EXPECT_EQ(r.status, tsDone);
    EXPECT_EQ(r.reply, "OK");
    std::string got = peer.received();
    auto head = got.find("\r\n\r\n");
    ASSERT_NE(head, std::string::npos);
    // Keeps the line end of the last header, so searches ending in "\r\n" also match that one. The
    // body starts at head + 4, after the blank line.
    std::string headers = got.substr(0, head + 2);
    EXPECT_NE(headers.find("POST /zelk_ForProduct/zelk_Check_Upload.asp?ContentType=li.35.CODE..1201.4 HTTP/1.1\r\n"),
              std::string::npos);
    EXPECT_NE(headers.find("Content-Type: multipart/form-data; boundary=---------------------------7d52de522089a\r\n"),
              std::string::npos);
    EXPECT_NE(headers.find("User-Agent: Quorble\r\n"), std::string::npos);
    // An Expect header would have the client wait for an interim reply before sending the body.
    EXPECT_EQ(headers.find("Expect:"), std::string::npos);
    // The form field's name depends on the script: "file_Targ" for the .asp address here,
    // "userfile" for the .php one. Content-Length has to cover head, data and tail together.
    std::string body = multipartHead("file_Targ", "li.1201_4.mp3", "li.35.CODE..1201.4") + data + multipartTail();
    EXPECT_NE(headers.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
    EXPECT_TRUE(got.substr(head + 4) == body);
    // Remaining counts head and tail, so it never reaches 0.
    ASSERT_FALSE(r.progress.empty());
    EXPECT_GT(r.progress.back(), 0);
}

TEST_F(Transfers, AnUploadRedirectedToAPageThatSaysOkIsNotDone) {
    // The page behind the redirect answers "OK" to anything; the script never did.
    test::RawPeer page("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK");
    // Built after the page, because the Location header needs the page's port.
    test::RawPeer script("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(page.port()) +
                         "/ok.asp\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    UploadResult r = upload("http://127.0.0.1:" + std::to_string(script.port()) + "/zelk_Check_Upload.php?ContentType=a",
                            "li.1201_4.mp3", "a", "\xFF\xFB" + randomBytes(3000, 5));
    EXPECT_NE(r.status, tsDone);
    EXPECT_NE(r.reply, "OK");
    EXPECT_TRUE(page.received().empty());  // the redirect was not followed
}

TEST_F(Transfers, EmptyFileSendsHeadAndTailAlone) {
    test::RawPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK");
    UploadResult r = upload("http://127.0.0.1:" + std::to_string(peer.port()) + "/zelk_Check_Upload.php", "a.mp3",
                            "t", "");
    EXPECT_EQ(r.status, tsDone);
    std::string got = peer.received();
    // An empty recording still makes a complete form: the tail follows the head directly, with no
    // bytes between them.
    EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), multipartHead("userfile", "a.mp3", "t") + multipartTail());
}

TEST_F(Transfers, UploadToTheServiceIsAcceptedAndListed) {
    service::Member li;
    // registerMember returns a value only on failure, so an empty result is the good one. It fills
    // in li, whose ID is needed below.
    ASSERT_FALSE(service->accounts().registerMember("li", "secret_1", &li).has_value());
    // Sign-in first, as the client does, to learn ID and code.
    DownloadResult signIn = download(base() + "/zelk_ForProduct/zelk_Check_LogIn.asp?MemberName=li&MemberPass=secret_1",
                                     true, kReplyCap);
    ASSERT_EQ(signIn.status, tsDone);
    SignInReply parsed = parseSignInReply(signIn.body);
    ASSERT_TRUE(parsed.ok);
    ASSERT_EQ(signIn.body, "OK\r\nID=" + std::to_string(li.id) + "\r\nCODE=" + parsed.memberCode + "\r\nNAME=li\r\n");
    EXPECT_EQ(parsed.memberId, li.id);
    EXPECT_TRUE(service->accounts().check(li.id, parsed.memberCode));  // a new code of this sign-in
    EXPECT_EQ(parsed.memberName, "li");
    std::string ct = parsed.memberName + "." + std::to_string(parsed.memberId) + "." + parsed.memberCode + "..1201.4";
    std::string mp3 = "\xFF\xFB" + randomBytes(40000, 4);
    // Both script addresses accept the same recording, and each upload adds an entry of its own,
    // hence the count of 2.
    for (const char* script : {"/zelk_ForProduct/zelk_Check_Upload.asp", "/zelk_Check_Upload.php"}) {
        UploadResult r = upload(uploadUrl(base() + script, ct), "li.1201_4.mp3", ct, mp3);
        EXPECT_EQ(r.status, tsDone) << script;
        EXPECT_EQ(r.reply, "OK") << script;
    }
    EXPECT_EQ(service->database().recordingsOf(li.id).size(), 2u);
    std::string wrong = "li." + std::to_string(li.id) + ".AAAAAAAAAAAAAAAA..1201.4";
    UploadResult refused = upload(uploadUrl(base() + "/zelk_Check_Upload.php", wrong), "li.1201_4.mp3", wrong, mp3);
    // The transfer itself went well, so the status is tsDone; the refusal is only in the reply. A
    // caller must check both before treating a recording as delivered.
    EXPECT_EQ(refused.status, tsDone);
    EXPECT_NE(refused.reply, "OK");
    EXPECT_EQ(service->database().recordingsOf(li.id).size(), 2u);
}

// Uploads tell the same three failures apart as downloads: nobody listening, an error status from
// the service, and an address without a host.
TEST_F(Transfers, UploadStatusTable) {
    UploadResult refused = upload("http://127.0.0.1:" + std::to_string(test::closedPort()) + "/x.php", "a", "b", "c");
    EXPECT_EQ(refused.status, tsNoConnection);
    UploadResult notFound = upload(base() + "/nothing.php", "a", "b", "c");
    EXPECT_EQ(notFound.status, tsHttpError);
    UploadResult noHost = upload("http:///x.php", "a", "b", "c");
    EXPECT_EQ(noHost.status, tsNoRequest);
}

TEST_F(Transfers, FileStreamDownloadAndOwnerGone) {
    // A file stream the completion handler closes before using the file.
    fs::path target = root / "L0101.zelq";
    auto file = std::make_unique<QFile>(QString::fromStdString(target.string()));
    ASSERT_TRUE(file->open(QIODevice::WriteOnly));
    bool done = false;
    TransferStatus status = tsHttpError;
    new DownloadThread(
        base() + "/lessons/L0101.zelk", false,
        [&](DownloadThread* t) {
            status = t->Status();
            // Destroying the file flushes and closes it, so the bytes are on disk when readFile
            // looks for them.
            t->takeStream().reset();
            done = true;
        },
        nullptr, std::move(file));
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(status, tsDone);
    auto bytes = readFile(target);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(std::string(bytes->begin(), bytes->end()) == package);

    // The owner goes first: no completion, the stream is still freed.
    auto owner = std::make_unique<QObject>();
    bool called = false;
    auto buffer = std::make_unique<QBuffer>();
    buffer->open(QIODevice::WriteOnly);
    // Turns null when the buffer is destroyed, which shows that the stream was freed although no
    // handler runs to report it.
    QPointer<QBuffer> watch(buffer.get());
    new DownloadThread(base() + "/lessons/L0101.zelk", true, [&](DownloadThread*) { called = true; },
                            owner.get(), std::move(buffer));
    // The owner goes before this thread returns to its event loop, so the completion cannot have
    // been delivered earlier.
    owner.reset();
    ASSERT_TRUE(waitFor([&] { return watch.isNull(); }));
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

TEST_F(Transfers, UploadToAServerThatNeverRepliesEndsAtTheIdleTimeOut) {
    test::RawPeer peer("", 20000);
    QElapsedTimer t;
    t.start();
    UploadResult r = upload("http://127.0.0.1:" + std::to_string(peer.port()) + "/zelk_Check_Upload.php", "a.mp3", "t",
                            "data");
    // A silent server gives tsHttpError here, where the hung download gave tsIncomplete: that one
    // had received a status code and part of its body.
    EXPECT_EQ(r.status, tsHttpError);  // the body went out; no status code came back
    EXPECT_LT(t.elapsed(), 10000);
}

}  // namespace
}  // namespace zelk
