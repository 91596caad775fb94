#pragma once
// Checks of every value a request brings: query keys the client sends have a
// fixed form, everything else is bounded in count and length and free of
// control characters.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zelk::service {

// A positive decimal ID of at most 18 digits.
std::optional<std::int64_t> parseId(std::string_view text);
// "-1" (the top level) or a positive category ID below 2^31.
std::optional<std::int32_t> parseTypeId(std::string_view text);

// The query of a request: at most 32 values; the client's keys in their forms.
bool queryValuesValid(const std::multimap<std::string, std::string>& params);

// The raw query of a request target ("/path?a=1&b=2"): at most 32 pieces,
// each with at most one "=" (the parser would silently cut the rest off).
bool rawQueryWellFormed(std::string_view target);

// A Host header we may write back into URLs: a name or IPv4 address, or an
// IPv6 address in brackets, with an optional port.
bool isHostHeader(std::string_view host);

// The upload's content type text: name "." ID "." code "." (empty) "." lesson "." kind.
struct UploadContentType {
    std::string name;
    std::int64_t memberId = 0;
    std::string code;
    std::int32_t lessonId = 0;
    int kind = 0;
};
std::optional<UploadContentType> parseUploadContentType(std::string_view text);

// The pages' "Content" value: ID "," (empty) "," code.
std::optional<std::pair<std::int64_t, std::string>> parseContentParam(std::string_view text);

// An MP3 stream starts with an ID3 tag or a frame sync.
bool looksLikeMp3(std::string_view data);

}  // namespace zelk::service
