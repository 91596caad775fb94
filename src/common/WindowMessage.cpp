/*
 * Carries numbered messages as Qt events of one type, registered at first use, so that
 * deliverPostedMessages can pick them out of the queue.
 */
#include "common/WindowMessage.h"

namespace zelk {

QEvent::Type WindowMessageEvent::eventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void postWindowMessage(QObject* target, int number, std::intptr_t wParam, std::intptr_t lParam) {
    // The event queue takes ownership and deletes the event, so it must be on the heap.
    QCoreApplication::postEvent(target, new WindowMessageEvent(number, wParam, lParam));
}

bool sendWindowMessage(QObject* target, int number, std::intptr_t wParam, std::intptr_t lParam) {
    WindowMessageEvent ev(number, wParam, lParam);
    return QCoreApplication::sendEvent(target, &ev);
}

void processPendingMessages() { QCoreApplication::processEvents(); }

void deliverPostedMessages() { QCoreApplication::sendPostedEvents(nullptr, WindowMessageEvent::eventType()); }

}  // namespace zelk
