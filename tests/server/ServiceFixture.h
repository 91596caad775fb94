/*
 * Builds a complete service for one test and takes it down afterwards. SetUp writes known files to
 * a temporary folder, lets the derived class adjust the options, then opens and starts the service
 * on a free port. Tests talk to it through client() and compare replies with the byte strings kept
 * here. The service reads its time from now, so a test can move the clock while the server is
 * running.
 */
#pragma once
// A running service on 127.0.0.1 with a random port, over a content folder
// made here: three category levels, a book of another edition, one needing a
// newer client, a web book, a package of 2 MiB, a word file and noises.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "ZelkService.h"
#include "common/Files.h"
#include "common/Gbk.h"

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

class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The process ID separates test programs running at the same time, and the counter
        // separates tests within one process.
        root = fs::temp_directory_path() / ("zelk-service-test-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(counter()++));
        fs::remove_all(root);
        content = root / "content";
        put(content / "catalogue.json", kCatalogueJson);
        listBytes = randomText(5000, 1);
        put(content / "lists" / "List0007.zelk", listBytes);
        put(content / "lists" / "List0008.zelk", randomText(100, 2));
        packageBytes = randomText(2u << 20, 3);
        put(content / "lessons" / "L0101.zelk", packageBytes);
        wordBytes = randomText(3000, 4);
        put(content / "words" / "Word0007.zelk", wordBytes);
        noiseBytes = randomText(4000, 5);
        put(content / "noise" / "rain.zelk", noiseBytes);
        put(content / "noise" / "NoiseList.txt", "[Rain]rain.zelk\r\n[Missing]gone.zelk\r\nno label\r\n[Bad]../x\r\n");
        put(content / "banner.txt", "欢迎使用 zelk 服务\n");
        put(root / "secret.txt", "outside");
        // Runs before the settings below, so a derived class can change limits or the banner but
        // cannot redirect the folder, database, address or clock.
        configure(options);
        options.contentDir = content;
        options.dbFile = root / "db" / "service.db";
        options.host = "127.0.0.1";
        // Port 0 lets the system choose a free port; start returns the one chosen.
        options.port = 0;
        options.policy.iterations = 1000;  // the slow hash's cost is not what these tests measure
        options.clock = [this] { return now.load(); };
        service = std::make_unique<ZelkService>(options);
        std::string error;
        ASSERT_TRUE(service->open(&error)) << error;
        port = service->start();
        ASSERT_GT(port, 0);
    }

    // Also runs when SetUp failed early, hence the null check. The service is stopped and
    // destroyed before its files are deleted, and ec keeps a failed deletion from throwing.
    void TearDown() override {
        if (service) service->stop();
        service.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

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

    static int& counter() {
        static int n = 0;
        return n;
    }

    fs::path root, content;
    std::string listBytes, packageBytes, wordBytes, noiseBytes;
    ServiceOptions options;
    // Seconds; atomic because server threads read it while the test changes it.
    std::atomic<std::int64_t> now{1700000000};
    std::unique_ptr<ZelkService> service;
    int port = -1;
};

}  // namespace zelk::service::test
