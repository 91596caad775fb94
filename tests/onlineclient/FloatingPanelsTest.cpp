// The online panels over the test paper: a press on the paper of screen 9
// closes the upload box as its exit button does (the preview sound stops)
// and hides the sign-in box; with the box already closed the sound the
// client plays is left alone.
#include <gtest/gtest.h>

#include "../modes/TestPaperFixture.h"
#include "modes/MockTestScreen.h"
#include "modes/TestPaperView.h"
#include "online/panels/OnlineClient.h"

namespace zelk::apptest {
namespace {

TEST(OnlinePanels, APressOnTheTestPaperClosesUploadAndSignIn) {
    modestest::TestPaperClient c;
    if (!c.ok) GTEST_SKIP() << "espeak-ng or the simulated client is missing";
    auto* online = new OnlineClient(*c.window);
    int stops = 0;
    online->stopMp3 = [&] { ++stops; };
    c.window->ShowStudyScreen(ModeMockTest);
    TestPaperView* view = c.engine().screenAs<MockTestScreen>(ModeMockTest)->PbDisplay_9();
    ASSERT_NE(view, nullptr);
    auto press = [&] {
        const QPoint at(500, 300);
        QMouseEvent e(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
    };
    online->uploadPanel()->show();
    online->openLoginPanel();
    press();
    EXPECT_FALSE(online->uploadPanel()->isVisible());
    EXPECT_FALSE(online->loginPanel()->isVisible());
    EXPECT_EQ(stops, 1);
    press();
    EXPECT_EQ(stops, 1);
    online->stopMp3 = nullptr;  // stops does not outlive the test
    c.window->close();
}

}  // namespace
}  // namespace zelk::apptest
