#pragma once
// What the tests of screens 9 and 10 share: the screen brought to the front
// of a test-paper client by its tool button, its paper, answer box and
// buttons, the points it awards, mouse events on the paper, and reading the
// drawn paper (the red key, the darkness of a mark).
#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>

#include <string>
#include <vector>

#include "ScreenDriver.h"
#include "TestPaperFixture.h"
#include "common/Gbk.h"
#include "controls/SkinButton.h"
#include "modes/ModeEngine.h"
#include "modes/TestPaperView.h"

namespace zelk::modestest {

template <typename Screen>
struct TestPaperDriver {
    TestPaperClient c;
    Screen* s = nullptr;
    TestPaperView* view = nullptr;
    QLineEdit* box = nullptr;
    std::vector<int> awards;

    explicit TestPaperDriver(int screen) {
        if (!c.ok) return;
        c.window->ShowStudyScreen(screen);  // the screen's tool button
        s = c.engine().template screenAs<Screen>(screen);
        if (!s) return;
        view = s->paperView();
        box = view->answerBox();
        QObject::connect(&c.engine(), &ModeEngine::pointsAwarded, [this](int n) { awards.push_back(n); });
    }
    // The connection above holds this object.
    TestPaperDriver(const TestPaperDriver&) = delete;
    TestPaperDriver& operator=(const TestPaperDriver&) = delete;

    TestSession& session() { return view->session(); }
    // A click on an enabled button of the panel.
    void press(const char* name) {
        SkinButton* b = s->button(name);
        ASSERT_TRUE(b && b->isEnabled()) << name;
        emit b->clicked();
    }
    // A mouse event at a point of the paper (the scroll offset taken off).
    void mouse(QEvent::Type type, QPoint paperPoint) {
        const QPoint at = paperPoint - QPoint(0, view->scrollOffset());
        const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, view->mapToGlobal(at), b, b, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
    }
    void click(QPoint paperPoint) { mouse(QEvent::MouseButtonPress, paperPoint); }
    std::string answer(int i) { return gbkToUtf8(session().answer(i)); }
};

// Share of red pixels (the key over a wrong answer) inside a rectangle of the view.
inline double redShare(QWidget& view, QRect r) {
    const QImage img = view.grab().toImage();
    int red = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor p = img.pixelColor(x, y);
            ++all;
            if (p.red() > 180 && p.green() < 80 && p.blue() < 80) ++red;
        }
    return all ? double(red) / all : 0;
}

inline int darkness(QWidget& view, QPoint p) {
    const QColor c = view.grab().toImage().pixelColor(p);
    return 255 - (c.red() + c.green() + c.blue()) / 3;
}

}  // namespace zelk::modestest
