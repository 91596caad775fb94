/*
 * Runs a program with its standard input and output on pipes, discards its error output and
 * collects what it prints within a time limit. One poll loop feeds the input and drains the output
 * together, since doing one after the other could leave both processes waiting on full pipes. When
 * the output ends, the child is reaped; past the deadline it is killed first. The result tells
 * apart a program that did not start, one that did not end by itself and one that exited with a
 * code.
 */
#include "common/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace zelk {

namespace {

using Clock = std::chrono::steady_clock;

// Closes its descriptor at the end of the scope, so the early returns leak none. Don't copy one:
// both copies would close the same number.
struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        bool replaced = false;
        // The "=" must follow the name directly, so that replacing PATH leaves an entry such as
        // PATH_X=1 alone.
        for (const auto& [name, value] : env)
            replaced = replaced || (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
                                    entry[name.size()] == '=');
        if (!replaced) out.emplace_back(entry);
    }
    for (const auto& [name, value] : env) out.push_back(name + "=" + value);
    return out;
}

// The pointers lead into the given strings, which must outlive the spawn call unchanged; the null
// at the end is how the list's length is known.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// A write to a child that has closed its input raises SIGPIPE: it is held
// back on this thread and taken off again, so only EPIPE is seen.
ssize_t writeQuietly(int fd, const char* data, std::size_t size) {
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EPIPE) {
        const timespec none{0, 0};
        // With a zero timeout this takes a pending signal or returns at once. Left pending, it
        // would be delivered when the old mask comes back.
        while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
        }
        // sigtimedwait has set errno itself by now, to EAGAIN when nothing is pending, which the
        // caller would read as "try again".
        errno = EPIPE;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return n;
}

}  // namespace

ChildRun runChild(const std::string& program, const std::vector<std::string>& args, std::string_view input,
                  int timeoutMs, const std::vector<std::pair<std::string, std::string>>& env) {
    ChildRun run;
    int in[2], out[2];
    // Close-on-exec keeps these ends out of programs started by other threads, where a stray copy
    // would hold a pipe open. The copies made by dup2 for this child don't carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0) return run;
    Fd inRead{in[0]}, inWrite{in[1]};
    if (::pipe2(out, O_CLOEXEC) != 0) return run;
    Fd outRead{out[0]}, outWrite{out[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inRead.fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outWrite.fd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings = environmentWith(env);
    std::vector<char*> argv = pointers(argStrings), envp = pointers(envStrings);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    run.started = true;
    // The child's ends must be closed here too: the output reports its end only once no write end
    // is left open.
    inRead.reset();
    outWrite.reset();
    ::fcntl(inWrite.fd, F_SETFL, O_NONBLOCK);
    // With nothing to send, closing at once lets a child that reads its input see the end of it.
    if (input.empty()) inWrite.reset();

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto msLeft = [&] {
        // Never below zero, because poll() takes a negative timeout as "wait for ever".
        return int(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    };
    std::size_t written = 0;
    char buffer[65536];
    bool timedOut = false;
    while (outRead.fd >= 0) {
        pollfd fds[2] = {{outRead.fd, POLLIN, 0}, {inWrite.fd, POLLOUT, 0}};
        const int ready = ::poll(fds, inWrite.fd >= 0 ? 2 : 1, msLeft());
        if (ready < 0 && errno == EINTR) continue;
        // No event before the deadline, or a poll error other than an interruption; both end in
        // killing the child.
        if (ready <= 0) {
            timedOut = true;
            break;
        }
        if (inWrite.fd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = writeQuietly(inWrite.fd, input.data() + written, input.size() - written);
            if (n > 0) written += std::size_t(n);
            // A child that stops reading early is no failure: the input is closed and its output
            // is still collected.
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) inWrite.reset();
        }
        // A hang-up can arrive with data still in the pipe, so reading goes on until read()
        // returns 0.
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            const ssize_t n = ::read(outRead.fd, buffer, sizeof buffer);
            if (n > 0) run.out.append(buffer, std::size_t(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) outRead.reset();
        }
    }
    inWrite.reset();
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    for (;;) {
        // After a kill the wait may block, as SIGKILL cannot be ignored; otherwise it only looks,
        // so that the deadline still counts.
        const pid_t w = ::waitpid(pid, &status, timedOut ? 0 : WNOHANG);
        if (w == pid) break;
        if (w < 0) {
            if (errno == EINTR) continue;
            return run;
        }
        if (msLeft() == 0) {  // its output closed, yet it runs on
            // Makes the next round a blocking wait, which reaps the killed child.
            timedOut = true;
            ::kill(pid, SIGKILL);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A child ended by a signal has no exit code, so finished is not set for it.
    if (!timedOut && WIFEXITED(status)) {
        run.finished = true;
        run.exitCode = WEXITSTATUS(status);
    }
    return run;
}

}  // namespace zelk
