#pragma once
// The two transfer threads over libcurl. One transfer is one object: it
// starts at construction, runs once on its own thread touching only its own
// fields and stream, then calls the completion handler on the thread that
// created it (the UI thread, whose event loop must run) and deletes itself.
// Progress reports reach that thread the same way, latest value first: a
// report still waiting is not queued twice.
//
// Fields the caller sets after construction (TargetFile, OnProgress) are only
// read on the creating thread, so setting them right after construction,
// before control returns to the event loop, is in time.
#include <QIODevice>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "online/TransferCache.h"

namespace zelk {

enum TransferStatus : std::uint8_t {
    tsDone = 0,
    tsHttpError = 1,
    tsNoInternet = 2,
    tsNoConnection = 3,
    tsNoRequest = 4,
    tsSendFailed = 5,
    tsIncomplete = 6,
};

struct SplitUrlResult {
    std::string ServerName;  // host, with ":port" when the URL has one
    std::string ObjectPath;  // from the first "/" on
    bool secure = false;     // the URL began with "https://"
};
// Drops a leading "http://" (any case; also "https://", which marks the
// transfer secure), then splits at the first "/". No "/": an empty server name.
SplitUrlResult SplitUrl(const std::string& url);

// The host and port to connect to: port 80 (443 secure) unless the server name has one.
bool hostAndPort(const std::string& serverName, bool secure, std::string& host, int& port);

// The form field of the file part: "file_Targ" when the four characters
// before the first "?" (or the last four) are ".asp" in any case, else "userfile".
std::string uploadFieldName(const std::string& objectPath);
inline constexpr const char* kUploadBoundary = "---------------------------7d52de522089a";
std::string multipartHead(const std::string& fieldName, const std::string& fileName, const std::string& contentType);
std::string multipartTail();

inline constexpr const char* kAgentText = "Quorble";
inline constexpr int kDownloadReadSize = 8196;
inline constexpr int kUploadPieceSize = 8192;
inline constexpr std::int64_t kReplyCap = 1 << 20;            // catalogue, sign-in, lists of names
inline constexpr std::int64_t kFileCap = std::int64_t(2) << 30;  // packages and other files

// Time-outs of every transfer; tests shorten them.
struct TransferTimeouts {
    int connectSeconds = 15;
    int idleSeconds = 60;  // without a byte moving
    int uploadPauseMs = 20;
};
void setTransferTimeouts(const TransferTimeouts& t);
TransferTimeouts transferTimeouts();

// The folder of the on-disk cache of successful GET replies (the data
// folder's temp/); empty switches the cache off.
void setTransferCacheDir(const std::filesystem::path& dir);

// What the download and the upload share: the split URL, the stream, the
// result, the hand-back of progress and completion to the creating thread.
class HttpTransferThread : public QThread {
    Q_OBJECT
public:
    ~HttpTransferThread() override;

    const std::string Url;
    const std::string ServerName;
    const std::string ObjectPath;

    TransferStatus Status() const { return status_; }
    int HttpCode() const { return httpCode_; }
    QIODevice* Stream() const { return stream_.get(); }
    // The completion handler takes the stream (to close a file before it is read).
    std::unique_ptr<QIODevice> takeStream() { return std::move(stream_); }

protected:
    HttpTransferThread(std::string url, QObject* owner, std::unique_ptr<QIODevice> stream);
    // Called last by each constructor, once its own fields are set.
    void begin(std::function<void()> onDone);
    // Worker thread: asks the creating thread to call deliverProgress().
    void reportProgress();
    virtual void deliverProgress() = 0;
    // The server name gives a host and a port.
    bool addressUsable() const;

    bool secure_;
    std::unique_ptr<QIODevice> stream_;
    TransferStatus status_ = tsHttpError;
    int httpCode_ = 0;

private:
    void finish();
    std::function<void()> onDone_;
    QPointer<QObject> owner_;
    bool hasOwner_;
    std::atomic<bool> progressQueued_{false};
};

class DownloadThread : public HttpTransferThread {
    Q_OBJECT
public:
    using Completion = std::function<void(DownloadThread*)>;
    using Progress = std::function<void(DownloadThread*, std::int64_t remaining)>;

    // Starts at once. stream must be open for writing; the thread owns it
    // until the completion handler takes it. owner: when it is destroyed
    // first, the completion is not called.
    DownloadThread(std::string url, bool noCache, Completion onDone, QObject* owner, std::unique_ptr<QIODevice> stream,
                        std::int64_t maxBody = kFileCap);
    ~DownloadThread() override;

    const bool NoCache;
    std::string TargetFile;
    Progress OnProgress;

    // The reply's Content-Length; 0 when absent or not a number.
    std::int64_t ContentLength() const { return contentLength_; }
    bool FromCache() const { return fromCache_; }

protected:
    void run() override;
    void deliverProgress() override;

private:
    std::int64_t maxBody_;
    std::atomic<std::int64_t> contentLength_{0};
    bool fromCache_ = false;
    std::atomic<std::int64_t> received_{0};
    friend struct DownloadWork;
};

class UploadThread : public HttpTransferThread {
    Q_OBJECT
public:
    using Completion = std::function<void(UploadThread*)>;
    using Progress = std::function<void(UploadThread*, std::int64_t remaining)>;

    // stream must be open for reading; it is sent from its start.
    UploadThread(std::string url, std::string fileName, std::string contentType, Completion onDone,
                      QObject* owner, std::unique_ptr<QIODevice> stream);
    ~UploadThread() override;

    const std::string FileName;
    const std::string ContentType;
    Progress OnProgress;

    const std::string& Reply() const { return reply_; }

protected:
    void run() override;
    void deliverProgress() override;

private:
    std::string reply_;
    std::atomic<std::int64_t> remaining_{0};
    friend struct UploadWork;
};

}  // namespace zelk
