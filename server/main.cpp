// zelk-service --content DIR --db FILE|postgresql://... [--listen HOST:PORT] [--uploads DIR]
//              [--public-url URL] [--port-file FILE] [--banner TEXT] [--quiet]
//              [--trusted-proxy ADDRESS]... [--max-connections-per-address N] [--workers N]
// zelk-service admin --db FILE|URL list-members | reset-password NAME | revoke-codes NAME
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "Admin.h"
#include "ZelkService.h"
#include "common/Files.h"
#include "common/Version.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: zelk-service --content DIR --db FILE|postgresql://... [--listen HOST:PORT] [--uploads DIR]\n"
                 "                    [--public-url http://HOST:PORT] [--port-file FILE] [--banner TEXT] [--quiet]\n"
                 "                    [--trusted-proxy ADDRESS]... [--max-connections-per-address N] [--workers N]\n"
                 "                    | --version\n"
                 "       zelk-service admin --db FILE|URL list-members | reset-password NAME | revoke-codes NAME\n"
                 "  --listen defaults to 127.0.0.1:8480; port 0 picks a free port.\n"
                 "  --db postgresql://... keeps the state on a PostgreSQL server (then --uploads is required).\n");
}

// Splits at the last colon, so the colons of an IPv6 host stay in the host: "[::1]:8480" gives
// "::1" and 8480. host is already overwritten when a bad port makes this return false, so callers
// must not use either output after a failure.
bool splitListen(const std::string& text, std::string& host, int& port) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = text.substr(0, colon);
    // The size test leaves a bare "[]" as it is instead of turning it into an empty host.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::string p = text.substr(colon + 1);
    // The digit test refuses signs and spaces, and the five-character cap keeps std::stoi from
    // throwing: "99999" still converts and is then refused by the 65535 limit, while "123456"
    // stops here. 0 passes and asks for a free port.
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::stoi(p);
    return port <= 65535;
}

// A comparison of the text alone, with no name lookup; the result only decides whether main()
// prints the plain-HTTP warning.
bool isLoopback(const std::string& host) {
    return host == "127.0.0.1" || host == "::1" || host == "localhost" || host.rfind("127.", 0) == 0;
}

// Takes 1 to 999999. The length cap counts leading zeros, so "0000001" is refused, and it keeps
// std::stoul in range. For "0" out is set to 0 and the result is false.
bool positive(const std::string& text, std::size_t& out) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoul(text);
    return out > 0;
}

}  // namespace

// Exit status: 2 for a bad command line, 1 when the service cannot start, 0 after a signal has
// stopped it. The admin form returns the status of runAdmin() instead.
int main(int argc, char** argv) {
    // "admin" counts only as the first argument; anywhere later it falls through to usage().
    if (argc >= 2 && std::string(argv[1]) == "admin")
        return zelk::service::runAdmin(std::vector<std::string>(argv + 2, argv + argc), std::cin, std::cout, std::cerr);
    zelk::service::ServiceOptions o;
    std::string portFile;
    o.logRequests = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the argument after the option and moves i past it, so the loop does not read it as
        // an option. It is not inspected: "--db --quiet" names a file "--quiet". With nothing left
        // the process ends here with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        // Acts as soon as it is reached, so --content and --db are not needed with it.
        if (a == "--version") {
            std::printf("zelk-service %s\n", zelk::kZelkVersion);
            return 0;
        }
        if (a == "--content") o.contentDir = value();
        else if (a == "--db") {
            std::string where = value();
            if (zelk::service::isPostgresUrl(where)) o.databaseUrl = where;
            else o.dbFile = where;
        }
        else if (a == "--uploads") o.uploadsDir = value();
        else if (a == "--public-url") o.publicBase = value();
        else if (a == "--port-file") portFile = value();
        else if (a == "--banner") o.banner = value();
        else if (a == "--quiet") o.logRequests = false;
        else if (a == "--trusted-proxy") o.trustedProxies.push_back(value());
        else if (a == "--max-connections-per-address" || a == "--workers") {
            std::size_t n = 0;
            if (!positive(value(), n)) {
                std::fprintf(stderr, "%s wants a positive number\n", a.c_str());
                return 2;
            }
            (a == "--workers" ? o.limits.workers : o.limits.maxConnectionsPerAddress) = n;
        }
        else if (a == "--listen") {
            if (!splitListen(value(), o.host, o.port)) {
                std::fprintf(stderr, "--listen wants HOST:PORT\n");
                return 2;
            }
        } else {
            usage();
            return 2;
        }
    }
    if (o.contentDir.empty() || (o.dbFile.empty() && o.databaseUrl.empty())) {
        usage();
        return 2;
    }
    while (!o.publicBase.empty() && o.publicBase.back() == '/') o.publicBase.pop_back();

    // Signals are taken by sigwait on this thread; the server threads never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // New threads inherit the signal mask of their creator, so the mask must be set before start()
    // makes the serving thread. A signal that arrives during start-up stays pending until
    // sigwait() collects it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Without this, writing to a connection the client has closed would end the whole process
    // instead of failing that one write.
    std::signal(SIGPIPE, SIG_IGN);

    zelk::service::ZelkService service(o);
    std::string error;
    if (!service.open(&error)) {
        std::fprintf(stderr, "zelk-service: %s\n", error.c_str());
        return 1;
    }
    int port = service.start();
    if (port < 0) {
        std::fprintf(stderr, "zelk-service: cannot listen on %s:%d\n", o.host.c_str(), o.port);
        return 1;
    }
    if (!isLoopback(o.host))
        std::fprintf(stderr, "zelk-service: listening beyond this machine; sign-in passwords travel as plain HTTP\n");
    if (o.publicBase.empty() && (o.host == "0.0.0.0" || o.host == "::"))
        std::fprintf(stderr, "zelk-service: give --public-url: replies name this address, and %s is none a client can reach\n",
                     o.host.c_str());
    // Written only after binding, so whoever waits for the file finds a port that is already taken
    // up. The service is running by now, hence the stop() before the error return.
    if (!portFile.empty() && !zelk::writeFileAtomic(portFile, std::to_string(port) + "\n")) {
        std::fprintf(stderr, "zelk-service: cannot write %s\n", portFile.c_str());
        service.stop();
        return 1;
    }
    std::printf("zelk-service listening on http://%s:%d/\n", o.host.c_str(), port);
    // stdout is fully buffered when it goes to a pipe or file, and this thread blocks next;
    // without the flush the ready line would stay unseen until exit.
    std::fflush(stdout);
    int sig = 0;
    sigwait(&signals, &sig);
    service.stop();
    return 0;
}
