#pragma once
// One long step of an import (decoding and timing, or writing the lesson)
// on a thread of its own, so that the window stays responsive. The job gets
// a progress function that reports the fraction done to the owner's thread
// and answers false once cancel() was called. progressed() and finished()
// arrive on the thread that called start(); after finished() the job's
// results may be read.
#include <QObject>

#include <atomic>
#include <functional>
#include <thread>

#include "import/MaterialImport.h"

namespace zelk {

class ImportWork : public QObject {
    Q_OBJECT
public:
    explicit ImportWork(QObject* parent = nullptr);
    // Cancels a running job and waits for it.
    ~ImportWork() override;

    // False when a job is still running.
    bool start(std::function<void(const importer::ImportProgress&)> job);
    void cancel() { cancelled_ = true; }
    bool running() const { return running_; }
    bool cancelRequested() const { return cancelled_; }

signals:
    void progressed(double fraction);
    void finished();

private:
    void join();

    std::thread thread_;
    std::atomic<bool> cancelled_{false};
    std::atomic<int> lastPercent_{-1};
    bool running_ = false;
};

}  // namespace zelk
