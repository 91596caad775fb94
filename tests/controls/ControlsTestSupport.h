#pragma once
// Shared pieces of the skinned-control tests: one offscreen QApplication, a
// hand-stepped repeat timer and synthetic mouse input sent to real widgets.
#include "controls/RepeatTimer.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <cstdlib>

namespace zelk::test {

// The one QApplication of the test binary, made on first use and deleted
// when the tests end (QtAppEnvironment.cpp), while Qt can still clean up.
QApplication& app();
void destroyApp();

// Base of fixtures that hold widgets: the application exists before them.
struct WithApp {
    WithApp() { app(); }
};

class FakeRepeatTimer final : public RepeatTimer {
public:
    bool start(unsigned ms) override {
        ++starts;
        interval = ms;
        active = canStart;
        return canStart;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }
    // One tick, as the UI thread's message loop would deliver it.
    void fire() {
        if (active) tick();
    }

    bool canStart = true;
    bool active = false;
    int starts = 0;
    unsigned interval = 0;
};

inline void sendMouse(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    if (type == QEvent::MouseMove && button == Qt::NoButton) held = Qt::NoButton;
    QMouseEvent e(type, QPointF(pos), w.mapToGlobal(QPointF(pos)), type == QEvent::MouseMove ? Qt::NoButton : button,
                  held, mods);
    QApplication::sendEvent(&w, &e);
}
inline void press(QWidget& w, QPoint p, Qt::MouseButton b = Qt::LeftButton) { sendMouse(w, QEvent::MouseButtonPress, p, b); }
inline void release(QWidget& w, QPoint p, Qt::MouseButton b = Qt::LeftButton) { sendMouse(w, QEvent::MouseButtonRelease, p, b); }
inline void moveTo(QWidget& w, QPoint p, Qt::MouseButton held = Qt::NoButton) { sendMouse(w, QEvent::MouseMove, p, held); }

inline QImage solid(QSize size, QColor c) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

// The widget as it paints itself, over a known background.
inline QImage rendered(QWidget& w, QColor background = Qt::black) {
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(background);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

inline std::string screenshotDir() {
    const char* dir = std::getenv("ZELK_SCREENSHOT_DIR");
    return dir && *dir ? std::string(dir) : std::string("screenshots");
}

}  // namespace zelk::test
