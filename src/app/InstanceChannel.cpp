/*
 * Carries the small message of a second start to the running instance over a local socket named
 * after the user and the data folder. The first instance calls listen() and turns each complete
 * message into a HandOffMessage posted to its target object. A later start can probe with
 * isRunning() and deliver with sendToRunning(). Only a length and a kind travel here, not the text
 * they describe.
 */
#include "app/InstanceChannel.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QtEndian>

#include <unistd.h>

#include "app/HandOff.h"
#include "common/Log.h"
#include "common/WindowMessage.h"

namespace zelk {

namespace {

constexpr int kMessageBytes = 12;  // 64-bit length, 32-bit kind, little-endian

QByteArray encodeMessage(std::int64_t length, std::int32_t kind) {
    // Length fills bytes 0 to 7 and kind bytes 8 to 11; onConnection() reads the same offsets, so
    // both must change together.
    QByteArray b(kMessageBytes, '\0');
    qToLittleEndian<std::int64_t>(length, b.data());
    qToLittleEndian<std::int32_t>(kind, b.data() + 8);
    return b;
}

}  // namespace

InstanceChannel::InstanceChannel(QString serverName, QObject* target, QObject* parent)
    : QObject(parent), name_(std::move(serverName)), target_(target) {}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::serverNameFor(const std::filesystem::path& dataFolder) {
    std::error_code ec;
    // Different spellings of one folder, through links or "..", should give the same name, or two
    // starts would miss each other. If it cannot be resolved, the path is used as given.
    auto canonical = std::filesystem::weakly_canonical(dataFolder, ec);
    if (ec) canonical = dataFolder;
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(canonical.string()), QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("zelk-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

bool InstanceChannel::listen() {
    // A repeated call makes no second server; it reports whether the first one is listening, even
    // if that attempt had failed.
    if (server_) return server_->isListening();
    server_ = new QLocalServer(this);
    // Only this user may hand anything over.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::onConnection);
    if (server_->listen(name_)) return true;
    // A process that crashed can leave its socket file behind. The name is removed and tried once
    // more only when nobody answers on it, so a live instance keeps its channel.
    if (server_->serverError() == QAbstractSocket::AddressInUseError && !isRunning(name_)) {
        QLocalServer::removeServer(name_);
        if (server_->listen(name_)) return true;
    }
    logWarning("instance channel: cannot listen: ", server_->errorString().toStdString());
    return false;
}

bool InstanceChannel::isListening() const { return server_ && server_->isListening(); }

void InstanceChannel::onConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Guards against the target being destroyed while a connection is still open; the message
        // is then answered but dropped.
        QPointer<QObject> target(target_);
        connect(socket, &QLocalSocket::readyRead, socket, [socket, target] {
            // Data can arrive in pieces. The bytes stay buffered, and the next readyRead checks
            // again until all 12 are there.
            if (socket->bytesAvailable() < kMessageBytes) return;
            const QByteArray b = socket->read(kMessageBytes);
            const auto length = qFromLittleEndian<std::int64_t>(b.constData());
            const auto kind = qFromLittleEndian<std::int32_t>(b.constData() + 8);
            socket->write("k");
            socket->flush();
            socket->disconnectFromServer();
            // Out-of-range values are passed on as nothing to read.
            const bool sane = length >= 0 && length <= kMaxHandOffBytes && kind >= 0 && kind <= 3;
            // An unacceptable length or kind zeroes both values, so the target never sees half of
            // a bad message.
            if (target) postWindowMessage(target, HandOffMessage, sane ? length : 0, sane ? kind : 0);
        });
    }
}

// Connects and drops the connection without sending; a listening instance sees a disconnect but
// posts nothing.
bool InstanceChannel::isRunning(const QString& name, int timeoutMs) {
    QLocalSocket s;
    s.connectToServer(name);
    const bool up = s.waitForConnected(timeoutMs);
    s.abort();
    return up;
}

// True means the message was written, not that it was answered: a missing answer does not change
// the result. Each wait has its own timeoutMs, so the call can block for up to three times that
// long.
bool InstanceChannel::sendToRunning(const QString& name, std::int64_t length, std::int32_t kind, int timeoutMs,
                                   bool waitForAnswer) {
    QLocalSocket s;
    s.connectToServer(name);
    if (!s.waitForConnected(timeoutMs)) return false;
    s.write(encodeMessage(length, kind));
    if (!s.waitForBytesWritten(timeoutMs)) return false;
    // The answer tells that the message arrived before this process ends.
    if (waitForAnswer) s.waitForReadyRead(timeoutMs);
    s.abort();
    return true;
}

}  // namespace zelk
