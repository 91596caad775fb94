/*
 * Turns request text into checked values: the parsers return nullopt for text that is out of form,
 * the yes-or-no checks return false. The composite parsers cut their text with split and pass the
 * ID pieces to parseId, so the digit limit sits in one place. Beyond constant patterns and key
 * names no state is kept, so calls do not depend on their order.
 */
#include "Validate.h"

#include <algorithm>
#include <regex>
#include <vector>

#include "Accounts.h"

namespace zelk::service {
namespace {

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool printable(std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7f;
    });
}

// One leading minus is dropped before the digits are checked, so "-" alone fails as empty. The
// limit of 10 counts digits without the sign.
bool signedNumber(std::string_view s) {
    if (!s.empty() && s.front() == '-') s.remove_prefix(1);
    return allDigits(s) && s.size() <= 10;
}

bool versionNumber(std::string_view s) {
    static const std::regex pattern(R"(\d{1,3}(\.\d{1,8})?)");
    return std::regex_match(s.begin(), s.end(), pattern);
}

// The loop runs one step past the end so that the last piece is pushed too: "a..b" gives "a", "",
// "b", and empty text gives one empty piece. The pieces are views into the caller's text and must
// not outlive it.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

}  // namespace

std::optional<std::int64_t> parseId(std::string_view text) {
    // Eighteen digits stay below 10^18, so the sum below cannot overflow 64 bits. Leading zeros
    // count towards the limit: "007" gives 7, "000" is refused as zero.
    if (!allDigits(text) || text.size() > 18) return std::nullopt;
    std::int64_t v = 0;
    for (char c : text) v = v * 10 + (c - '0');
    if (v <= 0) return std::nullopt;
    return v;
}

std::optional<std::int32_t> parseTypeId(std::string_view text) {
    if (text == "-1") return -1;
    auto id = parseId(text);
    if (!id || *id > 0x7fffffff) return std::nullopt;
    return static_cast<std::int32_t>(*id);
}

bool queryValuesValid(const std::multimap<std::string, std::string>& params) {
    if (params.size() > 32) return false;
    static const char* numeric[] = {"DefaultProductID", "CurProductID", "MainProductID", "ProductID",
                                    "ListID",           "VersionID",    "TypeID",        "RecID"};
    for (const auto& [key, value] : params) {
        if (key.size() > 32 || value.size() > 256 || !printable(key) || !printable(value)) return false;
        // Keys outside this list pass with the length and character checks alone.
        for (const char* n : numeric)
            if (key == n && !signedNumber(value)) return false;
        if (key == "CurVersion" && !versionNumber(value)) return false;
    }
    return true;
}

bool rawQueryWellFormed(std::string_view target) {
    auto q = target.find('?');
    if (q == std::string_view::npos) return true;
    auto pieces = split(target.substr(q + 1), '&');
    if (pieces.size() > 32) return false;
    return std::all_of(pieces.begin(), pieces.end(),
                       [](std::string_view p) { return std::count(p.begin(), p.end(), '=') <= 1; });
}

bool isHostHeader(std::string_view host) {
    static const std::regex name(R"([A-Za-z0-9](?:[A-Za-z0-9.-]{0,252})(?::\d{1,5})?)");
    static const std::regex v6(R"(\[[0-9A-Fa-f:.]{2,45}\](?::\d{1,5})?)");
    return !host.empty() && host.size() <= 260 &&
           (std::regex_match(host.begin(), host.end(), name) || std::regex_match(host.begin(), host.end(), v6));
}

std::optional<UploadContentType> parseUploadContentType(std::string_view text) {
    if (text.size() > 200) return std::nullopt;
    auto parts = split(text, '.');
    // "ann.12.CODE..5.2" splits into six pieces with the fourth empty. A dot inside the name or
    // code would add a piece and be refused here.
    if (parts.size() != 6 || !parts[3].empty()) return std::nullopt;
    UploadContentType ct;
    ct.name = std::string(parts[0]);
    auto id = parseId(parts[1]);
    auto lesson = parseId(parts[4]);
    ct.code = std::string(parts[2]);
    if (!isAllowedName(ct.name) || !id || !isMemberCodeText(ct.code) || !lesson || *lesson > 0x7fffffff)
        return std::nullopt;
    if (parts[5] != "2" && parts[5] != "3" && parts[5] != "4") return std::nullopt;
    ct.memberId = *id;
    ct.lessonId = static_cast<std::int32_t>(*lesson);
    ct.kind = parts[5][0] - '0';
    return ct;
}

std::optional<std::pair<std::int64_t, std::string>> parseContentParam(std::string_view text) {
    auto parts = split(text, ',');
    if (parts.size() != 3 || !parts[1].empty()) return std::nullopt;
    auto id = parseId(parts[0]);
    if (!id || !isMemberCodeText(parts[2])) return std::nullopt;
    return std::make_pair(*id, std::string(parts[2]));
}

bool looksLikeMp3(std::string_view d) {
    if (d.size() >= 3 && d.substr(0, 3) == "ID3") return true;
    // A frame sync is eleven set bits: 0xFF, then a byte whose top three bits are set. 0xFB passes
    // because 0xFB & 0xE0 is 0xE0.
    return d.size() >= 2 && static_cast<unsigned char>(d[0]) == 0xFF && (static_cast<unsigned char>(d[1]) & 0xE0) == 0xE0;
}

}  // namespace zelk::service
