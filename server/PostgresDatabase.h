#pragma once
// The service's state on a PostgreSQL server, reached with libpq. Several
// service processes (behind one proxy) may share one database: every counter
// changes in one atomic statement there, and the ids of recordings come from
// the database, so their files never clash in a shared uploads folder. Each
// process keeps a few connections and lends one to each call.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "ServiceDatabase.h"

namespace zelk::service {

class PostgresDatabase final : public ServiceDatabase {
public:
    explicit PostgresDatabase(std::size_t maxConnections = 8);
    ~PostgresDatabase() override;
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    // Connects (libpq's URL form, for example postgresql:///zelk?host=/run/postgresql)
    // and creates the tables that are missing; false with a reason.
    bool open(const std::string& url, std::string* error);

    std::optional<std::int64_t> addMember(const MemberRow& m, std::int64_t created) override;
    std::optional<MemberRow> memberByName(const std::string& name) override;
    std::optional<MemberRow> memberById(std::int64_t id) override;
    bool setPassword(std::int64_t memberId, const std::string& salt, const std::string& hash,
                     int iterations) override;
    std::vector<MemberSummary> members() override;
    bool addCode(std::int64_t memberId, const std::string& codeHash, int kind, std::int64_t now, int keep) override;
    std::optional<std::int64_t> memberOfCode(const std::string& codeHash) override;
    void revokeCode(const std::string& codeHash) override;
    void revokeCodes(std::int64_t memberId) override;
    bool addLinkToken(const std::string& tokenHash, std::int64_t memberId, std::int64_t expires,
                      std::int64_t now) override;
    std::optional<std::int64_t> takeLinkToken(const std::string& tokenHash, std::int64_t now) override;
    void noteAddress(std::int64_t memberId, const std::string& address, std::int64_t now) override;
    bool addressKnown(std::int64_t memberId, const std::string& address, std::int64_t since) override;
    void pruneAddresses(std::int64_t lastBefore) override;
    std::optional<std::int64_t> addRecording(const RecordingRow& r) override;
    bool setRecordingFile(std::int64_t id, const std::string& file, std::int64_t size) override;
    bool removeRecording(std::int64_t id) override;
    std::vector<RecordingRow> recordingsOf(std::int64_t memberId, std::int64_t offset, std::int64_t limit) override;
    std::int64_t recordingCount(std::int64_t memberId) override;
    std::vector<RecordingRow> unfinishedRecordings(std::int64_t createdBefore) override;
    std::optional<RecordingRow> recording(std::int64_t id) override;
    std::int64_t countVisit(const std::string& day) override;
    std::int64_t countAttempt(const std::string& key, std::int64_t now, std::int64_t windowSeconds) override;
    std::int64_t attemptCount(const std::string& key, std::int64_t now, std::int64_t windowSeconds) override;
    void forgetAttempts(const std::string& key) override;
    void uncountAttempt(const std::string& key) override;
    void pruneAttempts(std::int64_t startedBefore) override;

    struct Connection;
    class Lease;

private:
    Lease lease();
    void giveBack(Connection* c);

    std::string url_;
    std::size_t max_;
    std::vector<std::unique_ptr<Connection>> all_;
    std::vector<Connection*> free_;
    std::mutex lock_;
    std::condition_variable freed_;
};

}  // namespace zelk::service
