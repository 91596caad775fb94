// Member codes kept as hashes, a new one at each sign-in, all ended by the
// web sign-out, a new password and the administrator; the web forms' tokens,
// the pages' headers and cookies.
#include <sqlite3.h>

#include <sstream>

#include "Admin.h"
#include "ServiceFixture.h"

namespace zelk::service::test {
namespace {

// Runs a live service and checks how member codes are issued, matched and ended, over HTTP as well
// as through its accounts and database objects. A code enters a test from addMember, from the
// sign-in reply or from issueCode, and accounts().check then tells whether it still counts for a
// given member id. The tests on stored data stop the service before they look at its files, and
// the administrator test changes the database beside the running service. Time comes from the
// fixture's now, which a test moves by hand.
class Codes : public ServiceFixture {
protected:
    // Returns the 16 characters after "CODE=", or an empty string when there is no reply or no
    // code in it. Name and password go into the query unescaped, so callers must pass URL-safe
    // text.
    std::string signInCode(const std::string& name, const std::string& pass) {
        auto res = client().Get("/zelk_ForProduct/zelk_Check_LogIn.asp?MemberName=" + name + "&MemberPass=" + pass);
        if (!res) return {};
        auto at = res->body.find("CODE=");
        return at == std::string::npos ? std::string() : res->body.substr(at + 5, 16);
    }
    // A file that cannot be read counts as empty, so an absent -wal file adds nothing to the
    // search.
    std::string fileBytes(const fs::path& p) {
        auto b = readFile(p, 1u << 30);
        return b ? std::string(b->begin(), b->end()) : std::string();
    }
};

TEST_F(Codes, OnlyHashesOfCodesAreStored) {
    if (onPostgres()) GTEST_SKIP() << "reads the SQLite file";
    Member li = addMember("li", "secret_1");
    std::string second = signInCode("li", "secret_1");
    ASSERT_TRUE(isMemberCodeText(second));
    service->stop();
    // In write-ahead mode, rows may still sit in the -wal file and not yet in the main one, so
    // both are searched.
    std::string stored = fileBytes(root / "db" / "service.db") + fileBytes(root / "db" / "service.db-wal");
    EXPECT_EQ(stored.find(li.code), std::string::npos);
    EXPECT_EQ(stored.find(second), std::string::npos);
    // Finding the hash shows that the right bytes were read; without this, the two checks above
    // would also pass on empty input.
    EXPECT_NE(stored.find(codeHash(second)), std::string::npos);
}

TEST_F(Codes, ACodeInClearTextFromAnOlderDatabaseIsHashedAtOpen) {
    if (onPostgres()) GTEST_SKIP() << "older databases are SQLite files";
    Member li = addMember("li", "secret_1");
    service->stop();
    // The service object must be gone before the test edits the file through a connection of its
    // own.
    service.reset();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((root / "db" / "service.db").c_str(), &db), SQLITE_OK);
        // Leaves the single member with no hashed code and a clear one in the members table. The
        // UPDATE has no WHERE, which is enough for one member.
        ASSERT_EQ(sqlite3_exec(db, "DELETE FROM member_codes; UPDATE members SET code = 'OldCode123456789';", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        // Closed before the service opens the same file again, so that this connection holds
        // nothing there.
        sqlite3_close(db);
    }
    startService();
    EXPECT_TRUE(service->accounts().check(li.id, "OldCode123456789"));
    // The column is blank after opening, so the check above cannot have matched the clear text.
    EXPECT_EQ(service->database().memberById(li.id)->code, "");
}

TEST_F(Codes, EachSignInBringsANewCodeAndWebSignOutEndsThemAll) {
    Member li = addMember("li", "secret_1");
    Member wang = addMember("wang", "secret_2");
    std::string a = signInCode("li", "secret_1");
    std::string b = signInCode("li", "secret_1");
    EXPECT_NE(a, b);
    EXPECT_TRUE(service->accounts().check(li.id, a));
    EXPECT_TRUE(service->accounts().check(li.id, b));
    EXPECT_FALSE(service->accounts().check(wang.id, a));  // a code is one member's

    // The browser coming from the client's link gets a code of its own.
    auto page = client().Get("/zelk_ForProduct/Current_UserCenter.asp?Content=" + std::to_string(li.id) + ",," + a);
    ASSERT_TRUE(page);
    std::string cookie = page->get_header_value("Set-Cookie");
    // Keeps the name=value part before the first ';', which is the form a Cookie request header
    // takes.
    cookie = cookie.substr(0, cookie.find(';'));
    ASSERT_EQ(cookie.rfind("zelk_member=", 0), 0u);
    EXPECT_EQ(cookie.find(a), std::string::npos);

    auto out = postForm("/zelk_ForProduct/Web_LogOut.asp", {}, cookie);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->status, 303);
    // The request carried only the browser's cookie, yet the codes from addMember and both client
    // sign-ins end with it.
    for (const std::string& code : {a, b, li.code}) EXPECT_FALSE(service->accounts().check(li.id, code)) << code;
    EXPECT_TRUE(service->accounts().check(wang.id, wang.code));
    // The browser's own code must be dead too, so its old cookie no longer opens a member page.
    auto after = client().Get("/zelk_ForProduct/View_UserUpload.asp", {{"Cookie", cookie}});
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 403);
}

TEST_F(Codes, OnlyTheNewestCodesOfAHolderStay) {
    Member li = addMember("li", "secret_1");
    std::vector<std::string> codes{li.code};
    for (int i = 0; i < options.policy.codesPerHolder; ++i) {
        // Each code gets a later time than the one before, which makes "oldest" well defined.
        now += 1;
        codes.push_back(service->accounts().issueCode(li.id, CodeHolder::Client));
    }
    // The list holds one code more than the limit. With a limit of 3 there are 4 codes: index 0
    // must fail and 1 to 3 must pass.
    EXPECT_FALSE(service->accounts().check(li.id, codes.front()));  // the oldest went
    for (std::size_t i = 1; i < codes.size(); ++i) EXPECT_TRUE(service->accounts().check(li.id, codes[i])) << i;
}

TEST_F(Codes, AdministratorCommands) {
    Member li = addMember("li", "secret_1");
    addMember("wang", "secret_2");
    // Runs a command in-process on the service's database. Both output streams come back joined,
    // so a search for a code covers error text as well.
    auto run = [&](std::vector<std::string> args, const std::string& input = "") {
        std::istringstream in(input);
        std::ostringstream out, err;
        args.insert(args.begin(), {"--db", databaseArg()});
        int rc = runAdmin(args, in, out, err);
        return std::make_pair(rc, out.str() + err.str());
    };
    auto list = run({"list-members"});
    EXPECT_EQ(list.first, 0);
    EXPECT_NE(list.second.find(std::to_string(li.id) + "\tli\t"), std::string::npos) << list.second;
    EXPECT_NE(list.second.find("\twang\t"), std::string::npos);
    EXPECT_EQ(list.second.find(li.code), std::string::npos);

    // The new password is read from the input stream, not from the arguments. Exit codes in this
    // test: 0 for done, 1 for a command that could not be carried out, 2 for an unknown command.
    EXPECT_EQ(run({"reset-password", "li"}, "abc\n").first, 1);  // too short: nothing changes
    EXPECT_TRUE(service->accounts().check(li.id, li.code));
    auto reset = run({"reset-password", "li"}, "New_pass_9\n");
    EXPECT_EQ(reset.first, 0) << reset.second;
    // The service was not restarted, so it must notice a change made beside it in the database.
    EXPECT_FALSE(service->accounts().check(li.id, li.code));
    EXPECT_EQ(service->accounts().signIn("li", "secret_1", "10.0.0.1").outcome, SignInOutcome::Refused);
    SignInResult now_ = service->accounts().signIn("li", "New_pass_9", "10.0.0.1");
    ASSERT_EQ(now_.outcome, SignInOutcome::Ok);
    EXPECT_EQ(run({"revoke-codes", "li"}).first, 0);
    EXPECT_FALSE(service->accounts().check(li.id, now_.member.code));
    EXPECT_EQ(run({"revoke-codes", "nobody"}).first, 1);
    EXPECT_EQ(run({"drop-tables"}).first, 2);
}

TEST_F(Codes, FormsNeedTheirPagesToken) {
    addMember("li", "secret_1");
    // The fields are otherwise acceptable, including the right password for li, so a 403 here
    // points to the token.
    struct Case {
        const char* path;
        httplib::Params params;
    } cases[] = {
        {"/zelk_ForProduct/New_register.asp", {{"MemberName", "zhao"}, {"MemberPass", "abc_123"}, {"MemberPass2", "abc_123"}}},
        {"/zelk_ForProduct/Web_LogIn.asp", {{"MemberName", "li"}, {"MemberPass", "secret_1"}}},
        {"/zelk_ForProduct/Web_LogOut.asp", {}},
    };
    for (const Case& c : cases) {
        auto none = client().Post(c.path, c.params);  // another site's form: no token
        ASSERT_TRUE(none) << c.path;
        EXPECT_EQ(none->status, 403) << c.path;
        httplib::Params forged = c.params;
        forged.emplace("csrf", std::string(32, 'a'));
        // Cookie and form field both hold 32 characters but differ, so having both is not enough:
        // they must agree.
        auto wrong = client().Post(c.path, {{"Cookie", "zelk_csrf=" + std::string(32, 'b')}}, forged);
        ASSERT_TRUE(wrong) << c.path;
        EXPECT_EQ(wrong->status, 403) << c.path;
        EXPECT_EQ(wrong->get_header_value("Set-Cookie").find("zelk_member"), std::string::npos);
    }
    // The refusal has to come before registration writes anything.
    EXPECT_FALSE(service->database().memberByName("zhao"));
}

TEST_F(Codes, PagesCarryTheirSecurityHeaders) {
    // The last path is a member page asked for without a cookie, so the headers are expected on
    // that answer too.
    for (const char* path : {"/", "/zelk_ForProduct/New_register.asp", "/zelk_ForProduct/View_UserUpload.asp"}) {
        auto res = client().Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->get_header_value("X-Frame-Options"), "DENY") << path;
        EXPECT_NE(res->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos);
        EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << path;
        EXPECT_EQ(res->get_header_value("Referrer-Policy"), "no-referrer") << path;
    }
    auto form = client().Get("/zelk_ForProduct/New_register.asp");
    ASSERT_TRUE(form);
    std::string cookie = form->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
    EXPECT_EQ(cookie.find("Secure"), std::string::npos);  // plain http here
}

// The tests still talk plain HTTP to the service; only the configured public address says https.
class BehindHttps : public ServiceFixture {
    void configure(ServiceOptions& o) override { o.publicBase = "https://zelk.school.example"; }
};

TEST_F(BehindHttps, CookiesAreSecureAndRepliesNameThePublicAddress) {
    addMember("li", "secret_1");
    auto res = postForm("/zelk_ForProduct/Web_LogIn.asp", {{"MemberName", "li"}, {"MemberPass", "secret_1"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 303);
    std::string cookie = res->get_header_value("Set-Cookie");
    EXPECT_EQ(cookie.rfind("zelk_member=", 0), 0u);
    // Secure follows from the public address, not from the connection the request came in on.
    EXPECT_NE(cookie.find("; Secure"), std::string::npos);
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    // The links must be built from the configured address even though the request names another
    // host.
    auto cat = client().Get("/zelk_ForProduct/zelk_ProductCategory.asp?TypeID=12", {{"Host", "evil.example"}});
    ASSERT_TRUE(cat);
    EXPECT_NE(cat->body.find("<BookInfoFile>https://zelk.school.example/lists/List0007.zelk"), std::string::npos);
    EXPECT_EQ(cat->body.find("evil"), std::string::npos);
}

}  // namespace
}  // namespace zelk::service::test
