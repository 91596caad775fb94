#pragma once
// The subtitle pane widgets driven offscreen: synthetic mouse and wheel input
// sent to the real widgets, and a small dictionary made by the writer.
#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "LessonFixture.h"
#include "controls/Fonts.h"
#include "dictionary/DictWriter.h"
#include "dictionary/Dictionary.h"

namespace zelk::test {

// Once per run, so that "Times New Roman" and "宋体" find the installed faces.
inline void installFontsOnce() {
    static const bool done = [] {
        installFontSubstitutions(std::filesystem::temp_directory_path());
        return true;
    }();
    (void)done;
}

inline void sendPress(QWidget& w, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(pos), w.mapToGlobal(QPointF(pos)), button, button, mods);
    QApplication::sendEvent(&w, &e);
    QMouseEvent r(QEvent::MouseButtonRelease, QPointF(pos), w.mapToGlobal(QPointF(pos)), button, Qt::NoButton, mods);
    QApplication::sendEvent(&w, &r);
}

inline void sendMove(QWidget& w, QPoint pos) {
    QMouseEvent e(QEvent::MouseMove, QPointF(pos), w.mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

inline void sendWheel(QWidget& w, QPoint pos, int angleY) {
    QWheelEvent e(QPointF(pos), w.mapToGlobal(QPointF(pos)), QPoint(), QPoint(0, angleY), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &e);
}

// hello, help, run, running-less index: enough for a hit, a miss with nearby
// words, and an entry long enough to scroll.
inline Dictionary smallDictionary() {
    std::vector<DictSourceEntry> entries{
        {"hello", gbk("/h@\"l@U/\rint. 你好；喂\rn. 招呼\r")},
        {"help", gbk("/help/\rv. 帮助\rn. 帮助；援助\r")},
        {"good", gbk("/gUd/\radj. 好的；善良的\rn. 好处\r")},
        {"morning", gbk("/\"mO:nIN/\rn. 早晨；上午\r")},
        {"run", gbk("/r\\Vn/\rv. 跑；奔跑\r")},
        {"long", gbk("/lQN/\radj. 长的\radj. 长久的\radv. 长期地\rv. 渴望\rn. 长时间\radj. 远的\radj. 高的\r"
                     "n. 长音节\radj. 冗长的\r")},
        {"zebra", gbk("/\"zebr\\@/\rn. 斑马\r")},
    };
    DictFiles files;
    if (!buildDictionary(entries, files)) std::abort();
    return Dictionary::fromMemory(files.index, files.library);
}

inline std::filesystem::path screenshotDir() {
    const char* dir = std::getenv("ZELK_SCREENSHOT_DIR");
    std::filesystem::path p = dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("screenshots");
    std::filesystem::create_directories(p);
    return p;
}

}  // namespace zelk::test
