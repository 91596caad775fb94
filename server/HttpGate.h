#pragma once
// The service's own front door in front of cpp-httplib's request handling.
//
// cpp-httplib gives each connection a worker thread from accept on and only
// bounds the time of each single read, so a client that sends one header
// line every few seconds holds a worker for ever, and a few dozen of them
// starve everybody. Here one thread accepts and reads every request head
// (request line and headers) with poll(), under a total time limit, a size
// and a header-count limit and a cap of open connections per address. Only
// a complete, sane head goes to a worker, which runs cpp-httplib's own
// process_request on it; an idle kept-alive connection comes back to this
// thread instead of holding its worker.
//
// Refused at the door, before any worker sees them: a head that is too big
// or has too many headers (431), too slow (408), conflicting or malformed
// Content-Length (400), a request body without Content-Length (411), and a
// declared body larger than the path allows (413, without reading it).
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

namespace zelk::service {

struct GateLimits {
    int headerMillis = 10000;       // the whole request line and headers, from the first byte
    int keepAliveMillis = 5000;     // an idle kept-alive connection waits this long for the next request
    int readTimeoutMillis = 15000;  // each read of a body
    int writeTimeoutMillis = 60000; // each write of a reply
    int lingerMillis = 1000;        // after replying early to a body we did not read
    std::size_t maxHeadBytes = 16 * 1024;
    std::size_t maxHeaders = 64;
    std::size_t maxConnectionsPerAddress = 32;
    std::size_t maxConnections = 4000;
    std::size_t maxRequestsPerConnection = 100;
    std::size_t workers = 64;
    // Addresses without the per-address cap: a reverse proxy carries many clients.
    std::set<std::string> uncappedAddresses;
};

// The largest request body allowed for a method and path (the path without its query).
using BodyLimit = std::function<std::int64_t(std::string_view method, std::string_view path)>;
// Called for each request refused at the door: address, method, path, status.
using GateRefusalLog = std::function<void(const std::string&, const std::string&, const std::string&, int)>;

// The parts of a request head the door looks at.
struct HeadCheck {
    int status = 0;                // 0: go on; else the status to refuse with
    std::size_t headBytes = 0;     // request line and headers with the blank line
    std::int64_t contentLength = 0;
    std::string method, path;      // path without the query
};
// Checks a complete head (the bytes up to and including the blank line).
HeadCheck checkRequestHead(std::string_view head, const GateLimits& limits, const BodyLimit& bodyLimit);
// The length of the head at the start of buffer, or 0 while it is not complete.
std::size_t requestHeadLength(std::string_view buffer);

class HttpGate : public httplib::Server {
public:
    HttpGate(GateLimits limits, BodyLimit bodyLimit, GateRefusalLog refusalLog);
    ~HttpGate() override;

    // Binds and listens; port 0 takes a free one. The port, or -1.
    int bindTo(const std::string& host, int port);
    // Serves on the calling thread until halt().
    void serve();
    void halt();
    bool serving() const { return serving_; }

    // On a worker: when the head of the request being handled was complete.
    static std::chrono::steady_clock::time_point requestStart();
    // Called for each request before routing, to set its client address (proxies).
    std::function<void(httplib::Request&)> setupRequest;

    // Open connections of one address (tests).
    std::size_t connectionsOf(const std::string& address);

private:
    struct Connection;
    void acceptAll();
    void readHead(Connection& c, std::int64_t now);
    void dispatch(std::unique_ptr<Connection> c);
    void work(std::unique_ptr<Connection> c);
    void handBack(std::unique_ptr<Connection> c);
    void refuse(Connection& c, int status);
    void closeConnection(Connection& c);
    void wake();

    GateLimits limits_;
    BodyLimit bodyLimit_;
    GateRefusalLog refusalLog_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> serving_{false};
    std::vector<std::unique_ptr<Connection>> open_;  // loop thread only
    std::mutex backLock_;
    std::vector<std::unique_ptr<Connection>> back_;  // handed back by workers
    std::mutex countLock_;
    std::map<std::string, std::size_t> perAddress_;
    std::size_t total_ = 0;
    std::unique_ptr<httplib::ThreadPool> pool_;
};

}  // namespace zelk::service
