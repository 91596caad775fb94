#pragma once
// The client settings store shared with the service's web site: values kept
// as cookies of the service's main web address, with the web site's encoding
// and a 365-day expiry. Here the cookies live in a Netscape-format cookie file
// in the data folder (the format libcurl reads and writes), so replies of the
// service can leave values there as well.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/DateTime.h"

namespace zelk {

// "%XX" for each byte of " *#%<>" or with its high bit set. Control bytes
// are escaped as well, as a cookie file line cannot hold them, and "=+;",
// which the reading walk would drop, turn into a space or split at.
std::string encodeSettingText(std::string_view text);
// "+" -> " ", "%XX" (01..FF) -> the byte; a "%" with anything else is dropped
// together with its two characters.
std::string decodeSettingText(std::string_view text);

// The walk over the cookie data of the address ("a=1; b=2"): the value of the
// first pair whose decoded name equals key without regard to case.
std::string findSettingInCookieData(std::string_view cookieData, std::string_view key);

// "Sun, 02-Jan-2027 00:00:00 GMT": the local date of now plus 365 days.
std::string settingExpiry(DateTime now);

class SettingsStore {
public:
    // host: the service's main host name, e.g. "www.example.com".
    SettingsStore(std::filesystem::path cookieFile, std::string host);

    // The value of the cookie named key, or empty text when there is none or
    // the store cannot be read.
    std::string ReadSetting(std::string_view key) const;
    // Stores value under key for 365 days; errors change nothing.
    void WriteSetting(std::string_view key, std::string_view value);

    // The cookie data of the store address as the browser would send it:
    // "name=value" pairs joined by "; ", expired and secure cookies left out.
    std::string cookieData() const;

    const std::filesystem::path& cookieFile() const { return file_; }
    const std::string& host() const { return host_; }

private:
    std::filesystem::path file_;
    std::string host_;
};

}  // namespace zelk
