/*
 * Builds the request URLs the client sends and decides which hosts they may name. loadServiceIni
 * lays the configured addresses over the hosts and sites in force; userService then reads the host
 * at call time, so URLs built after a load use the new address. Most builders join a script path,
 * a query and values from a RequestContext, and escape the texts handed to them. Separately,
 * originOf reduces a URL to scheme, host and port, on which isOwnServiceUrl and isBrowserUrl rest
 * their answers. Addresses should be loaded before the first URL is built.
 */
#include "online/ServiceAddresses.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <regex>

#include "common/Bytes.h"
#include "common/Files.h"
#include "common/Log.h"
#include "library/BookList.h"
#include "library/DataFolders.h"

namespace zelk {
namespace {

// The one shared copy behind serviceSites and setServiceSites. It is built on the first call, so
// its defaults are there even for code that asks early.
ServiceSites& siteTable() {
    static ServiceSites sites;
    return sites;
}

std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// Changes ASCII letters only, so the result does not depend on the locale and bytes above 127 pass
// as they are.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string userService(const char* path) { return urlOfHost(serviceHosts().userService) + path; }

// Starts with "?", so it must come first in the query. Member 7 with code ab and product 3 gives
// "?Content=7,,ab&ProductID=3"; the field between the two commas stays empty.
std::string contentValue(const RequestContext& c) {
    return "?Content=" + std::to_string(c.memberId) + ",," + c.memberCode + "&ProductID=" +
           std::to_string(c.defaultProductId);
}

// Starts with "&", so the caller must already have written a "?key=value" pair before it.
std::string versionQuery(const RequestContext& c) {
    return "&DefaultProductID=" + std::to_string(c.defaultProductId) + "&VersionID=1&CurVersion=" + kSentClientVersion;
}

}  // namespace

// "[Rain]rain.wav" gives "Rain". The closing bracket is sought only after the opening one, and a
// missing bracket gives an empty label.
std::string LabelOf(std::string_view entry) {
    auto open = entry.find('[');
    if (open == std::string_view::npos) return {};
    auto close = entry.find(']', open + 1);
    if (close == std::string_view::npos) return {};
    return std::string(entry.substr(open + 1, close - open - 1));
}

// Takes what follows the first "]" and does not ask for a "[": "[Rain]rain.wav" gives "rain.wav".
// Without a "]" the value is empty, not the whole entry.
std::string ValueOf(std::string_view entry) {
    auto close = entry.find(']');
    return close == std::string_view::npos ? std::string() : std::string(entry.substr(close + 1));
}

// Text without a slash comes back whole; text ending in a slash gives an empty string.
std::string LastPathSegment(std::string_view path) {
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// 2 gives "5.00" and 6 gives "5.000600". The decimal point follows the C locale, whereas
// kSentClientVersion is fixed text and keeps its dot in every request.
std::string formatClientVersion(int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, ClientVersion);
    return buf;
}

const ServiceSites& serviceSites() { return siteTable(); }
void setServiceSites(const ServiceSites& sites) { siteTable() = sites; }

bool isServiceAddress(std::string_view address) {
    static const std::regex pattern(
        R"(([A-Za-z0-9](?:[A-Za-z0-9.-]{0,252})|\[[0-9A-Fa-f:.]{2,45}\])(:([0-9]{1,5}))?)");
    if (lower(std::string(address.substr(0, 8))) == "https://") address.remove_prefix(8);
    std::match_results<std::string_view::const_iterator> m;
    // The length is tested first, so an overlong value never reaches the regular expression.
    if (address.size() > 300 || !std::regex_match(address.begin(), address.end(), m, pattern)) return false;
    if (m[3].matched) {
        // At most five digits can match, so stoi cannot overflow; 99999 still parses and is
        // refused by the range test.
        int port = std::stoi(m[3].str());
        if (port < 1 || port > 65535) return false;
    }
    return true;
}

std::string urlOfHost(std::string_view address) {
    if (lower(std::string(address.substr(0, 8))) == "https://") return std::string(address);
    return "http://" + std::string(address);
}

// Expects raw text and must run once: "%" itself becomes "%25", so a second pass would change the
// value. "/" is escaped too, which keeps a value within one path segment.
std::string escapeUrlPart(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The byte must be unsigned, or one above 127 would shift to a negative index into hex. Byte
    // 0xE4 gives "%E4".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::string_view("-._~@:").find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {

// Scheme, host and port of an address or URL; nullopt when it has user
// information ("user@host" would hide the real host) or no host.
struct Origin {
    bool secure = false;
    std::string host;
    int port = 0;
    // Compares scheme, host and port together, so http and https on the same host are different
    // origins.
    bool operator==(const Origin&) const = default;
};

std::optional<Origin> originOf(std::string_view url) {
    Origin o;
    std::string head = lower(std::string(url.substr(0, 8)));
    if (head.rfind("https://", 0) == 0) {
        o.secure = true;
        url.remove_prefix(8);
    } else if (head.rfind("http://", 0) == 0) {
        // Text without "://" goes on as a bare host over http, matching what urlOfHost makes of
        // it; another scheme, such as ftp, is refused below.
        url.remove_prefix(7);
    } else if (url.find("://") != std::string_view::npos) {
        return std::nullopt;
    }
    // Browsers read a backslash in an http URL as a slash, so it ends the host here as well. When
    // none of these characters occurs, the whole rest is the authority.
    std::string_view authority = url.substr(0, url.find_first_of("/?#\\"));
    if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
    std::string_view host = authority;
    o.port = o.secure ? 443 : 80;
    auto colon = authority.rfind(':');
    // A "]" after the last colon means that colon belongs to a bracketed address: "[::1]" has no
    // port, "[::1]:8080" has port 8080.
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        std::string_view digits = authority.substr(colon + 1);
        int port = 0;
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // All characters must be consumed, so "80x" fails. A number too large for int leaves port
        // at 0, which the range test then refuses.
        if (digits.empty() || r.ptr != digits.data() + digits.size() || port < 1 || port > 65535) return std::nullopt;
        o.port = port;
        host = authority.substr(0, colon);
    }
    if (host.empty()) return std::nullopt;
    o.host = lower(std::string(host));
    return o;
}

}  // namespace

bool isOwnServiceUrl(std::string_view url) {
    auto target = originOf(url);
    if (!target) return false;
    const ServiceHosts& hosts = serviceHosts();
    // The configured hosts pass through the same parser as the URL, so case and default ports
    // cannot make them differ. The browser-only sites are not in this list.
    for (const std::string* h : {&hosts.userService, &hosts.fileServers[0], &hosts.fileServers[1], &hosts.fileServers[2]}) {
        auto own = originOf(*h);
        if (own && *own == *target) return true;
    }
    return false;
}

bool isBrowserUrl(std::string_view url) {
    std::string head = lower(std::string(url.substr(0, 8)));
    return (head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0) && originOf(url).has_value();
}

bool loadServiceIni(const fs::path& file) {
    if (!fileExists(file)) return true;
    auto data = readFile(file, 64u << 10);
    if (!data) {
        logWarning("service.ini cannot be read");
        return false;
    }
    // Works on copies of the values now in force, so keys the file leaves out keep them, and
    // nothing changes until the whole file has been read.
    ServiceHosts hosts = serviceHosts();
    ServiceSites sites = serviceSites();
    for (const std::string& raw : splitLines(std::string(data->begin(), data->end()))) {
        std::string line = trim(raw);
        // Section headers are skipped like comments, so a key counts under whichever section it
        // stands.
        if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') continue;
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = lower(trim(std::string_view(line).substr(0, eq)));
        std::string value = trim(std::string_view(line).substr(eq + 1));
        if (value.empty()) continue;
        // The value is checked before the key is looked at, and the log names only the key. If a
        // key occurs twice, the last acceptable value wins.
        if (!isServiceAddress(value)) {
            logWarning("service.ini: ignored the value of ", key);
            continue;
        }
        if (key == "userservice") hosts.userService = value;
        else if (key == "fileserver1") hosts.fileServers[0] = value;
        else if (key == "fileserver2") hosts.fileServers[1] = value;
        else if (key == "fileserver3") hosts.fileServers[2] = value;
        else if (key == "homepage") sites.homePage = value;
        else if (key == "partnera") sites.partnerA = value;
        else if (key == "partnerb") sites.partnerB = value;
    }
    setServiceHosts(hosts);
    setServiceSites(sites);
    return true;
}

// Fills only the two values found on disk; currentListId and the member fields keep their defaults
// until the caller sets them.
RequestContext readRequestContext(const AppDir& appDir) {
    RequestContext c;
    BookListParse p = readBookListFile(appDir.path("lib\\DefaultList.zelk"));
    if (p.status == BookListStatus::Ok) c.defaultProductId = p.list.listId;
    c.associationId = readAssociationId(appDir);
    return c;
}

std::string signInUrl(const RequestContext& c, const std::string& name, const std::string& password) {
    return userService("/zelk_ForProduct/zelk_Check_LogIn.asp") + "?MemberName=" + escapeUrlPart(name) +
           "&MemberPass=" + escapeUrlPart(password) +
           "&CurProductID=" + std::to_string(c.currentListId) + "&DefaultProductID=" +
           std::to_string(c.defaultProductId) + "&VersionID=1&CurVersion=" + kSentClientVersion +
           "&associationID=" + c.associationId;
}

std::string linkSignInUrl(const std::string& token) {
    return userService("/zelk_ForProduct/zelk_LinkSignIn.asp") + "?Token=" + escapeUrlPart(token);
}

std::string catalogueUrl(const RequestContext& c, const std::string& typeId) {
    return userService("/zelk_ForProduct/zelk_ProductCategory.asp") + "?TypeID=" + escapeUrlPart(typeId) +
           versionQuery(c);
}

// bookInfoFile is a complete script URL without a query of its own, as the "?" is added here.
std::string bookListUrl(const RequestContext& c, const std::string& bookInfoFile, const std::string& bookId) {
    return bookInfoFile + "?ListID=" + escapeUrlPart(bookId) + versionQuery(c);
}

std::string webBookUrl(const RequestContext& c, const std::string& bookInfoFile) {
    // The member code goes to our own service only; another host gets the page request alone.
    if (!isOwnServiceUrl(bookInfoFile)) return bookInfoFile + "?ProductID=" + std::to_string(c.defaultProductId);
    return bookInfoFile + contentValue(c);
}

std::string newerClientUrl(const std::string& bookId, int versionId) {
    return userService("/zelk_ForProduct/zelk_Product_Reinstall.asp") + "?ListID=" + escapeUrlPart(bookId) +
           "&VersionID=" + std::to_string(versionId);
}

// serverBase must end in its own slash, since nothing is put between it and the file name.
std::string lessonAudioUrl(const std::string& serverBase, const std::string& fileName) {
    return serverBase + escapeUrlPart(fileName);
}

std::string wordFileUrl(std::int32_t listId) {
    return urlOfHost(serviceHosts().fileServers[0]) + "/zelk_ForProduct/zelkWordFile/Word" + listIdDigits(listId) +
           ".zelk";
}

std::string accountPageUrl(const RequestContext& c) {
    return userService("/zelk_ForProduct/Current_UserCenter.asp") + contentValue(c);
}

std::string registrationPageUrl() { return userService("/zelk_ForProduct/New_register.asp"); }

std::string uploadUrl(const std::string& uploadScript, const std::string& contentType) {
    return uploadScript + "?ContentType=" + escapeUrlPart(contentType);
}

// MainProductID carries the current list here, while bannerUrl and helpPageUrl send the default
// product under the same key.
std::string uploadedRecordingsUrl(const RequestContext& c, const std::string& recordingsPage) {
    return recordingsPage + "?MainProductID=" + std::to_string(c.currentListId) + "&ProductID=" +
           std::to_string(c.defaultProductId);
}

std::string noiseListUrl() {
    return userService("/zelk_ForProduct/zelk_NoiseFiles.asp") + "?CurVersion=" + kSentClientVersion;
}

// date goes in unescaped, so it must already be fit for a query.
std::string bannerUrl(const RequestContext& c, const std::string& date) {
    return userService("/zelk_ForProduct/zelk_ProductsAdImg.asp") + "?date=" + date +
           "&MainProductID=" + std::to_string(c.defaultProductId) + "&VersionID=1&CurVersion=" + kSentClientVersion +
           "&associationID=" + c.associationId;
}

std::string helpPageUrl(const RequestContext& c) {
    return userService("/ClientQuest/Help.asp") + "?MainProductID=" + std::to_string(c.defaultProductId);
}

// The text reads back as exactly the same value and uses a dot in every locale. to_chars writes no
// terminating zero, so the length comes from r.ptr.
std::string shortestDecimal(DateTime value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string bannerDateValue(const fs::path& adJpg) {
    std::error_code ec;
    auto stamp = fs::last_write_time(adJpg, ec);
    if (ec) return "0:00:00";
    // The file clock may have another epoch than the system clock, so the stamp is converted
    // before to_time_t can use it.
    auto sys = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::file_clock::to_sys(stamp));
    std::time_t t = std::chrono::system_clock::to_time_t(sys);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count() % 1000;
    // tm counts years from 1900 and months from 0, so 125 and 0 stand for January 2025. The fields
    // are local time, so the value depends on the machine's time zone.
    DateTime dt = encodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                                 static_cast<int>(ms));
    return shortestDecimal(dt);
}

}  // namespace zelk
