// The member's own account on the web: the account page's one-time
// "open in the client" link traded for a client sign-in, and the password
// change page.
#include <regex>
#include <thread>
#include <vector>

#include "ServiceFixture.h"

namespace zelk::service::test {
namespace {

class WebAccount : public ServiceFixture {
protected:
    // A browser's member cookie ("zelk_member=ID-code") from the web sign-in.
    std::string browserCookie(const std::string& name, const std::string& pass) {
        // The cookie is read from the 303 answer itself, so the redirect must not have been
        // followed by the time the response gets here.
        auto res = postForm("/zelk_ForProduct/Web_LogIn.asp", {{"MemberName", name}, {"MemberPass", pass}});
        if (!res || res->status != 303) return {};
        std::string cookie = res->get_header_value("Set-Cookie");
        // Only the name=value part belongs in a Cookie request header; the attributes after the
        // first ";" are for the browser. With no ";" find gives npos and the whole value is kept.
        return cookie.substr(0, cookie.find(';'));
    }
    // The zelk:// address of the account page's link, empty when there is none.
    std::string clientLink(const std::string& cookie) {
        auto page = client().Get("/zelk_ForProduct/Current_UserCenter.asp", {{"Cookie", cookie}});
        if (!page || page->status != 200) return {};
        std::smatch m;
        static const std::regex link("<a href=\"(zelk://[^\"]+)\">在客户端中打开</a>");
        // The match refers into page->body, so the address is copied out before page is destroyed.
        return std::regex_search(page->body, m, link) ? m[1].str() : std::string();
    }
    // What the client gets for the link: its path and query sent to us over HTTP.
    std::string exchange(const std::string& link, int servicePort = 0) {
        auto at = link.find('/', 7);
        httplib::Client c("127.0.0.1", servicePort ? servicePort : port);
        auto res = c.Get(link.substr(at));
        // "no reply" differs from the service's "FAIL\r\n", so a lost connection or an error
        // status cannot pass for a refused token.
        return res && res->status == 200 ? res->body : "no reply";
    }
};

TEST_F(WebAccount, TheClientLinkSignsInOnceAndOnlyInItsTime) {
    Member li = addMember("li", "secret_1");
    std::string cookie = browserCookie("li", "secret_1");
    ASSERT_FALSE(cookie.empty());
    std::string link = clientLink(cookie);
    // rfind with position 0 can only match at the start, which makes this a prefix test; the token
    // after it differs from run to run.
    ASSERT_EQ(link.rfind("zelk://127.0.0.1:" + std::to_string(port) + "/zelk_ForProduct/zelk_LinkSignIn.asp?Token=", 0),
              0u)
        << link;

    std::string reply = exchange(link);
    std::smatch m;
    // regex_match must cover the whole reply, so an extra line or a missing \r\n fails here as
    // well as a wrong field.
    ASSERT_TRUE(std::regex_match(reply, m, std::regex("OK\r\nID=(\\d+)\r\nCODE=([A-Za-z0-9]{16})\r\nNAME=li\r\n")))
        << reply;
    EXPECT_EQ(std::stoll(m[1].str()), li.id);
    EXPECT_TRUE(service->accounts().check(li.id, m[2].str()));  // a client code of its own
    EXPECT_NE(m[2].str(), li.code);
    EXPECT_EQ(exchange(link), "FAIL\r\n");  // used once

    std::string later = clientLink(cookie);
    ASSERT_NE(later, link);  // each page view brings a new token
    // Moves the time by exactly the token's lifetime and not a second more: a token of that age
    // already counts as expired.
    now += options.policy.linkTokenSeconds;
    EXPECT_EQ(exchange(later), "FAIL\r\n");  // expired

    // An empty token, a short one, a well-formed one that was not issued, and one ending in an
    // escaped "!". They get the same answer as a used or expired token.
    const char* forged[] = {"", "abc", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA%21"};
    for (const char* token : forged)
        EXPECT_EQ(exchange("zelk://x/zelk_ForProduct/zelk_LinkSignIn.asp?Token=" + std::string(token)), "FAIL\r\n")
            << token;
    // Without a signed-in browser there is no link at all.
    EXPECT_EQ(clientLink("zelk_member=" + std::to_string(li.id) + "-AAAAAAAAAAAAAAAA"), "");
}

// Both services are built from the same options, so using up a token has to hold across two
// instances and not just inside one.
TEST_F(WebAccount, ATokenIsTakenOnceEvenThroughTwoServicesAtOnce) {
    addMember("li", "secret_1");
    ZelkService second(options);
    std::string error;
    ASSERT_TRUE(second.open(&error)) << error;
    int secondPort = second.start();
    ASSERT_GT(secondPort, 0);
    std::string link = clientLink(browserCookie("li", "secret_1"));
    ASSERT_FALSE(link.empty());
    constexpr int kTries = 12;
    // Sized before the threads start: every thread writes its own element and the vector does not
    // grow, so no lock is needed.
    std::vector<std::string> replies(kTries);
    std::vector<std::thread> threads;
    for (int i = 0; i < kTries; ++i)
        threads.emplace_back([&, i] { replies[i] = exchange(link, i % 2 ? secondPort : port); });
    // The replies may be read only after the last thread has ended.
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::count_if(replies.begin(), replies.end(), [](const std::string& r) { return r.rfind("OK\r\n", 0) == 0; }),
              1);
    // Counting exact "FAIL\r\n" replies makes a "no reply" under load fail the test, where
    // counting the one OK alone would let it through.
    EXPECT_EQ(std::count(replies.begin(), replies.end(), std::string("FAIL\r\n")), kTries - 1);
    second.stop();
}

TEST_F(WebAccount, ThePasswordChangeNeedsTheOldPasswordAndEndsEveryOtherCode) {
    Member li = addMember("li", "secret_1");
    std::string cookie = browserCookie("li", "secret_1");
    std::string otherBrowser = browserCookie("li", "secret_1");
    ASSERT_FALSE(cookie.empty());
    // The link is fetched before the change and not used, so its refusal further down can come
    // only from the password change, not from single use.
    std::string link = clientLink(otherBrowser);  // left unused on another computer
    ASSERT_FALSE(link.empty());
    auto form = client().Get("/zelk_ForProduct/Change_Password.asp", {{"Cookie", cookie}});
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 200);
    EXPECT_NE(form->body.find("name=\"OldPass\""), std::string::npos);
    auto noMember = client().Get("/zelk_ForProduct/Change_Password.asp");
    ASSERT_TRUE(noMember);
    EXPECT_EQ(noMember->status, 403);  // the sign-in form instead

    struct Case {
        const char* old;
        const char* pass;
        const char* pass2;
        const char* says;
    } refused[] = {
        {"wrong_1", "New_pass_9", "New_pass_9", "原密码不正确"},
        {"secret_1", "New_pass_9", "New_pass_8", "不一致"},
        {"secret_1", "short", "short", "6 到 64"},
    };
    // One rule is broken at a time: a wrong old password, two new ones that differ in the last
    // digit, and a new one of 5 characters where 6 is the least.
    for (const Case& c : refused) {
        auto res = postForm("/zelk_ForProduct/Change_Password.asp",
                            {{"OldPass", c.old}, {"MemberPass", c.pass}, {"MemberPass2", c.pass2}}, cookie);
        ASSERT_TRUE(res);
        EXPECT_NE(res->status, 200) << c.says;
        EXPECT_NE(res->body.find(c.says), std::string::npos) << c.says;
    }
    // A post from another site has no token: refused even with the right passwords.
    auto forged = client().Post("/zelk_ForProduct/Change_Password.asp", {{"Cookie", cookie}},
                                httplib::Params{{"OldPass", "secret_1"}, {"MemberPass", "New_pass_9"},
                                                {"MemberPass2", "New_pass_9"}});
    ASSERT_TRUE(forged);
    EXPECT_EQ(forged->status, 403);
    // The old password still signs in, so none of the four refused posts changed anything on the
    // way.
    EXPECT_EQ(service->accounts().signIn("li", "secret_1", "10.0.0.1").outcome, SignInOutcome::Ok);

    auto done = postForm("/zelk_ForProduct/Change_Password.asp",
                         {{"OldPass", "secret_1"}, {"MemberPass", "New_pass_9"}, {"MemberPass2", "New_pass_9"}}, cookie);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, 200);
    EXPECT_NE(done->body.find("密码已修改"), std::string::npos);
    EXPECT_EQ(service->accounts().signIn("li", "secret_1", "10.0.0.2").outcome, SignInOutcome::Refused);
    EXPECT_EQ(service->accounts().signIn("li", "New_pass_9", "10.0.0.2").outcome, SignInOutcome::Ok);
    EXPECT_FALSE(service->accounts().check(li.id, li.code));  // the client signs in again
    EXPECT_EQ(exchange(link), "FAIL\r\n");  // and no link made before the change signs in
    auto other = client().Get("/zelk_ForProduct/Current_UserCenter.asp", {{"Cookie", otherBrowser}});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 403);
    // This browser alone stays signed in, with a new code.
    std::string renewed = done->get_header_value("Set-Cookie");
    renewed = renewed.substr(0, renewed.find(';'));
    ASSERT_NE(renewed, cookie);
    auto own = client().Get("/zelk_ForProduct/Current_UserCenter.asp", {{"Cookie", renewed}});
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 200);
}

TEST_F(WebAccount, OldPasswordGuessesAreLimitedLikeSignIns) {
    addMember("li", "secret_1");
    std::string cookie = browserCookie("li", "secret_1");
    ASSERT_FALSE(cookie.empty());
    // A lost reply becomes an empty body, in which no message is found, so it fails the checks
    // below instead of crashing them.
    auto change = [&](const char* old) {
        auto res = postForm("/zelk_ForProduct/Change_Password.asp",
                            {{"OldPass", old}, {"MemberPass", "New_pass_9"}, {"MemberPass2", "New_pass_9"}}, cookie);
        return res ? res->body : std::string();
    };
    for (int i = 0; i < options.policy.maxFailures; ++i) EXPECT_NE(change("wrong_1").find("原密码不正确"), std::string::npos);
    // Even the right old password is turned away once maxFailures guesses were wrong, so the limit
    // is applied whatever the password is.
    EXPECT_NE(change("secret_1").find("尝试次数过多"), std::string::npos);
    // The new password must not work either: the blocked attempt left the account as it was.
    EXPECT_EQ(service->accounts().signIn("li", "New_pass_9", "10.0.0.2").outcome, SignInOutcome::Refused);
}

}  // namespace
}  // namespace zelk::service::test
