/*
 * Accepts connections and guards them in front of cpp-httplib, so that slow or malformed clients
 * do not occupy a worker. One thread in serve polls the waiting connections, collects each request
 * head and checks it; a complete head sends the connection to the pool, where work runs the
 * request through a GateStream. Afterwards the connection is closed, used for its next request, or
 * passed through back_ and the wake pipe to the serve thread. A connection has one owner at a
 * time, so its fields need no lock; the counts and back_ have their own mutexes.
 */
#include "HttpGate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zelk::service {
namespace {

using Clock = std::chrono::steady_clock;

// Taken from the steady clock, so that a change of the system time does not stretch or cut a
// deadline.
std::int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// Set by work before each request, so requestStart gives the right time only on the worker thread
// that is handling the request.
thread_local Clock::time_point tlRequestStart;

bool sameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Relies on checkRequestHead having refused control bytes first: strchr also matches a zero byte,
// as the end of its own string.
bool isTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Covers the statuses the gate refuses with itself; replies of the handlers do not pass here.
const char* reasonOf(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 408: return "Request Timeout";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
    }
    return "Error";
}

std::string addressText(const sockaddr_storage& sa, int* port) {
    char text[INET6_ADDRSTRLEN] = {0};
    if (sa.ss_family == AF_INET) {
        auto* a = reinterpret_cast<const sockaddr_in*>(&sa);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        if (port) *port = ntohs(a->sin_port);
    } else if (sa.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<const sockaddr_in6*>(&sa);
        inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        if (port) *port = ntohs(a->sin6_port);
    }
    std::string s = text;
    // An IPv4 client on an IPv6 socket appears with the seven-character prefix "::ffff:". Cutting
    // it gives that client the same text, and so the same connection count, on either kind of
    // socket.
    if (s.rfind("::ffff:", 0) == 0 && s.find('.') != std::string::npos) s = s.substr(7);
    return s;
}

// Waits until fd is ready for events, in short slices so that a stopping
// service does not wait for a slow peer. False on time-out, error or stop.
bool waitReady(int fd, short events, int millis, const std::atomic<bool>& stopping) {
    // The end is fixed once, so interrupted or empty polls do not extend the wait. A stop is
    // noticed after at most about 100 ms.
    const std::int64_t end = nowMillis() + millis;
    for (;;) {
        if (stopping) return false;
        std::int64_t left = end - nowMillis();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, 100)));
        // A hang-up or an error counts as ready too: the next recv or send then reports it to the
        // caller.
        if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (r < 0 && errno != EINTR) return false;
    }
}

}  // namespace

// The length includes the blank line, so "GET / HTTP/1.1" with its two line ends gives 14 + 4 =
// 18. 0 means that the head is not complete yet.
std::size_t requestHeadLength(std::string_view buffer) {
    auto end = buffer.find("\r\n\r\n");
    return end == std::string_view::npos ? 0 : end + 4;
}

// Expects a complete head as measured by requestHeadLength, blank line included. A status other
// than 0 is the refusal to send; method and path are filled only as far as the check got, so the
// log may see them empty.
HeadCheck checkRequestHead(std::string_view head, const GateLimits& limits, const BodyLimit& bodyLimit) {
    HeadCheck h;
    h.headBytes = head.size();
    if (head.size() > limits.maxHeadBytes) {
        h.status = 431;
        return h;
    }
    // Only CR LF ends a line: cpp-httplib skips lines that end otherwise,
    // and the two readers must agree on every header.
    for (std::size_t i = 0; i < head.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(head[i]);
        // The comma sets the status first and then returns h.
        if (c == '\r' && (i + 1 >= head.size() || head[i + 1] != '\n')) return h.status = 400, h;
        if (c == '\n' && (i == 0 || head[i - 1] != '\r')) return h.status = 400, h;
        if ((c < 0x20 && c != '\r' && c != '\n' && c != '\t') || c == 0x7F) return h.status = 400, h;
    }
    std::string_view rest = head.substr(0, head.size() - 2);  // without the blank line
    auto nextLine = [&rest]() {
        auto eol = rest.find("\r\n");
        std::string_view line = rest.substr(0, eol);
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 2);
        return line;
    };
    std::string_view requestLine = nextLine();
    auto sp1 = requestLine.find(' ');
    auto sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
    // Exactly two spaces and a method are required. "GET /a?x=1 HTTP/1.1" has them at 3 and 10,
    // which leaves the target "/a?x=1" and the path "/a". Two spaces in a row give an empty
    // target, refused below.
    if (sp1 == 0 || sp2 == std::string_view::npos || requestLine.find(' ', sp2 + 1) != std::string_view::npos)
        return h.status = 400, h;
    h.method = std::string(requestLine.substr(0, sp1));
    std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    if (target.empty() || !std::all_of(h.method.begin(), h.method.end(), isTokenChar)) return h.status = 400, h;
    h.path = std::string(target.substr(0, target.find('?')));

    std::size_t count = 0;
    bool haveLength = false;
    while (!rest.empty()) {
        std::string_view line = nextLine();
        if (++count > limits.maxHeaders) return h.status = 431, h;
        auto colon = line.find(':');
        // No name, a blank before the colon, or a folded line: malformed.
        if (colon == 0 || colon == std::string_view::npos) return h.status = 400, h;
        std::string_view name = line.substr(0, colon);
        if (!std::all_of(name.begin(), name.end(), isTokenChar)) return h.status = 400, h;
        std::string_view value = trim(line.substr(colon + 1));
        // The end of a body is worked out from Content-Length alone, here and in GateStream, so
        // chunked bodies are turned away.
        if (sameNoCase(name, "Transfer-Encoding")) return h.status = 411, h;
        if (sameNoCase(name, "Content-Length")) {
            // Several lengths that disagree, or one that is not a plain
            // number, make the message's end unknowable: refuse it.
            if (value.empty() || value.size() > 15 ||
                !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return h.status = 400, h;
            // At most 15 digits get here, which fit in 64 bits, so stoll cannot throw. The same
            // length given twice is accepted.
            std::int64_t n = std::stoll(std::string(value));
            if (haveLength && n != h.contentLength) return h.status = 400, h;
            h.contentLength = n;
            haveLength = true;
        }
    }
    // Checked after the last header, so an upload that is too large is refused before its body is
    // read.
    if (bodyLimit && h.contentLength > bodyLimit(h.method, h.path)) h.status = 413;
    return h;
}

// One client socket with its state between requests. It lives in open_ on the serve thread, in a
// pool task, or in back_ on the way between them.
struct HttpGate::Connection {
    int fd = -1;
    std::string address, localAddress;
    int port = 0, localPort = 0;
    std::string buf;  // received, not yet handed to the request reader
    // Waiting for a next request with nothing received: such a connection is closed silently at
    // its deadline, without a 408.
    bool idle = false;
    bool ready = false;  // a complete, checked head is at the start of buf
    std::int64_t deadline = 0;
    // Counts over the whole life of the connection, also across trips through the serve thread.
    std::size_t served = 0;
    HeadCheck head;
};

namespace {

// cpp-httplib's view of one connection: the head and whatever came with it
// from the buffer the door filled, then the socket, with time-outs.
class GateStream : public httplib::Stream {
public:
    GateStream(int fd, std::string& buf, const std::string& address, int port, const std::string& local,
               int localPort, const GateLimits& limits, const std::atomic<bool>& stopping)
        : fd_(fd), buf_(buf), address_(address), local_(local), port_(port), localPort_(localPort),
          limits_(limits), stopping_(stopping) {}

    void beginRequest(const HeadCheck& head) {
        // The end of this request, counted in bytes handed out since the stream began. The head is
        // included because cpp-httplib reads it again from the buffer.
        expected_ = delivered_ + static_cast<std::int64_t>(head.headBytes) + head.contentLength;
        // A body may take its time, but not for ever: 30 s plus 8 KB/s.
        bodyDeadline_ = nowMillis() + 30000 + head.contentLength / 8;
    }
    bool bodyLeft() const { return delivered_ < expected_; }
    // Drops what was given out, keeping the rest for the next request.
    void compact() {
        buf_.erase(0, pos_);
        pos_ = 0;
    }

    bool is_readable() const override {
        // Buffered bytes count as readable; otherwise a request that arrived complete would wait
        // on a silent socket until the time-out.
        return pos_ < buf_.size() || waitReady(fd_, POLLIN, limits_.readTimeoutMillis, stopping_);
    }
    bool is_writable() const override { return waitReady(fd_, POLLOUT, limits_.writeTimeoutMillis, stopping_); }

    ssize_t read(char* ptr, std::size_t size) override {
        // The buffer goes first, and a short read is allowed: bytes from the buffer and the socket
        // are not mixed in one call.
        if (pos_ < buf_.size()) {
            std::size_t n = std::min(size, buf_.size() - pos_);
            std::memcpy(ptr, buf_.data() + pos_, n);
            pos_ += n;
            delivered_ += static_cast<std::int64_t>(n);
            return static_cast<ssize_t>(n);
        }
        for (;;) {
            // The shorter of the two limits applies: with 200 ms left for the body, a silent
            // client is dropped after 200 ms, however long the read time-out is.
            int left = static_cast<int>(std::min<std::int64_t>(bodyDeadline_ - nowMillis(), limits_.readTimeoutMillis));
            if (left <= 0 || !waitReady(fd_, POLLIN, left, stopping_)) return -1;
            ssize_t n = ::recv(fd_, ptr, size, 0);
            if (n > 0) delivered_ += n;
            // 0 means that the client has closed its side, and is passed on as the end of the
            // data.
            if (n >= 0) return n;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
        }
    }

    ssize_t write(const char* ptr, std::size_t size) override {
        for (;;) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
            // SIGPIPE, which would end the process. Fewer bytes than asked may be sent; the count
            // tells the caller.
            ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
            if (n >= 0) return n;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
            if (!waitReady(fd_, POLLOUT, limits_.writeTimeoutMillis, stopping_)) return -1;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = address_;
        port = port_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = local_;
        port = localPort_;
    }
    socket_t socket() const override { return fd_; }

private:
    int fd_;
    std::string& buf_;
    std::size_t pos_ = 0;
    const std::string& address_;
    const std::string& local_;
    int port_, localPort_;
    const GateLimits& limits_;
    const std::atomic<bool>& stopping_;
    std::int64_t delivered_ = 0;
    std::int64_t expected_ = 0;
    std::int64_t bodyDeadline_ = 0;
};

}  // namespace

HttpGate::HttpGate(GateLimits limits, BodyLimit bodyLimit, GateRefusalLog refusalLog)
    : limits_(std::move(limits)), bodyLimit_(std::move(bodyLimit)), refusalLog_(std::move(refusalLog)) {}

// serve must have returned before this runs, as it uses the same members without a lock.
HttpGate::~HttpGate() {
    halt();
    for (auto& c : back_)
        if (c) closeConnection(*c);
    if (listenFd_ >= 0) ::close(listenFd_);
    for (int fd : wakeFds_)
        if (fd >= 0) ::close(fd);
}

std::chrono::steady_clock::time_point HttpGate::requestStart() { return tlRequestStart; }

std::size_t HttpGate::connectionsOf(const std::string& address) {
    std::lock_guard<std::mutex> g(countLock_);
    auto it = perAddress_.find(address);
    return it == perAddress_.end() ? 0 : it->second;
}

// Binds the first address of host that works; an empty host means all interfaces. Returns the
// port, or -1 on failure.
int HttpGate::bindTo(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0) return -1;
    int bound = -1;
    for (addrinfo* a = found; a && bound < 0; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 1024) == 0) {
            sockaddr_storage sa{};
            socklen_t len = sizeof sa;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
            // Reads the port back from the socket, so that port 0 returns the one the system
            // chose.
            addressText(sa, &bound);
            listenFd_ = fd;
        } else {
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    if (bound < 0) return -1;
    // cpp-httplib ends a streamed reply early once this is no longer a valid socket.
    svr_sock_ = listenFd_;
    if (::pipe2(wakeFds_, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
    return bound;
}

void HttpGate::wake() {
    if (wakeFds_[1] >= 0) {
        char c = 1;
        // The pipe does not block. If it is full this byte is lost, which does no harm: the bytes
        // already in it wake the poll.
        [[maybe_unused]] auto n = ::write(wakeFds_[1], &c, 1);
    }
}

void HttpGate::halt() {
    // Set before the wake-up, so that the serve thread finds the flag when its poll returns. The
    // destructor calls halt as well, so a second call must stay harmless.
    stopping_ = true;
    svr_sock_ = INVALID_SOCKET;
    wake();
}

void HttpGate::closeConnection(Connection& c) {
    // A second call does nothing, so the counts go down once per connection.
    if (c.fd < 0) return;
    ::close(c.fd);
    c.fd = -1;
    std::lock_guard<std::mutex> g(countLock_);
    auto it = perAddress_.find(c.address);
    // Entries that reach zero are removed, which keeps the map no larger than the number of open
    // connections.
    if (it != perAddress_.end() && --it->second == 0) perAddress_.erase(it);
    --total_;
}

// Runs on the serve thread and, from work, on pool threads, so refusalLog_ has to bear calls from
// several threads at once.
void HttpGate::refuse(Connection& c, int status) {
    std::string body = reasonOf(status);
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + body +
                        "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body;
    // Tried once and without waiting: a client that does not read must not hold up the serve
    // thread, so the reply may be lost.
    [[maybe_unused]] auto n = ::send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (refusalLog_) refusalLog_(c.address, c.head.method, c.head.path, status);
    ::shutdown(c.fd, SHUT_WR);
    closeConnection(c);
}

void HttpGate::acceptAll() {
    // At most 256 per turn, so a flood of new clients does not keep the open connections from
    // being read; the rest wait for the next poll.
    for (int i = 0; i < 256; ++i) {
        sockaddr_storage sa{};
        socklen_t len = sizeof sa;
        int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->address = addressText(sa, &c->port);
        sockaddr_storage local{};
        len = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
        c->localAddress = addressText(local, &c->localPort);
        bool full;
        {
            std::lock_guard<std::mutex> g(countLock_);
            std::size_t& mine = perAddress_[c->address];
            full = total_ >= limits_.maxConnections ||
                   (mine >= limits_.maxConnectionsPerAddress && !limits_.uncappedAddresses.count(c->address));
            // Counted even when full, because refuse ends in closeConnection, which takes one off
            // again.
            ++mine;
            ++total_;
        }
        if (full) {
            refuse(*c, 503);
            continue;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Set once for the whole head. Further bytes do not extend it, so a client sending one
        // byte at a time still runs out of time.
        c->deadline = nowMillis() + limits_.headerMillis;
        open_.push_back(std::move(c));
    }
}

void HttpGate::readHead(Connection& c, std::int64_t now) {
    char chunk[4096];
    for (;;) {
        ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
        if (n == 0) return closeConnection(c);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
            return closeConnection(c);
        }
        if (c.idle) {
            // The first bytes of a next request end the idle time, and the limit for a head starts
            // now.
            c.idle = false;
            c.deadline = now + limits_.headerMillis;
        }
        c.buf.append(chunk, static_cast<std::size_t>(n));
        // Stops at a complete head and leaves what follows in the socket, so a large body does not
        // pile up in memory here.
        if (requestHeadLength(c.buf) || c.buf.size() > limits_.maxHeadBytes) break;
    }
    std::size_t len = requestHeadLength(c.buf);
    if (len == 0) {
        // Refuses an unfinished head early, by size or by line count. The one extra line is the
        // request line.
        if (c.buf.size() > limits_.maxHeadBytes ||
            static_cast<std::size_t>(std::count(c.buf.begin(), c.buf.end(), '\n')) > limits_.maxHeaders + 1)
            refuse(c, 431);
        return;
    }
    c.head = checkRequestHead(std::string_view(c.buf).substr(0, len), limits_, bodyLimit_);
    if (c.head.status) return refuse(c, c.head.status);
    c.ready = true;
}

void HttpGate::dispatch(std::unique_ptr<Connection> c) {
    // Cleared before the hand-over, since afterwards the connection belongs to the worker.
    c->ready = false;
    // The pool stores its tasks as std::function, which must be copyable, so a unique_ptr cannot
    // be captured; the task takes ownership again when it runs.
    Connection* raw = c.release();
    pool_->enqueue([this, raw] { work(std::unique_ptr<Connection>(raw)); });
}

// Serves requests until the connection is closed, refused or handed back. The head of the first
// one was checked by readHead, the later ones are checked at the end of the loop.
void HttpGate::work(std::unique_ptr<Connection> c) {
    GateStream s(c->fd, c->buf, c->address, c->port, c->localAddress, c->localPort, limits_, stopping_);
    for (;;) {
        tlRequestStart = Clock::now();
        s.beginRequest(c->head);
        // Tells process_request that this reply is the last, so that it can announce the close to
        // the client.
        bool last = ++c->served >= limits_.maxRequestsPerConnection || stopping_;
        bool closed = false;
        bool ok = process_request(s, last, closed, setupRequest ? setupRequest : [](httplib::Request&) {});
        if (ok && s.bodyLeft()) {
            // Replied before reading the body (a refused upload): let the
            // client read the reply instead of meeting a reset, briefly.
            ::shutdown(c->fd, SHUT_WR);
            char sink[16384];
            std::int64_t end = nowMillis() + limits_.lingerMillis;
            while (nowMillis() < end &&
                   waitReady(c->fd, POLLIN, static_cast<int>(std::max<std::int64_t>(1, end - nowMillis())), stopping_))
                if (::recv(c->fd, sink, sizeof sink, 0) <= 0) break;
            closed = true;
        }
        if (!ok || closed || last) return closeConnection(*c);
        // Removes the request just served, so that buf starts with the next one, if the client has
        // already sent it.
        s.compact();
        std::size_t len = requestHeadLength(c->buf);
        // A busy kept-alive client sends its next request at once: wait a
        // moment for it here rather than passing through the door thread.
        if (len == 0 && c->buf.empty() && waitReady(c->fd, POLLIN, 3, stopping_)) {
            char chunk[4096];
            ssize_t n = ::recv(c->fd, chunk, sizeof chunk, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return closeConnection(*c);
            if (n > 0) c->buf.append(chunk, static_cast<std::size_t>(n));
            len = requestHeadLength(c->buf);
        }
        // Nothing or only part of a head is there: the serve thread waits for the rest, and this
        // worker is free again.
        if (len == 0) return handBack(std::move(c));
        c->head = checkRequestHead(std::string_view(c->buf).substr(0, len), limits_, bodyLimit_);
        if (c->head.status) return refuse(*c, c->head.status);
    }
}

void HttpGate::handBack(std::unique_ptr<Connection> c) {
    // While stopping, the serve thread may already have left its loop, so the connection is closed
    // here.
    if (stopping_) return closeConnection(*c);
    {
        std::lock_guard<std::mutex> g(backLock_);
        back_.push_back(std::move(c));
    }
    // Comes after the push. The serve thread empties the pipe before it looks at back_ again, so
    // it cannot miss the connection.
    wake();
}

void HttpGate::serve() {
    if (listenFd_ < 0) return;
    pool_ = std::make_unique<httplib::ThreadPool>(limits_.workers);
    serving_ = true;
    std::vector<pollfd> fds;
    while (!stopping_) {
        std::int64_t now = nowMillis();
        {
            std::lock_guard<std::mutex> g(backLock_);
            for (auto& c : back_) {
                // A connection that brings part of a head gets the limit for heads; an empty one
                // gets the keep-alive time.
                c->idle = c->buf.empty();
                c->deadline = now + (c->idle ? limits_.keepAliveMillis : limits_.headerMillis);
                open_.push_back(std::move(c));
            }
            back_.clear();
        }
        fds.clear();
        fds.push_back({listenFd_, POLLIN, 0});
        fds.push_back({wakeFds_[0], POLLIN, 0});
        // Sleeps until the nearest deadline, and for a second at most.
        std::int64_t next = now + 1000;
        for (auto& c : open_) {
            fds.push_back({c->fd, POLLIN, 0});
            next = std::min(next, c->deadline);
        }
        int r = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<std::int64_t>(0, next - now)));
        if (r < 0 && errno != EINTR) break;
        now = nowMillis();
        if (fds[1].revents & POLLIN) {
            char drain[256];
            while (::read(wakeFds_[0], drain, sizeof drain) > 0) {
            }
        }
        // Counted from fds, whose entries from index 2 on match open_ one to one. Nothing may be
        // removed from open_ before the end of the turn, or the two would no longer line up.
        std::size_t polled = fds.size() - 2;
        for (std::size_t i = 0; i < polled; ++i) {
            Connection& c = *open_[i];
            if (fds[i + 2].revents) readHead(c, now);
            // Read first, judged second: a head completed just at its deadline is still served. A
            // client that sent nothing is closed without a reply, one with part of a head gets a
            // 408.
            if (c.fd >= 0 && !c.ready && now >= c.deadline) {
                if (c.idle || c.buf.empty()) closeConnection(c);
                else refuse(c, 408);
            }
        }
        // Runs after the loop above because it appends to open_; the new connections are polled in
        // the next turn.
        if (fds[0].revents & POLLIN) acceptAll();
        for (auto& c : open_)
            if (c->ready) dispatch(std::move(c));
        // Dispatched connections have left null pointers behind, and closed ones have fd -1; both
        // go here, so later loops over open_ need no null check.
        std::erase_if(open_, [](const auto& c) { return !c || c->fd < 0; });
    }
    // Closed at once, so that new clients are refused rather than left waiting.
    ::close(listenFd_);
    listenFd_ = -1;
    for (auto& c : open_) closeConnection(*c);
    open_.clear();
    // Waits for the workers to finish; their waits on sockets end soon, as they watch stopping_.
    pool_->shutdown();
    {
        std::lock_guard<std::mutex> g(backLock_);
        // A worker may have passed the check in handBack just before the stop. Once the pool has
        // ended nothing can be added, so this catches the last ones.
        for (auto& c : back_) closeConnection(*c);
        back_.clear();
    }
    serving_ = false;
}

}  // namespace zelk::service
