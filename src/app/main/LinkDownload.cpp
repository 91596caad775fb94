/*
 * Streams a link's content into a target file and reports through the callback: at once when the
 * file cannot be opened, otherwise from the transfer's completion handler.
 */
#include "LinkDownload.h"

#include <QFile>

#include "online/HttpThreads.h"

namespace zelk {

namespace {
constexpr std::int64_t kMaxListBytes = 32ll << 20;  // the book list reader's own limit
}

void downloadLinkToFile(QObject* owner, const std::string& url, const std::filesystem::path& target,
                        std::function<void(bool ok)> done) {
    auto file = std::make_unique<QFile>(QString::fromStdString(target.string()));
    // Truncates before the transfer starts, so a failed download does not leave the target's
    // earlier content.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        done(false);
        return;
    }
    auto* t = new DownloadThread(
        url, false,
        [done = std::move(done)](DownloadThread* th) {
            // Destroying the QFile also flushes its buffered bytes, so this must precede done.
            th->takeStream().reset();  // closed before it is read
            done(th->Status() == tsDone);
        },
        owner, std::move(file), kMaxListBytes);
    t->TargetFile = target.string();
}

}  // namespace zelk
