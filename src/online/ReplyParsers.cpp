/*
 * Turns reply text into small structs whose default values stand for whatever the reply lacks.
 * Numbers go through one bounded conversion that hands back a fallback, and texts are cut by byte
 * positions, with care for two-byte GBK characters in the member name.
 */
#include "online/ReplyParsers.h"

#include <limits>

#include "common/Bytes.h"
#include "common/Gbk.h"

namespace zelk {
namespace {

bool startsNoCase(std::string_view line, std::string_view prefix) {
    return line.size() >= prefix.size() && gbkEqualsNoCase(line.substr(0, prefix.size()), prefix);
}

// Characters first..first+count-1 (1-based), as far as the line reaches.
std::string_view chars(std::string_view line, std::size_t first, std::size_t count) {
    // The test comes first because substr throws when the start lies past the end; a bare "ID="
    // read from character 4 gives an empty view.
    return first - 1 >= line.size() ? std::string_view() : line.substr(first - 1, count);
}

// Cuts to at most n bytes without splitting a two-byte GBK character.
std::string cutGbk(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t step = isGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
        // With n = 25, twelve two-byte characters fill 24 bytes and a thirteenth would reach 26,
        // so the cut falls at 24.
        if (i + step > n) break;
        i += step;
    }
    return std::string(s.substr(0, i));
}

}  // namespace

std::int64_t textToIntDefault(std::string_view text, std::int64_t fallback) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return fallback;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return fallback;
        v = v * 10 + (c - '0');
        // Checked after each digit so that v cannot overflow. One past the 32-bit maximum is let
        // through because -2147483648 is valid; the range check after the sign is applied refuses
        // +2147483648.
        if (v > std::numeric_limits<std::int32_t>::max() + std::int64_t(1)) return fallback;
    }
    v = negative ? -v : v;
    if (v > std::numeric_limits<std::int32_t>::max() || v < std::numeric_limits<std::int32_t>::min()) return fallback;
    return v;
}

SignInReply parseSignInReply(std::string_view reply) {
    SignInReply r;
    auto lines = splitLines(reply);
    // This match is case-sensitive, unlike the field prefixes below; without it no field is read.
    if (lines.empty() || lines[0] != "OK") return r;
    r.ok = true;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (startsNoCase(line, "ID=")) {
            // A negative ID is no member.
            std::int64_t id = textToIntDefault(chars(line, 4, 20), 0);
            r.memberId = id > 0 ? static_cast<std::int32_t>(id) : 0;
        } else if (startsNoCase(line, "CODE=")) {
            r.memberCode = std::string(chars(line, 6, 16));
        } else if (startsNoCase(line, "NAME=")) {
            r.memberName = cutGbk(chars(line, 6, 40), 25);
        }
    }
    return r;
}

TaggedLine parseTaggedLine(std::string_view line) {
    static constexpr std::string_view names[] = {"TypeName", "TypeID",      "ParentID",       "BookID",      "BookName",
                                                 "BookType", "BookVersion", "BookCurVersion", "BookInfoFile"};
    TaggedLine t;
    auto open = line.find('<');
    if (open == std::string_view::npos || open + 1 >= line.size()) return t;
    auto close = line.find('>', open + 1);
    if (close == std::string_view::npos) return t;
    std::string_view key = line.substr(open + 1, close - open - 1);
    for (int k = 0; k < 9; ++k) {
        if (key.size() == names[k].size() && gbkEqualsNoCase(key, names[k])) {
            // The order of names must follow CatalogueKey, because the key is the index plus one:
            // "BookID" at index 3 becomes 4.
            t.key = static_cast<CatalogueKey>(k + 1);
            t.value = std::string(line.substr(close + 1));
            break;
        }
    }
    return t;
}

BannerReply parseBannerReply(std::string_view reply) {
    BannerReply b;
    if (reply.size() < 16) return b;
    // The count may have leading blanks but no trailing ones; unreadable text gives 0, which stays
    // distinct from the -1 of a short reply.
    b.visitorCount = static_cast<std::int32_t>(textToIntDefault(reply.substr(reply.size() - 16), 0));
    if (reply.size() - 16 >= 11) b.bannerText = std::string(reply.substr(0, reply.size() - 16));
    return b;
}

}  // namespace zelk
