/*
 * Streams one HTTP GET into a truncated file and reports through done whether the transfer
 * finished.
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
    auto* file = new QFile(QString::fromStdString(target.string()));
    // An unopenable target reports false from inside this call, before any transfer starts.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        delete file;
        done(false);
        return;
    }
    auto* t = new TDownloadHttpThread(
        url, false,
        [done = std::move(done)](TDownloadHttpThread* th) {
            // Deleting the QFile closes it, so done can read the complete file.
            delete th->takeStream();
            done(th->Status() == tsDone);
        },
        owner, file, kMaxListBytes);
    t->TargetFile = target.string();
}

}  // namespace zelk
