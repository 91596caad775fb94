/*
 * Runs one job at a time on a std::thread and hands its progress and its end back to the owner's
 * thread as queued calls; there running_ is cleared before finished() goes out, so a slot may call
 * start() again at once.
 */
#include "import/window/ImportWork.h"

#include <QMetaObject>
#include <QPointer>

namespace zelk {

ImportWork::ImportWork(QObject* parent) : QObject(parent) {}

ImportWork::~ImportWork() {
    // The flag is set before the wait so that a job that heeds the progress answer can end early.
    cancel();
    join();
}

void ImportWork::join() {
    if (thread_.joinable()) thread_.join();
}

bool ImportWork::start(std::function<void(const importer::ImportProgress&)> job) {
    if (running_) return false;
    join();
    running_ = true;
    cancelled_ = false;
    lastPercent_ = -1;
    QPointer<ImportWork> self(this);
    thread_ = std::thread([this, self, job = std::move(job)] {
        // On the work's own thread. Progress is posted only when the whole
        // per cent changes: a decoder reports thousands of times.
        const importer::ImportProgress progress = [this, self](double f) {
            const int percent = static_cast<int>(f * 100);
            // With f at 0.254 and then 0.259 both give 25, so the second call posts nothing.
            if (percent != lastPercent_.exchange(percent))
                QMetaObject::invokeMethod(this, [self, f] {
                    if (self) emit self->progressed(f);
                }, Qt::QueuedConnection);
            return !cancelled_.load();
        };
        job(progress);
        QMetaObject::invokeMethod(this, [self] {
            if (!self) return;
            self->join();
            self->running_ = false;
            emit self->finished();
        }, Qt::QueuedConnection);
    });
    return true;
}

}  // namespace zelk
