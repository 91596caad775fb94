#pragma once
// The per-user local socket that finds the running instance and carries the
// hand-off message (length, kind) to it. The running instance listens from
// its main window's first activation on; a start before that finds nobody
// and becomes an instance of its own.
#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>

class QLocalServer;

namespace zelk {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // target receives each message as a posted WindowMessageEvent 1043.
    InstanceChannel(QString serverName, QObject* target, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Starts listening (a stale socket of a crashed run is removed first).
    bool listen();
    bool isListening() const;
    const QString& serverName() const { return name_; }

    // One instance per user and data folder: the name holds the user id and
    // a hash of the folder.
    static QString serverNameFor(const std::filesystem::path& dataFolder);

    // True when a running instance answered on name (then it got the message).
    // waitForAnswer: wait for the running instance to confirm (not possible
    // from the thread that runs the listening side).
    static bool sendToRunning(const QString& name, std::int64_t length, std::int32_t kind, int timeoutMs = 2000,
                              bool waitForAnswer = true);
    // True when an instance listens on name.
    static bool isRunning(const QString& name, int timeoutMs = 500);

private:
    void onConnection();

    QString name_;
    QObject* target_;
    QLocalServer* server_ = nullptr;
};

}  // namespace zelk
