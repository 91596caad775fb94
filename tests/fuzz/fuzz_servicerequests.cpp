// What a request brings to the service, as any client may send it: the door
// reads and checks the head; the checks of the query values, the upload's
// content type, the pages' member parameter, the Host header written back
// into URLs and the upload's first bytes. Whatever they accept is of the
// form the handlers then rely on.
//
// Input: the bytes arriving on a connection (head, then body).
#include <algorithm>
#include <cstdlib>

#include "Accounts.h"
#include "FuzzSupport.h"
#include "HttpGate.h"
#include "Validate.h"

using namespace zelk;
using namespace zelk::service;

namespace {

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

bool onlyDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void checkId(std::string_view value) {
    if (auto id = parseId(value); id && (*id <= 0 || value.size() > 18 || !onlyDigits(value))) std::abort();
    if (auto t = parseTypeId(value); t && *t != -1 && *t <= 0) std::abort();
}

void checkValue(std::string_view value) {
    checkId(value);
    if (auto ct = parseUploadContentType(value)) {
        if (ct->memberId <= 0 || ct->lessonId <= 0 || ct->kind < 2 || ct->kind > 4 || !isAllowedName(ct->name) ||
            !isMemberCodeText(ct->code))
            std::abort();
    }
    if (auto c = parseContentParam(value); c && (c->first <= 0 || !isMemberCodeText(c->second))) std::abort();
}

}  // namespace

std::vector<Bytes> zelkFuzzSeeds() {
    return {text("GET /zelk_ForProduct/zelk_ProductCategory.asp?TypeID=-1&CurVersion=5.0006&DefaultProductID=7 HTTP/1.1\r\n"
                 "Host: 127.0.0.1:8480\r\nUser-Agent: Quorble\r\n\r\n"),
            text("POST /zelk_ForProduct/upload.asp?ContentType=learner.7.0123456789abcdef..101.2 HTTP/1.1\r\n"
                 "Host: [::1]:8480\r\nContent-Length: 12\r\nContent-Type: multipart/form-data; boundary=x\r\n\r\n"
                 "ID3\x04\x00\x00\x00\x00\x00\x00\xff\xfb"),
            text("GET /zelk_ForProduct/zelk_MyRecordings.asp?MainProductID=7&Content=7,,0123456789abcdef&page=2 HTTP/1.1\r\n"
                 "Host: www.example.test\r\nContent-Length: 0\r\nContent-Length: 0\r\n\r\n"),
            text("GET /a?x=1=2&y HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")};
}

void zelkFuzzOne(const Bytes& input) {
    const std::string_view bytes(reinterpret_cast<const char*>(input.data()), input.size());
    std::size_t headLength = requestHeadLength(bytes);
    std::string whole;
    if (headLength == 0) {
        // A head cut short: as if its blank line followed at once.
        whole = std::string(bytes) + "\r\n\r\n";
        headLength = requestHeadLength(whole);
        if (headLength != whole.size()) return;
    } else {
        whole = std::string(bytes);
    }
    const std::string_view head = std::string_view(whole).substr(0, headLength);
    const GateLimits limits;
    const BodyLimit bodyLimit = [](std::string_view method, std::string_view) -> std::int64_t {
        return method == "POST" ? 1 << 20 : 0;
    };
    const HeadCheck h = checkRequestHead(head, limits, bodyLimit);
    switch (h.status) {
        case 0: case 400: case 411: case 413: case 431: break;
        default: std::abort();
    }
    if (h.status != 0) return;
    if (h.headBytes != head.size() || head.size() > limits.maxHeadBytes || h.method.empty() ||
        h.path.find('?') != std::string::npos || h.contentLength < 0 || h.contentLength > bodyLimit(h.method, h.path))
        std::abort();

    // The request line's target and the headers, as the handlers see them.
    const auto lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const auto sp1 = requestLine.find(' ');
    const std::string target(requestLine.substr(sp1 + 1, requestLine.find(' ', sp1 + 1) - sp1 - 1));
    if (rawQueryWellFormed(target)) {
        httplib::Params params;
        if (auto q = target.find('?'); q != std::string::npos) httplib::detail::parse_query_text(target.substr(q + 1), params);
        if (queryValuesValid(params) && params.size() > 32) std::abort();
        for (const auto& [key, value] : params) checkValue(value);
    }
    std::string_view rest = head.substr(lineEnd + 2);
    while (!rest.empty()) {
        const auto eol = rest.find("\r\n");
        const std::string_view line = rest.substr(0, eol);
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 2);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        // A Host we accept goes into URLs of the replies: nothing in it may
        // end the host part or start another.
        if (isHostHeader(value) && value.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"
                                                           "ABCDEFGHIJKLMNOPQRSTUVWXYZ.-:[]") != std::string_view::npos)
            std::abort();
        checkValue(value);
    }
    looksLikeMp3(std::string_view(whole).substr(headLength));
}
