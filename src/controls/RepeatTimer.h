#pragma once
// The private auto-repeat timer of the skinned controls. Behind a small
// interface so that tests can step ticks by hand; the default runs a QTimer on
// the UI thread.
#include <QTimer>

#include <functional>
#include <memory>

namespace zelk {

class RepeatTimer {
public:
    virtual ~RepeatTimer() = default;
    // Starts (or restarts) periodic ticks; false when no timer could be had.
    virtual bool start(unsigned intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    // Called on every tick, on the UI thread.
    void setTickHandler(std::function<void()> onTick) { onTick_ = std::move(onTick); }

protected:
    void tick() {
        if (onTick_) onTick_();
    }

private:
    std::function<void()> onTick_;
};

class QtRepeatTimer final : public RepeatTimer {
public:
    QtRepeatTimer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    bool start(unsigned intervalMs) override {
        timer_.start(static_cast<int>(std::min<unsigned>(intervalMs, 0x7FFFFFFF)));
        return timer_.isActive();
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

}  // namespace zelk
