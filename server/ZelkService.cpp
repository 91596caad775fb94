/*
 * Runs the HTTP service: it serves lesson files, answers the client's text endpoints, takes
 * recording uploads and renders the member pages. The calls go in order: open loads the content
 * and database and registers the routes, bind takes the port, and run blocks while serving; start
 * does the last two with a thread of its own. A request first passes the raw query check, then its
 * handler validates the values, identifies the member through accounts_ where needed, and reads
 * content_ or db_. Handlers run on several worker threads at once and share these members, so they
 * keep per-request data in locals.
 */
#include "ZelkService.h"

#include <httplib.h>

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

constexpr const char* kText = "text/plain; charset=GBK";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kCookie = "zelk_member";

void noStore(httplib::Response& res) { res.set_header("Cache-Control", "no-store"); }

void html(httplib::Response& res, const std::string& body, int status = 200) {
    res.status = status;
    noStore(res);
    res.set_content(body, kHtml);
}

void badRequest(httplib::Response& res) {
    res.status = 400;
    res.set_content("Bad Request", "text/plain");
}

// Files stream from disk in pieces, so fifty clients fetching a package do not
// hold fifty copies of it in memory.
void streamFile(const fs::path& path, const char* type, httplib::Response& res) {
    // The provider below runs after this function has returned, so the stream is held by a
    // shared_ptr that the lambda copies and that closes the file when the reply is done.
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    std::int64_t size = fileSizeOf(path);
    if (!*file || size < 0) {
        res.status = 404;
        return;
    }
    res.set_content_provider(
        static_cast<std::size_t>(size), type,
        [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // One call sends at most 64 KiB; the library calls again with a higher offset until
            // the announced size is sent. Seeking on each call also makes range requests work,
            // which start at an offset other than zero.
            char buffer[64 * 1024];
            file->seekg(static_cast<std::streamoff>(offset));
            file->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
            std::streamsize got = file->gcount();
            if (got <= 0) return false;  // the file shrank under us: end the reply short
            return sink.write(buffer, static_cast<std::size_t>(got));
        });
}

// Reads the ID and code that setMemberCookie wrote. The pair is only a claim; pageMember has
// accounts_ check it before anyone counts as signed in.
std::optional<std::pair<std::int64_t, std::string>> cookieMember(const httplib::Request& req) {
    std::string cookies = req.get_header_value("Cookie");
    if (cookies.size() > 4096) return std::nullopt;
    std::string key = std::string(kCookie) + "=";
    std::size_t pos = 0;
    while ((pos = cookies.find(key, pos)) != std::string::npos) {
        // A hit counts only at the start of a cookie name. In "xzelk_member=1-A" the key is found
        // at position 1 after an "x", so the search moves on.
        if (pos == 0 || cookies[pos - 1] == ' ' || cookies[pos - 1] == ';') {
            std::size_t end = cookies.find(';', pos);
            // For "zelk_member=7-AB; a=1" the key is 12 long and the semicolon is at 16, so 16 - 0
            // - 12 = 4 characters, "7-AB", are taken. Without a semicolon, npos as the count takes
            // the rest.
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

// The value is the ID, a dash and the code, the form cookieMember splits at the first dash.
// HttpOnly keeps page scripts from reading the code.
void setMemberCookie(httplib::Response& res, const Member& m) {
    res.set_header("Set-Cookie", std::string(kCookie) + "=" + std::to_string(m.id) + "-" + m.code +
                                     "; Path=/; HttpOnly; SameSite=Lax");
}

// Where the web sign-in may send the browser afterwards: our own pages only.
std::string safeNext(const std::string& next) {
    static const char* pages[] = {"/zelk_ForProduct/Current_UserCenter.asp", "/zelk_ForProduct/View_UserUpload.asp",
                                  "/zelk_ForProduct/zelk_MyRecordings.asp"};
    // The whole text must match, so a listed page with a query added, or a full URL, falls back to
    // the first entry.
    for (const char* p : pages)
        if (next == p) return next;
    return pages[0];
}

}  // namespace

ZelkService::ZelkService(ServiceOptions options) : options_(std::move(options)) {
    // Without a clock from the caller the system's time is used. today and the recordings'
    // timestamps both read this clock, so a replaced one moves them together.
    if (!options_.clock) options_.clock = systemSeconds;
    if (options_.uploadsDir.empty()) options_.uploadsDir = options_.dbFile.parent_path() / "uploads";
}

// A std::thread destroyed while still joinable ends the program, so the worker is stopped and
// joined first.
ZelkService::~ZelkService() { stop(); }

// Each step needs the ones before it: accounts_ is built on the opened database, and routes needs
// server_. On an early failure server_ stays unset, which bind reports as -1.
bool ZelkService::open(std::string* error) {
    if (!content_.load(options_.contentDir, error)) return false;
    std::error_code ec;
    // A bare file name has an empty parent path, for which there is no folder to create.
    if (!options_.dbFile.parent_path().empty()) fs::create_directories(options_.dbFile.parent_path(), ec);
    if (!db_.open(options_.dbFile, error)) return false;
    fs::create_directories(options_.uploadsDir, ec);
    if (ec) {
        if (error) *error = "cannot create the uploads folder";
        return false;
    }
    accounts_ = std::make_unique<Accounts>(db_, options_.policy, options_.clock);
    server_ = std::make_unique<httplib::Server>();
    std::size_t threads = options_.threads;
    // The server takes ownership of the pool and deletes it when listening ends, hence the plain
    // new.
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // The extra 1 MiB leaves room for the multipart boundaries and part headers around a recording
    // of the full permitted size. handleUpload then measures the recording itself.
    server_->set_payload_max_length(options_.maxUploadBytes + (1u << 20));
    server_->set_read_timeout(options_.readTimeoutSeconds, 0);
    server_->set_write_timeout(options_.writeTimeoutSeconds, 0);
    // A kept-alive connection occupies a worker while it idles, so the short wait returns workers
    // to other clients.
    server_->set_keep_alive_timeout(5);
    server_->set_keep_alive_max_count(100);
    routes();
    return true;
}

// Port 0 lets the system pick a free port. port_ then holds the real number, or -1 on failure, and
// baseUrl and run rely on that rather than on options_.port.
int ZelkService::bind() {
    if (!server_) return -1;
    if (options_.port == 0)
        port_ = server_->bind_to_any_port(options_.host);
    else
        port_ = server_->bind_to_port(options_.host, options_.port) ? options_.port : -1;
    return port_;
}

// Blocks the calling thread until stop is called; does nothing unless bind succeeded.
void ZelkService::run() {
    if (server_ && port_ > 0) server_->listen_after_bind();
}

int ZelkService::start() {
    // Binding happens on the caller's thread, so a taken port is returned as -1 at once and port_
    // is set before the serving thread starts.
    if (bind() < 0) return -1;
    thread_ = std::thread([this] { run(); });
    // Requests are queued by the listening socket already; waiting for the
    // loop only keeps stop() from racing its start.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

// May be called again, or before open: a missing server is skipped, and after the join the thread
// is no longer joinable.
void ZelkService::stop() {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}

// Picks the address put into links in the replies: the configured base first, then the Host the
// client used if it has a valid form, then the listening host and port.
std::string ZelkService::baseUrl(const httplib::Request& req) const {
    if (!options_.publicBase.empty()) return options_.publicBase;
    std::string host = req.get_header_value("Host");
    if (isHostHeader(host)) return "http://" + host;
    return "http://" + options_.host + ":" + std::to_string(port_);
}

std::string ZelkService::today() const {
    std::time_t t = static_cast<std::time_t>(options_.clock());
    std::tm tm{};
    // Days change at local midnight, not UTC. localtime_r fills the caller's own struct, where
    // localtime would share one buffer between the worker threads.
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

void ZelkService::serveFile(ContentFolder folder, const std::string& name, httplib::Response& res) const {
    auto path = content_.resolve(folder, name);
    if (!path) {
        res.status = 404;
        return;
    }
    streamFile(*path, "application/octet-stream", res);
}

void ZelkService::routes() {
    server_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        // The path alone: the sign-in query carries the password, the upload's the member code.
        if (options_.logRequests) std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });
    // An exception thrown in a handler ends up here, so one failing request gets a 500 and the
    // service keeps running.
    server_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("ERROR", "text/plain");
    });
    server_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // The library calls this for error statuses. Replies that already have a body, such as the
        // sign-in page sent with 403, must be left alone or their text would be replaced.
        if (res.body.empty() && !res.content_provider_)
            res.set_content(res.status == 404 ? "Not Found" : "Error", "text/plain");
    });
    // Runs before any route is matched, so each handler can take its parsed parameters as
    // complete. Returning Handled ends the request with the 400 already set.
    server_->set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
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
    // The single group in each pattern matches one path segment without a slash; that segment
    // becomes the name passed to serveFile.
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
        // Refusals go out as text with status 200, unlike the 400 of the other client endpoints.
        // Locked is reported apart from a wrong name or password.
        if (!queryValuesValid(req.params)) return res.set_content("FAIL\r\n", kText);
        SignInResult r = accounts_->signIn(req.get_param_value("MemberName"), req.get_param_value("MemberPass"));
        if (r.outcome == SignInOutcome::Locked) return res.set_content("LOCKED\r\n", kText);
        if (r.outcome != SignInOutcome::Ok) return res.set_content("FAIL\r\n", kText);
        res.set_content("OK\r\nID=" + std::to_string(r.member.id) + "\r\nCODE=" + r.member.code + "\r\nNAME=" +
                            r.member.name + "\r\n",
                        kText);
    });

    server_->Get("/zelk_ForProduct/zelk_ProductCategory.asp",
                 [this](const httplib::Request& req, httplib::Response& res) {
                     // A missing TypeID reads as empty text, which parseTypeId refuses, so the top
                     // level must be asked for explicitly with "-1".
                     auto typeId = parseTypeId(req.get_param_value("TypeID"));
                     if (!typeId || !queryValuesValid(req.params)) return badRequest(res);
                     res.set_content(content_.catalogueReply(*typeId, baseUrl(req)), kText);
                 });

    server_->Get("/zelk_ForProduct/zelk_NoiseFiles.asp", [this](const httplib::Request& req, httplib::Response& res) {
        if (!queryValuesValid(req.params)) return badRequest(res);
        res.set_content(content_.noiseListReply(baseUrl(req)), kText);
    });

    server_->Get("/zelk_ForProduct/zelk_ProductsAdImg.asp", [this](const httplib::Request& req, httplib::Response& res) {
        noStore(res);
        if (!queryValuesValid(req.params)) return badRequest(res);
        // A configured banner takes precedence over the one in the content folder and is converted
        // to GBK first.
        std::string message = options_.banner ? utf8ToGbkLossy(*options_.banner) : content_.bannerMessage();
        if (message.size() > 4000) message.resize(4000);
        char count[32];
        // The count is right-aligned in 16 columns, so 42 becomes fourteen spaces and "42". The
        // last 16 bytes of the reply are thus the count, whatever the message length. Each valid
        // request adds a visit.
        std::snprintf(count, sizeof count, "%16lld", static_cast<long long>(db_.countVisit(today())));
        res.set_content(message + std::string(count, 16), "application/octet-stream");
    });

    // The upload scripts: the ".asp" form names its file part "file_Targ",
    // everything else "userfile" (the client picks the name the same way).
    auto upload = [this](const char* field) {
        // The returned handler holds its own copies of this and field, because the upload lambda
        // is gone once this method returns.
        return [this, field](const httplib::Request& req, httplib::Response& res) { handleUpload(req, res, field); };
    };
    server_->Post("/zelk_ForProduct/zelk_Check_Upload.asp", upload("file_Targ"));
    server_->Post("/zelk_ForProduct/zelk_Upload.asp", upload("file_Targ"));
    server_->Post("/zelk_Check_Upload.php", upload("userfile"));
    server_->Post("/zelk_ForProduct/zelk_Check_Upload.php", upload("userfile"));
}

// Runs the checks in order and stops at the first that fails, before anything is stored. Refusals
// keep status 200 and start with "FAIL", so the body, not the status, tells the outcome.
void ZelkService::handleUpload(const httplib::Request& req, httplib::Response& res, const char* field) {
    noStore(res);
    auto refuse = [&res](const char* why) { res.set_content(std::string("FAIL ") + why, "text/plain"); };
    auto ct = parseUploadContentType(req.get_param_value("ContentType"));
    // get_param_value returns the first of several values, so a repeated ContentType is refused
    // rather than partly ignored.
    if (!ct || req.get_param_value_count("ContentType") != 1) return refuse("content type");
    auto member = accounts_->check(ct->memberId, ct->code);
    // The ID and code must belong to a member, and the name in the text must be that member's too,
    // ignoring case.
    if (!member || !gbkEqualsNoCase(member->name, ct->name)) return refuse("member");
    // Exactly one part may carry the expected field name; this also guarantees that the find below
    // has a result.
    if (!req.is_multipart_form_data() || req.files.count(field) != 1) return refuse("form");
    const httplib::MultipartFormData& part = req.files.find(field)->second;
    // The client writes the same content type text into the part.
    if (part.content_type != req.get_param_value("ContentType")) return refuse("content type");
    if (part.content.empty() || part.content.size() > options_.maxUploadBytes) return refuse("size");
    if (!looksLikeMp3(part.content)) return refuse("not mp3");

    RecordingRow row;
    row.memberId = member->id;
    row.lessonId = ct->lessonId;
    row.kind = ct->kind;
    row.created = options_.clock();
    // The row goes in before the file is written because its new ID becomes the file name: row 57
    // is stored as "57.mp3". The file name and size are filled in afterwards.
    auto id = db_.addRecording(row);
    if (!id) return refuse("store");
    fs::path dir = options_.uploadsDir / std::to_string(member->id);
    std::string file = std::to_string(*id) + ".mp3";
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The conditions run left to right, so the row receives its file name only once the folder
    // exists and the file is written.
    if (ec || !writeFileAtomic(dir / file, std::string_view(part.content)) ||
        !db_.setRecordingFile(*id, file, static_cast<std::int64_t>(part.content.size()))) {
        // Any of the three failures undoes both halves, so neither a row without a file nor a file
        // without a row is meant to remain.
        db_.removeRecording(*id);
        removeFile(dir / file);
        return refuse("store");
    }
    res.set_content("OK", "text/plain");
}

// A valid Content value signs the browser in and leaves a cookie, so later pages work without it.
// If Content is malformed or its code does not match, the cookie is tried instead. Call this
// before the reply is finished, since it may add a header.
std::optional<Member> ZelkService::pageMember(const httplib::Request& req, httplib::Response& res) {
    if (req.has_param("Content")) {
        if (auto c = parseContentParam(req.get_param_value("Content"))) {
            if (auto m = accounts_->check(c->first, c->second)) {
                setMemberCookie(res, *m);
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

    server_->Get("/zelk_ForProduct/New_register.asp",
                 [](const httplib::Request&, httplib::Response& res) { html(res, registerPage("", "")); });
    server_->Post("/zelk_ForProduct/New_register.asp", [this](const httplib::Request& req, httplib::Response& res) {
        std::string name = req.get_param_value("MemberName");
        std::string pass = req.get_param_value("MemberPass");
        // The two entries are compared before registerMember, so a mistyped password creates no
        // account. On either failure the form gets the name back only if it is an allowed one.
        if (pass != req.get_param_value("MemberPass2"))
            return html(res, registerPage("两次输入的密码不一致。", isAllowedName(name) ? name : ""), 400);
        if (auto why = accounts_->registerMember(name, pass))
            return html(res, registerPage(*why, isAllowedName(name) ? name : ""), 400);
        html(res, registeredPage(name));
    });

    server_->Post("/zelk_ForProduct/Web_LogIn.asp", [this](const httplib::Request& req, httplib::Response& res) {
        // Reduced to a known page before its first use, since it goes into the form shown again
        // after a failure as well as into the redirect.
        std::string next = safeNext(req.get_param_value("next"));
        SignInResult r = accounts_->signIn(req.get_param_value("MemberName"), req.get_param_value("MemberPass"));
        if (r.outcome == SignInOutcome::Locked)
            return html(res, signInPage("登录失败次数过多，请稍后再试。", next), 403);
        if (r.outcome != SignInOutcome::Ok) return html(res, signInPage("用户名或密码错误。", next), 403);
        setMemberCookie(res, r.member);
        // 303 makes the browser fetch the next page with GET, so reloading that page does not send
        // the password again.
        res.set_redirect(next, 303);
    });
    server_->Post("/zelk_ForProduct/Web_LogOut.asp", [](const httplib::Request&, httplib::Response& res) {
        // Max-Age=0 makes the browser drop the cookie. Name and Path must equal those in
        // setMemberCookie, or the browser would treat it as a different cookie.
        res.set_header("Set-Cookie", std::string(kCookie) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax");
        res.set_redirect("/", 303);
    });

    server_->Get("/zelk_ForProduct/Current_UserCenter.asp", [this](const httplib::Request& req, httplib::Response& res) {
        auto m = pageMember(req, res);
        if (!m) return html(res, signInPage("", "/zelk_ForProduct/Current_UserCenter.asp"), 403);
        html(res, accountPage(m->name, m->id, db_.recordingsOf(m->id).size()));
    });

    // One handler serves both paths below; a visitor who has to sign in first returns to the first
    // of them either way.
    auto uploads = [this](const httplib::Request& req, httplib::Response& res) {
        auto m = pageMember(req, res);
        if (!m) return html(res, signInPage("", "/zelk_ForProduct/View_UserUpload.asp"), 403);
        html(res, uploadsPage(m->name, db_.recordingsOf(m->id)));
    };
    server_->Get("/zelk_ForProduct/View_UserUpload.asp", uploads);
    server_->Get("/zelk_ForProduct/zelk_MyRecordings.asp", uploads);

    server_->Get("/zelk_ForProduct/User_Audio.asp", [this](const httplib::Request& req, httplib::Response& res) {
        auto m = pageMember(req, res);
        auto recId = parseId(req.get_param_value("RecID"));
        auto rec = recId ? db_.recording(*recId) : std::nullopt;
        // Not signed in, no such recording and another member's recording all give the same 404,
        // so the reply does not tell which IDs exist. The owner check also ensures that the folder
        // built from m->id is the one handleUpload wrote to.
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
                     // Only "0" and "1" are accepted, so the flag passed to the page is a real
                     // choice and not a default for unknown text.
                     if (!listId || (version != "0" && version != "1")) return badRequest(res);
                     html(res, newerClientPage(static_cast<std::int32_t>(*listId), version == "1"));
                 });

    // At most seven digits match, so the number is no more than 9999999: stol cannot overflow and
    // the cast to 32 bits loses nothing.
    server_->Get(R"(/zelk_ForProduct/WebBook(\d{1,7})\.asp)", [this](const httplib::Request& req,
                                                                     httplib::Response& res) {
        const CatalogueBook* b = content_.book(static_cast<std::int32_t>(std::stol(req.matches[1])));
        if (!b || !b->webBook) return html(res, notFoundPage(), 404);
        // The page is shown to visitors as well; being signed in only changes what webBookPage is
        // told.
        bool signedIn = pageMember(req, res).has_value();
        html(res, webBookPage(gbkToUtf8(b->name), signedIn));
    });
}

}  // namespace zelk::service
