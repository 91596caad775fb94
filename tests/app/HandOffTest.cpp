// The single-instance hand-off: argument forms, the hand-off file, the
// message on the local socket and the first instance's handling of a link,
// a file path and nothing.
#include <gtest/gtest.h>

#include <map>

#include "ShellSupport.h"
#include "app/HandOff.h"
#include "app/InstanceChannel.h"
#include "common/Files.h"
#include "common/WindowMessage.h"
#include "library/screens/BookListScreen.h"

namespace zelk::apptest {

namespace {

// Settings kept in memory. The functions from reader and writer capture this object, so it must
// outlive them and stay in place.
struct MemorySettings {
    std::map<std::string, std::string> values;
    ReadSettingFn reader() {
        return [this](std::string_view k) {
            // Looks up with find, since operator[] would add the key. A missing key reads as an
            // empty string, the same as one stored empty.
            auto it = values.find(std::string(k));
            return it == values.end() ? std::string() : it->second;
        };
    }
    WriteSettingFn writer() {
        return [this](std::string_view k, std::string_view v) { values[std::string(k)] = std::string(v); };
    }
};

class MessageSink : public QObject {
public:
    std::vector<std::pair<std::int64_t, std::int64_t>> got;
    bool event(QEvent* e) override {
        // The type check must come before the static_cast, which checks nothing itself.
        if (e->type() != WindowMessageEvent::eventType()) return QObject::event(e);
        auto* m = static_cast<WindowMessageEvent*>(e);
        // Records the pair as it arrives, the length first and the kind second. Window messages
        // with another number are swallowed unrecorded.
        if (m->number() == HandOffMessage) got.emplace_back(m->wParam(), m->lParam());
        return true;
    }
};

}  // namespace

TEST(HandOff, SecondInstanceTurnsTheArgumentIntoAKindAndText) {
    FixtureFolder folder;
    const std::string existing = (folder.root() / "lib" / "Default.zelk").string();
    struct Case {
        std::optional<std::string> arg;
        std::string stored;  // "zelkClient_ListLink" before
        HandOffKind kind;
        std::string text;
        std::string storedAfter;
    } cases[] = {
        {std::nullopt, "null", HandOffKind::None, "", "null"},
        {std::nullopt, "", HandOffKind::None, "", "null"},
        {std::nullopt, "http://site/list/L1.zelk", HandOffKind::StoredLink, "http://site/list/L1.zelk", "null"},
        {std::nullopt, "NULL", HandOffKind::StoredLink, "NULL", "null"},  // "null" is compared exactly
        {"ZELK://site/a/b.lst?x=1", "http://kept", HandOffKind::Link, "http://site/a/b.lst?x=1", "http://kept"},
        {existing, "http://kept", HandOffKind::FilePath, existing, "http://kept"},
        {existing + ".missing", "http://kept", HandOffKind::None, "", "http://kept"},
        {"zelk://", "", HandOffKind::Link, "http://", ""},
    };
    for (const auto& c : cases) {
        // New settings for each case, so a link stored by one cannot reach the next.
        MemorySettings settings;
        settings.values[kListLinkKey] = c.stored;
        const HandOff h = secondInstanceHandOff(classifyArgument(c.arg), settings.reader(), settings.writer());
        EXPECT_EQ(h.kind, c.kind) << c.arg.value_or("(none)") << " " << c.stored;
        EXPECT_EQ(h.text, c.text);
        EXPECT_EQ(settings.values[kListLinkKey], c.storedAfter);
    }
}

TEST(HandOff, FileIsWrittenBesideTheExecutableNameAndReadBack) {
    FixtureFolder folder;
    // The file lies in the data folder, not in the folder of the given executable.
    const fs::path file = handOffFilePath(folder.root(), "/opt/zelk/bin/zelk");
    EXPECT_EQ(file, folder.root() / "zelkzelk");
    // Stale bytes from an earlier hand-off. If the writer appended to them, the 15 bytes read back
    // below would begin with old-stale.
    writeFile(file, Bytes{'o', 'l', 'd', '-', 's', 't', 'a', 'l', 'e'});
    const auto p = writeHandOffFile(file, {HandOffKind::Link, "http://a/b.zelk"});
    EXPECT_EQ(p.length, 15);
    EXPECT_EQ(p.kind, HandOffKind::Link);
    EXPECT_EQ(readHandOffFile(file, p.length), "http://a/b.zelk");
    // The length decides how much is read: 4 of the 15 bytes give just the start. Zero, a length
    // above kMaxHandOffBytes and an absent file give no text at all.
    EXPECT_EQ(readHandOffFile(file, 4), "http");
    EXPECT_EQ(readHandOffFile(file, 0), std::nullopt);
    EXPECT_EQ(readHandOffFile(file, kMaxHandOffBytes + 1), std::nullopt);
    EXPECT_EQ(readHandOffFile(folder.root() / "absent", 3), std::nullopt);
    // A file that cannot be created: kind None, the length still sent.
    const auto q = writeHandOffFile(folder.root() / "no-such-dir" / "zelkzelk", {HandOffKind::FilePath, "/x/y"});
    EXPECT_EQ(q.kind, HandOffKind::None);
    EXPECT_EQ(q.length, 4);
    EXPECT_EQ(writeHandOffFile(file, {}).length, 0);
}

// The file name is the last part of the link, with everything from its last dot replaced by .zelk:
// x.y.z gives x.y.zelk, and a bare host is treated the same way. An empty last part or one with a
// backslash makes the link fail.
TEST(HandOff, ParsesLinks) {
    struct Case {
        const char* link;
        bool parse;
        bool ok;
        const char* url;
        const char* file;
        std::optional<std::int64_t> contentId;
    } cases[] = {
        {"http://site/books/List0007.lst?contentid=12&x=y", true, true, "http://site/books/List0007.lst", "List0007.zelk", 12},
        {"http://site/books/List0007.lst?contentid=12&x=y", false, true, "http://site/books/List0007.lst", "List0007.zelk",
         std::nullopt},
        {"http://site.example.com", true, true, "http://site.example.com", "site.example.zelk", std::nullopt},
        {"http://site/books/", true, false, "http://site/books/", "", std::nullopt},
        {"http://site/a/b?CONTENTID=abc", true, true, "http://site/a/b", "b.zelk", 0},
        {"http://site/a/b?ContentId=-5", true, true, "http://site/a/b", "b.zelk", -5},
        {"http://site/a/..", true, true, "http://site/a/..", "..zelk", std::nullopt},
        {"http://site/a\\b.lst", true, false, "http://site/a\\b.lst", "", std::nullopt},
        {"http://site/a/x.y.z?q", true, true, "http://site/a/x.y.z", "x.y.zelk", std::nullopt},
    };
    for (const auto& c : cases) {
        // The query is cut from the URL whether or not parse is set; parse decides only if the
        // content ID is read from it. A missing contentid gives nullopt, one that is not a number
        // gives 0.
        const LinkTarget t = parseLink(c.link, c.parse);
        EXPECT_EQ(t.ok, c.ok) << c.link;
        EXPECT_EQ(t.url, c.url) << c.link;
        EXPECT_EQ(t.fileName, c.file) << c.link;
        EXPECT_EQ(t.contentId, c.contentId) << c.link;
    }
    // Overflow, like the trailing space below, makes the whole text invalid and yields 0, so a
    // result of 0 does not tell a bad number from a real zero.
    EXPECT_EQ(parseInt64Or0("99999999999999999999"), 0);
    EXPECT_EQ(parseInt64Or0("+7"), 7);
    EXPECT_EQ(parseInt64Or0("7 "), 0);
}

TEST(HandOff, LocalSocketCarriesLengthAndKind) {
    app();
    MessageSink sink;
    // The process ID keeps test programs running at the same time off each other's socket.
    const QString name = QStringLiteral("zelk-test-%1").arg(::getpid());
    EXPECT_FALSE(InstanceChannel::isRunning(name, 100));
    InstanceChannel channel(name, &sink);
    ASSERT_TRUE(channel.listen());
    EXPECT_TRUE(InstanceChannel::isRunning(name));
    ASSERT_TRUE(InstanceChannel::sendToRunning(name, 15, 1, 1000, false));
    ASSERT_TRUE(InstanceChannel::sendToRunning(name, 0, 0, 1000, false));
    // Has to be an ASSERT, since got is indexed next and fewer than two entries would be read past
    // the end.
    ASSERT_TRUE(waitFor([&] { return sink.got.size() >= 2; }));
    EXPECT_EQ(sink.got[0], (std::pair<std::int64_t, std::int64_t>{15, 1}));
    EXPECT_EQ(sink.got[1], (std::pair<std::int64_t, std::int64_t>{0, 0}));
    // Values out of range reach the window as "nothing handed over".
    ASSERT_TRUE(InstanceChannel::sendToRunning(name, -4, 9, 1000, false));
    // Length -4 with kind 9 is not dropped: a third message must still come, with both values set
    // to 0.
    ASSERT_TRUE(waitFor([&] { return sink.got.size() >= 3; }));
    EXPECT_EQ(sink.got[2], (std::pair<std::int64_t, std::int64_t>{0, 0}));
    // Names differ per data folder.
    EXPECT_NE(InstanceChannel::serverNameFor("/a"), InstanceChannel::serverNameFor("/b"));
}

TEST(HandOff, RunningInstanceOpensAHandedLinkAndSelectsTheContent) {
    Shell s;
    MainWindow& w = *s.window;
    w.instanceName = QStringLiteral("zelk-test-window-%1").arg(::getpid());
    // A second list for the link: a copy of the default one under another name.
    const Bytes list = *readFile(s.folder.root() / "lib" / "DefaultList.zelk");
    std::string fetched;
    // Takes the network's place: stores a copy of the default list at the target and reports
    // success before returning. It holds references to fetched and list, so it must not be called
    // once the test's locals are gone.
    w.downloadLink = [&](const std::string& url, const fs::path& target, std::function<void(bool)> done) {
        fetched = url;
        writeFile(target, list);
        done(true);
    };
    InstanceChannel channel(w.instanceName, &w);
    ASSERT_TRUE(channel.listen());
    // What a second start does with a "zelk://" argument.
    MemorySettings settings;
    const HandOff h = secondInstanceHandOff(classifyArgument(std::string("Zelk://site/books/List0009.lst?ContentID=104&a=1")),
                                            settings.reader(), settings.writer());
    // Has to come before the message, which carries just the length and kind; the text itself
    // travels in this file.
    const auto p = writeHandOffFile(w.handOffFile(), h);
    // A web-login left by the web site is picked up afterwards.
    s.model.writeSetting("zelkClient_UserName", "learner1");
    s.model.writeSetting("zelkClient_UserID", "42");
    s.model.writeSetting("zelkClient_UserPass", "code");
    ASSERT_TRUE(InstanceChannel::sendToRunning(w.instanceName, p.length, static_cast<std::int32_t>(p.kind), 1000, false));
    // The login is picked up after the link is handled, so waiting for the fetched URL alone could
    // look too early.
    ASSERT_TRUE(waitFor([&] { return !fetched.empty() && s.model.signIn.memberId == 42; }));
    EXPECT_EQ(fetched, "http://site/books/List0009.lst");
    EXPECT_TRUE(fileExists(s.folder.appDir().path("Temp/List0009.zelk")));
    EXPECT_FALSE(fileExists(w.handOffFile()));
    // Lessons count from row 1 in the grid, so the fourth entry, with ID 101 + 3, is row 4.
    EXPECT_EQ(w.startScreen()->grid()->selectedRow(), 4);  // lesson 104
    EXPECT_EQ(w.state().PendingContentId, 0);
    EXPECT_EQ(s.model.signIn.memberName, "learner1");
    EXPECT_TRUE(s.model.signIn.signedIn());
    // The login is taken once; its setting then reads "null", the same mark a used list link
    // leaves.
    EXPECT_EQ(s.model.readSetting("zelkClient_UserName"), "null");
}

TEST(HandOff, RunningInstanceInstallsAHandedFileAndHandlesNothing) {
    Shell s;
    MainWindow& w = *s.window;
    // A lesson file from elsewhere on the disk.
    const fs::path outside = s.folder.root() / "outside.zelk";
    // IDs of downloaded lessons carry two letters in their top bytes ("BA0201a.zelk").
    constexpr std::int32_t kOutsideId = ('B' << 24) | ('A' << 16) | 201;
    DataFileSource f;
    f.samples.assign(8000, 0);
    f.title = gbk("外来课程");
    f.version = 45100;
    // The ID works out as 0x424100C9, far from the 101 to 104 already in the library, so the count
    // below grows by one.
    f.lessons.push_back(fixtureLesson(kOutsideId, "外来的一课", "An Outside Lesson", {{"Hello.", "你好。"}}, 0));
    ASSERT_TRUE(writeLessonDataFile(outside, f));
    const std::size_t lessonsBefore = s.model.library.lessons.size();
    const auto p = writeHandOffFile(w.handOffFile(), {HandOffKind::FilePath, outside.string()});
    // Calls the handler directly, without a socket, so the results can be checked at once.
    w.onHandOffMessage(p.length, p.kind);
    EXPECT_FALSE(fileExists(w.handOffFile()));
    EXPECT_EQ(s.model.library.lessons.size(), lessonsBefore + 1);
    EXPECT_EQ(s.model.library.lessons.back().record.lessonId, kOutsideId);
    EXPECT_TRUE(fileExists(s.folder.appDir().path("Lib/MyList.zelk")));
    // Nothing handed over: only the window comes forward; no file is looked at.
    writeFile(w.handOffFile(), Bytes{'x'});
    w.onHandOffMessage(0, HandOffKind::None);
    EXPECT_TRUE(fileExists(w.handOffFile()));
    // A missing hand-off file stops the handler before the web-login.
    removeFile(w.handOffFile());
    s.model.writeSetting("zelkClient_UserName", "late");
    s.model.writeSetting("zelkClient_UserID", "7");
    // The text cannot be read, so the stored login stays unused and member 7 is not signed in.
    w.onHandOffMessage(10, HandOffKind::Link);
    EXPECT_NE(s.model.signIn.memberId, 7);
    EXPECT_TRUE(s.messages.empty());
}

TEST(HandOff, FailedOrEmptyDownloadsKeepTheList) {
    Shell s;
    MainWindow& w = *s.window;
    const std::string title = s.model.books.list.title;
    w.downloadLink = [](const std::string&, const fs::path&, std::function<void(bool)> done) { done(false); };
    // ProcessLink answers true even though the download fails; the failure shows only as a
    // message.
    EXPECT_TRUE(w.ProcessLink("http://site/x/L.lst", true));
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.messages[0], "无法连接到网络。");
    w.downloadLink = [](const std::string&, const fs::path& target, std::function<void(bool)> done) {
        // Success without a file: remove does not throw if the target is absent, and done(true)
        // then leads to the second message, not the network one.
        std::filesystem::remove(target);
        done(true);
    };
    EXPECT_TRUE(w.ProcessLink("http://site/x/L.lst", true));
    ASSERT_EQ(s.messages.size(), 2u);
    EXPECT_EQ(s.messages[1], "没有内容。");
    EXPECT_EQ(s.model.books.list.title, title);
}

}  // namespace zelk::apptest
