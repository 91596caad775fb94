/*
 * Splits one server reply into a scrolling banner text and a visitor count, and finds the quickest
 * of three file servers by timing an echo to each. ServerProbe::tick() starts a detached thread
 * per server, which runs the echo function (by default echoHost: name lookup, then ICMP or a TCP
 * connect) and leaves its result in a shared Pending. Later ticks collect the finished results and
 * keep the best time with its server line. BestPingTime, counter_ and pending_ are not locked and
 * stay on the ticking side; the threads write only to their Pending.
 */
#include "online/Banner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "library/ServiceDefaults.h"
#include "online/ReplyParsers.h"

namespace zelk {

// The last 16 bytes of the reply are the count, everything before them the banner. A failed
// transfer leaves the old BannerText scrolling.
bool BannerState::arrive(TransferStatus status, std::string_view reply) {
    if (status != tsDone) {
        VisitorCount = -1;
        return false;
    }
    const std::size_t n = reply.size();
    if (n < 16) VisitorCount = -1;
    else VisitorCount = static_cast<std::int32_t>(textToIntDefault(reply.substr(n - 16), 0));
    // A banner needs at least 11 bytes: a reply of 26 bytes still gives a count but clears the
    // text, one of 27 gives both.
    if (n < 16 + 11) BannerText.clear();
    else BannerText = std::string(reply.substr(0, n - 16));
    return true;
}

bool BannerState::tick() {
    if (BannerText.empty()) return false;
    BannerOffset -= 5;
    return true;
}

void BannerState::afterPaint(int textWidth) {
    // With a text 200 wide the offset runs from 500 down to -255, where -255 + 200 = -55 passes
    // the limit and the next round starts.
    if (BannerOffset + textWidth < -50) BannerOffset = 500;
}

std::string BannerState::visitorLine() const {
    if (VisitorCount < 0) return "您未联接网络";
    if (VisitorCount > 0) return "您是今天zelk的第 " + std::to_string(VisitorCount) + " 位使用者";
    return {};
}

// ---- Echo ---------------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// Internet checksum: big-endian 16-bit words are summed, carries folded back in and the result
// inverted, so a sum of 0x12345 folds to 0x2346 and gives 0xDCB9. The checksum field must still be
// zero when this runs.
std::uint16_t checksum(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < n; i += 2) sum += static_cast<std::uint32_t>(p[i] << 8 | p[i + 1]);
    if (n & 1) sum += static_cast<std::uint32_t>(p[n - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return htons(static_cast<std::uint16_t>(~sum));
}

std::optional<sockaddr_in> resolve(const std::string& host) {
    addrinfo hints{};
    // IPv4 only, because the result is copied into a sockaddr_in.
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return std::nullopt;
    sockaddr_in a;
    std::memcpy(&a, res->ai_addr, sizeof a);
    freeaddrinfo(res);
    return a;
}

std::optional<EchoReply> icmpEcho(int type, const sockaddr_in& to, int timeoutMs) {
    const int s = ::socket(AF_INET, type, IPPROTO_ICMP);
    if (s < 0) return std::nullopt;
    std::uint8_t packet[8 + 32] = {};
    packet[0] = ICMP_ECHO;
    const std::uint16_t id = static_cast<std::uint16_t>(::getpid());
    std::memcpy(packet + 4, &id, 2);
    packet[7] = 1;
    for (std::size_t i = 8; i < sizeof packet; ++i) packet[i] = static_cast<std::uint8_t>('a' + i % 23);
    const std::uint16_t sum = checksum(packet, sizeof packet);
    std::memcpy(packet + 2, &sum, 2);
    const auto start = Clock::now();
    std::optional<EchoReply> out;
    if (::sendto(s, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) == sizeof packet) {
        for (;;) {
            // The wait is recomputed each round, so unrelated packets skipped below cannot extend
            // the total time.
            const int left = timeoutMs - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
            if (left <= 0) break;
            pollfd p{s, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) break;
            std::uint8_t buf[1500];
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            const ssize_t got = ::recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
            if (got <= 0) break;
            std::size_t off = 0;
            // The low four bits hold the header length in 32-bit words: 5 means 20 bytes to skip.
            if (type == SOCK_RAW) off = static_cast<std::size_t>(buf[0] & 0x0F) * 4;  // the IP header comes along
            if (static_cast<std::size_t>(got) < off + 8 || from.sin_addr.s_addr != to.sin_addr.s_addr) continue;
            if (buf[off] != ICMP_ECHOREPLY) continue;
            out = EchoReply{static_cast<int>(got - static_cast<ssize_t>(off)),
                            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count())};
            break;
        }
    }
    ::close(s);
    return out;
}

std::optional<EchoReply> tcpEcho(sockaddr_in to, int port, int timeoutMs) {
    // Non-blocking, so that connect() returns at once and poll() can bound the wait.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (s < 0) return std::nullopt;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    const auto start = Clock::now();
    std::optional<EchoReply> out;
    int r = ::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (r != 0 && errno == EINPROGRESS) {
        pollfd p{s, POLLOUT, 0};
        if (::poll(&p, 1, timeoutMs) == 1) {
            // The socket also turns writable when the connect fails; SO_ERROR tells the two apart.
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len);
            r = err == 0 ? 0 : -1;
        }
    }
    // No payload is exchanged; the byte count of 1 only marks success, since takeFinished()
    // ignores replies without bytes.
    if (r == 0)
        out = EchoReply{1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count())};
    ::close(s);
    return out;
}

}  // namespace

std::optional<EchoReply> echoHost(const std::string& hostAndPort, int timeoutMs) {
    std::string host = hostAndPort;
    if (host.rfind("https://", 0) == 0) host = host.substr(8);
    int port = 80;
    // "media:8080" becomes host "media" and port 8080. Text that is no number gives port 0, which
    // falls back to 80 below.
    if (auto colon = host.rfind(':'); colon != std::string::npos) {
        port = std::atoi(host.c_str() + colon + 1);
        host = host.substr(0, colon);
    }
    const auto to = resolve(host);
    if (!to) return std::nullopt;
    // A host given with its own port is a self-hosted service: its connect time says more than an echo.
    if (hostAndPort.find(':') == std::string::npos) {
        if (auto r = icmpEcho(SOCK_DGRAM, *to, timeoutMs)) return r;
        if (auto r = icmpEcho(SOCK_RAW, *to, timeoutMs)) return r;
    }
    return tcpEcho(*to, port > 0 && port < 65536 ? port : 80, timeoutMs);
}

// Owned jointly by pending_ and the echo thread, so a late thread can still write its result after
// the probe has dropped the entry.
struct ServerProbe::Pending {
    int server = 0;
    std::atomic<bool> done{false};
    std::optional<EchoReply> reply;  // written before done is set
};

bool ServerProbe::tick(std::string& fastest) {
    ++counter_;
    takeFinished(fastest, false);
    // Ticks 1 to 3 start one server each, 4 and 5 only collect, and 6 finishes.
    if (counter_ >= 1 && counter_ <= 3) {
        auto p = std::make_shared<Pending>();
        p->server = counter_;
        const std::string host = serviceHosts().fileServers[static_cast<std::size_t>(counter_) - 1];
        // Everything is captured by value: the detached thread may outlive this ServerProbe.
        std::thread([p, host, echo = echo_] {
            p->reply = echo(host, 1000);
            // The release store pairs with the acquire loads of done, making reply visible to
            // whoever sees done set.
            p->done.store(true, std::memory_order_release);
        }).detach();
        pending_.push_back(std::move(p));
    }
    if (counter_ > 5) {
        // The last tick: what has answered counts, late echoes are not waited for.
        takeFinished(fastest, true);
        pending_.clear();
    }
    return counter_ <= 5;
}

void ServerProbe::takeFinished(std::string& fastest, bool skipUnfinished) {
    // In server order, so that of equal times the first server's stays.
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (!(*it)->done.load(std::memory_order_acquire)) {
            // Before the last tick an unfinished server holds back those after it, even if they
            // have already answered.
            if (!skipUnfinished) break;
            ++it;
            continue;
        }
        const Pending& p = **it;
        // Failed echoes are dropped without touching fastest, so the caller's value stays if no
        // server answers.
        if (p.reply && p.reply->bytes > 0 && p.reply->milliseconds < BestPingTime) {
            BestPingTime = p.reply->milliseconds;
            fastest = builtInFileServerLine(p.server);
        }
        it = pending_.erase(it);
    }
}

// One deadline covers all echoes together. Results are not taken here; that needs a further
// tick().
bool ServerProbe::waitForEchoes(int timeoutMs) const {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (const auto& p : pending_)
        while (!p->done.load(std::memory_order_acquire)) {
            if (Clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    return true;
}

}  // namespace zelk
