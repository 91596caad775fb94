// Service addresses, entry helpers, query strings and the transfer's pure
// pieces (SplitUrl, field name, multipart bytes) as tables.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/Files.h"
#include "online/HttpThreads.h"
#include "online/ServiceAddresses.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;

TEST(SplitUrl, Table) {
    struct Case {
        const char* url;
        const char* server;
        const char* path;
        bool secure;
    } cases[] = {
        {"http://user.zelk.example/zelk_ForProduct/a.asp?x=1", "user.zelk.example", "/zelk_ForProduct/a.asp?x=1", false},
        {"HTTP://User.Zelk.Example/A/B", "User.Zelk.Example", "/A/B", false},
        {"User.Zelk.Example/A/B", "User.Zelk.Example", "/A/B", false},
        {"http://host/", "host", "/", false},
        {"host/", "host", "/", false},
        {"http://host", "", "host", false},
        {"http://127.0.0.1:8480/lessons/a.zelk", "127.0.0.1:8480", "/lessons/a.zelk", false},
        {"https://secure.example:8443/x", "secure.example:8443", "/x", true},
        {"HTTPS://secure.example/x", "secure.example", "/x", true},
        {"ftp://host/x", "ftp:", "//host/x", false},
    };
    for (const Case& c : cases) {
        SplitUrlResult r = SplitUrl(c.url);
        EXPECT_EQ(r.ServerName, c.server) << c.url;
        EXPECT_EQ(r.ObjectPath, c.path) << c.url;
        EXPECT_EQ(r.secure, c.secure) << c.url;
    }
}

// Takes a server text in the form SplitUrl returns. Without a port the scheme decides, 80 or 443.
// A given port must be all digits and within range, so 0, 70000 and "8x" fail. The colons inside
// "[::1]" do not start a port; only one after the closing bracket does.
TEST(SplitUrl, HostAndPort) {
    struct Case {
        const char* server;
        bool secure;
        bool ok;
        const char* host;
        int port;
    } cases[] = {{"host", false, true, "host", 80},           {"host", true, true, "host", 443},
                 {"host:8480", false, true, "host", 8480},    {"[::1]:81", false, true, "[::1]", 81},
                 {"[::1]", false, true, "[::1]", 80},         {"host:0", false, false, "", 0},
                 {"host:70000", false, false, "", 0},         {"host:8x", false, false, "", 0},
                 {"", false, false, "", 0}};
    for (const Case& c : cases) {
        std::string host;
        int port = 0;
        EXPECT_EQ(hostAndPort(c.server, c.secure, host, port), c.ok) << c.server;
        // On failure only the false result is checked; the "" and 0 in those rows fill the table
        // and promise nothing about the output arguments.
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.server;
            EXPECT_EQ(port, c.port) << c.server;
        }
    }
}

// The field name depends on the path before the question mark: ending in ".asp", in either case,
// it gives "file_Targ", anything else "userfile". The dots in the first row's query therefore do
// not matter, ".aspx" does not count, and neither does "asp" without its dot.
TEST(Multipart, FieldNameFollowsTheScriptEnding) {
    struct Case {
        const char* path;
        const char* field;
    } cases[] = {{"/zelk_ForProduct/zelk_Check_Upload.asp?ContentType=a.1.b..2.3", "file_Targ"},
                 {"/zelk_ForProduct/zelk_Check_Upload.asp", "file_Targ"},
                 {"/x/UPLOAD.ASP?q", "file_Targ"},
                 {"/zelk_Check_Upload.php?ContentType=x", "userfile"},
                 {"/zelk_Check_Upload.php", "userfile"},
                 {"/a.aspx?x", "userfile"},
                 {"asp", "userfile"},
                 {"", "userfile"}};
    for (const Case& c : cases) EXPECT_EQ(uploadFieldName(c.path), c.field) << c.path;
}

// The request body is the head, then the file's bytes, then the tail, so both must match to the
// byte, CRLFs included.
TEST(Multipart, HeadAndTailBytes) {
    const std::string d = "-----------------------------7d52de522089a";
    // A delimiter line is two dashes plus the boundary, and the boundary itself is 27 dashes and
    // 13 characters, 42 in all. A boundary declared with the two extra dashes would not match
    // these lines.
    EXPECT_EQ(d.size(), 2u + 27u + 13u);
    // Two parts: the size limit as a plain field, then the file part. The blank line at the end
    // closes the file part's headers, so the file's bytes must follow directly. The file part's
    // Content-Type carries the upload's description instead of a media type.
    std::string expected = d + "\r\n" + "Content-Disposition: form-data; name=\"max_file_size\"\r\n" + "\r\n" +
                           "20000000\r\n" + d + "\r\n" +
                           "Content-Disposition: form-data; name=\"file_Targ\"; filename=\"li.1201_4.mp3\"\r\n" +
                           "Content-Type: li.35.CODE..1201.4\r\n" + "\r\n";
    EXPECT_EQ(multipartHead("file_Targ", "li.1201_4.mp3", "li.35.CODE..1201.4"), expected);
    // The leading CRLF ends the file's bytes and belongs to the delimiter; the two dashes after
    // the boundary mark the end of the whole body.
    EXPECT_EQ(multipartTail(), "\r\n" + d + "--\r\n");
}

// The label needs both brackets and ends at the first closing one, so "x[a]b]c" gives "a" and
// leaves "b]c" as the value. The value needs only the closing bracket: "]value" has no label but
// still has a value, while text without a closing bracket has neither.
TEST(Entries, LabelValueAndLastSegment) {
    struct Case {
        const char* entry;
        const char* label;
        const char* value;
    } cases[] = {{"[Default]Noise.zelk", "Default", "Noise.zelk"},
                 {"x[a]b]c", "a", "b]c"},
                 {"no brackets", "", ""},
                 {"[open only", "", ""},
                 {"]value", "", "value"},
                 {"[]http://h/x", "", "http://h/x"},
                 {"", "", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(LabelOf(c.entry), c.label) << c.entry;
        EXPECT_EQ(ValueOf(c.entry), c.value) << c.entry;
    }
    EXPECT_EQ(LastPathSegment("http://h/noise/rain.zelk"), "rain.zelk");
    EXPECT_EQ(LastPathSegment("rain.zelk"), "rain.zelk");
    // A trailing slash gives an empty name, so a caller that builds a file name from the result
    // must expect that.
    EXPECT_EQ(LastPathSegment("http://h/noise/"), "");
}

// The argument is the number of decimals. Requests carry the six-decimal form, which is why the
// URLs below expect CurVersion=5.000600.
TEST(Entries, ClientVersionForms) {
    EXPECT_EQ(formatClientVersion(2), "5.00");
    EXPECT_EQ(formatClientVersion(5), "5.00060");
    EXPECT_EQ(formatClientVersion(6), "5.000600");
    EXPECT_EQ(kSentClientVersion, formatClientVersion(6));
}

// The URL builders read hosts and sites from shared global state, not from the context argument.
// The fixture swaps in its own hosts and puts both settings back afterwards, so tests do not
// depend on their order.
class Addresses : public ::testing::Test {
protected:
    void SetUp() override {
        saved = serviceHosts();
        // The sites are saved too, although SetUp does not change them, because the ini test loads
        // new ones.
        savedSites = serviceSites();
        ServiceHosts h;
        h.userService = "u.example";
        h.fileServers = {"f1.example", "f2.example", "f3.example"};
        setServiceHosts(h);
        // The two ids differ on purpose of the checks: a URL that mixed up the list id 7 and the
        // product id 1000 would fail its comparison.
        c.defaultProductId = 1000;
        c.currentListId = 7;
        // Kept as text, since a number would lose the leading zeros that the query must show.
        c.associationId = "0000";
        c.memberId = 35;
        c.memberCode = "CODE";
    }
    void TearDown() override {
        setServiceHosts(saved);
        setServiceSites(savedSites);
    }
    ServiceHosts saved;
    ServiceSites savedSites;
    RequestContext c;
};

// Whole strings are compared, so the order of the parameters counts as well as their values. List
// ids in word file names are padded to four digits but never cut: 7 gives Word0007, 12345 gives
// Word12345.
TEST_F(Addresses, QueryStringsInTheirOrder) {
    struct Case {
        std::string got, expected;
    } cases[] = {
        {signInUrl(c, "li", "pw"),
         "http://u.example/zelk_ForProduct/zelk_Check_LogIn.asp?MemberName=li&MemberPass=pw&CurProductID=7"
         "&DefaultProductID=1000&VersionID=1&CurVersion=5.000600&associationID=0000"},
        {catalogueUrl(c, "-1"),
         "http://u.example/zelk_ForProduct/zelk_ProductCategory.asp?TypeID=-1&DefaultProductID=1000&VersionID=1"
         "&CurVersion=5.000600"},
        {bookListUrl(c, "http://u.example/lists/List0007.zelk", "7"),
         "http://u.example/lists/List0007.zelk?ListID=7&DefaultProductID=1000&VersionID=1&CurVersion=5.000600"},
        {webBookUrl(c, "http://u.example/b.asp"), "http://u.example/b.asp?Content=35,,CODE&ProductID=1000"},
        {newerClientUrl("7", 0), "http://u.example/zelk_ForProduct/zelk_Product_Reinstall.asp?ListID=7&VersionID=0"},
        {wordFileUrl(7), "http://f1.example/zelk_ForProduct/zelkWordFile/Word0007.zelk"},
        {wordFileUrl(12345), "http://f1.example/zelk_ForProduct/zelkWordFile/Word12345.zelk"},
        {accountPageUrl(c), "http://u.example/zelk_ForProduct/Current_UserCenter.asp?Content=35,,CODE&ProductID=1000"},
        {registrationPageUrl(), "http://u.example/zelk_ForProduct/New_register.asp"},
        {uploadUrl("http://f1.example/zelk_Check_Upload.php", "li.35.CODE..1201.4"),
         "http://f1.example/zelk_Check_Upload.php?ContentType=li.35.CODE..1201.4"},
        {uploadedRecordingsUrl(c, "http://u.example/zelk_ForProduct/View_UserUpload.asp"),
         "http://u.example/zelk_ForProduct/View_UserUpload.asp?MainProductID=7&ProductID=1000"},
        {noiseListUrl(), "http://u.example/zelk_ForProduct/zelk_NoiseFiles.asp?CurVersion=5.000600"},
        {bannerUrl(c, "45000.5"),
         "http://u.example/zelk_ForProduct/zelk_ProductsAdImg.asp?date=45000.5&MainProductID=1000&VersionID=1"
         "&CurVersion=5.000600&associationID=0000"},
        {helpPageUrl(c), "http://u.example/ClientQuest/Help.asp?MainProductID=1000"},
        {lessonAudioUrl("http://f2.example/zelk_ForProduct/zelkMediaFile/", "DT0001a.zelk"),
         "http://f2.example/zelk_ForProduct/zelkMediaFile/DT0001a.zelk"},
    };
    for (const Case& k : cases) EXPECT_EQ(k.got, k.expected);
    // A fresh context has product id 0. An empty association id still sends its parameter name
    // with nothing after the equals sign.
    RequestContext empty;
    empty.associationId = "";
    EXPECT_TRUE(bannerUrl(empty, "0").ends_with("&MainProductID=0&VersionID=1&CurVersion=5.000600&associationID="));
}

// Each key is judged by itself: a rejected or empty value leaves the setting already in force,
// here the one from SetUp, and the other lines still load. Key names match in any letter case, and
// spaces around the equals sign are dropped.
TEST_F(Addresses, ServiceIniLaysItselfOverTheBuiltInHosts) {
    // The process id keeps test runs at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("zelk-ini-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path ini = dir / "service.ini";
    ASSERT_TRUE(writeFileAtomic(ini, std::string_view("; local service\r\n[service]\r\n"
                                                      "UserService=127.0.0.1:8480\r\n"
                                                      "fileserver1 = https://files.school.example:8443\r\n"
                                                      "FileServer2=bad host/with path\r\n"
                                                      "FileServer3=\r\n"
                                                      "HomePage=www.school.example\r\n"
                                                      "PartnerA=evil\"quote\r\n")));
    // Loading succeeds even though some values are refused; true does not mean that every line was
    // taken.
    ASSERT_TRUE(loadServiceIni(ini));
    EXPECT_EQ(serviceHosts().userService, "127.0.0.1:8480");
    EXPECT_EQ(serviceHosts().fileServers[0], "https://files.school.example:8443");
    EXPECT_EQ(serviceHosts().fileServers[1], "f2.example");  // bad value: the built-in one stays
    EXPECT_EQ(serviceHosts().fileServers[2], "f3.example");
    EXPECT_EQ(serviceSites().homePage, "www.school.example");
    EXPECT_EQ(serviceSites().partnerA, ServiceSites{}.partnerA);
    // The library's built-in URLs follow, https kept.
    EXPECT_EQ(builtInFileServerBase(1), "https://files.school.example:8443/zelk_ForProduct/zelkMediaFile/");
    // The base function above counts file servers from 1, while the fileServers array counts from
    // 0; both lines here speak of the same first server.
    EXPECT_EQ(builtInServiceUrls()[0], "https://files.school.example:8443/zelk_ForProduct/zelk_Check_Upload.asp");
    EXPECT_EQ(catalogueUrl(c, "-1").substr(0, 30), "http://127.0.0.1:8480/zelk_For");
    EXPECT_EQ(wordFileUrl(7), "https://files.school.example:8443/zelk_ForProduct/zelkWordFile/Word0007.zelk");
    // The ini file is optional: a missing one counts as success.
    EXPECT_TRUE(loadServiceIni(dir / "missing.ini"));
    fs::remove_all(dir);
}

// Escaping works byte by byte with uppercase hex, so a two-byte GBK character becomes two escapes.
// The percent sign is escaped as well, so a part must be escaped only once. The URL builders
// escape just the name or the content type, never the base address, whose slashes must survive.
TEST(AddressForms, UrlPartsAreEscaped) {
    struct Case {
        std::string got, expected;
    } cases[] = {
        {escapeUrlPart("DT0001a.zelk"), "DT0001a.zelk"},
        {escapeUrlPart("my lesson#2.zelk"), "my%20lesson%232.zelk"},
        {escapeUrlPart("a&b=c?d/e%f+g"), "a%26b%3Dc%3Fd%2Fe%25f%2Bg"},
        {escapeUrlPart("li@school_1"), "li@school_1"},
        {escapeUrlPart("\xC4\xE3"), "%C4%E3"},  // GBK bytes
        {lessonAudioUrl("http://f.example/zelk_ForProduct/zelkMediaFile/", "Unit 1 #a.zelk"),
         "http://f.example/zelk_ForProduct/zelkMediaFile/Unit%201%20%23a.zelk"},
        {uploadUrl("http://f.example/up.php", "wang li.35.CODE..1201.4"),
         "http://f.example/up.php?ContentType=wang%20li.35.CODE..1201.4"},
    };
    for (const Case& k : cases) EXPECT_EQ(k.got, k.expected);
}

TEST_F(Addresses, OnlyOurOwnServiceGetsTheMemberCode) {
    // Starts from the fixture's hosts, so u.example remains the user service; only two file
    // servers change, one to get an explicit port and one to get https.
    ServiceHosts h = serviceHosts();
    h.fileServers[1] = "127.0.0.1:8480";
    h.fileServers[2] = "https://secure.example";
    setServiceHosts(h);
    struct Case {
        const char* url;
        bool own;
    } cases[] = {
        {"http://u.example/zelk_Check_Upload.php", true},
        {"HTTP://U.EXAMPLE/zelk_Check_Upload.php", true},
        {"http://u.example:80/x.asp", true},
        {"u.example/x.asp", true},
        {"http://127.0.0.1:8480/zelk_ForProduct/zelk_Upload.asp", true},
        {"https://secure.example/x.php", true},
        {"http://secure.example/x.php", false},        // our https host over plain http
        {"http://127.0.0.1:8481/x.asp", false},        // another port
        {"http://evil.example/zelk_Check_Upload.php", false},
        {"http://u.example@evil.example/x.php", false},  // the host is evil.example
        {"http://u.example.evil.example/x.php", false},
        {"ftp://u.example/x", false},
        {"http:///x.php", false},
    };
    for (const Case& k : cases) EXPECT_EQ(isOwnServiceUrl(k.url), k.own) << k.url;
    // A web book on another host opens without the member code.
    EXPECT_EQ(webBookUrl(c, "http://evil.example/b.asp"), "http://evil.example/b.asp?ProductID=1000");
}

// Here the scheme must be written out, in either case, with something after it. Unlike SplitUrl,
// which takes "a.example/x" as http, this check refuses it.
TEST(AddressForms, OnlyWebLinksGoToTheBrowser) {
    for (const char* url : {"http://a.example/x", "https://a.example/", "HTTPS://a.example:8443/p?q=1"})
        EXPECT_TRUE(isBrowserUrl(url)) << url;
    for (const char* url : {"file:///etc/passwd", "smb://host/share", "javascript:alert(1)", "a.example/x", "http://",
                            "mailto:a@b.example"})
        EXPECT_FALSE(isBrowserUrl(url)) << url;
}

TEST(AddressForms, ServiceAddressForms) {
    const char* good[] = {"host", "a.b.example", "host:8480", "127.0.0.1:1", "https://x.example", "HTTPS://x:443",
                          "[::1]:8480"};
    const char* bad[] = {"", "http://host", "host/path", "host:0", "host:65536", "ho st", "host:", "-host",
                         "https://", "a\"b"};
    for (const char* g : good) EXPECT_TRUE(isServiceAddress(g)) << g;
    for (const char* b : bad) EXPECT_FALSE(isServiceAddress(b)) << b;
}

// A missing file gives the fixed text "0:00:00"; an existing one gives a decimal number in its
// shortest form, without a trailing ".0".
TEST(AddressForms, BannerDate) {
    EXPECT_EQ(bannerDateValue("/nonexistent/ad.jpg"), "0:00:00");
    EXPECT_EQ(shortestDecimal(45000.5), "45000.5");
    EXPECT_EQ(shortestDecimal(45000.0), "45000");
    fs::path f = fs::temp_directory_path() / ("zelk-ad-" + std::to_string(::getpid()) + ".jpg");
    ASSERT_TRUE(writeFileAtomic(f, std::string_view("x")));
    // std::stod would stop at the first colon of "0:00:00" and return 0, so the lower bound below
    // also catches the missing-file answer.
    double v = std::stod(bannerDateValue(f));
    EXPECT_GT(v, 44000.0);  // after 2020
    // Parsing the text and formatting it again must give the same text, which shows that no digits
    // were lost on the way.
    EXPECT_EQ(shortestDecimal(v), bannerDateValue(f));
    fs::remove(f);
}

}  // namespace
}  // namespace zelk
