#pragma once
// The service's own state: members with their salted password hashes and
// member codes, the recordings they uploaded, sign-in counters and the
// visitor count of each day. Every statement has bound values, never text
// from outside in its SQL.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::service {

namespace fs = std::filesystem;

struct MemberRow {
    std::int64_t id = 0;
    std::string name;
    std::string salt;  // raw bytes
    std::string hash;  // raw bytes
    int iterations = 0;
    std::string code;  // the member's credential for the pages and the upload
};

struct RecordingRow {
    std::int64_t id = 0;
    std::int64_t memberId = 0;
    std::int32_t lessonId = 0;
    int kind = 0;
    std::string file;  // plain file name inside the member's upload folder
    std::int64_t size = 0;
    std::int64_t created = 0;  // seconds since 1970
};

// The SHA-256 of a member code, as it is stored. The codes are random (95
// bits), so a fast hash is enough: nobody can guess one from its hash.
std::string codeHash(std::string_view code);

// The service's own state behind one interface with two stores: the
// embedded SQLite file (the default) and a PostgreSQL server, which several
// service processes behind one proxy can share. Both keep the same tables and
// meaning: member names unique without case, hashes as bytes, counters
// changed in one atomic step each.
class ServiceDatabase {
public:
    virtual ~ServiceDatabase() = default;

    // Inserts a member; nullopt when the name is taken (names compare without case).
    virtual std::optional<std::int64_t> addMember(const MemberRow& m, std::int64_t created) = 0;
    virtual std::optional<MemberRow> memberByName(const std::string& name) = 0;
    virtual std::optional<MemberRow> memberById(std::int64_t id) = 0;
    virtual bool setPassword(std::int64_t memberId, const std::string& salt, const std::string& hash,
                             int iterations) = 0;
    struct MemberSummary {
        std::int64_t id = 0;
        std::string name;
        std::int64_t created = 0;
        std::int64_t recordings = 0;
        std::int64_t codes = 0;
    };
    virtual std::vector<MemberSummary> members() = 0;

    // Member codes are kept as SHA-256 hashes only, several per member (one
    // per signed-in client or browser, newest kept).
    virtual bool addCode(std::int64_t memberId, const std::string& codeHash, int kind, std::int64_t now, int keep) = 0;
    virtual std::optional<std::int64_t> memberOfCode(const std::string& codeHash) = 0;
    virtual void revokeCode(const std::string& codeHash) = 0;
    // Ends every code of the member, and the member's unused link tokens with them.
    virtual void revokeCodes(std::int64_t memberId) = 0;

    // One-time tokens of the "open in the client" links, kept as hashes with
    // their expiry. take removes the token in the same step that reads it,
    // so a token is good for one use even with several service processes;
    // nullopt when unknown, used or expired.
    virtual bool addLinkToken(const std::string& tokenHash, std::int64_t memberId, std::int64_t expires,
                              std::int64_t now) = 0;
    virtual std::optional<std::int64_t> takeLinkToken(const std::string& tokenHash, std::int64_t now) = 0;

    // Addresses a member has signed in from, with the time of the last
    // success: under a flood of guesses on a name from many addresses they
    // still let the member in.
    virtual void noteAddress(std::int64_t memberId, const std::string& address, std::int64_t now) = 0;
    virtual bool addressKnown(std::int64_t memberId, const std::string& address, std::int64_t since) = 0;
    virtual void pruneAddresses(std::int64_t lastBefore) = 0;

    virtual std::optional<std::int64_t> addRecording(const RecordingRow& r) = 0;
    virtual bool setRecordingFile(std::int64_t id, const std::string& file, std::int64_t size) = 0;
    virtual bool removeRecording(std::int64_t id) = 0;
    // A page of a member's stored recordings, newest first.
    virtual std::vector<RecordingRow> recordingsOf(std::int64_t memberId, std::int64_t offset = 0,
                                                   std::int64_t limit = 1000) = 0;
    virtual std::int64_t recordingCount(std::int64_t memberId) = 0;
    // Rows of uploads that never completed (no file), created before the given time.
    virtual std::vector<RecordingRow> unfinishedRecordings(std::int64_t createdBefore) = 0;
    virtual std::optional<RecordingRow> recording(std::int64_t id) = 0;

    // Adds one visit to day ("YYYY-MM-DD") and returns that day's count.
    virtual std::int64_t countVisit(const std::string& day) = 0;

    // Counters of attempts per key inside a window that starts at the first
    // counted attempt: one atomic step that starts a new window when the old
    // one has passed, adds one and returns the count. Kept in the database,
    // so that they survive a restart and several service processes agree.
    virtual std::int64_t countAttempt(const std::string& key, std::int64_t now, std::int64_t windowSeconds) = 0;
    // The count inside the window, without adding.
    virtual std::int64_t attemptCount(const std::string& key, std::int64_t now, std::int64_t windowSeconds) = 0;
    virtual void forgetAttempts(const std::string& key) = 0;
    virtual void uncountAttempt(const std::string& key) = 0;
    // Drops counters whose window started before the given time.
    virtual void pruneAttempts(std::int64_t startedBefore) = 0;

    // SQLite's journal mode ("wal"); empty for a database server.
    virtual std::string journalMode() { return {}; }
    // Writes SQLite's write-ahead log back into the file; nothing elsewhere.
    virtual void checkpoint() {}
};

// "postgresql://..." and "postgres://..." name a PostgreSQL server; anything else is a file.
bool isPostgresUrl(std::string_view where);

// Opens (and creates the tables of) the database a --db value names: a
// PostgreSQL connection URL, or an SQLite file. nullptr with a reason.
std::unique_ptr<ServiceDatabase> openServiceDatabase(const std::string& where, std::string* error);

}  // namespace zelk::service
