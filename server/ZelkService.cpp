/*
 * Runs the HTTP side of the service: it signs members in, hands out lesson, word, list and noise
 * files, takes MP3 recordings and shows the members' web pages. open() has to succeed first, since
 * it loads the content, opens the database and registers the routes; then comes bind() with run(),
 * or start(), which does both on its own thread, and last stop(). Handlers share the content, the
 * database and the accounts, and find out who is asking from a code in the query or in a cookie.
 * Client endpoints answer in short GBK text, pages in UTF-8 HTML. A thread-local outcome carries
 * the real result of a request to the log when the status sent does not show it.
 */
#include "ZelkService.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <openssl/crypto.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <regex>

#include "Pages.h"
#include "Validate.h"
#include "common/Files.h"
#include "common/Gbk.h"

namespace zelk::service {
namespace {

// Replies to the client go out in GBK, the encoding content_ keeps its titles in; pages are UTF-8,
// so page code passes such text through gbkToUtf8 first.
constexpr const char* kText = "text/plain; charset=GBK";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kCookie = "zelk_member";

// What a request came to, when its reply keeps the status the client expects
// (a refused sign-in or upload is "200 FAIL" on the wire): the log shows this.
thread_local int tlOutcome = 0;
// Returns void so that handlers can write "return outcome(401), res.set_content(...)" in one
// statement. The value stays until the logger of the same request reads it; 0 means that the
// reply's own status tells the whole story.
void outcome(int status) { tlOutcome = status; }

// Both the body limit chosen in open() and the upload routes come from this one list, so a path
// added here gets its handler and the larger limit together. The ending matters too: it decides
// the name of the file part.
const char* const kUploadPaths[] = {"/zelk_ForProduct/zelk_Check_Upload.asp", "/zelk_ForProduct/zelk_Upload.asp",
                                    "/zelk_Check_Upload.php", "/zelk_ForProduct/zelk_Check_Upload.php"};

bool isUploadPath(std::string_view path) {
    for (const char* p : kUploadPaths)
        if (path == p) return true;
    return false;
}

// A path as it may appear in the log: printable ASCII, the rest as %XX.
std::string loggablePath(const std::string& path) {
    std::string out;
    // The loop variable is unsigned so that a byte above 0x7F prints as two digits, 0xD6 as "%D6";
    // a sign-extended value would not fit the four bytes of hex. The cut at 200 bytes bounds the
    // result to 600 characters.
    for (unsigned char c : path.substr(0, 200)) {
        // The space is escaped because it separates the fields of a log line, and '%' itself
        // becomes %25, so an escape in the log cannot be mistaken for text the client sent.
        if (c > 0x20 && c < 0x7F && c != '%') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// inet_pton writes 4 bytes for IPv4 and 16 for IPv6, so the buffer fits both. A port, brackets or
// a space around the address makes the text fail.
bool isIpAddress(const std::string& text) {
    unsigned char buf[16];
    return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

void noStore(httplib::Response& res) { res.set_header("Cache-Control", "no-store"); }

void html(httplib::Response& res, const std::string& body, int status = 200) {
    res.status = status;
    noStore(res);
    // Our pages are never framed, load nothing from elsewhere, and post only to us.
    res.set_header("X-Frame-Options", "DENY");
    // Inline styles are allowed but inline scripts are not: scripts have no directive of their own
    // and fall under default-src 'self'. A page that needs a script must load it from this server.
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'; form-action 'self'; "
                   "base-uri 'none'");
    res.set_content(body, kHtml);
}

// Setting a body here also keeps the error handler of routes() from putting its own text in, as
// that one fills empty replies only.
void badRequest(httplib::Response& res) {
    res.status = 400;
    res.set_content("Bad Request", "text/plain");
}

// Files stream from disk in pieces, so fifty clients fetching a package do not
// hold fifty copies of it in memory.
void streamFile(const fs::path& path, const char* type, httplib::Response& res) {
    // The provider below runs after this function has returned, so it must own the open file. A
    // shared_ptr does that and can be copied along with the lambda, which a stream itself cannot.
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    std::int64_t size = fileSizeOf(path);
    // The 404 goes out without a body here; the error handler in routes() adds "Not Found".
    if (!*file || size < 0) {
        res.status = 404;
        return;
    }
    // httplib calls the provider again and again, with the offset reached and the length still
    // due. A file of 150,000 bytes goes out as 65,536, 65,536 and 18,928 bytes.
    res.set_content_provider(
        static_cast<std::size_t>(size), type,
        [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            char buffer[64 * 1024];
            // The seek is needed because a Range request may start in the middle of the file, so
            // the read position cannot be taken from the previous call.
            file->seekg(static_cast<std::streamoff>(offset));
            file->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
            std::streamsize got = file->gcount();
            if (got <= 0) return false;  // the file shrank under us: end the reply short
            return sink.write(buffer, static_cast<std::size_t>(got));
        });
}

// The value of one cookie of the request, or empty.
std::string cookieValue(const httplib::Request& req, const char* name) {
    std::string cookies = req.get_header_value("Cookie");
    // An oversized Cookie header counts as no cookie at all, which leaves the request signed out
    // and without a form token.
    if (cookies.size() > 4096) return std::string();
    std::string key = std::string(name) + "=";
    std::size_t pos = 0;
    while ((pos = cookies.find(key, pos)) != std::string::npos) {
        // A hit counts only at the start of a cookie's name; otherwise "xzelk_csrf=" would pass
        // for "zelk_csrf=". In "a=1; zelk_csrf=ab" the key is found at 5 after a space, no ';'
        // follows, and the rest, "ab", is the value.
        if (pos == 0 || cookies[pos - 1] == ' ' || cookies[pos - 1] == ';') {
            std::size_t end = cookies.find(';', pos);
            return cookies.substr(pos + key.size(), end == std::string::npos ? end : end - pos - key.size());
        }
        pos += key.size();
    }
    return std::string();
}

constexpr const char* kCsrfCookie = "zelk_csrf";

// Exactly the form csrfToken() produces. An empty string fails, and csrfValid() relies on that
// when a request has neither cookie nor field.
bool isCsrfToken(const std::string& t) {
    return t.size() == 32 && t.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Splits the sign-in cookie "ID-code" at its first dash: "1234-abc" gives 1234 and "abc". Only the
// form is checked here, so callers must pass the pair to accounts_->check() before believing it.
// The first cookie of that name decides, and a malformed one ends the search with nothing.
std::optional<std::pair<std::int64_t, std::string>> cookieMember(const httplib::Request& req) {
    std::string cookies = req.get_header_value("Cookie");
    if (cookies.size() > 4096) return std::nullopt;
    std::string key = std::string(kCookie) + "=";
    std::size_t pos = 0;
    while ((pos = cookies.find(key, pos)) != std::string::npos) {
        if (pos == 0 || cookies[pos - 1] == ' ' || cookies[pos - 1] == ';') {
            std::size_t end = cookies.find(';', pos);
            std::string value = cookies.substr(pos + key.size(), end == std::string::npos ? end : end - pos - key.size());
            auto dash = value.find('-');
            if (dash == std::string::npos) return std::nullopt;
            auto id = parseId(value.substr(0, dash));
            if (!id) return std::nullopt;
            return std::make_pair(*id, value.substr(dash + 1));
        }
        pos += key.size();
    }
    return std::nullopt;
}

// Where the web sign-in may send the browser afterwards: our own pages only.
std::string safeNext(const std::string& next) {
    // The value must equal an entry exactly, so no other host or path can get into the redirect.
    // Anything else, an empty value or the "/" of the sign-out form included, leads to the first
    // entry, the account page.
    static const char* pages[] = {"/zelk_ForProduct/Current_UserCenter.asp", "/zelk_ForProduct/View_UserUpload.asp",
                                  "/zelk_ForProduct/zelk_MyRecordings.asp", "/zelk_ForProduct/Change_Password.asp"};
    for (const char* p : pages)
        if (next == p) return next;
    return pages[0];
}

}  // namespace

ZelkService::ZelkService(ServiceOptions options) : options_(std::move(options)) {
    // Filled in here because the cleanup, the log and the recording dates call the clock without
    // asking whether there is one.
    if (!options_.clock) options_.clock = systemSeconds;
    // The default lies beside the database file: "data/z.db" gives "data/uploads". With a database
    // URL there is no such place, so the folder stays empty and open() refuses to go on.
    if (options_.uploadsDir.empty() && options_.databaseUrl.empty())
        options_.uploadsDir = options_.dbFile.parent_path() / "uploads";
}

// A std::thread destroyed while still joinable ends the whole process, so the serving thread is
// stopped and joined first.
ZelkService::~ZelkService() { stop(); }

// The order matters: the accounts need the open database, the cleanup needs the database and the
// uploads folder, and the routes need the server object. A failure returns before server_ is made,
// so a later bind() reports -1.
bool ZelkService::open(std::string* error) {
    if (!content_.load(options_.contentDir, error)) return false;
    if (options_.uploadsDir.empty()) {
        if (error) *error = "with a PostgreSQL database, give the uploads folder (--uploads DIR)";
        return false;
    }
    db_ = openServiceDatabase(options_.databaseUrl.empty() ? options_.dbFile.string() : options_.databaseUrl, error);
    if (!db_) return false;
    std::error_code ec;
    fs::create_directories(options_.uploadsDir, ec);
    if (ec) {
        if (error) *error = "cannot create the uploads folder";
        return false;
    }
    accounts_ = std::make_unique<Accounts>(*db_, options_.policy, options_.clock);
    // Runs before this process has a server, so none of its own uploads can be under way.
    cleanUnfinishedUploads();
    GateLimits limits = options_.limits;
    // A proxy brings many clients' connections from a single address, so a limit per address would
    // hit all of them at once.
    for (const std::string& proxy : options_.trustedProxies) limits.uncappedAddresses.insert(proxy);
    // The extra 64 KiB leave room for the multipart boundaries and headers around the file. With a
    // limit of 10,485,760 bytes the body may reach 10,551,296, while handleUpload() holds the file
    // itself to the exact limit.
    const std::int64_t uploadLimit = static_cast<std::int64_t>(options_.maxUploadBytes) + 64 * 1024;
    const std::int64_t formLimit = static_cast<std::int64_t>(options_.maxFormBytes);
    server_ = std::make_unique<HttpGate>(
        limits,
        [uploadLimit, formLimit](std::string_view method, std::string_view path) {
            // Only a POST to an upload path gets the large limit; another method on the same path
            // is held to the form limit.
            return method == "POST" && isUploadPath(path) ? uploadLimit : formLimit;
        },
        [this](const std::string& address, const std::string& method, const std::string& path, int status) {
            // The callback gives one status, which is passed as both outcome and reply so that no
            // "reply=" part appears. No duration comes with it, hence the 0.
            logLine(address, method, path, status, status, 0);
        });
    // The address settled here is the one that sign-in, registration, password change and the log
    // work with. X-Forwarded-For is read only when the connection comes from a listed proxy,
    // because any client can send that header itself.
    server_->setupRequest = [this](httplib::Request& req) {
        // Behind our own proxy the client is the last address it added.
        if (std::find(options_.trustedProxies.begin(), options_.trustedProxies.end(), req.remote_addr) ==
            options_.trustedProxies.end())
            return;
        std::string forwarded = req.get_header_value("X-Forwarded-For");
        // Earlier entries may be whatever the client sent, so only the part after the last comma
        // is used: "A, B" gives " B", then "B" once the space is erased. A missing header or text
        // that is no address leaves the proxy's own address in place.
        auto comma = forwarded.rfind(',');
        std::string last = forwarded.substr(comma == std::string::npos ? 0 : comma + 1);
        last.erase(0, last.find_first_not_of(' '));
        if (isIpAddress(last)) req.remote_addr = last;
    };
    // This limit of httplib holds for all paths, so it has to be the larger one; the tighter form
    // limit comes from the function given to the gate.
    server_->set_payload_max_length(static_cast<std::size_t>(uploadLimit));
    // Replies never leave a browser guessing their type, nor tell other sites where a link came from
    // (page addresses may carry a member code).
    server_->set_default_headers({{"X-Content-Type-Options", "nosniff"}, {"Referrer-Policy", "no-referrer"}});
    // httplib counts in whole seconds and the division rounds down: 2500 ms gives 2, and 500 ms
    // would give 0 without the lower bound of 1.
    server_->set_keep_alive_timeout(std::max(1, limits.keepAliveMillis / 1000));
    server_->set_keep_alive_max_count(limits.maxRequestsPerConnection);
    routes();
    return true;
}

void ZelkService::cleanUnfinishedUploads() {
    // An upload cut off half-way leaves its part file, or a row without a
    // file; only old ones go, since another service process sharing this
    // folder may be receiving one right now.
    const std::int64_t before = options_.clock() - 3600;
    // The file goes before its row. If the process ends between the two steps, the row is still
    // there and the next start finds it again; the other way round the file would be left with
    // nothing pointing to it.
    for (const RecordingRow& r : db_->unfinishedRecordings(before)) {
        removeFile(options_.uploadsDir / std::to_string(r.memberId) / (std::to_string(r.id) + ".mp3"));
        db_->removeRecording(r.id);
    }
    std::error_code ec;
    for (auto dir = fs::directory_iterator(options_.uploadsDir, ec); !ec && dir != fs::directory_iterator();
         dir.increment(ec)) {
        auto memberId = parseId(dir->path().filename().string());
        // Only folders named like a member ID are entered; anything else an operator keeps here
        // stays untouched.
        if (!memberId || !dir->is_directory()) continue;
        std::error_code ec2;
        for (auto f = fs::directory_iterator(dir->path(), ec2); !ec2 && f != fs::directory_iterator();
             f.increment(ec2)) {
            std::string name = f->path().filename().string();
            auto age = fs::last_write_time(f->path(), ec2);
            // File times are compared with the file system's own clock, since options_.clock can
            // be replaced by the caller. When the time cannot be read, the file counts as new and
            // stays.
            bool old = !ec2 && fs::file_time_type::clock::now() - age > std::chrono::hours(1);
            bool orphan = false;
            if (name.size() > 4 && name.ends_with(".mp3")) {
                auto id = parseId(name.substr(0, name.size() - 4));
                auto row = id ? db_->recording(*id) : std::nullopt;
                // An MP3 belongs here only if its row exists, has the same member and names this
                // very file. "7.mp3" in folder 12 stays when recording 7 is member 12's and its
                // file is "7.mp3"; a name that holds no ID has no row and counts as an orphan.
                orphan = !row || row->memberId != *memberId || row->file != name;
                if (row && row->file.empty()) orphan = false;  // still being stored, or handled above
            }
            // Age is required in both cases, and files with other endings are never removed.
            if (old && (name.ends_with(".part") || orphan)) removeFile(f->path());
        }
    }
}

// status is what the request came to and replyStatus what was sent. A refused client sign-in thus
// shows as "401 reply=200", while equal values print once.
void ZelkService::logLine(const std::string& address, const std::string& method, const std::string& path, int status,
                          int replyStatus, double millis) {
    if (!options_.logRequests || !options_.logStream) return;
    std::time_t t = static_cast<std::time_t>(options_.clock());
    std::tm tm{};
    // gmtime_r fills our own struct; plain gmtime uses a shared one that several request threads
    // would overwrite for each other.
    gmtime_r(&t, &tm);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::string reply = replyStatus != status ? " reply=" + std::to_string(replyStatus) : std::string();
    // One call writes the whole line, so lines from different threads do not mix. The method is
    // the client's text just like the path and gets the same escaping; an empty one prints "-" to
    // keep the number of fields.
    std::fprintf(options_.logStream, "%s %s %s %s %d%s %.1fms\n", when, address.c_str(),
                 method.empty() ? "-" : loggablePath(method).c_str(), loggablePath(path).c_str(), status,
                 reply.c_str(), millis);
    std::fflush(options_.logStream);
}

// Keeps the port that bindTo() reports rather than the one asked for, because run() tests it and
// baseUrl() writes it into links.
int ZelkService::bind() {
    if (!server_) return -1;
    port_ = server_->bindTo(options_.host, options_.port);
    return port_;
}

// Serves on the calling thread; without a bound port it returns at once.
void ZelkService::run() {
    if (server_ && port_ > 0) server_->serve();
}

int ZelkService::start() {
    if (bind() < 0) return -1;
    thread_ = std::thread([this] { run(); });
    // Requests are queued by the listening socket already; waiting for the
    // loop only keeps stop() from racing its start.
    while (!server_->serving()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

// The halt must come before the join, which would otherwise wait for a loop that nobody ends.
// start() may not have been used, so the thread is joined only if it exists.
void ZelkService::stop() {
    if (server_) server_->halt();
    if (thread_.joinable()) thread_.join();
}

std::string ZelkService::baseUrl(const httplib::Request&) const {
    // Never the request's Host header: a client could make us write any host into a reply.
    if (!options_.publicBase.empty()) return options_.publicBase;
    // An IPv6 host contains colons itself, so it goes in brackets to keep the port apart.
    std::string host = options_.host.find(':') != std::string::npos ? "[" + options_.host + "]" : options_.host;
    return "http://" + host + ":" + std::to_string(port_);
}

std::string ZelkService::clientLink(const httplib::Request& req, const std::string& pathAndQuery) const {
    // The client takes zelk:// for its own scheme; what follows is our address.
    std::string base = baseUrl(req);
    base.erase(0, base.find("://") + 3);
    return "zelk://" + base + pathAndQuery;
}

std::string ZelkService::cookieAttributes() const {
    // rfind from position 0 is a test for the prefix. Secure is added only for an https base,
    // because browsers do not send such a cookie back over plain http. csrfToken() looks for the
    // "SameSite=Lax" text below, so the two must change together.
    bool secure = options_.publicBase.rfind("https://", 0) == 0;
    return std::string("; Path=/; HttpOnly; SameSite=Lax") + (secure ? "; Secure" : "");
}

// Writes the form that cookieMember() reads. The ID is digits only, so the first dash is always
// the separator, even if a code had one. Without Max-Age the cookie ends with the browser session.
void ZelkService::setMemberCookie(httplib::Response& res, std::int64_t memberId, const std::string& code) const {
    res.set_header("Set-Cookie", std::string(kCookie) + "=" + std::to_string(memberId) + "-" + code + cookieAttributes());
}

// A form's token: the one of the browser's cookie, or a new one set with the page.
std::string ZelkService::csrfToken(const httplib::Request& req, httplib::Response& res) const {
    std::string token = cookieValue(req, kCsrfCookie);
    // A valid token is kept, so forms open in several tabs stay usable; a new one for each page
    // would make the older forms fail.
    if (isCsrfToken(token)) return token;
    token.clear();
    // Each byte gives two digits, high half first: 0xA7 becomes "a7". Sixteen bytes make the 32
    // characters isCsrfToken() asks for.
    for (unsigned char b : randomBytes(16)) {
        token += "0123456789abcdef"[b >> 4];
        token += "0123456789abcdef"[b & 15];
    }
    std::string attributes = cookieAttributes();
    // The 12 is the length of "SameSite=Lax". The form token can be Strict since it is only needed
    // for posts from our own pages, while the sign-in cookie stays Lax so that links from
    // elsewhere still open signed in.
    attributes.replace(attributes.find("SameSite=Lax"), 12, "SameSite=Strict");
    res.set_header("Set-Cookie", std::string(kCsrfCookie) + "=" + token + attributes);
    return token;
}

// A form post counts only with the token of its own page: the cookie and the field agree.
bool ZelkService::csrfValid(const httplib::Request& req) const {
    std::string cookie = cookieValue(req, kCsrfCookie);
    std::string field = req.get_param_value("csrf");
    // The form check comes first so that a missing cookie and a missing field do not count as
    // equal. The sizes must match before the comparison, which reads cookie.size() bytes of both
    // and takes the same time wherever they differ.
    return isCsrfToken(cookie) && field.size() == cookie.size() &&
           CRYPTO_memcmp(field.data(), cookie.data(), cookie.size()) == 0;
}

// The date is local time, unlike the UTC of the log, so the day of the visit counter changes at
// local midnight.
std::string ZelkService::today() const {
    std::time_t t = static_cast<std::time_t>(options_.clock());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

void ZelkService::serveFile(ContentFolder folder, const std::string& name, httplib::Response& res) const {
    auto path = content_.resolve(folder, name);
    // A name that does not resolve within the folder is answered like a missing file.
    if (!path) {
        res.status = 404;
        return;
    }
    streamFile(*path, "application/octet-stream", res);
}

void ZelkService::routes() {
    server_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        // The path alone: the sign-in query carries the password, the upload's the member code.
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                               HttpGate::requestStart()).count();
        // A non-zero outcome replaces the status in the log. It is cleared right after, because
        // the same thread goes on to serve other requests.
        logLine(req.remote_addr, req.method, req.path, tlOutcome ? tlOutcome : res.status, res.status, ms);
        tlOutcome = 0;
    });
    // The exception's text is not passed on; the client sees a bare 500.
    server_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("ERROR", "text/plain");
    });
    server_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // httplib calls this for error statuses, including those of handlers that wrote their own
        // page, so a reply with a body or a content provider is left alone.
        if (res.body.empty() && !res.content_provider_)
            res.set_content(res.status == 404 ? "Not Found" : "Error", "text/plain");
    });
    server_->set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        tlOutcome = 0;
        // The raw target is checked before any handler runs, because the parsed parameters no
        // longer show what the parser dropped.
        if (rawQueryWellFormed(req.target)) return httplib::Server::HandlerResponse::Unhandled;
        badRequest(res);
        return httplib::Server::HandlerResponse::Handled;
    });
    routeFiles();
    routeClientEndpoints();
    routePages();
}

void ZelkService::routeFiles() {
    struct Mount {
        const char* pattern;
        ContentFolder folder;
    };
    // The designed file server paths, and the short ones lessonkit writes into its book lists.
    static const Mount mounts[] = {
        {R"(/zelk_ForProduct/zelkMediaFile/([^/]+))", ContentFolder::Lessons},
        {R"(/lessons/([^/]+))", ContentFolder::Lessons},
        {R"(/zelk_ForProduct/zelkWordFile/([^/]+))", ContentFolder::Words},
        {R"(/words/([^/]+))", ContentFolder::Words},
        {R"(/zelk_ForProduct/zelkBookList/([^/]+))", ContentFolder::Lists},
        {R"(/lists/([^/]+))", ContentFolder::Lists},
        {R"(/zelk_ForProduct/zelkNoiseFile/([^/]+))", ContentFolder::Noise},
        {R"(/noise/([^/]+))", ContentFolder::Noise},
    };
    // A pattern must match the whole path, and "[^/]+" takes a single segment, so deeper paths
    // find no route. matches[1] is that segment; matches[0] would be the full path.
    for (const Mount& m : mounts) {
        ContentFolder folder = m.folder;
        server_->Get(m.pattern, [this, folder](const httplib::Request& req, httplib::Response& res) {
            if (!queryValuesValid(req.params)) return badRequest(res);
            serveFile(folder, req.matches[1], res);
        });
    }
}

void ZelkService::routeClientEndpoints() {
    server_->Get("/zelk_ForProduct/zelk_Check_LogIn.asp", [this](const httplib::Request& req, httplib::Response& res) {
        noStore(res);
        if (!queryValuesValid(req.params)) return outcome(400), res.set_content("FAIL\r\n", kText);
        SignInResult r = accounts_->signIn(req.get_param_value("MemberName"), req.get_param_value("MemberPass"),
                                           req.remote_addr);
        // A locked sign-in is told apart from a wrong password, but both go out with status 200;
        // only the log sees 429 or 401.
        if (r.outcome == SignInOutcome::Locked) return outcome(429), res.set_content("LOCKED\r\n", kText);
        if (r.outcome != SignInOutcome::Ok) return outcome(401), res.set_content("FAIL\r\n", kText);
        res.set_content("OK\r\nID=" + std::to_string(r.member.id) + "\r\nCODE=" + r.member.code + "\r\nNAME=" +
                            r.member.name + "\r\n",
                        kText);
    });

    // The other half of the account page's "open in the client" link: its
    // one-time token for a client sign-in, the reply as the sign-in's.
    server_->Get("/zelk_ForProduct/zelk_LinkSignIn.asp", [this](const httplib::Request& req, httplib::Response& res) {
        noStore(res);
        if (!queryValuesValid(req.params)) return outcome(400), res.set_content("FAIL\r\n", kText);
        auto m = accounts_->redeemLinkToken(req.get_param_value("Token"));
        if (!m) return outcome(401), res.set_content("FAIL\r\n", kText);
        res.set_content("OK\r\nID=" + std::to_string(m->id) + "\r\nCODE=" + m->code + "\r\nNAME=" + m->name + "\r\n",
                        kText);
    });

    server_->Get("/zelk_ForProduct/zelk_ProductCategory.asp",
                 [this](const httplib::Request& req, httplib::Response& res) {
                     auto typeId = parseTypeId(req.get_param_value("TypeID"));
                     // A missing TypeID arrives as an empty string, fails to parse and ends here
                     // as well; the top level has to be asked for with "-1".
                     if (!typeId || !queryValuesValid(req.params)) return badRequest(res);
                     res.set_content(content_.catalogueReply(*typeId, baseUrl(req)), kText);
                 });

    server_->Get("/zelk_ForProduct/zelk_NoiseFiles.asp", [this](const httplib::Request& req, httplib::Response& res) {
        if (!queryValuesValid(req.params)) return badRequest(res);
        res.set_content(content_.noiseListReply(baseUrl(req)), kText);
    });

    server_->Get("/zelk_ForProduct/zelk_ProductsAdImg.asp", [this](const httplib::Request& req, httplib::Response& res) {
        // A cached reply would never reach countVisit(), so this one must not be stored.
        noStore(res);
        if (!queryValuesValid(req.params)) return badRequest(res);
        // The configured banner is UTF-8 and gets converted; the one from the content folder is
        // sent as it stands.
        std::string message = options_.banner ? utf8ToGbkLossy(*options_.banner) : content_.bannerMessage();
        if (message.size() > 4000) message.resize(4000);
        char count[32];
        // The counter is padded on the left to 16 characters: 1234 becomes twelve spaces and
        // "1234". The last 16 bytes of the reply are thus always the number and all before them is
        // the message, with no separator needed.
        std::snprintf(count, sizeof count, "%16lld", static_cast<long long>(db_->countVisit(today())));
        res.set_content(message + std::string(count, 16), "application/octet-stream");
    });

    // The upload scripts: the ".asp" form names its file part "file_Targ",
    // everything else "userfile" (the client picks the name the same way).
    for (const char* path : kUploadPaths) {
        const char* field = std::string_view(path).ends_with(".asp") ? "file_Targ" : "userfile";
        server_->Post(path, [this, field](const httplib::Request& req, httplib::Response& res,
                                          const httplib::ContentReader& reader) {
            handleUpload(req, res, reader, field);
        });
    }
}

// Who uploads and how much is checked from the request line and headers;
// only then is the body read, part by part, into a part file of bounded
// size. The recording is listed only once its file is complete.
void ZelkService::handleUpload(const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader, const char* field) {
    noStore(res);
    // Leaves the status at 200 and puts the reason in the text after "FAIL"; the status given here
    // is for the log.
    auto refuse = [&res](int status, const char* why) {
        outcome(status);
        res.set_content(std::string("FAIL ") + why, "text/plain");
    };
    auto ct = parseUploadContentType(req.get_param_value("ContentType"));
    // get_param_value() returns the first value only, so a second ContentType would go unnoticed
    // without the count.
    if (!ct || req.get_param_value_count("ContentType") != 1) return refuse(400, "content type");
    auto member = accounts_->check(ct->memberId, ct->code);
    // A valid ID and code are not enough: the name must be that member's too, ignoring case.
    if (!member || !gbkEqualsNoCase(member->name, ct->name)) return refuse(403, "member");
    if (!req.is_multipart_form_data()) return refuse(400, "form");
    const std::string expectedType = req.get_param_value("ContentType");

    // The folder name comes from the member's number, so no text of the client gets into the path.
    // A failure to create it is not tested here; it shows up when the part file cannot be opened.
    fs::path dir = options_.uploadsDir / std::to_string(member->id);
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::string tag;
    // Takes the low half of each byte, 0x3C giving 'c', for a tag of 8 digits. Two uploads of one
    // member at the same time so write to different files.
    for (unsigned char b : randomBytes(8)) tag += "0123456789abcdef"[b & 15];
    const fs::path part = dir / ("." + tag + ".part");
    // Cleans up on every early return below: the file is closed, then deleted. The success path
    // must disarm it by setting f to null and clearing path.
    struct PartFile {
        std::FILE* f = nullptr;
        fs::path path;
        ~PartFile() {
            if (f) std::fclose(f);
            if (!path.empty()) removeFile(path);
        }
    } out;

    int fileParts = 0;
    bool inFile = false;
    // The callbacks can only answer true or false, so the reason for stopping is left here;
    // "return problem = ..., false" sets it and stops the reader.
    const char* problem = nullptr;
    std::size_t size = 0;
    std::string start;  // the first bytes, for the MP3 check
    bool read = reader(
        [&](const httplib::MultipartFormData& header) {
            // Called at the start of each part. The data callback that follows looks at inFile, so
            // the bytes of other fields are read past and not stored.
            inFile = header.name == field;
            if (!inFile) return true;
            if (++fileParts > 1) return problem = "form", false;
            // The client writes the same content type text into the part.
            if (header.content_type != expectedType) return problem = "content type", false;
            out.path = part;
            // The 'x' makes the open fail if the name already exists, instead of overwriting what
            // is there.
            out.f = std::fopen(part.c_str(), "wbx");
            if (!out.f) return problem = "store", false;
            return true;
        },
        [&](const char* data, std::size_t length) {
            if (!inFile) return true;
            size += length;
            // Checked before the write, so the part file never grows past the limit.
            if (size > options_.maxUploadBytes) return problem = "size", false;
            // The first piece may be shorter than 16 bytes, so the start is gathered across calls:
            // pieces of 10 and 500 bytes give 10 and then 6.
            if (start.size() < 16) start.append(data, std::min(length, 16 - start.size()));
            return std::fwrite(data, 1, length, out.f) == length;
        });
    // A stopped reader also returns false, so the specific reason has to be looked at before the
    // general one.
    if (problem) return refuse(std::string_view(problem) == "size" ? 413 : 400, problem);
    if (!read) return refuse(400, "form");
    if (fileParts != 1) return refuse(400, "form");
    if (size == 0) return refuse(400, "size");
    if (!looksLikeMp3(start)) return refuse(415, "not mp3");
    // fflush hands the buffered bytes to the system and fsync puts them on disk. Both come before
    // the row is written, so no listed recording depends on data still in memory.
    if (std::fflush(out.f) != 0 || ::fsync(fileno(out.f)) != 0) return refuse(500, "store");
    std::fclose(out.f);
    out.f = nullptr;

    // The row is added without a file name, because the file is named after the row's ID. Until
    // setRecordingFile() runs it counts as unfinished, and the cleanup of a later start can remove
    // it.
    RecordingRow row;
    row.memberId = member->id;
    row.lessonId = ct->lessonId;
    row.kind = ct->kind;
    row.created = options_.clock();
    auto id = db_->addRecording(row);
    if (!id) return refuse(500, "store");
    std::string file = std::to_string(*id) + ".mp3";
    // A rename within one folder happens in one step, so the ".mp3" name never stands for a
    // half-written file.
    fs::rename(part, dir / file, ec);
    if (ec || !db_->setRecordingFile(*id, file, static_cast<std::int64_t>(size))) {
        // Takes back both halves, whichever step failed. If the rename did not happen, the part
        // file is still there and goes with out.
        db_->removeRecording(*id);
        removeFile(dir / file);
        return refuse(500, "store");
    }
    out.path.clear();
    res.set_content("OK", "text/plain");
}

// A valid "Content" in the query wins and also sets the browser's cookie on the reply, so later
// pages work without it. If it does not parse or its code is refused, the cookie is tried instead.
std::optional<Member> ZelkService::pageMember(const httplib::Request& req, httplib::Response& res) {
    if (req.has_param("Content")) {
        if (auto c = parseContentParam(req.get_param_value("Content"))) {
            if (auto m = accounts_->check(c->first, c->second)) {
                // The browser gets a code of its own, not the client's.
                setMemberCookie(res, m->id, accounts_->issueCode(m->id, CodeHolder::Browser));
                return m;
            }
        }
    }
    if (auto c = cookieMember(req)) return accounts_->check(c->first, c->second);
    return std::nullopt;
}

void ZelkService::routePages() {
    server_->Get("/", [](const httplib::Request&, httplib::Response& res) { html(res, homePage()); });
    server_->Get("/ClientQuest/Help.asp", [](const httplib::Request&, httplib::Response& res) { html(res, helpPage()); });
    server_->Get("/zelk_ForProduct/Word_exercise.asp",
                 [](const httplib::Request&, httplib::Response& res) { html(res, wordExercisePage()); });
    server_->Get("/zelk_ForProduct/zelk_WordExercise.asp",
                 [](const httplib::Request&, httplib::Response& res) { html(res, wordExercisePage()); });

    server_->Get("/zelk_ForProduct/New_register.asp", [this](const httplib::Request& req, httplib::Response& res) {
        html(res, registerPage("", "", csrfToken(req, res)));
    });
    server_->Post("/zelk_ForProduct/New_register.asp", [this](const httplib::Request& req, httplib::Response& res) {
        std::string name = req.get_param_value("MemberName");
        std::string pass = req.get_param_value("MemberPass");
        // The typed name is shown again only if it passes the name rules; otherwise the field
        // comes back empty.
        std::string keep = isAllowedName(name) ? name : "";
        if (!csrfValid(req))
            return html(res, registerPage("页面已过期，请重新提交。", keep, csrfToken(req, res)), 403);
        // Compared before registerFrom() is called, so a typing slip never reaches the accounts.
        if (pass != req.get_param_value("MemberPass2"))
            return html(res, registerPage("两次输入的密码不一致。", keep, csrfToken(req, res)), 400);
        if (auto why = accounts_->registerFrom(req.remote_addr, name, pass))
            return html(res, registerPage(*why, keep, csrfToken(req, res)), 400);
        html(res, registeredPage(name));
    });

    server_->Post("/zelk_ForProduct/Web_LogIn.asp", [this](const httplib::Request& req, httplib::Response& res) {
        std::string next = safeNext(req.get_param_value("next"));
        if (!csrfValid(req)) return html(res, signInPage("页面已过期，请重新登录。", next, csrfToken(req, res)), 403);
        SignInResult r = accounts_->signIn(req.get_param_value("MemberName"), req.get_param_value("MemberPass"),
                                           req.remote_addr, CodeHolder::Browser);
        // The browser gets 403 with the form for a lock and for a wrong password alike; the log
        // tells them apart, as "429 reply=403" and "401 reply=403".
        if (r.outcome == SignInOutcome::Locked)
            return outcome(429), html(res, signInPage("登录失败次数过多，请稍后再试。", next, csrfToken(req, res)), 403);
        if (r.outcome != SignInOutcome::Ok)
            return outcome(401), html(res, signInPage("用户名或密码错误。", next, csrfToken(req, res)), 403);
        setMemberCookie(res, r.member.id, r.member.code);
        // Status 303 makes the browser fetch the next page with GET, so a reload does not post the
        // password again.
        res.set_redirect(next, 303);
    });
    server_->Post("/zelk_ForProduct/Web_LogOut.asp", [this](const httplib::Request& req, httplib::Response& res) {
        if (!csrfValid(req)) return html(res, signInPage("页面已过期，请重新操作。", "/", csrfToken(req, res)), 403);
        // Signing out ends the member's codes everywhere: this browser's, and the clients'.
        if (auto c = cookieMember(req))
            if (auto m = accounts_->check(c->first, c->second)) accounts_->revokeCodes(m->id);
        // The same name and Path as in setMemberCookie() are needed for the browser to drop the
        // right cookie. It goes even when it no longer named a valid member.
        res.set_header("Set-Cookie", std::string(kCookie) + "=; Max-Age=0" + cookieAttributes());
        res.set_redirect("/", 303);
    });

    server_->Get("/zelk_ForProduct/Current_UserCenter.asp", [this](const httplib::Request& req, httplib::Response& res) {
        auto m = pageMember(req, res);
        if (!m) return html(res, signInPage("", "/zelk_ForProduct/Current_UserCenter.asp", csrfToken(req, res)), 403);
        noStore(res);  // the page carries a one-time token
        std::string token = accounts_->issueLinkToken(m->id);
        // Without a token the link stays empty, and the account page is still shown.
        std::string link = token.empty() ? std::string() : clientLink(req, "/zelk_ForProduct/zelk_LinkSignIn.asp?Token=" + token);
        html(res, accountPage(m->name, m->id, static_cast<std::size_t>(db_->recordingCount(m->id)), csrfToken(req, res),
                              link));
    });

    server_->Get("/zelk_ForProduct/Change_Password.asp", [this](const httplib::Request& req, httplib::Response& res) {
        auto m = pageMember(req, res);
        if (!m) return html(res, signInPage("", "/zelk_ForProduct/Change_Password.asp", csrfToken(req, res)), 403);
        html(res, passwordPage("", csrfToken(req, res)));
    });
    server_->Post("/zelk_ForProduct/Change_Password.asp", [this](const httplib::Request& req, httplib::Response& res) {
        if (!csrfValid(req)) return html(res, passwordPage("页面已过期，请重新提交。", csrfToken(req, res)), 403);
        // The token of the form is checked before this, so a post from another site gets no
        // further than the page saying it expired.
        auto m = pageMember(req, res);
        if (!m) return html(res, signInPage("", "/zelk_ForProduct/Change_Password.asp", csrfToken(req, res)), 403);
        std::string pass = req.get_param_value("MemberPass");
        if (pass != req.get_param_value("MemberPass2"))
            return html(res, passwordPage("两次输入的新密码不一致。", csrfToken(req, res)), 400);
        if (auto why = accounts_->changePassword(*m, req.get_param_value("OldPass"), pass, req.remote_addr))
            return outcome(403), html(res, passwordPage(*why, csrfToken(req, res)), 403);
        // Every code ended, this browser's too; it alone stays signed in, with a new one.
        setMemberCookie(res, m->id, accounts_->issueCode(m->id, CodeHolder::Browser));
        html(res, passwordChangedPage());
    });

    auto uploads = [this](const httplib::Request& req, httplib::Response& res) {
        auto m = pageMember(req, res);
        if (!m) return html(res, signInPage("", "/zelk_ForProduct/View_UserUpload.asp", csrfToken(req, res)), 403);
        std::int64_t count = db_->recordingCount(m->id);
        // Rounds up: with 20 to a page, 41 recordings give (41 + 19) / 20 = 3 pages. None would
        // give 0, which is raised to 1 so that the clamp below has a valid range.
        std::int64_t pages = std::max<std::int64_t>(1, (count + kRecordingsPerPage - 1) / kRecordingsPerPage);
        // A missing or unreadable page number means page 1, and one past the end shows the last
        // page. With 20 to a page, page 3 then skips 40 rows.
        std::int64_t page = std::clamp<std::int64_t>(parseId(req.get_param_value("page")).value_or(1), 1, pages);
        auto rows = db_->recordingsOf(m->id, (page - 1) * kRecordingsPerPage, kRecordingsPerPage);
        html(res, uploadsPage(m->name, rows, page, pages,
                              [this](std::int32_t lesson) { return gbkToUtf8(content_.lessonTitle(lesson)); }));
    };
    server_->Get("/zelk_ForProduct/View_UserUpload.asp", uploads);
    server_->Get("/zelk_ForProduct/zelk_MyRecordings.asp", uploads);

    server_->Get("/zelk_ForProduct/User_Audio.asp", [this](const httplib::Request& req, httplib::Response& res) {
        auto m = pageMember(req, res);
        auto recId = parseId(req.get_param_value("RecID"));
        auto rec = recId ? db_->recording(*recId) : std::nullopt;
        // Another member's recording gets the same 404 as one that does not exist, so trying out
        // IDs tells nothing. The stored name is checked as well because it becomes part of a path.
        if (!m || !rec || rec->memberId != m->id || !isServableName(rec->file)) {
            res.status = 404;
            return;
        }
        noStore(res);
        streamFile(options_.uploadsDir / std::to_string(m->id) / rec->file, "audio/mpeg", res);
    });

    server_->Get("/zelk_ForProduct/zelk_Product_Reinstall.asp",
                 [](const httplib::Request& req, httplib::Response& res) {
                     auto listId = parseId(req.get_param_value("ListID"));
                     std::string version = req.get_param_value("VersionID");
                     // VersionID has to be exactly "0" or "1", so a missing one is refused too.
                     if (!listId || (version != "0" && version != "1")) return badRequest(res);
                     html(res, newerClientPage(static_cast<std::int32_t>(*listId), version == "1"));
                 });

    server_->Get(R"(/zelk_ForProduct/WebBook(\d{1,7})\.asp)", [this](const httplib::Request& req,
                                                                     httplib::Response& res) {
        // The pattern admits at most 7 digits, so the number is no larger than 9,999,999 and fits
        // both stol and the 32-bit ID.
        const CatalogueBook* b = content_.book(static_cast<std::int32_t>(std::stol(req.matches[1])));
        if (!b || !b->webBook) return html(res, notFoundPage(), 404);
        bool signedIn = pageMember(req, res).has_value();
        html(res, webBookPage(gbkToUtf8(b->name), signedIn));
    });
}

}  // namespace zelk::service
