/*
 * Checks which face a button shows and when it reports presses, clicks and repeats, first on
 * StiButtonEngine alone and then through SkinButton with simulated mouse input. ButtonFixture
 * gives every face its own colour and size, counts the button's signals and installs a
 * FakeRepeatTimer whose ticks the test fires by hand. Order matters here: a press alone does not
 * set the pointer-inside state, so a moveTo must come before a press that should show the pressed
 * face or start repeating. The last test runs the real timer in an event loop.
 */
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "controls/SkinButton.h"

#include <QElapsedTimer>

#include <stdexcept>

using namespace zelk;
using namespace zelk::test;

namespace {

const QColor kUp(10, 20, 30), kDn(40, 50, 60), kOn(70, 80, 90), kOff(100, 110, 120), kOff2(130, 140, 150);

// Each face has its own colour and size, so a paint shows which one was taken.
struct ButtonFixture : WithApp {
    QWidget parent;
    SkinButton* button;
    // Borrowed pointer: the button owns the timer after setRepeatTimer, so this stays valid only
    // as long as the button lives and keeps that timer.
    FakeRepeatTimer* timer;
    // events counts presses and repeat ticks together, clicks counts releases over the button, and
    // downs counts accepted presses alone.
    int events = 0, clicks = 0, downs = 0;

    explicit ButtonFixture(bool withOff2 = true) {
        app();
        parent.resize(300, 200);
        button = new SkinButton(&parent);
        button->move(30, 40);
        button->setPictureUp(solid({60, 20}, kUp));
        button->setPictureDn(solid({61, 21}, kDn));
        button->setPictureOn(solid({62, 22}, kOn));
        button->setPictureOff(solid({63, 23}, kOff));
        if (withOff2) button->setPictureOff2(solid({64, 24}, kOff2));
        auto t = std::make_unique<FakeRepeatTimer>();
        timer = t.get();
        button->setRepeatTimer(std::move(t));
        QObject::connect(button, &SkinButton::mouseEvent, [this] { ++events; });
        QObject::connect(button, &SkinButton::clicked, [this] { ++clicks; });
        QObject::connect(button, &SkinButton::mouseDown, [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { ++downs; });
        parent.show();
    }
    QColor painted() { return rendered(*button).pixelColor(2, 2); }
};

}  // namespace

// The rows fix the priority. Disabled is decided first and ignores pressing; lit then selects
// Off2, or Off when there is no such picture. An enabled pressed button shows Dn or Up depending
// on the pointer and ignores lit; only an unpressed one may show On.
TEST(StiButtonEngine, FaceRulesInOrder) {
    struct Case {
        bool enabled, pressed, inside, lit, hasOff2;
        ButtonFace face;
    } cases[] = {
        {true, true, true, false, true, ButtonFace::Dn},
        {true, true, true, true, true, ButtonFace::Dn},    // pressed wins over lit
        {true, false, false, true, true, ButtonFace::On},
        {true, false, true, true, true, ButtonFace::On},
        {true, true, false, true, true, ButtonFace::Up},   // pressed, pointer outside: lit is not shown
        {true, true, false, false, true, ButtonFace::Up},
        {true, false, true, false, true, ButtonFace::Up},
        {false, false, false, true, true, ButtonFace::Off2},
        {false, false, false, true, false, ButtonFace::Off},  // no PictureOff2: PictureOff
        {false, true, true, false, true, ButtonFace::Off},
    };
    for (const auto& c : cases) {
        StiButtonEngine e;
        e.enabled = c.enabled;
        e.pressed = c.pressed;
        e.pointerInside = c.inside;
        e.activeLight = c.lit;
        EXPECT_EQ(e.pickFace(c.hasOff2), c.face)
            << c.enabled << c.pressed << c.inside << c.lit << c.hasOff2;
    }
}

TEST(StiButton, NewButtonIs50By50WithNothingSet) {
    app();
    SkinButton b;
    EXPECT_EQ(b.size(), QSize(50, 50));
    EXPECT_FALSE(b.activeLight());
    EXPECT_EQ(b.interval(), 0u);
    EXPECT_FALSE(b.isPressed());
    EXPECT_TRUE(b.pictureUp().isNull());
}

TEST(StiButton, PaintsTheChosenPictureAndTakesItsSize) {
    struct Case {
        const char* name;
        bool enabled, lit, moveInside, pressLeft, withOff2;
        QColor colour;
        QSize size;
    } cases[] = {
        {"idle", true, false, false, false, true, kUp, {60, 20}},
        {"lit", true, true, false, false, true, kOn, {62, 22}},
        {"pressed over it", true, true, true, true, true, kDn, {61, 21}},
        {"pressed, never moved", true, false, false, true, true, kUp, {60, 20}},
        {"disabled", false, false, false, false, true, kOff, {63, 23}},
        {"disabled and lit", false, true, false, false, true, kOff2, {64, 24}},
        {"disabled and lit, no Off2", false, true, false, false, false, kOff, {63, 23}},
    };
    for (const auto& c : cases) {
        ButtonFixture f(c.withOff2);
        f.button->setActiveLight(c.lit);
        f.button->setEnabled(c.enabled);
        // The move has to precede the press: the row that presses without moving expects
        // PictureUp, as pointer-inside was never set.
        if (c.moveInside) moveTo(*f.button, {5, 5});
        if (c.pressLeft) press(*f.button, {5, 5});
        EXPECT_EQ(f.painted(), c.colour) << c.name;
        EXPECT_EQ(f.button->size(), c.size) << c.name;
        EXPECT_EQ(f.button->pos(), QPoint(30, 40)) << c.name << ": left and top stay";
    }
}

// The size goes from 82 by 30 to 40 by 40 through PictureUp, which is set while the button is
// still unlit. Lighting it then selects a picture that is absent, so the caption is drawn in the
// size that was kept.
TEST(StiButton, AbsentPictureShowsCaptionAndKeepsSize) {
    app();
    QWidget parent;
    auto* b = new SkinButton(&parent);
    b->resize(82, 30);
    b->setCaption("StiAdd");
    b->setPictureUp(solid({40, 40}, kUp));
    b->setActiveLight(true);  // PictureOn is absent
    parent.show();
    EXPECT_EQ(b->size(), QSize(40, 40)) << "the last shown picture's size stays";
    const QImage img = rendered(*b, Qt::white);
    bool inked = false;
    for (int y = 0; y < 14 && !inked; ++y)
        for (int x = 0; x < 30 && !inked; ++x) inked = img.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_TRUE(inked) << "caption drawn at the top left";
    EXPECT_NE(img.pixelColor(2, 2), kUp);
}

TEST(StiButton, PressFiresOnceAndOnlyForTheEnabledLeftButton) {
    ButtonFixture f;
    press(*f.button, {5, 5}, Qt::RightButton);
    EXPECT_EQ(f.events, 0);
    EXPECT_EQ(f.downs, 0) << "other buttons do nothing at all";
    EXPECT_FALSE(f.button->isPressed());

    press(*f.button, {5, 5});
    EXPECT_EQ(f.events, 1);
    EXPECT_EQ(f.downs, 1);
    EXPECT_TRUE(f.button->isPressed());
    EXPECT_FALSE(f.timer->active) << "Interval 0 never repeats";
    release(*f.button, {5, 5});
    EXPECT_EQ(f.clicks, 1);
    EXPECT_FALSE(f.button->isPressed());

    press(*f.button, {5, 5});
    // x 200 lies beyond the 60-pixel button, so the press ends without a click.
    release(*f.button, {200, 5});
    EXPECT_EQ(f.clicks, 1) << "released outside: no click";
}

TEST(StiButton, RepeatsWhileHeldOverItAndRestartsAfterReentry) {
    ButtonFixture f;
    f.button->setInterval(50);
    EXPECT_FALSE(f.timer->active);

    press(*f.button, {5, 5});
    EXPECT_FALSE(f.timer->active) << "a press alone does not set PointerInside";
    release(*f.button, {5, 5});

    moveTo(*f.button, {5, 5});
    press(*f.button, {5, 5});
    // One event came from the press before the move and one from this press; the two ticks below
    // bring the count to 4.
    EXPECT_EQ(f.events, 2);
    ASSERT_TRUE(f.timer->active);
    EXPECT_EQ(f.timer->interval, 50u);
    f.timer->fire();
    f.timer->fire();
    EXPECT_EQ(f.events, 4);

    const int startsBefore = f.timer->starts;
    moveTo(*f.button, {300, 5}, Qt::LeftButton);
    EXPECT_FALSE(f.timer->active) << "moving out pauses the ticks";
    // Firing the stopped timer must add no event, so the count stays at 4.
    f.timer->fire();
    EXPECT_EQ(f.events, 4);
    EXPECT_EQ(f.painted(), kUp) << "pressed with the pointer outside shows PictureUp";

    moveTo(*f.button, {6, 6}, Qt::LeftButton);
    EXPECT_TRUE(f.timer->active);
    EXPECT_EQ(f.timer->starts, startsBefore + 1) << "restarted: the next tick is a full interval away";
    moveTo(*f.button, {7, 7}, Qt::LeftButton);
    EXPECT_EQ(f.timer->starts, startsBefore + 1) << "a move that stays inside does not restart";

    release(*f.button, {7, 7});
    EXPECT_FALSE(f.timer->active);
    EXPECT_EQ(f.clicks, 2);
}

// The button is already held with the pointer inside, so Interval is the one missing condition.
// Setting it starts the timer without a new press, and disabling the button stops it while still
// held.
TEST(StiButton, IntervalChangeAndDisablingReevaluateTheTimer) {
    ButtonFixture f;
    moveTo(*f.button, {5, 5});
    press(*f.button, {5, 5});
    EXPECT_FALSE(f.timer->active);
    f.button->setInterval(30);
    EXPECT_TRUE(f.timer->active) << "setting Interval runs UpdateRepeatTimer";
    f.button->setEnabled(false);
    EXPECT_FALSE(f.timer->active);
}

TEST(StiButton, ThrowingHandlerIsReportedAndRepeatingGoesOn) {
    ButtonFixture f;
    f.button->setInterval(20);
    int calls = 0;
    QObject::connect(f.button, &SkinButton::mouseEvent, [&] {
        // Call 1 is the press itself, so the exception comes from the first tick. It must not
        // leave fire(), and the third call shows that the timer carried on.
        if (++calls == 2) throw std::runtime_error("handler failed");
    });
    moveTo(*f.button, {5, 5});
    press(*f.button, {5, 5});
    EXPECT_NO_THROW(f.timer->fire());
    EXPECT_TRUE(f.timer->active);
    f.timer->fire();
    EXPECT_EQ(calls, 3);
}

TEST(StiButton, RealTimerTicksOnTheUiThreadUntilRelease) {
    app();
    QWidget parent;
    auto* b = new SkinButton(&parent);
    b->setPictureUp(solid({40, 20}, kUp));
    b->setInterval(15);
    int events = 0;
    QObject::connect(b, &SkinButton::mouseEvent, [&] { ++events; });
    parent.show();
    moveTo(*b, {5, 5});
    press(*b, {5, 5});
    // The press supplies the first event, so three real ticks are awaited. The 10-second limit
    // turns a timer that never ticks into a failed check instead of an endless loop.
    QElapsedTimer guard;
    guard.start();
    while (events < 4 && guard.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GE(events, 4);
    release(*b, {5, 5});
    const int atRelease = events;
    // 100 ms spans more than six 15 ms intervals, so a timer still running after the release would
    // show up here.
    guard.restart();
    while (guard.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(events, atRelease);
}
