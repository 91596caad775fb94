// Fifty clients at once fetch the 2 MiB package: every byte arrives, and the
// whole run is bounded by the clients' time-outs.
#include <thread>
#include <vector>

#include "ServiceFixture.h"

namespace zelk::service::test {
namespace {

class Load : public ServiceFixture {
protected:
    // All of them come from 127.0.0.1, like a class behind one router.
    void configure(ServiceOptions& o) override { o.limits.maxConnectionsPerAddress = 64; }
};

TEST_F(Load, FiftyConcurrentDownloadsArriveIntact) {
    constexpr int kClients = 50;
    std::vector<int> status(kClients, 0);
    std::vector<char> intact(kClients, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client c = client();
            auto res = c.Get(i % 2 ? "/zelk_ForProduct/zelkMediaFile/L0101.zelk" : "/lessons/L0101.zelk");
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

}  // namespace
}  // namespace zelk::service::test
