#pragma once
// A running service on 127.0.0.1 with a random port, over a content folder
// made here: three category levels, a book of another edition, one needing a
// newer client, a web book, a package of 2 MiB, a word file and noises.
#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "ZelkService.h"
#include "common/Files.h"
#include "common/Gbk.h"
#include "library/BookList.h"

namespace zelk::service::test {

namespace fs = std::filesystem;

inline std::string gbk(const std::string& utf8) { return utf8ToGbkLossy(utf8); }

// The same seed gives the same bytes on every run, so a failure can be repeated. The text can
// contain zero bytes and line ends, which shows up any handling that treats files as C strings or
// text.
inline std::string randomText(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// Random data whose first two bytes are set to 0xFF 0xFB so that it passes as MP3. Below two bytes
// there is no room for them and the text stays as it is.
inline std::string fakeMp3(std::size_t n, unsigned seed) {
    std::string s = randomText(n, seed);
    if (n >= 2) {
        s[0] = static_cast<char>(0xFF);
        s[1] = static_cast<char>(0xFB);
    }
    return s;
}

// Creates missing parent folders first. It must return void, because ASSERT_TRUE leaves the
// function with a plain return.
inline void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(writeFile(p, Bytes(bytes.begin(), bytes.end())));
}

inline const char* kCatalogueJson = R"({
  "categories": [
    {"id": 10, "name": "英语", "categories": [
      {"id": 11, "name": "初级", "categories": [
        {"id": 12, "name": "口语", "books": [
          {"listId": 7, "title": "日常对话", "list": "lists/List0007.zelk"},
          {"listId": 8, "title": "新版", "list": "lists/List0008.zelk", "edition": 2},
          {"listId": 9, "title": "新客户端", "list": "lists/List0009.zelk", "minClient": 5.0007}
        ]}
      ]}
    ]},
    {"name": "网络课程", "books": [{"listId": 20, "title": "网页书", "webBook": true}]}
  ]
})";

// A plain TCP connection to the service from a chosen loopback address
// (127.0.0.2 plays a stranger), for bytes no HTTP client would send.
class RawConnection {
public:
    RawConnection(int port, const char* from = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    bool send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Everything until the service closes the connection, or until the
    // bound runs out (a failure bound only, never what a test waits for).
    std::string readToClose(int boundMillis = 20000) {
        std::string got;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMillis);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    // Reads until the bytes hold a reply head and its Content-Length of body.
    std::string readReply(int boundMillis = 20000) {
        std::string got;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMillis);
        while (std::chrono::steady_clock::now() < end) {
            auto head = got.find("\r\n\r\n");
            if (head != std::string::npos) {
                auto cl = got.find("Content-Length: ");
                std::size_t length = cl == std::string::npos ? 0 : std::stoul(got.substr(cl + 16));
                if (got.size() >= head + 4 + length) return got;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    bool closedByPeer() const { return closed_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
};

// Runs one statement on a PostgreSQL server; the error text, empty on success.
inline std::string postgresExec(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    std::string error;
    if (PQstatus(c) != CONNECTION_OK) {
        error = PQerrorMessage(c);
    } else {
        PGresult* r = PQexec(c, sql.c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) error = PQerrorMessage(c);
        PQclear(r);
    }
    PQfinish(c);
    return error;
}

// The test server's URL when the tests run on PostgreSQL (ZELK_TEST_POSTGRES
// names the folder test-postgres.sh wrote it into); empty on SQLite. A
// machine without the server says why in *unavailable.
inline std::string testPostgresUrl(std::string* unavailable) {
    const char* state = std::getenv("ZELK_TEST_POSTGRES");
    if (!state || !*state) return {};
    auto why = readFile(fs::path(state) / "unavailable", 4096);
    if (why) {
        *unavailable = std::string(why->begin(), why->end());
        return {};
    }
    auto url = readFile(fs::path(state) / "url", 4096);
    if (!url) {
        *unavailable = "no PostgreSQL test server: " + (fs::path(state) / "url").string() + " is missing";
        return {};
    }
    std::string text(url->begin(), url->end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

inline int statusOf(const std::string& reply) {
    return reply.size() >= 12 && reply.rfind("HTTP/1.", 0) == 0 ? std::stoi(reply.substr(9, 3)) : 0;
}

class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("zelk-service-test-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(counter()++));
        fs::remove_all(root);
        content = root / "content";
        put(content / "catalogue.json", kCatalogueJson);
        listBytes = randomText(5000, 1);
        put(content / "lists" / "List0007.zelk", listBytes);
        {
            // A real book list, so that pages can name its lessons.
            BookList list;
            list.listId = 8;
            list.title = gbk("新版");
            LessonEntry e;
            e.lessonId = 1201;
            e.title = gbk("第一课 问候");
            e.fileName = "L1201.zelk";
            list.entries.push_back(e);
            Bytes bytes = encodeBookList(list);
            put(content / "lists" / "List0008.zelk", std::string(bytes.begin(), bytes.end()));
        }
        packageBytes = randomText(2u << 20, 3);
        put(content / "lessons" / "L0101.zelk", packageBytes);
        wordBytes = randomText(3000, 4);
        put(content / "words" / "Word0007.zelk", wordBytes);
        noiseBytes = randomText(4000, 5);
        put(content / "noise" / "rain.zelk", noiseBytes);
        put(content / "noise" / "NoiseList.txt", "[Rain]rain.zelk\r\n[Missing]gone.zelk\r\nno label\r\n[Bad]../x\r\n");
        put(content / "banner.txt", "欢迎使用 zelk 服务\n");
        put(root / "secret.txt", "outside");
        options.policy.iterations = 1000;  // the slow hash's cost is not what these tests measure
        configure(options);
        options.contentDir = content;
        options.dbFile = root / "db" / "service.db";
        if (std::getenv("ZELK_TEST_POSTGRES")) {
            std::string unavailable;
            std::string server = testPostgresUrl(&unavailable);
            if (server.empty()) {
                // Only a developer's machine gets here: in CI the server's start fails instead.
                ASSERT_FALSE(std::getenv("CI")) << unavailable;
                GTEST_SKIP() << unavailable;
            }
            schema = "t" + std::to_string(::getpid()) + "_" + std::to_string(counter());
            postgresServer = server;
            ASSERT_EQ(postgresExec(server, "DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema), "");
            options.databaseUrl = server + "&options=-csearch_path%3D" + schema + "&application_name=" + schema;
            options.uploadsDir = root / "db" / "uploads";
        }
        options.host = "127.0.0.1";
        options.port = 0;
        options.clock = [this] { return now.load(); };
        startService();
    }

    // (Re)starts the service on the same folders, as a restart would.
    void startService() {
        if (service) service->stop();
        service.reset();
        service = std::make_unique<ZelkService>(options);
        std::string error;
        ASSERT_TRUE(service->open(&error)) << error;
        port = service->start();
        ASSERT_GT(port, 0);
    }

    void TearDown() override {
        if (service) service->stop();
        service.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
        if (!schema.empty()) postgresExec(postgresServer, "DROP SCHEMA IF EXISTS " + schema + " CASCADE");
    }

    bool onPostgres() const { return !options.databaseUrl.empty(); }
    // What --db names for this test's database.
    std::string databaseArg() const { return onPostgres() ? options.databaseUrl : options.dbFile.string(); }

    virtual void configure(ServiceOptions&) {}

    // Returns a new client for each call, using the current port, so it also works after a restart
    // and from several threads. The time-outs are in seconds.
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port);
        c.set_connection_timeout(5, 0);
        c.set_read_timeout(10, 0);
        c.set_write_timeout(10, 0);
        return c;
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

    // registerMember returns a reason when it refuses and nothing on success; the ID and code
    // arrive in m.
    Member addMember(const std::string& name, const std::string& password) {
        Member m;
        auto why = service->accounts().registerMember(name, password, &m);
        EXPECT_FALSE(why.has_value()) << *why;
        return m;
    }

    // A browser's form post: the page first, for its token cookie, then the
    // post with that cookie and the token field.
    httplib::Result postForm(const std::string& path, httplib::Params params, const std::string& cookies = "") {
        auto form = client().Get("/zelk_ForProduct/New_register.asp");
        if (!form) return form;
        const std::string field = "name=\"csrf\" value=\"";
        std::string token = form->body.substr(form->body.find(field) + field.size(), 32);
        params.emplace("csrf", token);
        std::string cookie = "zelk_csrf=" + token + (cookies.empty() ? "" : "; " + cookies);
        return client().Post(path, {{"Cookie", cookie}}, params);
    }

    static int& counter() {
        static int n = 0;
        return n;
    }

    fs::path root, content;
    std::string listBytes, packageBytes, wordBytes, noiseBytes;
    ServiceOptions options;
    std::string postgresServer, schema;  // on PostgreSQL: the test server and this test's schema
    // Seconds; atomic because server threads read it while the test changes it.
    std::atomic<std::int64_t> now{1700000000};
    std::unique_ptr<ZelkService> service;
    int port = -1;
};

}  // namespace zelk::service::test
