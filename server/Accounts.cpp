#include "Accounts.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace zelk::service {
namespace {

bool onlyAllowed(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return kAllowedNameChars.find(c) != std::string_view::npos; });
}

// Folds A to Z only, as NOCASE on members.name does, so that "Anna" and "ANNA" share one failure
// count just as they share one row.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both; its
// running time does not depend on where they differ.
bool sameBytes(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

bool isAllowedName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameLength && onlyAllowed(name);
}

bool isAllowedPassword(std::string_view password) {
    return !password.empty() && password.size() <= kMaxPasswordLength && onlyAllowed(password);
}

namespace {
bool lettersAndDigits(std::string_view text, std::size_t length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           });
}
}  // namespace

bool isMemberCodeText(std::string_view code) { return lettersAndDigits(code, kMemberCodeLength); }
bool isLinkTokenText(std::string_view token) { return lettersAndDigits(token, kLinkTokenLength); }

std::int64_t systemSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The result is raw bytes, possibly with zeros, hence the blob column. Salt and iterations must be
// stored with it, since changing either gives another hash.
std::string passwordHash(std::string_view password, std::string_view salt, int iterations) {
    std::string out(32, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), static_cast<int>(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

std::string randomBytes(std::size_t n) {
    std::string out(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
        throw std::runtime_error("no random bytes");
    return out;
}

std::string randomCodeText(std::size_t n) {
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string code;
    while (code.size() < n) {
        for (unsigned char b : randomBytes(32)) {
            if (b >= 248) continue;  // 248 = 4 * 62: keeps every letter equally likely
            code += alphabet[b % alphabet.size()];
            if (code.size() == n) break;
        }
    }
    return code;
}

std::string randomMemberCode() { return randomCodeText(kMemberCodeLength); }

// An empty clock falls back to the system time; calling an empty std::function would throw.
Accounts::Accounts(ServiceDatabase& db, AccountPolicy policy, SecondsClock clock)
    : db_(db), policy_(policy), clock_(clock ? std::move(clock) : SecondsClock(systemSeconds)) {}

std::optional<std::string> Accounts::registerMember(const std::string& name, const std::string& password,
                                                    Member* created) {
    if (!isAllowedName(name)) return std::string("用户名只能由字母、数字、_ 和 @ 组成，最多 25 个字符。");
    if (password.size() < kMinPasswordLength || !isAllowedPassword(password))
        return std::string("密码须为 6 到 64 个字母、数字、_ 或 @。");
    MemberRow row;
    row.name = name;
    row.salt = randomBytes(16);
    row.iterations = policy_.iterations;
    row.hash = passwordHash(password, row.salt, row.iterations);
    auto id = db_.addMember(row, clock_());
    if (!id) return std::string("该用户名已被注册。");
    if (created) *created = Member{*id, row.name, issueCode(*id, CodeHolder::Client)};
    return std::nullopt;
}

std::optional<std::string> Accounts::registerFrom(const std::string& address, const std::string& name,
                                                  const std::string& password) {
    const std::int64_t now = clock_();
    pruneNowAndThen(now);
    if (db_.countAttempt("register|" + address, now, 3600) > policy_.registrationsPerHour)
        return std::string("注册太频繁，请稍后再试。");
    return registerMember(name, password);
}

SignInResult Accounts::signIn(const std::string& name, const std::string& password, const std::string& address,
                              CodeHolder holder) {
    SignInResult result;
    if (!isAllowedName(name) || !isAllowedPassword(password)) return result;
    const std::int64_t now = clock_();
    pruneNowAndThen(now);
    const std::string pairKey = "name|" + lowerAscii(name) + "|" + address;
    const std::string addressKey = "address|" + address;
    std::lock_guard<std::mutex> onePerPair(pairStripes_[std::hash<std::string>{}(pairKey) % pairStripes_.size()]);
    // Each attempt is counted before its password is checked, in one atomic
    // step per counter; a success takes its count back. So parallel guesses
    // cannot all pass the check before any of them has been counted.
    if (db_.countAttempt("rate|" + address, now, 60) > policy_.signInsPerMinute) {
        result.outcome = SignInOutcome::Locked;
        return result;
    }
    const std::string nameKey = "anyname|" + lowerAscii(name);
    std::int64_t pair = db_.countAttempt(pairKey, now, policy_.windowSeconds);
    std::int64_t fromAddress = db_.countAttempt(addressKey, now, policy_.windowSeconds);
    std::int64_t forName = db_.countAttempt(nameKey, now, policy_.windowSeconds);
    if (pair > policy_.maxFailures || fromAddress > policy_.maxAddressFailures) {
        result.outcome = SignInOutcome::Locked;
        return result;
    }
    auto row = db_.memberByName(name);
    if (forName > policy_.maxNameFailures &&
        !(row && db_.addressKnown(row->id, address, now - std::int64_t{policy_.knownAddressDays} * 86400))) {
        result.outcome = SignInOutcome::Locked;
        return result;
    }
    // An unknown name costs the same hash work, so timing does not tell which names exist.
    static const std::string dummySalt(16, 'x');
    std::string hash = passwordHash(password, row ? row->salt : dummySalt, row ? row->iterations : policy_.iterations);
    if (!row || !sameBytes(hash, row->hash)) return result;
    db_.forgetAttempts(pairKey);
    db_.uncountAttempt(addressKey);
    db_.uncountAttempt(nameKey);
    db_.noteAddress(row->id, address, now);
    result.outcome = SignInOutcome::Ok;
    result.member = Member{row->id, row->name, issueCode(row->id, holder)};
    return result;
}

std::optional<Member> Accounts::check(std::int64_t id, std::string_view code) {
    if (id <= 0 || !isMemberCodeText(code)) return std::nullopt;
    // Looked up by its hash: no comparison of secrets byte by byte.
    auto owner = db_.memberOfCode(codeHash(code));
    if (!owner || *owner != id) return std::nullopt;
    auto row = db_.memberById(id);
    if (!row) return std::nullopt;
    return Member{row->id, row->name, std::string(code)};
}

std::string Accounts::issueCode(std::int64_t memberId, CodeHolder holder) {
    std::string code = randomMemberCode();
    if (!db_.addCode(memberId, codeHash(code), static_cast<int>(holder), clock_(), policy_.codesPerHolder))
        return std::string();
    return code;
}

void Accounts::revokeCodes(std::int64_t memberId) { db_.revokeCodes(memberId); }

std::optional<std::string> Accounts::setPassword(const std::string& name, const std::string& password) {
    if (password.size() < kMinPasswordLength || !isAllowedPassword(password))
        return std::string("密码须为 6 到 64 个字母、数字、_ 或 @。");
    auto row = db_.memberByName(name);
    if (!row) return std::string("没有这个用户。");
    std::string salt = randomBytes(16);
    if (!db_.setPassword(row->id, salt, passwordHash(password, salt, policy_.iterations), policy_.iterations))
        return std::string("无法保存新密码。");
    db_.revokeCodes(row->id);
    return std::nullopt;
}

std::optional<std::string> Accounts::changePassword(const Member& member, const std::string& oldPassword,
                                                    const std::string& newPassword, const std::string& address) {
    if (newPassword.size() < kMinPasswordLength || !isAllowedPassword(newPassword))
        return std::string("新密码须为 6 到 64 个字母、数字、_ 或 @。");
    SignInResult old = signIn(member.name, oldPassword, address, CodeHolder::Browser);
    if (old.outcome == SignInOutcome::Locked) return std::string("尝试次数过多，请稍后再试。");
    if (old.outcome != SignInOutcome::Ok || old.member.id != member.id) return std::string("原密码不正确。");
    return setPassword(member.name, newPassword);
}

std::string Accounts::issueLinkToken(std::int64_t memberId) {
    const std::int64_t now = clock_();
    std::string token = randomCodeText(kLinkTokenLength);
    if (!db_.addLinkToken(codeHash(token), memberId, now + policy_.linkTokenSeconds, now)) return std::string();
    return token;
}

std::optional<Member> Accounts::redeemLinkToken(std::string_view token) {
    if (!isLinkTokenText(token)) return std::nullopt;
    auto memberId = db_.takeLinkToken(codeHash(token), clock_());
    if (!memberId) return std::nullopt;
    auto row = db_.memberById(*memberId);
    if (!row) return std::nullopt;
    std::string code = issueCode(row->id, CodeHolder::Client);
    if (code.empty()) return std::nullopt;
    return Member{row->id, row->name, code};
}

void Accounts::pruneNowAndThen(std::int64_t now) {
    if (++attempts_ % 512 != 0) return;
    db_.pruneAttempts(now - std::max(policy_.windowSeconds, 3600));
    db_.pruneAddresses(now - std::int64_t{policy_.knownAddressDays} * 86400);
}

}  // namespace zelk::service
