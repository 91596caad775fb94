#include "LinkDownload.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace zelk {

namespace {
constexpr qint64 kMaxListBytes = 32ll << 20;  // the book list reader's own limit
}

void downloadLinkToFile(QObject* owner, const std::string& url, const std::filesystem::path& target,
                        std::function<void(bool ok)> done) {
    const QUrl u(QString::fromStdString(url));
    if (!u.isValid() || u.scheme() != QLatin1String("http")) {
        done(false);
        return;
    }
    auto* manager = new QNetworkAccessManager(owner);
    QNetworkReply* reply = manager->get(QNetworkRequest(u));
    QObject::connect(reply, &QNetworkReply::finished, owner, [reply, manager, target, done] {
        bool ok = reply->error() == QNetworkReply::NoError;
        if (ok) {
            const QByteArray body = reply->read(kMaxListBytes + 1);
            QFile f(QString::fromStdString(target.string()));
            ok = body.size() <= kMaxListBytes && f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                 f.write(body) == body.size();
        }
        reply->deleteLater();
        manager->deleteLater();
        done(ok);
    });
}

}  // namespace zelk
