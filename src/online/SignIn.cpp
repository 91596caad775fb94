/*
 * Checks what the learner typed before a request goes out, then turns the service's answer into
 * the member record. signInInputError has to run first, as applySignInReply does not see the typed
 * texts.
 */
#include "online/SignIn.h"

#include "online/ReplyParsers.h"

namespace zelk {

bool isAllowedNameText(std::string_view text) {
    return text.find_first_not_of(kAllowedNameChars) == std::string_view::npos;
}

const char* signInInputError(std::string_view name, std::string_view password) {
    // Empty text needs its own test because isAllowedNameText accepts it.
    if (name.empty()) return "用户名不能为空。";
    if (!isAllowedNameText(name)) return "用户名含有非法字符。";
    if (password.empty()) return "密码不能为空。";
    if (!isAllowedNameText(password)) return "密码含有非法字符。";
    return nullptr;
}

SignInOutcome applySignInReply(SignInRecord& record, SignInRecord& saved, bool remember, TransferStatus status,
                               std::string_view reply) {
    // Cleared before the status is looked at, so a failed attempt also ends an earlier sign-in and
    // empties the saved record.
    record = SignInRecord{};
    saved = record;
    if (status != tsDone) return {"无法连接到网络。", false};
    const SignInReply r = parseSignInReply(reply);
    if (!r.ok) return {"登录失败。", false};
    record.memberId = r.memberId;
    record.memberCode = r.memberCode;
    record.memberName = r.memberName;
    record.signedInMark = kSignedInMark;
    if (remember) saved = record;
    return {"登录成功。", true};
}

void signOut(SignInRecord& record, SignInRecord& saved) {
    record = SignInRecord{};
    saved = record;
}

}  // namespace zelk
