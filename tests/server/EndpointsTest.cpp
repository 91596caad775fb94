// The client's endpoints through a real HTTP client: each reply's bytes as
// the client reads them.
#include "ServiceFixture.h"
#include "common/Gbk.h"

namespace zelk::service::test {
namespace {

// Sends the requests of the desktop client and the browser to a running service and compares
// status, headers and body, often byte for byte. Most tests add members through the fixture, make
// a request and then look into accounts() or database() to see whether the effect matches the
// reply. Expected Chinese text is converted with gbk() because the replies carry that encoding.
// Settings and the clock belong to the fixture: tests read limits from options.policy and move now
// to let time pass.
class Endpoints : public ServiceFixture {};

// Nothing is escaped here, so callers write percent escapes themselves, such as %20 for a space.
// The fixed parameters after the password mimic a full client request.
std::string signInPath(const std::string& name, const std::string& pass) {
    return "/zelk_ForProduct/zelk_Check_LogIn.asp?MemberName=" + name + "&MemberPass=" + pass +
           "&CurProductID=7&DefaultProductID=1&VersionID=1&CurVersion=5.000600&associationID=0000";
}

TEST_F(Endpoints, SignInRepliesOkWithIdCodeAndName) {
    Member li = addMember("li", "secret_1");
    auto res = client().Get(signInPath("li", "secret_1"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // The length depends on the digits of the id. For id 1 the head is 4 + 6 + 5 = 15 bytes, so
    // the code starts at offset 15.
    const std::string head = "OK\r\nID=" + std::to_string(li.id) + "\r\nCODE=";
    ASSERT_EQ(res->body.substr(0, head.size()), head);
    const std::string code = res->body.substr(head.size(), 16);
    // Comparing the whole rest fixes the code's length at 16 and rules out extra bytes after the
    // name line.
    EXPECT_EQ(res->body.substr(head.size() + 16), "\r\nNAME=li\r\n");
    EXPECT_TRUE(isMemberCodeText(code));
    EXPECT_NE(code, li.code);  // each sign-in brings a new code; the earlier one stays valid
    EXPECT_TRUE(service->accounts().check(li.id, code));
    EXPECT_TRUE(service->accounts().check(li.id, li.code));
    // The body holds a live code, so caches must not keep it.
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");

    // The code is the member's own random credential, not a function of the password.
    Member wang = addMember("wang", "secret_1");
    EXPECT_NE(wang.code, li.code);
    EXPECT_NE(wang.id, li.id);
}

TEST_F(Endpoints, SignInRefusals) {
    addMember("li", "secret_1");
    // The server sees the decoded values: "li%20x" arrives as "li x" and "secret%271" as
    // "secret'1".
    const char* cases[][2] = {
        {"li", "wrong_pw"},          // wrong password
        {"nobody", "secret_1"},      // unknown name
        {"li", ""},                  // empty password
        {"", "secret_1"},            // empty name
        {"li%20x", "secret_1"},      // a character the client never sends
        {"li", "secret%271"},        // quote in the password
        {"li'--", "secret_1"},       // SQL in the name
    };
    // Several rows use the name li, and failures count towards its lock. Further rows for that
    // name could reach maxFailures and make the sign-in after the loop fail.
    for (auto& c : cases) {
        auto res = client().Get(signInPath(c[0], c[1]));
        ASSERT_TRUE(res) << c[0];
        EXPECT_NE(res->body.substr(0, 2), "OK") << c[0] << " / " << c[1];
    }
    // Names compare without case, as registration does.
    auto res = client().Get(signInPath("LI", "secret_1"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body.substr(0, 4), "OK\r\n");
}

TEST_F(Endpoints, RepeatedFailuresLockTheNameForAWhile) {
    addMember("li", "secret_1");
    addMember("wang", "secret_2");
    // The failure that reaches the limit is still answered with FAIL; the lock shows from the next
    // request on.
    for (int i = 0; i < options.policy.maxFailures; ++i) {
        auto res = client().Get(signInPath("li", "guess" + std::to_string(i) + "x"));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->body, "FAIL\r\n");
    }
    auto locked = client().Get(signInPath("li", "secret_1"));
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->body, "LOCKED\r\n");  // even the right password waits
    // The lock belongs to the name: another member signs in from the same test client meanwhile.
    auto other = client().Get(signInPath("wang", "secret_2"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->body.substr(0, 4), "OK\r\n");
    // Moves the clock by exactly the window, so this also tests the boundary: the lock must be
    // over at that second, not one later.
    now += options.policy.windowSeconds;
    auto later = client().Get(signInPath("li", "secret_1"));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->body.substr(0, 4), "OK\r\n");
}

TEST_F(Endpoints, PasswordsAreStoredSaltedAndSlow) {
    addMember("li", "secret_1");
    addMember("wang", "secret_1");
    auto a = service->database().memberByName("li");
    auto b = service->database().memberByName("wang");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->salt.size(), 16u);
    EXPECT_NE(a->salt, b->salt);
    EXPECT_NE(a->hash, b->hash);  // same password, different salt
    // Salt and iteration count are stored with the member, so the row alone is enough to recompute
    // the hash from the password.
    EXPECT_EQ(a->hash, passwordHash("secret_1", a->salt, a->iterations));
    EXPECT_EQ(a->hash.find("secret_1"), std::string::npos);
    if (!onPostgres()) {
        EXPECT_EQ(service->database().journalMode(), "wal");
    }
}

// The service's sessions are picked out by their application_name, which equals the test's schema,
// so other users of the database server keep theirs.
TEST_F(Endpoints, ALostDatabaseConnectionIsMadeAgain) {
    if (!onPostgres()) GTEST_SKIP() << "a database server's connections";
    Member li = addMember("li", "secret_1");
    // As a restarted server would: every connection of this service ends.
    ASSERT_EQ(postgresExec(postgresServer, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                           "WHERE application_name = '" + schema + "'"),
              "");
    // The very first call after the cut must already succeed; the caller does not retry.
    EXPECT_EQ(service->accounts().signIn("li", "secret_1", "10.0.0.1").outcome, SignInOutcome::Ok);
    EXPECT_TRUE(service->accounts().check(li.id, li.code));
}

TEST_F(Endpoints, RegistrationPageCreatesMembers) {
    auto form = client().Get("/zelk_ForProduct/New_register.asp");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 200);
    EXPECT_NE(form->body.find("name=\"MemberName\""), std::string::npos);

    // Sends the two password fields separately so that a mismatch can be tested.
    auto post = [&](const std::string& name, const std::string& p1, const std::string& p2) {
        return postForm("/zelk_ForProduct/New_register.asp",
                        {{"MemberName", name}, {"MemberPass", p1}, {"MemberPass2", p2}});
    };
    auto ok = post("zhang_3", "abc_123", "abc_123");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_TRUE(service->database().memberByName("zhang_3").has_value());

    // Each row breaks one rule and keeps the other fields acceptable, so a 400 can be traced to
    // that rule.
    struct Case {
        const char* name;
        const char* p1;
        const char* p2;
    } bad[] = {{"ZHANG_3", "abc_123", "abc_123"},  // taken, letter case aside
               {"li si", "abc_123", "abc_123"},    // space
               {"<b>x</b>", "abc_123", "abc_123"},
               {"abcdefghijklmnopqrstuvwxyz", "abc_123", "abc_123"},  // 26 characters
               {"li", "abc", "abc"},                                  // too short
               {"li", "abc_123", "abc_124"},                          // mismatch
               {"li", "abc 1234", "abc 1234"}};                       // a character sign-in could not send
    for (const Case& c : bad) {
        auto res = post(c.name, c.p1, c.p2);
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, 400) << c.name;
        // The refusal page must not repeat the submitted name as live markup.
        EXPECT_EQ(res->body.find("<b>x</b>"), std::string::npos);
    }
    // Three of the refused rows used this name, so a member stored in spite of a 400 would show up
    // here.
    EXPECT_FALSE(service->database().memberByName("li").has_value());
    // Closes the loop: what the web form stored must work with the client's sign-in request.
    auto res = client().Get(signInPath("zhang_3", "abc_123"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body.substr(0, 4), "OK\r\n");
}

TEST_F(Endpoints, CatalogueTopLevelCarriesEveryCategoryThatHasChildren) {
    auto res = client().Get("/zelk_ForProduct/zelk_ProductCategory.asp?TypeID=-1&DefaultProductID=1&VersionID=1"
                            "&CurVersion=5.000600");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // TypeID=-1 brings the nested levels in one reply, each parent before its children: 10, then
    // 11 under 10, then 12 under 11, and after that the next root, 1. The order is part of the
    // comparison.
    std::string expected = gbk("<TypeName>英语\r\n<TypeID>10\r\n<ParentID>0\r\n"
                               "<TypeName>初级\r\n<TypeID>11\r\n<ParentID>10\r\n"
                               "<TypeName>口语\r\n<TypeID>12\r\n<ParentID>11\r\n"
                               "<TypeName>网络课程\r\n<TypeID>1\r\n<ParentID>0\r\n");
    EXPECT_EQ(res->body, expected);
}

TEST_F(Endpoints, CatalogueLevelListsBooksWithEditionsAndClientVersions) {
    // The request's Host header is never written back: the listen address (or --public-url) is.
    httplib::Headers host{{"Host", "books.school.example:8480"}};
    auto res = client().Get("/zelk_ForProduct/zelk_ProductCategory.asp?TypeID=12&DefaultProductID=1&VersionID=1"
                            "&CurVersion=5.000600",
                            host);
    ASSERT_TRUE(res);
    std::string b = base() + "/lists/";
    // Book 9 asks for client version 5.0007 while the request says 5.0006, and it is listed all
    // the same: the reply states the needed version and does not filter by it. The URLs are plain
    // ASCII, so they can be joined outside gbk().
    std::string expected = gbk("<BookID>7\r\n<BookName>日常对话\r\n<BookType>12\r\n<BookVersion>1\r\n"
                               "<BookCurVersion>5.0006\r\n<BookInfoFile>") + b + "List0007.zelk\r\n" +
                           gbk("<BookID>8\r\n<BookName>新版\r\n<BookType>12\r\n<BookVersion>2\r\n"
                               "<BookCurVersion>5.0006\r\n<BookInfoFile>") + b + "List0008.zelk\r\n" +
                           gbk("<BookID>9\r\n<BookName>新客户端\r\n<BookType>12\r\n<BookVersion>1\r\n"
                               "<BookCurVersion>5.0007\r\n<BookInfoFile>") + b + "List0009.zelk\r\n";
    EXPECT_EQ(res->body, expected);

    // A web book has a page address where the others have a list file. The request also shows that
    // TypeID is enough without the version parameters.
    auto web = client().Get("/zelk_ForProduct/zelk_ProductCategory.asp?TypeID=1");
    ASSERT_TRUE(web);
    EXPECT_NE(web->body.find("<BookInfoFile>" + base() + "/zelk_ForProduct/WebBook0020.asp\r\n"), std::string::npos);
    // This test adds no member, and the page opens although the code in Content was never issued.
    auto page = client().Get("/zelk_ForProduct/WebBook0020.asp?Content=1,,AAAAAAAAAAAAAAAA&ProductID=1");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

TEST_F(Endpoints, CatalogueRefusesMalformedValues) {
    // -1 is the top level, but -2 is refused. 99999999999 is above 2147483647, the largest 32-bit
    // signed value. The last two rows have a good TypeID, so the other parameters are checked as
    // well.
    const char* queries[] = {"", "?TypeID=", "?TypeID=abc", "?TypeID=1%20OR%201=1", "?TypeID=-2",
                             "?TypeID=99999999999", "?TypeID=12&CurVersion=5.0x", "?TypeID=12&DefaultProductID=1;2"};
    for (const char* q : queries) {
        auto res = client().Get(std::string("/zelk_ForProduct/zelk_ProductCategory.asp") + q);
        ASSERT_TRUE(res) << q;
        EXPECT_EQ(res->status, 400) << q;
    }
    // A Host header that could break the reply's lines is not written back.
    auto res = client().Get("/zelk_ForProduct/zelk_ProductCategory.asp?TypeID=12", {{"Host", "evil\">x"}});
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find("<BookInfoFile>" + base() + "/"), std::string::npos);
}

TEST_F(Endpoints, FilesArriveWhole) {
    // Points at the fixture's own bytes, so each reply is compared with the content put there and
    // not with a copy.
    struct Case {
        std::string path;
        const std::string* bytes;
    } cases[] = {
        {"/zelk_ForProduct/zelkBookList/List0007.zelk?ListID=7&DefaultProductID=1&VersionID=1&CurVersion=5.000600",
         &listBytes},
        {"/lists/List0007.zelk", &listBytes},
        {"/zelk_ForProduct/zelkMediaFile/L0101.zelk", &packageBytes},
        {"/lessons/L0101.zelk", &packageBytes},
        {"/zelk_ForProduct/zelkMediaFile/l0101.ZELK", &packageBytes},  // names as a case-blind client spells them
        {"/zelk_ForProduct/zelkWordFile/Word0007.zelk", &wordBytes},
        {"/zelk_ForProduct/zelkNoiseFile/rain.zelk", &noiseBytes},
    };
    for (const Case& c : cases) {
        auto res = client().Get(c.path);
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, 200) << c.path;
        EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(c.bytes->size())) << c.path;
        // EXPECT_TRUE on the comparison, not EXPECT_EQ, keeps a mismatch from printing the binary
        // contents.
        EXPECT_TRUE(res->body == *c.bytes) << c.path;
    }
    auto missing = client().Get("/zelk_ForProduct/zelkMediaFile/L9999.zelk");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST_F(Endpoints, PathTraversalIsRefused) {
    std::error_code ec;
    // With ec given, a system that refuses symbolic links does not throw; the link.zelk row then
    // asks for a file that does not exist, which must not give 200 either.
    fs::create_symlink(root / "secret.txt", content / "lessons" / "link.zelk", ec);
    fs::create_directories(content / "lessons" / "sub");
    // A real file inside the served folder, but one level down: names with a separator must fail
    // even when they stay within the tree.
    put(content / "lessons" / "sub" / "x.zelk", "x");
    // %2f and %5c decode to a slash and a backslash, so a check of the raw path alone would miss
    // them. %00 decodes to a zero byte: read as a C string, that name would end at L0101.zelk, a
    // file that exists.
    const char* paths[] = {
        "/zelk_ForProduct/zelkMediaFile/../../secret.txt",
        "/zelk_ForProduct/zelkMediaFile/..%2f..%2fsecret.txt",
        "/zelk_ForProduct/zelkMediaFile/%2e%2e%2f%2e%2e%2fsecret.txt",
        "/zelk_ForProduct/zelkMediaFile/..%5c..%5csecret.txt",
        "/zelk_ForProduct/zelkMediaFile/..",
        "/zelk_ForProduct/zelkMediaFile/.",
        "/zelk_ForProduct/zelkMediaFile/sub",
        "/zelk_ForProduct/zelkMediaFile/sub%2fx.zelk",
        "/zelk_ForProduct/zelkMediaFile/%2fetc%2fpasswd",
        "/zelk_ForProduct/zelkMediaFile/L0101.zelk%00.txt",
        "/zelk_ForProduct/zelkMediaFile/link.zelk",
        "/lessons/..%2fcatalogue.json",
        "/zelk_ForProduct/zelkBookList/..%2f..%2fdb%2fservice.db",
        "/zelk_ForProduct/zelkWordFile/..%2flists%2fList0007.zelk",
        "/zelk_ForProduct/zelkNoiseFile/NoiseList.txt%2f..%2f..%2fcatalogue.json",
    };
    for (const char* p : paths) {
        auto res = client().Get(p);
        ASSERT_TRUE(res) << p;
        // Accepts every status but 200. A 400 is mapped to 404 and passes; a 200 stays 200 and
        // fails.
        EXPECT_EQ(res->status == 200 ? res->status : 404, 404) << p;
        EXPECT_EQ(res->body.find("outside"), std::string::npos) << p;
        // One row steps from the word folder over to the lists; if that worked, the body would be
        // exactly these bytes.
        EXPECT_NE(res->body, listBytes) << p;
    }
}

TEST_F(Endpoints, NoiseListGivesFullUrlsOfServableFilesOnly) {
    auto res = client().Get("/zelk_ForProduct/zelk_NoiseFiles.asp?CurVersion=5.000600");
    ASSERT_TRUE(res);
    // The whole body is compared, so one more entry in the list would fail the test.
    EXPECT_EQ(res->body, "[Rain]" + base() + "/noise/rain.zelk\r\n");
}

TEST_F(Endpoints, BannerIsMessageThenSixteenByteVisitorCountOfTheDay) {
    auto path = "/zelk_ForProduct/zelk_ProductsAdImg.asp?date=45000.5&MainProductID=1&VersionID=1"
                "&CurVersion=5.000600&associationID=0000";
    std::string message = gbk("欢迎使用 zelk 服务");
    // Each request counts as a visit, even from the same client. The count is right-aligned in 16
    // bytes; going beyond 9 visits would need 14 spaces, not 15.
    for (int visit = 1; visit <= 3; ++visit) {
        auto res = client().Get(path);
        ASSERT_TRUE(res);
        // The size is in GBK bytes: 8 for the first four characters, 6 for " zelk " and 4 for the
        // last two make 18, so the reply has 34. It is asserted first because substr throws when
        // the start lies past the end.
        ASSERT_EQ(res->body.size(), message.size() + 16);
        EXPECT_EQ(res->body.substr(0, message.size()), message);
        EXPECT_EQ(res->body.substr(message.size()), std::string(15, ' ') + std::to_string(visit));
    }
    // A full day of seconds reaches the next date whatever the time of day was.
    now += 86400;  // a new day starts the count again
    auto res = client().Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body.substr(res->body.size() - 16), std::string(15, ' ') + "1");
    // The date of a client without ad.jpg is its time text for zero hours.
    auto noFile = client().Get("/zelk_ForProduct/zelk_ProductsAdImg.asp?date=0:00:00&MainProductID=0");
    ASSERT_TRUE(noFile);
    EXPECT_EQ(noFile->status, 200);
}

class NoBanner : public ServiceFixture {
    void configure(ServiceOptions& o) override { o.banner = ""; }
};

// The reply is then the same 16-byte field that ends the longer one, so a reader taking the last
// 16 bytes needs no special case.
TEST_F(NoBanner, ReplyIsTheCountAlone) {
    auto res = client().Get("/zelk_ForProduct/zelk_ProductsAdImg.asp?date=0&MainProductID=0");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, std::string(15, ' ') + "1");
}

TEST_F(Endpoints, PagesForTheBrowser) {
    const char* pages[] = {"/", "/ClientQuest/Help.asp?MainProductID=1", "/zelk_ForProduct/Word_exercise.asp",
                           "/zelk_ForProduct/zelk_Product_Reinstall.asp?ListID=8&VersionID=1"};
    for (const char* p : pages) {
        auto res = client().Get(p);
        ASSERT_TRUE(res) << p;
        // Searches for the tag without its closing bracket, so attributes on it do not matter.
        EXPECT_EQ(res->status, 200) << p;
        EXPECT_NE(res->body.find("<html"), std::string::npos) << p;
    }
    auto bad = client().Get("/zelk_ForProduct/zelk_Product_Reinstall.asp?ListID=x&VersionID=1");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
}

TEST_F(Endpoints, AccountPageNeedsTheMembersCode) {
    Member li = addMember("li", "secret_1");
    // Content is the id, an empty middle field and the code, separated by commas.
    auto res = client().Get("/zelk_ForProduct/Current_UserCenter.asp?Content=" + std::to_string(li.id) + ",," +
                            li.code + "&ProductID=1");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("<td>li</td>"), std::string::npos);
    EXPECT_NE(res->get_header_value("Set-Cookie").find("HttpOnly"), std::string::npos);

    std::string wrong = li.code;
    // Swaps the first character for another letter, so the code keeps a valid form and must be
    // refused for not matching.
    wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
    // In order: a wrong code, the right code under another id, a filled middle field, an empty
    // value and no query at all.
    const std::string refused[] = {"?Content=" + std::to_string(li.id) + ",," + wrong,
                                   "?Content=" + std::to_string(li.id + 1) + ",," + li.code,
                                   "?Content=" + std::to_string(li.id) + ",x," + li.code, "?Content=", ""};
    for (const std::string& q : refused) {
        auto r = client().Get("/zelk_ForProduct/Current_UserCenter.asp" + q);
        ASSERT_TRUE(r) << q;
        EXPECT_EQ(r->status, 403) << q;
        EXPECT_EQ(r->body.find("<td>li</td>"), std::string::npos) << q;
    }
}

TEST_F(Endpoints, WebSignInSetsTheCookieAndOnlyRedirectsHome) {
    addMember("li", "secret_1");
    auto res = postForm("/zelk_ForProduct/Web_LogIn.asp",
                        {{"MemberName", "li"}, {"MemberPass", "secret_1"}, {"next", "http://evil.example/"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 303);
    // The posted "next" value has no say in the target; the redirect goes to a fixed local path.
    EXPECT_EQ(res->get_header_value("Location"), "/zelk_ForProduct/Current_UserCenter.asp");
    std::string cookie = res->get_header_value("Set-Cookie");
    cookie = cookie.substr(0, cookie.find(';'));
    EXPECT_EQ(cookie.rfind("zelk_member=", 0), 0u);
    // The cookie alone must open a member page, with no id or code in the address.
    auto page = client().Get("/zelk_ForProduct/View_UserUpload.asp?MainProductID=7&ProductID=1", {{"Cookie", cookie}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);

    auto refused = postForm("/zelk_ForProduct/Web_LogIn.asp", {{"MemberName", "li"}, {"MemberPass", "nope_nope"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(refused->get_header_value("Set-Cookie").find("zelk_member"), std::string::npos);
}

TEST_F(Endpoints, LogsNeverCarryPasswordsOrCodes) {
    service->stop();
    options.logRequests = true;
    // Logging is an option given at construction, so a new service is needed. The new object is
    // built before the old one is destroyed, which is why the old one is stopped first.
    service = std::make_unique<ZelkService>(options);
    std::string error;
    ASSERT_TRUE(service->open(&error)) << error;
    // The restarted service may listen on another port, and later requests must go to that one.
    port = service->start();
    Member li = addMember("li", "secret_1");
    ::testing::internal::CaptureStderr();
    client().Get(signInPath("li", "secret_1"));
    client().Get("/zelk_ForProduct/Current_UserCenter.asp?Content=" + std::to_string(li.id) + ",," + li.code);
    service->stop();  // the logger runs after the reply is sent
    std::string log = ::testing::internal::GetCapturedStderr();
    // Shows that requests were logged at all; on an empty log the two checks below would pass
    // without proving anything. Both requests carried their secrets in the query string.
    EXPECT_NE(log.find("/zelk_ForProduct/zelk_Check_LogIn.asp"), std::string::npos);
    EXPECT_EQ(log.find("secret_1"), std::string::npos);
    EXPECT_EQ(log.find(li.code), std::string::npos);
}

}  // namespace
}  // namespace zelk::service::test
