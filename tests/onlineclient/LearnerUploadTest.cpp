// The whole way of a recording, as a learner goes it: signed in, the
// learner plays role A of a dialogue in the role-play screen, speaking into
// the (simulated) microphone, opens the upload panel, listens to the merged
// recording and uploads it; the service's uploads page then lists it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "../modes/ModesFixture.h"
#include "../online/OnlineSupport.h"
#include "../server/ServiceFixture.h"
#include "modes/RolePlayScreen.h"
#include "online/panels/OnlineClient.h"

namespace zelk::apptest {
namespace {

using service::test::ServiceFixture;

// Both tests sign a member in through the real login panel against a service on this machine,
// record role A with the simulated microphone, then press the upload cell of row 1. They differ in
// the upload address the book list carries: the service's own in the first, a stranger's port in
// the second. Order matters in both: the service hosts are set before the client signs in, and the
// recording is finished before the upload panel opens.
class LearnerUpload : public ServiceFixture {};

TEST_F(LearnerUpload, ARolePlayRecordedInTheClientIsUploadedAndListed) {
    const service::Member member = addMember("wang_fang", "Listen_456");
    modestest::LessonShape shape;
    shape.roles = {1, 2, 1};
    shape.roleNames = {"Emma", "Barista"};
    modestest::ModesClient c(1, 3.5, QSize(800, 600), shape);
    if (!c.ok) GTEST_SKIP() << "espeak-ng or the simulated client is missing";
    c.tickTimers = {3};
    std::vector<QString> messages;
    c.window->showMessage = [&](const QString& t) { messages.push_back(t); };
    // Searches every message so far, so a later message can't hide the one waited for.
    auto said = [&](const char* utf8) {
        return std::find(messages.begin(), messages.end(), QString::fromUtf8(utf8)) != messages.end();
    };

    ServiceHosts h;
    h.userService = "127.0.0.1:" + std::to_string(port);
    // The one test server plays the user service and all three file servers.
    h.fileServers = {h.userService, h.userService, h.userService};
    setServiceHosts(h);
    setTransferCacheDir({});
    // The current book's upload script and uploads page.
    c.model->books.list.serviceUrlLines = {base() + "/zelk_ForProduct/zelk_Upload.asp", "",
                                           base() + "/zelk_ForProduct/zelk_MyRecordings.asp", "", ""};
    auto* online = new OnlineClient(*c.window);
    std::vector<std::string> pages;
    online->openPage = [&](const std::string& url) { pages.push_back(url); };

    online->openLoginPanel();
    online->nameEdit()->setText(QStringLiteral("wang_fang"));
    online->passEdit()->setText(QStringLiteral("Listen_456"));
    online->loginClicked();
    // Needs both conditions: no transfer running is also true before a login has begun, so the
    // message shows that this one succeeded.
    ASSERT_TRUE(test::waitFor([&] { return online->transfersRunning() == 0 && said("登录成功。"); }, 20000));

    // Role A (lines 1 and 3) chosen as the screen opens; the dialogue played through.
    auto* screen = c.engine().screenAs<RolePlayScreen>(6);
    ASSERT_NE(screen, nullptr);
    screen->chooser = [](const std::vector<RoleItem>&) { return std::uint32_t{1}; };
    c.window->ShowStudyScreen(ModeRolePlay);
    ASSERT_EQ(screen->roleMask(), 1u);
    screen->StiStart6Click();
    ASSERT_TRUE(c.runUntil([&] { return !c.state().RunActive; }, 6000));
    EXPECT_TRUE(screen->hasTake(1));
    EXPECT_TRUE(screen->hasTake(3));
    EXPECT_FALSE(screen->hasTake(2));

    online->openUploadPanel();
    ASSERT_TRUE(online->uploadPanel()->isVisible());
    EXPECT_TRUE(online->rowComplete(1));
    EXPECT_FALSE(online->rowComplete(2));
    online->uploadCell(1, 3);
    // The upload runs on after uploadCell returns; UploadBusy falls when it ends, whether it
    // succeeded or failed, so the message is checked next.
    ASSERT_TRUE(test::waitFor([&] { return !online->UploadBusy; }, 30000));
    EXPECT_TRUE(said("上传成功。")) << (messages.empty() ? std::string() : messages.back().toStdString());

    // The page the panel's link opens lists the recording, and the stored file is an MP3 of the dialogue.
    emit online->uploadPanel()->findChild<QLabel*>(QStringLiteral("Label_UploadLink"))->linkActivated(QStringLiteral("#"));
    ASSERT_FALSE(pages.empty());
    const std::string prefix = base();
    // rfind with position 0 matches only at the start, so this is a "begins with" test. It makes
    // the substr below leave just the path and query.
    ASSERT_EQ(pages.back().rfind(prefix, 0), 0u) << pages.back();
    httplib::Client http = client();
    // Content carries the member id, an empty middle field and the member code: id 7 with code ABC
    // gives "7,,ABC".
    auto r = http.Get(pages.back().substr(prefix.size()) + "&Content=" + std::to_string(member.id) + ",," + member.code);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_NE(r->body.find("<td>课文 " + std::to_string(kLessonNormal) + "</td><td>角色扮演</td>"), std::string::npos);
    const auto at = r->body.find("User_Audio.asp?RecID=");
    ASSERT_NE(at, std::string::npos);
    // Cuts the link up to its closing quote: User_Audio.asp?RecID=12" yields
    // User_Audio.asp?RecID=12. It is relative, hence the folder put before it in the next request.
    const std::string rec = r->body.substr(at, r->body.find('"', at) - at);
    auto audio = http.Get("/zelk_ForProduct/" + rec + "&Content=" + std::to_string(member.id) + ",," + member.code);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->status, 200);
    EXPECT_GT(audio->body.size(), 4000u);

    c.window->close();
    // Puts default hosts back, since the setting isn't tied to this client and the test's port
    // means nothing afterwards.
    setServiceHosts(ServiceHosts{});
}

TEST_F(LearnerUpload, ABookListNamingAnotherUploadHostIsRefused) {
    addMember("wang_fang", "Listen_456");
    modestest::LessonShape shape;
    shape.roles = {1, 2, 1};
    shape.roleNames = {"Emma", "Barista"};
    modestest::ModesClient c(1, 3.5, QSize(800, 600), shape);
    if (!c.ok) GTEST_SKIP() << "espeak-ng or the simulated client is missing";
    c.tickTimers = {3};
    std::vector<QString> messages;
    c.window->showMessage = [&](const QString& t) { messages.push_back(t); };
    ServiceHosts h;
    h.userService = "127.0.0.1:" + std::to_string(port);
    h.fileServers = {h.userService, h.userService, h.userService};
    setServiceHosts(h);
    setTransferCacheDir({});
    // A book list (opened from a file or a link) that sends uploads elsewhere.
    test::RawPeer stranger("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK");
    auto* online = new OnlineClient(*c.window);
    online->openPage = [](const std::string&) {};
    online->openLoginPanel();
    online->nameEdit()->setText(QStringLiteral("wang_fang"));
    online->passEdit()->setText(QStringLiteral("Listen_456"));
    online->loginClicked();
    ASSERT_TRUE(test::waitFor([&] { return online->transfersRunning() == 0 && c.model->signIn.signedIn(); },
                              20000));
    auto* screen = c.engine().screenAs<RolePlayScreen>(6);
    ASSERT_NE(screen, nullptr);
    screen->chooser = [](const std::vector<RoleItem>&) { return std::uint32_t{1}; };
    c.window->ShowStudyScreen(ModeRolePlay);
    screen->StiStart6Click();
    ASSERT_TRUE(c.runUntil([&] { return !c.state().RunActive; }, 6000));
    // Swapped in only after sign-in and recording, so those steps run as usual and just the upload
    // meets the foreign address. The uploads page entry still points to the service.
    c.model->books.list.serviceUrlLines = {"http://127.0.0.1:" + std::to_string(stranger.port()) + "/zelk_Upload.asp",
                                           "", base() + "/zelk_ForProduct/zelk_MyRecordings.asp", "", ""};
    online->openUploadPanel();
    online->uploadCell(1, 3);
    // Checked without waiting: the refusal has to come inside uploadCell, before any transfer
    // starts.
    EXPECT_FALSE(online->UploadBusy);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), QStringLiteral("这本书的上传地址不是本软件的服务地址，为保护您的帐户，没有上传。"));
    // The stranger would answer 200 OK, so its empty input, not a failed transfer, is what shows
    // that no account data left the client.
    EXPECT_TRUE(stranger.received().empty());
    c.window->close();
    setServiceHosts(ServiceHosts{});
}

}  // namespace
}  // namespace zelk::apptest
