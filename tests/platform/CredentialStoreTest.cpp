#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/CredentialStore.h"

using namespace zelk;
using namespace std::chrono_literals;

TEST(MemoryCredentialStore, KeepsFindsClearsAndCanPlayAnAbsentStore) {
    MemoryCredentialStore store;
    EXPECT_EQ(store.lookup("k").status, CredentialStatus::NotFound);
    EXPECT_EQ(store.store("k", "v1"), CredentialStatus::Ok);
    EXPECT_EQ(store.store("k", "v2"), CredentialStatus::Ok);
    EXPECT_EQ(store.lookup("k").secret, "v2");
    store.setAvailable(false);
    EXPECT_EQ(store.lookup("k").status, CredentialStatus::Unavailable);
    EXPECT_EQ(store.store("k", "v3"), CredentialStatus::Unavailable);
    store.setAvailable(true);
    EXPECT_EQ(store.clear("k"), CredentialStatus::Ok);
    EXPECT_EQ(store.clear("k"), CredentialStatus::NotFound);
}

// Runs against the session's Secret Service: ./test provides a private one
// (scripts/with-keyring.sh); without one the test skips itself.
TEST(SecretServiceStore, StoresLooksUpAndClearsUnderTheKey) {
    SecretServiceStore store(3s);
    const std::string key = "zelk-test-" + std::to_string(::getpid());
    if (store.store(key, "probe") != CredentialStatus::Ok) GTEST_SKIP() << "no Secret Service answers here";

    EXPECT_EQ(store.store(key, "MEMBERCODE1"), CredentialStatus::Ok);
    CredentialLookup found = store.lookup(key);
    EXPECT_EQ(found.status, CredentialStatus::Ok);
    EXPECT_EQ(found.secret, "MEMBERCODE1");  // replaced, not added
    EXPECT_EQ(store.lookup(key + "-other").status, CredentialStatus::NotFound);

    // Another store object (the next start) sees the same item.
    SecretServiceStore again(3s);
    EXPECT_EQ(again.lookup(key).secret, "MEMBERCODE1");

    EXPECT_EQ(store.clear(key), CredentialStatus::Ok);
    EXPECT_EQ(store.lookup(key).status, CredentialStatus::NotFound);
    EXPECT_EQ(store.clear(key), CredentialStatus::NotFound);
}

namespace {

// A session bus that accepts connections and never says a word, like a
// keyring stuck behind a prompt.
int silentBus(const std::string& socketPath) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    ::unlink(socketPath.c_str());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) return -1;
    std::thread([fd] {
        std::vector<int> held;
        for (;;) {
            int c = ::accept(fd, nullptr, nullptr);
            if (c < 0) return;
            held.push_back(c);
        }
    }).detach();
    return fd;
}

void lookupAgainstASilentBus() {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("zelk-silent-bus-" + std::to_string(::getpid()))).string();
    if (silentBus(path) < 0) std::exit(3);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);

    SecretServiceStore store(300ms);
    auto started = std::chrono::steady_clock::now();
    bool unavailable = store.lookup("k").status == CredentialStatus::Unavailable;
    auto first = std::chrono::steady_clock::now() - started;
    // After one time-out the store is not asked again in this run.
    started = std::chrono::steady_clock::now();
    bool stillUnavailable = store.store("k", "v") == CredentialStatus::Unavailable;
    auto second = std::chrono::steady_clock::now() - started;
    ::unlink(path.c_str());
    bool ok = unavailable && stillUnavailable && first < 3s && second < 100ms;
    std::_Exit(ok ? 0 : 1);
}

}  // namespace

// In its own process: the bus and the service are process-wide in GLib.
TEST(SecretServiceStore, AStoreThatDoesNotAnswerCountsAsNoStore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(lookupAgainstASilentBus(), ::testing::ExitedWithCode(0), "");
}
