/*
 * Keeps settings as cookies of one host in a Netscape cookie file. A write encodes name and value,
 * builds a cookie that lasts a year, and replaces the matching line or appends a new one, leaving
 * the other lines in place. A read gathers the cookies that would be sent to the host into one
 * "name=value; name=value" text and walks it for the key. The file is parsed afresh on each call,
 * so nothing is cached between reads and writes. Encoding and decoding must stay a matching pair,
 * or stored values change on the way back.
 */
#include "app/SettingsStore.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/Bytes.h"
#include "common/Files.h"
#include "common/Gbk.h"

namespace zelk {
namespace {

// With the terminator counted, 2999 bytes of data still fit and 3000 do not.
constexpr std::size_t kCookieBufferBytes = 3000;  // the store's answer must fit, terminator included
constexpr double kUnixEpoch = 25569.0;             // 1970-01-01 as a DateTime
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Trims what Delphi's Trim trims: spaces and control characters.
std::string trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return std::string(s);
}

// Changes ASCII letters only, whatever the locale; other bytes pass through.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Whole days become seconds: 25570.5 is 1.5 days after the epoch, so 129600.
std::int64_t unixSeconds(DateTime dt) { return static_cast<std::int64_t>(std::floor((dt - kUnixEpoch) * 86400.0)); }

// "Sun, 02-Jan-2027 00:00:00 GMT" -> seconds since 1970; 0 (a session cookie) when unreadable.
std::int64_t parseExpiry(std::string_view text) {
    std::string s = trimmed(text);
    char day[4] = {}, month[4] = {};
    int d = 0, y = 0, hh = 0, mm = 0, ss = 0;
    // All seven fields must be read. The width 3 leaves room for the terminator in the 4-byte
    // buffers, and the zone at the end is not looked at.
    if (std::sscanf(s.c_str(), "%3[A-Za-z], %d-%3[A-Za-z]-%d %d:%d:%d", day, &d, month, &y, &hh, &mm, &ss) != 7) return 0;
    for (int m = 0; m < 12; ++m) {
        if (gbkEqualsNoCase(month, kMonths[m])) {
            if (d < 1 || d > 31 || y < 1970 || y > 9999) return 0;
            return unixSeconds(encodeDate(y, m + 1, d)) + hh * 3600 + mm * 60 + ss;
        }
    }
    return 0;
}

// One line of a Netscape cookie file; lines that are no cookie are kept verbatim.
struct CookieLine {
    bool isCookie = false;
    std::string raw;
    bool httpOnly = false;
    std::string domain, includeSubdomains, path, secure, name, value;
    std::int64_t expires = 0;

    // A cookie is rebuilt from its fields, any other line comes back as read, so rewriting the
    // file keeps comments and blank lines.
    std::string text() const {
        if (!isCookie) return raw;
        return (httpOnly ? std::string(kHttpOnlyPrefix) : std::string()) + domain + "\t" + includeSubdomains + "\t" +
               path + "\t" + secure + "\t" + std::to_string(expires) + "\t" + name + "\t" + value;
    }
};

CookieLine parseCookieLine(std::string_view line) {
    CookieLine c;
    c.raw = std::string(line);
    std::string_view body = line;
    // Tested before the comment check, because this prefix also begins with "#" and the line would
    // be taken for a comment.
    if (body.substr(0, kHttpOnlyPrefix.size()) == kHttpOnlyPrefix) {
        c.httpOnly = true;
        body.remove_prefix(kHttpOnlyPrefix.size());
    } else if (body.empty() || body.front() == '#') {
        return c;
    }
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Runs one step past the end to collect the last field. Empty fields count too, so a cookie
    // with an empty value still has seven.
    for (std::size_t i = 0; i <= body.size(); ++i) {
        if (i == body.size() || body[i] == '\t') {
            fields.emplace_back(body.substr(start, i - start));
            start = i + 1;
        }
    }
    if (fields.size() != 7) return c;
    char* end = nullptr;
    long long expires = std::strtoll(fields[4].c_str(), &end, 10);
    // The expiry must be a number to its last character; otherwise the line stays a non-cookie and
    // is kept as it was.
    if (fields[4].empty() || *end != '\0') return c;
    c.isCookie = true;
    c.domain = fields[0];
    c.includeSubdomains = fields[1];
    c.path = fields[2];
    c.secure = fields[3];
    c.expires = expires;
    c.name = fields[5];
    c.value = fields[6];
    return c;
}

std::vector<CookieLine> readCookieFile(const std::filesystem::path& file, bool& readable) {
    std::vector<CookieLine> lines;
    auto bytes = readFile(file, 4u << 20);
    // Tells an unreadable file from an empty one, as both give no lines. WriteSetting depends on
    // the difference.
    readable = bytes.has_value();
    if (!bytes) return lines;
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    for (const std::string& line : splitLines(text)) lines.push_back(parseCookieLine(line));
    return lines;
}

bool isTrue(const std::string& flag) { return lower(flag) == "true"; }

// Host-only cookies match the host exactly; domain cookies also its subdomains.
bool domainMatches(const CookieLine& c, const std::string& host) {
    std::string domain = lower(c.domain);
    bool wide = isTrue(c.includeSubdomains) || (!domain.empty() && domain.front() == '.');
    if (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
    std::string h = lower(host);
    if (domain == h) return true;
    // The character before the suffix must be a dot: domain ".b.c" matches "b.c" and "a.b.c", but
    // not "xb.c".
    return wide && h.size() > domain.size() && h.compare(h.size() - domain.size(), domain.size(), domain) == 0 &&
           h[h.size() - domain.size() - 1] == '.';
}

bool sendsTo(const CookieLine& c, const std::string& host, std::int64_t nowUnix) {
    if (!c.isCookie || !domainMatches(c, host)) return false;
    if (!c.path.empty() && c.path != "/") return false;  // the store address has the path "/"
    if (isTrue(c.secure)) return false;                 // plain HTTP
    // An expiry of 0 marks a session cookie and is always sent; one equal to the current second is
    // already over.
    return c.expires == 0 || c.expires > nowUnix;
}

}  // namespace

std::string encodeSettingText(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        auto b = static_cast<unsigned char>(ch);
        // "=", "+" and ";" too: the reading walk drops a second "=", turns
        // "+" into a space and ends the pair at ";", so a value holding them
        // (a list link "...?ContentID=5") would not come back as written.
        bool escape = b >= 0x80 || std::string_view(" *#%<>=+;").find(ch) != std::string_view::npos || b < 0x20 ||
                      b == 0x7F;
        if (escape) {
            out += '%';
            // High half first: "=" is 0x3D and becomes "%3D".
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string decodeSettingText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            int hi = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
            int lo = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
            // "%41" gives "A". A zero byte, a bad digit or a cut-off escape adds nothing to the
            // output.
            if (hi >= 0 && lo >= 0 && hi * 16 + lo >= 1) out += static_cast<char>(hi * 16 + lo);
            i += 2;  // the two characters go with the "%", valid or not
        } else {
            out += c;
        }
    }
    return out;
}

std::string findSettingInCookieData(std::string_view data, std::string_view key) {
    std::string name, value;
    bool inValue = false;
    // Closes the pair gathered so far and resets for the next. On a match the decoded value is
    // left in name, which the caller returns. An empty value counts as no match, so the walk goes
    // on.
    auto pairMatches = [&]() {
        // Trimmed before decoding, so only blanks around the pair go; a leading "%20" in a value
        // survives as a space.
        std::string n = decodeSettingText(trimmed(name));
        std::string v = decodeSettingText(trimmed(value));
        name.clear();
        value.clear();
        inValue = false;
        if (!n.empty() && !v.empty() && gbkEqualsNoCase(n, key)) {
            name = std::move(v);  // hand the result back through name
            return true;
        }
        return false;
    };
    for (char c : data) {
        if (c == ';') {
            if (pairMatches()) return name;
        } else if (c == '=') {
            inValue = true;  // a further "=" inside the value is dropped
        } else {
            (inValue ? value : name) += c;
        }
    }
    // The last pair has no ";" after it, so it is checked here.
    if (pairMatches()) return name;
    return {};
}

std::string settingExpiry(DateTime now) {
    // The time of day is dropped first, so the expiry falls on midnight 365 days after today's
    // date.
    DateTime date = std::floor(now) + 365;
    int y, m, d;
    decodeDate(date, y, m, d);
    char buf[64];
    // The names come from the fixed English tables, not the locale, because parseExpiry matches
    // against the same months.
    std::snprintf(buf, sizeof buf, "%s, %02d-%s-%04d 00:00:00 GMT", kDays[dayOfWeek(date)], d, kMonths[m - 1], y);
    return buf;
}

SettingsStore::SettingsStore(std::filesystem::path cookieFile, std::string host)
    : file_(std::move(cookieFile)), host_(std::move(host)) {}

std::string SettingsStore::cookieData() const {
    bool readable = false;
    std::string data;
    std::int64_t nowUnix = unixSeconds(now());
    for (const CookieLine& c : readCookieFile(file_, readable)) {
        if (!sendsTo(c, host_, nowUnix)) continue;
        if (!data.empty()) data += "; ";
        // A cookie without a name is given as its bare value, with no "=".
        data += c.name.empty() ? c.value : c.name + "=" + c.value;
    }
    return data;
}

std::string SettingsStore::ReadSetting(std::string_view key) const {
    std::string data = cookieData();
    // The limit is on all the host's cookies together, so too much data makes every setting read
    // as empty, not just a long one.
    if (data.size() + 1 > kCookieBufferBytes) return {};  // the store's answer does not fit: a failed read
    return findSettingInCookieData(data, key);
}

void SettingsStore::WriteSetting(std::string_view key, std::string_view value) {
    std::string name = encodeSettingText(key);
    // encodeSettingText leaves "_" alone, so names get it escaped here: "my_key" is stored as
    // "my%5Fkey". The replacement holds no "_", so the search moves on, and decoding restores the
    // name on reading.
    for (std::size_t at = name.find('_'); at != std::string::npos; at = name.find('_', at))
        name.replace(at, 1, "%5F");
    // Any ";" in the value is already escaped, so the first one in this text is the separator
    // added here.
    std::string cookie = encodeSettingText(value) + "; expires = " + settingExpiry(now());

    // What the store makes of the cookie data: the value up to the first ";",
    // then attributes, of which only the expiry matters here.
    CookieLine c;
    c.isCookie = true;
    c.domain = host_;
    c.includeSubdomains = "FALSE";
    c.path = "/";
    c.secure = "FALSE";
    c.name = name;
    std::size_t semi = cookie.find(';');
    c.value = trimmed(std::string_view(cookie).substr(0, semi));
    std::string_view attrs = semi == std::string::npos ? std::string_view() : std::string_view(cookie).substr(semi + 1);
    // The attribute name is written with a space before "=", so it is trimmed before comparing;
    // parseExpiry trims the date likewise.
    if (auto eq = attrs.find('='); eq != std::string_view::npos && gbkEqualsNoCase(trimmed(attrs.substr(0, eq)), "expires"))
        c.expires = parseExpiry(attrs.substr(eq + 1));

    bool readable = false;
    std::vector<CookieLine> lines = readCookieFile(file_, readable);
    // The write is then dropped without a report. A missing file passes on and is created below.
    if (!readable && std::filesystem::exists(file_)) return;  // never overwrite a file we could not read
    if (lines.empty()) {
        CookieLine header;
        header.raw = "# Netscape HTTP Cookie File";
        lines.push_back(header);
    }
    bool replaced = false;
    for (CookieLine& line : lines) {
        // Only a host-only cookie with path "/" is replaced. A domain-wide cookie of the same name
        // stays, and the new line is appended beside it.
        if (line.isCookie && line.name == c.name && !isTrue(line.includeSubdomains) && line.path == "/" &&
            lower(line.domain) == lower(host_)) {
            // The new line takes over the old one's HttpOnly mark, which would otherwise be lost
            // on each write.
            c.httpOnly = line.httpOnly;
            line = c;
            replaced = true;
            break;
        }
    }
    if (!replaced) lines.push_back(c);
    std::string text;
    for (const CookieLine& line : lines) text += line.text() + "\n";
    writeFileAtomic(file_, text);
}

}  // namespace zelk
