#pragma once
// Shared pieces of the wave view tests: one offscreen QApplication, generated
// signals, synthetic mouse input and the screenshot folder.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace zelk::test {

QApplication& app();

struct WithApp {
    WithApp() { app(); }
};

// Speech-like test sound: bursts of a tone whose loudness changes from burst
// to burst, with pauses between them.
inline std::vector<std::int16_t> bursts(std::size_t n, std::size_t burstLength, int seed = 1) {
    std::vector<std::int16_t> s(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t burst = i / burstLength;
        if (burst % 3 == 2) continue;
        double env = std::sin(3.14159265 * double(i % burstLength) / double(burstLength));
        double amp = 6000.0 + 5000.0 * double((burst * 7 + seed) % 5);
        s[i] = static_cast<std::int16_t>(amp * env * std::sin(double(i) * 0.31 * (1 + seed % 3)));
    }
    return s;
}

inline void sendMouse(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(pos), w.mapToGlobal(QPointF(pos)), type == QEvent::MouseMove ? Qt::NoButton : button,
                  held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

inline QImage rendered(QWidget& w) {
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(Qt::black);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

inline std::filesystem::path screenshotPath(const char* name) {
    const char* dir = std::getenv("ZELK_SCREENSHOT_DIR");
    std::filesystem::path d = dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("screenshots");
    std::filesystem::create_directories(d);
    return d / name;
}

}  // namespace zelk::test
