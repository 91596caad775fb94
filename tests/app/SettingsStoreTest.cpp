/*
 * Checks how the client's settings are kept as cookies in a Netscape cookie file that it shares
 * with the web site. The text rules (escaping, the walk through the cookie data, the expiry date)
 * are tested first as plain functions. The store tests then write cookie lines as the site would
 * leave them, go through SettingsStore, and compare what it returns or the raw text of the file.
 * They share a fixture with a folder of its own and a fixed clock, which is installed globally and
 * must be taken out again after each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "app/SettingsStore.h"
#include "common/Files.h"

using namespace zelk;
namespace fs = std::filesystem;

namespace {

// The store answers for this host, so the domain field of a cookie line decides whether the line
// counts.
constexpr const char* kHost = "www.zelk.test";

class SettingsStoreTest : public ::testing::Test {
protected:
    SettingsStoreTest() {
        // The process ID keeps parallel runs apart, and the counter keeps the tests of one process
        // apart, so no test meets another's cookie file.
        static std::atomic<int> counter{0};
        dir_ = fs::temp_directory_path() / ("zelk-cookies-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir_);
        setAppClock(&clock_);
    }
    ~SettingsStoreTest() override {
        // The global clock points to a member of this fixture, so it is reset before that member
        // goes away. The error code overload keeps a failed removal from throwing out of the
        // destructor.
        setAppClock(nullptr);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path cookieFile() const { return dir_ / "cookies.txt"; }
    // Cookie lines as the web site's replies leave them (through libcurl's jar).
    void writeCookies(const std::string& lines) {
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(writeFileAtomic(cookieFile(), "# Netscape HTTP Cookie File\n" + lines));
    }
    std::string fileText() const {
        // A file that cannot be read gives an empty string, so a text search in it finds nothing.
        auto b = readFile(cookieFile());
        return b ? std::string(b->begin(), b->end()) : std::string();
    }

    FakeClock clock_{encodeDateTime(2026, 3, 6, 15, 0, 0)};  // a Friday
    fs::path dir_;
};

}  // namespace

TEST(SettingsText, EncodingAndDecodingRules) {
    EXPECT_EQ(encodeSettingText("a b*c#d%e<f>g_h=i+j;k"), "a%20b%2Ac%23d%25e%3Cf%3Eg_h%3Di%2Bj%3Bk");
    EXPECT_EQ(encodeSettingText("\xD6\xD0"), "%D6%D0");  // GBK bytes
    EXPECT_EQ(encodeSettingText("a\tb\nc"), "a%09b%0Ac");  // a cookie file line cannot hold them
    // A "+" becomes a space, and hex digits may be in either case. A broken escape vanishes with
    // the characters it covers: "%zz1" leaves "1", "%4" and a lone "%" leave nothing. A zero byte
    // is dropped too, so "%00x" gives "x".
    struct Case {
        const char* in;
        const char* out;
    } decodes[] = {
        {"a+b", "a b"},     {"%41%62", "Ab"}, {"%zz1", "1"},  {"%00x", "x"},
        {"%4", ""},         {"%", ""},        {"100%", "100"}, {"%D6%D0", "\xD6\xD0"},
        {"%5f%5F", "__"},
    };
    for (const auto& c : decodes) EXPECT_EQ(decodeSettingText(c.in), c.out) << c.in;
}

TEST(SettingsText, CookieDataWalk) {
    // The data is cut at ";" and the spaces around names and values are trimmed. Names are decoded
    // before they are compared, the first non-empty match wins, and a key that is not found gives
    // an empty string.
    struct Case {
        const char* data;
        const char* key;
        const char* expected;
    } cases[] = {
        {"zelkClient_UserID=12", "zelkClient_UserID", "12"},
        {"zelkClient%5FUserID=34", "zelkClient_UserID", "34"},         // the client's encoded name
        {"a=1; ZELKCLIENT_LISTLINK=x; b=2", "zelkClient_ListLink", "x"},  // case ignored
        {"zelkClient_ListLink=zelk://h/a.zelk?x=1", "zelkClient_ListLink", "zelk://h/a.zelk?x1"},  // "=" dropped
        {"  k  =  v  ; other=1", "k", "v"},
        {"k=; k=second", "k", "second"},  // an empty value does not match
        {"k=first; k=second", "k", "first"},
        {"k=%D6%D0%CE%C4", "k", "\xD6\xD0\xCE\xC4"},
        {"nothing=here", "k", ""},
        {"", "k", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(findSettingInCookieData(c.data, c.key), c.expected) << c.data;
}

// The time of day is dropped and exactly 365 days are added, not a calendar year. From 1 March
// 2027 that ends on 29 February 2028, because the leap day falls within the span.
TEST(SettingsText, ExpiryIsTheDatePlus365DaysAtMidnightGmt) {
    EXPECT_EQ(settingExpiry(encodeDateTime(2026, 3, 6, 15, 0, 0)), "Sat, 06-Mar-2027 00:00:00 GMT");
    EXPECT_EQ(settingExpiry(encodeDateTime(2027, 3, 1, 0, 0, 1)), "Tue, 29-Feb-2028 00:00:00 GMT");
    EXPECT_EQ(settingExpiry(encodeDate(2026, 12, 31)), "Fri, 31-Dec-2027 00:00:00 GMT");
}

// The four cases the web site and the client rely on.
TEST_F(SettingsStoreTest, WebSiteAndClientFindEachOthersValues) {
    struct Case {
        const char* name;
        const char* cookieLines;  // what the web site left, "" for none
        const char* writeKey;     // what the client wrote, nullptr for nothing
        const char* writeValue;
        const char* readKey;
        const char* expected;
    } cases[] = {
        {"web site's plain name", "www.zelk.test\tFALSE\t/\tFALSE\t1900000000\tzelkClient_UserID\t77\n", nullptr,
         nullptr, "zelkClient_UserID", "77"},
        {"client's encoded name", "", "zelkClient_UserID", "78", "zelkClient_UserID", "78"},
        {"client's value with =", "", "zelkClient_ListLink", "zelk://h/l.zelk?ContentID=5&x=1", "zelkClient_ListLink",
         "zelk://h/l.zelk?ContentID=5&x=1"},
        {"client's value with + and ;", "", "zelkClient_Note", " a+b;c=d ", "zelkClient_Note", " a+b;c=d "},
        // A raw "=" the web site left in a value is dropped by the walk.
        {"web site's value with =", "www.zelk.test\tFALSE\t/\tFALSE\t1900000000\tzelkClient_ListLink\tl.zelk?ID=5\n",
         nullptr, nullptr, "zelkClient_ListLink", "l.zelk?ID5"},
        {"Chinese value", "", "zelkClient_UserName", "\xD1\xA7\xC9\xFA", "zelkClient_UserName", "\xD1\xA7\xC9\xFA"},
        {"key in capitals", "", "zelkClient_ListLink", "zelk://h/b.zelk", "ZELKCLIENT_LISTLINK", "zelk://h/b.zelk"},
    };
    for (const auto& c : cases) {
        // Each case starts without a file, so a cookie from the case before cannot supply the
        // answer.
        fs::remove(cookieFile());
        if (*c.cookieLines) writeCookies(c.cookieLines);
        SettingsStore store(cookieFile(), kHost);
        if (c.writeKey) store.WriteSetting(c.writeKey, c.writeValue);
        // A "=" written by the client survives because it is stored as "%3D": the walk drops only
        // raw ones, and the escape is decoded afterwards.
        EXPECT_EQ(store.ReadSetting(c.readKey), c.expected) << c.name;
    }
    // On disk the client's name carries "%5F" and the value its escapes.
    EXPECT_NE(fileText().find("\tzelkClient%5FListLink\tzelk://h/b.zelk\n"), std::string::npos) << fileText();
}

TEST_F(SettingsStoreTest, WritesReplaceTheClientsCookieAndKeepOthers) {
    // The foreign line has the same cookie name under another host, so replacing by name alone
    // would destroy it. The "#HttpOnly_" prefix marks a real cookie, although the line starts like
    // a comment.
    writeCookies(
        "# a comment\n"
        "other.test\tFALSE\t/\tFALSE\t1900000000\tzelkClient%5FListLink\tforeign\n"
        "#HttpOnly_www.zelk.test\tFALSE\t/\tFALSE\t1900000000\tsession\tabc\n");
    SettingsStore store(cookieFile(), kHost);
    store.WriteSetting("zelkClient_ListLink", "zelk://h/1.zelk");
    store.WriteSetting("zelkClient_ListLink", "null");
    EXPECT_EQ(store.ReadSetting("zelkClient_ListLink"), "null");
    // The cookie data keeps names in their encoded form. The session cookie is included, the
    // foreign host's is not.
    EXPECT_EQ(store.cookieData(), "session=abc; zelkClient%5FListLink=null");
    std::string text = fileText();
    EXPECT_NE(text.find("# a comment\n"), std::string::npos);
    EXPECT_NE(text.find("other.test\tFALSE\t/\tFALSE\t1900000000\tzelkClient%5FListLink\tforeign\n"), std::string::npos);
    EXPECT_NE(text.find("#HttpOnly_www.zelk.test\t"), std::string::npos);
    // One line for the client's cookie, expiring a year on at midnight GMT (2027-03-06).
    EXPECT_EQ(text.find("zelkClient%5FListLink\tzelk"), std::string::npos);
    EXPECT_NE(text.find("www.zelk.test\tFALSE\t/\tFALSE\t1804291200\tzelkClient%5FListLink\tnull\n"), std::string::npos)
        << text;
}

TEST_F(SettingsStoreTest, OnlyCookiesTheAddressWouldGetAreRead) {
    // Expiry 1000 is long past, while 0 marks a session cookie without an end date. A secure
    // cookie, a deeper path and a parent domain without the subdomain flag are all left out. The
    // lookalike shares only the ending "zelk.test" and is no parent of the host.
    writeCookies(
        "www.zelk.test\tFALSE\t/\tFALSE\t1000\texpired\t1\n"
        "www.zelk.test\tFALSE\t/\tTRUE\t0\tsecure\t1\n"
        "www.zelk.test\tFALSE\t/shop\tFALSE\t0\tdeeper\t1\n"
        "zelk.test\tFALSE\t/\tFALSE\t0\tparentHostOnly\t1\n"
        ".zelk.test\tTRUE\t/\tFALSE\t0\tdomainWide\t1\n"
        "WWW.ZELK.TEST\tFALSE\t/\tFALSE\t0\tsameHost\t1\n"
        "evilzelk.test\tTRUE\t/\tFALSE\t0\tlookalike\t1\n"
        "not a cookie line\n");
    SettingsStore store(cookieFile(), kHost);
    // Cookies come out in file order, and the host is compared without regard to case.
    EXPECT_EQ(store.cookieData(), "domainWide=1; sameHost=1");
}

TEST_F(SettingsStoreTest, UnreadableOrOversizedStoreReadsAsEmpty) {
    SettingsStore store(cookieFile(), kHost);
    EXPECT_EQ(store.ReadSetting("zelkClient"), "");  // no file yet
    std::string big(3000, 'x');
    // With "zelkClient=" in front, the cookie text is 3011 characters long. The answer must be
    // empty, not a value cut short.
    writeCookies("www.zelk.test\tFALSE\t/\tFALSE\t0\tzelkClient\t" + big + "\n");
    EXPECT_EQ(store.ReadSetting("zelkClient"), "");  // does not fit the 3000-byte answer

    // The file has to go first, since a folder cannot be created under a name that is taken.
    fs::remove(cookieFile());
    fs::create_directories(cookieFile());  // a folder where the file should be: writes change nothing
    store.WriteSetting("zelkClient", "5.00060");
    EXPECT_TRUE(fs::is_directory(cookieFile()));
    EXPECT_EQ(store.ReadSetting("zelkClient"), "");
}
