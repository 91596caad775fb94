// What the learner is told at start about damaged files: each damage once,
// in Chinese, naming the copy kept aside; the client starts with what could
// be read.
#include <gtest/gtest.h>

#include "ShellSupport.h"
#include "common/DateTime.h"
#include "common/WindowMessage.h"
#include "library/WordRecords.h"

namespace zelk::apptest {
namespace {

TEST(StartNotices, DamagedLearnerFilesAreNamedOnceAtTheFirstActivation) {
    FakeClock clock(encodeDateTime(2026, 3, 2, 9, 30, 0));
    setAppClock(&clock);
    FixtureFolder folder;
    const fs::path root = folder.root();
    std::vector<WordEntry> entries(3);
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].key = std::string(1, static_cast<char>('a' + i));
    Bytes whr = encodeWordRecords(entries);
    whr[0] = whr[1] = whr[2] = whr[3] = 0xFF;  // count -1
    fs::create_directories(root / "User");
    ASSERT_TRUE(writeFile(root / "User/user.whr", whr));
    ASSERT_TRUE(writeFile(root / "User/user.EHR", Bytes(100, 1)));

    ClientModel model(folder.appDir(), nullptr);
    ASSERT_TRUE(model.setUp());
    EXPECT_EQ(model.words.table.entries.size(), 3u);
    ASSERT_EQ(model.startNotices.size(), 2u);
    EXPECT_NE(model.startNotices[0].find("单词记录文件 User/user.whr 已损坏"), std::string::npos);
    EXPECT_NE(model.startNotices[0].find("User/user.whr.damaged-20260302-093000"), std::string::npos);
    EXPECT_NE(model.startNotices[1].find("学习记录文件 User/user.EHR 已损坏"), std::string::npos);

    NullVoicePort voice;
    std::vector<QString> shown;
    {
        MainWindow window(model, voice);
        window.showMessage = [&](const QString& t) { shown.push_back(t); };
        window.show();
        window.endIntro();
        QCoreApplication::processEvents();
        window.hide();
        window.show();  // a second activation tells nothing new
        QCoreApplication::processEvents();
        window.close();
    }
    const auto told = std::count_if(shown.begin(), shown.end(), [](const QString& t) { return t.contains("user.whr"); });
    EXPECT_EQ(told, 1);

    // The next start finds sound files and says nothing.
    ClientModel again(folder.appDir(), nullptr);
    ASSERT_TRUE(again.setUp());
    EXPECT_TRUE(again.startNotices.empty());
    EXPECT_EQ(again.words.table.entries.size(), 3u);
    setAppClock(nullptr);
}

// A take the recorder could not save (the voice port says why) is told when
// the take ends, once for takes failing one after another, and again after
// a take was saved in between.
TEST(TakeSaveFailure, IsToldOnceWhenTakesEndUnsaved) {
    Shell s;
    ASSERT_TRUE(s.setUpOk);
    QObject recorder;
    const std::string full = "磁盘空间不足，录音没有保存。以前的录音没有改变。";
    auto takeEnds = [&](const std::string& failure) {
        s.voice.takeFailure = failure;
        const std::size_t before = s.messages.size();
        postWindowMessage(&recorder, RecordDoneMessage);
        waitFor([&] { return s.messages.size() > before; }, 300);
    };
    takeEnds(full);
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.messages[0].toStdString(), full);
    takeEnds(full);
    takeEnds(full);
    EXPECT_EQ(s.messages.size(), 1u) << "told again while takes keep failing";
    takeEnds("");
    EXPECT_EQ(s.messages.size(), 1u);
    takeEnds(full);
    EXPECT_EQ(s.messages.size(), 2u);
    // Other messages of the recorder tell nothing.
    postWindowMessage(&recorder, VoiceStartMessage);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.messages.size(), 2u);
}

}  // namespace
}  // namespace zelk::apptest
