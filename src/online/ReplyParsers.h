#pragma once
// The service's text replies as the client reads them: the sign-in reply,
// the catalogue's tagged lines and the banner reply with its 16-byte visitor
// count. Pure functions over the reply bytes (GBK).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

struct SignInReply {
    bool ok = false;  // the first line is exactly "OK"
    std::int32_t memberId = 0;
    std::string memberCode;  // at most 16 characters
    std::string memberName;  // at most 25 characters
};
SignInReply parseSignInReply(std::string_view reply);

// The platform's text-to-integer conversion with a default: optional leading
// blanks, an optional sign, decimal digits; anything else gives fallback.
std::int64_t textToIntDefault(std::string_view text, std::int64_t fallback);

enum class CatalogueKey : int {
    None = 0,
    TypeName = 1,
    TypeID = 2,
    ParentID = 3,
    BookID = 4,
    BookName = 5,
    BookType = 6,
    BookVersion = 7,
    BookCurVersion = 8,
    BookInfoFile = 9,
};
struct TaggedLine {
    CatalogueKey key = CatalogueKey::None;
    std::string value;
};
// "text <Key>value": the first "<" (not as the last character), the key up
// to the next ">", compared without case; None for anything else.
TaggedLine parseTaggedLine(std::string_view line);

struct BannerReply {
    std::int32_t visitorCount = -1;  // -1: shorter than 16 bytes
    std::string bannerText;          // empty unless at least 11 message bytes
};
BannerReply parseBannerReply(std::string_view reply);

}  // namespace zelk
