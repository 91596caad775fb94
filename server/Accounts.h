#pragma once
// Member accounts: registration with a salted PBKDF2-SHA256 hash, sign-in
// with a limit on failed attempts per name, and the check of a member's ID
// and code that the pages and the upload rely on. The member code is random
// per member and has nothing to do with the password; it is the credential
// the client keeps and sends back.
#include <cstdint>
#include <functional>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ServiceDatabase.h"

namespace zelk::service {

// Characters a member name and a password may hold: the client sends both in
// a query string without escaping.
inline constexpr std::string_view kAllowedNameChars =
    "abcdefghijklmnopqrstuvwxyz1234567890_ABCDEFGHIJKLMNOPQRSTUVWXYZ@";
inline constexpr std::size_t kMaxNameLength = 25;  // the client keeps 25 characters of NAME=
inline constexpr std::size_t kMinPasswordLength = 6;
inline constexpr std::size_t kMaxPasswordLength = 64;
inline constexpr std::size_t kMemberCodeLength = 16;  // the client keeps 16 characters of CODE=
inline constexpr std::size_t kLinkTokenLength = 32;

bool isAllowedName(std::string_view name);
bool isAllowedPassword(std::string_view password);
bool isMemberCodeText(std::string_view code);
bool isLinkTokenText(std::string_view token);

// Seconds since 1970; injectable so that the rate limit is tested without waiting.
using SecondsClock = std::function<std::int64_t()>;
std::int64_t systemSeconds();

struct Member {
    std::int64_t id = 0;
    std::string name;
    std::string code;
};

enum class SignInOutcome { Ok, Refused, Locked };

// Who holds a member code: the client keeps its own; a browser gets one in its cookie.
enum class CodeHolder { Client = 1, Browser = 2 };

struct SignInResult {
    SignInOutcome outcome = SignInOutcome::Refused;
    Member member;
};

// Failed sign-ins are counted per name and client address together, so a
// stranger's guesses lock only the stranger out, per address, so one
// address cannot try name after name, and per name over all addresses, so
// many addresses together cannot either: above that limit only addresses the
// member has signed in from before may still try (with their own limit of
// the pair). The counters live in the database.
struct AccountPolicy {
    int iterations = 120000;       // PBKDF2 rounds for new hashes (tests lower it)
    int maxFailures = 5;           // failed sign-ins of one name from one address inside the window...
    int windowSeconds = 900;       // ...lock that name for that address until the window has passed
    int maxAddressFailures = 50;   // failed sign-ins from one address, any names, inside the window
    int signInsPerMinute = 120;    // sign-in attempts per address (a class behind one router signs in at once)
    int registrationsPerHour = 30; // new members per address
    int codesPerHolder = 5;        // live codes of one member per holder kind (devices, browsers)
    int maxNameFailures = 100;     // failed sign-ins of one name from all addresses inside the window
    int knownAddressDays = 90;     // a successful sign-in makes its address known for this long
    int linkTokenSeconds = 300;    // life of the one-time token of an "open in the client" link
};

class Accounts {
public:
    Accounts(ServiceDatabase& db, AccountPolicy policy, SecondsClock clock);

    // The Chinese text of the reason when the member cannot be created.
    std::optional<std::string> registerMember(const std::string& name, const std::string& password,
                                              Member* created = nullptr);
    // The same from a client address, under the per-address registration limit.
    std::optional<std::string> registerFrom(const std::string& address, const std::string& name,
                                            const std::string& password);
    // A successful sign-in brings a new member code for the holder.
    SignInResult signIn(const std::string& name, const std::string& password, const std::string& address,
                        CodeHolder holder = CodeHolder::Client);
    // The member whose ID and code these are.
    std::optional<Member> check(std::int64_t id, std::string_view code);
    // A new code for a member (a browser coming from the client's link).
    std::string issueCode(std::int64_t memberId, CodeHolder holder);
    // Ends every code of the member: web sign-out, a new password, the administrator.
    void revokeCodes(std::int64_t memberId);
    // Sets a new password and ends every code; the reason when it cannot.
    std::optional<std::string> setPassword(const std::string& name, const std::string& password);
    // The member's own change: the old password is checked under the
    // sign-in limits (a stolen cookie does not give endless guesses), then
    // the new one is set and every code ended. The reason when it fails.
    std::optional<std::string> changePassword(const Member& member, const std::string& oldPassword,
                                              const std::string& newPassword, const std::string& address);

    // A one-time, short-lived token for a signed-in member's "open in the
    // client" link; only its hash is kept.
    std::string issueLinkToken(std::int64_t memberId);
    // Trades a link's token for a client sign-in (a new client code), once;
    // nullopt when the token is unknown, used or expired.
    std::optional<Member> redeemLinkToken(std::string_view token);

private:
    void pruneNowAndThen(std::int64_t now);

    ServiceDatabase& db_;
    AccountPolicy policy_;
    SecondsClock clock_;
    std::atomic<unsigned> attempts_{0};
    // Sign-ins of one (name, address) run one at a time, so a right password
    // is never refused because parallel attempts of the same pair were still
    // counted as failures; a fixed set of stripes keeps the memory bounded.
    std::array<std::mutex, 256> pairStripes_;
};

// Exposed for tests: PBKDF2-HMAC-SHA256, 32 bytes.
std::string passwordHash(std::string_view password, std::string_view salt, int iterations);
std::string randomBytes(std::size_t n);
std::string randomMemberCode();
// n letters and digits, each equally likely.
std::string randomCodeText(std::size_t n);

}  // namespace zelk::service
