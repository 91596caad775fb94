#pragma once
// Sign-in checks and the handling of the service's sign-in reply. The
// password only passes through here on its way into the request URL: it is
// never kept, logged or shown.
#include <optional>
#include <string>
#include <string_view>

#include "library/LibraryTypes.h"
#include "online/HttpThreads.h"

namespace zelk {

inline constexpr const char* kAllowedNameChars = "abcdefghijklmnopqrstuvwxyz1234567890_ABCDEFGHIJKLMNOPQRSTUVWXYZ@";
bool isAllowedNameText(std::string_view text);

// The first failing check of a sign-in click as its message (UTF-8), or
// nullptr when the request may go out.
const char* signInInputError(std::string_view name, std::string_view password);

struct SignInOutcome {
    const char* message = nullptr;  // UTF-8: "登录成功。", "登录失败。", "无法连接到网络。"
    bool signedIn = false;
    // A refused sign-in: why, as the service said it (UTF-8, one line), empty when it said nothing.
    std::string reason;
};
// The learner's reading of a refusal's first reply line: the service's
// words FAIL and LOCKED in Chinese, any other text as it stands (cut to a line).
std::string signInRefusalReason(std::string_view firstLine);
// Clears record and saved, then fills record from a successful reply and
// copies it into saved when remember is set.
SignInOutcome applySignInReply(SignInRecord& record, SignInRecord& saved, bool remember, TransferStatus status,
                               std::string_view reply);

// The one-time token of the service's "open in the client" link
// (zelk://HOST/zelk_ForProduct/zelk_LinkSignIn.asp?Token=..., also after its
// scheme became http://); nullopt for every other link. The host is not
// used: the token is only ever sent to our own service.
std::optional<std::string> linkSignInToken(std::string_view link);
// The reply to a link's token: as applySignInReply, but a refused or failed
// exchange leaves the learner signed in as before.
SignInOutcome applyLinkSignInReply(SignInRecord& record, SignInRecord& saved, bool remember, TransferStatus status,
                                   std::string_view reply);

// Sign-out: both records cleared.
void signOut(SignInRecord& record, SignInRecord& saved);

}  // namespace zelk
