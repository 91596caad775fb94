#pragma once
// The banner message and the visitor count of the start screen, and the
// choice of the media server by echo probing that a positive count starts.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "online/HttpThreads.h"

namespace zelk {

struct BannerState {
    std::int32_t VisitorCount = 0;  // -1 failed or too short
    std::string BannerText;         // GBK
    int BannerOffset = 500;

    // The reply arrived; false when nothing is to be repainted (a failure).
    bool arrive(TransferStatus status, std::string_view reply);
    // Timer11.
    bool tick();
    // Before drawing a text of the given width: back to 500 once it has left.
    void afterPaint(int textWidth);
    // The visitor line (UTF-8), empty for none.
    std::string visitorLine() const;
};

// One echo of a host with a receive time-out. The host may carry a port.
struct EchoReply {
    int bytes = 0;
    int milliseconds = 0;
};
// An unprivileged ICMP datagram socket, else a raw one where that is
// allowed, else the time a TCP connection to the port (80 by default) takes.
std::optional<EchoReply> echoHost(const std::string& hostAndPort, int timeoutMs);

// Timer12's probing of the three file servers. Each echo (a name lookup,
// which has no time-out of its own, and up to a second of waiting) runs on
// a thread of its own; tick() only starts them and takes the finished ones
// in server order, so the UI thread never waits. An echo still running at
// the last tick is left behind, its result unused.
class ServerProbe {
public:
    using Echo = std::function<std::optional<EchoReply>(const std::string& host, int timeoutMs)>;
    explicit ServerProbe(Echo echo = echoHost) : echo_(std::move(echo)) {}
    // Returns false once the timer is to stop (after the sixth tick).
    bool tick(std::string& fastest);
    int counter() const { return counter_; }
    // Waits up to the given time for the echoes started so far (tests).
    bool waitForEchoes(int timeoutMs) const;
    int BestPingTime = 50000;

private:
    struct Pending;
    void takeFinished(std::string& fastest, bool skipUnfinished);
    Echo echo_;
    int counter_ = 0;
    std::vector<std::shared_ptr<Pending>> pending_;  // in server order
};

}  // namespace zelk
