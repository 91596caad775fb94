#pragma once
// The per-user credential store that keeps the member's code out of the
// learner files. Every call is bounded in time: a store that does not answer
// (no session bus, a locked keyring waiting on a prompt) counts as "no store",
// and the learner simply signs in again next time.
#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace zelk {

enum class CredentialStatus {
    Ok,           // stored, found or removed
    NotFound,     // the store answered and holds nothing under the key
    Unavailable,  // no store answered in time
};

struct CredentialLookup {
    CredentialStatus status = CredentialStatus::Unavailable;
    std::string secret;  // set only when status is Ok
};

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // Keeps secret under key, replacing an earlier one. Ok or Unavailable.
    virtual CredentialStatus store(const std::string& key, const std::string& secret) = 0;
    virtual CredentialLookup lookup(const std::string& key) = 0;
    // Removes what key holds: Ok (removed), NotFound, or Unavailable.
    virtual CredentialStatus clear(const std::string& key) = 0;
};

// For tests and for machines without a Secret Service: a map in memory that
// can also play an absent store.
class MemoryCredentialStore final : public CredentialStore {
public:
    CredentialStatus store(const std::string& key, const std::string& secret) override;
    CredentialLookup lookup(const std::string& key) override;
    CredentialStatus clear(const std::string& key) override;

    void setAvailable(bool available) { available_ = available; }
    const std::map<std::string, std::string>& entries() const { return entries_; }

private:
    bool available_ = true;
    std::map<std::string, std::string> entries_;
};

// The desktop's Secret Service (gnome-keyring, KWallet) through libsecret,
// items of the schema "org.zelk.Client" with the attribute "member" = key.
// Call it from one thread only (the UI thread). Each call runs libsecret's
// asynchronous form on a private main context and gives up after the
// time-out; after one time-out the store stays "unavailable" for the rest of
// the run, so a hung keyring costs the learner one wait, not one per save.
class SecretServiceStore final : public CredentialStore {
public:
    explicit SecretServiceStore(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~SecretServiceStore() override;
    SecretServiceStore(const SecretServiceStore&) = delete;
    SecretServiceStore& operator=(const SecretServiceStore&) = delete;

    CredentialStatus store(const std::string& key, const std::string& secret) override;
    CredentialLookup lookup(const std::string& key) override;
    CredentialStatus clear(const std::string& key) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zelk
