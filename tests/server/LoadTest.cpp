// Many clients at once: fifty fetch the 2 MiB package, a hundred upload, to
// one service or to two on one database; every byte arrives, and the whole
// run is bounded by the clients' time-outs.
#include <set>
#include <thread>
#include <vector>

#include "ServiceFixture.h"

namespace zelk::service::test {
namespace {

class Load : public ServiceFixture {
protected:
    // All of them come from 127.0.0.1, like a class behind one router.
    void configure(ServiceOptions& o) override { o.limits.maxConnectionsPerAddress = 128; }

    // A hundred uploads at once, spread over the services on these ports;
    // each must be listed once and stored byte for byte.
    void uploadInParallelAndCompare(const Member& li, const std::vector<int>& ports) {
        constexpr int kUploads = 100;
        const std::string boundary = "b0undary";
        std::vector<std::string> data(kUploads);
        std::vector<std::string> replies(kUploads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kUploads; ++i) {
            data[i] = fakeMp3(150000 + static_cast<std::size_t>(i) * 1000, static_cast<unsigned>(100 + i));
            threads.emplace_back([&, i] {
                std::string ct = "li." + std::to_string(li.id) + "." + li.code + ".." + std::to_string(2000 + i) + ".4";
                std::string body = "--" + boundary +
                                   "\r\nContent-Disposition: form-data; name=\"file_Targ\"; filename=\"a.mp3\"" +
                                   "\r\nContent-Type: " + ct + "\r\n\r\n" + data[i] + "\r\n--" + boundary + "--\r\n";
                httplib::Client c("127.0.0.1", ports[static_cast<std::size_t>(i) % ports.size()]);
                c.set_connection_timeout(5, 0);
                c.set_read_timeout(10, 0);
                c.set_write_timeout(10, 0);
                auto res = c.Post("/zelk_ForProduct/zelk_Check_Upload.asp?ContentType=" + ct, body,
                                  "multipart/form-data; boundary=" + boundary);
                if (res) replies[i] = res->body;
            });
        }
        for (auto& t : threads) t.join();
        for (int i = 0; i < kUploads; ++i) EXPECT_EQ(replies[i], "OK") << i;
        auto rows = service->database().recordingsOf(li.id, 0, 1000);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(kUploads));
        std::set<std::int32_t> lessons;
        for (const RecordingRow& r : rows) {
            lessons.insert(r.lessonId);
            auto stored = readFile(root / "db" / "uploads" / std::to_string(li.id) / r.file);
            ASSERT_TRUE(stored) << r.file;
            EXPECT_TRUE(std::string(stored->begin(), stored->end()) == data[r.lessonId - 2000]) << r.lessonId;
        }
        EXPECT_EQ(lessons.size(), static_cast<std::size_t>(kUploads));
    }
};

TEST_F(Load, FiftyConcurrentDownloadsArriveIntact) {
    constexpr int kClients = 50;
    std::vector<int> status(kClients, 0);
    // Threads write to neighbouring elements without a lock. That is allowed for char, but
    // vector<bool> packs several elements into one byte and would make it a data race.
    std::vector<char> intact(kClients, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client c = client();
            // Odd clients take the long path and even ones the short path to the same file.
            auto res = c.Get(i % 2 ? "/zelk_ForProduct/zelkMediaFile/L0101.zelk" : "/lessons/L0101.zelk");
            // A failed request leaves status at 0, which the main thread reports after the join.
            if (!res) return;
            status[static_cast<std::size_t>(i)] = res->status;
            intact[static_cast<std::size_t>(i)] = res->body == packageBytes;
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kClients; ++i) {
        EXPECT_EQ(status[static_cast<std::size_t>(i)], 200) << "client " << i;
        EXPECT_TRUE(intact[static_cast<std::size_t>(i)]) << "client " << i;
    }
}

TEST_F(Load, SignInsAndUploadsPageUnderConcurrentUse) {
    Member li = addMember("li", "secret_1");
    std::vector<std::thread> threads;
    // Counts across threads, so it must be atomic; a failed or refused sign-in shows up as a total
    // below 20.
    std::atomic<int> ok{0};
    for (int i = 0; i < 20; ++i) {
        threads.emplace_back([&] {
            auto res = client().Get("/zelk_ForProduct/zelk_Check_LogIn.asp?MemberName=li&MemberPass=secret_1");
            if (res && res->body.rfind("OK\r\n", 0) == 0) ++ok;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(ok.load(), 20);
}

TEST_F(Load, AHundredParallelUploadsArriveByteForByte) {
    Member li = addMember("li", "secret_1");
    uploadInParallelAndCompare(li, {port});
}

TEST_F(Load, UploadsThroughTwoServicesOnOneDatabaseShareTheirFolder) {
    // Two processes behind one proxy, one database and one uploads folder:
    // the recordings' ids come from the database, so no file is overwritten.
    Member li = addMember("li", "secret_1");
    ZelkService second(options);
    std::string error;
    ASSERT_TRUE(second.open(&error)) << error;
    int secondPort = second.start();
    ASSERT_GT(secondPort, 0);
    uploadInParallelAndCompare(li, {port, secondPort});
    second.stop();
}

}  // namespace
}  // namespace zelk::service::test
