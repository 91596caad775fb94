/*
 * Checks what the learner types, takes the token out of a sign-in link and turns the service's
 * reply into a SignInRecord. Both kinds of reply go through applySignInReply, which works on two
 * records: the current one and the saved copy. The link variant wraps it and puts both back on
 * failure.
 */
#include "online/SignIn.h"

#include "common/Gbk.h"
#include "online/ReplyParsers.h"

namespace zelk {

bool isAllowedNameText(std::string_view text) {
    return text.find_first_not_of(kAllowedNameChars) == std::string_view::npos;
}

// The name is checked fully before the password, so only one message comes back. The results are
// string literals and need no freeing.
const char* signInInputError(std::string_view name, std::string_view password) {
    if (name.empty()) return "用户名不能为空。";
    if (!isAllowedNameText(name)) return "用户名含有非法字符。";
    if (password.empty()) return "密码不能为空。";
    if (!isAllowedNameText(password)) return "密码含有非法字符。";
    return nullptr;
}

std::optional<std::string> linkSignInToken(std::string_view link) {
    static constexpr std::string_view kPath = "/zelk_ForProduct/zelk_LinkSignIn.asp?Token=";
    const auto scheme = link.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    const auto path = link.find('/', scheme + 3);
    if (path == std::string_view::npos || link.substr(path, kPath.size()) != kPath) return std::nullopt;
    std::string_view token = link.substr(path + kPath.size());
    // Further parameters are cut off at "&"; without one, find returns npos and the whole rest is
    // kept. What remains must be exactly 32 letters or digits.
    token = token.substr(0, token.find('&'));
    if (token.size() != 32 || token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") !=
                                  std::string_view::npos)
        return std::nullopt;
    return std::string(token);
}

SignInOutcome applyLinkSignInReply(SignInRecord& record, SignInRecord& saved, bool remember, TransferStatus status,
                                   std::string_view reply) {
    // Copies are taken first because applySignInReply clears both records before it looks at the
    // status.
    const SignInRecord before = record, savedBefore = saved;
    SignInOutcome out = applySignInReply(record, saved, remember, status, reply);
    if (!out.signedIn) {
        record = before;
        saved = savedBefore;
    }
    return out;
}

SignInOutcome applySignInReply(SignInRecord& record, SignInRecord& saved, bool remember, TransferStatus status,
                               std::string_view reply) {
    // Cleared before any check, so a failed ordinary sign-in also ends the earlier one and empties
    // the saved copy.
    record = SignInRecord{};
    saved = record;
    if (status != tsDone) return {"无法连接到网络。", false};
    const SignInReply r = parseSignInReply(reply);
    if (!r.ok) {
        const auto end = reply.find_first_of("\r\n");
        return {"登录失败。", false, signInRefusalReason(reply.substr(0, end))};
    }
    record.memberId = r.memberId;
    record.memberCode = r.memberCode;
    record.memberName = r.memberName;
    record.signedInMark = kSignedInMark;
    if (remember) saved = record;
    return {"登录成功。", true};
}

std::string signInRefusalReason(std::string_view line) {
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.remove_suffix(1);
    while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ') line.remove_prefix(1);
    if (line.empty()) return {};
    if (gbkEqualsNoCase(line, "FAIL")) return "用户名或密码不正确。";
    if (gbkEqualsNoCase(line, "LOCKED")) return "登录失败的次数太多，该用户已被暂时锁定，请稍后再试。";
    // Anything else is the service's own sentence (GBK); control characters are dropped.
    constexpr std::size_t kLimit = 120;
    std::string text;
    for (std::size_t i = 0; i < line.size();) {
        const auto c = static_cast<unsigned char>(line[i]);
        const std::size_t step = isGbkLeadByte(c) && i + 1 < line.size() ? 2 : 1;
        // The limit counts GBK bytes, and a two-byte character is taken or left whole: at 119
        // bytes a pair would make 121, so the text ends there instead of in half a character.
        if (text.size() + step > kLimit) break;
        if (step == 2 || c >= ' ') text.append(line.substr(i, step));
        i += step;
    }
    return gbkToUtf8(text);
}

void signOut(SignInRecord& record, SignInRecord& saved) {
    record = SignInRecord{};
    saved = record;
}

}  // namespace zelk
