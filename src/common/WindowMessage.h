#pragma once
// The components talk by posted numbered messages (a device finished a buffer,
// a playback ended, a take began). Here a message is a QEvent carrying the
// number and two parameters, posted to the component's QObject; the main
// window sees each one first through an event filter on the application.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <cstdint>

namespace zelk {

enum MessageNumber : int {
    MM_WOM_DONE = 957,
    MM_WIM_DATA = 960,
    PlayDoneMessage = 1025,
    PlayOverrunMessage = 1026,
    VoiceStartMessage = 1027,
    RecordDoneMessage = 1028,
    VoiceTimeoutMessage = 1029,
    HandOffMessage = 1043,
};

class WindowMessageEvent final : public QEvent {
public:
    WindowMessageEvent(int number, std::intptr_t wParam, std::intptr_t lParam)
        : QEvent(eventType()), number_(number), wParam_(wParam), lParam_(lParam) {}

    static QEvent::Type eventType();

    int number() const { return number_; }
    std::intptr_t wParam() const { return wParam_; }
    std::intptr_t lParam() const { return lParam_; }

private:
    int number_;
    std::intptr_t wParam_;
    std::intptr_t lParam_;
};

// Queues the message for target; delivered later on target's thread, in order.
void postWindowMessage(QObject* target, int number, std::intptr_t wParam = 0, std::intptr_t lParam = 0);

// Delivers the message now (the designed "send"), still through the filters.
bool sendWindowMessage(QObject* target, int number, std::intptr_t wParam = 0, std::intptr_t lParam = 0);

// "Process pending messages": runs queued events, including posted messages.
void processPendingMessages();

// Delivers the window messages posted so far (device completions and the
// components' notices), and nothing else: no input, timer or paint event
// runs inside the caller. A component that stops its device uses it to take
// its buffers back before it goes on.
void deliverPostedMessages();

}  // namespace zelk
