/*
 * Runs each HTTP transfer as a QThread that drives one libcurl handle and boils the outcome down
 * to a single TransferStatus. A derived constructor ends with begin(), which starts run(); there
 * the address is checked, libcurl's callbacks move bytes between the network and the stream, and
 * the result code is mapped to a status. Progress passes through atomic counters and a queued
 * call, and the finished signal leads to finish(), which hands over the result and schedules
 * deletion. Time-outs and the cache folder are process-wide settings behind one mutex, read as
 * copies. A download that got no reply can be answered from the cache instead.
 */
#include "online/HttpThreads.h"

#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <mutex>

#include "common/Bytes.h"
#include "common/Files.h"
#include "online/TransferCache.h"

namespace zelk {
namespace {

// Guards both settings below. Readers copy the value out and release the lock, so no transfer or
// disk access happens while it is held.
std::mutex settingsLock;
TransferTimeouts timeouts;
std::filesystem::path cacheDir;

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void globalCurlInit() {
    // Several workers may create their first handle at the same moment; call_once makes the others
    // wait until the global set-up has finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Settings every transfer shares: agent text, time-outs, redirects only to http(s).
void commonOptions(CURL* curl, const std::string& url, const TransferTimeouts& t) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kAgentText);
    // Without this, libcurl may use signals to time out name lookups, which does not work in a
    // program with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(t.connectSeconds));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
}

// Ends a transfer once no byte has moved for the idle time; libcurl calls
// this about once a second even while nothing arrives.
struct IdleWatch {
    int idleSeconds = 60;
    // Starting at -1 makes the first callback count as movement, because real counters start at 0.
    // The idle time thus runs from that call, not from the construction of the watch.
    curl_off_t lastDown = -1, lastUp = -1;
    std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
    bool timedOut = false;
};

// Movement in either direction restarts the clock. A non-zero return makes libcurl abort the
// transfer. With 60 idle seconds and the last byte at second 10, the first call later than second
// 70 ends it.
int onTransferInfo(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* w = static_cast<IdleWatch*>(user);
    auto now = std::chrono::steady_clock::now();
    if (down != w->lastDown || up != w->lastUp) {
        w->lastDown = down;
        w->lastUp = up;
        w->lastMove = now;
        return 0;
    }
    if (now - w->lastMove > std::chrono::seconds(w->idleSeconds)) {
        w->timedOut = true;
        return 1;
    }
    return 0;
}

void watchIdle(CURL* curl, IdleWatch& watch) {
    // libcurl calls the transfer-info function only when NOPROGRESS is 0. The watch is passed by
    // address and must outlive the run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onTransferInfo);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &watch);
}

// libcurl calls this once a connection is ready and before the request goes out. The flag is what
// lets run() tell a failure to connect from one that came later.
int connectedMark(void* flag, char*, char*, int, int) {
    *static_cast<bool*>(flag) = true;
    return CURL_PREREQFUNC_OK;
}

// The Content-Length of the final reply; a status line starts a new reply
// (redirects, "100 Continue").
struct HeaderState {
    std::int64_t contentLength = 0;
    std::int64_t cap = 0;
    bool tooLarge = false;
};

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* h = static_cast<HeaderState*>(user);
    std::size_t len = size * count;
    std::string line(data, len);
    // Forgetting the earlier length here keeps a redirect's Content-Length from being taken for
    // that of the final reply.
    if (line.rfind("HTTP/", 0) == 0) {
        h->contentLength = 0;
        return len;
    }
    if (lowerAscii(line.substr(0, 15)) == "content-length:") {
        std::string v = line.substr(15);
        std::size_t i = 0;
        while (i < v.size() && v[i] == ' ') ++i;
        std::int64_t n = 0;
        bool digits = false;
        // The 2^50 bound is tested before each multiplication, so n cannot overflow. Digits left
        // over after the stop make the check at the end fail, and the length becomes 0.
        // "Content-Length: 1234" gives 1234, while "12ab" gives 0.
        for (; i < v.size() && v[i] >= '0' && v[i] <= '9' && n < (std::int64_t(1) << 50); ++i, digits = true)
            n = n * 10 + (v[i] - '0');
        while (i < v.size() && (v[i] == ' ' || v[i] == '\r' || v[i] == '\n')) ++i;
        h->contentLength = digits && i == v.size() ? n : 0;
        if (h->cap > 0 && h->contentLength > h->cap) {
            h->tooLarge = true;
            // Returning less than len makes libcurl stop with CURLE_WRITE_ERROR, which the
            // download reports as tsHttpError. A length equal to the cap is still accepted.
            return 0;  // refuse a body we would not keep
        }
    }
    return len;
}

std::filesystem::path currentCacheDir() {
    std::lock_guard<std::mutex> g(settingsLock);
    return cacheDir;
}

void storeCached(const std::string& url, const std::string& body) {
    auto dir = currentCacheDir();
    if (dir.empty()) return;
    storeCachedReply(dir, url, body);
}

std::optional<std::string> cached(const std::string& url) {
    auto dir = currentCacheDir();
    if (dir.empty()) return std::nullopt;
    return readCachedReply(dir, url);
}

// Rebuilds the address from its parts, so a URL given without a scheme is requested over http.
std::string effectiveUrl(const SplitUrlResult& parts) {
    return std::string(parts.secure ? "https://" : "http://") + parts.ServerName + parts.ObjectPath;
}

bool goodCode(long code) { return code >= 200 && code <= 299; }

// One libcurl run of a transfer thread: the handle, the idle watch and the
// mark of a made connection. The caller sets its own options between
// setUp() and perform(); finish() frees the handle and gives the outcome.
struct CurlTransfer {
    CURL* curl = nullptr;
    IdleWatch idle;
    bool connected = false;
    long code = 0;
    // This start value stands when perform() is never reached, for want of a stream or a usable
    // address. Both run() methods turn it into tsNoRequest.
    CURLcode rc = CURLE_URL_MALFORMAT;

    explicit CurlTransfer(const TransferTimeouts& t) {
        globalCurlInit();
        curl = curl_easy_init();
        idle.idleSeconds = t.idleSeconds;
    }
    ~CurlTransfer() {
        // Covers an exit before finish(), which sets the pointer to null so that the handle is not
        // freed twice.
        if (curl) curl_easy_cleanup(curl);
    }
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // The shared options; returns the request headers, to which the caller may add.
    curl_slist* setUp(const SplitUrlResult& parts, const TransferTimeouts& t) {
        // libcurl copies string options, so the temporary URL need not live beyond this call.
        commonOptions(curl, effectiveUrl(parts), t);
        return curl_slist_append(nullptr, "Accept: */*");
    }

    // Takes over the header list. libcurl only keeps a pointer to it, so it may be freed only
    // after the transfer has run. The response code is read here because finish() destroys the
    // handle; it stays 0 when no status line arrived.
    void perform(curl_slist* headers) {
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, connectedMark);
        curl_easy_setopt(curl, CURLOPT_PREREQDATA, &connected);
        watchIdle(curl, idle);
        rc = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        curl_slist_free_all(headers);
    }

    CURLcode finish() {
        curl_easy_cleanup(curl);
        curl = nullptr;
        // An idle abort comes back from libcurl as CURLE_ABORTED_BY_CALLBACK, which the download
        // would report as tsHttpError. Changing it to a time-out sends it to the branch that looks
        // at how far the transfer got.
        if (idle.timedOut) rc = CURLE_OPERATION_TIMEDOUT;
        return rc;
    }
};

// The completion of a thread of type T as the shared thread keeps it.
template <class T>
std::function<void()> completionOf(T* thread, std::function<void(T*)> onDone) {
    // An empty handler must stay empty: wrapped in a lambda it would pass the test in finish(),
    // and calling it would then throw.
    if (!onDone) return {};
    return [thread, onDone = std::move(onDone)] { onDone(thread); };
}

}  // namespace

SplitUrlResult SplitUrl(const std::string& url) {
    SplitUrlResult r;
    std::string rest = url;
    std::string head = lowerAscii(url.substr(0, 8));
    if (head.rfind("http://", 0) == 0) {
        rest = url.substr(7);
    } else if (head == "https://") {
        rest = url.substr(8);
        r.secure = true;
    }
    auto slash = rest.find('/');
    if (slash == std::string::npos) {
        r.ObjectPath = rest;
        return r;
    }
    r.ServerName = rest.substr(0, slash);
    r.ObjectPath = rest.substr(slash);
    if (!r.ServerName.empty() && r.ServerName.back() == '/') r.ServerName.pop_back();
    return r;
}

// The outputs are meaningful only when the result is true, since they are written before the
// checks.
bool hostAndPort(const std::string& serverName, bool secure, std::string& host, int& port) {
    port = secure ? 443 : 80;
    host = serverName;
    auto colon = serverName.rfind(':');
    bool bracketed = !serverName.empty() && serverName.front() == '[';
    // In a bracketed IPv6 address only a colon after the "]" introduces a port: "[::1]:8080" gives
    // host "[::1]" and port 8080, while "[::1]" keeps the default port.
    if (colon != std::string::npos && (!bracketed || colon > serverName.find(']'))) {
        std::string p = serverName.substr(colon + 1);
        // At most five digits and nothing else, so std::stoi cannot throw; 99999 still gets
        // through here and is turned down by the range check.
        if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
        port = std::stoi(p);
        if (port < 1 || port > 65535) return false;
        host = serverName.substr(0, colon);
    }
    return !host.empty();
}

// Only the path before the query counts: "/save.asp?id=1" ends in ".ASP" and gives "file_Targ",
// while "/save.aspx" yields "ASPX" and gives "userfile".
std::string uploadFieldName(const std::string& objectPath) {
    auto q = objectPath.find('?');
    std::string before = q == std::string::npos ? objectPath : objectPath.substr(0, q);
    std::string four = before.size() >= 4 ? before.substr(before.size() - 4) : before;
    for (char& c : four)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return four == ".ASP" ? "file_Targ" : "userfile";
}

// Builds the size field and the headers of the file part, ending with the blank line after which
// the file's bytes follow directly. Each delimiter is the boundary with two extra dashes in front;
// the request header carries the boundary without them.
std::string multipartHead(const std::string& fieldName, const std::string& fileName, const std::string& contentType) {
    const std::string delimiter = std::string("--") + kUploadBoundary;
    return delimiter + "\r\n" + "Content-Disposition: form-data; name=\"max_file_size\"\r\n" + "\r\n" +
           "20000000\r\n" + delimiter + "\r\n" + "Content-Disposition: form-data; name=\"" + fieldName +
           "\"; filename=\"" + fileName + "\"\r\n" + "Content-Type: " + contentType + "\r\n" + "\r\n";
}

// The leading line break belongs to the delimiter, not to the file, and the two dashes at the end
// close the form.
std::string multipartTail() { return std::string("\r\n--") + kUploadBoundary + "--\r\n"; }

// run() takes its copy when it starts, so a change affects only transfers whose worker has not
// read the settings yet.
void setTransferTimeouts(const TransferTimeouts& t) {
    std::lock_guard<std::mutex> g(settingsLock);
    timeouts = t;
}

TransferTimeouts transferTimeouts() {
    std::lock_guard<std::mutex> g(settingsLock);
    return timeouts;
}

void setTransferCacheDir(const std::filesystem::path& dir) {
    std::lock_guard<std::mutex> g(settingsLock);
    cacheDir = dir;
}

// ------------------------------------------------------------ both threads

HttpTransferThread::HttpTransferThread(std::string url, QObject* owner, std::unique_ptr<QIODevice> stream)
    : Url(std::move(url)),
      ServerName(SplitUrl(Url).ServerName),
      ObjectPath(SplitUrl(Url).ObjectPath),
      secure_(SplitUrl(Url).secure),
      stream_(std::move(stream)),
      owner_(owner),
      hasOwner_(owner != nullptr) {}

// A QThread must not be destroyed while it runs. The derived destructors have waited already, so
// this call then returns at once.
HttpTransferThread::~HttpTransferThread() { wait(); }

// The signal is connected before start() so that even a very short run is not missed. This object
// belongs to the creating thread, so finish() is queued there. Starting from the base constructor
// instead would let the worker run before the derived part exists.
void HttpTransferThread::begin(std::function<void()> onDone) {
    onDone_ = std::move(onDone);
    connect(this, &QThread::finished, this, &HttpTransferThread::finish);
    start();
}

// Only the verdict is used; libcurl parses host and port again from the URL.
bool HttpTransferThread::addressUsable() const {
    std::string host;
    int port = 0;
    return hostAndPort(ServerName, secure_, host, port);
}

void HttpTransferThread::reportProgress() {
    // Only the first report since the last delivery queues a call. If three pieces arrive before
    // the event loop turns, one call shows the sum of all three.
    if (progressQueued_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before delivery, so bytes that arrive while the handler runs queue a fresh
            // report. Clearing it afterwards could lose the last one.
            progressQueued_ = false;
            deliverProgress();
        },
        Qt::QueuedConnection);
}

void HttpTransferThread::finish() {
    // A QPointer turns null when its object dies, so hasOwner_ is needed to tell "no owner given",
    // where the handler runs, from "owner gone", where it is skipped. Deletion is deferred, so the
    // pointer passed to the handler stays valid throughout the call.
    if (onDone_ && (!hasOwner_ || owner_)) onDone_();
    deleteLater();
}

// ---------------------------------------------------------------- download

struct DownloadWork {
    DownloadThread* t;
    HeaderState header;
    std::string copy;  // for the cache, while the body is small enough
    bool keepCopy = true;
    bool writeFailed = false;

    // libcurl's write callback, on the worker thread. Any return other than len ends the transfer
    // with CURLE_WRITE_ERROR.
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* w = static_cast<DownloadWork*>(user);
        std::size_t len = size * count;
        std::int64_t received = w->t->received_ + static_cast<std::int64_t>(len);
        // The header check sees only an announced length. This one also stops a body without a
        // length, and does so before the write, so the stream never receives more than maxBody_.
        if (received > w->t->maxBody_) {
            w->writeFailed = true;
            return 0;
        }
        if (w->t->stream_->write(data, static_cast<qint64>(len)) != static_cast<qint64>(len)) {
            w->writeFailed = true;
            return 0;
        }
        if (w->keepCopy) {
            if (received <= kCacheableBytes) {
                w->copy.append(data, len);
            } else {
                w->keepCopy = false;
                // Swapping with an empty string gives the memory back, which clear() need not do.
                // keepCopy stays false from here on, so a partial body is never stored.
                std::string().swap(w->copy);
            }
        }
        w->t->contentLength_ = w->header.contentLength;
        w->t->received_ = received;
        w->t->reportProgress();
        return len;
    }
};

DownloadThread::DownloadThread(std::string url, bool noCache, Completion onDone, QObject* owner,
                                         std::unique_ptr<QIODevice> stream, std::int64_t maxBody)
    : HttpTransferThread(std::move(url), owner, std::move(stream)), NoCache(noCache), maxBody_(maxBody) {
    begin(completionOf(this, std::move(onDone)));
}

// Waits here too: run() uses this part of the object.
DownloadThread::~DownloadThread() { wait(); }

void DownloadThread::deliverProgress() {
    // With 1000 bytes announced and 400 received, the handler gets 600. Without a length the value
    // is negative, here -400.
    if (OnProgress) OnProgress(this, contentLength_ - received_);
}

// Worker thread.
void DownloadThread::run() {
    const TransferTimeouts t = transferTimeouts();
    CurlTransfer transfer(t);
    CURL* curl = transfer.curl;
    if (!curl) {
        status_ = tsNoInternet;
        return;
    }
    DownloadWork work{this, {}, {}, true, false};
    work.header.cap = maxBody_;
    if (stream_ && addressUsable()) {
        curl_slist* headers = transfer.setUp(SplitUrlResult{ServerName, ObjectPath, secure_}, t);
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(kDownloadReadSize));
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &work.header);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DownloadWork::onBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &work);
        transfer.perform(headers);
    }
    const CURLcode rc = transfer.finish();
    const long code = transfer.code;
    httpCode_ = static_cast<int>(code);
    // Set again here because a reply without a body never reaches onBody().
    contentLength_ = work.header.contentLength;
    const std::int64_t received = received_;

    switch (rc) {
        case CURLE_OK:
            // An absent length is 0 and passes the comparison. With 500 announced, 300 received
            // gives tsIncomplete, whatever the HTTP code; a complete 404 page gives tsHttpError.
            status_ = received >= contentLength_ ? (goodCode(code) ? tsDone : tsHttpError) : tsIncomplete;
            break;
        case CURLE_WRITE_ERROR:
        case CURLE_ABORTED_BY_CALLBACK: status_ = tsHttpError; break;  // the stream, or a body above the cap
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL: status_ = tsNoRequest; break;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION: status_ = tsNoConnection; break;
        case CURLE_PARTIAL_FILE: status_ = tsIncomplete; break;
        // Once connected, a code of 0 means no status line came, hence tsSendFailed. A reply that
        // stalls after its "200" line gives tsIncomplete.
        default:
            // Timed out or broken: before the connection, while sending, or in the body.
            status_ = !transfer.connected ? tsNoConnection : code != 0 ? tsIncomplete : tsSendFailed;
    }

    if (status_ == tsDone && !NoCache && work.keepCopy && goodCode(code)) storeCached(Url, work.copy);
    // The cache stands in only when no body byte has reached the stream, or old and new content
    // would be mixed. A missing stream gives tsNoRequest, so stream_ is set here. HttpCode() keeps
    // what the network attempt left.
    if ((status_ == tsNoConnection || status_ == tsSendFailed || status_ == tsNoInternet) && !NoCache &&
        received == 0) {
        if (auto body = cached(Url)) {
            if (stream_->write(body->data(), static_cast<qint64>(body->size())) == static_cast<qint64>(body->size())) {
                contentLength_ = static_cast<std::int64_t>(body->size());
                received_ = contentLength_.load();
                fromCache_ = true;
                status_ = tsDone;
            }
        }
    }
}

// ------------------------------------------------------------------ upload

struct UploadWork {
    UploadThread* t;
    std::string head, tail;
    std::int64_t total = 0;
    std::int64_t sent = 0;  // head and file bytes handed to libcurl
    std::size_t headPos = 0, tailPos = 0;
    bool inFile = false, fileDone = false, bodyStarted = false, readFailed = false;
    int pauseMs = 20;
    // Worked example: a total of 30000 bytes gives 50000 / 10000 = 5 reads, or 40960 bytes. From
    // 128 reads on, the 1 MiB limit applies.
    std::size_t replyCap = 0;
    bool replyCapped = false;

    // Supplies the body in three stages: head, file, tail. Each call copies from one stage only,
    // as much as fits, and the positions carry over to the next call. After the tail it returns 0,
    // which tells libcurl that the body has ended.
    static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* user) {
        auto* w = static_cast<UploadWork*>(user);
        std::size_t room = size * count;
        if (w->headPos < w->head.size()) {
            std::size_t n = std::min(room, w->head.size() - w->headPos);
            std::memcpy(buffer, w->head.data() + w->headPos, n);
            w->headPos += n;
            w->sent += static_cast<std::int64_t>(n);
            return n;
        }
        if (!w->fileDone) {
            // The designed pacing: a pause after every piece of the file.
            if (w->inFile && w->pauseMs > 0) QThread::msleep(static_cast<unsigned long>(w->pauseMs));
            // Set after the pause test, so the first piece goes out without delay. With 20 ms and
            // full pieces, an 81920-byte file takes ten pauses, the last before the read that
            // finds the end: about 200 ms.
            w->inFile = true;
            qint64 got = w->t->stream_->read(buffer, static_cast<qint64>(std::min<std::size_t>(room, kUploadPieceSize)));
            if (got < 0) {
                // libcurl reports this abort as a callback abort; the flag lets run() recognise a
                // failed local read.
                w->readFailed = true;
                return CURL_READFUNC_ABORT;
            }
            if (got > 0) {
                w->bodyStarted = true;
                w->sent += got;
                // Head and tail are part of the total, but tail bytes are not added to sent. The
                // last report is therefore the tail's length, not 0.
                w->t->remaining_ = w->total - w->sent;
                w->t->reportProgress();
                return static_cast<std::size_t>(got);
            }
            // A read of 0 bytes ends the file, and the same call goes on to the tail; returning 0
            // here would end the body early.
            w->fileDone = true;
        }
        std::size_t n = std::min(room, w->tail.size() - w->tailPos);
        std::memcpy(buffer, w->tail.data() + w->tailPos, n);
        w->tailPos += n;
        return n;
    }

    static std::size_t onReply(char* data, std::size_t size, std::size_t count, void* user) {
        auto* w = static_cast<UploadWork*>(user);
        std::size_t len = size * count;
        // A chunk that would exceed the cap is dropped whole, and what was collected before it
        // stays in reply_. The flag tells run() that this write error was deliberate.
        if (w->t->reply_.size() + len > w->replyCap) {
            w->replyCapped = true;
            return 0;
        }
        w->t->reply_.append(data, len);
        return len;
    }
};

UploadThread::UploadThread(std::string url, std::string fileName, std::string contentType, Completion onDone,
                                     QObject* owner, std::unique_ptr<QIODevice> stream)
    : HttpTransferThread(std::move(url), owner, std::move(stream)),
      FileName(std::move(fileName)),
      ContentType(std::move(contentType)) {
    begin(completionOf(this, std::move(onDone)));
}

// Waits here too: run() uses this part of the object.
UploadThread::~UploadThread() { wait(); }

void UploadThread::deliverProgress() {
    if (OnProgress) OnProgress(this, remaining_);
}

// Worker thread.
void UploadThread::run() {
    const TransferTimeouts t = transferTimeouts();
    CurlTransfer transfer(t);
    CURL* curl = transfer.curl;
    if (!curl) {
        status_ = tsNoInternet;
        return;
    }
    UploadWork work{this, multipartHead(uploadFieldName(ObjectPath), FileName, ContentType), multipartTail()};
    work.pauseMs = t.uploadPauseMs;
    // Rewinding makes the upload independent of where the caller left the stream. If it fails,
    // nothing is sent and the status becomes tsNoRequest.
    if (stream_ && addressUsable() && stream_->seek(0)) {
        const std::int64_t size = stream_->size();
        work.total = size + static_cast<std::int64_t>(work.head.size() + work.tail.size());
        // The designed reply budget: (Total + 20000) / 10000 reads of 8192 bytes, within the reply cap.
        work.replyCap = static_cast<std::size_t>(
            std::min<std::int64_t>(kReplyCap, (work.total + 20000) / 10000 * kUploadPieceSize));
        curl_slist* headers = transfer.setUp(SplitUrlResult{ServerName, ObjectPath, secure_}, t);
        headers = curl_slist_append(headers,
                                    (std::string("Content-Type: multipart/form-data; boundary=") + kUploadBoundary).c_str());
        // A header name without a value removes the "Expect: 100-continue" that libcurl may add to
        // larger posts, and with it the wait for an interim reply.
        headers = curl_slist_append(headers, "Expect:");
        // Only the script's own reply counts: a redirect would turn the
        // post into a GET of some page that may well answer "OK".
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // A known size makes libcurl send a Content-Length, so head, file and tail together must
        // supply exactly this many bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(work.total));
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, UploadWork::onRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, &work);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, UploadWork::onReply);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &work);
        transfer.perform(headers);
    }
    const CURLcode rc = transfer.finish();
    const long code = transfer.code;
    httpCode_ = static_cast<int>(code);
    const bool bodySent = work.fileDone && work.tailPos == work.tail.size();
    // The order of the tests matters. A reply cut at the cap is judged by its HTTP code like a
    // complete one, and a failed local read is recognised before the connection is considered.
    if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && work.replyCapped)) {
        status_ = goodCode(code) ? tsDone : tsHttpError;
    } else if (work.readFailed) {
        status_ = tsHttpError;
    } else if (rc == CURLE_URL_MALFORMAT || rc == CURLE_UNSUPPORTED_PROTOCOL) {
        status_ = tsNoRequest;
    } else if (!transfer.connected) {
        status_ = tsNoConnection;
    } else if (!bodySent) {
        // Broken off after at least one piece of the file gives tsIncomplete; with only the head
        // handed over, tsSendFailed.
        status_ = work.bodyStarted ? tsIncomplete : tsSendFailed;
    } else {
        // The whole body was handed over and the connection broke afterwards, so the status line
        // decides: a 200 counts as done, and a code of 0 for want of a reply gives tsHttpError.
        status_ = goodCode(code) ? tsDone : tsHttpError;
    }
}

}  // namespace zelk
