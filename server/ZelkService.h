#pragma once
// The reference service: every endpoint the client uses, on one cpp-httplib
// server. open() reads the content folder and the database, bind() takes the
// address (port 0 picks a free one), run() serves until stop().
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Accounts.h"
#include "ContentStore.h"
#include "HttpGate.h"
#include "ServiceDatabase.h"

namespace zelk::service {

struct ServiceOptions {
    fs::path contentDir;
    fs::path dbFile;              // the SQLite file...
    std::string databaseUrl;      // ...or a PostgreSQL server (postgresql://...) in its stead
    fs::path uploadsDir;          // empty: "uploads" beside the SQLite file (required with PostgreSQL)
    std::string host = "127.0.0.1";
    int port = 8480;              // 0: any free port
    std::string publicBase;       // "http://host:port" written into replies; empty: from the Host header
    std::optional<std::string> banner;  // UTF-8; overrides the content folder's banner.txt
    AccountPolicy policy;
    SecondsClock clock;           // empty: the system clock
    GateLimits limits;            // the front door's limits and the worker count
    std::size_t maxUploadBytes = 20000000;  // the form's max_file_size
    std::size_t maxFormBytes = 64 * 1024;   // any other request body
    // Reverse proxies whose X-Forwarded-For names the client; nobody else's is believed.
    std::vector<std::string> trustedProxies;
    bool logRequests = false;     // one line per request to the log stream; never a query
    std::FILE* logStream = stderr;
};

class ZelkService {
public:
    explicit ZelkService(ServiceOptions options);
    ~ZelkService();
    ZelkService(const ZelkService&) = delete;
    ZelkService& operator=(const ZelkService&) = delete;

    bool open(std::string* error);
    // The bound port, or -1.
    int bind();
    // Serves on the calling thread until stop().
    void run();
    // bind() and run() on a thread of its own; the port, or -1.
    int start();
    void stop();
    int port() const { return port_; }

    ServiceDatabase& database() { return *db_; }
    // Connections open from one client address (the front door's count).
    std::size_t connectionsOf(const std::string& address) { return server_ ? server_->connectionsOf(address) : 0; }
    Accounts& accounts() { return *accounts_; }

private:
    void routes();
    void routeFiles();
    void routeClientEndpoints();
    void routePages();
    void handleUpload(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
                      const char* field);
    void cleanUnfinishedUploads();
    void logLine(const std::string& address, const std::string& method, const std::string& path, int status,
                 int replyStatus, double millis);
    std::string baseUrl(const httplib::Request& req) const;
    std::string clientLink(const httplib::Request& req, const std::string& pathAndQuery) const;
    std::string cookieAttributes() const;
    void setMemberCookie(httplib::Response& res, std::int64_t memberId, const std::string& code) const;
    std::string csrfToken(const httplib::Request& req, httplib::Response& res) const;
    bool csrfValid(const httplib::Request& req) const;
    std::optional<Member> pageMember(const httplib::Request& req, httplib::Response& res);
    void serveFile(ContentFolder folder, const std::string& name, httplib::Response& res) const;
    std::string today() const;

    ServiceOptions options_;
    std::unique_ptr<ServiceDatabase> db_;
    ContentStore content_;
    std::unique_ptr<Accounts> accounts_;
    std::unique_ptr<HttpGate> server_;
    std::thread thread_;
    int port_ = -1;
};

}  // namespace zelk::service
