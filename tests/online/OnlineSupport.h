/*
 * Gives tests one shared Qt application, an event-pumping wait, a loopback port that refuses
 * connections, and a TCP server for one client. The server takes a free port and starts its thread
 * in the constructor, so a test can read port() and connect at once. Its thread accepts a
 * connection, reads the request, stores it under a lock, sends the canned reply, holds the line
 * and closes. Meanwhile the test thread pumps events in waitFor() and reads received() once the
 * transfer has ended.
 */
#pragma once
// Test support: a QCoreApplication for the completion events, waiting on
// them, and a raw TCP peer that replies with canned bytes (cut bodies, hung
// servers) and keeps what it received.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zelk::test {

// QCoreApplication keeps references to argc and argv, so both are static and outlive it. An
// instance made elsewhere is reused.
inline QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "test_online";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)a;
    return *QCoreApplication::instance();
}

// Runs the event loop until done() or the limit; false on time-out.
inline bool waitFor(const std::function<bool()>& done, int limitMs = 30000) {
    app();
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // limit.
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QCoreApplication::processEvents();
    return true;
}

// A port on 127.0.0.1 where nothing listens.
inline int closedPort() {
    // Binding to port 0 makes the kernel pick a free port. The socket never listens, and closing
    // it leaves the number refusing connections.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

class RawPeer {
public:
    // reply is sent once the request (headers and announced body) is in;
    // then the peer waits holdMs and closes.
    RawPeer(std::string reply, int holdMs = 0) : reply_(std::move(reply)), holdMs_(holdMs) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, when fd_ and port_ are set and the members declared after thread_ are
        // constructed.
        thread_ = std::thread([this] { serve(); });
    }
    ~RawPeer() {
        // Ends the hold loop at its next 10 ms step, so a long holdMs does not delay the join.
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    std::string received() {
        std::lock_guard<std::mutex> g(lock_);
        return received_;
    }

private:
    void serve() {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        timeval tv{5, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string in;
        char buf[65536];
        std::size_t need = std::string::npos;
        while (!stop_) {
            auto head = in.find("\r\n\r\n");
            // Computed once, when the blank line is in. With the headers ending at 50 and a
            // Content-Length of 20, need is 54 + 20 = 74 bytes; without that header it is 54.
            if (head != std::string::npos && need == std::string::npos) {
                need = head + 4;
                auto cl = in.find("Content-Length: ");
                if (cl != std::string::npos && cl < head) need += std::stoul(in.substr(cl + 16));
            }
            if (need != std::string::npos && in.size() >= need) break;
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, static_cast<std::size_t>(n));
        }
        {
            std::lock_guard<std::mutex> g(lock_);
            received_ = in;
        }
        ::send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        for (int waited = 0; waited < holdMs_ && !stop_; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::close(c);
    }

    std::string reply_;
    int holdMs_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::string received_;
};

}  // namespace zelk::test
