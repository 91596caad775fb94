// The online client's rules (sign-in checks and reply handling, catalogue
// trees, download queue, noise lists, banner, upload names, server probe),
// each also against the reference service on 127.0.0.1.
#include <gtest/gtest.h>

#include <future>

#include <QBuffer>
#include <QFile>
#include <set>

#include "../server/ServiceFixture.h"
#include "OnlineSupport.h"
#include "common/Gbk.h"
#include "library/ServiceDefaults.h"
#include "online/Banner.h"
#include "online/Catalogue.h"
#include "online/DownloadQueue.h"
#include "online/NoiseLibrary.h"
#include "online/ServiceAddresses.h"
#include "online/SignIn.h"
#include "online/UploadRules.h"

namespace zelk {
namespace {

using service::test::ServiceFixture;

// One GET through the transfer thread into memory.
struct Fetched {
    // Starts as a failure, so a fetch whose completion never ran cannot pass for tsDone in a test
    // that checks the status.
    TransferStatus status = tsHttpError;
    std::string body;
};
// Starts a DownloadThread and waits until its completion handler has set done. The handler writes
// to this function's locals by reference, so the wait has to come before the return. The body is
// held to kReplyCap, which suits replies and small files.
Fetched fetch(const std::string& url, bool noCache = true) {
    test::app();
    Fetched out;
    bool done = false;
    auto b = std::make_unique<QBuffer>();
    b->open(QIODevice::WriteOnly);
    new DownloadThread(
        url, noCache,
        [&](DownloadThread* t) {
            // The handler takes the buffer over from the thread and frees it on leaving, so the
            // body has to be copied out before that. The cast holds because the stream handed in
            // below is a QBuffer.
            std::unique_ptr<QIODevice> s = t->takeStream();
            out.status = t->Status();
            out.body = static_cast<QBuffer*>(s.get())->data().toStdString();
            done = true;
        },
        nullptr, std::move(b), kReplyCap);
    EXPECT_TRUE(test::waitFor([&] { return done; }));
    return out;
}

// Runs each test against a service started by ServiceFixture, with the client's host table pointed
// at it. The table is shared by the whole process, so SetUp and TearDown have to change it as a
// pair.
class OnlineClientTest : public ServiceFixture {
protected:
    void SetUp() override {
        // The base goes first, because the address below needs the port of the running service.
        // The user service and the three file servers are all given that one address, so page and
        // file requests both end there.
        ServiceFixture::SetUp();
        ServiceHosts h;
        h.userService = "127.0.0.1:" + std::to_string(port);
        h.fileServers = {h.userService, h.userService, h.userService};
        setServiceHosts(h);
        setTransferCacheDir({});
    }
    void TearDown() override {
        // Puts the default hosts back for tests outside this fixture. The slow-lookup probe test,
        // for one, reads the first file server from this table and would otherwise get the address
        // of a stopped service.
        setServiceHosts(ServiceHosts{});
        ServiceFixture::TearDown();
    }
    RequestContext ctx;
};

// ---- Sign-in ---------------------------------------------------------------------------

TEST(SignInChecks, MessagesInOrder) {
    // The name is checked before the password, and empty before bad characters. Name and password
    // travel in the query of the sign-in URL, so a name such as "li&x=1" would add a parameter of
    // its own and "p%26" would read as an escape. A null message means the input is accepted.
    struct Case {
        const char* name;
        const char* pass;
        const char* message;
    } cases[] = {
        {"", "x", "用户名不能为空。"},
        {"li wei", "x", "用户名含有非法字符。"},
        {"li&x=1", "x", "用户名含有非法字符。"},
        {"li", "", "密码不能为空。"},
        {"li", "pa ss", "密码含有非法字符。"},
        {"li", "p%26", "密码含有非法字符。"},
        {"a_b@c9Z", "Secret_1@", nullptr},
    };
    for (const Case& c : cases) {
        const char* m = signInInputError(c.name, c.pass);
        EXPECT_STREQ(m, c.message) << c.name;
    }
}

TEST(SignInReplyHandling, FailuresForgetTheSavedSignIn) {
    SignInRecord rec, saved;
    saved.signedInMark = kSignedInMark;
    saved.memberCode = "OLDCODE";
    // The transfer status outranks the body: this body says OK, but without a connection it must
    // not sign anyone in. The remembered OLDCODE goes too, leaving saved equal to a blank record.
    auto out = applySignInReply(rec, saved, true, tsNoConnection, "OK\r\nID=3\r\n");
    EXPECT_STREQ(out.message, "无法连接到网络。");
    EXPECT_FALSE(rec.signedIn());
    EXPECT_EQ(saved, SignInRecord{});
    // Here the transfer worked and the service refused, so the message differs from the one for a
    // lost connection.
    out = applySignInReply(rec, saved, true, tsDone, "FAIL\r\n");
    EXPECT_STREQ(out.message, "登录失败。");
    // The service's reason goes with it, in words the learner reads.
    EXPECT_EQ(out.reason, "用户名或密码不正确。");
    EXPECT_EQ(applySignInReply(rec, saved, true, tsDone, "LOCKED\r\n").reason,
              "登录失败的次数太多，该用户已被暂时锁定，请稍后再试。");
    // A first line that is no known code word is shown as the reason itself, converted from GBK to
    // UTF-8. The ID line after it is ignored, and an empty reply gives an empty reason.
    EXPECT_EQ(applySignInReply(rec, saved, true, tsDone, utf8ToGbkLossy("会员已过期\r\nID=3\r\n")).reason, "会员已过期");
    EXPECT_EQ(applySignInReply(rec, saved, true, tsDone, "").reason, "");
    // The code word is matched without regard to case or to the blanks around it.
    EXPECT_EQ(signInRefusalReason("  fail \t"), "用户名或密码不正确。");
    // The third argument says whether to remember the sign-in. With false only rec is filled. The
    // lower-case "name=" shows that keys are matched without regard to case.
    out = applySignInReply(rec, saved, false, tsDone, "OK\r\nID=35\r\nCODE=ABCDEFGHIJKLMNOP\r\nname=li\r\n");
    EXPECT_STREQ(out.message, "登录成功。");
    EXPECT_TRUE(rec.signedIn());
    EXPECT_EQ(rec.memberId, 35);
    EXPECT_EQ(rec.memberName, "li");
    EXPECT_FALSE(saved.signedIn()) << "not remembered without the box";
    // With true, saved becomes a full copy of rec. Signing out afterwards has to blank both
    // records, or the remembered one would survive.
    applySignInReply(rec, saved, true, tsDone, "OK\r\nID=35\r\n");
    EXPECT_EQ(saved, rec);
    signOut(rec, saved);
    EXPECT_EQ(rec, SignInRecord{});
    EXPECT_EQ(saved, SignInRecord{});
}

TEST_F(OnlineClientTest, SignInAgainstTheService) {
    const service::Member m = addMember("li_wei", "Secret_123");
    SignInRecord rec, saved;
    Fetched f = fetch(signInUrl(ctx, "li_wei", "Secret_123"));
    auto out = applySignInReply(rec, saved, true, f.status, f.body);
    EXPECT_STREQ(out.message, "登录成功。");
    EXPECT_EQ(rec.memberId, m.id);
    // The code differs from one sign-in to the next, so it is put to the service's own check and
    // not compared with a fixed text.
    EXPECT_TRUE(service->accounts().check(m.id, rec.memberCode));  // the code this sign-in brought
    EXPECT_EQ(rec.memberName, "li_wei");
    EXPECT_EQ(saved, rec);
    // rec holds a good sign-in at this point. A failed password sign-in still clears it, unlike a
    // refused link, which leaves the records alone.
    f = fetch(signInUrl(ctx, "li_wei", "wrong_pass"));
    out = applySignInReply(rec, saved, true, f.status, f.body);
    EXPECT_STREQ(out.message, "登录失败。");
    EXPECT_FALSE(rec.signedIn());
    // Bad characters never reach the service.
    EXPECT_STREQ(signInInputError("li_wei", "Secret 123"), "密码含有非法字符。");
}

// The host and scheme of the link are free, but the path must start at the root with the sign-in
// script, so "/other/..." is refused. The token has 32 characters: substr(1) leaves 31 and fails
// by length, while substr(1) + "%" has 32 again and fails by its character. A following "&x=1" is
// cut off.
TEST(LinkSignIn, OnlyTheServicesSignInLinkWithAWellFormedTokenIsTaken) {
    const std::string token = "Ab3dEfGhIjKlMnOpQrStUvWxYz012345";
    struct Case {
        std::string link;
        bool taken;
    } cases[] = {
        {"zelk://school.example/zelk_ForProduct/zelk_LinkSignIn.asp?Token=" + token, true},
        {"http://127.0.0.1:8480/zelk_ForProduct/zelk_LinkSignIn.asp?Token=" + token, true},
        {"http://127.0.0.1:8480/zelk_ForProduct/zelk_LinkSignIn.asp?Token=" + token + "&x=1", true},
        {"http://127.0.0.1/lists/List0007.zelk", false},  // a book link: downloaded as before
        {"http://127.0.0.1/zelk_ForProduct/zelk_LinkSignIn.asp?Token=" + token.substr(1), false},
        {"http://127.0.0.1/zelk_ForProduct/zelk_LinkSignIn.asp?Token=" + token.substr(1) + "%", false},
        {"http://127.0.0.1/other/zelk_ForProduct/zelk_LinkSignIn.asp?Token=" + token, false},
        {"zelk_ForProduct/zelk_LinkSignIn.asp?Token=" + token, false},
    };
    for (const Case& c : cases) {
        // A refused link gives no value, which value_or turns into an empty text, so one
        // comparison serves both outcomes.
        auto got = linkSignInToken(c.link);
        EXPECT_EQ(got.value_or(""), c.taken ? token : "") << c.link;
    }
    // The exchange goes to our own service, whatever host the link named.
    EXPECT_EQ(linkSignInUrl(token).rfind(urlOfHost(serviceHosts().userService) + "/zelk_ForProduct/", 0), 0u);
}

// The service takes a link token once. The second exchange is refused, and both records must come
// out as they were, so that clicking an old link does not sign the learner out.
TEST_F(OnlineClientTest, ALinksTokenSignsInOnceAndARefusalKeepsTheSignIn) {
    const service::Member m = addMember("li_wei", "Secret_123");
    SignInRecord rec, saved;
    const std::string token = service->accounts().issueLinkToken(m.id);
    Fetched f = fetch(linkSignInUrl(token));
    auto out = applyLinkSignInReply(rec, saved, true, f.status, f.body);
    EXPECT_STREQ(out.message, "登录成功。");
    EXPECT_EQ(rec.memberId, m.id);
    EXPECT_TRUE(service->accounts().check(m.id, rec.memberCode));
    EXPECT_EQ(saved, rec);
    // Kept to compare with after the refusal. Checking signedIn() alone would miss a changed code
    // or name.
    const SignInRecord before = rec;
    f = fetch(linkSignInUrl(token));  // a second click on the same link
    out = applyLinkSignInReply(rec, saved, true, f.status, f.body);
    EXPECT_STREQ(out.message, "登录失败。");
    EXPECT_EQ(rec, before);
    EXPECT_EQ(saved, before);
}

// ---- Catalogue -------------------------------------------------------------------------

TEST(CatalogueMerge, GroupsInAnyOrderOnceAndParents) {
    CatalogueTrees t;
    // The sub-category comes before its parent: it stays on the top level.
    t.merge("<TypeID>5\r\n<TypeName>sub\r\n<ParentID>1\r\n<ParentID>0\r\n<TypeName>top\r\n<TypeID>1\r\n"
            "<TypeName>top\r\n<TypeID>1\r\n<ParentID>0\r\n"
            "<BookID>7\r\n<BookName>b\r\n<BookType>1\r\n<BookVersion>1\r\n<BookCurVersion>5.0006\r\n<BookInfoFile>http://h/List0007.zelk\r\n"
            "<BookID>8\r\n<BookName>lost\r\n<BookType>99\r\n<BookVersion>1\r\n<BookCurVersion>5.0006\r\n<BookInfoFile>http://h/x.zelk\r\n");
    // Of the five groups three become nodes: category 5, category 1 and book 7. The second group
    // for category 1 is a duplicate, and book 8 names category 99, which is not in the tree.
    // Fields may come in any order within a group, as the first two show.
    ASSERT_EQ(t.nodes().size(), 3u);
    EXPECT_EQ(t.nodes()[0].hiddenText, "5");
    EXPECT_EQ(t.nodes()[0].parent, -1);
    EXPECT_EQ(t.nodes()[1].hiddenText, "1");
    EXPECT_EQ(t.nodes()[2].hiddenText, "[7]http://h/List0007.zelk");
    EXPECT_EQ(t.nodes()[2].parent, 1);
    EXPECT_EQ(t.nodes()[2].visibleIcon, kIconBook);
    EXPECT_EQ(t.nodes()[1].visibleIcon, kIconOpen);
    t.select(2);
    auto o = t.open();
    EXPECT_EQ(o.kind, CatalogueTrees::Open::BookList);
    EXPECT_EQ(o.listFile, "List0007.zelk");
    EXPECT_EQ(o.bookId, "7");
}

// The first number decides the edition, the second the client version needed. With edition 1,
// 5.0006 is still usable and 5.0007 is not. Edition 2 is marked as another edition however low its
// second number is. Texts that are not numbers count as usable.
TEST(CatalogueMerge, BookIcons) {
    struct Case {
        const char* version;
        const char* cur;
        int icon;
    } cases[] = {{"1", "5.0006", kBookUsable}, {"1", "5.0007", kBookNeedsNewer}, {"2", "1.0", kBookOtherEdition},
                 {"x", "y", kBookUsable},      {"1", "5.0", kBookUsable}};
    for (const Case& c : cases) EXPECT_EQ(bookIconFor(c.version, c.cur), c.icon) << c.version << " " << c.cur;
}

TEST(CatalogueMerge, RefusesIdsThatAreNotNumbers) {
    CatalogueTrees t;
    t.merge("<TypeName>a<TypeID>1\r\n<TypeName>a\r\n<TypeID>1\r\n<ParentID>0\r\n"
            "<BookID>../../x\r\n<BookName>b\r\n<BookType>1\r\n<BookVersion>1\r\n<BookCurVersion>5\r\n<BookInfoFile>http://h/a.zelk\r\n");
    // Node 0 is the category and node 1 the book. merge() keeps a book with a malformed ID, and
    // the refusal comes only from open(), so code that reads nodes() directly has to expect such
    // IDs.
    ASSERT_EQ(t.nodes().size(), 2u);
    t.select(1);
    EXPECT_EQ(t.open().kind, CatalogueTrees::Open::Refused);
}

TEST_F(OnlineClientTest, CatalogueOfThreeLevels) {
    CatalogueTrees t;
    Fetched f = fetch(catalogueUrl(ctx, "-1"), false);
    ASSERT_EQ(f.status, tsDone);
    t.merge(f.body);
    // 英语 > 初级 > 口语 with three books; 网络课程 with its web book (opened later).
    auto find = [&](const std::string& utf8) {
        // Node texts are GBK while the literals here are UTF-8, so the wanted name is converted
        // before comparing. The result is the index of the first match, or -1, which callers must
        // rule out before using it as an index.
        for (std::size_t i = 0; i < t.nodes().size(); ++i)
            if (t.nodes()[i].visibleText == utf8ToGbkLossy(utf8)) return static_cast<int>(i);
        return -1;
    };
    const int spoken = find("口语");
    ASSERT_GE(spoken, 0);
    // Depth counts from 0 at the top level: 英语 is 0, 初级 is 1 and 口语 is 2.
    EXPECT_EQ(t.depth(spoken), 2);
    // A category without children is filled when it is opened.
    t.select(spoken);
    auto level = t.open();
    ASSERT_EQ(level.kind, CatalogueTrees::Open::Level);
    EXPECT_EQ(level.typeId, "12");
    // open() only names the level to load; fetching and merging it is up to the caller. The index
    // in spoken is used again after this merge, so merge() has to append nodes and leave earlier
    // ones in place.
    t.merge(fetch(catalogueUrl(ctx, level.typeId), false).body);
    const int daily = find("日常对话"), other = find("新版"), newer = find("新客户端");
    ASSERT_GE(daily, 0);
    ASSERT_GE(other, 0);
    ASSERT_GE(newer, 0);
    EXPECT_EQ(t.nodes()[static_cast<std::size_t>(daily)].parent, spoken);
    EXPECT_EQ(t.nodes()[static_cast<std::size_t>(other)].hiddenIcon, kBookOtherEdition);
    EXPECT_EQ(t.nodes()[static_cast<std::size_t>(newer)].hiddenIcon, kBookNeedsNewer);
    t.select(other);
    EXPECT_EQ(t.open().kind, CatalogueTrees::Open::OtherEdition);
    t.select(newer);
    EXPECT_EQ(t.open().kind, CatalogueTrees::Open::NeedsNewer);
    // A second load of the same level adds nothing.
    const std::size_t n = t.nodes().size();
    t.merge(f.body);
    EXPECT_EQ(t.nodes().size(), n);
    // The web course opens its level, whose book is a web page.
    const int web = find("网络课程");
    ASSERT_GE(web, 0);
    t.select(web);
    // A level that already has children needs no loading, so it is fetched only when the first
    // reply did not bring it.
    if (!t.hasChildren(web)) {
        auto o = t.open();
        ASSERT_EQ(o.kind, CatalogueTrees::Open::Level);
        Fetched g = fetch(catalogueUrl(ctx, o.typeId), false);
        t.merge(g.body);
    }
    const int webBook = find("网页书");
    ASSERT_GE(webBook, 0);
    t.select(webBook);
    EXPECT_EQ(t.open().kind, CatalogueTrees::Open::WebBook);
    // The book list of 日常对话 into Temp/List0007.zelk.
    t.select(daily);
    auto o = t.open();
    ASSERT_EQ(o.kind, CatalogueTrees::Open::BookList);
    Fetched list = fetch(bookListUrl(ctx, o.url, o.bookId), false);
    EXPECT_EQ(list.status, tsDone);
    EXPECT_EQ(list.body, listBytes);
}

// ---- Download queue ---------------------------------------------------------------------

TEST(DownloadQueueRules, TickedRowsOneAfterAnother) {
    std::vector<BookListRow> rows(4);
    BookList list;
    LessonLibrary lib;
    // Lessons 100 to 103 are set up with row 1 unticked. The last row then gets a name that would
    // lead out of the download folder, so only 100 and 102 may be queued.
    for (int i = 0; i < 4; ++i) {
        rows[static_cast<std::size_t>(i)].lessonId = 100 + i;
        rows[static_cast<std::size_t>(i)].fileName = "L" + std::to_string(i) + ".zelk";
        rows[static_cast<std::size_t>(i)].marked = i != 1;
    }
    rows[3].fileName = "../evil.zelk";
    DownloadQueue q;
    EXPECT_EQ(q.fill(rows, list, lib, "[x]http://h/m/"), DownloadQueue::Fill::Started);
    EXPECT_EQ(q.WaitingCount, 2) << "row 2 unticked, row 4 refused";
    // While a run is under way a second fill is turned away and the queue stays as it was: the
    // next entry is still lesson 100.
    EXPECT_EQ(q.fill(rows, list, lib, ""), DownloadQueue::Fill::Busy);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.current().lessonId, 100);
    EXPECT_EQ(q.current().progress, 0);
    EXPECT_EQ(q.current().base, "http://h/m/");
    // The arguments are the total and what remains, not what arrived: (1000 - 250) / 1000 gives 75
    // percent.
    q.progress(1000, 250);
    EXPECT_EQ(q.current().progress, 75);
    // Asked after each arrival. It is false while lesson 102 still waits and true after the last
    // one, when it also sets WaitingCount to -1, the idle value that lets the next fill start.
    EXPECT_FALSE(q.idleAfterArrival());
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.current().lessonId, 102);
    EXPECT_TRUE(q.idleAfterArrival());
    EXPECT_EQ(q.WaitingCount, -1);
    for (auto& r : rows) r.marked = false;
    // A fill that finds nothing ticked must leave the queue idle, or later fills would be answered
    // with Busy.
    EXPECT_EQ(q.fill(rows, list, lib, ""), DownloadQueue::Fill::NothingTicked);
    EXPECT_EQ(q.WaitingCount, -1);
    // The package is stored under the listed name with only the last letter of the extension
    // changed.
    EXPECT_EQ(packageNameFor("DT0001a.zelk"), "DT0001a.zelq");
}

TEST_F(OnlineClientTest, CutLessonDownloadIsIncomplete) {
    // A peer that announces more than it sends.
    test::RawPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'x'), 0);
    test::app();
    const fs::path dir = root / "dl";
    fs::create_directories(dir);
    auto file = std::make_unique<QFile>(QString::fromStdString((dir / "L.zelq").string()));
    ASSERT_TRUE(file->open(QIODevice::WriteOnly));
    // Starts as tsDone, so the tsIncomplete expected below can only have been set by the handler.
    // The peer sends 1000 of the 100000 bytes it announces.
    TransferStatus status = tsDone;
    bool done = false;
    new DownloadThread(lessonAudioUrl("http://127.0.0.1:" + std::to_string(peer.port()) + "/m/", "L.zelk"), false,
                            [&](DownloadThread* t) {
                                t->takeStream().reset();
                                status = t->Status();
                                done = true;
                            },
                            nullptr, std::move(file));
    ASSERT_TRUE(test::waitFor([&] { return done; }));
    EXPECT_EQ(status, tsIncomplete);
}

// ---- Noise ------------------------------------------------------------------------------

TEST(NoiseLists, DefaultEntryAndFiltering) {
    // The process ID keeps test processes running side by side apart. A folder left by an earlier
    // run under the same ID is removed first, since the test needs the list file to be missing.
    const fs::path dir = fs::temp_directory_path() / ("zelk-noise-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // With no list file the default entry is returned and the file is written, so the next start
    // finds one.
    auto list = loadInstalledNoises(dir / "NoiseList.zelk");
    EXPECT_EQ(list, std::vector<std::string>{kDefaultNoiseEntry});
    EXPECT_TRUE(fileExists(dir / "NoiseList.zelk"));
    list.push_back("[Rain]rain.zelk");
    list.push_back("nolabel");
    dropUnlabelled(list);
    EXPECT_EQ(list.size(), 2u);
    // Rain is already installed, so it is not offered again, though the case and the folder of its
    // address differ. "bad" has no label and is dropped. "[Up]" is still offered, so whoever saves
    // an entry must first check that noiseFileNameOf gives a name.
    auto offered = offeredNoises("[RAIN]http://x/other/RAIN.ZELK\r\n[Cafe]http://x/cafe.zelk\r\nbad\r\n[Up]http://x/..", list);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0], "[Cafe]http://x/cafe.zelk");
    EXPECT_EQ(noiseFileNameOf(offered[0]), std::optional<std::string>("cafe.zelk"));
    EXPECT_EQ(noiseFileNameOf(offered[1]), std::nullopt) << "'..' never names a file";
    EXPECT_EQ(noiseFileNameOf("http://x/"), std::nullopt);
    fs::remove_all(dir);
}

TEST_F(OnlineClientTest, NoiseListAndDownload) {
    Fetched f = fetch(noiseListUrl(), false);
    ASSERT_EQ(f.status, tsDone);
    auto offered = offeredNoises(f.body, {kDefaultNoiseEntry});
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(LabelOf(offered[0]), "Rain");
    // The installed form keeps the label and reduces the address to its file name, while ValueOf
    // gives the full address for the download.
    EXPECT_EQ(installedEntryFor(offered[0]), "[Rain]rain.zelk");
    Fetched file = fetch(ValueOf(offered[0]), false);
    EXPECT_EQ(file.status, tsDone);
    EXPECT_EQ(file.body, noiseBytes);
}

// ---- Banner and probe -------------------------------------------------------------------

TEST(BannerRules, ReplyLengthsAndScrolling) {
    // The count is read from the last four characters of the reply. "1234" followed by twelve
    // blanks therefore gives 0 and an empty line, and a reply of five characters gives -1. Text
    // ahead of the count becomes a banner only in a long enough reply: 27 characters here, but not
    // 21.
    struct Case {
        std::string reply;
        int count;
        bool banner;
        const char* line;
    } cases[] = {
        {std::string(12, ' ') + "1234", 1234, false, "您是今天zelk的第 1234 位使用者"},
        {"short" + std::string(12, ' ') + "1234", 1234, false, "您是今天zelk的第 1234 位使用者"},
        {"Hello world" + std::string(12, ' ') + "  12", 12, true, "您是今天zelk的第 12 位使用者"},
        {"12345", -1, false, "您未联接网络"},
        {"1234" + std::string(12, ' '), 0, false, ""},
    };
    for (const Case& c : cases) {
        BannerState b;
        // True means the transfer succeeded, not that the reply made sense: the five-character
        // reply also returns true and leaves the count at -1.
        EXPECT_TRUE(b.arrive(tsDone, c.reply));
        EXPECT_EQ(b.VisitorCount, c.count) << c.reply;
        EXPECT_EQ(!b.BannerText.empty(), c.banner) << c.reply;
        EXPECT_EQ(b.visitorLine(), c.line) << c.reply;
    }
    BannerState b;
    EXPECT_FALSE(b.arrive(tsNoConnection, ""));
    EXPECT_EQ(b.VisitorCount, -1);
    b.BannerText = "x";
    // Each tick moves the text 5 to the left from 500. After 170 ticks it stands at -350, still in
    // range for a text 300 wide. Tick 171 brings -355, and afterPaint sets it back to 500.
    for (int i = 0; i < 171; ++i) {
        b.tick();
        b.afterPaint(300);
    }
    EXPECT_EQ(b.BannerOffset, 500) << "reset at -355";
    b.tick();
    EXPECT_EQ(b.BannerOffset, 495);
}

TEST_F(OnlineClientTest, BannerWithAndWithoutMessage) {
    Fetched f = fetch(bannerUrl(ctx, "0"), false);
    ASSERT_EQ(f.status, tsDone);
    BannerState b;
    b.arrive(f.status, f.body);
    EXPECT_EQ(b.VisitorCount, 1);
    EXPECT_EQ(gbkToUtf8(b.BannerText), "欢迎使用 zelk 服务");
    service->stop();
    service.reset();
    // The options are read when the service is built, so the banner is emptied first and a new
    // service made from the same options. The visitor count goes on to 2, so it outlives the
    // service object.
    options.banner = "";
    service = std::make_unique<service::ZelkService>(options);
    std::string error;
    ASSERT_TRUE(service->open(&error)) << error;
    port = service->start();
    ServiceHosts h;
    h.userService = "127.0.0.1:" + std::to_string(port);
    // The new service may listen on another port, so the host table has to be set again before the
    // next URL is built.
    setServiceHosts(h);
    f = fetch(bannerUrl(ctx, "0"), false);
    BannerState c;
    c.arrive(f.status, f.body);
    EXPECT_EQ(c.VisitorCount, 2);
    EXPECT_TRUE(c.BannerText.empty());
}

TEST(ServerProbeRules, SixTicksAndTheFirstOfEqualTimes) {
    std::vector<std::string> asked;
    ServerProbe p([&](const std::string& host, int timeout) -> std::optional<EchoReply> {
        asked.push_back(host);
        EXPECT_EQ(timeout, 1000);
        return EchoReply{32, asked.size() == 1 ? 40 : 40};
    });
    // Server 1 is already the chosen one. All echoes take 40, and an equal time does not replace
    // the best so far, so it stays chosen.
    std::string fastest = builtInFileServerLine(1);
    int ticks = 0;
    while (p.tick(fastest)) {
        ++ticks;
        // Waiting here lets the echo finish before the next tick, so the hosts are noted one after
        // another.
        ASSERT_TRUE(p.waitForEchoes(10000));
    }
    // The tick that returns false ends the loop uncounted, hence the + 1.
    EXPECT_EQ(ticks + 1, 6);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(fastest, builtInFileServerLine(1));
    EXPECT_EQ(p.BestPingTime, 40);
}

TEST(ServerProbeRules, ASlowNameLookupNeverHoldsTheTick) {
    // Server 1's echo hangs (a name server that does not answer) until
    // released: every tick still returns at once, and the others' answers count.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = gate->get_future().share();
    // Echoes run on their own threads, so the counter is atomic. It is shared by value with the
    // probe function because the hung echo may still hold it after the test has returned.
    auto answered = std::make_shared<std::atomic<int>>(0);
    // A copy: the hung echo's thread outlives the test, the table may not.
    const std::string first = serviceHosts().fileServers[0];
    ServerProbe p([released, answered, first](const std::string& host, int) -> std::optional<EchoReply> {
        if (host == first) {
            released.wait();
            // An answer of 1 would beat the other servers' 30, so server 2 winning below shows
            // that this one was not counted.
            return EchoReply{32, 1};
        }
        ++*answered;
        return EchoReply{32, 30};
    });
    std::string fastest;
    // Three ticks are enough to ask all three servers. The loop below then waits up to about ten
    // seconds for the two that answer.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(p.tick(fastest));
    for (int i = 0; i < 10000 && *answered < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(*answered, 2);
    int ticks = 3;
    while (p.tick(fastest)) ++ticks;  // would hang here if an echo ran on this thread
    EXPECT_EQ(ticks + 1, 6);
    EXPECT_EQ(fastest, builtInFileServerLine(2));  // the first of the equal answers; server 1 never came
    // Lets the hung echo thread run to its end.
    gate->set_value();
}

TEST(ServerProbeRules, EchoOfLoopback) {
    // The loopback answers one of the echo forms (ICMP where allowed, else a TCP connect).
    test::RawPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 0);
    // The peer gives the TCP form a listening port to connect to, in case ICMP is not allowed to
    // this process.
    auto r = echoHost("127.0.0.1:" + std::to_string(peer.port()), 1000);
    ASSERT_TRUE(r.has_value());
    EXPECT_GT(r->bytes, 0);
    EXPECT_FALSE(echoHost("127.0.0.1:" + std::to_string(test::closedPort()), 300).has_value());
}

// ---- Upload -----------------------------------------------------------------------------

TEST(UploadTexts, NamesAndCompleteness) {
    SignInRecord li;
    li.memberName = "li";
    li.memberId = 35;
    li.memberCode = "ABCDEFGHIJKLMNOP";
    EXPECT_EQ(uploadFileName(li, 1201, 4), "li.1201_4.mp3");
    // The two dots in a row hold an empty field between the member's code and the lesson number.
    EXPECT_EQ(uploadContentType(li, 1201, 4), "li.35.ABCDEFGHIJKLMNOP..1201.4");
    EXPECT_EQ(uploadRowCaption(1, true), "");
    EXPECT_EQ(uploadRowCaption(2, true), "全曲跟唱");
    EXPECT_EQ(uploadRowCaption(3, true), "卡拉OK");
    std::vector<Sentence> s(3);
    for (auto& x : s) x.length = 100;
    std::vector<SentenceStudy> st(3);
    for (auto& x : st) x.firstRunEnglish = 1;
    // The row number picks the segment by index: row 2 stands for segments 3, 7 and 11. Row 1 with
    // the flag false is content with one take, segment 6 of the second sentence, but with the flag
    // true it is not. Row 2 needs a take for each sentence.
    st[0].segments = {1, 2, 3, 4};
    st[1].segments = {5, 6, 7, 8};
    st[2].segments = {9, 10, 11, 12};
    auto takes = [](std::set<int> have) { return [have](int seg) { return have.count(seg) > 0; }; };
    EXPECT_TRUE(uploadRowComplete(1, false, s, st, takes({6})));
    EXPECT_FALSE(uploadRowComplete(1, true, s, st, takes({6})));
    EXPECT_FALSE(uploadRowComplete(2, false, s, st, takes({3, 7})));
    EXPECT_TRUE(uploadRowComplete(2, false, s, st, takes({3, 7, 11})));
    // A sentence of length 0 is not asked for, so the missing take of segment 11 no longer
    // matters.
    s[2].length = 0;
    EXPECT_TRUE(uploadRowComplete(2, false, s, st, takes({3, 7})));
}

}  // namespace
}  // namespace zelk
