/*
 * Declares the store that keeps everything in a single SQLite file. An object is made empty, then
 * open connects it, and after that any thread may call the ServiceDatabase methods, which take
 * turns on lock_. The destructor closes the connection, so no call may still be running then.
 */
#pragma once
// The service's state in one SQLite file (WAL mode), the default store. One
// connection is shared behind a mutex, which is plenty for a class-sized
// service; several processes may open the same file.
#include <mutex>

#include "ServiceDatabase.h"

// Declared here so that files using this class need not include sqlite3.h.
struct sqlite3;

namespace zelk::service {

class SqliteDatabase final : public ServiceDatabase {
public:
    SqliteDatabase() = default;
    ~SqliteDatabase() override;
    // The object owns its connection; a copy would close the same handle a second time.
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Opens or creates the file and its tables; false with a reason on failure.
    bool open(const fs::path& file, std::string* error);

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
    std::string journalMode() override;
    void checkpoint() override;

private:
    // These three use db_ without locking: the caller already holds lock_, and a std::mutex must
    // not be locked twice by one thread.
    bool exec(const char* sql);
    bool hashCleartextCodes();
    void noteWrite();
    // Null until open; owned here and closed by the destructor.
    sqlite3* db_ = nullptr;
    // Counts the noteWrite calls of this object only, guarded by lock_; other processes on the
    // same file count their own.
    unsigned writes_ = 0;
    // Besides db_ and writes_, it keeps a statement and the question that follows it together: the
    // change count and the last inserted id are kept per connection, and another thread's write in
    // between would replace them.
    std::mutex lock_;
};

}  // namespace zelk::service
