// What the upload panel's rows tell the learner: a preview that is playing
// shows its stop picture and a line saying so, and a second click (or its
// end) stops it; a row being sent says so, and after "上传成功。" it reads
// "已上传" (a failed upload leaves it "已完成录音" to try again).
#include <gtest/gtest.h>

#include <QLabel>

#include "../modes/ModesFixture.h"
#include "../online/OnlineSupport.h"
#include "../server/ServiceFixture.h"
#include "online/panels/OnlineClient.h"

namespace zelk::apptest {
namespace {

using service::test::ServiceFixture;

class UploadRows : public ServiceFixture {};

TEST_F(UploadRows, PreviewCanBeStoppedAndASentRowReadsUploaded) {
    const service::Member member = addMember("zhao_lei", "Upload_789");
    modestest::ModesClient c;
    if (!c.ok) GTEST_SKIP() << "espeak-ng or the simulated client is missing";
    std::vector<QString> messages;
    std::vector<QString> rowAtMessage;
    auto* online = new OnlineClient(*c.window);
    c.window->showMessage = [&](const QString& t) {
        messages.push_back(t);
        rowAtMessage.push_back(online->uploadRowState(1));
    };
    ServiceHosts h;
    h.userService = "127.0.0.1:" + std::to_string(port);
    h.fileServers = {h.userService, h.userService, h.userService};
    setServiceHosts(h);
    setTransferCacheDir({});
    c.model->books.list.serviceUrlLines = {base() + "/zelk_ForProduct/zelk_Upload.asp", "", "", "", ""};
    c.model->signIn = SignInRecord{member.name, kSignedInMark, static_cast<std::int32_t>(member.id), member.code};

    // One role-play take on the first sentence makes row 1 complete.
    c.model->lessonStudy.sentences[0].segments[1] = 42;
    online->segmentHasTake = [](int segNo) { return segNo == 42; };
    online->buildUploadMp3 = [&](int, const fs::path& out) { return writeFile(out, Bytes(4096, 0xFF)); };
    int plays = 0, stops = 0;
    bool sounding = false;
    online->playMp3 = [&](const fs::path&) {
        ++plays;
        sounding = true;
    };
    online->stopMp3 = [&] {
        ++stops;
        sounding = false;
    };
    online->mp3Playing = [&] { return sounding; };
    auto* label = online->uploadPanel()->findChild<QLabel*>(QStringLiteral("Label_Upload"));
    ASSERT_NE(label, nullptr);

    online->openUploadPanel();
    ASSERT_TRUE(online->uploadPanel()->isVisible());
    EXPECT_EQ(online->uploadRowState(1), QStringLiteral("已完成录音"));
    EXPECT_EQ(online->uploadRowState(2), QStringLiteral("未完成录音"));

    // Listening: the row is marked, a line says it plays; a second click stops it.
    online->uploadCell(1, 2);
    EXPECT_EQ(plays, 1);
    EXPECT_EQ(online->listeningRow(), 1);
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(label->text().contains(QStringLiteral("试听")));
    const int stopsBefore = stops;
    online->uploadCell(1, 2);
    EXPECT_EQ(stops, stopsBefore + 1);
    EXPECT_EQ(online->listeningRow(), 0);
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(plays, 1);
    // Listening again, to its end: the row goes back by itself.
    online->uploadCell(1, 2);
    ASSERT_EQ(online->listeningRow(), 1);
    sounding = false;
    EXPECT_TRUE(test::waitFor([&] { return online->listeningRow() == 0; }, 3000));
    EXPECT_FALSE(label->isVisible());

    // Uploading: the row says so while it goes, and "已上传" once the service took it.
    online->uploadCell(1, 3);
    ASSERT_TRUE(online->UploadBusy);
    EXPECT_EQ(online->uploadRowState(1), QStringLiteral("正在上传"));
    ASSERT_TRUE(test::waitFor([&] { return !online->UploadBusy; }, 30000));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), QStringLiteral("上传成功。"));
    EXPECT_EQ(rowAtMessage.back(), QStringLiteral("已上传"));
    EXPECT_EQ(online->uploadRowState(1), QStringLiteral("已上传"));

    // A failed upload (the service gone) leaves the row to be sent again. The
    // address stays the service's own: another one is refused before sending.
    service->stop();
    online->UploadedFlags = {};
    online->uploadCell(1, 3);
    ASSERT_TRUE(test::waitFor([&] { return !online->UploadBusy; }, 30000));
    EXPECT_EQ(messages.back(), QStringLiteral("上传失败。"));
    EXPECT_EQ(online->uploadRowState(1), QStringLiteral("已完成录音"));

    online->playMp3 = nullptr;
    online->stopMp3 = nullptr;
    online->mp3Playing = nullptr;
    c.window->close();
    setServiceHosts(ServiceHosts{});
}

}  // namespace
}  // namespace zelk::apptest
