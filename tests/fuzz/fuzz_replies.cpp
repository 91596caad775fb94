// The service's text replies as the client reads them: the sign-in reply,
// the catalogue's tagged lines and the banner with its visitor count. The
// kept fields stay inside their limits.
#include <cstdlib>

#include "FuzzSupport.h"
#include "online/ReplyParsers.h"

using namespace zelk;

std::vector<Bytes> zelkFuzzSeeds() {
    auto b = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    return {b("OK\r\n1234\r\nA1B2C3D4E5F6\r\nlearner_1\r\n"), b("ERROR\r\nwrong password\r\n"),
            b("<TypeName>Books\r\n<TypeID>3\r\n<ParentID>0\r\n<BookID>42\r\n<BookName>Book one\r\n<BookVersion>45000.5\r\n"),
            b("0000000000001234Welcome to the service")};
}

void zelkFuzzOne(const Bytes& input) {
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    SignInReply s = parseSignInReply(text);
    if (s.memberCode.size() > 16 || s.memberName.size() > 25) std::abort();
    textToIntDefault(text.substr(0, 40), -1);
    std::size_t at = 0;
    for (int n = 0; at <= text.size() && n < 200; ++n) {
        std::size_t end = text.find('\n', at);
        parseTaggedLine(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    BannerReply banner = parseBannerReply(text);
    if (input.size() < 16 && banner.visitorCount != -1) std::abort();
}
