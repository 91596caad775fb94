#pragma once
// GBK is the code page of every text inside our files; UTF-8 is used only at
// the screen and in tools. Conversion goes through iconv because Qt's decoder
// maps invalid bytes silently.
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

// Converts GBK bytes to UTF-8. Invalid or truncated sequences become U+FFFD,
// so a damaged file still shows something instead of failing.
std::string gbkToUtf8(std::string_view gbk);

// Converts UTF-8 to GBK; nullopt when a character has no GBK form or the
// input is not valid UTF-8.
std::optional<std::string> utf8ToGbk(std::string_view utf8);

// Lossy variant for display-only paths: unconvertible characters become '?'.
std::string utf8ToGbkLossy(std::string_view utf8);

// True when byte b starts a two-byte GBK character.
inline bool isGbkLeadByte(unsigned char b) { return b >= 0x80; }

// Upper-cases ASCII letters only; GBK trail bytes can be in the ASCII range
// and must stay, so two-byte characters are skipped whole.
std::string gbkUpper(std::string_view s);

// Case-insensitive comparison of ASCII letters with GBK characters skipped whole.
bool gbkEqualsNoCase(std::string_view a, std::string_view b);

// Orders a and b by the bytes of their gbkUpper forms, a shorter prefix first:
// -1, 0 or 1.
int gbkCompareNoCase(std::string_view a, std::string_view b);

}  // namespace zelk
