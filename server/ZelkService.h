#pragma once
// The reference service: every endpoint the client uses, on one cpp-httplib
// server. open() reads the content folder and the database, bind() takes the
// address (port 0 picks a free one), run() serves until stop().
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Accounts.h"
#include "ContentStore.h"
#include "ServiceDatabase.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace zelk::service {

struct ServiceOptions {
    fs::path contentDir;
    fs::path dbFile;
    fs::path uploadsDir;          // empty: "uploads" beside the database
    std::string host = "127.0.0.1";
    int port = 8480;              // 0: any free port
    std::string publicBase;       // "http://host:port" written into replies; empty: from the Host header
    std::optional<std::string> banner;  // UTF-8; overrides the content folder's banner.txt
    AccountPolicy policy;
    SecondsClock clock;           // empty: the system clock
    std::size_t threads = 64;
    std::size_t maxUploadBytes = 20000000;  // the form's max_file_size
    int readTimeoutSeconds = 15;
    int writeTimeoutSeconds = 60;
    bool logRequests = false;     // method, path and status to stderr; never the query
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

    ServiceDatabase& database() { return db_; }
    Accounts& accounts() { return *accounts_; }

private:
    void routes();
    void routeFiles();
    void routeClientEndpoints();
    void routePages();
    void handleUpload(const httplib::Request& req, httplib::Response& res, const char* field);
    std::string baseUrl(const httplib::Request& req) const;
    std::optional<Member> pageMember(const httplib::Request& req, httplib::Response& res);
    void serveFile(ContentFolder folder, const std::string& name, httplib::Response& res) const;
    std::string today() const;

    ServiceOptions options_;
    ServiceDatabase db_;
    ContentStore content_;
    std::unique_ptr<Accounts> accounts_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = -1;
};

}  // namespace zelk::service
